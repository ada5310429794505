// Unpacking and folder packing on generated material (fixed seed), with the peak resident size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "pkg/pkg.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// A fixed seed makes the generated material the same on every run.
constexpr uint32_t kSeed = 20240611;

// Text-like bytes: words from a small vocabulary with a share of random bytes, so members
// compress as teaching pages do and some do not at all.
std::string MakeContent(std::mt19937& random, size_t size, bool compressible) {
  static const char* kWords[] = {"lesson ",  "<p>",       "</p>\n", "student ",
                                 "teacher ", "listen ",   "the ",   "picture ",
                                 "answer ",  "question ", "page ",  "read "};
  std::string content;
  // The extra 16 bytes cover the last word's overshoot, at most nine bytes for "question ", before
  // resize trims it.
  content.reserve(size + 16);
  std::uniform_int_distribution<int> word(0, std::size(kWords) - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  // Whole words or single bytes are appended until size is reached or passed, so the trim at the
  // end always yields exactly size bytes.
  while (content.size() < size) {
    if (compressible)
      content += kWords[word(random)];
    else
      content += static_cast<char>(byte(random));
  }
  content.resize(size);
  return content;
}

// A folder of many members: three quarters pages, one quarter pictures (stored unchanged).
void MakeMaterial(const fs::path& folder, size_t totalBytes) {
  // Reseeded on each call, so the same total always produces the same files.
  std::mt19937 random(kSeed);
  constexpr size_t kMemberBytes = 256 << 10;
  // The member count is totalBytes divided by 256 KiB, rounded up: 256 members for 64 MiB and 128
  // for 32 MiB.
  for (size_t i = 0; i * kMemberBytes < totalBytes; ++i) {
    // Every fourth member (i % 4 == 3) is random bytes with a .jpg name, which compresses poorly.
    const bool picture = i % 4 == 3;
    // Members are spread over the 16 folders unit0..unit15 by i % 16.
    const fs::path path = folder / ("unit" + std::to_string(i % 16)) /
                          ("item" + std::to_string(i) + (picture ? ".jpg" : ".htm"));
    fs::create_directories(path.parent_path());
    WriteFileBytes(path, MakeContent(random, kMemberBytes, !picture));
  }
}

void ReportPeakResident(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes; it is the peak for
  // the whole process so far, not for this benchmark alone.
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Builds a list-file package of folder with relative names.
bool PackFolder(const fs::path& folder, const fs::path& package, const fs::path& list) {
  // One record in the batch list format: source folder, package, entry name, each ending in CR LF,
  // then the empty separator line.
  WriteFileBytes(list, folder.string() + "\r\n" + package.string() + "\r\nitem0.htm\r\n\r\n");
  // Both checks are needed because PKG_BatPack returns nonzero even when a record fails; only the
  // last error code shows that.
  return PKG_BatPack(list.c_str(), 1) != 0 && PKG_GetLastErrorCode() == 0;
}

void BM_UnPack64MB(benchmark::State& state) {
  // Static, so the package is built once per process and any later call of this function finds it
  // and skips the build.
  static TempDir temp;
  const fs::path package = temp / "big.pkg";
  if (!fs::exists(package)) {
    MakeMaterial(temp / "material", 64u << 20);
    if (!PackFolder(temp / "material", package, temp / "list.txt")) {
      state.SkipWithError(PKG_GetLastErrorMsg());
      return;
    }
    // Only the package is needed from here on, so the material is removed.
    fs::remove_all(temp / "material");
  }
  for (auto _ : state) {
    // Each iteration unpacks into a new, empty folder.
    const TempDir out;
    if (!PKG_UnPack(package.c_str(), out.Path().c_str(), 1))
      state.SkipWithError(PKG_GetLastErrorMsg());
  }
  // Throughput counts package bytes, not the unpacked size.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(package)));
  ReportPeakResident(state);
}
BENCHMARK(BM_UnPack64MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PackFolder32MB(benchmark::State& state) {
  const TempDir temp;
  MakeMaterial(temp / "material", 32u << 20);
  for (auto _ : state) {
    // Each iteration rewrites the list and packs again to the same package path.
    if (!PackFolder(temp / "material", temp / "folder.pkg", temp / "list.txt"))
      state.SkipWithError(PKG_GetLastErrorMsg());
  }
  state.SetBytesProcessed(state.iterations() * (int64_t{32} << 20));
  ReportPeakResident(state);
}
BENCHMARK(BM_PackFolder32MB)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SinglePack32MB(benchmark::State& state) {
  const TempDir temp;
  std::mt19937 random(kSeed);
  // A single compressible 32 MiB page, so this measures packing one large file rather than many
  // members.
  WriteFileBytes(temp / "page.htm", MakeContent(random, 32u << 20, true));
  for (auto _ : state) {
    if (!PKG_SinglePack((temp / "page.htm").c_str(), (temp / "page.pkg").c_str()))
      state.SkipWithError(PKG_GetLastErrorMsg());
  }
  state.SetBytesProcessed(state.iterations() * (int64_t{32} << 20));
  ReportPeakResident(state);
}
BENCHMARK(BM_SinglePack32MB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
