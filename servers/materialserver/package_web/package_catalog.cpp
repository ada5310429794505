// Listing the served packages and reading their titles.
#include "servers/materialserver/package_web/package_catalog.h"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "common/description_file.h"
#include "platform/core/ascii_case.h"
#include "servers/materialserver/package_web/package_size.h"
#include "servers/materialserver/package_web/view_cache.h"

namespace materialserver {

namespace fs = std::filesystem;

// Only a reference to the gate is kept, so the gate must outlive the catalog.
PackageCatalog::PackageCatalog(fs::path servedFolder, fs::path scratchRoot,
                               PackageLibraryGate& library)
    : m_servedFolder(std::move(servedFolder)),
      m_scratchRoot(std::move(scratchRoot)),
      m_library(library) {}

std::vector<ListedPackage> PackageCatalog::List() {
  std::vector<ListedPackage> packages;
  std::error_code error;
  // With skip_permission_denied, unreadable folders are passed over instead of ending the walk
  // with an error.
  fs::recursive_directory_iterator it(m_servedFolder, fs::directory_options::skip_permission_denied,
                                      error);
  // Any error while advancing stops the walk quietly. What was gathered so far is still sorted and
  // returned.
  for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code statusError;
    // Dot-named entries are skipped. For a folder, disable_recursion_pending also keeps the walk
    // out of it.
    if (name.starts_with('.')) {
      if (it->is_directory(statusError)) it.disable_recursion_pending();
      continue;
    }
    // is_symlink is tested first because is_regular_file follows links. A link to a package is
    // therefore left out.
    if (it->is_symlink(statusError) || !it->is_regular_file(statusError)) continue;
    const std::string extension = it->path().extension().string();
    if (!platform::EqualsIgnoringAsciiCase(extension, ".pkg")) continue;
    const std::string relative = it->path().lexically_relative(m_servedFolder).generic_string();
    // For example, `<served>/a/b.pkg` gives "/a/b.pkg", with forward slashes on every platform.
    packages.push_back({"/" + relative, TitleOf(it->path())});
    // The cap applies before sorting. When there are more packages than the cap, which ones are
    // kept follows the walk order, not path order.
    if (packages.size() >= kMaxListed) break;
  }
  std::sort(packages.begin(), packages.end(),
            [](const ListedPackage& a, const ListedPackage& b) { return a.path < b.path; });
  return packages;
}

std::string PackageCatalog::TitleOf(const fs::path& package) {
  std::error_code error;
  const uintmax_t size = fs::file_size(package, error);
  const fs::file_time_type modified = fs::last_write_time(package, error);
  const std::string fileName = package.filename().string();
  // When the size or time cannot be read, the file name is returned and nothing is cached.
  if (error) return fileName;
  fs::path scratch;
  {
    const std::lock_guard lock(m_mutex);
    const auto known = m_known.find(package.string());
    // The cached title is reused only when both the size and the modification time still match.
    if (known != m_known.end() && known->second.size == size && known->second.modified == modified)
      return known->second.title;
    // The process id and a counter taken under the lock keep scratch folders of concurrent calls
    // and processes apart.
    scratch = m_scratchRoot / (".staging-title-" + std::to_string(getpid()) + "-" +
                               std::to_string(++m_scratchCounter));
  }
  std::string title;
  std::string message;
  // A description too large to read for its title is never written out to be read.
  const std::optional<uint64_t> descriptionBytes = DescriptionBytes(package);
  const bool readable = descriptionBytes && *descriptionBytes <= common::kMaxDescriptionBytes;
  if (readable) fs::create_directories(scratch, error);
  if (readable && !error && m_library.ExtractDescription(package, scratch, message)) {
    if (const std::optional<std::string> text =
            common::ReadDescriptionFile(scratch / common::kDescriptionFileName)) {
      title =
          DescriptionTitle(common::DescriptionTextFrom(*text, common::kDescriptionSectionHeader));
    }
  }
  // The scratch folder is removed on every path; an error here is ignored.
  fs::remove_all(scratch, error);
  if (title.empty()) title = fileName;
  const std::lock_guard lock(m_mutex);
  // The file-name fallback is cached too, so a package without a usable description is not
  // extracted again until it changes.
  m_known[package.string()] = {size, modified, title};
  return title;
}

}  // namespace materialserver
