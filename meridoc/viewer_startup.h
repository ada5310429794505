// The viewer's program entry before any window exists: the reset of the registry key when no
// viewer runs, the file already shown by another window, and the limit of three windows.
#pragma once

#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "meridoc/viewer_registry.h"
#include "platform/qt/instance_registry.h"
#include "platform/qt/user_prompts.h"

namespace meridoc {

// "QUMAX-PKG浏览器 - " + slot: the application title under which the window of a slot is found.
QString ApplicationTitle(int slot);

// True for a material-set file (".med" in any letter case). The desktop hands these files to the
// viewer, so a window started with one loads it into its "素材集" page: handing it on to the shell
// would start the viewer again, and again.
bool IsMaterialSetFile(const std::filesystem::path& file);

inline const QString kTooManyWindowsQuestion =
    QStringLiteral("同时只能浏览三条素材，要关闭其它素材浏览器窗口继续执行么？");

class ViewerStartup {
 public:
  ViewerStartup(ViewerRegistry& registry, platform::InstanceFinder& finder,
                platform::UserPrompts& prompts)
      : m_registry(registry), m_finder(finder), m_prompts(prompts) {}

  // Runs the entry checks for the program's arguments (without the program name). Returns the
  // file a new window is to show, or nullopt when the program ends without a window.
  std::optional<std::string> Run(const std::vector<std::string>& arguments);

 private:
  // The slot of the first window that answers, looking at slots 1, 2, 3 in turn.
  std::optional<int> FindAnyWindow();

  ViewerRegistry& m_registry;
  platform::InstanceFinder& m_finder;
  platform::UserPrompts& m_prompts;
};

}  // namespace meridoc
