// The web view's cache of unpacked packages under FOLDER/view-cache. An entry is keyed by the
// package's content (its size, modification time and SHA-256), so a changed package is unpacked
// again and one that is only requested again is not. The first request of a package reads from
// the package's directory how much it unpacks to, refuses it when that alone exceeds the bound,
// and otherwise makes room before unpacking it into a staging folder that becomes the entry by one
// rename, so nothing half-unpacked is ever served; requests that arrive meanwhile wait for that
// one unpack. Entries being read count against the bound like any other: room is made by dropping
// the least recently used idle entries, a new package may pass the bound only while what is held
// is within it (so by one package at most), and entries over the bound go as soon as their last
// reader lets go.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "servers/materialserver/package_web/package_size.h"

namespace materialserver {

// One unpacked package. Immutable once made; the files stay while anyone holds it.
struct CachedView {
  std::string key;
  std::filesystem::path files;  // the members, in their folders
  std::string title;            // after "标题=" in the description section; may be empty
  std::string description;      // the description from "[2.0]" on (UTF-8); may be empty
  std::string entry;            // the entry's file name at the top of `files`; empty when none
  uint64_t bytes = 0;           // the entry's files, description included, in bytes
  int64_t modifiedSeconds = 0;  // the package's modification time (Unix seconds)
};

enum class ViewStatus {
  kReady,     // `view` is set
  kMissing,   // the package cannot be read
  kFailed,    // the package did not unpack: `message` is the library's message
  kTooLarge,  // unpacked, the package alone exceeds the cache's bound
  kBusy,      // no room: the cache is full of entries being read
};

struct ViewOpen {
  ViewStatus status = ViewStatus::kMissing;
  // The entry stays, and counts as being read, while any copy of this is held.
  std::shared_ptr<const CachedView> view;
  std::string message;
};

struct ViewCacheStats {
  uint64_t unpacks = 0;  // unpacks started
  uint64_t waits = 0;    // requests that waited for another's unpack
  uint64_t evictions = 0;
  uint64_t busy = 0;   // requests answered kBusy
  uint64_t bytes = 0;  // total size of the entries now held
  size_t entries = 0;
  size_t read = 0;  // entries someone holds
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
  // What unpacking a package writes, read before anything is written; nullopt with the reason in
  // `message` when the package cannot be read or would be refused. Unpack must not write more.
  using Measure =
      std::function<std::optional<uint64_t>(const std::filesystem::path& package, std::string&)>;

  // How long a request waits for readers to make room before it is answered kBusy: a reader
  // finishing its download makes room at once.
  static constexpr std::chrono::milliseconds kRoomWait{2000};

  // Takes over the entries left in `root` by an earlier run and removes its unfinished staging
  // folders. `log` gets one line per unpack, failure and eviction.
  ViewCache(std::filesystem::path root, uint64_t maxBytes, Unpack unpack,
            std::function<void(const std::string&)> log = {}, Measure measure = UnpackedBytes,
            std::chrono::milliseconds roomWait = kRoomWait);
  // Every view it handed out must be dropped first.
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
  struct Entry {
    std::shared_ptr<const CachedView> view;
    size_t readers = 0;
    uint64_t lastUse = 0;
  };
  // Entry folders taken out of the cache, still on disk until removed.
  struct Eviction {
    std::vector<std::filesystem::path> folders;
    uint64_t bytes = 0;
  };

  ViewOpen BuildView(const std::filesystem::path& package, const Stamp& stamp);
  // Reserves `bytes` for an unpack, making room first; false when no room came in time.
  bool Reserve(uint64_t bytes);
  // Unpacks into `staging`, writing no more than `needed`; the reason when it fails.
  std::string UnpackStaged(const std::filesystem::path& package, const Stamp& stamp,
                           const std::filesystem::path& staging, uint64_t needed);
  // Gives back the reservation and makes `made`, unpacked in `staging`, the entry under `key`,
  // read by the caller. nullptr when nothing was made or it could not be placed.
  std::shared_ptr<const CachedView> Place(std::shared_ptr<CachedView> made,
                                          const std::filesystem::path& staging,
                                          const std::string& key, uint64_t reserved);
  std::shared_ptr<CachedView> TakeOver(const std::filesystem::path& folder, const std::string& key);
  // The entry's view for one more reader (the caller holds m_mutex).
  std::shared_ptr<const CachedView> ReadLocked(Entry& entry);
  void Release(const std::string& key);
  // Everything on disk or promised: entries, unpacks under way and folders still being removed.
  uint64_t TotalLocked() const { return m_heldBytes + m_reservedBytes + m_removingBytes; }
  // Drops least recently used idle entries while the total plus `wanted` exceeds the bound (the
  // caller holds m_mutex). Hand the result to Remove once the lock is released.
  Eviction EvictLocked(uint64_t wanted = 0);
  void Remove(const Eviction& eviction);
  void Log(const std::string& line) const;

  const std::filesystem::path m_root;
  const uint64_t m_maxBytes;
  const Unpack m_unpack;
  const std::function<void(const std::string&)> m_log;
  const Measure m_measure;
  const std::chrono::milliseconds m_roomWait;

  // One package at a time is read whole for its size.
  std::mutex m_measureMutex;
  mutable std::mutex m_mutex;
  std::condition_variable m_buildDone;
  std::condition_variable m_roomChanged;
  std::map<std::string, std::shared_ptr<Build>> m_builds;  // by package path
  std::map<std::string, Entry> m_entries;                  // by key
  uint64_t m_heldBytes = 0;
  uint64_t m_reservedBytes = 0;
  uint64_t m_removingBytes = 0;
  uint64_t m_roomEvents = 0;  // counts releases and removals, for requests waiting for room
  uint64_t m_useClock = 0;
  uint64_t m_folderCounter = 0;
  ViewCacheStats m_stats;
};

}  // namespace materialserver
