// Fuzz target: arbitrary bytes through Decode. The first two bytes give the output size (the
// member header's file size, little-endian), the rest is the stream. The output size is taken
// modulo one more than the lesser of kMaxOutputSize, which still wraps the ring, and what a
// stream of that length could expand to with some zero bits past its end: a short input then
// decodes a short output, rather than every run expanding kilobytes of zero bits. Decode must stay
// inside both buffers, return min(size field, output size), zero-fill the rest and give the same
// bytes again on the same (reused) object.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "pkg/codec/lzhuf_codec.h"

namespace {
constexpr size_t kMaxInputSize = 1 << 16;
constexpr size_t kMaxOutputSize = 3 * 4096;
// A match symbol and its position take at least 10 bits for up to 60 bytes: 48 per stream byte.
constexpr size_t kOutputPerStreamByte = 48;
constexpr size_t kOutputPastTheEnd = 256;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > kMaxInputSize) return 0;
  static pkg::LzhufCodec codec;
  const size_t outputLimit =
      std::min(kMaxOutputSize, kOutputPerStreamByte * (size - 2) + kOutputPastTheEnd);
  const size_t fileSize = (data[0] | (static_cast<size_t>(data[1]) << 8)) % (outputLimit + 1);
  const std::span<const std::byte> stream(reinterpret_cast<const std::byte*>(data + 2), size - 2);
  uint32_t sizeField = 0;
  for (size_t k = 0; k < 4 && k < stream.size(); ++k)
    sizeField |= static_cast<uint32_t>(stream[k]) << (8 * k);
  const size_t expected = sizeField < fileSize ? sizeField : fileSize;

  std::vector<std::byte> first(fileSize, std::byte{0xCC});
  if (codec.Decode(stream, first) != expected) std::abort();
  for (size_t i = expected; i < fileSize; ++i)
    if (first[i] != std::byte{0}) std::abort();
  std::vector<std::byte> second(fileSize, std::byte{0x33});
  if (codec.Decode(stream, second) != expected || second != first) std::abort();
  return 0;
}
