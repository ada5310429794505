// The shell's "open" verb: hands a file to the program the desktop associates with its type.
#pragma once

#include <filesystem>

namespace platform {

class ShellOpener {
 public:
  virtual ~ShellOpener() = default;
  // Starts the desktop's handler for `file` without waiting for it. False when no handler could
  // be started (the handler's own failures are its business).
  virtual bool Open(const std::filesystem::path& file) = 0;
};

// `xdg-open <file>`, started detached.
class XdgShellOpener final : public ShellOpener {
 public:
  bool Open(const std::filesystem::path& file) override;
};

}  // namespace platform
