// The view cache with a stand-in unpacker: one unpack per package content, waiting instead of
// unpacking twice, rebuilding a changed package, failures that leave nothing; and with the real
// one: the size bound, with packages being read counted against it.
#include "servers/materialserver/package_web/view_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "pkg/tests/package_fixture.h"
#include "servers/materialserver/package_web/package_library_gate.h"
#include "testing/temp_dir.h"

namespace materialserver {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// The entry named here is lower case while FakeUnpack writes INDEX.HTM, so opening a view tests
// the case-insensitive entry lookup. The title value carries spaces that the view trims to "春晓",
// and the text from [2.0] on becomes the view's description.
const std::string kFakeDescription =
    "[Options]\r\nMain.Entry=index.htm\r\n[2.0]\r\n学科=语文\r\n标题= 春晓 \r\n";

// "Unpacks" a package by writing its text as index.htm, with a description naming that entry,
// unless the text starts with "bad".
bool FakeUnpack(const fs::path& package, const fs::path& folder, std::string& message) {
  const std::string text = ReadFileBytes(package);
  // The failing path writes a member before it reports failure, so the tests can check that a
  // failed unpack's staging folder is removed with whatever it holds.
  if (text.starts_with("bad")) {
    WriteFileBytes(folder / "half.htm", "half");
    message = "Not a PKG File or File Error!";
    return false;
  }
  WriteFileBytes(folder / "INDEX.HTM", text);
  WriteFileBytes(folder / "pkg.spn", kFakeDescription);
  return true;
}

// What FakeUnpack writes for a package of `textBytes`.
uint64_t FakeSize(size_t textBytes) { return textBytes + kFakeDescription.size(); }

// The fake measure predicts the unpacked size from the package size and never fails, so it leaves
// the message untouched. For example, a 100-byte package gives 100 plus the description's length.
std::optional<uint64_t> FakeMeasure(const fs::path& package, std::string&) {
  return FakeSize(fs::file_size(package));
}

// Bytes of the regular files below root: what the cache holds on disk, leftovers included.
uint64_t BytesBelow(const fs::path& root) {
  // The walk is recursive and counts every regular file, staging leftovers included, so it checks
  // the disk against the bound independently of Stats().
  uint64_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) total += entry.file_size();
  return total;
}

