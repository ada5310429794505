// Unpacking packages once for the web view, and keeping the cache bounded.
#include "tools/materialserver/view_cache.h"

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
#include "tools/materialserver/view_paths.h"

namespace materialserver {

namespace fs = std::filesystem;

// What tells one state of a package file from another without reading it.
struct ViewCache::Stamp {
  // The defaulted operator== compares every field, so a difference in any one of them (another
  // file at the path, another size, or either time) makes a new package state.
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  bool operator==(const Stamp&) const = default;
};

// One package state's way into the cache: being unpacked, ready under `key`, or failed.
struct ViewCache::Build {
  // The stamp is const: a Build belongs to exactly one package state, and a changed stamp makes
  // Open put a new Build in m_builds.
  explicit Build(const Stamp& stamp) : stamp(stamp) {}
  enum class State { kBuilding, kReady, kFailed };
  const Stamp stamp;
  State state = State::kBuilding;
  std::string key;                           // kReady
  ViewStatus failure = ViewStatus::kFailed;  // kFailed
  std::string message;                       // kFailed
};

namespace {

constexpr const char* kFilesFolder = "files";
constexpr const char* kStagingPrefix = ".staging-";
constexpr const char* kTrashPrefix = ".trash-";
// HashFile reads in chunks of this size (1 MiB), so a large package is never held in memory whole.
constexpr size_t kHashReadBytes = 1 << 20;

// For example, tv_sec 2 and tv_nsec 5 give 2'000'000'005.
int64_t Nanoseconds(const timespec& time) {
  return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// It is a template so that the private ViewCache::Stamp is named only by the ViewCache members
// that instantiate it.
template <typename StampT>
std::optional<StampT> StampOf(const fs::path& package) {
  struct stat info {};
  // Missing paths and anything that is not a regular file, such as a folder, give nullopt. stat
  // follows symlinks, so a link to a regular file gets a stamp.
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
  bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
  std::vector<unsigned char> buffer(kHashReadBytes);
  // A read error clears ok, end of file (0) leaves it true, and a failed update also stops the
  // loop.
  while (ok) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got < 0) ok = false;
    if (got <= 0) break;
    ok = EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(got)) == 1;
  }
  close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestSize = 0;
  // When the context could not be made, ok is already false, so the final call never runs on a
  // null context.
  if (!ok || EVP_DigestFinal_ex(context.get(), digest, &digestSize) != 1) return std::nullopt;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  // Each byte becomes two digits, high nibble first (0x3c gives "3c"), so SHA-256's 32 bytes give
  // the 64 characters that ModifiedNsOfKey expects.
  for (unsigned int i = 0; i < digestSize; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xF];
  }
  return text;
}

// "<sha-256>-<size>-<modification ns>": names the entry's folder.
std::string KeyOf(const std::string& hash, uint64_t size, int64_t modifiedNs) {
  // For example, size 10 and modifiedNs 5 give "<hash>-10-5".
  return hash + '-' + std::to_string(size) + '-' + std::to_string(modifiedNs);
}

// The modification time in a key; nullopt when `name` is not a key.
std::optional<int64_t> ModifiedNsOfKey(const std::string& name) {
  const size_t first = name.find('-');
  const size_t last = name.rfind('-');
  // The first '-' must sit right after 64 characters, and a second '-' must exist. A name like
  // ".staging-3" fails here because its first '-' is at position 8.
  if (first != 64 || last == first) return std::nullopt;
  // Only the 64 characters before the first '-' are checked for being lower-case hex. The size
  // between the dashes is not parsed.
  if (name.find_first_not_of("0123456789abcdef") < first) return std::nullopt;
  int64_t modifiedNs = 0;
  const char* end = name.data() + name.size();
  // The whole tail after the last '-' must be a number. An empty tail or trailing text fails.
  const auto [at, ec] = std::from_chars(name.data() + last + 1, end, modifiedNs);
  if (ec != std::errc() || at != end) return std::nullopt;
  return modifiedNs;
}

// Counts regular files but skips symlinks, even those that point at regular files. Iteration stops
// at the first directory error and returns the sum so far.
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

// For example, "标题=  My Title \r\nx" gives "My Title".
std::string DescriptionTitle(const std::string& description) {
  const std::string key = "标题=";
  const size_t at = description.find(key);
  if (at == std::string::npos) return {};
  const size_t start = at + key.size();
  // When no line end follows, find_first_of returns npos and min clamps end to the text's size.
  const size_t end = std::min(description.find_first_of("\r\n", start), description.size());
  std::string title = description.substr(start, end - start);
  const size_t first = title.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return title.substr(first, title.find_last_not_of(" \t") - first + 1);
}

