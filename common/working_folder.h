// The viewer's temporary root and the working folders that packages are unpacked into for showing.
#pragma once

#include <filesystem>
#include <optional>
#include <random>
#include <string>

namespace common {

// The temporary root: "_Temp0" inside the user's private temporary folder. Not created here.
// Fails (nullopt) when the temporary folder cannot be had.
std::optional<std::filesystem::path> GetTempRoot();

// A working folder name: "DOD", then a digit '0'-'8', a capital 'A'-'Y', a digit '0'-'8', a
// capital 'A'-'Y' and a small letter 'a'-'y', each drawn uniformly from `generator`.
std::string DrawWorkingFolderName(std::mt19937& generator);

// A generator seeded from the clock, the process id and the system's entropy source, so two
// processes drawing names in the same second are unlikely to draw the same ones.
std::mt19937 SeedWorkingFolderGenerator();

// Makes a new working folder under `base` (created with its missing parents), private to the
// user (mode 0700), named by DrawWorkingFolderName. A name already taken is never reused: another
// is drawn. Returns the folder's path without a trailing separator, or nullopt when no folder
// could be made.
std::optional<std::filesystem::path> MakeWorkingFolderIn(const std::filesystem::path& base,
                                                         std::mt19937& generator);

// MakeWorkingFolderIn(GetTempRoot()) with a freshly seeded generator.
std::optional<std::filesystem::path> MakeWorkingFolder();

}  // namespace common
