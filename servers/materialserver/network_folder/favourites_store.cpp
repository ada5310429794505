// The favourites database: schema, users with hashed passwords, folders and materials.
#include "servers/materialserver/network_folder/favourites_store.h"

#include "platform/core/code_page.h"
#include "platform/core/utf8_text.h"
#include "servers/support/password_hash.h"

namespace materialserver {
namespace {

// Measured on the Utf8ToAnsi result, not on the UTF-8 bytes, so the same text can count
// differently in the two encodings.
constexpr size_t kMaxNameBytes = 100;       // in the ANSI code page, as the listing carries it
constexpr size_t kMaxLocationBytes = 1000;  // an address the viewer fetches
// Passed to sqlite3_busy_timeout: a statement that meets a lock retries for up to this long before
// failing as busy.
constexpr int kBusyTimeoutMs = 5000;        // the add commands may write while the server runs

// IF NOT EXISTS lets an existing file be reopened without error. Folder names are unique per user
// across all levels, not just within one parent. Materials have no uniqueness rule. A NULL
// parent_id or folder_id means the root. The cascades act only while foreign keys are switched on.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS folders(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  parent_id INTEGER REFERENCES folders(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  UNIQUE(user_id, name));
CREATE TABLE IF NOT EXISTS materials(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  folder_id INTEGER REFERENCES folders(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  location TEXT NOT NULL);
)sql";

// Catches bytes 0x00 to 0x1f (NUL, tab, CR, LF and the rest) and DEL. Bytes of 0x80 and above,
// which make up multi-byte UTF-8 characters, pass.
bool HasControlCharacter(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

}  // namespace

void PrintTo(const ListingEntry& entry, std::ostream* out) {
  *out << (entry.kind == ListingEntry::Kind::kFolder ? "folder " : "material ") << entry.name
       << (entry.location.empty() ? "" : " at ") << entry.location;
}

// Returns the first rule that fails, in order. The comparison with "false" is exact, so "False" is
// accepted as a name.
std::optional<std::string> NameProblem(std::string_view name) {
  if (name.empty()) return "a name cannot be empty";
  if (name == "false") return "\"false\" means \"none\" in a listing and cannot be a name";
  if (!platform::IsValidUtf8(name) || HasControlCharacter(name))
    return "a name must be one line of UTF-8 text";
  // Names may not contain '#' at all. Locations may, as long as they do not contain "#end##".
  if (name.find_first_of(";$#") != std::string_view::npos)
    return "a name cannot hold ';', '$' or '#', which end the fields of a listing";
  const std::optional<std::string> ansi = platform::Utf8ToAnsi(name);
  if (!ansi) return "a name must be representable in the ANSI code page";
  if (ansi->size() > kMaxNameBytes)
    return "a name can be at most " + std::to_string(kMaxNameBytes) + " bytes long";
  return std::nullopt;
}

// Spaces are tested separately because HasControlCharacter accepts 0x20. Unlike names, ';' and '#'
// are allowed here.
std::optional<std::string> LocationProblem(std::string_view location) {
  if (location.empty()) return "a location cannot be empty";
  if (!platform::IsValidUtf8(location) || HasControlCharacter(location) ||
      location.find(' ') != std::string_view::npos)
    return "a location must be an address without blanks";
  if (location.find('$') != std::string_view::npos ||
      location.find("#end##") != std::string_view::npos)
    return "a location cannot hold '$' or \"#end##\", which end a listing item";
  const std::optional<std::string> ansi = platform::Utf8ToAnsi(location);
  if (!ansi) return "a location must be representable in the ANSI code page";
  if (ansi->size() > kMaxLocationBytes)
    return "a location can be at most " + std::to_string(kMaxLocationBytes) + " bytes long";
  return std::nullopt;
}

// The busy timeout is set first so that creating the schema also waits on a locked file. SQLite's
// foreign_keys setting applies to one connection, so it is switched on at every open, before any
// write.
FavouritesStore::FavouritesStore(const std::filesystem::path& databasePath) : m_db(databasePath) {
  sqlite3_busy_timeout(m_db.Handle(), kBusyTimeoutMs);
  m_db.Exec("PRAGMA foreign_keys = ON");
  m_db.Exec(kSchema);
}

// COUNT(*) always returns one row, so Step fails only if the query itself fails, and then this
// returns false.
bool FavouritesStore::HasNoUsers() {
  server_support::SqliteStatement count = m_db.Prepare("SELECT COUNT(*) FROM users");
  return count.Step() && count.Int(0) == 0;
}

// The name checks run before hashing, so a refused name costs no key derivation. The UNIQUE column
// would also reject a duplicate, but FindUser gives the caller a readable message first.
void FavouritesStore::AddUser(std::string_view name, std::string_view password,
                              server_support::RandomSource& random) {
  if (const auto problem = NameProblem(name))
    throw StoreError("user " + std::string(name) + ": " + *problem);
  if (FindUser(name)) throw StoreError("user " + std::string(name) + " exists already");
  const std::string stored =
      server_support::HashPassword(password, server_support::kDefaultKdfIterations, random);
  m_db.Prepare("INSERT INTO users(name, password_hash) VALUES(?1, ?2)")
      .Bind(1, name)
      .Bind(2, stored)
      .Run();
}

std::optional<int64_t> FavouritesStore::FindUser(std::string_view name) {
  server_support::SqliteStatement find = m_db.Prepare("SELECT id FROM users WHERE name = ?1");
  find.Bind(1, name);
  if (!find.Step()) return std::nullopt;
  return find.Int(0);
}

// For an unknown user FindLogin returns nullopt and no hash is verified.
std::optional<int64_t> FavouritesStore::CheckPassword(std::string_view name,
                                                      std::string_view password) {
  const std::optional<StoredLogin> login = FindLogin(name);
  if (!login || !server_support::VerifyPassword(password, login->passwordHash)) return std::nullopt;
  return login->userId;
}

std::optional<FavouritesStore::StoredLogin> FavouritesStore::FindLogin(std::string_view name) {
  server_support::SqliteStatement find =
      m_db.Prepare("SELECT id, password_hash FROM users WHERE name = ?1");
  find.Bind(1, name);
  if (!find.Step()) return std::nullopt;
  return StoredLogin{find.Int(0), find.Text(1)};
}

int64_t FavouritesStore::RequireUser(std::string_view name) {
  const std::optional<int64_t> id = FindUser(name);
  if (!id) throw StoreError("no user " + std::string(name));
  return *id;
}

// UNIQUE(user_id, name) means at most one row can match, whatever the parent.
std::optional<int64_t> FavouritesStore::FindFolder(int64_t userId, std::string_view name) {
  server_support::SqliteStatement find =
      m_db.Prepare("SELECT id FROM folders WHERE user_id = ?1 AND name = ?2");
  find.Bind(1, userId).Bind(2, name);
  if (!find.Step()) return std::nullopt;
  return find.Int(0);
}

// The duplicate check covers every level of the user's tree. The parent must already exist, so
// folders are built top-down and no cycle can form. If anything throws, nothing is inserted.
void FavouritesStore::AddFolder(std::string_view user, const std::optional<std::string>& parent,
                                std::string_view name) {
  if (const auto problem = NameProblem(name))
    throw StoreError("folder " + std::string(name) + ": " + *problem);
  const int64_t userId = RequireUser(user);
  if (FindFolder(userId, name))
    throw StoreError("user " + std::string(user) + " has a folder " + std::string(name) +
                     " already");
  server_support::SqliteStatement insert =
      m_db.Prepare("INSERT INTO folders(user_id, parent_id, name) VALUES(?1, ?2, ?3)");
  // Parameter 2 is bound after the parent lookup, because that lookup can still throw.
  insert.Bind(1, userId).Bind(3, name);
  if (parent) {
    const std::optional<int64_t> parentId = FindFolder(userId, *parent);
    if (!parentId) throw StoreError("user " + std::string(user) + " has no folder " + *parent);
    insert.Bind(2, *parentId);
  } else {
    insert.BindNull(2);
  }
  insert.Run();
}

// There is no duplicate check: adding the same name twice to one folder stores two rows.
void FavouritesStore::AddMaterial(std::string_view user, const std::optional<std::string>& folder,
                                  std::string_view name, std::string_view location) {
  if (const auto problem = NameProblem(name))
    throw StoreError("material " + std::string(name) + ": " + *problem);
  if (const auto problem = LocationProblem(location))
    throw StoreError("location " + std::string(location) + ": " + *problem);
  const int64_t userId = RequireUser(user);
  server_support::SqliteStatement insert = m_db.Prepare(
      "INSERT INTO materials(user_id, folder_id, name, location) VALUES(?1, ?2, ?3, ?4)");
  insert.Bind(1, userId).Bind(3, name).Bind(4, location);
  if (folder) {
    const std::optional<int64_t> folderId = FindFolder(userId, *folder);
    if (!folderId) throw StoreError("user " + std::string(user) + " has no folder " + *folder);
    insert.Bind(2, *folderId);
  } else {
    insert.BindNull(2);
  }
  insert.Run();
}

// An unknown folder gives nullopt, while an existing empty folder gives an empty vector. The root
// always gives a vector.
std::optional<std::vector<ListingEntry>> FavouritesStore::List(
    int64_t userId, const std::optional<std::string>& folder) {
  std::optional<int64_t> folderId;
  if (folder) {
    folderId = FindFolder(userId, *folder);
    if (!folderId) return std::nullopt;
  }
  // "IS" matches NULL with NULL, so one statement serves the root and a folder.
  std::vector<ListingEntry> entries;
  server_support::SqliteStatement folders =
      m_db.Prepare("SELECT name FROM folders WHERE user_id = ?1 AND parent_id IS ?2 ORDER BY id");
  server_support::SqliteStatement materials = m_db.Prepare(
      "SELECT name, location FROM materials WHERE user_id = ?1 AND folder_id IS ?2 ORDER BY id");
  // Both statements take the same two parameters: the user, and the folder id or NULL for the
  // root.
  for (server_support::SqliteStatement* stmt : {&folders, &materials}) {
    stmt->Bind(1, userId);
    if (folderId) {
      stmt->Bind(2, *folderId);
    } else {
      stmt->BindNull(2);
    }
  }
  while (folders.Step()) entries.push_back({ListingEntry::Kind::kFolder, folders.Text(0), ""});
  while (materials.Step())
    entries.push_back({ListingEntry::Kind::kMaterial, materials.Text(0), materials.Text(1)});
  return entries;
}

}  // namespace materialserver
