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
    if (!keepsTextOnClear) text.clear();
    ++clearCalls;
  }

  QString text;
  int clearCalls = 0;
  // As on a desktop whose clipboard manager puts the last text back when the clipboard is
  // emptied (or where the window system refuses the change): Clear() leaves the text.
  bool keepsTextOnClear = false;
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
