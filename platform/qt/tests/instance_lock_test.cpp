// The per-user named lock: one holder at a time, across processes, released when a holder ends.
#include "platform/qt/instance_lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace platform {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;
using Outcome = InstanceLock::Outcome;

// Runs `body` in a child process and returns its exit code.
template <typename Body>
int RunInChild(Body body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstanceLock, OneHolderAtATimeAndFreedWithTheHolder) {
  TempDir home;
  ScopedEnv env("QELDA_HOME", home.Path().string());
  {
    InstanceLock first("听力测试");
    ASSERT_EQ(first.GetOutcome(), Outcome::kAcquired);
    EXPECT_EQ(first.LockFile(), home.Path() / "locks" / "听力测试.lock");
    EXPECT_EQ(InstanceLock("听力测试").GetOutcome(), Outcome::kHeldElsewhere);
    // Another process sees it taken as well; another name is free.
    EXPECT_EQ(RunInChild([] {
                return InstanceLock("听力测试").GetOutcome() == Outcome::kHeldElsewhere ? 0 : 1;
              }),
              0);
    EXPECT_EQ(InstanceLock("其他").GetOutcome(), Outcome::kAcquired);
  }
  EXPECT_EQ(InstanceLock("听力测试").GetOutcome(), Outcome::kAcquired);
}

TEST(InstanceLock, ProcessThatEndsWithoutCleaningUpReleasesIt) {
  TempDir home;
  ScopedEnv env("QELDA_HOME", home.Path().string());
  // The child takes the lock and exits at once, skipping every destructor.
  ASSERT_EQ(RunInChild([] {
              auto* leaked = new InstanceLock("听力测试");
              return leaked->GetOutcome() == Outcome::kAcquired ? 0 : 1;
            }),
            0);
  EXPECT_EQ(InstanceLock("听力测试").GetOutcome(), Outcome::kAcquired);
}

TEST(InstanceLock, NamesCannotLeaveTheLockFolder) {
  TempDir home;
  ScopedEnv env("QELDA_HOME", home.Path().string());
  const struct {
    const char* name;
    const char* file;
  } rows[] = {{"Global\\app", "Global_app.lock"}, {"../x", ".._x.lock"}, {"..", "_...lock"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    InstanceLock lock(row.name);
    EXPECT_EQ(lock.GetOutcome(), Outcome::kAcquired);
    EXPECT_EQ(lock.LockFile(), home.Path() / "locks" / row.file);
  }
}

TEST(InstanceLock, UnusableLockFolderIsReportedNotTakenForAnotherHolder) {
  TempDir home;
  testing_support::WriteFileBytes(home / "file", "x");
  ScopedEnv env("QELDA_HOME", (home.Path() / "file").string());
  EXPECT_EQ(InstanceLock("听力测试").GetOutcome(), Outcome::kUnavailable);
}

}  // namespace
}  // namespace platform
