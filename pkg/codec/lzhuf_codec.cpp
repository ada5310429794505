// Encode and Decode of the entry compressor, over the model, the match finder and the bit coders.
#include "pkg/codec/lzhuf_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "pkg/codec/lzhuf_bit_reader.h"
#include "pkg/codec/lzhuf_bit_writer.h"
#include "pkg/codec/lzhuf_constants.h"
#include "pkg/codec/lzhuf_match_finder.h"
#include "pkg/codec/lzhuf_model.h"
#include "pkg/codec/lzhuf_position_code.h"

namespace pkg {

namespace lzhuf {

// What only the encoder needs: the ring and the match finder (about 29 KB), made by the first
// Encode so that decoding objects stay small and cheap to create.
struct EncoderState {
  std::array<uint8_t, kRingBytes + kCompareSlack> ring{};
  MatchFinder finder;

  // Spaces before the first input position, zeros from there on (mirror included), as in a
  // freshly allocated state: bytes past the input's end take part in key comparisons, so they
  // must not depend on what an earlier call left behind.
  void FillRing() {
    std::fill(ring.begin(), ring.begin() + kFirstPosition, kRingFill);
    std::fill(ring.begin() + kFirstPosition, ring.end(), 0);
  }
};

struct CodecState {
  AdaptiveModel model;
  std::unique_ptr<EncoderState> encoder;
};

namespace {

// Sends the code of symbol (the path from the root to its leaf) and counts it in the model.
// Returns false when the path is longer than a code word can carry.
bool PutSymbol(AdaptiveModel& model, BitWriter& out, int symbol) {
  uint32_t code = 0;
  int length = 0;
  int n = model.LeafOf(symbol);
  do {
    code = (code >> 1) | (static_cast<uint32_t>(n & 1) << 31);
    ++length;
    n = model.ParentOf(n);
  } while (n != kRoot);
  if (length > kMaxCodeBits) return false;
  out.Put(length, static_cast<uint16_t>(code >> 16));
  model.Update(symbol);
  return true;
}

void PutPosition(BitWriter& out, int position) {
  const int upper = position >> kPositionLowBits;
  const int length = kPositionCode.length[upper];
  out.Put(length, static_cast<uint16_t>(kPositionCode.code[upper] << (16 - length)));
  out.Put(kPositionLowBits, static_cast<uint16_t>((position & 63) << 10));
}

// The longest path from the root to a leaf. The tree keeps the sibling property and its root
// weighs at most kWeightLimit, so a leaf at depth d makes the root weigh at least the Fibonacci
// number F(d + 2): 21 levels at most, whatever the stream.
constexpr int kLongestPath = 21;
constexpr int kLongestPosition = 8 + kPositionLowBits;
// One refill holds a whole symbol and its position; the decoder refills only when fewer bits
// than that are left.
static_assert(kLongestPath + kLongestPosition <= 56);

// Walks from the root to a leaf, one bit per level, and counts the symbol.
[[gnu::always_inline]] inline int GetSymbol(AdaptiveModel& model, BitBuffer& in) {
  // A marker bit below the stream bits counts the levels: it moves up one place per level.
  uint64_t bits = in.bits | 1;
  // Unsigned, pointer-wide node numbers: no widening in the loop.
  size_t n = static_cast<uint16_t>(model.ChildOf(kRoot));
  do {
    // Doubling shifts the next bit out into the carry: one add-with-carry takes it.
    const bool bit = __builtin_add_overflow(bits, bits, &bits);
    n = static_cast<uint16_t>(model.ChildOf(static_cast<int>(n + bit)));
  } while (n < kNodeCount);
  in.count -= __builtin_ctzll(bits);  // never 0: the marker is in it
  in.bits = bits & (bits - 1);        // without the marker
  const int symbol = static_cast<int>(n) - kNodeCount;
  model.Update(symbol);
  return symbol;
}

[[gnu::always_inline]] inline int GetPosition(BitBuffer& in) {
  const auto next8 = static_cast<uint32_t>(in.bits >> 56);
  const int upper = kPositionCode.upperOf[next8];
  const int length = kPositionCode.lengthOf[next8] + kPositionLowBits;
  const auto low = static_cast<int>((in.bits >> (64 - length)) & 63);
  in.Drop(length);
  return (upper << kPositionLowBits) | low;
}

// The decoder's window: the last kRingSize output bytes (the history matches copy from), the piece
// being decoded, and room for the longest match, with its copy's junk, to run past the piece's end.
constexpr size_t kHistory = kRingSize;
constexpr size_t kCopySlack = 8;
constexpr size_t kWindowBytes = kHistory + LzhufCodec::kDecodePiece + kLookAhead + kCopySlack;

// What the ring holds before the first output byte, as the history before window position
// kHistory: spaces at the kFirstPosition ring positions below the first one; the ring's tail after
// them, not yet written, is zeros.
void FillInitialHistory(std::byte* window) {
  constexpr size_t kTail = kHistory - kFirstPosition;
  std::memset(window, 0, kTail);
  std::memset(window + kTail, kRingFill, kFirstPosition);
}

void Copy8(std::byte* dst, const std::byte* src) { std::memcpy(dst, src, 8); }

// Appends `length` (1..kLookAhead) bytes copied from `distance` (1..kRingSize) bytes back at dst,
// in 8-byte words: it may write up to kCopySlack bytes of junk after them, which later output
// overwrites before anything reads it.
void CopyMatch(std::byte* dst, size_t distance, size_t length) {
  const std::byte* src = dst - distance;
  size_t k = 0;
  if (distance < 8) {
    // The match repeats its first `distance` bytes. Byte by byte for one word; after that, any
    // multiple of distance of at least 8 back holds the same bytes, and a word copy from there
    // never reads what it writes.
    for (; k < 8; ++k) dst[k] = src[k];
    constexpr uint8_t kPeriodMultiple[8] = {0, 8, 8, 9, 8, 10, 12, 14};
    src = dst - kPeriodMultiple[distance];
  }
  for (; k < length; k += 8) Copy8(dst + k, src + k);
}

class SpanSource final : public LzhufSource {
 public:
  explicit SpanSource(std::span<const std::byte> bytes) : m_bytes(bytes) {}
  std::span<const std::byte> Next() override { return std::exchange(m_bytes, {}); }