// Startup order: make the root, sort its children into leftovers and entries, delete the
// leftovers, adopt the entries, then evict down to maxBytes.
ViewCache::ViewCache(fs::path root, uint64_t maxBytes, Unpack unpack,
                     std::function<void(const std::string&)> log)
    : m_root(std::move(root)),
      m_maxBytes(maxBytes),
      m_unpack(std::move(unpack)),
      m_log(std::move(log)) {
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
  for (const fs::path& leftover : leftovers) fs::remove_all(leftover, error);
  // The folders' times say when each was last used: the oldest is the first to go.
  std::sort(found.begin(), found.end());
  // found is sorted by ascending folder time, so the oldest folder gets the smallest use number
  // and is the first candidate for eviction.
  for (const auto& [time, key] : found) {
    m_entries[key] = TakeOver(m_root / key, key);
    m_lastUse[key] = ++m_useClock;
  }
  // EvictLocked requires m_mutex, so the lock is taken here too.
  const std::lock_guard lock(m_mutex);
  const std::vector<fs::path> evicted = EvictLocked();
  RemoveFolders(evicted);
}

ViewCache::~ViewCache() = default;

// Builds the view from the folder's contents. modifiedSeconds comes from the key: 5'000'000'000 ns
// gives 5, and an unparsable key gives 0.
std::shared_ptr<CachedView> ViewCache::TakeOver(const fs::path& folder, const std::string& key) {
  auto view = std::make_shared<CachedView>();
  view->key = key;
  view->files = folder / kFilesFolder;
  view->modifiedSeconds = ModifiedNsOfKey(key).value_or(0) / 1'000'000'000;
  view->bytes = TotalFileBytes(view->files);
  if (const std::optional<std::string> text =
          common::ReadDescriptionFile(folder / common::kDescriptionFileName)) {
    view->description = common::DescriptionTextFrom(*text, common::kDescriptionSectionHeader);
    view->title = DescriptionTitle(view->description);
    if (const std::optional<std::string> entry = common::DescriptionEntryName(*text))
      view->entry = FindNameIgnoringCase(view->files, *entry);
  }
  return view;
}

ViewOpen ViewCache::Open(const fs::path& package) {
  const std::optional<Stamp> stamp = StampOf<Stamp>(package);
  if (!stamp) return {ViewStatus::kMissing, nullptr, "cannot read the package"};
  const std::string pathKey = package.string();
  std::unique_lock lock(m_mutex);
  for (;;) {
    std::shared_ptr<Build> build = m_builds[pathKey];
    // A Build is reused only for the same stamp, and a ready one only while its entry is still
    // held. An evicted entry falls through and is unpacked again.
    const bool current = build && build->stamp == *stamp &&
                         (build->state != Build::State::kReady || m_entries.contains(build->key));
    if (!current) break;
    if (build->state == Build::State::kBuilding) {
      ++m_stats.waits;
      // The wait releases m_mutex, so the building thread can take it to publish its result.
      m_buildDone.wait(lock, [&] { return build->state != Build::State::kBuilding; });
      continue;  // the entry may have gone again before this thread woke
    }
    // A failure is kept for its stamp, so an unchanged bad package returns the same result without
    // another unpack.
    if (build->state == Build::State::kFailed) return {build->failure, nullptr, build->message};
    m_lastUse[build->key] = ++m_useClock;
    return {ViewStatus::kReady, m_entries[build->key], {}};
  }
  // This thread makes the entry; later callers for this package state wait for it.
  auto build = std::make_shared<Build>(*stamp);
  // Published before unlocking, so any caller arriving during the unpack sees kBuilding and waits
  // instead of unpacking too.
  m_builds[pathKey] = build;
  lock.unlock();
  ViewOpen opened;
  try {
    opened = BuildView(package, *stamp);
  } catch (const std::exception& e) {
    // Waiters must never be left waiting for a build that stopped.
    opened = {ViewStatus::kFailed, nullptr, e.what()};
  }
  lock.lock();
  std::vector<fs::path> evicted;
  if (opened.status == ViewStatus::kReady) {
    // try_emplace keeps an entry that is already there, and the next line swaps in the stored
    // pointer, so every caller shares one view per key.
    m_entries.try_emplace(opened.view->key, opened.view);
    opened.view = m_entries[opened.view->key];
    m_lastUse[opened.view->key] = ++m_useClock;
    build->key = opened.view->key;
    build->state = Build::State::kReady;
    // The new entry is held by opened.view as well as the map, so its use_count above 1 keeps it
    // out of this eviction.
    evicted = EvictLocked();
  } else {
    build->failure = opened.status;
    build->message = opened.message;
    build->state = Build::State::kFailed;
  }
  // notify_all wakes waiters for every path, and each one rechecks its own Build.
  m_buildDone.notify_all();
  lock.unlock();
  // Folders are deleted after unlocking, so slow removal does not block other Open calls.
  RemoveFolders(evicted);
  return opened;
}

