// The checks every request passes before it runs, one row per kind of route: who may send it,
// whether a paused server refuses it, which login and right it needs, and in which order these are
// checked when several fail at once.
#include <gtest/gtest.h>

#include "servers/dbserver/tests/core_fixture.h"

namespace dbserver::testing {
namespace {

// Which link a row sends: none (0), an id never issued (12345), or one of the two real logins.
enum class Link { kNone, kUnknown, kStudent, kTeacher };

using Preconditions = CoreTest;

// When two checks fail at once, the rows show which one wins. The peer check comes before the
// pause, the pause before the login, the login before the table's right, and the table's existence
// before that right.
TEST_F(Preconditions, EachKindOfRouteIsCheckedInOrder) {
  const int32_t student = Login("student", kUserPassword);
  const int32_t teacher = Login("teacher", kUserPassword);
  ASSERT_GT(student, 0);
  ASSERT_GT(teacher, 0);
  // Table names travel in 256-byte text fields; oneField adds one word after the name.
  const std::string materials = Body().Text("materials", 256);
  const std::string oneField = Body().Text("materials", 256).I32(0);
  TableHeadRecord head{};
  PutText(head.tableName, "new_table");
  const std::string createEmpty = Body().Text("\\lib\\new.dbf", 256).Record(head);
  const std::string setField = Body().I32(1).I32(1).I32(0).I32(0).I32(0).I32(0).I32(0);
  const std::string flagRefused(1, '\0');

  const struct {
    const char* name;
    RequestCode code;
    std::string body;
    Link link;
    uint32_t peer;
    bool isPaused;
    int32_t result;         // the result word, when `flag` is empty
    std::string flag = {};  // else the whole one-byte body
  } rows[] = {
      {"trusted-only, from elsewhere", RequestCode::kSystemUserDelete, Body().Text("guest", 256),
       Link::kNone, kRemotePeer, false, kNoDeleteRight},
      {"trusted-only refuses before pausing matters", RequestCode::kSetFieldData, setField,
       Link::kNone, kRemotePeer, true, kNoModifyRight},
      {"trusted and running, paused", RequestCode::kSetFieldData, setField, Link::kNone, kLocalPeer,
       true, kServerPaused},
      {"trusted-only flag reply", RequestCode::kSetServerPause, "", Link::kNone, kRemotePeer, false,
       0, flagRefused},
      {"anyone, from elsewhere", RequestCode::kGetLibCount, "", Link::kNone, kRemotePeer, true, 1},
      {"login, unknown link", RequestCode::kGetUserInfo, "", Link::kUnknown, kLocalPeer, false,
       kBadLinkId},
      {"login only: pausing does not matter", RequestCode::kGetTableSize, materials, Link::kStudent,
       kLocalPeer, true, -1},
      {"running before login", RequestCode::kAddNewRecord, oneField, Link::kUnknown, kLocalPeer,
       true, kServerPaused},
      {"login before the table's right", RequestCode::kAddNewRecord, oneField, Link::kUnknown,
       kLocalPeer, false, kBadLinkId},
      {"the route's right on the table", RequestCode::kAddNewRecord, oneField, Link::kStudent,
       kLocalPeer, false, kNoAddRight},
      {"no such table before the right", RequestCode::kGetTableSize, Body().Text("nothing", 256),
       Link::kStudent, kLocalPeer, false, kNotFound},
      {"the route's right overall", RequestCode::kCreateDatabase, createEmpty, Link::kTeacher,
       kLocalPeer, false, kNoCreateRight},
      {"a login is refused while paused", RequestCode::kLogin,
       Body().Text("admin", 16).Text(kAdminPassword, 8).Text("127.0.0.1", 16), Link::kNone,
       kLocalPeer, true, kServerPaused},
  };
  // A paused row pauses the server before it is sent and resumes it afterwards, so no row leaves
  // the server paused for the next one.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.isPaused) {
      ASSERT_EQ(Send(RequestCode::kSetServerPause).body, std::string(1, '\1'));
    }
    // Every row without a real login is sent with link 12345 or 0, as its Link value says.
    const int32_t link = row.link == Link::kStudent   ? student
                         : row.link == Link::kTeacher ? teacher
                         : row.link == Link::kUnknown ? 12345
                                                      : 0;
    const Reply reply = Send(row.code, link, row.body, row.peer);
    if (!row.flag.empty()) {
      EXPECT_EQ(reply.body, row.flag);
    } else if (row.result == -1) {
      EXPECT_GE(reply.Word(), 0) << "served";
    } else {
      EXPECT_EQ(reply.Word(), row.result);
    }
    if (row.isPaused) {
      ASSERT_EQ(Send(RequestCode::kSetServerResume).body, std::string(1, '\1'));
    }
  }
}

}  // namespace
}  // namespace dbserver::testing
