// Names and creates the working folders under the temporary root.
#include "common/working_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "platform/core/user_folders.h"

namespace common {
namespace {

constexpr const char* kTempRootName = "_Temp0";
constexpr const char* kWorkingFolderPrefix = "DOD";
// Each drawn character has 25 (letters) or 9 (digits) values: 9 * 25 * 9 * 25 * 25 names.
constexpr int kLetterCount = 25;
constexpr int kDigitCount = 9;
// Enough draws that a name collision only fails when the base is nearly full or unwritable.
constexpr int kMaxNameDraws = 64;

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
  const auto clock = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  std::seed_seq seed{static_cast<unsigned>(clock), static_cast<unsigned>(clock >> 32),
                     static_cast<unsigned>(getpid()), entropy(), entropy()};
  return std::mt19937(seed);
}

std::optional<std::filesystem::path> MakeWorkingFolderIn(const std::filesystem::path& base,
                                                         std::mt19937& generator) {
  std::error_code error;
  std::filesystem::create_directories(base, error);
  if (!std::filesystem::is_directory(base, error)) return std::nullopt;
  for (int draw = 0; draw < kMaxNameDraws; ++draw) {
    std::filesystem::path folder = base / DrawWorkingFolderName(generator);
    // mkdir fails on an existing name, so two windows never share (and delete) one folder.
    if (mkdir(folder.c_str(), 0700) == 0) return folder;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> MakeWorkingFolder() {
  const std::optional<std::filesystem::path> root = GetTempRoot();
  if (!root) return std::nullopt;
  std::mt19937 generator = SeedWorkingFolderGenerator();
  return MakeWorkingFolderIn(*root, generator);
}

}  // namespace common
