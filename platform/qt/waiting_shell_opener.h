// The shell's "open" verb judged from xdg-open's exit status: the call waits (keeping the
// window's events flowing) until xdg-open ends or a short while has passed, so a missing handler
// is reported instead of taken for success.
#pragma once

#include "platform/qt/shell_opener.h"

namespace platform {

class WaitingXdgShellOpener final : public ShellOpener {
 public:
  // xdg-open may stay running with the handler it started; after this long it counts as started.
  static constexpr int kExitWaitMs = 5000;
  // True when xdg-open ended with status 0 or was still running after kExitWaitMs.
  bool Open(const std::filesystem::path& file) override;
};

}  // namespace platform
