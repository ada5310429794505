// Unpacking packages once for the web view, and keeping the cache bounded.
#include "servers/materialserver/package_web/view_cache.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <optional>
#include <vector>

#include "common/description_file.h"
#include "servers/materialserver/package_web/view_paths.h"

namespace materialserver {

namespace fs = std::filesystem;

// What tells one state of a package file from another without reading it.
struct ViewCache::Stamp {
  // With the inode and device, a package replaced by another file at the same path gets a new
  // stamp even when its size and times match.
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  // The status-change time moves on any rewrite or metadata change and cannot be set back by a
  // program, so a rewrite that restores the modification time still yields a new stamp.
  int64_t changedNs = 0;
  // All five fields take part, so any difference makes Open treat the package as a new state and
  // build again.
  bool operator==(const Stamp&) const = default;
};

// One package state's way into the cache: being unpacked, ready under `key`, or failed.
struct ViewCache::Build {
  // Built by Open under m_mutex; state, key, failure and message are only changed there, under the
  // same lock, before m_buildDone wakes the waiters.
  explicit Build(const Stamp& stamp) : stamp(stamp) {}
  enum class State { kBuilding, kReady, kFailed };
  const Stamp stamp;
  State state = State::kBuilding;
  std::string key;                           // kReady
  ViewStatus failure = ViewStatus::kFailed;  // kFailed
  std::string message;                       // kFailed
};

namespace {

// Members are unpacked into this subfolder of each entry folder; the description file sits beside
// it, outside what is served.
constexpr const char* kFilesFolder = "files";
// Folders with these prefixes are never entries; the constructor deletes any that a stopped run
// left behind.
constexpr const char* kStagingPrefix = ".staging-";
constexpr const char* kTrashPrefix = ".trash-";
constexpr size_t kHashReadBytes = 1 << 20;

int64_t Nanoseconds(const timespec& time) {
  // Example: 2 s and 5 ns give 2000000005.
  return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Templated so that this free helper can fill the class's private Stamp, which only the calling
// member names.
template <typename StampT>
std::optional<StampT> StampOf(const fs::path& package) {
  struct stat info {};
  // A missing path, a failed stat or a non-regular file such as a directory all give nullopt,
  // which Open answers with kMissing.
  if (stat(package.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  StampT stamp;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = static_cast<uint64_t>(info.st_size);
  stamp.modifiedNs = Nanoseconds(info.st_mtim);
  stamp.changedNs = Nanoseconds(info.st_ctim);
  return stamp;
}

// The SHA-256 of the file as lower-case hex; nullopt when it cannot be read.
std::optional<std::string> HashFile(const fs::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  // A failed allocation or init clears ok, so the loop is skipped and the final step is never
  // reached with a null context.
  bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
  std::vector<unsigned char> buffer(kHashReadBytes);
  while (ok) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    // A negative read marks a failure; zero, the end of the file, only ends the loop.
    if (got < 0) ok = false;
    if (got <= 0) break;
    ok = EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(got)) == 1;
  }
  close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestSize = 0;
  if (!ok || EVP_DigestFinal_ex(context.get(), digest, &digestSize) != 1) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  // Each byte becomes two digits, high half first (0x3f gives "3f"), so a 32-byte digest gives the
  // 64 characters that ModifiedNsOfKey expects before the first dash.
  for (unsigned int i = 0; i < digestSize; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xF];
  }
  return text;
}

// "<sha-256>-<size>-<modification ns>": names the entry's folder.
std::string KeyOf(const std::string& hash, uint64_t size, int64_t modifiedNs) {
  // Example: hash H, 1024 bytes and 1700000000123456789 ns give "H-1024-1700000000123456789".
  return hash + '-' + std::to_string(size) + '-' + std::to_string(modifiedNs);
}

// The modification time in a key; nullopt when `name` is not a key.
std::optional<int64_t> ModifiedNsOfKey(const std::string& name) {
  const size_t first = name.find('-');
  const size_t last = name.rfind('-');
  // The hash part must be exactly 64 characters, and there must be a second dash before the time.
  if (first != 64 || last == first) return std::nullopt;
  // A position below `first` means a character other than lower-case hex inside the hash part.
  if (name.find_first_not_of("0123456789abcdef") < first) return std::nullopt;
  int64_t modifiedNs = 0;
  const char* end = name.data() + name.size();
  const auto [at, ec] = std::from_chars(name.data() + last + 1, end, modifiedNs);
  // Trailing characters after the number reject the name, so "H-1024-17x" is not a key.
  if (ec != std::errc() || at != end) return std::nullopt;
  return modifiedNs;
}

// Counts only regular files that are not symlinks; a directory error ends the walk with the bytes
// counted so far.
uint64_t TotalFileBytes(const fs::path& folder) {
  uint64_t total = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code sizeError;
    if (it->is_regular_file(sizeError) && !it->is_symlink(sizeError))
      total += it->file_size(sizeError);
  }
  return total;
}

}  // namespace

