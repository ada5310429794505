// Key look-ups in the library and user records.
#include "pelloq/record_keys.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pelloq {
namespace {

// Zero-fills the field, then copies at most N bytes; text of N bytes or more leaves no terminator
// and longer text is cut at N.
template <size_t N>
void Put(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(N, text.size()));
}

// Names match without regard to case when the record's field name is a prefix of the one asked
// for: "libnameAndMore" finds libname, while "lib" and "" find nothing.
TEST(RecordKeys, LibraryFieldsByCaseFreePrefix) {
  LibInfo info{};
  Put(info.libpath, "d:\\lib\\media");
  Put(info.libname, "media");
  info.datasize = 4096;
  info.subVersion = -2;
  Put(info.tableName, "items");
  Put(info.tableAliasName, "materials");
  Put(info.modifyTime, "2004-05-06");
  info.languadCode = 1;
  // Numbers come back as decimal text; fieldNum was never set, so it reads "0".
  info.recNum = 250;
  const struct {
    const char* field;
    const char* value;
  } rows[] = {
      {"libpath", "d:\\lib\\media"},
      {"LIBNAME", "media"},
      {"libnameAndMore", "media"},
      {"datasize", "4096"},
      {"subversion", "-2"},
      {"tableName", "items"},
      {"tablealiasname", "materials"},
      {"modifyTime", "2004-05-06"},
      {"languadCode", "1"},
      {"fieldNum", "0"},
      {"recNum", "250"},
      {"lib", ""},
      {"", ""},
      {"unknown", ""},
      {"languageCode", ""},
  };
  // "languageCode" differs from the record's "languadCode", so it finds nothing.
  for (const auto& row : rows) EXPECT_EQ(LibInfoValue(info, row.field), row.value) << row.field;
}

TEST(RecordKeys, UserFieldsAndFullTextFields) {
  UserInfo info{};
  info.UserID = -3;
  // A field filled to its last byte must still read back whole, stopping at the field's size.
  Put(info.UserName, "abcdefghijklmnop");  // all 16 bytes, no terminator
  Put(info.Password, "secret");
  info.IsStop = 1;
  Put(info.EndDate, "2099-12-31");
  Put(info.UserIp, std::string(1024, '1'));  // fills its field too
  info.UserType = 9;
  Put(info.SuperPsw, "root");
  EXPECT_EQ(UserInfoValue(info, "UserID"), "-3");
  EXPECT_EQ(UserInfoValue(info, "username"), "abcdefghijklmnop");
  EXPECT_EQ(UserInfoValue(info, "Password"), "secret");
  EXPECT_EQ(UserInfoValue(info, "isstop"), "1");
  EXPECT_EQ(UserInfoValue(info, "EndDate"), "2099-12-31");
  EXPECT_EQ(UserInfoValue(info, "UserIp"), std::string(1024, '1'));
  EXPECT_EQ(UserInfoValue(info, "UserType"), "9");
  EXPECT_EQ(UserInfoValue(info, "SuperPsw"), "root");
  // "User" is shorter than every user field name, so it matches none of them.
  EXPECT_EQ(UserInfoValue(info, "User"), "");
  EXPECT_EQ(UserInfoValue(UserInfo{}, "UserName"), "");
  // An empty record gives "" for its text fields but "0" for Rights.
  EXPECT_EQ(UserInfoValue(UserInfo{}, "Rights"), "0");
}

}  // namespace
}  // namespace pelloq
