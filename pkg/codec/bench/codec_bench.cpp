// Throughput of Encode and Decode on 1 MiB of English text and on 8 MiB of mixed text and binary,
// and on 2 KiB members with a fresh object each; Decode and the plain reference decoder side by
// side on 1 MiB of English text and 1 MiB of a program file.
// The English text is read from the file named by CODEC_BENCH_TEXT (make one with
// make_bench_text.sh); without it a fixed-seed generated text stands in, and the report says so.
// The program bytes are the first MiB of the file named by CODEC_BENCH_PROGRAM, else of this
// benchmark's own executable.
// Instruction counts (no hardware counters needed): run one iteration each under callgrind,
//   valgrind --tool=callgrind codec_bench --benchmark_filter='Decode(Reference)?/(english|program)'
//     --benchmark_min_time=0.000001
// and compare the inclusive counts of LzhufCodec::Decode and lzhuf_reference::Decode.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "pkg/codec/lzhuf_codec.h"
#include "pkg/codec/tests/lzhuf_reference.h"

namespace {

using Bytes = std::vector<std::byte>;
constexpr size_t kEnglishSize = 1 << 20;
constexpr size_t kMixedSize = 8 << 20;

// Words drawn with a skewed distribution, in sentences and lines: a stand-in for prose.
Bytes GeneratedText(size_t size, uint32_t seed) {
  static const char* const kWords[] = {
      "the",    "of",      "and",     "to",     "a",     "in",    "is",      "file",
      "option", "command", "output",  "when",   "with",  "for",   "this",    "that",
      "by",     "default", "program", "be",     "are",   "not",   "or",      "from",
      "each",   "line",    "text",    "name",   "value", "see",   "also",    "which",
      "may",    "used",    "if",      "print",  "set",   "given", "number",  "directory",
      "user",   "system",  "mode",    "string", "first", "error", "returns", "standard"};
  std::mt19937 rng(seed);
  std::string text;
  size_t column = 0;
  while (text.size() < size) {
    const uint32_t r = rng();
    const size_t index = (r % 48) * ((r >> 8) % 48) / 48;  // favours the first words
    const std::string word = kWords[index];
    text += word;
    column += word.size() + 1;
    if (column > 72) {
      text += ".\n";
      column = 0;
    } else {
      text += ' ';
    }
  }
  text.resize(size);
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::byte>(text[i]);
  return bytes;
}

const Bytes& EnglishText() {
  static const Bytes text = [] {
    if (const char* path = std::getenv("CODEC_BENCH_TEXT")) {
      std::ifstream in(path, std::ios::binary);
      const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (data.size() >= kEnglishSize) {
        Bytes bytes(kEnglishSize);
        for (size_t i = 0; i < kEnglishSize; ++i) bytes[i] = static_cast<std::byte>(data[i]);
        return bytes;
      }
    }
    return GeneratedText(kEnglishSize, 1);
  }();
  return text;
}

bool IsEnglishGenerated() { return std::getenv("CODEC_BENCH_TEXT") == nullptr; }

const Bytes& ProgramBytes() {
  static const Bytes bytes = [] {
    const char* path = std::getenv("CODEC_BENCH_PROGRAM");
    std::ifstream in(path != nullptr ? path : "/proc/self/exe", std::ios::binary);
    std::string data(kEnglishSize, '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<size_t>(in.gcount()));
    Bytes program(data.size());
    for (size_t i = 0; i < data.size(); ++i) program[i] = static_cast<std::byte>(data[i]);
    return program;
  }();
  return bytes;
}

// 64 KiB pieces: text, then binary resembling program files (small little-endian integers, runs
// of zeros, short repeated tables and some noise), in turn.
const Bytes& MixedData() {
  static const Bytes data = [] {
    const Bytes& text = EnglishText();
    std::mt19937 rng(2);
    Bytes bytes;
    bytes.reserve(kMixedSize);
    constexpr size_t kPiece = 64 << 10;
    for (size_t piece = 0; bytes.size() < kMixedSize; ++piece) {
      if (piece % 2 == 0) {
        const size_t offset = (piece * 7919 * 64) % (text.size() - kPiece);
        bytes.insert(bytes.end(), text.begin() + offset, text.begin() + offset + kPiece);
        continue;
      }
      for (size_t i = 0; i < kPiece;) {
        const uint32_t kind = rng() % 4;
        const size_t run = 16 + rng() % 240;
        for (size_t k = 0; k < run && i < kPiece; ++k, ++i) {
          uint8_t b = 0;
          if (kind == 0) b = static_cast<uint8_t>(rng());                        // noise
          if (kind == 1) b = k % 4 == 0 ? static_cast<uint8_t>(rng() % 16) : 0;  // small ints
          if (kind == 2) b = static_cast<uint8_t>((k % 12) * 17);                // a repeated table
          bytes.push_back(static_cast<std::byte>(b));                            // kind 3: zeros
        }
      }
    }
    bytes.resize(kMixedSize);
    return bytes;
  }();
  return data;
}

Bytes EncodeOrThrow(pkg::LzhufCodec& codec, const Bytes& input) {
  Bytes out(pkg::LzhufCodec::MaxEncodedSize(input.size()));
  const std::optional<size_t> size = codec.Encode(input, out);
  if (!size) throw std::runtime_error("benchmark input needs a code longer than 16 bits");
  out.resize(*size);
  return out;
}

void ReportRatio(benchmark::State& state, const Bytes& input, size_t streamSize) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.counters["ratio"] = static_cast<double>(streamSize) / static_cast<double>(input.size());
}

void BM_Encode(benchmark::State& state, const Bytes& (*data)()) {
  const Bytes& input = data();
  pkg::LzhufCodec codec;
  Bytes out(pkg::LzhufCodec::MaxEncodedSize(input.size()));
  size_t streamSize = 0;
  for (auto _ : state) {
    const std::optional<size_t> size = codec.Encode(input, out);
    benchmark::DoNotOptimize(out.data());
    streamSize = size.value_or(0);
  }
  ReportRatio(state, input, streamSize);
  if (data == EnglishText && IsEnglishGenerated()) state.SetLabel("generated text");
}

void BM_Decode(benchmark::State& state, const Bytes& (*data)()) {
  const Bytes& input = data();
  pkg::LzhufCodec codec;
  const Bytes stream = EncodeOrThrow(codec, input);
  Bytes out(input.size());
  for (auto _ : state) {
    codec.Decode(stream, out);
    benchmark::DoNotOptimize(out.data());
  }
  if (out != input) state.SkipWithError("decoded bytes differ from the input");
  ReportRatio(state, input, stream.size());
  if (data == EnglishText && IsEnglishGenerated()) state.SetLabel("generated text");
}

// The plain decoder the product is measured against: a bit at a time, copies through a ring.
void BM_DecodeReference(benchmark::State& state, const Bytes& (*data)()) {
  const Bytes& input = data();
  pkg::LzhufCodec codec;
  const Bytes stream = EncodeOrThrow(codec, input);
  Bytes out;
  for (auto _ : state) {
    out = lzhuf_reference::Decode(stream, input.size());
    benchmark::DoNotOptimize(out.data());
  }
  if (out != input) state.SkipWithError("decoded bytes differ from the input");
  ReportRatio(state, input, stream.size());
}

// Small members as the package code handles them: a fresh object per member, so the per-call
// set-up (object, model, trees, ring) counts as much as the coding.
constexpr size_t kMemberSize = 2 << 10;

void BM_EncodeMembers(benchmark::State& state) {
  const Bytes& text = EnglishText();
  Bytes out(pkg::LzhufCodec::MaxEncodedSize(kMemberSize));
  size_t offset = 0;
  for (auto _ : state) {
    pkg::LzhufCodec codec;
    const std::span<const std::byte> member(text.data() + offset, kMemberSize);
    benchmark::DoNotOptimize(codec.Encode(member, out));
    offset = (offset + kMemberSize) % (text.size() - kMemberSize);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMemberSize));
}

void BM_DecodeMembers(benchmark::State& state) {
  const Bytes& text = EnglishText();
  std::vector<Bytes> streams;
  pkg::LzhufCodec encoder;
  for (size_t offset = 0; offset + kMemberSize <= 64 * kMemberSize; offset += kMemberSize)
    streams.push_back(
        EncodeOrThrow(encoder, Bytes(text.begin() + offset, text.begin() + offset + kMemberSize)));
  Bytes out(kMemberSize);
  size_t next = 0;
  for (auto _ : state) {
    pkg::LzhufCodec codec;
    codec.Decode(streams[next], out);
    benchmark::DoNotOptimize(out.data());
    next = (next + 1) % streams.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMemberSize));
}

BENCHMARK(BM_EncodeMembers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeMembers)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Encode, english_1mb, EnglishText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, english_1mb, EnglishText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Encode, mixed_8mb, MixedData)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, mixed_8mb, MixedData)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, program_1mb, ProgramBytes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeReference, english_1mb, EnglishText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeReference, program_1mb, ProgramBytes)->Unit(benchmark::kMillisecond);

}  // namespace
