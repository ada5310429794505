// Databases, tables and fields: request layouts with variable parts, refused sizes, and the
// outputs of the library and table queries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tesslink/tesslink.h"
#include "tesslink/tests/scripted_server.h"

namespace {

using tesslink::test::Field;
using tesslink::test::Le32;
using tesslink::test::RandomLoopbackAddress;
using tesslink::test::ReadLe32;
using tesslink::test::ScriptedServer;

class DatabaseExportsTest : public ::testing::Test {
 protected:
  // Drops the 12-byte request header (code, length and link words, as in the exchange tests'
  // request), so tests compare only the body the export built.
  std::string LastBody() const { return m_server.LastRequest().substr(12); }
  ScriptedServer m_server;
  // An address nobody listens on; calls sent to it fail to connect and return -12, which lets
  // tests check what an export writes on failure.
  const std::string m_nobody = RandomLoopbackAddress();
};

// Traces the layout 12 header + 256 path + 436 head = 704 bytes, then 216 bytes per field def:
// with 3 defs, 704 + 3 × 216 = 1352.
TEST_F(DatabaseExportsTest, CreateDatabaseSendsHeadAndAsManyFieldDefsAsItCounts) {
  TableHead head{};
  std::memset(head.head, 'h', sizeof head.head);
  std::vector<FieldDef> fields(3);
  for (size_t i = 0; i < fields.size(); ++i) std::memset(fields[i].bytes, '1' + i, 216);

  // The zeroed head has fieldCount 0, so a null field pointer is accepted and only the 704 fixed
  // bytes go out.
  EXPECT_EQ(QRV_CLIENT_CreateDatabase(m_server.Host(), 8, "d:\\lib", head, nullptr), 0);
  EXPECT_EQ(m_server.LastRequest().size(), 704u);

  head.fieldCount = 3;
  EXPECT_EQ(QRV_CLIENT_CreateDatabase(m_server.Host(), 8, "d:\\lib", head, fields.data()), 0);
  const std::string request = m_server.LastRequest();
  ASSERT_EQ(request.size(), 1352u);
  EXPECT_EQ(ReadLe32(request, 0), 43);
  EXPECT_EQ(request.substr(12, 256), Field("d:\\lib", 256));
  EXPECT_EQ(request.substr(268, 428), std::string(428, 'h'));
  // The count word sits right after the 428 head bytes, at 696; the defs still start at 704.
  EXPECT_EQ(ReadLe32(request, 268 + 428), 3);
  EXPECT_EQ(request.substr(704, 216), std::string(216, '1'));
  // The third def starts at 704 + 2 × 216 = 1136 and runs to the end of the request.
  EXPECT_EQ(request.substr(704 + 432), std::string(216, '3'));
}

// Each call names a negative count, a nonzero count with a null pointer, or a count too large to
// fit in a request length. All return -1, and the unchanged ConnectionCount proves no connection
// was opened.
TEST_F(DatabaseExportsTest, RequestsWithImpossibleSizesAreRefusedWithoutConnecting) {
  TableHead head{};
  const FieldDef field{};
  const size_t before = m_server.ConnectionCount();
  head.fieldCount = -1;
  EXPECT_EQ(QRV_CLIENT_CreateDatabase(m_server.Host(), 8, "p", head, &field), -1);
  head.fieldCount = 2;
  EXPECT_EQ(QRV_CLIENT_CreateDatabase(m_server.Host(), 8, "p", head, nullptr), -1);
  // 0x7fffffff defs of 216 bytes each cannot be expressed in a 32-bit length word.
  head.fieldCount = 0x7fffffff;
  EXPECT_EQ(QRV_CLIENT_CreateDatabase(m_server.Host(), 8, "p", head, &field), -1);
  EXPECT_EQ(QRV_CLIENT_AddNewRecord(m_server.Host(), 8, "t", -1, "x"), -1);
  EXPECT_EQ(QRV_CLIENT_AddNewRecord(m_server.Host(), 8, "t", 4, nullptr), -1);
  EXPECT_EQ(QRV_CLIENT_AddNewRecord(m_server.Host(), 8, "t", 0x7fffffff, "x"), -1);
  // For SetFieldData the last argument is the data length: null data with length 1, and length -2,
  // are both refused.
  EXPECT_EQ(QRV_CLIENT_SetFieldData(m_server.Host(), 1, 2, 3, 4, 5, nullptr, 1), -1);
  EXPECT_EQ(QRV_CLIENT_SetFieldData(m_server.Host(), 1, 2, 3, 4, 5, "x", -2), -1);
  EXPECT_EQ(m_server.ConnectionCount(), before);
}

TEST_F(DatabaseExportsTest, RecordAndFieldDataFollowTheirFixedFields) {
  // The data is copied by its given length, so the embedded zero byte in "ab\0cde" reaches the
  // server with all six bytes.
  EXPECT_EQ(QRV_CLIENT_AddNewRecord(m_server.Host(), 8, "books", 6, "ab\0cde"), 0);
  EXPECT_EQ(LastBody(), Field("books", 256) + Le32(6) + std::string("ab\0cde", 6));

  // The body is the five integer arguments, the data length 3, a zero word, then the raw data.
  EXPECT_EQ(QRV_CLIENT_SetFieldData(m_server.Host(), 1, 2, 3, 4, 5, "xyz", 3), 0);
  EXPECT_EQ(ReadLe32(m_server.LastRequest(), 8), 0);  // no link
  EXPECT_EQ(LastBody(),
            Le32(1) + Le32(2) + Le32(3) + Le32(4) + Le32(5) + Le32(3) + Le32(0) + "xyz");

  EXPECT_EQ(QRV_CLIENT_AddNewRecord(m_server.Host(), 8, "empty", 0, nullptr), 0);
  EXPECT_EQ(LastBody(), Field("empty", 256) + Le32(0));
}

TEST_F(DatabaseExportsTest, FieldOrderAndWidthsFollowTheTable) {
  // Here the record id word comes before the name; IndexOnCol below puts the name first.
  QRV_CLIENT_ReIndexDatabaseAtRecId(m_server.Host(), 8, "db", 31);
  EXPECT_EQ(LastBody(), Le32(31) + Field("db", 256));

  // A 300-byte name is cut to 255 bytes with no terminator, and the second name fills a 255-byte
  // field, giving a 510-byte body.
  const std::string long255(300, 'x');
  QRV_CLIENT_AppendDatabase(m_server.Host(), 8, long255.c_str(), "two");
  EXPECT_EQ(LastBody(), std::string(255, 'x') + Field("two", 255));

  QRV_CLIENT_IndexOnCol(m_server.Host(), "t", 4);
  EXPECT_EQ(LastBody(), Field("t", 256) + Le32(4));

  QRV_CLIENT_GetTableFieldColHandle(m_server.Host(), 8, "t", "c");
  EXPECT_EQ(LastBody(), Field("t", 256) + Field("c", 256));

  // A null table name is sent as an empty field rather than refused.
  QRV_CLIENT_OpenTable(m_server.Host(), nullptr);
  EXPECT_EQ(LastBody(), Field("", 256));
}

TEST_F(DatabaseExportsTest, LibInfoIsAllZerosAfterAFailureAndTheRecordAfterSuccess) {
  LibInfo info;
  // The 0xAA fill shows that the failed call below overwrites all 952 bytes with zeros.
  std::memset(&info, 0xAA, sizeof info);
  EXPECT_EQ(QRV_CLIENT_GetLibInfo(m_nobody.c_str(), 1, &info), -12);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&info), sizeof info), std::string(952, '\0'));

  // The reply holds result word 0, then the 952-byte record copied from body byte 4. The name
  // "Books" is at record offset 255 and recNum 1200 at offset 948.
  std::string record(952, '\0');
  record.replace(255, 5, "Books");
  record.replace(948, 4, Le32(1200));
  m_server.SetReplyBody(Le32(0) + record + "x");  // the capacity holds one byte more
  EXPECT_EQ(QRV_CLIENT_GetLibInfo(m_server.Host(), 1, &info), 0);
  EXPECT_STREQ(info.libname, "Books");
  EXPECT_EQ(info.recNum, 1200);
}

