// Program entry checks of the viewer.
#include "meridoc/viewer_startup.h"

#include "meridoc/command_line.h"
#include "meridoc/material_opener.h"

namespace meridoc {

QString ApplicationTitle(int slot) {
  return QStringLiteral("QUMAX-PKG浏览器 - ") + QString::number(slot);
}

bool IsMaterialSetFile(const std::filesystem::path& file) {
  return QString::fromStdString(file.extension().string())
             .compare(QStringLiteral(".med"), Qt::CaseInsensitive) == 0;
}

std::optional<int> ViewerStartup::FindAnyWindow() {
  for (int slot = 1; slot <= kWindowSlots; ++slot)
    if (m_finder.Find(ApplicationTitle(slot))) return slot;
  return std::nullopt;
}

std::optional<std::string> ViewerStartup::Run(const std::vector<std::string>& arguments) {
  int openCount = 0;
  if (!FindAnyWindow()) {
    // No viewer runs: whatever a crashed window left in the key goes.
    m_registry.Reset();
  } else {
    openCount = m_registry.ReadOpenCount();
  }
  if (arguments.empty()) return std::nullopt;
  const std::string file = ParseCommandLine(arguments.front());

  if (openCount > 0) {
    if (const std::optional<int> slot = m_registry.FindSlotShowing(file)) {
      // A slot left by a crashed window has nobody to raise: then a new window shows the file.
      if (m_finder.Raise(ApplicationTitle(*slot))) return std::nullopt;
    }
  }

  const std::optional<int> window = FindAnyWindow();
  if (window && openCount >= kWindowSlots) {
    if (!m_prompts.AskYesNo(kPromptCaption, kTooManyWindowsQuestion)) return std::nullopt;
    m_finder.CloseAndWait(ApplicationTitle(*window));
  }
  return file;
}

}  // namespace meridoc
