// Finding the installed prompt sounds and help file.
#include "listentest/prompt_sounds.h"

#include "listentest/tool_files.h"

namespace listentest {

std::optional<PromptSounds> FindPromptSounds(const std::filesystem::path& dataFolder,
                                             QString& missing) {
  PromptSounds sounds;
  const struct {
    const char* name;
    std::filesystem::path* path;
  } wanted[] = {
      {"ding.wav", &sounds.ding},
      {"第二节结束语.WAV", &sounds.section2Closing},
      {"第二节指示语.WAV", &sounds.section2Instructions},
      {"第一节结束语.WAV", &sounds.section1Closing},
      {"第一节指示语.WAV", &sounds.section1Instructions},
  };
  // The sounds are checked in the table's order. The first one that is missing ends the search, so
  // `missing` names just that one, and the paths filled in so far are dropped.
  for (const auto& sound : wanted) {
    const std::optional<std::filesystem::path> found =
        dataFolder.empty() ? std::nullopt : FindFileNoCase(dataFolder / sound.name);
    if (!found) {
      missing = QString::fromUtf8(sound.name);
      return std::nullopt;
    }
    *sound.path = *found;
  }
  return sounds;
}

std::optional<std::filesystem::path> FindHelpFile(const std::filesystem::path& dataFolder) {
  if (dataFolder.empty()) return std::nullopt;
  // The HTML page wins when both files exist; each name is matched without regard to case.
  if (auto page = FindFileNoCase(dataFolder / "英语help.html")) return page;
  return FindFileNoCase(dataFolder / "英语help.chm");
}

}  // namespace listentest
