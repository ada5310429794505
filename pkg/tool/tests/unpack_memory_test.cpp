// Peak memory of `pkgtool unpack` on a generated large package, measured on the child process
// itself (wait4's resource usage): it must stay under a bound that does not grow with the package.
// A child's peak starts at what it shared with the test when it was forked (the kernel counts it
// at exec), so the test lets go of the package's contents before it starts pkgtool.
// The default package (about 48 MB, 64 MB unpacked) runs in CI; QELDA_PKG_MEMORY_GB=1 adds a
// package of about 1 GB, measured by hand.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pkg/codec/lzhuf_codec.h"
#include "pkg/tests/package_fixture.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using pkg_test::BuildPackage12;
using pkg_test::FixtureMember;
using pkg_test::MemberBytes;
using pkg_test::PutI32;
using testing_support::TempDir;

constexpr int64_t kMiB = 1 << 20;
// pkgtool's own code and libraries take about 5 MB; the package's contents must add no more than a
// few pieces of member data and the decoder.
constexpr int64_t kPeakBoundBytes = 16 * kMiB;

// Words in lines: compresses to about a third, as pages do.
std::string Text(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"lesson ", "<p>",  "</p>\n",  "student ", "teacher ",
                                       "listen ", "the ", "answer ", "page ",    "read "};
  std::mt19937 random(seed);
  std::string text;
  text.reserve(size + 16);
  while (text.size() < size) text += kWords[random() % std::size(kWords)];
  text.resize(size);
  return text;
}

