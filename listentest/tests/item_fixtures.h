// Test fixtures for the listening test tool: item packages made on the spot, and an unpacker that
// stands in for the package library by writing a registered package's members.
#pragma once

#include <QString>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "listentest/item_unpacker.h"

namespace listentest::fixtures {

class FakeUnpacker final : public ItemUnpacker {
 public:
  struct Package {
    std::map<std::string, std::string> members;  // file name -> content
    std::string entry;                           // Main.Entry; empty: the package has none
  };

  explicit FakeUnpacker(std::filesystem::path unpackFolder)
      : m_unpackFolder(std::move(unpackFolder)) {}

  // Writes a placeholder package file at `path` that unpacks to `package`, wherever it is
  // copied later.
  void AddPackage(const std::filesystem::path& path, Package package);

  // As the tool's unpacker: only an exact ".pkg" is unpacked; other files are their own entry.
  std::optional<QString> Unpack(const QString& file) override;

  const std::filesystem::path& UnpackFolder() const { return m_unpackFolder; }
  int unpackCalls = 0;

 private:
  std::filesystem::path m_unpackFolder;
  std::map<std::string, Package> m_packages;  // by placeholder content
};

// The members of an item "<name>": recording <name>.wav, question text <name>_q<count>.txt
// (starting with a "Question:" heading) and answer key <name>_k.txt.
FakeUnpacker::Package ItemPackage(const std::string& name, const std::string& count);

// Registers and writes item package <folder>/<name>.pkg; returns its path.
QString MakeItemPackage(FakeUnpacker& unpacker, const std::filesystem::path& folder,
                        const std::string& name, const std::string& count);

// The question text and answer key the fixtures write for item <name>.
std::string QuestionTextOf(const std::string& name);
std::string AnswerKeyOf(const std::string& name);

}  // namespace listentest::fixtures
