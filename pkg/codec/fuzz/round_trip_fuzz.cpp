// Fuzz target: Encode then Decode must give the input back, and encoding the same input twice on
// the same (reused) object must give the same stream. Encode may refuse (a code longer than 16
// bits); nothing else may fail. The second encoding is done for inputs up to
// kMaxRepeatedInputSize only: state left over from an earlier, longer input shows in a short one
// as well, and encoding long inputs twice halved the runs per second.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "pkg/codec/lzhuf_codec.h"

namespace {
constexpr size_t kMaxInputSize = 1 << 17;
constexpr size_t kMaxRepeatedInputSize = 512;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInputSize) return 0;
  static pkg::LzhufCodec codec;
  const std::span<const std::byte> input(reinterpret_cast<const std::byte*>(data), size);

  std::vector<std::byte> stream(pkg::LzhufCodec::MaxEncodedSize(size));
  const std::optional<size_t> streamSize = codec.Encode(input, stream);
  if (!streamSize) return 0;
  if ((size == 0) != (*streamSize == 0) || *streamSize > stream.size()) std::abort();
  stream.resize(*streamSize);

  std::vector<std::byte> decoded(size, std::byte{0xCC});
  if (codec.Decode(stream, decoded) != size) std::abort();
  if (!std::equal(decoded.begin(), decoded.end(), input.begin())) std::abort();

  if (size > kMaxRepeatedInputSize) return 0;
  std::vector<std::byte> again(pkg::LzhufCodec::MaxEncodedSize(size));
  const std::optional<size_t> againSize = codec.Encode(input, again);
  if (againSize != streamSize || !std::equal(stream.begin(), stream.end(), again.begin()))
    std::abort();
  return 0;
}
