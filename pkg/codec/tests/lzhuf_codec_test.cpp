// Tests of the entry compressor: published streams, round trips over the ring and model
// boundaries, reuse of one object, damaged and truncated streams, and the refusal of code words
// longer than 16 bits.
#include "pkg/codec/lzhuf_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "codec_test_inputs.h"
#include "lzhuf_reference.h"
#include "pkg/codec/lzhuf_position_code.h"

namespace {

using codec_test::Bytes;
using codec_test::LetterText;
using codec_test::RandomBytes;
using codec_test::ToBytes;
using codec_test::WordText;

Bytes HexBytes(std::initializer_list<int> values) {
  Bytes bytes;
  for (const int v : values) bytes.push_back(static_cast<std::byte>(v));
  return bytes;
}

// Encodes into a buffer of exactly the advertised size, so a write past it is caught by the
// sanitizer build; nullopt when Encode refuses.
std::optional<Bytes> EncodeBytes(pkg::LzhufCodec& codec, const Bytes& input) {
  Bytes out(pkg::LzhufCodec::MaxEncodedSize(input.size()));
  const std::optional<size_t> size = codec.Encode(input, out);
  if (!size) return std::nullopt;
  out.resize(*size);
  return out;
}

Bytes DecodeBytes(pkg::LzhufCodec& codec, const Bytes& stream, size_t fileSize) {
  Bytes out(fileSize, std::byte{0xCC});
  EXPECT_EQ(codec.Decode(stream, out), fileSize);
  return out;
}

Bytes Repeat(std::byte value, size_t count) { return Bytes(count, value); }

void ExpectRoundTrip(pkg::LzhufCodec& codec, const Bytes& input) {
  const std::optional<Bytes> stream = EncodeBytes(codec, input);
  ASSERT_TRUE(stream.has_value());
  ASSERT_LE(stream->size(), pkg::LzhufCodec::MaxEncodedSize(input.size()));
  EXPECT_TRUE(DecodeBytes(codec, *stream, input.size()) == input);
}

TEST(LzhufCodec, EncodesThePublishedStreams) {
  const struct {
    const char* name;
    std::string input;
    Bytes stream;
  } rows[] = {
      {"abc", "abc", HexBytes({0x03, 0x00, 0x00, 0x00, 0xF6, 0xFB, 0xBD, 0xE0})},
      // One literal, then long matches into the byte just sent.
      {"100 x a", std::string(100, 'a'),
       HexBytes({0x64, 0x00, 0x00, 0x00, 0xF6, 0xFB, 0x40, 0x16, 0x00, 0x00})},
  };
  pkg::LzhufCodec codec;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes input = ToBytes(row.input);
    EXPECT_EQ(EncodeBytes(codec, input), row.stream);
    EXPECT_EQ(DecodeBytes(codec, row.stream, input.size()), input);
  }
}

TEST(LzhufCodec, EmptyInputGivesZeroAndAnEmptyFile) {
  pkg::LzhufCodec codec;
  Bytes out(pkg::LzhufCodec::MaxEncodedSize(0), std::byte{0xCC});
  EXPECT_EQ(codec.Encode({}, out), std::optional<size_t>(0));
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Bytes(4, std::byte{0}));

  const struct {
    const char* name;
    Bytes stream;
  } rows[] = {{"no bytes", {}},
              {"zero size field", Bytes(4, std::byte{0})},
              {"zero size field and code bytes", HexBytes({0, 0, 0, 0, 0xF6, 0xFB})}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes file(16, std::byte{0xCC});
    EXPECT_EQ(codec.Decode(row.stream, file), 0u);
    EXPECT_EQ(file, Bytes(16, std::byte{0})) << "the whole output is zero-filled";
  }
}

TEST(LzhufCodec, RoundTripsAcrossRingAndModelBoundaries) {
  Bytes spacesFirst = Repeat(std::byte{' '}, 70);
  const Bytes tail = ToBytes("indented text after seventy spaces");
  spacesFirst.insert(spacesFirst.end(), tail.begin(), tail.end());
  const struct {
    const char* name;
    Bytes input;
  } rows[] = {
      {"1 byte", ToBytes("x")},
      {"2 bytes", ToBytes("xy")},
      {"59 bytes (one short of the look-ahead)", WordText(59, 1)},
      {"60 bytes (the look-ahead)", WordText(60, 2)},
      {"61 bytes", WordText(61, 3)},
      {"4095 bytes", WordText(4095, 4)},
      {"4096 bytes (the ring)", WordText(4096, 5)},
      {"4097 bytes", RandomBytes(4097, 6)},
      {"3 x 4096 text", WordText(3 * 4096, 7)},
      {"5 x 4096 + 17 random", RandomBytes(5 * 4096 + 17, 8)},
      {"starts with spaces", spacesFirst},
      {"zero bytes (same as the ring's unwritten bytes)", Repeat(std::byte{0}, 9000)},
      {"spaces (same as the ring fill)", Repeat(std::byte{' '}, 9000)},
      {"every byte value",
       [] {
         Bytes b(3 * 256 + 5);
         for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::byte>(i * 7);
         return b;
       }()},
  };
  pkg::LzhufCodec codec;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectRoundTrip(codec, row.input);
  }
}

