// Test fixtures for the listening test tool: item packages built on the spot with the package
// library, for the tool's own unpacker to take apart.
#pragma once

#include <QString>

#include <filesystem>
#include <map>
#include <string>

namespace listentest::fixtures {

struct Package {
  std::map<std::string, std::string> members;  // file name -> content
  std::string entry;                           // Main.Entry; empty: the package names none
};

// Builds package `path` (making its folder) with the members and a description naming the entry.
void BuildItemPackage(const std::filesystem::path& path, const Package& package);

// The members of an item "<name>": recording <name>.wav, question text <name>_q<count>.txt
// (starting with a "Question:" heading) and answer key <name>_k.txt.
Package ItemPackage(const std::string& name, const std::string& count);

// Builds item package <folder>/<name>.pkg; returns its path.
QString MakeItemPackage(const std::filesystem::path& folder, const std::string& name,
                        const std::string& count);

// The question text and answer key the fixtures write for item <name>.
std::string QuestionTextOf(const std::string& name);
std::string AnswerKeyOf(const std::string& name);

}  // namespace listentest::fixtures
