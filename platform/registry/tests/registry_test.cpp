// The registry store on disk: round trips, crash and corruption safety, concurrent writers.
#include "platform/registry/registry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "testing/temp_dir.h"

namespace platform::registry {
namespace {

using testing_support::ReadFileBytes;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// A key three levels deep, used by most tests. Each test has its own temporary home, so the key
// starts absent.
constexpr const char* kViewerKey = "Software\\QELDA\\MERIDOC";

// Unlike the helper in hive_tree_test.cpp this never gives the root: depths 0 and 1 both give "k",
// and 3 gives "k\\k\\k".
std::string DeepPath(size_t depth) {
  std::string path = "k";
  for (size_t level = 1; level < depth; ++level) path += "\\k";
  return path;
}

// Fails its `failAt`-th call with ENOSPC and writes at most 7 bytes a call, as a full disk or a
// signal may leave a write short.
class FailingWriteCalls final : public HiveWriteCalls {
 public:
  // One counter covers Write, Sync and Rename together, so failAt 1 fails the very first write of
  // the temp file.
  explicit FailingWriteCalls(int failAt) : m_failAt(failAt) {}
  long Write(int fd, const void* data, size_t size) override {
    // Capping each write at 7 bytes makes WriteAll loop. A hive of a couple of hundred bytes then
    // takes dozens of Write calls, and each is a separate point of failure.
    return Fails() ? -1 : HiveWriteCalls::Write(fd, data, std::min<size_t>(size, 7));
  }
  int Sync(int fd) override { return Fails() ? -1 : HiveWriteCalls::Sync(fd); }
  int Rename(const char* from, const char* to) override {
    return Fails() ? -1 : HiveWriteCalls::Rename(from, to);
  }
  // Becomes true once the call numbered failAt has happened. A change that finishes with this
  // false never met the failure.
  bool HasFailed() const { return m_calls >= m_failAt; }

 private:
  bool Fails() {
    // Only the one call whose number equals failAt fails. Later calls, such as ReplaceFile's
    // rename back of a kept-aside file, go through to the system.
    if (++m_calls != m_failAt) return false;
    // Setting errno as a real failure would leaves the caller seeing a full disk.
    errno = ENOSPC;
    return true;
  }
  const int m_failAt;
  int m_calls = 0;
};

class RegistryStore : public ::testing::Test {
 protected:
  // The store's folder as these tests expect it under the temporary home that QELDA_HOME points
  // to.
  std::filesystem::path Folder() const { return m_home / "registry"; }
  std::filesystem::path HiveFile(Hive hive) const {
    return Folder() / (std::string(HiveName(hive)) + ".reg");
  }