TEST_F(DatabaseExportsTest, LibFieldsCountsItsTextAndLeavesItOnAnEmptyReply) {
  char text[1025] = "keep";
  m_server.SetReplyBody("");
  // An empty reply returns 0 and leaves the caller's text as it was.
  EXPECT_EQ(QRV_CLIENT_GetLibFields(m_server.Host(), 8, "n", 1, text), 0);
  EXPECT_STREQ(text, "keep");
  // A negative length word yields an empty string and result 0. Length 3 with four bytes present
  // copies only "abc" and returns 3.
  m_server.SetReplyBody(Le32(-4) + "abcd");
  EXPECT_EQ(QRV_CLIENT_GetLibFields(m_server.Host(), 8, "n", 1, text), 0);
  EXPECT_STREQ(text, "");
  m_server.SetReplyBody(Le32(3) + "abcd");
  EXPECT_EQ(QRV_CLIENT_GetLibFields(m_server.Host(), 8, "n", 1, text), 3);
  EXPECT_STREQ(text, "abc");
}

TEST_F(DatabaseExportsTest, TablePathIsAlways256AndEmptyOnFailure) {
  char text[256];
  std::memset(text, 'k', sizeof text);
  // GetTablePath returns 256 even when the connection fails; on failure only the first byte is
  // set, to a terminator.
  EXPECT_EQ(QRV_CLIENT_GetTablePath(m_nobody.c_str(), 8, "t", text), 256);
  EXPECT_EQ(text[0], '\0');

  // On success, the 256 bytes after the result word are copied as they are.
  m_server.SetReplyBody(Le32(0) + std::string(256, 'p'));
  EXPECT_EQ(QRV_CLIENT_GetTablePath(m_server.Host(), 8, "t", text), 256);
  EXPECT_EQ(std::string(text, 256), std::string(256, 'p'));
}

TEST_F(DatabaseExportsTest, FieldInfoCopiesTheWholeBody) {
  std::vector<char> buffer(262144, '#');
  std::string body(262144, 'f');
  body[0] = 'F';
  m_server.SetReplyBody(body);
  // Unlike the other outputs, no result word is skipped: the whole 262144-byte body, starting with
  // 'F', is copied, and its length is returned.
  EXPECT_EQ(QRV_CLIENT_GetTableFieldInfo(m_server.Host(), 8, "t", buffer.data()), 262144);
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), body);
  // The request is the table name field followed by a zero word.
  EXPECT_EQ(LastBody(), Field("t", 256) + Le32(0));
}

}  // namespace
