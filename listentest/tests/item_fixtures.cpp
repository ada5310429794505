// Item package fixtures.
#include "item_fixtures.h"

#include <system_error>

#include "listentest/tool_files.h"
#include "testing/library_package_builder.h"

namespace listentest::fixtures {

// The package description is written as member "pkg.spn" naming the entry. An empty entry gives a
// package that names none. Members are copied, so the caller's Package is left unchanged.
void BuildItemPackage(const std::filesystem::path& path, const Package& package) {
  std::map<std::string, std::string> members = package.members;
  members["pkg.spn"] = testing_support::Description(package.entry, "");
  // The members are written out beside the package first, and go again once it is built.
  const std::filesystem::path scratch =
      path.parent_path() / ("." + path.filename().string() + ".members");
  testing_support::BuildPackage(path, members, scratch);
  // A removal error is ignored, so a scratch folder that cannot be removed does not fail the
  // build.
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

std::string QuestionTextOf(const std::string& name) {
  return "Question:\r\nWhat does " + name + " say?\r\n";
}

std::string AnswerKeyOf(const std::string& name) { return "Key of " + name + ": A\r\n"; }

// For example, ItemPackage("a", "3") holds a.wav, a_q3.txt and a_k.txt, with a.wav as the entry.
Package ItemPackage(const std::string& name, const std::string& count) {
  return {{{name + ".wav", "RIFF recording of " + name},
           {name + "_q" + count + ".txt", QuestionTextOf(name)},
           {name + "_k.txt", AnswerKeyOf(name)}},
          name + ".wav"};
}

QString MakeItemPackage(const std::filesystem::path& folder, const std::string& name,
                        const std::string& count) {
  const std::filesystem::path path = folder / (name + ".pkg");
  BuildItemPackage(path, ItemPackage(name, count));
  return ToText(path);
}

}  // namespace listentest::fixtures
