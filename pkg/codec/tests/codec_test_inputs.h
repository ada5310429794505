// Fixed-seed inputs for the codec tests. std::mt19937's output sequence is fixed by the standard
// and only its raw outputs are used, so every platform builds the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace codec_test {

using Bytes = std::vector<std::byte>;

inline Bytes ToBytes(std::string_view text) {
  Bytes bytes(text.size());
  for (size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<std::byte>(text[i]);
  return bytes;
}

inline Bytes RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::byte>(rng() & 0xFF);
  return bytes;
}

// Words from a small vocabulary: text with many short and long matches.
inline Bytes WordText(size_t size, uint32_t seed) {
  static const char* const kWords[] = {
      "the ",   "teacher ", "reads ",  "a ",      "lesson ", "about ", "sound ",
      "and ",   "light ",   "while ",  "pupils ", "listen ", "to ",    "music, ",
      "write ", "notes\n",  "\tthen ", "draw ",   "maps. ",  "Every ", "package "};
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < size) text += kWords[rng() % std::size(kWords)];
  text.resize(size);
  return ToBytes(text);
}

// Lowercase letters and spaces at random: short matches, many symbols.
inline Bytes LetterText(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes bytes(size);
  for (auto& b : bytes) {
    const uint32_t v = rng() % 32;
    b = static_cast<std::byte>(v < 26 ? 'a' + v : ' ');
  }
  return bytes;
}

// Runs of a few byte values with random lengths, zeros and spaces among them: long matches,
// overlapping copies and matches into the ring's initial bytes.
inline Bytes RunBytes(size_t size, uint32_t seed) {
  static const uint8_t kValues[] = {0x00, 0x20, 0x41, 0xFF, 0x0A};
  std::mt19937 rng(seed);
  Bytes bytes;
  while (bytes.size() < size) {
    const uint32_t r = rng();
    bytes.insert(bytes.end(), 1 + (r >> 8) % 90, static_cast<std::byte>(kValues[r % 5]));
  }
  bytes.resize(size);
  return bytes;
}

// One of the generators above with a size around the ring and look-ahead boundaries.
inline Bytes VariedInput(uint32_t seed) {
  static const size_t kSizes[] = {1, 2, 3, 59, 60, 61, 100, 1000, 4095, 4096, 4097, 10000, 50000};
  const size_t size = kSizes[seed % std::size(kSizes)] + seed % 3;
  switch (seed % 4) {
    case 0:
      return WordText(size, seed);
    case 1:
      return RandomBytes(size, seed);
    case 2:
      return LetterText(size, seed);
    default:
      return RunBytes(size, seed);
  }
}

// FNV-1a, 64 bits: a stable fingerprint of many streams.
inline uint64_t Fingerprint(uint64_t hash, const Bytes& bytes) {
  for (const std::byte b : bytes) hash = (hash ^ static_cast<uint8_t>(b)) * 0x100000001B3ull;
  return hash;
}
inline constexpr uint64_t kFingerprintStart = 0xCBF29CE484222325ull;

}  // namespace codec_test
