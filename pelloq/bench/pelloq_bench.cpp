// Throughput of the recordset's per-value work: the GB2312/Big5 conversions over text and the
// reading of values out of a bulk result; and one whole bulk read of a page, buffers included.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "pelloq/bulk_result.h"
#include "pelloq/gb_big5.h"

namespace {

// Mixed text: two GB2312 hanzi for every ASCII letter, from a fixed seed.
std::string MixedText(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() + 2 <= size) {
    if (random() % 3 == 0) {
      text.push_back(static_cast<char>('a' + random() % 26));
    } else {
      text.push_back(static_cast<char>(0xB0 + random() % 0x47));
      text.push_back(static_cast<char>(0xA1 + random() % 0x5E));
    }
  }
  return text;
}

void BM_GbToBig5(benchmark::State& state) {
  const std::string original = MixedText(static_cast<size_t>(state.range(0)), 7);
  std::string text = original;
  for (auto _ : state) {
    text = original;
    pelloq::GbToBig5(text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(original.size()));
}
BENCHMARK(BM_GbToBig5)->Range(1 << 10, 1 << 20);

void BM_Big5ToGb(benchmark::State& state) {
  std::string original = MixedText(static_cast<size_t>(state.range(0)), 7);
  pelloq::GbToBig5(original);
  std::string text = original;
  for (auto _ : state) {
    text = original;
    pelloq::Big5ToGb(text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(original.size()));
}
BENCHMARK(BM_Big5ToGb)->Range(1 << 10, 1 << 20);

// A page of records as a server returns it, every value read once.
void BM_ReadPageOfValues(benchmark::State& state) {
  constexpr int32_t kRecords = 100;
  constexpr int32_t kFields = 8;
  const auto result = pelloq::BulkResult::Create(kRecords, kFields);
  const std::string value = " " + MixedText(60, 3) + " ";
  size_t offset = 0;
  for (int32_t i = 0; i < kRecords * kFields; ++i) {
    std::memcpy(result->Data().data() + offset, value.data(), value.size());
    result->Entries()[size_t(i)] = {static_cast<int32_t>(offset),
                                    static_cast<int32_t>(value.size())};
    offset += value.size();
  }
  result->SetReturnedRecords(kRecords);
  for (auto _ : state) {
    for (int32_t row = 0; row < kRecords; ++row)
      for (int32_t column = 0; column < kFields; ++column)
        benchmark::DoNotOptimize(result->FieldValue(column, row));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(offset));
}
BENCHMARK(BM_ReadPageOfValues);

// One bulk read as a page makes it: buffers for 20 records of 8 fields (a 200 KB data area, taken
// over from the previous read as the recordset does), a reply of state.range(0) bytes of values
// laid out as a server does, every value read once.
void BM_BulkReadOfAPage(benchmark::State& state) {
  constexpr int32_t kRecords = 20;
  constexpr int32_t kFields = 8;
  const size_t valueSize = static_cast<size_t>(state.range(0)) / (kRecords * kFields);
  const std::string value = MixedText(valueSize, 5);
  std::unique_ptr<pelloq::BulkResult> result;
  for (auto _ : state) {
    result = pelloq::BulkResult::Create(kRecords, kFields, std::move(result));
    size_t offset = 0;
    for (int32_t i = 0; i < kRecords * kFields; ++i) {
      std::memcpy(result->Data().data() + offset, value.data(), value.size());
      result->Entries()[size_t(i)] = {static_cast<int32_t>(offset),
                                      static_cast<int32_t>(value.size())};
      offset += value.size();
    }
    result->SetReturnedRecords(kRecords);
    for (int32_t row = 0; row < kRecords; ++row)
      for (int32_t column = 0; column < kFields; ++column)
        benchmark::DoNotOptimize(result->FieldValue(column, row));
  }
}
// A typical page's reply, and one that fills the data area (values of the longest kept length).
BENCHMARK(BM_BulkReadOfAPage)->Arg(20 * 8 * 24)->Arg(20 * 8 * 1000);

}  // namespace
