// Folder removal: whole trees, contents only, clearing a root; links are never followed.
#include "common/folder_cleanup.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace common {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// A small tree with files, a hidden file and folder, and nested folders.
void MakeTree(const fs::path& root) {
  // WriteFileBytes is relied on to create the missing parent folders, so this builds files one to
  // three levels deep. Removal therefore has to empty nested folders before their parents can go.
  WriteFileBytes(root / "index.htm", "<p>x</p>");
  WriteFileBytes(root / ".hidden", "h");
  WriteFileBytes(root / "img" / "a.gif", "GIF89a");
  WriteFileBytes(root / "img" / "deep" / "b.txt", "b");
  WriteFileBytes(root / ".cache" / "c.bin", "c");
  // An empty folder checks that removal copes with a directory that lists nothing.
  fs::create_directories(root / "empty");
}

// Things outside the tree that links inside it point at; they must all survive.
struct OutsideTargets {
  // Both targets sit beside the tree under the same base, so a removal that followed a link would
  // reach them.
  explicit OutsideTargets(const fs::path& base) : folder(base / "keep"), file(base / "keep.txt") {
    WriteFileBytes(folder / "precious.txt", "precious");
    WriteFileBytes(file, "also precious");
  }
  void ExpectIntact() const {
    EXPECT_EQ(ReadFileBytes(folder / "precious.txt"), "precious");
    EXPECT_EQ(ReadFileBytes(file), "also precious");
  }
  fs::path folder;
  fs::path file;
};

void AddLinks(const fs::path& inside, const OutsideTargets& outside) {
  fs::create_directories(inside / "img");
  // Folder links at the top and one level down check that links are removed as entries at any
  // depth rather than descended into.
  fs::create_directory_symlink(outside.folder, inside / "to_folder");
  fs::create_directory_symlink(outside.folder, inside / "img" / "nested_to_folder");
  fs::create_symlink(outside.file, inside / "to_file");
  // The link points at a name that is never created, so anything that looks through links fails on
  // it; removal must still delete the link itself.
  fs::create_symlink(inside / "nowhere", inside / "dangling");
}

TEST(DeleteFolderTree, RemovesNestedTreeAndReportsItGone) {
  TempDir dir;
  const fs::path root = dir / "work";
  MakeTree(root);
  EXPECT_TRUE(DeleteFolderTree(root));
  EXPECT_FALSE(fs::exists(root));
  // IsEmpty on the temp folder shows that nothing at all was left beside the removed tree.
  EXPECT_TRUE(dir.IsEmpty());
}

TEST(DeleteFolderTree, RemovesAnEmptyFolderAndReportsItGone) {
  TempDir dir;
  fs::create_directory(dir / "empty");
  EXPECT_TRUE(DeleteFolderTree(dir / "empty"));
  EXPECT_FALSE(fs::exists(dir / "empty"));
}

TEST(DeleteFolderTree, AcceptsATrailingSeparator) {
  TempDir dir;
  MakeTree(dir / "work");
  // With a trailing slash the path's last component is empty, yet the call must still act on the
  // folder itself.
  EXPECT_TRUE(DeleteFolderTree((dir / "work").string() + "/"));
  EXPECT_FALSE(fs::exists(dir / "work"));
}