  TempDir m_home;
  // Declared after m_home, so the temporary folder exists before the variable names it. Members
  // are destroyed in reverse order, so this is undone first.
  ScopedEnv m_env{"QELDA_HOME", m_home.Path().string()};
};

TEST_F(RegistryStore, ValuesRoundTripThroughTheFile) {
  EXPECT_FALSE(KeyExists(Hive::kCurrentUser, kViewerKey));
  EXPECT_EQ(ReadString(Hive::kCurrentUser, kViewerKey, "opennum"), std::nullopt);
  ASSERT_EQ(WriteString(Hive::kCurrentUser, kViewerKey, "opennum", "0"), Status::kOk);
  ASSERT_EQ(WriteString(Hive::kCurrentUser, kViewerKey, "FileName1", "/home/t/课文.pkg"),
            Status::kOk);
  ASSERT_EQ(WriteString(Hive::kCurrentUser, kViewerKey, "", "default"), Status::kOk);
  ASSERT_EQ(WriteDword(Hive::kCurrentUser, kViewerKey, "Flags", 7), Status::kOk);

  // Only the hive that was written gets a file. The other hive stays without one and reads as
  // empty.
  EXPECT_TRUE(std::filesystem::exists(HiveFile(Hive::kCurrentUser)));
  EXPECT_FALSE(std::filesystem::exists(HiveFile(Hive::kClassesRoot)));
  // The key path and the value name both match in another case.
  EXPECT_EQ(ReadString(Hive::kCurrentUser, "software\\qelda\\meridoc", "FILENAME1"),
            "/home/t/课文.pkg");
  EXPECT_EQ(ReadString(Hive::kCurrentUser, kViewerKey, ""), "default");
  EXPECT_EQ(ReadDword(Hive::kCurrentUser, kViewerKey, "flags"), 7u);
  // A value of the other type does not read as this one.
  EXPECT_EQ(ReadString(Hive::kCurrentUser, kViewerKey, "Flags"), std::nullopt);
  EXPECT_EQ(ReadDword(Hive::kCurrentUser, kViewerKey, "opennum"), std::nullopt);
  EXPECT_FALSE(KeyExists(Hive::kClassesRoot, kViewerKey));

  const std::vector<RegistryValue> values = EnumerateValues(Hive::kCurrentUser, kViewerKey);
  // Sorted by folded name: "", "filename1", "flags", "opennum"; 'i' sorts before 'l', so FileName1
  // precedes Flags.
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0].name, "");
  EXPECT_EQ(values[1].name, "FileName1");
  EXPECT_EQ(values[2].name, "Flags");
  EXPECT_EQ(values[3].name, "opennum");
  EXPECT_EQ(EnumerateSubKeys(Hive::kCurrentUser, "Software"), std::vector<std::string>{"QELDA"});
  EXPECT_TRUE(EnumerateSubKeys(Hive::kCurrentUser, "No\\Such\\Key").empty());
}

TEST_F(RegistryStore, DeletingReportsWhatWasThere) {
  ASSERT_EQ(WriteString(Hive::kCurrentUser, kViewerKey, "pkgUser", "li"), Status::kOk);
  ASSERT_EQ(WriteString(Hive::kCurrentUser, "Software\\QELDA\\Other", "x", "1"), Status::kOk);
  EXPECT_EQ(DeleteValue(Hive::kCurrentUser, kViewerKey, "PKGUSER"), Status::kOk);
  // The second delete finds nothing, so the change returns false. ModifyHive then writes nothing
  // and reports kOk, which DeleteValue turns into kNotFound.
  EXPECT_EQ(DeleteValue(Hive::kCurrentUser, kViewerKey, "pkgUser"), Status::kNotFound);
  EXPECT_TRUE(KeyExists(Hive::kCurrentUser, kViewerKey));
  // Deleting the key in another case removes it but leaves its sibling Other, which is checked
  // below.
  EXPECT_EQ(DeleteKeyTree(Hive::kCurrentUser, "software\\qelda\\MERIDOC"), Status::kOk);
  EXPECT_EQ(DeleteKeyTree(Hive::kCurrentUser, kViewerKey), Status::kNotFound);
  EXPECT_FALSE(KeyExists(Hive::kCurrentUser, kViewerKey));
  EXPECT_EQ(ReadString(Hive::kCurrentUser, "Software\\QELDA\\Other", "x"), "1");
  EXPECT_EQ(CreateKey(Hive::kCurrentUser, kViewerKey), Status::kOk);
  EXPECT_TRUE(KeyExists(Hive::kCurrentUser, kViewerKey));
  // A key created again starts with no values; the deleted ones are gone for good.
  EXPECT_TRUE(EnumerateValues(Hive::kCurrentUser, kViewerKey).empty());
}

