// Accounts and rights: validation, who may ask, and how rights reach SQL.
#include "servers/dbserver/tests/core_fixture.h"

namespace dbserver::testing {
namespace {

using UserTest = CoreTest;

// Builds an account with only a name and the password "pass1"; every other field stays zero, which
// the add test shows is accepted as valid.
UserInfoRecord NewUser(std::string_view name) {
  UserInfoRecord info{};
  PutText(info.UserName, name);
  PutText(info.Password, "pass1");
  return info;
}

// Each row is a request sent from kRemotePeer, paired with the refusal it must draw: adds give
// kNoAddRight, deletes kNoDeleteRight, changes kNoModifyRight and lookups kNoQueryRight.
TEST_F(UserTest, AccountsNeedTrustedSenders) {
  const UserInfoRecord info = NewUser("x");
  const struct {
    RequestCode code;
    std::string body;
    int32_t refusal;
  } rows[] = {
      {RequestCode::kSystemUserAdd, Body().Record(info), kNoAddRight},
      {RequestCode::kSystemUserEdit, Body().Record(UserEditRecord{}), kNoModifyRight},
      {RequestCode::kSystemUserDelete, Body().Text("teacher", 256), kNoDeleteRight},
      {RequestCode::kSystemGetUserInfoFromUserName, Body().Text("teacher", 256), kNoQueryRight},
      {RequestCode::kSystemGetUserInfoFromUserId, Body().I32(2), kNoQueryRight},
      {RequestCode::kSystemSetUserStop, Body().Text("teacher", 256), kNoModifyRight},
      {RequestCode::kSystemSetUserResume, Body().Text("guest", 256), kNoModifyRight},
      {RequestCode::kSystemGetUserCount, {}, kNoQueryRight},
      {RequestCode::kSystemUserInfoFromSn, Body().I32(0), kNoQueryRight},
      {RequestCode::kSystemIsUserIdUnique, Body().I32(9), kNoQueryRight},
      {RequestCode::kSystemIsUserNameUnique, Body().Text("x", 256), kNoQueryRight},
      {RequestCode::kSystemSetUserRight, Body().Record(UserRightRecord{3, 1, "materials"}),
       kNoModifyRight},
      {RequestCode::kSystemGetUserRightCount, Body().I32(3), kNoQueryRight},
      {RequestCode::kSystemGetUserRightInfoFromSn, Body().I32(3).I32(0), kNoQueryRight},
      {RequestCode::kSystemGetUserCountFromDbs, Body().Text("x", 256), kNoQueryRight},
      {RequestCode::kSystemGetUserInfoFromDbs, Body().I32(0).Text("x", 256), kNoQueryRight},
      {RequestCode::kSystemDeleteAllUserRights, Body().I32(3), kNoDeleteRight},
      {RequestCode::kSystemGetRecCountFromDbs, Body().Text("materials", 256), kNoQueryRight},
  };
  for (const auto& row : rows) {
    // Tags a failing expectation with the numeric request code, since the rows carry no name.
    SCOPED_TRACE(static_cast<int32_t>(row.code));
    const Reply reply = Send(row.code, 0, row.body, kRemotePeer);
    EXPECT_EQ(reply.Word(), row.refusal);
    // The refusal code fills the first 4 bytes; nothing after it may carry data, so every later
    // byte must be zero.
    EXPECT_EQ(reply.body.find_first_not_of('\0', 4), std::string::npos)
        << "only zeros after the code";
  }
  // Five accounts still exist and teacher can still log in, so the refused delete and stop
  // requests had no effect.
  EXPECT_EQ(Word(RequestCode::kSystemGetUserCount), 5) << "nothing changed";
  EXPECT_GT(Login("teacher", kUserPassword), 0);
}

// Every row changes one field of an otherwise valid "newbie" record; each must be refused with
// kBadArgument and leave the count at 5.
TEST_F(UserTest, AddRefusesMalformedAccounts) {
  const auto with = [](auto change) {
    UserInfoRecord info = NewUser("newbie");
    change(info);
    return info;
  };
  const struct {
    const char* name;
    UserInfoRecord info;
  } rows[] = {
      {"name taken", NewUser("teacher")},
      {"empty name", NewUser("")},
      {"control byte in the name", NewUser("a\tb")},
      {"no password", with([](UserInfoRecord& i) { PutText(i.Password, ""); })},
      {"id taken", with([](UserInfoRecord& i) { i.UserID = 2; })},
      {"bad start date", with([](UserInfoRecord& i) { PutText(i.StartDate, "2024-13-01"); })},
      {"date in another form", with([](UserInfoRecord& i) { PutText(i.EndDate, "2024/06/30"); })},
      {"bad address list", with([](UserInfoRecord& i) { PutText(i.UserIp, "10.0.0.0/40"); })},
      {"unknown rights bit", with([](UserInfoRecord& i) { i.Rights = 64; })},
      {"unknown user type", with([](UserInfoRecord& i) { i.UserType = 3; })},
      {"negative limit", with([](UserInfoRecord& i) { i.LinkNum = -1; })},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Word(RequestCode::kSystemUserAdd, 0, Body().Record(row.info)), kBadArgument);
  }
  EXPECT_EQ(Word(RequestCode::kSystemGetUserCount), 5);
  // A chosen free id is kept (40); an id of 0 lets the store pick one, and the next add gets 41.
  UserInfoRecord chosen = NewUser("newbie");
  chosen.UserID = 40;
  EXPECT_EQ(Word(RequestCode::kSystemUserAdd, 0, Body().Record(chosen)), 40);
  EXPECT_EQ(Word(RequestCode::kSystemUserAdd, 0, Body().Record(NewUser("next"))), 41);
  // IsUserIdUnique answers 0 for an id now in use.
  EXPECT_EQ(Word(RequestCode::kSystemIsUserIdUnique, 0, Body().I32(40)), 0);
}

// The three lookups reach the same new account, which got id 6 and serial 5 after the five
// accounts already present.
TEST_F(UserTest, RepliesNeverCarryPasswords) {
  UserInfoRecord info = NewUser("keeper");
  PutText(info.SuperPsw, "second");
  ASSERT_GT(Word(RequestCode::kSystemUserAdd, 0, Body().Record(info)), 0);
  for (const Reply& reply :
       {Send(RequestCode::kSystemGetUserInfoFromUserName, 0, Body().Text("keeper", 256)),
        Send(RequestCode::kSystemGetUserInfoFromUserId, 0, Body().I32(6)),
        Send(RequestCode::kSystemUserInfoFromSn, 0, Body().I32(5))}) {
    ASSERT_EQ(reply.Word(), 0);
    const auto user = reply.Record<UserInfoRecord>(4);
    EXPECT_EQ(FieldText(user.UserName), "keeper");
    // Only the first 8 bytes of each password field are checked; they must be zero even though
    // both passwords were set.
    EXPECT_EQ(std::string(user.Password, 8), std::string(8, '\0'));
    EXPECT_EQ(std::string(user.SuperPsw, 8), std::string(8, '\0'));
  }
}

// The record fetched for teacher has blank password fields, so sending it back with no flags shows
// that an edit without kEditPassword keeps the stored hash.
TEST_F(UserTest, EditKeepsPasswordsUnlessAsked) {
  Reply reply = Send(RequestCode::kSystemGetUserInfoFromUserName, 0, Body().Text("teacher", 256));
  UserEditRecord edit{};
  edit.info = reply.Record<UserInfoRecord>(4);
  PutText(edit.info.UserName, "teacher2");
  EXPECT_EQ(Word(RequestCode::kSystemUserEdit, 0, Body().Record(edit)), 0);
  EXPECT_GT(Login("teacher2", kUserPassword), 0) << "renamed, same password";
  EXPECT_EQ(Login("teacher", kUserPassword), kNoSuchUser);

  // With kEditPassword set, the still-blank password is now read and refused.
  edit.editFlags = kEditPassword;
  EXPECT_EQ(Word(RequestCode::kSystemUserEdit, 0, Body().Record(edit)), kBadArgument)
      << "empty new password";
  PutText(edit.info.Password, "fresh");
  // Setting IsStop in the same edit must end teacher's logins (user id 2) and refuse later ones
  // with kUserStopped, even with the new password.
  edit.info.IsStop = 1;
  EXPECT_EQ(Word(RequestCode::kSystemUserEdit, 0, Body().Record(edit)), 0);
  EXPECT_EQ(Word(RequestCode::kGetUserCurLoginNum, 0, Body().I32(2)), 0)
      << "stopping ends its logins";
  EXPECT_EQ(Login("teacher2", "fresh"), kUserStopped);

  // The edit still carries UserID 2, so taking another account's name is refused; an unknown id
  // fails earlier, before any field is checked.
  PutText(edit.info.UserName, "student");
  EXPECT_EQ(Word(RequestCode::kSystemUserEdit, 0, Body().Record(edit)), kBadArgument)
      << "name taken";
  edit.info.UserID = 99;
  EXPECT_EQ(Word(RequestCode::kSystemUserEdit, 0, Body().Record(edit)), kNoSuchUser);
}

// Stopping cuts an open link at once, resuming only permits new logins, and deleting ends the new
// link and removes the account's rights.
TEST_F(UserTest, StopResumeAndDelete) {
  const int32_t link = Login("teacher", kUserPassword);
  EXPECT_EQ(Word(RequestCode::kSystemSetUserStop, 0, Body().Text("teacher", 256)), 0);
  EXPECT_EQ(DoSql(link, "SELECT 1").Word(), kBadLinkId);
  EXPECT_EQ(Login("teacher", kUserPassword), kUserStopped);
  EXPECT_EQ(Word(RequestCode::kSystemSetUserResume, 0, Body().Text("teacher", 256)), 0);
  const int32_t again = Login("teacher", kUserPassword);
  EXPECT_GT(again, 0);
  EXPECT_EQ(Word(RequestCode::kSystemUserDelete, 0, Body().Text("teacher", 256)), 0);
  // kIsLinkIdValid replies with a single zero byte for the ended link.
  EXPECT_EQ(Send(RequestCode::kIsLinkIdValid, again).body, std::string("\0", 1));
  EXPECT_EQ(Word(RequestCode::kSystemUserDelete, 0, Body().Text("teacher", 256)), kNoSuchUser);
  // Once deleted, the user id is unknown to right lookups too.
  EXPECT_EQ(Word(RequestCode::kSystemGetUserRightCount, 0, Body().I32(2)), kNoSuchUser);
  EXPECT_EQ(Word(RequestCode::kSystemGetUserCountFromDbs, 0, Body().Text(Gb("教学素材库"), 256)), 1)
      << "its rights went with it";
}

// Student (id 3) starts with one right, a query right on the library; a right named after the
// table materials adds to it, and both apply to a link opened before the change.
TEST_F(UserTest, RightsReachSqlByLibraryOrTableName) {
  const int32_t student = Login("student", kUserPassword);
  const auto setRight = [&](std::string_view name, int32_t rights) {
    UserRightRecord record{};
    record.userId = 3;
    record.rights = rights;
    PutText(record.name, name);
    return Word(RequestCode::kSystemSetUserRight, 0, Body().Record(record));
  };
  EXPECT_EQ(DoSql(student, "INSERT INTO materials(title) VALUES('a')").Word(), kNoAddRight);
  EXPECT_EQ(setRight("materials", kRightAdd), 0);
  EXPECT_EQ(DoSql(student, "INSERT INTO materials(title) VALUES('a')").Word(), 1)
      << "rights apply at once";
  // Two entries now, the library right and the new one, which lists at serial 1; serial 2 is past
  // the end.
  EXPECT_EQ(Word(RequestCode::kSystemGetUserRightCount, 0, Body().I32(3)), 2);
  const Reply second = Send(RequestCode::kSystemGetUserRightInfoFromSn, 0, Body().I32(3).I32(1));
  EXPECT_EQ(second.Word(), 0);
  EXPECT_EQ(second.Record<UserRightInfoRecord>(4).rights, kRightAdd);
  EXPECT_EQ(FieldText(second.Record<UserRightInfoRecord>(4).name), "materials");
  EXPECT_EQ(Word(RequestCode::kSystemGetUserRightInfoFromSn, 0, Body().I32(3).I32(2)), kNotFound);

  EXPECT_EQ(setRight("materials", 0), 0) << "a mask of 0 removes the right";
  // 32 has a bit outside kAllRights and an empty name names nothing, so neither is stored and the
  // count falls back to 1.
  EXPECT_EQ(setRight("materials", 32), kBadArgument);
  EXPECT_EQ(setRight("", kRightQuery), kBadArgument);
  EXPECT_EQ(Word(RequestCode::kSystemGetUserRightCount, 0, Body().I32(3)), 1);
  EXPECT_EQ(DoSql(student, "INSERT INTO materials(title) VALUES('a')").Word(), kNoAddRight);

  // Two users hold a right on the library; at serial 1 is student, holding only kRightQuery.
  EXPECT_EQ(Word(RequestCode::kSystemGetUserCountFromDbs, 0, Body().Text(Gb("教学素材库"), 256)),
            2);
  const Reply holder =
      Send(RequestCode::kSystemGetUserInfoFromDbs, 0, Body().I32(1).Text(Gb("教学素材库"), 256));
  EXPECT_EQ(holder.Word(), 0);
  EXPECT_EQ(holder.Record<DbsUserRecord>(4).userId, 3);
  EXPECT_EQ(holder.Record<DbsUserRecord>(4).rights, kRightQuery);
  EXPECT_EQ(FieldText(holder.Record<DbsUserRecord>(4).userName), "student");

  // Deleting all of student's rights reports 1 entry removed and leaves no query right for
  // materials.
  EXPECT_EQ(Word(RequestCode::kSystemDeleteAllUserRights, 0, Body().I32(3)), 1);
  EXPECT_EQ(DoSql(student, "SELECT * FROM materials").Word(), kNoQueryRight);
}

}  // namespace
}  // namespace dbserver::testing
