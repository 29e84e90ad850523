// One instance per user: a second holder is refused, a crashed one never blocks the next.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/instance_lock.h"

namespace {

// The pid keeps test programs that run at the same time from refusing each other, while repeated
// calls within one program give the same name and so compete for it.
std::string UniqueName() { return "instance-test-" + std::to_string(::getpid()); }

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
  plat::InstanceLock first, second;
  ASSERT_TRUE(first.Acquire(UniqueName()));
  EXPECT_FALSE(second.Acquire(UniqueName()));
  EXPECT_FALSE(second.Held());
  first.Release();
  EXPECT_TRUE(second.Acquire(UniqueName()));
}

TEST(InstanceLock, AHolderThatDiedLeavesTheNameFree) {
  const std::string name = UniqueName() + "-crash";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    plat::InstanceLock lock;
    const char answer = lock.Acquire(name) ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    ::pause();  // killed while holding the name
    ::_exit(0);
  }
  // The blocking read holds the parent back until the child has tried the name, so the refusal
  // below does not depend on which process runs first.
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  plat::InstanceLock lock;
  EXPECT_FALSE(lock.Acquire(name));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // waitpid has returned by now, so the child is gone for certain and no longer merely about to
  // die when the name is tried again.
  EXPECT_TRUE(lock.Acquire(name));
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(InstanceLock, NamesThatAreNoFileNameAreRefused) {
  plat::InstanceLock lock;
  EXPECT_FALSE(lock.Acquire(""));
  EXPECT_FALSE(lock.Acquire("../x"));
}

}  // namespace
