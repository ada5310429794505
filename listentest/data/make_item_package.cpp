// Builds one listening item package for the sample data: the given files as top-level members
// (the first one is the recording, the package's entry) and a description file "pkg.spn" in the
// ANSI code page that names the entry and carries the item's subject and title.
//
//   make_item_package <output.pkg> <title> <recording> [<other file>...]
//
// The package is written beside the output under a temporary name and renamed into place, so a
// failed run never leaves a half-written package that a later build would take for finished.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "pkg/pkg.h"
#include "platform/core/code_page.h"
#include "platform/core/user_folders.h"

namespace {

namespace fs = std::filesystem;

// Keys as the package library writes them, plus the section the viewers show.
std::string DescriptionText(const std::string& title, const std::vector<fs::path>& files) {
  std::string text =
      "[Options]\r\nVersion=1.0\r\nContent-Encoding=\r\nKey=program\r\nSourceURL=\r\n";
  text += "Main.Entry=" + files.front().filename().string() + "\r\n";
  text += "File.No=" + std::to_string(files.size()) + "\r\n[Install.Files]\r\n";
  for (size_t i = 0; i < files.size(); ++i)
    text += std::to_string(i + 1) + "=" + files[i].filename().string() + "\r\n";
  text += "[2.0]\r\n学科=英语\r\n标题=" + title + "\r\n资源类型=听力测试\r\n";
  return text;
}

// A private folder for the description file, removed with it at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    const std::optional<fs::path> temp = platform::TempFolder();
    if (!temp) return;
    std::string pattern = (*temp / "make_item_package-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!m_path.empty()) fs::remove_all(m_path, ignored);
  }
  const fs::path& Path() const { return m_path; }

 private:
  fs::path m_path;
};

int Fail(const std::string& message, const fs::path& partial) {
  std::fprintf(stderr, "make_item_package: %s\n", message.c_str());
  std::error_code ignored;
  if (!partial.empty()) fs::remove(partial, ignored);
  return 1;
}

std::string LibraryError() {
  return std::to_string(PKG_GetLastErrorCode()) + " " + PKG_GetLastErrorMsg();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_item_package <output.pkg> <title> <recording> [<file>...]\n");
    return 2;
  }
  const fs::path output = argv[1];
  const std::string title = argv[2];
  const std::vector<fs::path> files(argv + 3, argv + argc);
  for (const fs::path& file : files)
    if (!fs::is_regular_file(file)) return Fail("not a file: " + file.string(), {});

  const ScratchFolder scratch;
  if (scratch.Path().empty()) return Fail("no temporary folder", {});
  const fs::path description = scratch.Path() / "pkg.spn";
  const std::optional<std::string> ansi = platform::Utf8ToAnsi(DescriptionText(title, files));
  if (!ansi) return Fail("the title cannot be written in the ANSI code page", {});
  {
    std::ofstream out(description, std::ios::binary);
    out.write(ansi->data(), static_cast<std::streamsize>(ansi->size()));
    if (!out.flush()) return Fail("cannot write " + description.string(), {});
  }

  std::error_code error;
  fs::create_directories(output.parent_path(), error);
  const fs::path partial = output.string() + ".part";
  void* package = PKG_BuildPack(partial.c_str());
  if (package == nullptr)
    return Fail("cannot create " + partial.string() + ": " + LibraryError(), {});
  bool added = true;
  for (const fs::path& member : files)
    added = added && PKG_AddToPack(package, member.c_str(), -1) == 1;
  added = added && PKG_AddToPack(package, description.c_str(), -1) == 1;
  const std::string addError = added ? std::string() : LibraryError();
  if (PKG_ClosePack(package, 0) != 1 || !added)
    return Fail("cannot build " + output.string() + ": " + (added ? LibraryError() : addError),
                partial);
  fs::rename(partial, output, error);
  if (error) return Fail("cannot rename " + partial.string() + ": " + error.message(), partial);
  return 0;
}
