// Reply bodies from files: every byte in order, for whole files and ranges on both sides of the
// read/mapped split, and a file that shrinks while it is sent ends the reply instead of the server.
#include "servers/materialserver/package_web/file_body.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <random>
#include <thread>

#include "testing/temp_dir.h"

namespace materialserver {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<const FileBody> OpenBody(const fs::path& file) {
  return FileBody::Open(platform::UniqueFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)));
}

// Runs the reply's content provider as the server does, from `offset` for `length` bytes, into a
// socket as the server's writes go; the bytes that came through, or nullopt when the provider
// gave up.
std::optional<std::string> Send(std::shared_ptr<const FileBody> body, size_t offset,
                                size_t length) {
  httplib::Response response;
  FileBody::Reply(std::move(body), "application/octet-stream", response);
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
  const platform::UniqueFd ours(pair[0]);
  platform::UniqueFd theirs(pair[1]);
  std::string received;
  std::thread reader([&] {
    char buffer[65536];
    for (ssize_t got; (got = ::read(ours.Get(), buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<size_t>(got));
  });
  size_t sent = 0;
  httplib::DataSink sink;
  sink.write = [&](const char* data, size_t size) {
    for (size_t done = 0; done < size;) {
      const ssize_t n = ::send(theirs.Get(), data + done, size - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    sent += size;
    return true;
  };
  bool ok = true;
  while (ok && sent < length) {
    const size_t before = sent;
    ok = response.content_provider_(offset + sent, length - sent, sink) && sent > before;
  }
  theirs.Reset();
  reader.join();
  if (!ok) return std::nullopt;
  return received;
}

TEST(FileBody, SendsEveryByteOfSmallAndLargeFilesAndRanges) {
  testing_support::TempDir temp;
  std::mt19937 random(7);
  std::string bytes((1 << 20) + 4321, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  const struct {
    const char* name;
    size_t size;
    size_t offset;
    size_t length;  // 0: to the end
  } rows[] = {
      {"empty", 0, 0, 0},
      {"small whole", 5000, 0, 0},
      {"small range", 5000, 123, 77},
      {"just below the split", 64 * 1024 - 1, 0, 0},
      {"at the split", 64 * 1024, 0, 0},
      {"large whole, odd size", bytes.size(), 0, 0},
      {"large range off page bounds", bytes.size(), 4097, 700000},
      {"large short range", bytes.size(), 999999, 10},
      {"large tail", bytes.size(), bytes.size() - 70000, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path file = temp / "file";
    testing_support::WriteFileBytes(file, bytes.substr(0, row.size));
    const auto body = OpenBody(file);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->Size(), row.size);
    const size_t length = row.length ? row.length : row.size - row.offset;
    EXPECT_EQ(Send(body, row.offset, length), bytes.substr(row.offset, length));
    EXPECT_EQ(body->Start(100), bytes.substr(0, std::min<size_t>(100, row.size)));
  }
}

TEST(FileBody, AFileThatShrinksWhileSentEndsTheReply) {
  testing_support::TempDir temp;
  const fs::path file = temp / "big";
  testing_support::WriteFileBytes(file, std::string(1 << 20, 'x'));
  const auto body = OpenBody(file);
  ASSERT_TRUE(body);
  fs::resize_file(file, 100000);
  EXPECT_EQ(Send(body, 0, 1 << 20), std::nullopt);
}

TEST(FileBody, RefusesWhatIsNoRegularFile) {
  testing_support::TempDir temp;
  fs::create_directories(temp / "folder");
  EXPECT_FALSE(OpenBody(temp / "folder"));
  EXPECT_FALSE(OpenBody(temp / "missing"));
}

}  // namespace
}  // namespace materialserver
