// Whole-file reads against their cap and complete writes through interruptions and short writes.
#include "platform/core/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "platform/core/unique_fd.h"
#include "testing/temp_dir.h"

namespace platform {
namespace {

using testing_support::TempDir;
using testing_support::WriteFileBytes;

TEST(ReadWholeFile, ReadsUpToTheCapAndRefusesWhatIsNotARegularFile) {
  TempDir dir;
  WriteFileBytes(dir / "empty", "");
  // The four bytes include a NUL and 0xFF, built with an explicit length so the NUL is kept. The
  // rows compare the read bytes exactly, so any byte altered on the way fails.
  WriteFileBytes(dir / "four", std::string("a\0\xFF\n", 4));
  std::filesystem::create_directory(dir / "folder");
  // A FIFO with no writer. Opening it for reading in blocking mode would hang, so the pipe row
  // shows that ReadWholeFile refuses it without waiting.
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir / "four", dir / "link");
  const struct {
    const char* name;
    std::filesystem::path path;
    // The cap is the largest byte count accepted. A cap of 4 on the four-byte file passes, 3 gives
    // kTooLarge, and SIZE_MAX places no limit.
    size_t cap;
    ReadFileStatus status;
    std::string bytes;
  } rows[] = {
      {"empty file", dir / "empty", 0, ReadFileStatus::kOk, ""},
      {"exactly the cap", dir / "four", 4, ReadFileStatus::kOk, std::string("a\0\xFF\n", 4)},
      {"one byte over the cap", dir / "four", 3, ReadFileStatus::kTooLarge, ""},
      {"no cap", dir / "four", SIZE_MAX, ReadFileStatus::kOk, std::string("a\0\xFF\n", 4)},
      {"through a link", dir / "link", 4, ReadFileStatus::kOk, std::string("a\0\xFF\n", 4)},
      {"missing", dir / "none", 100, ReadFileStatus::kMissing, ""},
      {"folder", dir / "folder", 100, ReadFileStatus::kCannotOpen, ""},
      {"named pipe does not block", dir / "pipe", 100, ReadFileStatus::kCannotOpen, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Pre-filled so that every row checks out is replaced: by the whole content on kOk, and by an
    // empty string on each failure status.
    std::string out = "left over";
    EXPECT_EQ(ReadWholeFile(row.path, row.cap, out), row.status);
    EXPECT_EQ(out, row.bytes);
  }
}

TEST(ReadWholeFile, ReadsToTheEndWhenTheStatedSizeIsWrong) {
  // Files under /proc state a size of 0 but have contents; a cap below them still holds.
  std::string out;
  ASSERT_EQ(ReadWholeFile("/proc/self/status", 1 << 20, out), ReadFileStatus::kOk);
  EXPECT_NE(out.find("Pid:"), std::string::npos);
  // With a cap of 10 the read must count the bytes it actually gets rather than trust the stated
  // size of 0, and it must still leave out empty.
  EXPECT_EQ(ReadWholeFile("/proc/self/status", 10, out), ReadFileStatus::kTooLarge);
  EXPECT_TRUE(out.empty());
}

TEST(ReadWholeFile, ReadsLargeFilesWhole) {
  TempDir dir;
  // 3 MiB filled with i * 7 % 251, a pattern of period 251. That period does not divide 4096 (4096
  // = 16 * 251 + 80), so a block read twice or skipped would shift the pattern and fail the
  // comparison.
  std::string big(3 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  WriteFileBytes(dir / "big", big);
  std::string out;
  ASSERT_EQ(ReadWholeFile(dir / "big", big.size(), out), ReadFileStatus::kOk);
  // EXPECT_TRUE on == keeps a failure from printing megabytes of bytes.
  EXPECT_TRUE(out == big);
}

// A write(2) stand-in that follows a script of results: a positive number writes that many
// bytes (at most what is asked), -EINTR and other negatives fail with that errno.
struct ScriptedWrites {
  std::vector<ssize_t> script;
  size_t step = 0;
  std::string written;
  // Consumes the next scripted result, or writes everything asked once the script is used up. step
  // counts the results consumed so far.
  ssize_t operator()(int, std::span<const std::byte> bytes) {
    const ssize_t next = step < script.size() ? script[step++] : static_cast<ssize_t>(bytes.size());
    if (next < 0) {
      errno = static_cast<int>(-next);
      return -1;
    }
    // A scripted count above the request is clamped, as write(2) never reports more than it was
    // asked. A scripted 0 returns 0 without setting errno.
    const size_t count = std::min(bytes.size(), static_cast<size_t>(next));
    written.append(reinterpret_cast<const char*>(bytes.data()), count);
    return static_cast<ssize_t>(count);
  }
};

TEST(WriteAll, ContinuesAfterShortWritesAndInterruptions) {
  const std::string text = "0123456789";
  const struct {
    const char* name;
    std::vector<ssize_t> script;
    bool ok;
    std::string written;
    // The errno expected after a false result. It is the failing call's own errno, or EIO when a
    // write returns 0 without an error, because retrying a zero-byte write could repeat without
    // end. EAGAIN is reported, not retried.
    int error;
  } rows[] = {
      {"one write", {}, true, text, 0},
      {"byte by byte", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, true, text, 0},
      {"short then rest", {3}, true, text, 0},
      {"interrupted before anything", {-EINTR, -EINTR}, true, text, 0},
      {"interrupted in the middle", {4, -EINTR, 2, -EINTR}, true, text, 0},
      {"disk full after some", {6, -ENOSPC}, false, "012345", ENOSPC},
      {"wrote nothing without error", {2, 0}, false, "01", EIO},
      {"would block is an error", {-EAGAIN}, false, "", EAGAIN},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedWrites writes;
    writes.script = row.script;
    // Cleared so that a failure row sees the errno WriteAll left, not one from an earlier row.
    errno = 0;
    // std::ref passes the functor by reference, so written and step can be read after the call.
    // The descriptor -1 is ignored by the scripted writer.
    EXPECT_EQ(WriteAll(-1, AsBytes(text), std::ref(writes)), row.ok);
    EXPECT_EQ(writes.written, row.written);
    if (!row.ok) {
      EXPECT_EQ(errno, row.error);
    }
  }
  ScriptedWrites none;
  none.script = {-EIO};
  EXPECT_TRUE(WriteAll(-1, AsBytes(""), std::ref(none)));  // nothing to write: no call made
  EXPECT_EQ(none.step, 0u);
}

// A 1 MiB payload is far above what a pipe buffers, so writes come back short or block until the
// reader thread drains them. The reader appends until read returns 0.
TEST(WriteAll, WritesEverythingThroughAPipeThatIsReadSlowly) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
  std::string payload(1 << 20, '\0');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i % 253);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t got; (got = read(readEnd.Get(), buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<size_t>(got));
  });
  EXPECT_TRUE(WriteAll(writeEnd.Get(), payload));
  // Closing the write end gives the reader end-of-file; without it, join would wait forever.
  writeEnd.Reset();
  reader.join();
  EXPECT_TRUE(received == payload);
}

TEST(WriteAll, FailsOnAClosedPipe) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  UniqueFd writeEnd(ends[1]);
  close(ends[0]);
  // SIGPIPE is ignored so that writing to a pipe with no reader fails with EPIPE instead of
  // killing the test process.
  signal(SIGPIPE, SIG_IGN);
  errno = 0;
  EXPECT_FALSE(WriteAll(writeEnd.Get(), std::string_view("x")));
  EXPECT_EQ(errno, EPIPE);
}

}  // namespace
}  // namespace platform
