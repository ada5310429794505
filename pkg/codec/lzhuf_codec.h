// The entry compressor of compressed package members: LZSS over a 4096-byte ring whose literals
// and match lengths share one adaptive Huffman code, with match positions in a fixed prefix code.
// A stream is the expanded size (4 bytes, little-endian) followed by the code bits, MSB first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace pkg {

namespace lzhuf {
struct CodecState;
}

// Hands a stream to Decode in pieces.
class LzhufSource {
 public:
  // The next piece of the stream, valid until the next call; empty once the stream has ended.
  virtual std::span<const std::byte> Next() = 0;

 protected:
  ~LzhufSource() = default;
};

// Takes the expanded bytes from Decode in order.
class LzhufSink {
 public:
  // False stops the decoding.
  virtual bool Put(std::span<const std::byte> bytes) = 0;

 protected:
  ~LzhufSink() = default;
};

// An object holds fixed working state: the model (about 4.4 KB), allocated with the object, and
// the encoder's ring and match trees (about 62.6 KB), allocated by its first Encode, so that
// objects made only to decode stay small and cheap. Later calls allocate nothing. Each call starts
// from a fresh model and ring, so an object can be reused for any number of members. An object
// belongs to one caller at a time; separate objects may run in parallel.
class LzhufCodec {
 public:
  LzhufCodec();
  ~LzhufCodec();
  LzhufCodec(const LzhufCodec&) = delete;
  LzhufCodec& operator=(const LzhufCodec&) = delete;

  // Smallest output buffer Encode accepts for inputSize bytes: 2 * inputSize + 10.
  static size_t MaxEncodedSize(size_t inputSize);

  // Compresses `input` into `output`: the 4-byte size field, then the code bits. Returns the number
  // of stream bytes (4 + code bytes), or 0 for empty input (the 4 zero size bytes are still
  // written; the caller stores nothing). Returns std::nullopt, and the content of `output` is then
  // unspecified, when
  //  - some symbol's code would need more than 16 bits: such a stream would not decode back, so
  //    the caller stores the member unchanged instead;
  //  - output.size() < MaxEncodedSize(input.size()), or input is 4 GiB or more (the size field
  //    cannot hold it).
  std::optional<size_t> Encode(std::span<const std::byte> input, std::span<std::byte> output);

  // Expands `stream` (a member's stored bytes, size field included) into `output`, whose size is
  // the member header's file size. Decodes min(size field, output.size()) bytes, zero-fills the
  // rest of output and returns the number of bytes decoded. A 0 size field or an empty stream gives
  // 0. Safe on untrusted input: never reads outside `stream` (bytes past its end read as zero),
  // never writes outside `output` and allocates nothing; damaged code bits give wrong bytes, not
  // errors.
  size_t Decode(std::span<const std::byte> stream, std::span<std::byte> output);

  // The same expansion with the stream and the output in pieces, for members of any size: hands
  // exactly fileSize bytes to `out`, in pieces of at most kDecodePiece bytes, the decoded ones
  // (min(size field, fileSize)) and zeros after them. Returns the number decoded, or nullopt when
  // `out` refused a piece. As safe as the other form; uses about 37 KB of stack.
  static constexpr size_t kDecodePiece = 32 << 10;
  std::optional<uint64_t> Decode(LzhufSource& in, uint64_t fileSize, LzhufSink& out);

 private:
  std::unique_ptr<lzhuf::CodecState> m_state;
};

}  // namespace pkg
