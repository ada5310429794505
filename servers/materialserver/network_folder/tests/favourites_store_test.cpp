// The favourites database: hashed passwords, folders two levels deep, names the listing can carry.
#include "servers/materialserver/network_folder/favourites_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "servers/materialserver/tests/fixed_random.h"
#include "testing/temp_dir.h"

namespace materialserver {
namespace {

using Kind = ListingEntry::Kind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Concatenates `text` `times` times. For example, Repeat("语", 50) gives 50 characters, which is
// 150 bytes in UTF-8 and 100 in the two-byte ANSI code page.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(FavouritesStore, KeepsOnlySaltedHashesAndChecksPasswords) {
  testing_support::TempDir temp;
  FixedRandom random;
  {
    // The first store lives in its own block so its file is closed before it is reopened below.
    // The password checks then run against what was written to disk, not against state held in
    // memory.
    FavouritesStore store(temp / "fav.sqlite");
    EXPECT_TRUE(store.HasNoUsers());
    // Both users get the same password, so the stored hashes can only differ below if each user
    // gets its own salt. The second user's name is not ASCII.
    store.AddUser("teacher", "s3cret", random);
    store.AddUser("老师", "s3cret", random);
    EXPECT_FALSE(store.HasNoUsers());
  }
  FavouritesStore reopened(temp / "fav.sqlite");
  EXPECT_TRUE(reopened.CheckPassword("teacher", "s3cret").has_value());
  EXPECT_TRUE(reopened.CheckPassword("老师", "s3cret").has_value());
  // A change of case, an empty password and an unknown user all give nullopt rather than an error.
  EXPECT_FALSE(reopened.CheckPassword("teacher", "S3cret").has_value());
  EXPECT_FALSE(reopened.CheckPassword("teacher", "").has_value());
  EXPECT_FALSE(reopened.CheckPassword("nobody", "s3cret").has_value());

