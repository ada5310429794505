// The viewer's temporary root and the working folders that packages are unpacked into for showing.
#pragma once

#include <chrono>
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

// How long a kept working folder outlives its window: an outside program has had time to read it.
inline constexpr std::chrono::hours kKeptWorkingFolderAge{24};

// Marks `folder` (a working folder under the temporary root) as still read by an outside program
// after its window closed, from now on: a file "<name>.kept" beside it. False when the mark could
// not be written (the folder is then cleared with the others).
bool MarkWorkingFolderKept(const std::filesystem::path& folder);

// Empties the temporary root as ClearFolder does, except for the working folders marked kept less
// than `maxKeptAge` ago (and their marks). Only a real folder with a regular mark file counts.
void ClearTempRoot(const std::filesystem::path& root,
                   std::chrono::seconds maxKeptAge = kKeptWorkingFolderAge);

}  // namespace common