TEST_F(RegistryStore, ALeftoverTempFileFromACrashChangesNothing) {
  ASSERT_EQ(WriteString(Hive::kCurrentUser, kViewerKey, "opennum", "2"), Status::kOk);
  // A writer that died between writing its temp file and renaming it.
  WriteFileBytes(Folder() / "HKEY_CURRENT_USER.reg.tmp", "QELDA-REGISTRY\t1\nK\tha");
  EXPECT_EQ(ReadString(Hive::kCurrentUser, kViewerKey, "opennum"), "2");
  ASSERT_EQ(WriteString(Hive::kCurrentUser, kViewerKey, "opennum", "3"), Status::kOk);
  EXPECT_EQ(ReadString(Hive::kCurrentUser, kViewerKey, "opennum"), "3");
  EXPECT_FALSE(std::filesystem::exists(Folder() / "HKEY_CURRENT_USER.reg.tmp"));
}

TEST_F(RegistryStore, ACorruptFileReadsEmptyAndIsKeptAsideOnTheNextWrite) {
  std::filesystem::create_directories(Folder());
  // The broken string record lacks its text field and there is no END line, so Parse refuses the
  // whole file.
  const std::string garbage = "QELDA-REGISTRY\t1\nK\tSoftware\nS\tbroken\n\xff\xfe";
  WriteFileBytes(HiveFile(Hive::kCurrentUser), garbage);
  EXPECT_FALSE(KeyExists(Hive::kCurrentUser, "Software"));
  EXPECT_TRUE(EnumerateSubKeys(Hive::kCurrentUser, "").empty());
  ASSERT_EQ(WriteString(Hive::kCurrentUser, kViewerKey, "opennum", "0"), Status::kOk);
  EXPECT_EQ(ReadString(Hive::kCurrentUser, kViewerKey, "opennum"), "0");
  // The next write renamed the original file aside byte for byte before putting the new one in
  // place.
  EXPECT_EQ(ReadFileBytes(Folder() / "HKEY_CURRENT_USER.reg.corrupt"), garbage);
}

TEST_F(RegistryStore, AFileThatCannotBeReadIsNotOverwritten) {
  // A folder at the hive file's path makes the read fail without the file being missing.
  // ModifyHive returns kIoError before the change runs, rather than replacing what it could not
  // read.
  std::filesystem::create_directories(HiveFile(Hive::kClassesRoot));  // a folder in its place
  EXPECT_EQ(WriteString(Hive::kClassesRoot, "CLSID", "", "x"), Status::kIoError);
  EXPECT_TRUE(std::filesystem::is_directory(HiveFile(Hive::kClassesRoot)));
}

TEST_F(RegistryStore, ModifyHiveWritesNothingWhenTheChangeDeclines) {
  ASSERT_EQ(WriteString(Hive::kClassesRoot, "a", "v", "1"), Status::kOk);
  const auto before = std::filesystem::last_write_time(HiveFile(Hive::kClassesRoot));
  const std::string bytes = ReadFileBytes(HiveFile(Hive::kClassesRoot));
  EXPECT_EQ(ModifyHive(Hive::kClassesRoot,
                       [](HiveTree& tree) {
                         // The tree is changed in memory, but returning false tells ModifyHive not
                         // to write it. Both the bytes and the modification time stay as they
                         // were.
                         tree.SetString("a", "v", "2");
                         return false;
                       }),
            Status::kOk);
  EXPECT_EQ(ReadFileBytes(HiveFile(Hive::kClassesRoot)), bytes);
  EXPECT_EQ(std::filesystem::last_write_time(HiveFile(Hive::kClassesRoot)), before);
}