TEST(LzhufCodec, RebuildsTheModelAndStillRoundTrips) {
  // More than 32767 coded symbols: the root weight reaches the limit and the model is rebuilt,
  // more than once for the larger inputs.
  const struct {
    const char* name;
    Bytes input;
  } rows[] = {{"40000 random bytes", RandomBytes(40000, 11)},
              {"150000 random letters and spaces", LetterText(150000, 12)}};
  pkg::LzhufCodec codec;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const lzhuf_reference::Result reference = lzhuf_reference::Encode(row.input);
    ASSERT_GE(reference.rebuilds, 1);
    EXPECT_TRUE(EncodeBytes(codec, row.input) == reference.stream);
    ExpectRoundTrip(codec, row.input);
  }
}

TEST(LzhufCodec, LeadingSpacesMatchTheRingFill) {
  // Before any byte is sent the ring already holds spaces, so 60 spaces are one match symbol and
  // one position (at most 16 + 8 + 6 bits) instead of 60 literals.
  pkg::LzhufCodec codec;
  const Bytes input = Repeat(std::byte{' '}, 60);
  const std::optional<Bytes> stream = EncodeBytes(codec, input);
  ASSERT_TRUE(stream.has_value());
  EXPECT_LE(stream->size(), 4u + 4u);
  EXPECT_EQ(DecodeBytes(codec, *stream, input.size()), input);
}

TEST(LzhufCodec, ReusedObjectBehavesLikeAFreshOne) {
  // Ring bytes past the end of a short input take part in key comparisons: here they decide
  // whether the final "abcd" matches the far "abcdX" or the near "abcdA". An earlier input of
  // 'X' bytes must not leave them behind.
  const Bytes small = ToBytes("abcdX-abcdA+abcd");
  const Bytes large = Repeat(std::byte{'X'}, 20000);
  pkg::LzhufCodec fresh;
  const std::optional<Bytes> smallStream = EncodeBytes(fresh, small);
  ASSERT_TRUE(smallStream.has_value());

  pkg::LzhufCodec reused;
  const std::optional<Bytes> largeStream = EncodeBytes(reused, large);
  ASSERT_TRUE(largeStream.has_value());
  EXPECT_EQ(EncodeBytes(reused, small), smallStream);

  // A damaged stream may copy from ring positions not written yet; they must read the same after
  // an earlier member as in a fresh object.
  const Bytes garbage = RandomBytes(400, 23);
  pkg::LzhufCodec freshDecoder;
  const Bytes expected = DecodeBytes(freshDecoder, garbage, 3000);
  EXPECT_EQ(DecodeBytes(reused, *largeStream, large.size()), large);
  EXPECT_EQ(DecodeBytes(reused, garbage, 3000), expected);
}

TEST(LzhufCodec, DecodeWritesNoMoreThanTheOutputHolds) {
  pkg::LzhufCodec codec;
  const Bytes input = WordText(5000, 31);
  const std::optional<Bytes> stream = EncodeBytes(codec, input);
  ASSERT_TRUE(stream.has_value());
  auto withSizeField = [&](uint32_t size) {
    Bytes patched = *stream;
    for (int k = 0; k < 4; ++k) patched[k] = static_cast<std::byte>(size >> (8 * k));
    return patched;
  };
  const struct {
    const char* name;
    Bytes stream;
    size_t fileSize;
    size_t expectDecoded;
  } rows[] = {
      {"file size below size field", *stream, 1000, 1000},
      {"file size stops inside a match", *stream, 4999, 4999},
      {"file size above size field", *stream, 6000, 5000},
      {"huge size field", withSizeField(0xFFFFFFFF), 5000, 5000},
      {"small size field", withSizeField(100), 5000, 100},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bytes out(row.fileSize, std::byte{0xCC});
    ASSERT_EQ(codec.Decode(row.stream, out), row.expectDecoded);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + row.expectDecoded, input.begin()));
    EXPECT_EQ(Bytes(out.begin() + row.expectDecoded, out.end()),
              Bytes(row.fileSize - row.expectDecoded, std::byte{0}));
  }
}