// The folders under the cache root, leftovers included.
std::vector<std::string> FoldersIn(const fs::path& root) {
  std::vector<std::string> names;
  // Only the file names are kept, and they are sorted so that comparisons with an expected vector
  // do not depend on directory order.
  for (const auto& entry : fs::directory_iterator(root)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Packages live under m_temp/www and the cache root is m_temp/cache. m_unpacks is atomic because
// an unpack may run on several threads at once.
class ViewCacheTest : public ::testing::Test {
 protected:
  fs::path Package(const std::string& name, const std::string& text) {
    const fs::path path = m_temp / "www" / name;
    WriteFileBytes(path, text);
    return path;
  }
  fs::path Root() const { return m_temp / "cache"; }
  // The returned unpack captures this, so the fixture must outlive any cache built with it.
  ViewCache::Unpack CountingUnpack() {
    return [this](const fs::path& package, const fs::path& folder, std::string& message) {
      ++m_unpacks;
      return FakeUnpack(package, folder, message);
    };
  }
  // Tests that check room waiting pass a roomWait of zero, so Open answers kBusy at once instead
  // of waiting.
  std::unique_ptr<ViewCache> FakeCache(uint64_t maxBytes,
                                       std::chrono::milliseconds roomWait = ViewCache::kRoomWait) {
    return std::make_unique<ViewCache>(Root(), maxBytes, CountingUnpack(), nullptr, FakeMeasure,
                                       roomWait);
  }

  TempDir m_temp;
  std::atomic<int> m_unpacks{0};
  // m_cache is declared last, so it is destroyed first: before m_unpacks, which its unpack
  // touches, and before m_temp removes the folders.
  std::unique_ptr<ViewCache> m_cache;
};

// A bound of 1 MiB is far above what this package unpacks to, so nothing is evicted.
TEST_F(ViewCacheTest, UnpacksOncePerContentAndReadsTitleEntryAndDescription) {
  ViewCache& cache = *(m_cache = FakeCache(1 << 20));
  const fs::path package = Package("a.pkg", "<p>hello</p>");
  const ViewOpen first = cache.Open(package);
  ASSERT_EQ(first.status, ViewStatus::kReady) << first.message;
  const ViewOpen second = cache.Open(package);
  ASSERT_EQ(second.status, ViewStatus::kReady);
  EXPECT_EQ(m_unpacks, 1);
  // A cache hit hands out the same shared view object, not a new copy.
  EXPECT_EQ(second.view, first.view);
  EXPECT_EQ(first.view->title, "春晓");
  EXPECT_EQ(first.view->entry, "INDEX.HTM");  // found without regard to letter case
  EXPECT_EQ(first.view->description, "[2.0]\r\n学科=语文\r\n标题= 春晓 \r\n");
  EXPECT_EQ(ReadFileBytes(first.view->files / "INDEX.HTM"), "<p>hello</p>");
  // The description is not one of the members served.
  EXPECT_FALSE(fs::exists(first.view->files / "pkg.spn"));
  // Exactly one folder, named by the key, remains; no staging folder is left behind after a
  // successful unpack.
  EXPECT_EQ(FoldersIn(Root()), std::vector<std::string>{first.view->key});
  // The key starts with 64 lowercase hex digits, which the next test shows change with the package
  // content.
  EXPECT_EQ(first.view->key.substr(0, 64).find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(ViewCacheTest, ChangedPackageIsUnpackedAgain) {
  ViewCache& cache = *(m_cache = FakeCache(1 << 20));
  const fs::path package = Package("a.pkg", "old");
  const ViewOpen before = cache.Open(package);
  ASSERT_EQ(before.status, ViewStatus::kReady);
  // Same size, same modification time: only the content (and the change time) differ.
  const fs::file_time_type modified = fs::last_write_time(package);
  WriteFileBytes(package, "new");
  fs::last_write_time(package, modified);
  const ViewOpen after = cache.Open(package);
  ASSERT_EQ(after.status, ViewStatus::kReady);
  EXPECT_EQ(m_unpacks, 2);
  EXPECT_NE(after.view->key, before.view->key);
  EXPECT_EQ(ReadFileBytes(after.view->files / "INDEX.HTM"), "new");
}

// Two threads open the same package at once. The unpack spins until Stats().waits is nonzero,
// which proves the second Open waited for this unpack instead of running its own.
TEST_F(ViewCacheTest, ConcurrentFirstRequestsWaitForOneUnpack) {
  // The unpack reads cache by reference, so cache is declared first and assigned before any thread
  // calls Open.
  std::unique_ptr<ViewCache> cache;
  std::atomic<bool> sawWaiter{false};
  cache = std::make_unique<ViewCache>(
      Root(), 1 << 20,
      [&](const fs::path& package, const fs::path& folder, std::string& message) {
        ++m_unpacks;
        // Hold the unpack until the other request waits for it (or give up after 10 s).
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The 10-second limit stops a cache that never records a wait from hanging the test;
        // sawWaiter then stays false and the test fails.
        while (cache->Stats().waits == 0 && std::chrono::steady_clock::now() < limit)
          std::this_thread::yield();
        sawWaiter = cache->Stats().waits == 1;
        return FakeUnpack(package, folder, message);
      },
      nullptr, FakeMeasure);
  const fs::path package = Package("a.pkg", "shared");
  ViewOpen results[2];
  std::thread first([&] { results[0] = cache->Open(package); });
  std::thread second([&] { results[1] = cache->Open(package); });
  first.join();
  second.join();
  EXPECT_TRUE(sawWaiter);
  EXPECT_EQ(m_unpacks, 1);
  ASSERT_EQ(results[0].status, ViewStatus::kReady);
  ASSERT_EQ(results[1].status, ViewStatus::kReady);
  EXPECT_EQ(results[0].view, results[1].view);
}

TEST_F(ViewCacheTest, DropsLeastRecentlyUsedIdleEntriesToStayUnderTheBound) {
  // The bound is two entries plus 50 bytes, so a third entry forces exactly one eviction.
  const uint64_t entryBytes = FakeSize(100);
  ViewCache& cache = *(m_cache = FakeCache(2 * entryBytes + 50));
  const fs::path a = Package("a.pkg", std::string(100, 'a'));
  const fs::path b = Package("b.pkg", std::string(100, 'b'));
  const fs::path c = Package("c.pkg", std::string(100, 'c'));
  const std::string keyA = cache.Open(a).view->key;
  const std::string keyB = cache.Open(b).view->key;
  // Reopening a refreshes its recency, which leaves b as the least recently used entry when c
  // arrives.
  ASSERT_EQ(cache.Open(a).status, ViewStatus::kReady);  // a is now used more recently than b
  const std::string keyC = cache.Open(c).view->key;
  EXPECT_EQ(cache.Stats().evictions, 1u);
  EXPECT_EQ(cache.Stats().bytes, 2 * entryBytes);
  EXPECT_TRUE(fs::exists(Root() / keyA));
  EXPECT_FALSE(fs::exists(Root() / keyB));
  EXPECT_EQ(FoldersIn(Root()).size(), 2u);  // no trash left behind

  // An entry a request still holds stays, even when it is the least recently used.
  const ViewOpen heldA = cache.Open(a);
  // c is still cached, so this Open unpacks nothing; it also makes c more recent than the held a.
  ASSERT_EQ(cache.Open(c).status, ViewStatus::kReady);
  // b must be unpacked again and needs room. a is held by a request, so c, the only idle entry, is
  // dropped. That makes four unpacks in all: a, b, c and b again.
  ASSERT_EQ(cache.Open(b).status, ViewStatus::kReady);  // unpacked again
  EXPECT_EQ(m_unpacks, 4);
  EXPECT_TRUE(fs::exists(heldA.view->files / "INDEX.HTM"));
  EXPECT_FALSE(fs::exists(Root() / keyC));
  EXPECT_EQ(cache.Stats().bytes, 2 * entryBytes);
  // read counts entries that requests currently hold; only heldA does.
  EXPECT_EQ(cache.Stats().read, 1u);
}

TEST_F(ViewCacheTest, PackageLargerThanTheBoundIsRefusedBeforeItIsUnpacked) {
  // The bound is 50 bytes, below FakeSize(100), so the measure refuses the package before any
  // unpack or folder is made.
  ViewCache& cache = *(m_cache = FakeCache(50));
  const ViewOpen opened = cache.Open(Package("big.pkg", std::string(100, 'x')));
  EXPECT_EQ(opened.status, ViewStatus::kTooLarge);
  EXPECT_EQ(opened.view, nullptr);
  EXPECT_EQ(m_unpacks, 0);
  EXPECT_TRUE(FoldersIn(Root()).empty());
}

TEST_F(ViewCacheTest, UnpackWritingMoreThanThePackageSaysIsRefusedAndLeavesNothing) {
  // The measure claims 10 bytes, but the unpack writes 100 plus the description. The cache notices
  // the excess after unpacking and discards the staging folder without counting its bytes.
  ViewCache cache(
      Root(), 1 << 20,
      [](const fs::path& package, const fs::path& folder, std::string& message) {
        return FakeUnpack(package, folder, message);
      },
      nullptr, [](const fs::path&, std::string&) { return std::optional<uint64_t>(10); });
  const ViewOpen opened = cache.Open(Package("liar.pkg", std::string(100, 'x')));
  EXPECT_EQ(opened.status, ViewStatus::kFailed);
  EXPECT_EQ(opened.message, "the package unpacked to more than it says");
  EXPECT_TRUE(FoldersIn(Root()).empty());
  EXPECT_EQ(cache.Stats().bytes, 0u);
}

TEST_F(ViewCacheTest, WithEveryEntryBeingReadANewPackageIsBusyUntilAReaderLeaves) {
  const uint64_t entryBytes = FakeSize(100);
  // The bound is one and a half entries, and a roomWait of zero turns "no room" into kBusy at
  // once.
  ViewCache& cache =
      *(m_cache = FakeCache(entryBytes + entryBytes / 2, std::chrono::milliseconds(0)));
  std::optional<ViewOpen> heldA = cache.Open(Package("a.pkg", std::string(100, 'a')));
  // Within the bound before it, b may pass it.
  const ViewOpen heldB = cache.Open(Package("b.pkg", std::string(100, 'b')));
  ASSERT_EQ(heldB.status, ViewStatus::kReady);
  const fs::path c = Package("c.pkg", std::string(100, 'c'));
  // Both a and b are held, so there is no idle entry to drop. c is refused without an unpack, and
  // the disk keeps only the two held entries.
  const ViewOpen busy = cache.Open(c);
  EXPECT_EQ(busy.status, ViewStatus::kBusy);
  EXPECT_EQ(busy.view, nullptr);
  EXPECT_EQ(m_unpacks, 2);
  EXPECT_EQ(BytesBelow(Root()), 2 * entryBytes);
  EXPECT_EQ(cache.Stats().busy, 1u);
  // a goes as soon as its reader leaves, being over the bound; c then finds room.
  heldA.reset();
  EXPECT_EQ(BytesBelow(Root()), entryBytes);
  // Only b remains on disk, so c fits within the bound and is unpacked.
  const ViewOpen later = cache.Open(c);
  ASSERT_EQ(later.status, ViewStatus::kReady);
  EXPECT_EQ(BytesBelow(Root()), 2 * entryBytes);
}

// The failure is remembered for this content, so the second round gets the same message without a
// second unpack. Rewriting the package changes its content and therefore its key, so it is
// unpacked again.
TEST_F(ViewCacheTest, FailedUnpackGivesTheMessageLeavesNothingAndIsNotRetriedUntilChanged) {
  ViewCache& cache = *(m_cache = FakeCache(1 << 20));
  const fs::path package = Package("bad.pkg", "bad package");
  for (int round = 0; round < 2; ++round) {
    const ViewOpen opened = cache.Open(package);
    EXPECT_EQ(opened.status, ViewStatus::kFailed);
    EXPECT_EQ(opened.message, "Not a PKG File or File Error!");
  }
  EXPECT_EQ(m_unpacks, 1);
  EXPECT_TRUE(FoldersIn(Root()).empty());  // the half-written member went with its staging
  WriteFileBytes(package, "good package");
  EXPECT_EQ(cache.Open(package).status, ViewStatus::kReady);
  EXPECT_EQ(cache.Open(m_temp / "www/missing.pkg").status, ViewStatus::kMissing);
}

TEST_F(ViewCacheTest, RestartTakesOverEntriesAndClearsUnfinishedWork) {
  const fs::path package = Package("a.pkg", "kept");
  std::string key;
  // The first cache is a temporary destroyed at the end of this statement; its entry folder stays
  // on disk for the next cache to find.
  key = FakeCache(1 << 20)->Open(package).view->key;
  // This stands for a staging folder left by an interrupted unpack, which the next start must
  // remove.
  fs::create_directories(Root() / ".staging-7/files");
  {
    m_cache = FakeCache(1 << 20);
    const ViewOpen opened = m_cache->Open(package);
    ASSERT_EQ(opened.status, ViewStatus::kReady);
    // The count is still 1 from the first cache: the new cache takes over the entry from disk
    // without unpacking. It reads the title and the size, FakeSize(4) for "kept", back from the
    // folder.
    EXPECT_EQ(m_unpacks, 1);
    EXPECT_EQ(opened.view->title, "春晓");
    EXPECT_EQ(opened.view->bytes, FakeSize(4));
    EXPECT_EQ(FoldersIn(Root()), std::vector<std::string>{key});
  }

  // A smaller bound at the next start drops what no longer fits.
  m_cache.reset();
  EXPECT_EQ(FakeCache(2)->Stats().entries, 0u);
  EXPECT_TRUE(FoldersIn(Root()).empty());
}

// With the package library's own unpacker and sizes.
class ViewCacheBoundTest : public ViewCacheTest {
 protected:
  ViewCache::Unpack LibraryUnpack() {
    return [this](const fs::path& package, const fs::path& folder, std::string& message) {
      ++m_unpacks;
      return m_library.UnpackAll(package, folder, message);
    };
  }
  // The package holds the given member plus a \pkg.spn description naming video.mp3 as the entry.
  // Member names use backslashes, as in the package layout the fixture builds.
  fs::path RealPackage(const std::string& name, pkg_test::FixtureMember member) {
    const fs::path path = m_temp / "www" / name;
    WriteFileBytes(path,
                   pkg_test::BuildPackage12({std::move(member), {"\\pkg.spn", kDescription}}));
    return path;
  }
  const std::string kDescription = "[Options]\r\nMain.Entry=video.mp3\r\n";
  PackageLibraryGate m_library;
};

TEST_F(ViewCacheBoundTest, PackageExpandingPastTheBoundIsRefusedWithoutWritingAnything) {
  // A megabyte that unpacks to 48.
  const fs::path bomb = RealPackage("bomb.pkg", pkg_test::ExpandingMember("\\index.htm", 1 << 20));
  ViewCache cache(Root(), 16 << 20, LibraryUnpack());
  const ViewOpen opened = cache.Open(bomb);
  EXPECT_EQ(opened.status, ViewStatus::kTooLarge);
  EXPECT_EQ(opened.message, "unpacked, the package needs 48 MB, more than the view cache holds");
  EXPECT_EQ(m_unpacks, 0);
  EXPECT_EQ(BytesBelow(Root()), 0u);
}

TEST_F(ViewCacheBoundTest, EntriesBeingReadCountAgainstTheBoundAndGoWhenTheirReadersLeave) {
  std::vector<fs::path> packages;
  // Each package has a 100000-byte member of a different letter, so the five have distinct content
  // and distinct keys.
  for (int i = 0; i < 5; ++i) {
    packages.push_back(
        RealPackage("p" + std::to_string(i) + ".pkg",
                    {"\\video.mp3", std::string(100'000, static_cast<char>('a' + i))}));
  }
  // The bound is three and a half entries. Held entries may pass it, but by at most one entry, as
  // checked after each open.
  const uint64_t entryBytes = 100'000 + kDescription.size();
  const uint64_t bound = entryBytes * 7 / 2;
  ViewCache cache(Root(), bound, LibraryUnpack());
  std::vector<ViewOpen> readers;
  for (int i = 0; i < 4; ++i) {
    readers.push_back(cache.Open(packages[i]));
    ASSERT_EQ(readers.back().status, ViewStatus::kReady) << readers.back().message;
    EXPECT_LE(BytesBelow(Root()), bound + entryBytes);
  }
  // The fifth waits for room: one reader leaving makes it, its entry going at once.
  std::future<ViewOpen> fifth =
      std::async(std::launch::async, [&] { return cache.Open(packages[4]); });
  // Assigning an empty ViewOpen drops the first reader's hold; the cache removes that entry at
  // once, which gives the waiting fifth Open its room.
  readers[0] = ViewOpen{};
  readers.push_back(fifth.get());
  ASSERT_EQ(readers.back().status, ViewStatus::kReady) << readers.back().message;
  EXPECT_LE(BytesBelow(Root()), bound + entryBytes);
  EXPECT_EQ(m_unpacks, 5);

  readers.clear();
  // With no readers left the cache trims back within the bound: three entries fit in three and a
  // half, so three remain.
  EXPECT_LE(BytesBelow(Root()), bound);
  EXPECT_LE(cache.Stats().bytes, bound);
  EXPECT_EQ(cache.Stats().entries, 3u);
}

}  // namespace
}  // namespace materialserver