std::string DescriptionTitle(const std::string& description) {
  const std::string key = "标题=";
  const size_t at = description.find(key);
  if (at == std::string::npos) return {};
  const size_t start = at + key.size();
  // With no line break after the key, find_first_of gives npos and min clips the end to the text's
  // size.
  const size_t end = std::min(description.find_first_of("\r\n", start), description.size());
  std::string title = description.substr(start, end - start);
  const size_t first = title.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  // Example: "标题=  Foo\t\r\n" yields "Foo" once the spaces and tab on both sides are cut.
  return title.substr(first, title.find_last_not_of(" \t") - first + 1);
}

// A directory error stops the scan early, and the folders not yet seen are neither taken over nor
// cleared.
ViewCache::ViewCache(fs::path root, uint64_t maxBytes, Unpack unpack,
                     std::function<void(const std::string&)> log, Measure measure,
                     std::chrono::milliseconds roomWait)
    : m_root(std::move(root)),
      m_maxBytes(maxBytes),
      m_unpack(std::move(unpack)),
      m_log(std::move(log)),
      m_measure(std::move(measure)),
      m_roomWait(roomWait) {
  std::error_code error;
  fs::create_directories(m_root, error);
  std::vector<std::pair<fs::file_time_type, std::string>> found;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(m_root, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(kStagingPrefix) || name.starts_with(kTrashPrefix)) {
      leftovers.push_back(it->path());
    } else if (ModifiedNsOfKey(name) && fs::is_directory(it->path() / kFilesFolder, error)) {
      found.emplace_back(fs::last_write_time(it->path(), error), name);
    }
  }
  // Leftovers are deleted before anything is counted, so their bytes never reach the totals.
  for (const fs::path& leftover : leftovers) fs::remove_all(leftover, error);
  // The folders' times say when each was last used: the oldest is the first to go.
  std::sort(found.begin(), found.end());
  std::unique_lock lock(m_mutex);
  for (const auto& [time, key] : found) {
    // The use clock is assigned in sorted time order, so the oldest folder gets the lowest lastUse
    // and is evicted first.
    Entry& entry = m_entries[key];
    entry.view = TakeOver(m_root / key, key);
    entry.lastUse = ++m_useClock;
    m_heldBytes += entry.view->bytes;
  }
  // Evicts at once when what was found exceeds a smaller bound than the last run had.
  const Eviction evicted = EvictLocked();
  lock.unlock();
  Remove(evicted);
}

ViewCache::~ViewCache() = default;

// Used at startup on final entry folders and after an unpack on the staging folder; Place later
// repoints files to the final folder.
std::shared_ptr<CachedView> ViewCache::TakeOver(const fs::path& folder, const std::string& key) {
  auto view = std::make_shared<CachedView>();
  view->key = key;
  view->files = folder / kFilesFolder;
  // Nanoseconds to whole seconds; a name that is not a key gives 0.
  view->modifiedSeconds = ModifiedNsOfKey(key).value_or(0) / 1'000'000'000;
  view->bytes = TotalFileBytes(folder);
  if (const std::optional<std::string> text =
          common::ReadDescriptionFile(folder / common::kDescriptionFileName)) {
    view->description = common::DescriptionTextFrom(*text, common::kDescriptionSectionHeader);
    view->title = DescriptionTitle(view->description);
    if (const std::optional<std::string> entry = common::DescriptionEntryName(*text))
      view->entry = FindNameIgnoringCase(view->files, *entry);
  }
  return view;
}

