// How much a package unpacks to, read from its own directory before anything is written, so the
// view cache can refuse or make room first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace materialserver {

// The bytes unpacking every member of `package` (removed ones left out) writes. nullopt with the
// library's message in `message` when the package cannot be read or the unpacker would refuse it.
std::optional<uint64_t> UnpackedBytes(const std::filesystem::path& package, std::string& message);

// The size of the description file that extracting it from `package` writes; nullopt when the
// package has none or cannot be read.
std::optional<uint64_t> DescriptionBytes(const std::filesystem::path& package);

}  // namespace materialserver