TEST(DeleteFolderTree, RefusesWhatIsNotAFolder) {
  TempDir dir;
  WriteFileBytes(dir / "file.txt", "stay");
  // An empty path, the filesystem root, a missing path and a regular file are each refused; the
  // file's unchanged bytes show a refusal deletes nothing.
  for (const fs::path& path : {fs::path(), fs::path("/"), dir / "missing", dir / "file.txt"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(DeleteFolderTree(path));
  }
  EXPECT_EQ(ReadFileBytes(dir / "file.txt"), "stay");
}

TEST(DeleteFolderTree, RemovesLinksInsideWithoutTouchingTheirTargets) {
  TempDir dir;
  const OutsideTargets outside(dir.Path());
  const fs::path root = dir / "work";
  MakeTree(root);
  AddLinks(root, outside);
  EXPECT_TRUE(DeleteFolderTree(root));
  // symlink_status keeps the check from following links, so a leftover link named work would still
  // count as existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
  outside.ExpectIntact();
}

TEST(DeleteFolderTree, DoesNotFollowALinkStandingForTheFolderItself) {
  TempDir dir;
  const OutsideTargets outside(dir.Path());
  fs::create_directory_symlink(outside.folder, dir / "link");
  // A trailing slash makes normal path lookup resolve the link to its target folder; both forms
  // must still be refused and leave the target whole.
  for (const std::string& path : {(dir / "link").string(), (dir / "link").string() + "/"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(DeleteFolderTree(path));
    outside.ExpectIntact();
  }
}

TEST(DeleteFolderTree, KeepsTheCurrentDirectory) {
  TempDir dir;
  MakeTree(dir / "work");
  const fs::path before = fs::current_path();
  EXPECT_TRUE(DeleteFolderTree(dir / "work"));
  // The working directory is compared before and after, so any change of directory made during
  // removal must be undone.
  EXPECT_EQ(fs::current_path(), before);
}

TEST(DeleteFolderContents, EmptiesAFolderButKeepsIt) {
  TempDir dir;
  const OutsideTargets outside(dir.Path());
  const fs::path root = dir / "work";
  MakeTree(root);
  AddLinks(root, outside);
  // Unlike DeleteFolderTree, the root must survive as an empty folder, while links inside go and
  // their targets stay.
  EXPECT_TRUE(DeleteFolderContents(root));
  ASSERT_TRUE(fs::is_directory(root));
  EXPECT_TRUE(fs::is_empty(root));
  outside.ExpectIntact();
}

TEST(DeleteFolderContents, RemovesAFolderThatWasAlreadyEmpty) {
  TempDir dir;
  fs::create_directory(dir / "empty");
  EXPECT_TRUE(DeleteFolderContents(dir / "empty"));
  EXPECT_FALSE(fs::exists(dir / "empty"));
}

TEST(DeleteFolderContents, FailsOnAFolderThatCannotBeListed) {
  TempDir dir;
  WriteFileBytes(dir / "file.txt", "stay");
  // Missing, non-folder and empty paths all return false, and the file keeps its bytes.
  EXPECT_FALSE(DeleteFolderContents(dir / "missing"));
  EXPECT_FALSE(DeleteFolderContents(dir / "file.txt"));
  EXPECT_FALSE(DeleteFolderContents(fs::path()));
  EXPECT_EQ(ReadFileBytes(dir / "file.txt"), "stay");
}

TEST(ClearFolder, RemovesHiddenAndPlainEntriesAndKeepsTheRoot) {
  TempDir dir;
  const OutsideTargets outside(dir.Path());
  const fs::path root = dir / "_Temp0";
  MakeTree(root);
  AddLinks(root, outside);
  // A dot-prefixed folder and a plain folder in the working-folder naming style check that
  // clearing skips neither hidden nor plain names.
  fs::create_directories(root / ".DOD1A2Bc" / "sub");
  WriteFileBytes(root / "DOD0A0Aa" / "page.htm", "p");
  // ClearFolder returns nothing, so only the filesystem shows its result; the trailing slash is
  // accepted here as well.
  ClearFolder(root.string() + "/");
  ASSERT_TRUE(fs::is_directory(root));
  EXPECT_TRUE(fs::is_empty(root));
  outside.ExpectIntact();
}

TEST(ClearFolder, LeavesAnEmptyRootAndIgnoresMissingOrEmptyPaths) {
  TempDir dir;
  fs::create_directory(dir / "root");
  ClearFolder(dir / "root");
  EXPECT_TRUE(fs::is_directory(dir / "root"));
  // Missing and empty paths are ignored, and nothing is created for them.
  ClearFolder(dir / "missing");
  ClearFolder(fs::path());
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

}  // namespace
}  // namespace common