// A positive readers count keeps EvictLocked from choosing the entry; lastUse makes it the newest
// for LRU.
std::shared_ptr<const CachedView> ViewCache::ReadLocked(Entry& entry) {
  ++entry.readers;
  entry.lastUse = ++m_useClock;
  std::shared_ptr<const CachedView> view = entry.view;
  // The copy handed out gives its reader's hold back when its last copy goes.
  return std::shared_ptr<const CachedView>(view.get(),
                                           [this, view](const CachedView*) { Release(view->key); });
}

// The entry may now be idle and over the bound, so eviction runs here; bumping m_roomEvents wakes
// requests waiting in Reserve.
void ViewCache::Release(const std::string& key) {
  std::unique_lock lock(m_mutex);
  if (const auto it = m_entries.find(key); it != m_entries.end() && it->second.readers > 0)
    --it->second.readers;
  const Eviction evicted = EvictLocked();
  ++m_roomEvents;
  lock.unlock();
  m_roomChanged.notify_all();
  Remove(evicted);
}

// Path-keyed builds make concurrent first calls for one package share one unpack; the content key
// in BuildView then shares entries across paths.
ViewOpen ViewCache::Open(const fs::path& package) {
  const std::optional<Stamp> stamp = StampOf<Stamp>(package);
  if (!stamp) return {ViewStatus::kMissing, nullptr, "cannot read the package"};
  const std::string pathKey = package.string();
  std::unique_lock lock(m_mutex);
  bool waited = false;
  for (;;) {
    // operator[] leaves an empty pointer for a path not seen before, which counts as not current.
    std::shared_ptr<Build> build = m_builds[pathKey];
    // A ready build whose entry has since been evicted is stale, so the package is built again.
    const bool current = build && build->stamp == *stamp &&
                         (build->state != Build::State::kReady || m_entries.contains(build->key));
    if (!current) break;
    if (build->state == Build::State::kBuilding) {
      ++m_stats.waits;
      // Waiting releases m_mutex, so other packages are served while this one unpacks.
      m_buildDone.wait(lock, [&] { return build->state != Build::State::kBuilding; });
      waited = true;
      continue;  // the entry may have gone again before this thread woke
    }
    if (build->state == Build::State::kFailed) {
      // Room may have come since a request found none, unless this one waited that out too.
      if (build->failure == ViewStatus::kBusy && !waited) break;
      return {build->failure, nullptr, build->message};
    }
    // The current check above ensures the key is in m_entries, so operator[] does not insert here.
    return {ViewStatus::kReady, ReadLocked(m_entries[build->key]), {}};
  }
  // This thread makes the entry; later callers for this package state wait for it.
  auto build = std::make_shared<Build>(*stamp);
  // Replacing the map slot does not strand the earlier build's waiters: each holds its own pointer
  // to that Build.
  m_builds[pathKey] = build;
  // The unpack runs without m_mutex; only short bookkeeping steps inside BuildView take it again.
  lock.unlock();
  ViewOpen opened;
  try {
    opened = BuildView(package, *stamp);
  } catch (const std::exception& e) {
    // Waiters must never be left waiting for a build that stopped.
    opened = {ViewStatus::kFailed, nullptr, e.what()};
  }
  lock.lock();
  if (opened.status == ViewStatus::kReady) {
    build->key = opened.view->key;
    build->state = Build::State::kReady;
  } else {
    build->failure = opened.status;
    build->message = opened.message;
    build->state = Build::State::kFailed;
    // Only a build's own answer is counted; waiters repeating a kBusy failure are not counted
    // again.
    if (opened.status == ViewStatus::kBusy) ++m_stats.busy;
  }
  lock.unlock();
  // Notifying after the unlock lets the woken waiters take m_mutex at once.
  m_buildDone.notify_all();
  return opened;
}