TEST_F(RegistryStore, ConcurrentWritersFromSeveralProcessesLoseNothing) {
  constexpr int kWriters = 4;
  constexpr int kWritesEach = 25;
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    // Separate processes, not threads: only the flock on the lock file orders their
    // read-modify-writes.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool isOk = true;
      for (int i = 0; i < kWritesEach; ++i) {
        const std::string name = "w" + std::to_string(writer) + "_" + std::to_string(i);
        isOk =
            WriteString(Hive::kCurrentUser, kViewerKey, name, std::to_string(i)) == Status::kOk &&
            isOk;
        // A shared counter: a lost read-modify-write shows as a smaller total.
        isOk = ModifyHive(Hive::kCurrentUser,
                          [](HiveTree& tree) {
                            const RegistryValue* count = tree.FindValue(kViewerKey, "count");
                            tree.SetDword(kViewerKey, "count", count ? count->dword + 1 : 1);
                            return true;
                          }) == Status::kOk &&
               isOk;
      }
      // _exit ends the child without running exit handlers or static destructors, which belong to
      // the parent.
      _exit(isOk ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // 4 writers times 25 increments gives 100. A lost update would show as a smaller total.
  EXPECT_EQ(ReadDword(Hive::kCurrentUser, kViewerKey, "count"), uint32_t{kWriters * kWritesEach});
  EXPECT_EQ(EnumerateValues(Hive::kCurrentUser, kViewerKey).size(),
            size_t{kWriters * kWritesEach + 1});
  for (int writer = 0; writer < kWriters; ++writer)
    EXPECT_EQ(ReadString(Hive::kCurrentUser, kViewerKey,
                         "W" + std::to_string(writer) + "_" + std::to_string(kWritesEach - 1)),
              std::to_string(kWritesEach - 1));
}

TEST_F(RegistryStore, KeysBeyondTheBoundsAreRefusedAndTheFileIsLeftAlone) {
  ASSERT_EQ(WriteString(Hive::kCurrentUser, kViewerKey, "opennum", "1"), Status::kOk);
  const std::string before = ReadFileBytes(HiveFile(Hive::kCurrentUser));
  // The bounds are checked before the hive is locked or read, so the file's bytes must stay
  // identical.
  EXPECT_EQ(CreateKey(Hive::kCurrentUser, DeepPath(kMaxKeyDepth + 1)), Status::kKeyPathTooLong);
  EXPECT_EQ(WriteString(Hive::kCurrentUser, DeepPath(100000), "v", "x"), Status::kKeyPathTooLong);
  EXPECT_EQ(WriteDword(Hive::kCurrentUser, std::string(kMaxKeyPathLength + 1, 'x'), "v", 1),
            Status::kKeyPathTooLong);
  EXPECT_EQ(ReadFileBytes(HiveFile(Hive::kCurrentUser)), before);
  EXPECT_FALSE(KeyExists(Hive::kCurrentUser, DeepPath(100000)));
  // A path beyond the bounds reads as missing, so deleting it reports kNotFound.
  EXPECT_EQ(DeleteKeyTree(Hive::kCurrentUser, DeepPath(100000)), Status::kNotFound);

  // A path exactly at the depth bound is accepted.
  EXPECT_EQ(CreateKey(Hive::kCurrentUser, DeepPath(kMaxKeyDepth)), Status::kOk);
  EXPECT_TRUE(KeyExists(Hive::kCurrentUser, DeepPath(kMaxKeyDepth)));
  EXPECT_EQ(ReadString(Hive::kCurrentUser, kViewerKey, "opennum"), "1");
}

TEST_F(RegistryStore, AFileBeyondTheBoundsIsCorruptAndKeptAside) {
  // The head lists the root and Software, so any file that parsed would make Software exist.
  // Reading "Software" as missing shows the file was refused.
  const std::string head = "QELDA-REGISTRY\t1\nK\t\nK\tSoftware\n";
  std::string chain = head;
  // Levels 1 through 513 under the root, each after its parent, so only the depth bound is broken.
  for (size_t level = 1; level <= kMaxKeyDepth + 1; ++level)
    chain += "K\t" + DeepPath(level) + "\n";
  const struct {
    const char* name;
    std::string text;
  } rows[] = {
      // 40 KB that wrote back as 400 MB: every key line repeats its whole path.
      {"one key 20000 deep", head + "K\t" + DeepPath(20000) + "\nEND\n"},
      {"a key whose parent is missing", head + "K\tSoftware\\QELDA\\MERIDOC\nEND\n"},
      {"a chain 513 deep", chain + "END\n"},
      {"a path of 32768 characters", head + "K\t" + std::string(32768, 'x') + "\nEND\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Clearing the folder keeps an earlier row's .corrupt file from being mistaken for this row's.
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    WriteFileBytes(HiveFile(Hive::kCurrentUser), row.text);
    EXPECT_FALSE(KeyExists(Hive::kCurrentUser, "Software")) << "read as empty";
    ASSERT_EQ(WriteString(Hive::kCurrentUser, kViewerKey, "opennum", "0"), Status::kOk);
    EXPECT_EQ(ReadFileBytes(Folder() / "HKEY_CURRENT_USER.reg.corrupt"), row.text);
    // The new file holds only the root, three keys and one value. A size under 200 bytes shows
    // that nothing of the refused content was carried over.
    EXPECT_LT(std::filesystem::file_size(HiveFile(Hive::kCurrentUser)), 200u);
    EXPECT_EQ(ReadString(Hive::kCurrentUser, kViewerKey, "opennum"), "0");
  }
}

// Every write, sync and rename of a change fails in turn: the change either succeeds or
// reports kIoError, and the hive file is always whole, old or new.
TEST_F(RegistryStore, FailedWritesLeaveTheOldFileWhole) {
  const std::string good = "QELDA-REGISTRY\t1\nK\t\nK\tSoftware\nS\topennum\t1\nEND\n";
  // Without its text field or an END line this file is corrupt. Its write therefore starts with
  // the rename that keeps it aside.
  const std::string corrupt = "QELDA-REGISTRY\t1\nK\tSoftware\nS\tbroken\n";
  for (const std::string* before : {&good, &corrupt}) {
    int failAt = 1;
    // failAt rises until a run finishes without reaching it, so every call of the change has been
    // failed once.
    for (;; ++failAt) {
      SCOPED_TRACE(std::string(before == &good ? "good" : "corrupt") + " file, call " +
                   std::to_string(failAt) + " fails");
      std::filesystem::remove_all(Folder());
      std::filesystem::create_directories(Folder());
      WriteFileBytes(HiveFile(Hive::kCurrentUser), *before);
      FailingWriteCalls calls(failAt);
      const Status status = ModifyHive(
          Hive::kCurrentUser,
          [](HiveTree& tree) {
            tree.SetString(kViewerKey, "opennum", "2");
            tree.SetString(kViewerKey, "FileName1", std::string(100, 'f'));
            return true;
          },
          calls);
      // Success or failure, ReplaceFile removes its temp file.
      EXPECT_FALSE(std::filesystem::exists(Folder() / "HKEY_CURRENT_USER.reg.tmp"));
      const std::string after = ReadFileBytes(HiveFile(Hive::kCurrentUser));
      // The failing call was never reached, so the change completed and this is the last round.
      if (!calls.HasFailed()) {
        EXPECT_EQ(status, Status::kOk);
        EXPECT_EQ(ReadString(Hive::kCurrentUser, kViewerKey, "opennum"), "2");
        break;
      }
      // For a corrupt file, a failure of the rename that keeps it aside is tolerated: the file is
      // replaced anyway, and the status is kOk.
      if (status == Status::kOk) {
        // Only keeping a corrupt file aside may fail without failing the change.
        EXPECT_EQ(before, &corrupt);
        EXPECT_EQ(ReadString(Hive::kCurrentUser, kViewerKey, "opennum"), "2");
      } else {
        EXPECT_EQ(status, Status::kIoError);
        EXPECT_EQ(after, *before);
      }
    }
    // The new file holds a 100-character value, well over 100 bytes. At 7 bytes a write that is
    // more than 14 writes, plus the sync and the renames.
    EXPECT_GT(failAt, 20) << "the short writes were each failed in turn";
  }
}

}  // namespace
}  // namespace platform::registry