ViewOpen ViewCache::BuildView(const fs::path& package, const Stamp& stamp) {
  // Hashing runs without the lock, so other packages can be opened in parallel.
  const std::optional<std::string> hash = HashFile(package);
  if (!hash) return {ViewStatus::kMissing, nullptr, "cannot read the package"};
  const std::string key = KeyOf(*hash, stamp.size, stamp.modifiedNs);
  fs::path staging;
  {
    const std::lock_guard lock(m_mutex);
    if (const auto known = m_entries.find(key); known != m_entries.end()) {
      std::error_code error;
      // The same content is already cached, possibly under another path. Touching the folder time
      // makes the next startup rank it as recently used.
      fs::last_write_time(m_root / key, fs::file_time_type::clock::now(), error);
      return {ViewStatus::kReady, known->second, {}};
    }
    // The counter gives each unpack its own staging folder, even for the same key.
    staging = m_root / (kStagingPrefix + std::to_string(++m_folderCounter));
    ++m_stats.unpacks;
  }
  const auto started = std::chrono::steady_clock::now();
  std::error_code error;
  fs::remove_all(staging, error);
  fs::create_directories(staging / kFilesFolder, error);
  std::string message;
  const auto fail = [&](ViewStatus status, std::string text) -> ViewOpen {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    Log("view: " + package.string() + ": " + text);
    return {status, nullptr, std::move(text)};
  };
  if (error) return fail(ViewStatus::kFailed, "cannot make the cache folder: " + error.message());
  if (!m_unpack(package, staging / kFilesFolder, message))
    return fail(ViewStatus::kFailed, message);
  // The package is stamped again after unpacking. Any change means the hash and the unpacked files
  // may not belong to the same content.
  if (StampOf<Stamp>(package) != stamp)
    return fail(ViewStatus::kFailed, "the package changed while it was unpacked");
  // The description is the package's, not a member to serve.
  fs::rename(staging / kFilesFolder / common::kDescriptionFileName,
             staging / common::kDescriptionFileName, error);
  std::shared_ptr<CachedView> view = TakeOver(staging, key);
  if (view->bytes > m_maxBytes) {
    // bytes >> 20 rounds down to whole MB, so 3'145'728 bytes print as 3.
    return fail(ViewStatus::kTooLarge, "unpacked, the package needs " +
                                           std::to_string(view->bytes >> 20) +
                                           " MB, more than the view cache holds");
  }
  {
    const std::lock_guard lock(m_mutex);
    // Checked again under the lock, because another thread may have placed this key while this one
    // unpacked.
    if (const auto known = m_entries.find(key); known != m_entries.end()) {
      fs::remove_all(staging, error);  // the same content came in under another path meanwhile
      return {ViewStatus::kReady, known->second, {}};
    }
    // Both removal and rename happen under the lock, so no other thread can place this key between
    // them.
    fs::remove_all(m_root / key, error);  // not an entry, so not in use: a leftover
    fs::rename(staging, m_root / key, error);
  }
  if (error) return fail(ViewStatus::kFailed, "cannot place the cache folder: " + error.message());
  // Made again so that files points into the final folder rather than the staging one that was
  // just renamed.
  view = TakeOver(m_root / key, key);
  const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
  Log("view: unpacked " + package.string() + " (" + std::to_string(view->bytes) + " bytes, " +
      std::to_string(elapsedMs) + " ms)");
  return {ViewStatus::kReady, view, {}};
}

// Sums the sizes, then repeatedly picks the idle entry with the smallest use number, until the
// total fits or no idle entry is left.
std::vector<fs::path> ViewCache::EvictLocked() {
  uint64_t total = 0;
  for (const auto& [key, view] : m_entries) total += view->bytes;
  std::vector<fs::path> evicted;
  while (total > m_maxBytes) {
    auto oldest = m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
      // The map itself holds one reference, so a count above 1 means a returned view is still
      // alive.
      if (it->second.use_count() > 1) continue;  // a request is serving from it
      if (oldest == m_entries.end() || m_lastUse[it->first] < m_lastUse[oldest->first]) oldest = it;
    }
    // Every remaining entry is in use, so the total may stay above the bound until a later
    // eviction.
    if (oldest == m_entries.end()) break;
    total -= oldest->second->bytes;
    // Renamed at once, so a new unpack of the same content finds its name free.
    const fs::path trash = m_root / (kTrashPrefix + std::to_string(++m_folderCounter));
    std::error_code error;
    fs::rename(m_root / oldest->first, trash, error);
    // When the rename fails, the folder is queued under its own name instead.
    evicted.push_back(error ? m_root / oldest->first : trash);
    Log("view: dropped " + oldest->first + " from the cache (" +
        std::to_string(oldest->second->bytes) + " bytes)");
    // The Build in m_builds is kept. A later Open finds its key missing and unpacks again.
    m_lastUse.erase(oldest->first);
    m_entries.erase(oldest);
    ++m_stats.evictions;
  }
  m_stats.bytes = total;
  m_stats.entries = m_entries.size();
  return evicted;
}

void ViewCache::RemoveFolders(const std::vector<fs::path>& folders) {
  for (const fs::path& folder : folders) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
}

// Returns a copy taken under the lock, so counters that were updated together read consistently.
ViewCacheStats ViewCache::Stats() const {
  const std::lock_guard lock(m_mutex);
  return m_stats;
}

void ViewCache::Log(const std::string& line) const {
  if (m_log) m_log(line);
}

}  // namespace materialserver
