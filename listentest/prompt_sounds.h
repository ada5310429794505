// The five recorded prompts of the timed test and the help file, installed with the program.
#pragma once

#include <QString>

#include <filesystem>
#include <optional>

namespace listentest {

struct PromptSounds {
  std::filesystem::path ding;                  // between items
  std::filesystem::path section1Instructions;  // "第一节指示语.WAV"
  std::filesystem::path section1Closing;       // "第一节结束语.WAV"
  std::filesystem::path section2Instructions;  // "第二节指示语.WAV"
  std::filesystem::path section2Closing;       // "第二节结束语.WAV"
};

// The prompt sounds in `dataFolder`, names compared without regard to case. When one is missing,
// nullopt and its name in `missing` (looked for in the order the tool checks them).
std::optional<PromptSounds> FindPromptSounds(const std::filesystem::path& dataFolder,
                                             QString& missing);

// The help page in `dataFolder` (without regard to case): "英语help.html", which the desktop can
// open, else the original compiled help "英语help.chm". nullopt when neither is there.
std::optional<std::filesystem::path> FindHelpFile(const std::filesystem::path& dataFolder);

}  // namespace listentest