// The hash makes the key, so a package unchanged in content but requested under another path finds
// the existing entry.
ViewOpen ViewCache::BuildView(const fs::path& package, const Stamp& stamp) {
  const std::optional<std::string> hash = HashFile(package);
  if (!hash) return {ViewStatus::kMissing, nullptr, "cannot read the package"};
  const std::string key = KeyOf(*hash, stamp.size, stamp.modifiedNs);
  {
    const std::lock_guard lock(m_mutex);
    if (const auto known = m_entries.find(key); known != m_entries.end()) {
      std::error_code error;
      // The constructor orders folders by this time, so a hit here keeps the entry among the
      // newest after a restart.
      fs::last_write_time(m_root / key, fs::file_time_type::clock::now(), error);
      return {ViewStatus::kReady, ReadLocked(known->second), {}};
    }
  }
  const auto fail = [&](ViewStatus status, std::string text) -> ViewOpen {
    Log("view: " + package.string() + ": " + text);
    return {status, nullptr, std::move(text)};
  };
  std::string message;
  std::optional<uint64_t> needed;
  {
    const std::lock_guard lock(m_measureMutex);
    needed = m_measure(package, message);
  }
  if (!needed) return fail(ViewStatus::kFailed, message);
  if (*needed > m_maxBytes) {
    return fail(ViewStatus::kTooLarge, "unpacked, the package needs " +
                                           std::to_string((*needed + (1 << 20) - 1) >> 20) +
                                           " MB, more than the view cache holds");
  }
  if (!Reserve(*needed))
    return fail(ViewStatus::kBusy, "the view cache is full of packages being read");

  fs::path staging;
  {
    const std::lock_guard lock(m_mutex);
    // The counter restarts with each run, which cannot collide because the constructor has already
    // deleted every staging folder.
    staging = m_root / (kStagingPrefix + std::to_string(++m_folderCounter));
    ++m_stats.unpacks;
  }
  const auto started = std::chrono::steady_clock::now();
  std::shared_ptr<CachedView> made;
  std::error_code ignored;
  try {
    message = UnpackStaged(package, stamp, staging, *needed);
    // An empty message means success; only then is a view made from the staging folder.
    if (message.empty()) made = TakeOver(staging, key);
  } catch (...) {
    fs::remove_all(staging, ignored);
    // Place with no view only returns the reservation and wakes waiters for room; rethrowing
    // leaves the answer to the catch in Open.
    Place(nullptr, staging, key, *needed);  // gives the reservation back
    throw;
  }
  std::shared_ptr<const CachedView> view = Place(std::move(made), staging, key, *needed);
  // After a successful rename the staging folder no longer exists; otherwise this clears the
  // partial or unused unpack.
  fs::remove_all(staging, ignored);  // whatever did not become the entry
  if (!view)
    return fail(ViewStatus::kFailed, message.empty() ? "cannot place the cache folder" : message);
  const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
  Log("view: unpacked " + package.string() + " (" + std::to_string(view->bytes) + " bytes, " +
      std::to_string(elapsedMs) + " ms)");
  return {ViewStatus::kReady, std::move(view), {}};
}

std::string ViewCache::UnpackStaged(const fs::path& package, const Stamp& stamp,
                                    const fs::path& staging, uint64_t needed) {
  std::error_code error;
  // Clears anything under the same staging name before creating the files folder.
  fs::remove_all(staging, error);
  fs::create_directories(staging / kFilesFolder, error);
  if (error) return "cannot make the cache folder: " + error.message();
  std::string message;
  if (!m_unpack(package, staging / kFilesFolder, message))
    return message.empty() ? "the package did not unpack" : message;
  // Without this check the key, made from the stamp taken before unpacking, could name content
  // that no longer matches the files.
  if (StampOf<Stamp>(package) != stamp) return "the package changed while it was unpacked";
  // The description is the package's, not a member to serve.
  fs::rename(staging / kFilesFolder / common::kDescriptionFileName,
             staging / common::kDescriptionFileName, error);
  // The description moved out of files still counts, since TotalFileBytes walks the whole staging
  // folder.
  if (TotalFileBytes(staging) > needed) return "the package unpacked to more than it says";
  return {};
}

std::shared_ptr<const CachedView> ViewCache::Place(std::shared_ptr<CachedView> made,
                                                   const fs::path& staging, const std::string& key,
                                                   uint64_t reserved) {
  std::unique_lock lock(m_mutex);
  // The reservation is returned and the entry's bytes are added under one lock, so waiters never
  // see the bytes counted twice or missing.
  m_reservedBytes -= reserved;
  std::shared_ptr<const CachedView> view;
  if (const auto known = m_entries.find(key); known != m_entries.end()) {
    // The same content came in under another path meanwhile.
    if (made) view = ReadLocked(known->second);
  } else if (made) {
    std::error_code error;
    fs::remove_all(m_root / key, error);  // not an entry, so not in use: a leftover
    fs::rename(staging, m_root / key, error);
    if (!error) {
      // The view was made from the staging path; after the rename its files live under the key
      // folder.
      made->files = m_root / key / kFilesFolder;
      Entry& entry = m_entries[key];
      entry.view = std::move(made);
      m_heldBytes += entry.view->bytes;
      view = ReadLocked(entry);
    }
  }
  const Eviction evicted = EvictLocked();
  ++m_roomEvents;
  lock.unlock();
  m_roomChanged.notify_all();
  Remove(evicted);
  return view;
}

