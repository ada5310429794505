// Names and creates the working folders under the temporary root.
#include "common/working_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <string_view>
#include <system_error>

#include "common/folder_cleanup.h"
#include "platform/core/unique_fd.h"
#include "platform/core/user_folders.h"

namespace common {
namespace {

// The temporary root's folder name, joined onto the platform temporary folder by GetTempRoot.
constexpr const char* kTempRootName = "_Temp0";
constexpr const char* kWorkingFolderPrefix = "DOD";
// Each drawn character has 25 (letters) or 9 (digits) values: 9 * 25 * 9 * 25 * 25 names.
constexpr int kLetterCount = 25;
// A count of 9 draws offsets 0 to 8, so digits run '0' to '8'; the 25 letters likewise run 'A' to
// 'Y' or 'a' to 'y'.
constexpr int kDigitCount = 9;
// Enough draws that a name collision only fails when the base is nearly full or unwritable.
constexpr int kMaxNameDraws = 64;
// A mark is the folder's own name plus this suffix, lying beside the folder in the same root, and
// ClearTempRoot finds marks by it.
constexpr std::string_view kKeptMarkSuffix = ".kept";

// Picks uniformly from `first` to `first + count - 1`. For example, Draw(g, 'A', 25) gives 'A' to
// 'Y'. `count` must be at least 1.
char Draw(std::mt19937& generator, char first, int count) {
  std::uniform_int_distribution<int> pick(0, count - 1);
  return static_cast<char>(first + pick(generator));
}

}  // namespace

std::optional<std::filesystem::path> GetTempRoot() {
  const std::optional<std::filesystem::path> temp = platform::TempFolder();
  if (!temp) return std::nullopt;
  return *temp / kTempRootName;
}

// Always 8 characters: the 3-letter prefix, then 5 drawn ones, e.g. "DOD3K7Qm".
std::string DrawWorkingFolderName(std::mt19937& generator) {
  std::string name = kWorkingFolderPrefix;
  name += Draw(generator, '0', kDigitCount);
  name += Draw(generator, 'A', kLetterCount);
  name += Draw(generator, '0', kDigitCount);
  name += Draw(generator, 'A', kLetterCount);
  name += Draw(generator, 'a', kLetterCount);
  return name;
}

std::mt19937 SeedWorkingFolderGenerator() {
  std::random_device entropy;
  // The clock's low and high 32 bits both go into the seed, so ticks that differ only above bit 31
  // still give different seeds.
  const auto clock = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  std::seed_seq seed{static_cast<unsigned>(clock), static_cast<unsigned>(clock >> 32),
                     static_cast<unsigned>(getpid()), entropy(), entropy()};
  return std::mt19937(seed);
}

std::optional<std::filesystem::path> MakeWorkingFolderIn(const std::filesystem::path& base,
                                                         std::mt19937& generator) {
  std::error_code error;
  // The error is ignored here. An existing base is fine, and the is_directory check below decides
  // for either case.
  std::filesystem::create_directories(base, error);
  if (!std::filesystem::is_directory(base, error)) return std::nullopt;
  // Only EEXIST draws again. Any other mkdir error (no permission, no space) ends at once, since a
  // new name would not help. After 64 collisions the result is nullopt.
  for (int draw = 0; draw < kMaxNameDraws; ++draw) {
    std::filesystem::path folder = base / DrawWorkingFolderName(generator);
    // mkdir fails on an existing name, so two windows never share (and delete) one folder.
    if (mkdir(folder.c_str(), 0700) == 0) return folder;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// Each call seeds a new generator, so separate calls do not share one sequence.
std::optional<std::filesystem::path> MakeWorkingFolder() {
  const std::optional<std::filesystem::path> root = GetTempRoot();
  if (!root) return std::nullopt;
  std::mt19937 generator = SeedWorkingFolderGenerator();
  return MakeWorkingFolderIn(*root, generator);
}

bool MarkWorkingFolderKept(const std::filesystem::path& folder) {
  std::filesystem::path mark = folder;
  // `+=` extends the last name instead of adding a component: "root/DOD3K7Qm" becomes
  // "root/DOD3K7Qm.kept".
  mark += kKeptMarkSuffix;
  // A fresh file (an old mark is replaced, so its time is now); never through a planted link.
  unlink(mark.c_str());
  const platform::UniqueFd fd(
      open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  // The mark stays empty. Only its existence and its write time, compared in ClearTempRoot,
  // matter.
  return fd.IsOpen();
}

void ClearTempRoot(const std::filesystem::path& root, std::chrono::seconds maxKeptAge) {
  namespace fs = std::filesystem;
  // Holds both the mark's name and its folder's name, so ClearFolderSparing leaves the pair.
  std::set<std::string> spared;
  std::error_code error;
  // Read once, so every mark is aged against the same instant.
  const fs::file_time_type now = fs::file_time_type::clock::now();
  for (auto it = fs::directory_iterator(root, error); !error && it != fs::end(it);
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    // A name of just ".kept" is skipped, since it would name an empty folder and so the root
    // itself.
    if (!name.ends_with(kKeptMarkSuffix) || name.size() == kKeptMarkSuffix.size()) continue;
    std::error_code statError;
    // symlink_status sees a link as a link, so a link named "x.kept" is no mark. A stat failure
    // only skips this entry.
    if (!fs::is_regular_file(fs::symlink_status(it->path(), statError))) continue;
    const fs::path folder = root / name.substr(0, name.size() - kKeptMarkSuffix.size());
    if (!fs::is_directory(fs::symlink_status(folder, statError))) continue;
    const fs::file_time_type marked = fs::last_write_time(it->path(), statError);
    // With a 24-hour limit, a mark 25 hours old (or exactly 24) is not spared, and both it and its
    // folder are cleared.
    if (statError || now - marked >= maxKeptAge) continue;
    spared.insert(name);
    spared.insert(folder.filename().string());
  }
  ClearFolderSparing(root, spared);
}

}  // namespace common
