// The list packer. The list file is outside text: UTF-8 when it is valid UTF-8, else ANSI.
#include "pkg/batch_list.h"

#include <string>

#include "pkg/debug_log.h"
#include "pkg/error_codes.h"
#include "pkg/folder_packer.h"
#include "pkg/library_state.h"
#include "pkg/output_folder.h"
#include "pkg/posix_file.h"
#include "platform/core/code_page.h"
#include "platform/core/host_path.h"

namespace pkg {

namespace {

// Longest accepted line in bytes, line break excluded; a longer line ends reading.
constexpr size_t kMaxLineLength = 1023;
// A larger list is reported as kErrNoMemory.
constexpr size_t kMaxListSize = 64u << 20;  // far beyond any list of paths

}  // namespace

std::optional<ListLine> NextLine(std::string_view text, size_t position) {
  if (position >= text.size()) return std::nullopt;
  const size_t lineFeed = text.find('\n', position);
  // Text with no LF after position yields no line here; BatchPack treats a final entry line on its
  // own.
  if (lineFeed == std::string_view::npos) return std::nullopt;
  size_t end = lineFeed;
  // CR is dropped only right before the LF. Example: "a\r\n" at 0 gives lineFeed 2, end 1, text
  // "a", next 3.
  if (end > position && text[end - 1] == '\r') --end;
  // The length is checked after the CR is removed, so 1023 bytes plus CR LF pass and 1024 bytes
  // fail.
  if (end - position > kMaxLineLength) return std::nullopt;
  return ListLine{text.substr(position, end - position), lineFeed + 1};
}

bool BatchPack(const std::string& listPath, bool relativeNames) {
  const auto fail = [&](int32_t code) { return Fail(kBatPackOperation, code, listPath); };
  if (!PathExists(listPath)) return fail(kErrNoFile);
  std::string list;
  switch (platform::ReadWholeFile(platform::HostPath(listPath), kMaxListSize, list)) {
    case platform::ReadFileStatus::kOk:
      break;
    case platform::ReadFileStatus::kNoMemory:
    case platform::ReadFileStatus::kTooLarge:
      return Fail(kBatPackOperation, kErrNoMemory);
    case platform::ReadFileStatus::kMissing:
    case platform::ReadFileStatus::kCannotOpen:
    case platform::ReadFileStatus::kReadFailed:
      return fail(kErrOpenFile);
  }
  const std::string text = platform::DecodeTextFile(list);

  size_t position = 0;
  // Each pass takes one three-line record; a missing source or package line ends the loop quietly,
  // and the call still returns true.
  while (position < text.size()) {
    const std::optional<ListLine> source = NextLine(text, position);
    if (!source) break;
    const std::optional<ListLine> package = NextLine(text, source->next);
    if (!package) break;
    // A last entry line without a line break runs to the end of the text.
    std::optional<ListLine> entry = NextLine(text, package->next);
    if (!entry) {
      const std::string_view rest =
          std::string_view(text).substr(std::min(package->next, text.size()));
      if (rest.size() > kMaxLineLength) break;
      // For "src\npkg\nname" the third line has no LF: the entry is "name" and next is the text
      // size, which ends the loop.
      entry = ListLine{rest, text.size()};
    }
    position = entry->next;
    // The empty line between records is skipped when it is there, and only then.
    if (const std::optional<ListLine> separator = NextLine(text, position);
        separator && separator->text.empty())
      position = separator->next;

    const std::string packagePath(package->text);
    const size_t slash = packagePath.rfind('/');
    // Requiring slash > 0 skips the folder step for a path such as "/x.pkg", whose folder part
    // would be empty.
    if (slash != std::string::npos && slash > 0) {
      const std::string folder = packagePath.substr(0, slash);
      // A folder that cannot be made ends the whole batch, not just this record.
      if (!PathExists(folder) && !MakeDirs(folder)) break;
    }
    const std::string sourcePath(source->text);
    if (!PathExists(sourcePath)) {
      // The failure is recorded and the next record still runs.
      Fail(kBatPackOperation, kErrNoFile, sourcePath);
      continue;
    }
    // Whatever BuildPackage returns, the batch's return value does not change.
    BuildPackage(sourcePath, packagePath, entry->text, relativeNames);
  }
  return true;
}

}  // namespace pkg
