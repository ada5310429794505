// The web view's cache of unpacked packages under FOLDER/view-cache. An entry is keyed by the
// package's content (its size, modification time and SHA-256), so a changed package is unpacked
// again and one that is only requested again is not. The first request of a package unpacks it
// into a staging folder that becomes the entry by one rename, so nothing half-unpacked is ever
// served; requests that arrive meanwhile wait for that one unpack. The cache keeps its total size
// under a bound by dropping the least recently used entries that no request is using.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace materialserver {

// One unpacked package. Immutable once made; the files stay while anyone holds it.
struct CachedView {
  std::string key;
  std::filesystem::path files;  // the members, in their folders
  std::string title;            // after "标题=" in the description section; may be empty
  std::string description;      // the description from "[2.0]" on (UTF-8); may be empty
  std::string entry;            // the entry's file name at the top of `files`; empty when none
  uint64_t bytes = 0;           // the members' total size
  int64_t modifiedSeconds = 0;  // the package's modification time (Unix seconds)
};

enum class ViewStatus {
  kReady,     // `view` is set
  kMissing,   // the package cannot be read
  kFailed,    // the package did not unpack: `message` is the library's message
  kTooLarge,  // unpacked, the package alone exceeds the cache's bound
};

struct ViewOpen {
  ViewStatus status = ViewStatus::kMissing;
  std::shared_ptr<const CachedView> view;
  std::string message;
};

struct ViewCacheStats {
  uint64_t unpacks = 0;  // unpacks started
  uint64_t waits = 0;    // requests that waited for another's unpack
  uint64_t evictions = 0;
  uint64_t bytes = 0;  // total size of the entries now held
  size_t entries = 0;
};

// The title in a description text: after the first "标题=" up to the end of its line, trimmed;
// empty without one.
std::string DescriptionTitle(const std::string& description);

class ViewCache {
 public:
  // Unpacks `package` into the new folder `folder` (the whole package, removed members left out).
  // False with the reason in `message` when it fails; the folder is then dropped.
  using Unpack = std::function<bool(const std::filesystem::path& package,
                                    const std::filesystem::path& folder, std::string& message)>;

  // Takes over the entries left in `root` by an earlier run and removes its unfinished staging
  // folders. `log` gets one line per unpack, failure and eviction.
  ViewCache(std::filesystem::path root, uint64_t maxBytes, Unpack unpack,
            std::function<void(const std::string&)> log = {});
  ~ViewCache();
  ViewCache(const ViewCache&) = delete;
  ViewCache& operator=(const ViewCache&) = delete;

  // The unpacked view of `package` (a real path), unpacking it first when needed. Safe to call
  // from many threads; concurrent first calls for one package unpack it once.
  ViewOpen Open(const std::filesystem::path& package);

  ViewCacheStats Stats() const;

 private:
  struct Stamp;
  struct Build;

  ViewOpen BuildView(const std::filesystem::path& package, const Stamp& stamp);
  std::shared_ptr<CachedView> TakeOver(const std::filesystem::path& folder, const std::string& key);
  // Drops least recently used idle entries until the total fits (the caller holds m_mutex).
  // Returns the folders to remove once the lock is released.
  std::vector<std::filesystem::path> EvictLocked();
  void RemoveFolders(const std::vector<std::filesystem::path>& folders);
  void Log(const std::string& line) const;

  const std::filesystem::path m_root;
  const uint64_t m_maxBytes;
  const Unpack m_unpack;
  const std::function<void(const std::string&)> m_log;

  mutable std::mutex m_mutex;
  std::condition_variable m_buildDone;
  std::map<std::string, std::shared_ptr<Build>> m_builds;              // by package path
  std::map<std::string, std::shared_ptr<const CachedView>> m_entries;  // by key
  std::map<std::string, uint64_t> m_lastUse;                           // by key
  uint64_t m_useClock = 0;
  uint64_t m_folderCounter = 0;
  ViewCacheStats m_stats;
};

}  // namespace materialserver
