// Test doubles for the clipboard and the shell's "open" verb.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/qt/clipboard.h"
#include "platform/qt/shell_opener.h"

namespace platform {

class FakeClipboard final : public Clipboard {
 public:
  QString Text() const override { return text; }
  void SetText(const QString& newText) override { text = newText; }
  void Clear() override {
    text.clear();
    ++clearCalls;
  }

  QString text;
  int clearCalls = 0;
};

class FakeShellOpener final : public ShellOpener {
 public:
  bool Open(const std::filesystem::path& file) override {
    opened.push_back(file);
    return succeed;
  }

  std::vector<std::filesystem::path> opened;
  bool succeed = true;
};

}  // namespace platform
