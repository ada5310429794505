// Binds the package code to the entry compressor. Until the compressor is part of the tree,
// members are stored unchanged and compressed members cannot be expanded.
#include "pkg/codec_bridge.h"

#if __has_include("pkg/codec/lzhuf_codec.h")
#include "pkg/codec/lzhuf_codec.h"

namespace pkg {

size_t MaxEncodedSize(size_t n) { return LzhufCodec::MaxEncodedSize(n); }

std::optional<size_t> EncodeMember(std::span<const std::byte> input, std::span<std::byte> output) {
  LzhufCodec codec;
  return codec.Encode(input, output);
}

bool DecodeMember(std::span<const std::byte> stream, std::span<std::byte> output) {
  LzhufCodec codec;
  codec.Decode(stream, output);
  return true;
}

}  // namespace pkg

#else

namespace pkg {

size_t MaxEncodedSize(size_t n) { return 2 * n + 10; }

std::optional<size_t> EncodeMember(std::span<const std::byte>, std::span<std::byte>) {
  return std::nullopt;
}

bool DecodeMember(std::span<const std::byte>, std::span<std::byte>) { return false; }

}  // namespace pkg

#endif