std::string Noise(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

std::string PageText() { return Text(24 * kMiB, 1); }
std::string PictureNoise() { return Noise(8 * kMiB, 2); }
constexpr int kPictureRepeats = 5;

// The package's members, in order: each either a compressed copy of the page text or a stored
// picture of kPictureRepeats copies of the noise. Both are larger than the bound, so neither may
// be held whole.
struct LargePackage {
  std::string text;
  std::string stream;  // text, compressed
  std::string noise;
  int pairs = 0;  // members: text0.htm, pic0.gif, text1.htm, pic1.gif, ...
};

LargePackage MakeContents(int64_t packageBytes) {
  LargePackage package;
  package.text = PageText();
  pkg::LzhufCodec codec;
  std::string stream(pkg::LzhufCodec::MaxEncodedSize(package.text.size()), '\0');
  const std::optional<size_t> size =
      codec.Encode({reinterpret_cast<const std::byte*>(package.text.data()), package.text.size()},
                   {reinterpret_cast<std::byte*>(stream.data()), stream.size()});
  EXPECT_TRUE(size.has_value());
  stream.resize(size.value_or(0));
  package.stream = std::move(stream);
  package.noise = PictureNoise();
  const int64_t pairBytes =
      static_cast<int64_t>(package.stream.size() + package.noise.size() * kPictureRepeats);
  package.pairs = static_cast<int>(std::max<int64_t>(1, packageBytes / pairBytes));
  return package;
}

std::string Header(const std::string& name, bool compressed, int64_t fileSize, int64_t storedSize) {
  std::string header = MemberBytes(FixtureMember(name, "", compressed, compressed ? "HTM" : "GIF"));
  PutI32(header, 272, static_cast<int32_t>(fileSize));
  PutI32(header, 276, static_cast<int32_t>(storedSize));
  return header;
}

// Writes the package piece by piece, so the test's own memory stays small too.
void WritePackage(const fs::path& path, const LargePackage& contents) {
  std::ofstream out(path, std::ios::binary);
  const std::string empty = BuildPackage12({});
  out << empty.substr(0, 284);
  std::vector<int64_t> offsets;
  int64_t offset = 284;
  for (int i = 0; i < contents.pairs; ++i) {
    const std::string index = std::to_string(i);
    offsets.push_back(offset);
    out << Header("\\text" + index + ".htm", true, static_cast<int64_t>(contents.text.size()),
                  static_cast<int64_t>(contents.stream.size()))
        << contents.stream;
    offset += 280 + static_cast<int64_t>(contents.stream.size());
    const int64_t picture = static_cast<int64_t>(contents.noise.size()) * kPictureRepeats;
    offsets.push_back(offset);
    out << Header("\\pic" + index + ".gif", false, picture, picture);
    for (int k = 0; k < kPictureRepeats; ++k) out << contents.noise;
    offset += 280 + picture;
  }
  std::string directory(offsets.size() * 8, '\0');
  for (size_t k = 0; k < offsets.size(); ++k)
    PutI32(directory, k * 8, static_cast<int32_t>(offsets[k]));
  std::string trailer = empty.substr(empty.size() - 28);
  PutI32(trailer, 0, static_cast<int32_t>(offset));
  PutI32(trailer, 4, static_cast<int32_t>(offsets.size()));
  out << directory << trailer;
  ASSERT_TRUE(out.good());
}

// Whether file holds `repeats` copies of piece.
bool HoldsCopies(const fs::path& file, const std::string& piece, int repeats) {
  if (fs::file_size(file) != piece.size() * static_cast<size_t>(repeats)) return false;
  std::ifstream in(file, std::ios::binary);
  std::string read(piece.size(), '\0');
  for (int k = 0; k < repeats; ++k)
    if (!in.read(read.data(), static_cast<std::streamsize>(read.size())) || read != piece)
      return false;
  return true;
}

struct ChildRun {
  int status = -1;
  int64_t peakBytes = 0;
};

// fork, not posix_spawn: a child that shares the test's memory until exec (vfork) is charged
// with the test's peak.
ChildRun RunPkgtool(const std::vector<std::string>& words) {
  std::vector<char*> argv{const_cast<char*>(PKGTOOL_PATH)};
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  ChildRun run;
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    execv(PKGTOOL_PATH, argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakBytes = static_cast<int64_t>(usage.ru_maxrss) * 1024;
  return run;
}

#ifdef QELDA_SANITIZED
// The sanitizer's shadow memory and quarantine count in the peak: there only the output is checked.
constexpr bool kPeakIsTheUnpackers = false;
#else
constexpr bool kPeakIsTheUnpackers = true;
#endif

void ExpectUnpackWithinBound(int64_t packageBytes) {
  const TempDir temp;
  const fs::path package = temp / "large.pkg";
  int pairs = 0;
  {
    const LargePackage contents = MakeContents(packageBytes);
    WritePackage(package, contents);
    pairs = contents.pairs;
  }
  ASSERT_GE(static_cast<int64_t>(fs::file_size(package)), kPeakBoundBytes * 2);

  const ChildRun run = RunPkgtool({"unpack", package.string(), (temp / "out").string()});
  ASSERT_EQ(run.status, 0);
  ::testing::Test::RecordProperty("peak_kib", std::to_string(run.peakBytes / 1024));
  if (kPeakIsTheUnpackers) {
    EXPECT_LT(run.peakBytes, kPeakBoundBytes) << "unpacking " << fs::file_size(package) / kMiB
                                              << " MB peaked at " << run.peakBytes / kMiB << " MB";
  }
  const std::string text = PageText();
  const std::string noise = PictureNoise();
  for (int i = 0; i < pairs; ++i) {
    const std::string index = std::to_string(i);
    EXPECT_TRUE(HoldsCopies(temp / "out" / ("text" + index + ".htm"), text, 1)) << i;
    EXPECT_TRUE(HoldsCopies(temp / "out" / ("pic" + index + ".gif"), noise, kPictureRepeats)) << i;
  }
}

TEST(UnpackMemory, PeakStaysUnderTheBoundForALargePackage) { ExpectUnpackWithinBound(40 * kMiB); }

TEST(UnpackMemory, PeakStaysUnderTheBoundForAGigabytePackage) {
  if (std::getenv("QELDA_PKG_MEMORY_GB") == nullptr)
    GTEST_SKIP() << "set QELDA_PKG_MEMORY_GB=1 to unpack a 1 GB package";
  ExpectUnpackWithinBound(1024 * kMiB);
}

}  // namespace
