// A server core on an in-memory database with a fake clock, and helpers to build requests and
// read replies, for the request-family tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "servers/dbserver/server_core.h"
#include "servers/support/tests/fake_time.h"
#include "testing/temp_dir.h"

namespace dbserver::testing {

using server_support::testing::FakeClock;
using server_support::testing::kTestEpoch;
using server_support::testing::SeededRandom;

inline constexpr uint32_t kLocalPeer = 0x7f000001;   // 127.0.0.1, a trusted peer
inline constexpr uint32_t kRemotePeer = 0xc0a80a05;  // 192.168.10.5, not trusted
inline constexpr const char* kAdminPassword = "s3cret!";
inline constexpr const char* kUserPassword = "pw";

// `utf8` in GB2312, as the server's data is.
std::string Gb(std::string_view utf8);

// A request body built field by field.
class Body {
 public:
  Body& I32(int32_t value) {
    m_writer.I32(value);
    return *this;
  }
  Body& Text(std::string_view text, size_t size) {
    m_writer.Text(text, size);
    return *this;
  }
  Body& Bytes(std::string_view bytes) {
    m_writer.Bytes(bytes);
    return *this;
  }
  template <typename T>
  Body& Record(const T& record) {
    m_writer.Record(record);
    return *this;
  }
  const std::string& Data() const { return m_writer.Body(); }
  operator std::string() const { return m_writer.Body(); }
  operator std::string_view() const { return m_writer.Body(); }

 private:
  WireWriter m_writer;
};

// A reply body read by offsets.
struct Reply {
  std::string body;
  int32_t Word(size_t offset = 0) const;
  // The text of a fixed field at `offset`, up to its first zero byte.
  std::string Text(size_t offset, size_t size) const;
  template <typename T>
  T Record(size_t offset) const {
    T record{};
    EXPECT_GE(body.size(), offset + sizeof record);
    if (body.size() >= offset + sizeof record)
      std::memcpy(&record, body.data() + offset, sizeof record);
    return record;
  }
};

class CoreTest : public ::testing::Test {
 public:
  // Settings of the fixture's core: in-memory database, log in `logFolder`, cheap key derivation.
  static CoreSettings Settings(const std::filesystem::path& logFolder);

 protected:
  CoreTest();

  // Sends a request; a malformed one fails the test unless `expectMalformed`.
  Reply Send(RequestCode code, int32_t link = 0, const std::string& body = {},
             uint32_t peer = kLocalPeer);
  std::optional<std::string> SendRaw(int32_t code, int32_t link, const std::string& body,
                                     uint32_t peer = kLocalPeer);
  int32_t Word(RequestCode code, int32_t link = 0, const std::string& body = {},
               uint32_t peer = kLocalPeer) {
    return Send(code, link, body, peer).Word();
  }
  // The login's result word: a link id or a refusal code.
  int32_t Login(std::string_view name, std::string_view password,
                std::string_view userIp = "127.0.0.1");
  int32_t LoginAdmin() { return Login("admin", kAdminPassword); }
  // DoSQL: the reply (result word, then the QueryId).
  Reply DoSql(int32_t link, std::string_view sql);
  // Bulk fetch of `fields` for records [start, start + count) of a query, read back as texts
  // ("<NULL>" for NULL); the result word goes to `result`.
  std::vector<std::vector<std::string>> Fetch(int32_t link, const QueryIdRecord& id,
                                              const std::vector<int32_t>& fields, int32_t start,
                                              int32_t count, int32_t* result = nullptr,
                                              int32_t capacity = 65536);

  testing_support::TempDir m_dir;
  FakeClock m_clock;
  SeededRandom m_random;
  std::unique_ptr<ServerCore> m_core;
};

}  // namespace dbserver::testing
