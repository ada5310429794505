// The command line of qelda_materialserver: serving, and the commands that add users and
// favourites to a server folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace materialserver {

inline constexpr const char* kDemoPasswordVariable = "QELDA_MATERIAL_DEMO_PASSWORD";
inline constexpr const char* kDefaultDemoPassword = "qelda";
inline constexpr const char* kDatabaseFileName = "favourites.sqlite";
inline constexpr const char* kServedFolderName = "www";
inline constexpr const char* kViewCacheFolderName = "view-cache";
inline constexpr uint64_t kDefaultViewCacheMb = 512;
inline constexpr uint64_t kMaxViewCacheMb = 1 << 20;

extern const char* const kServerUsage;

enum class ServerCommand { kHelp, kServe, kAddUser, kAddFolder, kAddMaterial, kList };

struct ServerCommandLine {
  ServerCommand command = ServerCommand::kHelp;
  std::string address;  // kServe
  uint16_t port = 0;    // kServe; 0 picks a free port
  std::optional<std::string> demoPassword;
  bool demo = true;  // kServe: seed a new folder with the demo user and its favourites
  uint64_t viewCacheMb = kDefaultViewCacheMb;  // kServe: bound of FOLDER/view-cache
  std::string folder;                          // the server folder (database and www/)
  std::string user;
  std::string name;                     // the user, folder or material to add
  std::string location;                 // kAddMaterial
  std::optional<std::string> inFolder;  // --in: the favourites folder to add to or list
  // Server-side pages (kServe).
  std::string databaseServer = "127.0.0.1";  // Application("DatabaseServer")
  unsigned pageTimeLimitSeconds = 60;
  unsigned pageMemoryMegabytes = 512;
  bool pageOptionGiven = false;
};

// Parses the words after the program name. Nullopt with `error` set for a wrong command line.
std::optional<ServerCommandLine> ParseServerCommandLine(const std::vector<std::string>& words,
                                                        std::string& error);

}  // namespace materialserver