  // Opens the same file without the store, to see the hash column exactly as it was written.
  server_support::SqliteDb raw(temp / "fav.sqlite");
  server_support::SqliteStatement hashes =
      raw.Prepare("SELECT password_hash FROM users ORDER BY id");
  std::vector<std::string> stored;
  while (hashes.Step()) stored.push_back(hashes.Text(0));
  ASSERT_EQ(stored.size(), 2u);
  // Equal hashes would mean the salt did not enter the hash.
  EXPECT_NE(stored[0], stored[1]) << "the same password with two salts";
  for (const std::string& hash : stored) {
    // The stored value names its scheme as a prefix and must not contain the plain password
    // anywhere.
    EXPECT_THAT(hash, ::testing::StartsWith("pbkdf2-sha256$"));
    EXPECT_THAT(hash, ::testing::Not(HasSubstr("s3cret")));
  }
  // A duplicate user name throws StoreError, even from a store reopened on the file.
  EXPECT_THROW(reopened.AddUser("teacher", "other", random), StoreError);
}

TEST(FavouritesStore, ListsOneLevelFoldersFirstInTheOrderAdded) {
  // ":memory:" is SQLite's in-memory database, so nothing reaches the disk.
  FavouritesStore store(":memory:");
  FixedRandom random;
  store.AddUser("teacher", "pw", random);
  store.AddUser("student", "pw", random);
  // This material is added before any folder, yet the root listing below puts it after both
  // folders: folders come first whatever the insertion order.
  store.AddMaterial("teacher", std::nullopt, "校园里的春天", "/materials/sample.pkg");
  store.AddFolder("teacher", std::nullopt, "语文");
  store.AddFolder("teacher", "语文", "古诗");
  store.AddMaterial("teacher", "语文", "春晓", "http://example.org/chunxiao.pkg");
  store.AddMaterial("teacher", "古诗", "静夜思", "/materials/jingyesi.pkg");
  store.AddFolder("teacher", std::nullopt, "自然");
  // This folder has the same name but belongs to another user. It must neither clash with the
  // teacher's folder nor show in the teacher's listings.
  store.AddFolder("student", std::nullopt, "语文");  // another user's folder of the same name

  // List takes the numeric user id from FindUser, not the user name.
  const int64_t teacher = *store.FindUser("teacher");
  // Folders carry an empty location. They appear in the order they were added (语文 before 自然), then
  // the materials.
  EXPECT_THAT(
      *store.List(teacher, std::nullopt),
      ElementsAre(ListingEntry{Kind::kFolder, "语文", ""}, ListingEntry{Kind::kFolder, "自然", ""},
                  ListingEntry{Kind::kMaterial, "校园里的春天", "/materials/sample.pkg"}));
  EXPECT_THAT(
      *store.List(teacher, "语文"),
      ElementsAre(ListingEntry{Kind::kFolder, "古诗", ""},
                  ListingEntry{Kind::kMaterial, "春晓", "http://example.org/chunxiao.pkg"}));
  // The nested folder is addressed by its own name alone, with no path through its parent. This
  // relies on folder names being unique per user across all parents.
  EXPECT_THAT(*store.List(teacher, "古诗"),
              ElementsAre(ListingEntry{Kind::kMaterial, "静夜思", "/materials/jingyesi.pkg"}));
  // An existing empty folder gives an empty vector, while an unknown folder gives nullopt, so
  // callers can tell the two apart.
  EXPECT_THAT(*store.List(teacher, "自然"), ::testing::IsEmpty());
  EXPECT_FALSE(store.List(teacher, "数学").has_value());

  const int64_t student = *store.FindUser("student");
  EXPECT_THAT(*store.List(student, std::nullopt),
              ElementsAre(ListingEntry{Kind::kFolder, "语文", ""}));
  // The student's 语文 holds nothing, because the teacher's contents under the same name stay with
  // the teacher.
  EXPECT_THAT(*store.List(student, "语文"), ::testing::IsEmpty());
}

TEST(FavouritesStore, RefusesChangesTheListingCouldNotCarry) {
  FavouritesStore store(":memory:");
  FixedRandom random;
  store.AddUser("teacher", "pw", random);
  store.AddFolder("teacher", std::nullopt, "语文");
  // Each row has a trace label, the change to attempt, and a fragment its StoreError message must
  // contain. In the "101 ANSI bytes" row, 50 two-byte characters plus one ASCII byte make 101
  // bytes, one past the limit; the 50-character name accepted at the end is exactly 100.
  const struct {
    const char* name;
    std::function<void()> change;
    const char* message;
  } rows[] = {
      {"folder named false", [&] { store.AddFolder("teacher", std::nullopt, "false"); },
       "\"false\""},
      {"empty folder name", [&] { store.AddFolder("teacher", std::nullopt, ""); }, "empty"},
      {"semicolon", [&] { store.AddFolder("teacher", std::nullopt, "a;b"); }, "';'"},
      {"dollar in material", [&] { store.AddMaterial("teacher", std::nullopt, "a$b", "/x.pkg"); },
       "'$'"},
      {"hash", [&] { store.AddFolder("teacher", std::nullopt, "#end##"); }, "'#'"},
      {"line break", [&] { store.AddFolder("teacher", std::nullopt, "a\r\nb"); }, "one line"},
      {"not UTF-8", [&] { store.AddFolder("teacher", std::nullopt, "\xff\xfe"); }, "UTF-8"},
      {"101 ANSI bytes", [&] { store.AddFolder("teacher", std::nullopt, Repeat("语", 50) + "x"); },
       "at most 100"},
      {"taken folder name", [&] { store.AddFolder("teacher", std::nullopt, "语文"); }, "already"},
      {"taken in another parent", [&] { store.AddFolder("teacher", "语文", "语文"); }, "already"},
      {"unknown parent", [&] { store.AddFolder("teacher", "数学", "代数"); }, "no folder 数学"},
      {"unknown user", [&] { store.AddMaterial("nobody", std::nullopt, "a", "/a.pkg"); },
       "no user nobody"},
      {"location with dollar", [&] { store.AddMaterial("teacher", std::nullopt, "a", "/a$b.pkg"); },
       "'$'"},
      {"location with end mark",
       [&] { store.AddMaterial("teacher", std::nullopt, "a", "/a#end##"); }, "#end##"},
      {"location with blank", [&] { store.AddMaterial("teacher", std::nullopt, "a", "/a b.pkg"); },
       "blanks"},
      {"empty location", [&] { store.AddMaterial("teacher", std::nullopt, "a", ""); }, "empty"},
      {"user named false", [&] { store.AddUser("false", "pw", random); }, "\"false\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      // A change that returns normally is recorded as a failure, and the loop goes on to the next
      // row.
      row.change();
      ADD_FAILURE() << "accepted";
    } catch (const StoreError& e) {
      // Only StoreError is caught, so any other exception type ends the test.
      EXPECT_THAT(e.what(), HasSubstr(row.message));
    }
  }
  // After every refused change the listings are unchanged: a refusal leaves nothing half-written.
  const int64_t teacher = *store.FindUser("teacher");
  EXPECT_THAT(*store.List(teacher, std::nullopt),
              ElementsAre(ListingEntry{Kind::kFolder, "语文", ""}));
  EXPECT_THAT(*store.List(teacher, "语文"), ::testing::IsEmpty());
  // The limit counts the bytes the listing carries: 50 characters of two bytes each (150 in UTF-8).
  EXPECT_NO_THROW(store.AddMaterial("teacher", "语文", Repeat("语", 50), "/a.pkg"));
  // '=', '&' and blanks are accepted in a name, and ';' and '=' in a location. Only the characters
  // the table names are refused, each in its own field.
  EXPECT_NO_THROW(store.AddMaterial("teacher", "语文", "a=b & c", "http://h/x.pkg?a=1;b=2"));
}

}  // namespace
}  // namespace materialserver
