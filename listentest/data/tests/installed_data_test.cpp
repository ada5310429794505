// The test tool's data as the program finds it beside itself: the prompt sounds, the help page
// and the sample item packages, each of which must unpack into a usable listening item.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "common/description_file.h"
#include "common/package_unpack.h"
#include "pkg/pkg.h"
#include "platform/core/user_folders.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::ScopedEnv;
using testing_support::TempDir;

struct WavFormat {
  uint16_t encoding = 0;  // 1: PCM
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t dataBytes = 0;
};

uint32_t ReadLe(const std::string& bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i)
    value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes.at(at + i))) << (8 * i);
  return value;
}

// Walks the RIFF chunks of a WAV file for its format and the size of its samples.
std::optional<WavFormat> ReadWavFormat(const fs::path& path) {
  const std::string bytes = ReadFileBytes(path);
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    return std::nullopt;
  WavFormat format;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const uint32_t size = ReadLe(bytes, at + 4, 4);
    if (id == "fmt " && size >= 16) {
      format.encoding = static_cast<uint16_t>(ReadLe(bytes, at + 8, 2));
      format.channels = static_cast<uint16_t>(ReadLe(bytes, at + 10, 2));
      format.sampleRate = ReadLe(bytes, at + 12, 4);
    } else if (id == "data") {
      format.dataBytes = size;
    }
    at += 8 + size + (size & 1);
  }
  return format;
}

// A small file every player reads: PCM, mono, at most 16 kHz, with sound in it.
void ExpectSmallPlayableWav(const fs::path& path) {
  SCOPED_TRACE(path);
  ASSERT_TRUE(fs::is_regular_file(path));
  const std::optional<WavFormat> format = ReadWavFormat(path);
  ASSERT_TRUE(format) << "not a WAV file";
  EXPECT_EQ(format->encoding, 1);
  EXPECT_EQ(format->channels, 1);
  EXPECT_LE(format->sampleRate, 16000u);
  EXPECT_GT(format->dataBytes, format->sampleRate / 4) << "shorter than a quarter second";
  // GStreamer's WAV reader gives up on an odd-sized data chunk (the pad byte after it reads as a
  // cut chunk): the sound would never be heard.
  EXPECT_EQ(format->dataBytes % 2, 0u) << "odd-sized data chunk";
}

fs::path DataFolder() {
  const std::optional<fs::path> folder = platform::InstalledDataFolder("listentest");
  return folder.value_or(fs::path());
}

std::string FirstLine(const fs::path& path) {
  const std::string text = ReadFileBytes(path);
  return text.substr(0, text.find("\r\n"));
}

TEST(ListentestData, HoldsThePromptSoundsAndTheHelpPageBesideTheProgram) {
  const fs::path folder = DataFolder();
  ASSERT_FALSE(folder.empty()) << "no data folder beside " << platform::ProgramFolder();
  for (const char* name :
       {"ding.wav", "第一节指示语.WAV", "第一节结束语.WAV", "第二节指示语.WAV", "第二节结束语.WAV"})
    ExpectSmallPlayableWav(folder / name);
  const std::string help = ReadFileBytes(folder / "英语help.html");
  EXPECT_NE(help.find("<html"), std::string::npos);
  EXPECT_NE(help.find("英语听力测试工具"), std::string::npos);
}

TEST(ListentestData, EachSampleItemUnpacksToARecordingWithItsQuestionsAndKey) {
  TempDir dir;
  ScopedEnv tmp("TMPDIR", dir.Path().string());
  const fs::path samples = DataFolder() / "samples";
  const struct {
    const char* base;
    char count;
  } items[] = {{"short1", '1'}, {"short2", '1'}, {"short3", '1'}, {"long1", '2'}, {"long2", '3'}};
  for (const auto& item : items) {
    SCOPED_TRACE(item.base);
    const fs::path package = samples / (std::string(item.base) + ".pkg");
    const fs::path out = dir / item.base;
    fs::path entry;
    ASSERT_TRUE(
        common::UnpackPackage(package, out, entry, common::PackageExtensionRule::kExactLowerCase))
        << PKG_GetLastErrorMsg();
    EXPECT_EQ(entry, out / (std::string(item.base) + ".wav"));
    ExpectSmallPlayableWav(entry);
    const std::string heading = item.count == '1' ? "Question:" : "Questions:";
    EXPECT_EQ(FirstLine(out / (std::string(item.base) + "_q" + item.count + ".txt")), heading);
    EXPECT_EQ(FirstLine(out / (std::string(item.base) + "_k.txt")), heading);
    EXPECT_FALSE(fs::exists(out / "pkg.spn"));

    // The description, written in the ANSI code page, reads back with its subject.
    ASSERT_TRUE(common::ExtractDescription(package, dir / "spn")) << PKG_GetLastErrorMsg();
    std::string description;
    ASSERT_TRUE(common::ReadDescription(dir / "spn" / "pkg.spn", "[2.0]", description));
    EXPECT_NE(description.find("学科=英语"), std::string::npos) << description;
  }
}

}  // namespace
