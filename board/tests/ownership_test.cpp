// One opener per program kind across processes, and two processes working on one board.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "ZORUSB20.h"
#include "board_fixture.h"
#include "device.h"
#include "shared_board_fixture.h"
#include "shared_state.h"

namespace zorusb::test {
namespace {

using Ownership = BoardTest;

TEST_F(Ownership, KindsOtherThanOneAndTwoAreRefusedAndChangeNothing) {
  AddBoard("parallel");
  InitAndOpen(ZORUSB20_KIND_MONITOR);
  for (int kind : {0, 3, -1}) {
    EXPECT_EQ(ZORUSB30_Open(kind), ZORUSB20_RET_ERROR_PARAM) << kind;
    EXPECT_EQ(ZORUSB30_Close(kind), ZORUSB20_RET_ERROR_PARAM) << kind;
    EXPECT_EQ(Shared().openFlag[0], 1u);
    EXPECT_EQ(Shared().openFlag[1], 0u);
  }
}

TEST_F(Ownership, AKindHeldIsNotOpenedTwiceWhileTheOtherKindIs) {
  AddBoard("parallel");
  InitAndOpen(ZORUSB20_KIND_MONITOR);
  EXPECT_EQ(ZORUSB30_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_ERROR_DOUBLE_OPEN);
  EXPECT_EQ(ZORUSB30_Open(ZORUSB20_KIND_CONTROL), ZORUSB20_RET_NORMAL);
}

TEST_F(Ownership, OneProcessHoldingBothKindsKeepsTheBoardUntilBothAreClosed) {
  auto board = AddBoard("parallel");
  InitAndOpen(ZORUSB20_KIND_MONITOR);
  ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_CONTROL), ZORUSB20_RET_NORMAL);
  ASSERT_EQ(ZORUSB20_Close(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(Shared().openFlag[0], 0u);
  EXPECT_EQ(Shared().openFlag[1], 1u);
  EXPECT_EQ(ZORUSB30_Open(ZORUSB20_KIND_CONTROL), ZORUSB20_RET_ERROR_DOUBLE_OPEN);
  std::uint32_t value = 0;
  EXPECT_EQ(ZORUSB20_ReadReg(0x08000000, &value), ZORUSB20_RET_NORMAL);
  ASSERT_EQ(ZORUSB20_Close(ZORUSB20_KIND_CONTROL), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(Shared().openFlag[1], 0u);
  // Closing a kind this process does not hold again is harmless.
  EXPECT_EQ(ZORUSB20_Close(ZORUSB20_KIND_CONTROL), ZORUSB20_RET_NORMAL);
}

ProcessIdentity EndedProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return {static_cast<std::uint32_t>(pid), 1};
}

TEST_F(Ownership, AFlagCountsOnlyWhileItsOwnerRuns) {
  AddBoard("parallel");
  ASSERT_NE(ZORUSB20_Init(), nullptr);
  const ProcessIdentity parent = ProcessIdentity{static_cast<std::uint32_t>(::getppid()), 0};
  ProcessIdentity parentLater = ProcessIdentity::Current();
  parentLater.pid = static_cast<std::uint32_t>(::getppid());
  parentLater.startTicks += 12345;  // the same pid, but a process started at another time
  struct Case {
    const char *what;
    ProcessIdentity owner;
    bool held;
  };
  const Case cases[] = {{"a running process", parent, true},
                        {"an ended process", EndedProcess(), false},
                        {"a pid taken over by another process", parentLater, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Shared().openFlag[0] = 1;
    Shared().openOwner[0] = c.owner;
    // Closing a kind held by another process leaves it with that process.
    EXPECT_EQ(ZORUSB20_Close(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
    EXPECT_EQ(Shared().openFlag[0], c.held ? 1u : 0u);
    Shared().openFlag[0] = 1;
    EXPECT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR),
              c.held ? ZORUSB20_RET_ERROR_DOUBLE_OPEN : ZORUSB20_RET_NORMAL);
    if (!c.held) {
      EXPECT_EQ(Shared().openOwner[0], ProcessIdentity::Current());
      ASSERT_EQ(ZORUSB20_Close(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
    }
    Shared().openFlag[0] = 0;
  }
}

TEST_F(Ownership, EndingTheLibraryGivesUpTheKindsHeld) {
  AddBoard("parallel");
  InitAndOpen(ZORUSB20_KIND_MONITOR);
  ZORUSB20_End();
  EXPECT_EQ(Shared().openFlag[0], 0u);
  ASSERT_NE(ZORUSB20_Init(), nullptr);
  EXPECT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);
}

TEST_F(Ownership, AForkedChildEndingTheLibraryLeavesItsParentsKinds) {
  AddBoard("parallel");
  InitAndOpen(ZORUSB20_KIND_MONITOR);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child inherits the parent's view of what it holds, but holds nothing itself.
    ZORUSB20_End();
    ::_exit(Shared().openFlag[0] == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child cleared the parent's kind";
  EXPECT_EQ(Shared().openFlag[0], 1u);
  EXPECT_EQ(Shared().openOwner[0], ProcessIdentity::Current());
  EXPECT_EQ(ZORUSB30_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_ERROR_DOUBLE_OPEN);
}

// The test process and a child process share one simulated board, served on a socket.
class TwoProcesses : public SharedBoardTest {
protected:
  TwoProcesses() : SharedBoardTest("parallel2") {}
};

TEST_F(TwoProcesses, ShareOneBoardWithOneOpenerPerKind) {
  ASSERT_NE(ZORUSB20_Init(), nullptr);
  ASSERT_EQ(ZORUSB20_Open(ZORUSB20_KIND_MONITOR), ZORUSB20_RET_NORMAL);  // sets the board up
  const int self = static_cast<int>(::getpid());
  const std::size_t setUpWrites = Writes(*board_).size();
  EXPECT_GT(setUpWrites, 20u);

  StartChild();
  ASSERT_EQ(AskChild("init"), "ok");
  EXPECT_EQ(AskChild("open 1"), "f0000002") << "kind 1 is held by the test process";
  EXPECT_EQ(AskChild("open 2"), "1");
  EXPECT_EQ(AskChild("read 080000d0"), "1 4b");
  EXPECT_EQ(ZORUSB30_Open(ZORUSB20_KIND_CONTROL), ZORUSB20_RET_ERROR_DOUBLE_OPEN)
      << "kind 2 is held by the child";

  // The board was set up once, by the first opener; the child only read.
  EXPECT_EQ(Writes(*board_).size(), setUpWrites);
  std::vector<zorsim::JournalEntry> theirs;
  for (auto &e : board_->Journal()) {
    if (e.process != self) theirs.push_back(e);
  }
  ASSERT_FALSE(theirs.empty());
  for (auto &e : theirs) EXPECT_EQ(e.kind, zorsim::JournalEntry::Kind::kRead);

  // A child that dies holding kind 2 does not keep it.
  child_->Kill();
  EXPECT_EQ(ZORUSB30_Open(ZORUSB20_KIND_CONTROL), ZORUSB20_RET_NORMAL);
  std::uint32_t value = 0;
  EXPECT_EQ(ZORUSB20_ReadReg(0x080000D4, &value), ZORUSB20_RET_NORMAL);
  EXPECT_EQ(value, static_cast<std::uint32_t>('G'));
}

// A monitor killed mid-run while another process keeps the shared state (ZORctl) leaves neither
// the run state nor the board's stream in the way of the next monitor.
TEST_F(TwoProcesses, AMonitorKilledWhileAnotherProcessRunsLeavesTheBoardStartable) {
  ASSERT_NE(ZORUSB20_Init(), nullptr);
  ASSERT_EQ(ZORUSB30_Open(ZORUSB20_KIND_CONTROL), ZORUSB20_RET_NORMAL);
  StartChild();
  ASSERT_EQ(AskChild("init"), "ok");
  ASSERT_EQ(AskChild("open 1"), "1");
  ASSERT_EQ(AskChild("monstart"), "1 1");
  ASSERT_EQ(AskChild("frame"), "1 2");
  EXPECT_EQ(Board().runState, static_cast<std::uint32_t>(ZORUSB20_RUN_MONITORING));
  child_->Kill();

  StartChild();
  ASSERT_EQ(AskChild("init"), "ok");
  ASSERT_EQ(AskChild("open 1"), "1");
  EXPECT_EQ(Board().runState, static_cast<std::uint32_t>(ZORUSB20_RUN_IDLE));
  EXPECT_EQ(AskChild("status"), "1 " + std::to_string(ZORUSB20_RUN_IDLE));
  EXPECT_EQ(AskChild("monstart"), "1 1");
  EXPECT_EQ(AskChild("frame"), "1 2");
}

}  // namespace
}  // namespace zorusb::test