 private:
  std::span<const std::byte> m_bytes;
};

class SpanSink final : public LzhufSink {
 public:
  explicit SpanSink(std::span<std::byte> out) : m_out(out) {}
  bool Put(std::span<const std::byte> bytes) override {
    std::memcpy(m_out.data() + m_done, bytes.data(), bytes.size());
    m_done += bytes.size();
    return true;
  }

 private:
  std::span<std::byte> m_out;
  size_t m_done = 0;
};

void WriteSizeField(std::span<std::byte> out, uint32_t size) {
  for (size_t k = 0; k < kSizeFieldBytes; ++k) out[k] = static_cast<std::byte>(size >> (8 * k));
}

uint32_t ReadSizeField(BitReader& in) {
  uint32_t size = 0;
  for (size_t k = 0; k < kSizeFieldBytes; ++k)
    size |= static_cast<uint32_t>(in.TakeByte()) << (8 * k);
  return size;
}

}  // namespace

}  // namespace lzhuf

using namespace lzhuf;

LzhufCodec::LzhufCodec() : m_state(std::make_unique<CodecState>()) {}

LzhufCodec::~LzhufCodec() = default;

size_t LzhufCodec::MaxEncodedSize(size_t inputSize) { return 2 * inputSize + 10; }

std::optional<size_t> LzhufCodec::Encode(std::span<const std::byte> input,
                                         std::span<std::byte> output) {
  const size_t inputSize = input.size();
  if (inputSize > std::numeric_limits<uint32_t>::max() || output.size() < MaxEncodedSize(inputSize))
    return std::nullopt;
  WriteSizeField(output, static_cast<uint32_t>(inputSize));
  if (inputSize == 0) return 0;

  CodecState& st = *m_state;
  if (!st.encoder) st.encoder = std::make_unique<EncoderState>();
  EncoderState& enc = *st.encoder;
  uint8_t* const ring = enc.ring.data();
  MatchFinder& finder = enc.finder;
  BitWriter out(output.subspan(kSizeFieldBytes));
  st.model.Start();
  finder.Start();
  enc.FillRing();

  int s = 0;               // oldest ring position, overwritten next
  int r = kFirstPosition;  // position of the next byte to code
  size_t inPos = 0;
  int len = 0;  // bytes in the look-ahead
  while (len < kLookAhead && inPos < inputSize)
    ring[r + len++] = static_cast<uint8_t>(input[inPos++]);
  // The spaces before the input are matchable from the start.
  for (int i = 1; i <= kLookAhead; ++i) finder.Insert(ring, r - i);
  finder.InsertAndMatch(ring, r);

  do {
    int matchLength = std::min(finder.MatchLength(), len);
    if (matchLength <= kThreshold) {
      matchLength = 1;
      if (!PutSymbol(st.model, out, ring[r])) return std::nullopt;
    } else {
      if (!PutSymbol(st.model, out, kMatchSymbolBias + matchLength)) return std::nullopt;
      PutPosition(out, finder.MatchPosition());
    }
    // Advance past the coded bytes: take the oldest position out of the trees, put the next input
    // byte there (while there is one; after that the look-ahead shrinks) and insert the new
    // current position. Only the last insertion's match is coded next, so the ones before it
    // only build the trees.
    const auto advance = [&](bool fromInput) {
      finder.Delete(s);
      if (fromInput) {
        const uint8_t c = static_cast<uint8_t>(input[inPos++]);
        ring[s] = c;
        if (s < kMirrorBytes) ring[kRingSize + s] = c;
      } else {
        --len;
      }
      s = (s + 1) & kRingMask;
      r = (r + 1) & kRingMask;
    };
    if (static_cast<size_t>(matchLength) <= inputSize - inPos) {
      for (int i = 1; i < matchLength; ++i) {
        advance(true);
        finder.Insert(ring, r);
      }
      advance(true);
      finder.InsertAndMatch(ring, r);
    } else {
      const size_t fromInput = inputSize - inPos;
      for (int i = 0; i < matchLength; ++i) {
        advance(static_cast<size_t>(i) < fromInput);
        if (i + 1 < matchLength) {
          finder.Insert(ring, r);
        } else if (len != 0) {
          finder.InsertAndMatch(ring, r);
        }
      }
    }
  } while (len > 0);

  out.Flush();
  return kSizeFieldBytes + out.BytesWritten();
}

size_t LzhufCodec::Decode(std::span<const std::byte> stream, std::span<std::byte> output) {
  SpanSource in(stream);
  SpanSink out(output);
  return static_cast<size_t>(*Decode(in, output.size(), out));
}

std::optional<uint64_t> LzhufCodec::Decode(LzhufSource& source, uint64_t fileSize,
                                           LzhufSink& sink) {
  BitReader reader(source);
  const uint64_t target = std::min<uint64_t>(ReadSizeField(reader), fileSize);
  std::byte window[kWindowBytes];
  uint64_t left = target;  // decoded bytes not yet handed to sink
  if (left != 0) {
    AdaptiveModel& model = m_state->model;
    model.Start();
    BitBuffer in;
    FillInitialHistory(window);
    size_t pos = kHistory;  // where the next output byte goes
    for (;;) {
      const size_t stop = kHistory + static_cast<size_t>(std::min<uint64_t>(kDecodePiece, left));
      while (pos < stop) {
        if (in.count < kLongestPath + kLongestPosition) in = reader.Refill(in);
        const int symbol = GetSymbol(model, in);
        if (symbol < kLiteralCount) {
          window[pos++] = static_cast<std::byte>(symbol);
          continue;
        }
        const size_t distance = static_cast<size_t>(GetPosition(in)) + 1;
        const auto length = static_cast<size_t>(symbol - kMatchSymbolBias);
        // May run past stop into the window's spare room: what lies past the piece is carried
        // into the next one, what lies past the output's end is dropped.
        CopyMatch(window + pos, distance, length);
        pos += length;
      }
      const size_t piece = stop - kHistory;
      if (!sink.Put({window + kHistory, piece})) return std::nullopt;
      left -= piece;
      if (left == 0) break;
      // Keep the history and what ran past the piece, at the window's start.
      std::memmove(window, window + piece, pos - piece);
      pos -= piece;
    }
  }
  if (fileSize > target) std::memset(window, 0, kDecodePiece);
  for (uint64_t zeros = fileSize - target; zeros != 0;) {
    const auto piece = static_cast<size_t>(std::min<uint64_t>(kDecodePiece, zeros));
    if (!sink.Put({window, piece})) return std::nullopt;
    zeros -= piece;
  }
  return target;
}

}  // namespace pkg
