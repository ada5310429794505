// The registry store on disk: round trips, crash and corruption safety, concurrent writers.
#include "platform/registry/registry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"

namespace platform::registry {
namespace {

using testing_support::ReadFileBytes;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

constexpr const char* kViewerKey = "Software\\QELDA\\MERIDOC";

class RegistryStore : public ::testing::Test {
 protected:
  std::filesystem::path Folder() const { return m_home / "registry"; }
  std::filesystem::path HiveFile(Hive hive) const {
    return Folder() / (std::string(HiveName(hive)) + ".reg");
  }

  TempDir m_home;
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

  EXPECT_TRUE(std::filesystem::exists(HiveFile(Hive::kCurrentUser)));
  EXPECT_FALSE(std::filesystem::exists(HiveFile(Hive::kClassesRoot)));
  EXPECT_EQ(ReadString(Hive::kCurrentUser, "software\\qelda\\meridoc", "FILENAME1"),
            "/home/t/课文.pkg");
  EXPECT_EQ(ReadString(Hive::kCurrentUser, kViewerKey, ""), "default");
  EXPECT_EQ(ReadDword(Hive::kCurrentUser, kViewerKey, "flags"), 7u);
  // A value of the other type does not read as this one.
  EXPECT_EQ(ReadString(Hive::kCurrentUser, kViewerKey, "Flags"), std::nullopt);
  EXPECT_EQ(ReadDword(Hive::kCurrentUser, kViewerKey, "opennum"), std::nullopt);
  EXPECT_FALSE(KeyExists(Hive::kClassesRoot, kViewerKey));

  const std::vector<RegistryValue> values = EnumerateValues(Hive::kCurrentUser, kViewerKey);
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
  EXPECT_EQ(DeleteValue(Hive::kCurrentUser, kViewerKey, "pkgUser"), Status::kNotFound);
  EXPECT_TRUE(KeyExists(Hive::kCurrentUser, kViewerKey));
  EXPECT_EQ(DeleteKeyTree(Hive::kCurrentUser, "software\\qelda\\MERIDOC"), Status::kOk);
  EXPECT_EQ(DeleteKeyTree(Hive::kCurrentUser, kViewerKey), Status::kNotFound);
  EXPECT_FALSE(KeyExists(Hive::kCurrentUser, kViewerKey));
  EXPECT_EQ(ReadString(Hive::kCurrentUser, "Software\\QELDA\\Other", "x"), "1");
  EXPECT_EQ(CreateKey(Hive::kCurrentUser, kViewerKey), Status::kOk);
  EXPECT_TRUE(KeyExists(Hive::kCurrentUser, kViewerKey));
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
  const std::string garbage = "QELDA-REGISTRY\t1\nK\tSoftware\nS\tbroken\n\xff\xfe";
  WriteFileBytes(HiveFile(Hive::kCurrentUser), garbage);
  EXPECT_FALSE(KeyExists(Hive::kCurrentUser, "Software"));
  EXPECT_TRUE(EnumerateSubKeys(Hive::kCurrentUser, "").empty());
  ASSERT_EQ(WriteString(Hive::kCurrentUser, kViewerKey, "opennum", "0"), Status::kOk);
  EXPECT_EQ(ReadString(Hive::kCurrentUser, kViewerKey, "opennum"), "0");
  EXPECT_EQ(ReadFileBytes(Folder() / "HKEY_CURRENT_USER.reg.corrupt"), garbage);
}

TEST_F(RegistryStore, AFileThatCannotBeReadIsNotOverwritten) {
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
      _exit(isOk ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(ReadDword(Hive::kCurrentUser, kViewerKey, "count"), uint32_t{kWriters * kWritesEach});
  EXPECT_EQ(EnumerateValues(Hive::kCurrentUser, kViewerKey).size(),
            size_t{kWriters * kWritesEach + 1});
  for (int writer = 0; writer < kWriters; ++writer)
    EXPECT_EQ(ReadString(Hive::kCurrentUser, kViewerKey,
                         "W" + std::to_string(writer) + "_" + std::to_string(kWritesEach - 1)),
              std::to_string(kWritesEach - 1));
}

}  // namespace
}  // namespace platform::registry
