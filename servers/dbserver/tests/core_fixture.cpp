// The in-process server fixture.
#include "servers/dbserver/tests/core_fixture.h"

#include "platform/core/code_page.h"

namespace dbserver::testing {

// value() throws std::bad_optional_access if the conversion fails, which ends the test using it.
std::string Gb(std::string_view utf8) {
  return platform::ConvertText(utf8, "UTF-8", "GB2312").value();
}

// Reads one 4-byte word at the offset through WireReader. A body too short for it fails the
// expectation and returns INT32_MIN as a marker.
int32_t Reply::Word(size_t offset) const {
  EXPECT_GE(body.size(), offset + 4) << "reply too short for a word at " << offset;
  if (body.size() < offset + 4) return INT32_MIN;
  WireReader in(std::string_view(body).substr(offset, 4));
  return in.I32();
}

// Cuts a fixed-size field at its first NUL byte. substr stops at the body's end, and an offset
// past the end gives empty text.
std::string Reply::Text(size_t offset, size_t size) const {
  if (body.size() < offset) return {};
  const std::string field = body.substr(offset, size);
  return field.substr(0, field.find('\0'));
}

CoreSettings CoreTest::Settings(const std::filesystem::path& logFolder) {
  CoreSettings settings;
  // SQLite's ":memory:" gives each fixture its own empty database, but the log is written into the
  // temporary folder.
  settings.databasePath = ":memory:";
  settings.logFolder = logFolder;
  settings.seed.adminPassword = kAdminPassword;
  settings.seed.demoPassword = kUserPassword;
  settings.seed.kdfIterations = 2;  // the scheme is the same; the cost is not what is tested here
  return settings;
}

// m_core is built from m_dir, m_clock and m_random. This is valid only if those members are
// declared before m_core, since members are built in declaration order.
CoreTest::CoreTest()
    : m_core(std::make_unique<ServerCore>(Settings(m_dir.Path()), m_clock, m_random)) {}

std::optional<std::string> CoreTest::SendRaw(int32_t code, int32_t link, const std::string& body,
                                             uint32_t peer) {
  return m_core->Handle(code, link, body, peer);
}

Reply CoreTest::Send(RequestCode code, int32_t link, const std::string& body, uint32_t peer) {
  std::optional<std::string> reply = SendRaw(static_cast<int32_t>(code), link, body, peer);
  // Handle returns no value for a request it takes as malformed. Send records that as a failure
  // and gives an empty body.
  EXPECT_TRUE(reply.has_value()) << "request " << static_cast<int32_t>(code)
                                 << " was taken as malformed";
  return Reply{reply.value_or(std::string())};
}

int32_t CoreTest::Login(std::string_view name, std::string_view password, std::string_view userIp) {
  return Word(RequestCode::kLogin, 0, Body().Text(name, 16).Text(password, 8).Text(userIp, 16));
}

Reply CoreTest::DoSql(int32_t link, std::string_view sql) {
  // The SQL body is the link, a zero word, the SQL's byte length, and then its bytes.
  return Send(RequestCode::kDoSql, link,
              Body().I32(link).I32(0).I32(static_cast<int32_t>(sql.size())).Bytes(sql));
}

std::vector<std::vector<std::string>> CoreTest::Fetch(int32_t link, const QueryIdRecord& id,
                                                      const std::vector<int32_t>& fields,
                                                      int32_t start, int32_t count, int32_t* result,
                                                      int32_t capacity) {
  Body body;
  // The request is the query id, the field count, start, count, capacity, two zero words and then
  // the field indexes.
  body.I32(id.handle).I32(id.recordCount).I32(id.tag).I32(static_cast<int32_t>(fields.size()));
  body.I32(start).I32(count).I32(capacity).I32(0).I32(0);
  for (const int32_t field : fields) body.I32(field);
  const Reply reply = Send(RequestCode::kBulkGetRecord, link, body);
  // The reply is word 0, the record count, then word 4, the data length. Then come 8-byte
  // offset/length entries, one per record per field, then the data. For example, 2 records of 3
  // fields give entries at bytes 8 to 55, and the data starts at 56.
  const int32_t n = reply.Word(0);
  if (result != nullptr) *result = n;
  std::vector<std::vector<std::string>> rows;
  if (n <= 0) return rows;
  const size_t dataStart = 8 + 8 * static_cast<size_t>(n) * fields.size();
  const std::string data = reply.body.substr(std::min(dataStart, reply.body.size()));
  EXPECT_EQ(reply.Word(4), static_cast<int32_t>(data.size())) << "dataLength";
  for (int32_t r = 0; r < n; ++r) {
    std::vector<std::string> row;
    for (size_t f = 0; f < fields.size(); ++f) {
      const size_t entry = 8 + 8 * (static_cast<size_t>(r) * fields.size() + f);
      const int32_t offset = reply.Word(entry);
      const int32_t length = reply.Word(entry + 4);
      // A negative offset or length marks a NULL value, which is returned as "<NULL>".
      if (offset < 0 || length < 0) {
        row.push_back("<NULL>");
        continue;
      }
      EXPECT_LE(static_cast<size_t>(offset) + static_cast<size_t>(length), data.size());
      row.push_back(data.substr(static_cast<size_t>(offset), static_cast<size_t>(length)));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace dbserver::testing