// Loops until the reservation fits or the deadline passes; each pass first evicts idle entries for
// `bytes`.
bool ViewCache::Reserve(uint64_t bytes) {
  const auto deadline = std::chrono::steady_clock::now() + m_roomWait;
  std::unique_lock lock(m_mutex);
  for (;;) {
    const Eviction evicted = EvictLocked(bytes);
    if (!evicted.folders.empty()) {
      // The room counts once the folders are gone from the disk.
      lock.unlock();
      // Removal runs unlocked and then the check repeats, since other threads may have changed the
      // totals.
      Remove(evicted);
      lock.lock();
      continue;
    }
    // What is left is being read or unpacked: a package may go over the bound only while the
    // rest is within it.
    if (TotalLocked() <= m_maxBytes) {
      // Example: a bound of 100 with 90 held by readers lets a 30-byte reservation through (total
      // 120); the next waits until the total falls to 100 or below.
      m_reservedBytes += bytes;
      return true;
    }
    const uint64_t seen = m_roomEvents;
    // A wake with no new room event, or the deadline passing, leaves the predicate false; false
    // here becomes kBusy.
    if (!m_roomChanged.wait_until(lock, deadline, [&] { return m_roomEvents != seen; }))
      return false;
  }
}

// A linear scan each round finds the idle entry with the smallest lastUse; entries with readers
// are never chosen.
ViewCache::Eviction ViewCache::EvictLocked(uint64_t wanted) {
  Eviction evicted;
  // What this call takes out is as good as gone: its caller removes it before counting on room.
  while (TotalLocked() - evicted.bytes + wanted > m_maxBytes) {
    auto oldest = m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
      if (it->second.readers > 0) continue;
      if (oldest == m_entries.end() || it->second.lastUse < oldest->second.lastUse) oldest = it;
    }
    // When every entry is being read, eviction stops and the total may stay over the bound.
    if (oldest == m_entries.end()) break;
    const uint64_t bytes = oldest->second.view->bytes;
    // Renamed at once, so a new unpack of the same content finds its name free.
    const fs::path trash = m_root / (kTrashPrefix + std::to_string(++m_folderCounter));
    std::error_code error;
    fs::rename(m_root / oldest->first, trash, error);
    // If the rename fails, the original folder is removed under its own name instead.
    evicted.folders.push_back(error ? m_root / oldest->first : trash);
    evicted.bytes += bytes;
    Log("view: dropped " + oldest->first + " from the cache (" + std::to_string(bytes) + " bytes)");
    m_heldBytes -= bytes;
    // The bytes move from held to removing, so TotalLocked stays the same until Remove finishes
    // deleting them.
    m_removingBytes += bytes;
    m_entries.erase(oldest);
    ++m_stats.evictions;
  }
  return evicted;
}

// Called without m_mutex, because deleting folders can take long; only the bookkeeping afterwards
// takes the lock.
void ViewCache::Remove(const Eviction& eviction) {
  if (eviction.folders.empty()) return;
  for (const fs::path& folder : eviction.folders) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  {
    const std::lock_guard lock(m_mutex);
    m_removingBytes -= eviction.bytes;
    ++m_roomEvents;
  }
  m_roomChanged.notify_all();
}

ViewCacheStats ViewCache::Stats() const {
  const std::lock_guard lock(m_mutex);
  ViewCacheStats stats = m_stats;
  // Reports only held entries; reserved and removing bytes are left out.
  stats.bytes = m_heldBytes;
  stats.entries = m_entries.size();
  for (const auto& [key, entry] : m_entries) stats.read += entry.readers > 0 ? 1 : 0;
  return stats;
}

void ViewCache::Log(const std::string& line) const {
  if (m_log) m_log(line);
}

}  // namespace materialserver
