// Shared sections and the robust named mutex, across threads and processes.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "child_process.h"
#include "platform/shared_section.h"

namespace {

// Checks plat::SharedSection and plat::NamedMutex with users in this process and in helper
// programs, which report each step as a line that the test reads before it goes on. The first
// attachment to a name finds zeroed bytes and runs the initialiser, and the contents last until no
// attachment is left, even when a process is killed. A mutex whose holder dies passes to the next
// owner as Abandoned. Names join a tag, the process id and the running test's name, so that tests
// and parallel runs share no state.
std::string UniqueName(const char *tag) {
  return std::string("t") + tag + std::to_string(::getpid()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

using LockResult = plat::SharedMutex::LockResult;

// True once the (single-threaded) process `pid` sleeps in a futex wait, that is blocks on a lock;
// false when it does not within 20 s.
bool SeenBlockedOnALock(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  for (int i = 0; i < 20000; ++i) {
    long call = -1;
    // For a blocked process the file starts with the number of its system call. For a running one
    // it holds a word instead, so nothing parses and call ends up with a value other than
    // SYS_futex.
    std::ifstream(proc + "/syscall") >> call;
    std::string stat;
    std::getline(std::ifstream(proc + "/stat"), stat);
    // The program name stands in parentheses and may itself hold spaces or parentheses, so the
    // state is looked for after the last one: "12 (a) b) S 1" gives position 8, where ") S"
    // matches.
    const std::size_t close = stat.rfind(')');
    if (call == SYS_futex && close != std::string::npos && stat.compare(close, 3, ") S") == 0) return true;
    ::usleep(1000);
  }
  return false;
}

TEST(SharedSection, FirstAttachIsZeroAndLaterOnesShareIt) {
  const std::string name = UniqueName("s");
  plat::SharedSection a;
  int initialised = 0;
  ASSERT_EQ(a.Attach(name, 4096, [&](void *) { ++initialised; }), plat::kErrorSuccess);
  EXPECT_TRUE(a.WasFirst());
  static_cast<uint8_t *>(a.Data())[0] = 42;

  ChildProcess child({ZOR_TEST_CHILD, "section", name, "43"});
  EXPECT_EQ(child.ReadLine(), "joined 42");
  // The byte may be checked only after this line has come, as the child stores 43 on its own time.
  EXPECT_EQ(child.ReadLine(), "stored");
  EXPECT_EQ(static_cast<uint8_t *>(a.Data())[0], 43);

  plat::SharedSection b;  // a second attachment in the same process counts like another process
  ASSERT_EQ(b.Attach(name, 4096, [&](void *) { ++initialised; }), plat::kErrorSuccess);
  EXPECT_FALSE(b.WasFirst());
  // Both attachments passed a callback that counts, so 1 shows that the second one did not run its
  // own.
  EXPECT_EQ(initialised, 1);
  child.CloseStdin();
  EXPECT_EQ(child.Wait(), 0);
}

TEST(SharedSection, DiscardedWhenTheLastProcessLeavesEvenByACrash) {
  const std::string name = UniqueName("c");
  {
    ChildProcess child({ZOR_TEST_CHILD, "section", name, "99"});
    ASSERT_EQ(child.ReadLine(), "first 0");
    ASSERT_EQ(child.ReadLine(), "stored");
    child.Kill();  // dies attached, never detaches
  }
  plat::SharedSection s;
  ASSERT_EQ(s.Attach(name, 4096), plat::kErrorSuccess);
  EXPECT_TRUE(s.WasFirst());
  // The killed child had stored 99, so a 0 shows that its contents were dropped.
  EXPECT_EQ(static_cast<uint8_t *>(s.Data())[0], 0);
}

TEST(SharedSection, SurvivesACrashWhileOthersStayAttached) {
  const std::string name = UniqueName("k");
  plat::SharedSection s;
  ASSERT_EQ(s.Attach(name, 4096), plat::kErrorSuccess);
  {
    ChildProcess child({ZOR_TEST_CHILD, "section", name, "5"});
    ASSERT_EQ(child.ReadLine(), "joined 0");
    ASSERT_EQ(child.ReadLine(), "stored");
    child.Kill();
  }
  ChildProcess next({ZOR_TEST_CHILD, "section", name, "6"});
  // The 5 comes from the killed child and is still there because s stayed attached throughout.
  EXPECT_EQ(next.ReadLine(), "joined 5");
  next.CloseStdin();
  EXPECT_EQ(next.Wait(), 0);
}

TEST(SharedSection, RefusesBadArguments) {
  plat::SharedSection s;
  EXPECT_EQ(s.Attach("", 16), plat::kErrorInvalidParameter);
  EXPECT_EQ(s.Attach("a/b", 16), plat::kErrorInvalidParameter);
  EXPECT_EQ(s.Attach("x", 0), plat::kErrorInvalidParameter);
}

TEST(NamedMutex, IsRecursiveAndExcludesOtherThreads) {
  plat::NamedMutex m;
  ASSERT_EQ(m.Open(UniqueName("m")), plat::kErrorSuccess);
  ASSERT_EQ(m.Lock(), LockResult::Acquired);
  ASSERT_EQ(m.Lock(), LockResult::Acquired);  // the same thread again
  // Each Lock needs its own Unlock. One of two is undone here, so this thread still owns the mutex
  // and the other thread's 20 ms attempt times out.
  m.Unlock();
  std::atomic<int> other{-1};
  std::thread t([&] { other = static_cast<int>(m.Lock(std::chrono::milliseconds(20))); });
  t.join();
  EXPECT_EQ(other, static_cast<int>(LockResult::TimedOut));
  m.Unlock();
  std::thread t2([&] {
    other = static_cast<int>(m.Lock(std::chrono::milliseconds(1000)));
    m.Unlock();
  });
  t2.join();
  EXPECT_EQ(other, static_cast<int>(LockResult::Acquired));
}

TEST(NamedMutex, ExcludesOtherProcesses) {
  const std::string name = UniqueName("p");
  plat::NamedMutex m;
  // Stays open while the holder is killed. Without it the holder would be the last user, and the
  // state that reports the abandoned lock would go with it.
  ASSERT_EQ(m.Open(name), plat::kErrorSuccess);
  ChildProcess holder({ZOR_TEST_CHILD, "hold-mutex", name});
  ASSERT_EQ(holder.ReadLine(), "acquired");
  EXPECT_EQ(m.Lock(std::chrono::milliseconds(20)), LockResult::TimedOut);
  holder.Kill();
  // The holder died with the lock: the next owner is told, and the mutex works on.
  EXPECT_EQ(m.Lock(std::chrono::milliseconds(5000)), LockResult::Abandoned);
  // Abandoned still means that the lock was taken, so it has to be released. The next child then
  // gets a plain "acquired", as the abandonment is reported once.
  m.Unlock();
  ChildProcess next({ZOR_TEST_CHILD, "lock-mutex", name});
  EXPECT_EQ(next.ReadLine(), "locking");
  EXPECT_EQ(next.ReadLine(), "acquired");
  EXPECT_EQ(next.Wait(), 0);
}

TEST(NamedMutex, ProcessWaitingWhenTheOwnerIsKilledGetsIt) {
  const std::string name = UniqueName("w");
  plat::NamedMutex keepAlive;  // keeps the section alive across both children
  ASSERT_EQ(keepAlive.Open(name), plat::kErrorSuccess);
  ChildProcess holder({ZOR_TEST_CHILD, "hold-mutex", name});
  ASSERT_EQ(holder.ReadLine(), "acquired");
  ChildProcess waiter({ZOR_TEST_CHILD, "lock-mutex", name});
  // This line comes before the child has the lock and does not prove that it is waiting yet, hence
  // the check that follows.
  ASSERT_EQ(waiter.ReadLine(), "locking");
  ASSERT_TRUE(SeenBlockedOnALock(waiter.Pid()));  // the holder dies only under a waiting process
  holder.Kill();
  EXPECT_EQ(waiter.ReadLine(), "abandoned");
  EXPECT_EQ(waiter.Wait(), 0);
}

}  // namespace
