// Users and their network material folders (favourites), kept in one SQLite file. Texts are
// stored as UTF-8; every value from outside is bound, never pasted into SQL.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "servers/support/clock.h"
#include "servers/support/sqlite_db.h"

namespace materialserver {

// A refused change (unknown user, duplicate name, a name the listing cannot carry). The message
// is meant for the person who asked for the change.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One line of a folder's listing.
struct ListingEntry {
  enum class Kind { kFolder, kMaterial };
  Kind kind = Kind::kFolder;
  std::string name;  // UTF-8
  std::string
      location;  // materials only: an address, or a path on this server ("/materials/a.pkg")
  bool operator==(const ListingEntry&) const = default;
};
// For test failure messages.
void PrintTo(const ListingEntry& entry, std::ostream* out);

// Why `name` cannot be a user, folder or material name, or nullopt when it can. The listing
// grammar cuts items at "$" and fields at ";", ends at "#end##" and reads "false" as "none".
std::optional<std::string> NameProblem(std::string_view name);
// Why `location` cannot be a material's location, or nullopt when it can.
std::optional<std::string> LocationProblem(std::string_view location);

class FavouritesStore {
 public:
  // Opens (creating when missing) the database file and its tables.
  explicit FavouritesStore(const std::filesystem::path& databasePath);

  // True when the database holds no user yet.
  bool HasNoUsers();

  // Adds a user with a freshly salted hash of `password`. Throws StoreError for a bad or taken
  // name.
  void AddUser(std::string_view name, std::string_view password,
               server_support::RandomSource& random);
  // The user's id when `password` matches the stored hash, else nullopt (also for unknown users).
  std::optional<int64_t> CheckPassword(std::string_view name, std::string_view password);
  // The user's id and stored password form, for checking a password without holding the store.
  struct StoredLogin {
    int64_t userId = 0;
    std::string passwordHash;
  };
  std::optional<StoredLogin> FindLogin(std::string_view name);
  std::optional<int64_t> FindUser(std::string_view name);

  // Adds a folder under `parent` (nullopt: the root). Folder names are unique per user, because
  // the viewer asks for a folder by its name alone. Throws StoreError.
  void AddFolder(std::string_view user, const std::optional<std::string>& parent,
                 std::string_view name);
  // Adds a material to `folder` (nullopt: the root). Throws StoreError.
  void AddMaterial(std::string_view user, const std::optional<std::string>& folder,
                   std::string_view name, std::string_view location);

  // The folders, then the materials, of the user's root (folder nullopt) or of the named folder,
  // each in the order added. Nullopt when the folder does not exist.
  std::optional<std::vector<ListingEntry>> List(int64_t userId,
                                                const std::optional<std::string>& folder);

 private:
  int64_t RequireUser(std::string_view name);
  std::optional<int64_t> FindFolder(int64_t userId, std::string_view name);

  server_support::SqliteDb m_db;
};

}  // namespace materialserver
