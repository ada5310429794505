// The descriptor owner closes exactly once, hands over on move and lets go on Release.
#include "platform/core/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace platform {
namespace {

bool IsOpenDescriptor(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesOnDestructionAndMovesOwnership) {
  int raw = -1;
  {
    UniqueFd first(open("/dev/null", O_RDONLY | O_CLOEXEC));
    raw = first.Get();
    ASSERT_TRUE(first.IsOpen());
    UniqueFd second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(second.Get(), raw);
    UniqueFd third;
    third = std::move(second);
    EXPECT_EQ(third.Get(), raw);
    UniqueFd& same = third;
    third = std::move(same);  // self-move keeps it open
    EXPECT_TRUE(IsOpenDescriptor(raw));
  }
  EXPECT_FALSE(IsOpenDescriptor(raw));
}

TEST(UniqueFd, ReleaseGivesUpOwnershipAndResetClosesTheOldOne) {
  UniqueFd owner(open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int released = owner.Release();
  EXPECT_FALSE(owner.IsOpen());
  owner.Reset();  // nothing held: nothing closed
  EXPECT_TRUE(IsOpenDescriptor(released));

  owner.Reset(released);
  const int other = open("/dev/null", O_RDONLY | O_CLOEXEC);
  owner.Reset(other);
  EXPECT_FALSE(IsOpenDescriptor(released));
  EXPECT_TRUE(IsOpenDescriptor(other));
  owner.Reset(other);  // the same descriptor again is kept, not closed
  EXPECT_TRUE(IsOpenDescriptor(other));
}

TEST(UniqueFd, CloseReportsTheResultOnce) {
  UniqueFd owner(open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int raw = owner.Get();
  EXPECT_TRUE(owner.Close());
  EXPECT_FALSE(owner.IsOpen());
  EXPECT_FALSE(IsOpenDescriptor(raw));
  EXPECT_FALSE(owner.Close());
}

}  // namespace
}  // namespace platform
