// The demo a fresh server folder starts with: the user "teacher", favourites two levels deep with
// Chinese names, and the demo packages copied into the served folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "servers/materialserver/network_folder/favourites_store.h"
#include "servers/support/clock.h"

namespace materialserver {

inline constexpr const char* kDemoUser = "teacher";

// Copies every file under `demoFiles` (nullopt: none found) into `servedFolder`, keeping files
// that exist there already, then adds the demo user with `password` and its favourites. Returns
// warnings for the operator (demo files missing or not copied).
std::vector<std::string> SeedDemo(FavouritesStore& store, const std::string& password,
                                  const std::optional<std::filesystem::path>& demoFiles,
                                  const std::filesystem::path& servedFolder,
                                  server_support::RandomSource& random);

}  // namespace materialserver
