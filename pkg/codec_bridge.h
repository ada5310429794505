// The compressor as the package code uses it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace pkg {

// The output room EncodeMember needs for n input bytes.
size_t MaxEncodedSize(size_t n);

// Compresses input into output; returns the stream length (0 for empty input), or nullopt when the
// member must be stored unchanged.
std::optional<size_t> EncodeMember(std::span<const std::byte> input, std::span<std::byte> output);

// Expands stream into exactly output.size() bytes. False when it cannot be expanded here.
bool DecodeMember(std::span<const std::byte> stream, std::span<std::byte> output);

}  // namespace pkg