TEST(LzhufCodec, TruncatedStreamsReadZerosPastTheirEnd) {
  pkg::LzhufCodec codec;
  const Bytes input = WordText(3000, 41);
  const std::optional<Bytes> stream = EncodeBytes(codec, input);
  ASSERT_TRUE(stream.has_value());
  for (size_t cut = 0; cut <= stream->size(); cut += (cut < 8 ? 1 : 97)) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    // An exact-size copy: the sanitizer build catches any read past it.
    const Bytes truncated(stream->begin(), stream->begin() + cut);
    Bytes padded = truncated;
    padded.resize(stream->size() + 8, std::byte{0});
    Bytes fromTruncated(input.size()), fromPadded(input.size());
    const size_t decoded = codec.Decode(truncated, fromTruncated);
    EXPECT_EQ(decoded, codec.Decode(padded, fromPadded));
    EXPECT_EQ(fromTruncated, fromPadded);
    if (cut >= 4) {
      EXPECT_EQ(decoded, input.size());
    }
  }
}

TEST(LzhufCodec, DecodeAgreesWithThePlainDecoder) {
  // The plain decoder reads a bit at a time through a 16-bit buffer and copies through a ring;
  // the product reads words and copies from its output. Streams of every kind, whole, cut short,
  // flipped and random, and file sizes on both sides of the size field must expand alike.
  pkg::LzhufCodec codec;
  struct Row {
    std::string name;
    Bytes stream;
    size_t fileSize;
  };
  std::vector<Row> rows;
  for (uint32_t seed = 0; seed < 24; ++seed) {
    const Bytes input = codec_test::VariedInput(seed * 5 + 2);
    const std::optional<Bytes> stream = EncodeBytes(codec, input);
    ASSERT_TRUE(stream.has_value()) << seed;
    const std::string name = "input " + std::to_string(seed);
    rows.push_back({name + " whole", *stream, input.size()});
    rows.push_back({name + " larger file", *stream, input.size() + 77});
    rows.push_back({name + " smaller file", *stream, input.size() / 2});
    rows.push_back({name + " cut short",
                    Bytes(stream->begin(), stream->begin() + stream->size() / 3), input.size()});
    Bytes flipped = *stream;
    flipped[4 + (seed * 7919) % (flipped.size() - 4)] ^= std::byte{0x5A};
    rows.push_back({name + " one byte flipped", flipped, input.size()});
  }
  for (uint32_t seed = 0; seed < 16; ++seed)
    rows.push_back({"random " + std::to_string(seed), RandomBytes(3 + seed * 53, 700 + seed),
                    seed * 977 % 9000});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes expected = lzhuf_reference::Decode(row.stream, row.fileSize);
    Bytes out(row.fileSize, std::byte{0xCC});
    codec.Decode(row.stream, out);
    EXPECT_TRUE(out == expected);
  }
}

// Hands a stream over in pieces of a fixed size.
class PieceSource final : public pkg::LzhufSource {
 public:
  PieceSource(const Bytes& stream, size_t pieceSize) : m_stream(stream), m_pieceSize(pieceSize) {}
  std::span<const std::byte> Next() override {
    const size_t length = std::min(m_pieceSize, m_stream.size() - m_offset);
    const std::span<const std::byte> piece(m_stream.data() + m_offset, length);
    m_offset += length;
    return piece;
  }

 private:
  const Bytes& m_stream;
  size_t m_pieceSize;
  size_t m_offset = 0;
};

// Collects the output; refuses the piece numbered refuseAt (from 0).
class CollectingSink final : public pkg::LzhufSink {
 public:
  explicit CollectingSink(size_t refuseAt = SIZE_MAX) : m_refuseAt(refuseAt) {}
  bool Put(std::span<const std::byte> bytes) override {
    largestPiece = std::max(largestPiece, bytes.size());
    if (pieces++ == m_refuseAt) return false;
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
  }
  Bytes out;
  size_t pieces = 0;
  size_t largestPiece = 0;

 private:
  size_t m_refuseAt;
};

