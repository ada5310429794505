// Building packages while the Nth write, sync or rename fails. Every run must end either in a whole
// package or in a reported failure that leaves the old file exactly as it was and nothing half
// written beside it.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "pkg/error_codes.h"
#include "pkg/file_writes.h"
#include "pkg/folder_packer.h"
#include "pkg/library_state.h"
#include "pkg/package_writer.h"
#include "pkg/unpack.h"
#include "testing/temp_dir.h"

namespace pkg {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;
using Files = std::map<std::string, std::string>;

// The system's writes, except that the failAt-th call of any kind fails as a full disk does.
class FailingWrites final : public FileWrites {
 public:
  explicit FailingWrites(int failAt) : m_failAt(failAt) {}
  ssize_t Write(int fd, std::span<const std::byte> bytes) override {
    return Fails() ? -1 : SystemFileWrites().Write(fd, bytes);
  }
  ssize_t WriteAt(int fd, std::span<const std::byte> bytes, off_t offset) override {
    return Fails() ? -1 : SystemFileWrites().WriteAt(fd, bytes, offset);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return Fails() ? -1 : SystemFileWrites().Rename(from, to);
  }
  int Sync(int fd) override { return Fails() ? -1 : SystemFileWrites().Sync(fd); }
  bool HasFailed() const { return m_calls >= m_failAt; }

 private:
  bool Fails() {
    if (++m_calls != m_failAt) return false;
    errno = ENOSPC;
    return true;
  }
  int m_failAt;
  int m_calls = 0;
};

// Every file below folder with its bytes, by relative path.
Files FilesBelow(const fs::path& folder) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).string()] = ReadFileBytes(entry.path());
  return files;
}

// What the package unpacks to, or nullopt when it does not unpack.
std::optional<Files> Unpacked(const fs::path& package) {
  TempDir out;
  ClearError();
  if (!UnpackAll(package, out.Path(), true)) return std::nullopt;
  return FilesBelow(out.Path());
}

constexpr int kMaxFaults = 400;  // far more calls than any build here makes

class WriteFaultTest : public ::testing::Test {
 protected:
  WriteFaultTest() {
    fs::create_directories(m_tmp);
    WriteFileBytes(m_source / "index.htm", "<html>" + std::string(2000, 'i') + "</html>");
    WriteFileBytes(m_source / "img/a.gif", "GIF89a");
    WriteFileBytes(m_source / "notes.txt", std::string(5000, 'n'));
  }
  // A valid package at m_package, made with no faults; returns its bytes.
  std::string OldPackage() {
    EXPECT_TRUE(BuildPackage(m_source / "img", m_package, "a.gif", true));
    return ReadFileBytes(m_package);
  }
  // Only the package and its source may be in the folder: no partial file stays behind.
  void ExpectNothingBeside() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_temp.Path()))
      names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"lesson.pkg", "source", "tmp"}));
    for (const auto& entry : fs::directory_iterator(m_tmp))
      EXPECT_EQ(entry.path().filename(), "pkg.spn");
  }
  TempDir m_temp;
  const fs::path m_tmp = m_temp / "tmp";
  ScopedEnv m_tmpdir{"TMPDIR", m_tmp.string()};
  const fs::path m_source = m_temp / "source";
  const fs::path m_package = m_temp / "lesson.pkg";
};

TEST_F(WriteFaultTest, AFolderBuildEndsWholeOrLeavesTheOldPackage) {
  const std::string old = OldPackage();
  const std::string oldDescription = ReadFileBytes(m_tmp / "pkg.spn");
  for (int failAt = 1; failAt <= kMaxFaults; ++failAt) {
    SCOPED_TRACE("write " + std::to_string(failAt) + " fails");
    FailingWrites writes(failAt);
    ClearError();
    const bool built = BuildPackage(m_source, m_package, "index.htm", true, writes);
    ExpectNothingBeside();
    const std::string description = ReadFileBytes(m_tmp / "pkg.spn");
    EXPECT_TRUE(description == oldDescription ||
                description.find("Main.Entry=index.htm\r\n") != std::string::npos)
        << "a half-written description: " << description;
    if (!writes.HasFailed()) {
      ASSERT_TRUE(built) << ErrorMessage(State().lastError);
      const std::optional<Files> files = Unpacked(m_package);
      ASSERT_TRUE(files);
      EXPECT_EQ(files->size(), 4u);  // three files and pkg.spn
      EXPECT_EQ(files->at("notes.txt"), std::string(5000, 'n'));
      return;
    }
    EXPECT_FALSE(built);
    EXPECT_TRUE(State().lastError == kErrWriteFile || State().lastError == kErrOpenFile)
        << ErrorMessage(State().lastError);
    EXPECT_EQ(ReadFileBytes(m_package), old);
    if (HasFailure()) return;
  }
  FAIL() << "the build never got through";
}

TEST_F(WriteFaultTest, AMemberByMemberBuildEndsWholeOrLeavesTheOldPackage) {
  const std::string old = OldPackage();
  for (int failAt = 1; failAt <= kMaxFaults; ++failAt) {
    SCOPED_TRACE("write " + std::to_string(failAt) + " fails");
    WriteFileBytes(m_package, old);
    FailingWrites writes(failAt);
    bool finished = false;
    Files added;
    if (std::unique_ptr<PackageWriter> writer = PackageWriter::Create(m_package, writes)) {
      for (const char* name : {"index.htm", "notes.txt", "img/a.gif"}) {
        const fs::path source = m_source / name;
        const std::string stored = "\\" + source.filename().string();
        if (writer->AddMember(source, stored, "HTM", false) == PackageWriter::Added::kOk)
          added[source.filename().string()] = ReadFileBytes(source);
      }
      finished = writer->Finish();
    }
    ExpectNothingBeside();
    if (finished) {
      // Members whose own write failed are left out, and the package is whole without them.
      EXPECT_EQ(Unpacked(m_package), added);
      if (!writes.HasFailed()) return;
    } else {
      EXPECT_TRUE(writes.HasFailed());
      EXPECT_EQ(ReadFileBytes(m_package), old);
    }
    if (HasFailure()) return;
  }
  FAIL() << "the build never got through";
}

TEST_F(WriteFaultTest, AppendingEndsWholeOrCutsThePackageBackAsItWas) {
  const std::string old = OldPackage();
  const Files oldFiles = *Unpacked(m_package);
  for (int failAt = 1; failAt <= kMaxFaults; ++failAt) {
    SCOPED_TRACE("write " + std::to_string(failAt) + " fails");
    WriteFileBytes(m_package, old);
    FailingWrites writes(failAt);
    std::unique_ptr<PackageWriter> writer;
    int32_t major = 0;
    int32_t minor = 0;
    ASSERT_EQ(PackageWriter::OpenExisting(m_package, writer, major, minor, writes),
              PackageWriter::Reopen::kOk);
    const bool added = writer->AddMember(m_source / "notes.txt", "\\notes.txt", "TXT", false) ==
                       PackageWriter::Added::kOk;
    const bool finished = writer->Finish();
    writer.reset();
    ExpectNothingBeside();
    Files expected = oldFiles;
    if (added) expected["notes.txt"] = std::string(5000, 'n');
    if (finished) {
      EXPECT_EQ(Unpacked(m_package), expected);
      if (!writes.HasFailed()) return;
    } else {
      EXPECT_EQ(ReadFileBytes(m_package), old);
    }
    if (HasFailure()) return;
  }
  FAIL() << "the append never got through";
}

}  // namespace
}  // namespace pkg
