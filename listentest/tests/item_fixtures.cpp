// Item package fixtures.
#include "item_fixtures.h"

#include <system_error>

#include "listentest/tool_files.h"
#include "testing/temp_dir.h"

namespace listentest::fixtures {

using testing_support::WriteFileBytes;

void FakeUnpacker::AddPackage(const std::filesystem::path& path, Package package) {
  std::filesystem::create_directories(path.parent_path());
  const std::string content = "placeholder package " + std::to_string(m_packages.size());
  WriteFileBytes(path, content);
  m_packages[content] = std::move(package);
}

std::optional<QString> FakeUnpacker::Unpack(const QString& file) {
  ++unpackCalls;
  const std::filesystem::path path = ToPath(file);
  if (path.extension() != ".pkg") return file;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const auto package = m_packages.find(testing_support::ReadFileBytes(path));
  if (package == m_packages.end()) return std::nullopt;
  std::filesystem::create_directories(m_unpackFolder);
  for (const auto& [name, content] : package->second.members)
    WriteFileBytes(m_unpackFolder / name, content);
  if (package->second.entry.empty()) return std::nullopt;
  return ToText(m_unpackFolder / package->second.entry);
}

std::string QuestionTextOf(const std::string& name) {
  return "Question:\r\nWhat does " + name + " say?\r\n";
}

std::string AnswerKeyOf(const std::string& name) { return "Key of " + name + ": A\r\n"; }

FakeUnpacker::Package ItemPackage(const std::string& name, const std::string& count) {
  return {{{name + ".wav", "RIFF recording of " + name},
           {name + "_q" + count + ".txt", QuestionTextOf(name)},
           {name + "_k.txt", AnswerKeyOf(name)}},
          name + ".wav"};
}

QString MakeItemPackage(FakeUnpacker& unpacker, const std::filesystem::path& folder,
                        const std::string& name, const std::string& count) {
  const std::filesystem::path path = folder / (name + ".pkg");
  unpacker.AddPackage(path, ItemPackage(name, count));
  return ToText(path);
}

}  // namespace listentest::fixtures