TEST(LzhufCodec, ExpandsAStreamHandedOverInPieces) {
  // Matches cross the output's pieces and code words cross the stream's pieces; the output must
  // not depend on either cut.
  pkg::LzhufCodec codec;
  const struct {
    const char* name;
    Bytes input;
  } inputs[] = {{"text", WordText(150000, 31)},
                {"runs", codec_test::RunBytes(100000, 32)},
                {"random", RandomBytes(70000, 33)}};
  for (const auto& input : inputs) {
    const std::optional<Bytes> stream = EncodeBytes(codec, input.input);
    ASSERT_TRUE(stream.has_value());
    for (const size_t pieceSize : {size_t{1}, size_t{3}, size_t{7}, size_t{4096}, stream->size()}) {
      for (const size_t fileSize : {input.input.size(), input.input.size() + 100000}) {
        SCOPED_TRACE(std::string(input.name) + ", stream pieces of " + std::to_string(pieceSize) +
                     ", file size " + std::to_string(fileSize));
        PieceSource source(*stream, pieceSize);
        CollectingSink sink;
        EXPECT_EQ(codec.Decode(source, fileSize, sink),
                  std::optional<uint64_t>(input.input.size()));
        EXPECT_LE(sink.largestPiece, pkg::LzhufCodec::kDecodePiece);
        EXPECT_TRUE(sink.out == lzhuf_reference::Decode(*stream, fileSize));
      }
    }
  }
}

TEST(LzhufCodec, StopsWhenTheOutputRefusesAPiece) {
  pkg::LzhufCodec codec;
  const Bytes input = WordText(200000, 34);
  const std::optional<Bytes> stream = EncodeBytes(codec, input);
  ASSERT_TRUE(stream.has_value());
  for (const size_t refuseAt : {size_t{0}, size_t{2}}) {
    SCOPED_TRACE(refuseAt);
    PieceSource source(*stream, 4096);
    CollectingSink sink(refuseAt);
    EXPECT_EQ(codec.Decode(source, input.size(), sink), std::nullopt);
    EXPECT_EQ(sink.pieces, refuseAt + 1) << "nothing is handed over after the refusal";
  }
  // Refused in the zeros after the decoded bytes.
  PieceSource source(*stream, 4096);
  CollectingSink sink(7);
  EXPECT_EQ(codec.Decode(source, input.size() + 200000, sink), std::nullopt);
  EXPECT_EQ(sink.pieces, 8u);
}

TEST(LzhufCodec, EncodeRefusesAnOutputBelowTheAdvertisedSize) {
  pkg::LzhufCodec codec;
  const Bytes input = RandomBytes(100, 51);
  Bytes out(pkg::LzhufCodec::MaxEncodedSize(input.size()) - 1);
  EXPECT_EQ(codec.Encode(input, out), std::nullopt);
  Bytes none;
  EXPECT_EQ(codec.Encode({}, none), std::nullopt);
  EXPECT_EQ(pkg::LzhufCodec::MaxEncodedSize(100), 210u);
}

// Input that drives the adaptive tree to depth 17. Match lengths 53..60 are sent with counts that
// grow a little faster than Fibonacci numbers, so each one only pairs with the subtree of all less
// frequent symbols: a chain of eight levels over a subtree of about 300 light leaves, eight or nine
// levels deep. Every copy is an exact, aligned slice of a block of 120 distinct bytes that is
// repeated often enough to stay in the window; no slice boundary is followed twice by the same
// slice start within the window, so every match ends exactly at its slice's end.
Bytes InputWithSeventeenLevelTree() {
  constexpr int kBlockSize =
      120;  // a multiple of 60: repeating the block costs only 60-byte matches
  Bytes block(kBlockSize);
  for (int i = 0; i < kBlockSize; ++i) block[i] = static_cast<std::byte>(0x21 + i);
  constexpr int kCounts[] = {233, 467, 723, 1237, 2032, 3393, 5628, 9361};  // lengths 53..60
  std::vector<int> lengths;
  for (int k = 0; k < 8; ++k) lengths.insert(lengths.end(), kCounts[k], 53 + k);
  std::mt19937 rng(1);
  for (size_t i = lengths.size(); i > 1; --i) std::swap(lengths[i - 1], lengths[rng() % i]);

  Bytes input = block;
  std::vector<std::pair<int, int>> recentJunctions;  // (slice end, next slice start)
  const auto isFresh = [&](int end, int start) {
    if (start == end) return false;  // the block itself continues there
    for (const auto& [e, s] : recentJunctions)
      if (e == end && s == start) return false;
    return true;
  };
  const auto addSlice = [&](int& end, int start, int length) {
    recentJunctions.emplace_back(end, start);
    if (recentJunctions.size() > 120) recentJunctions.erase(recentJunctions.begin());
    input.insert(input.end(), block.begin() + start, block.begin() + start + length);
    end = start + length;
  };
  int end = kBlockSize;
  int sinceBlock = 0;
  for (const int length : lengths) {
    if (sinceBlock > 3300 && isFresh(end, 0)) {
      addSlice(end, 0, kBlockSize);
      sinceBlock = 0;
    }
    int start;
    do start = static_cast<int>(rng() % (kBlockSize - length + 1));
    while (!isFresh(end, start));
    addSlice(end, start, length);
    sinceBlock += length;
  }
  return input;
}

