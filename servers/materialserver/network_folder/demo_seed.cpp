// Seeding the demo favourites and files.
#include "servers/materialserver/network_folder/demo_seed.h"

namespace materialserver {
namespace {

namespace fs = std::filesystem;

// Each folder names its parent by name, and AddFolder looks that parent up among folders already
// stored, so every parent must appear earlier in kFolders than its children.
struct DemoFolder {
  const char* name;
  const char* parent;  // nullptr: the root
};
struct DemoMaterial {
  const char* name;
  const char* folder;  // nullptr: the root
  const char* location;
};

constexpr DemoFolder kFolders[] = {
    {"语文", nullptr},
    {"自然", nullptr},
    {"古诗", "语文"},
};
// Every folder named here must exist in kFolders. Materials have no unique name, so the same
// package appears twice: once at the root and once in 自然. Locations starting with "/" are paths in
// the served folder, which the listing turns into addresses on this host.
constexpr DemoMaterial kMaterials[] = {
    {"校园里的春天", nullptr, "/materials/sample.pkg"},
    {"春晓", "语文", "/materials/chunxiao.pkg"},
    {"静夜思", "古诗", "/materials/jingyesi.pkg"},
    {"校园里的春天", "自然", "/materials/sample.pkg"},
};

// A null pointer becomes nullopt, which AddFolder and AddMaterial read as the root.
std::optional<std::string> OptionalName(const char* name) {
  return name ? std::optional<std::string>(name) : std::nullopt;
}

}  // namespace

std::vector<std::string> SeedDemo(FavouritesStore& store, const std::string& password,
                                  const std::optional<fs::path>& demoFiles,
                                  const fs::path& servedFolder,
                                  server_support::RandomSource& random) {
  std::vector<std::string> warnings;
  // Missing demo files only produce a warning: the user and favourites are still added below.
  if (!demoFiles) {
    warnings.push_back(
        "the demo packages were not found: the demo favourites point at missing files");
  } else {
    // The error_code overloads report failure instead of throwing, so a failed copy becomes a
    // warning. skip_existing leaves any file already in the served folder as it is.
    std::error_code error;
    fs::create_directories(servedFolder, error);
    fs::copy(*demoFiles, servedFolder,
             fs::copy_options::recursive | fs::copy_options::skip_existing, error);
    if (error) warnings.push_back("copying the demo packages failed: " + error.message());
  }
  // Throws StoreError if the demo user already exists. The files are copied first, so they stay in
  // place even when this throws.
  store.AddUser(kDemoUser, password, random);
  // Folders are added before materials because AddMaterial finds a material's folder by name.
  for (const DemoFolder& folder : kFolders)
    store.AddFolder(kDemoUser, OptionalName(folder.parent), folder.name);
  for (const DemoMaterial& material : kMaterials)
    store.AddMaterial(kDemoUser, OptionalName(material.folder), material.name, material.location);
  return warnings;
}

}  // namespace materialserver