TEST(LzhufCodec, RefusesInputWhoseSymbolCodeWouldExceed16Bits) {
  Bytes input = InputWithSeventeenLevelTree();
  pkg::LzhufCodec codec;
  {
    SCOPED_TRACE("every code sent still fits");
    const lzhuf_reference::Result reference = lzhuf_reference::Encode(input);
    ASSERT_EQ(reference.deepestLeaf, 17);
    ASSERT_LE(reference.longestCode, 16);
    EXPECT_TRUE(EncodeBytes(codec, input) == reference.stream);
    ExpectRoundTrip(codec, input);
  }
  // Byte 0xA1 has never been sent; its leaf lies 17 levels deep and is a second child, so the
  // bit that a 16-bit code word drops is a 1.
  input.push_back(std::byte{0xA1});
  const lzhuf_reference::Result reference = lzhuf_reference::Encode(input);
  ASSERT_EQ(reference.longestCode, 17);
  const Bytes decoded = DecodeBytes(codec, reference.stream, input.size());
  EXPECT_TRUE(std::equal(input.begin(), input.end() - 1, decoded.begin()));
  EXPECT_NE(decoded.back(), input.back()) << "the stream the scheme would write decodes wrongly";
  EXPECT_EQ(EncodeBytes(codec, input), std::nullopt);
}

TEST(LzhufCodec, StreamsStayAsThePlainVersionWroteThem) {
  // Fingerprints recorded from the plain step-by-step codec, before any optimisation, over the
  // same inputs: 104 varied inputs encoded, and 64 damaged streams (random bytes) decoded. Any
  // change of format or of how damaged streams expand shows up here.
  constexpr uint64_t kStreamsFingerprint = 0x9470289E72ECD00Aull;
  constexpr uint64_t kDamagedDecodeFingerprint = 0xFB138499BC42B2E8ull;
  pkg::LzhufCodec codec;
  uint64_t streams = codec_test::kFingerprintStart;
  for (uint32_t seed = 0; seed < 104; ++seed) {
    const Bytes input = codec_test::VariedInput(seed);
    const std::optional<Bytes> stream = EncodeBytes(codec, input);
    ASSERT_TRUE(stream.has_value()) << seed;
    EXPECT_TRUE(*stream == lzhuf_reference::Encode(input).stream) << seed;
    streams = codec_test::Fingerprint(streams, *stream);
  }
  EXPECT_EQ(streams, kStreamsFingerprint);

  uint64_t decoded = codec_test::kFingerprintStart;
  for (uint32_t seed = 0; seed < 64; ++seed) {
    const Bytes damaged = RandomBytes(50 + seed * 37, 1000 + seed);
    Bytes out(3000 + seed * 101);
    codec.Decode(damaged, out);
    decoded = codec_test::Fingerprint(decoded, out);
  }
  EXPECT_EQ(decoded, kDamagedDecodeFingerprint);
}

TEST(LzhufPositionCode, MatchesThePublishedCodes) {
  const auto& table = pkg::lzhuf::kPositionCode;
  const struct {
    int upper;
    const char* bits;
  } rows[] = {{0, "000"},     {1, "0010"},     {3, "0100"},     {4, "01010"},     {11, "10001"},
              {12, "100100"}, {24, "1100000"}, {47, "1110111"}, {48, "11110000"}, {63, "11111111"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.upper);
    const std::string bits = row.bits;
    EXPECT_EQ(table.length[row.upper], bits.size());
    EXPECT_EQ(table.code[row.upper], std::stoi(bits, nullptr, 2));
  }
  // The decoder's tables invert the code for every eight-bit look-ahead.
  for (int v = 0; v < 256; ++v) {
    const int u = table.upperOf[v];
    const int length = table.lengthOf[v];
    EXPECT_EQ(length, table.length[u]);
    EXPECT_EQ(v >> (8 - length), table.code[u]) << v;
  }
}

}  // namespace
