// ZORMon's update commands on a scripted board: the PLL support rule, the file, the hand-over, the
// settle wait, the messages, and a busy board left alone.
#include "update_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "main_frame_commands.h"
#include "recording_boxes.h"
#include "scripted_board.h"
#include "test_dir.h"

namespace zormon {
namespace {

using test::CountingSleep;
using test::ScriptedBoard;

// Runs the update commands against a scripted board under the access layer, with recorded message
// boxes, a counting sleep and lambdas in place of the file dialog and the wait cursor. A test sets
// the board's state and the path the dialog will return, calls Run, and then compares what reached
// the board, what was shown and how long was slept. The fixture's records pile up over several Run
// calls in one test, so a step that checks them clears them first. The last test needs no fixture
// and checks the free functions.
class UpdateCommandsTest : public testing::Test {
protected:
  UpdateCommandsTest() {
    // The layer refuses an update unless the board is idle, so idle is the starting state.
    board_.status.runState = ZORUSB20_RUN_IDLE;
    board_.status.status = 1;
    layer_ = std::make_unique<CZorUsbControl>(board_, sleep_);
    UpdatePorts ports;
    ports.boxes = &boxes_;
    ports.sleep = &sleep_;
    // The lambda reads chosen_ when it is called, so a test may change the answer before each Run.
    ports.chooseFile = [this](const std::string &title,
                              const std::string &filter) -> std::optional<std::string> {
      asked_.push_back(title + "|" + filter);
      return chosen_;
    };
    ports.waitCursor = [this](bool on) { cursor_.push_back(on); };
    commands_ = std::make_unique<CUpdateCommands>(*layer_, ports);
    // Drops whatever calls the set-up made, so that a test can expect an empty call list.
    board_.ClearCalls();
  }
  // A board of PLL kind `kind` with firmware `firmware` (BCD).
  void Board(int kind, std::uint32_t firmware) {
    board_.image[9] = static_cast<std::uint8_t>(kind);
    board_.status.firmwareVersion = firmware;
  }
  std::string File(const std::string &name, std::size_t bytes) {
    dir_.Write(name, std::string(bytes, '\x5A'));
    return dir_.File(name);
  }
  std::string Failure(int command) { return FindUpdateCommand(command)->failure; }
  std::string Success(int command) { return FindUpdateCommand(command)->success; }

  // The order matters: layer_ is built on board_ and sleep_, and commands_ on layer_, and
  // destruction runs in reverse, so each goes before what it refers to.
  ScriptedBoard board_;
  CountingSleep sleep_;
  RecordingBoxes boxes_;
  TestDir dir_;
  std::unique_ptr<CZorUsbControl> layer_;
  std::unique_ptr<CUpdateCommands> commands_;
  // Starts empty, which Run takes as a cancelled dialog.
  std::optional<std::string> chosen_;
  std::vector<std::string> asked_;
  std::vector<bool> cursor_;
};

TEST_F(UpdateCommandsTest, EachCommandPassesItsFileWaitsAndReportsSuccess) {
  struct Case {
    int command;
    const char *call;
    const char *filter;
    std::chrono::milliseconds settle;
  };
  const Case cases[] = {
      {ID_FIRMWARE_UPDATE, "FirmwareUpdate", "Update File (*fw*.bin)", std::chrono::milliseconds(12000)},
      {ID_FPGA_UPDATE, "FpgaUpdate", "Update File (*fpga*.bin)", std::chrono::milliseconds(10000)},
      {ID_PLL_UPDATE, "PllUpdate", "Update File (*pll*.bin)", std::chrono::milliseconds(10000)},
      {ID_PLL_TEMPORARY_UPDATE, "PllSet", "Update File (*pll*.bin)", std::chrono::milliseconds(100)},
  };
  Board(3, 0x210);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.call);
    board_.ClearCalls();
    boxes_.shown.clear();
    asked_.clear();
    sleep_.total = {};
    chosen_ = File("board_pll_fw_fpga.bin", 96);
    commands_->Run(c.command, false);
    EXPECT_EQ(asked_, std::vector<std::string>{std::string(kTextOpenFileTitle) + "|" + c.filter});
    EXPECT_EQ(board_.Count(c.call), 1);
    // The temporary PLL setting hands over one record of fixed size, however long the file is; the
    // other three pass on all 96 bytes.
    EXPECT_EQ(board_.updateBytes, c.command == ID_PLL_TEMPORARY_UPDATE ? sizeof(PllData) : 96u);
    // Equality also shows that nothing else on the way slept through this port.
    EXPECT_EQ(sleep_.total, c.settle);
    EXPECT_EQ(boxes_.shown, std::vector<std::string>{Success(c.command)});
    // Opened for the update and closed after the wait.
    const std::vector<std::string> calls = board_.Calls();
    EXPECT_EQ(calls.back(), "Close(1)");
    // A PLL command opens the layer twice, for the support check and for the sending, so the
    // balance is compared and not a fixed count.
    EXPECT_EQ(board_.Count("Open"), board_.Count("Close"));
  }
  // cursor_ is not cleared in the loop: the four runs leave true, false, true, false and so on,
  // with true at the even positions.
  EXPECT_EQ(cursor_.size() % 2, 0u);
  EXPECT_TRUE(std::all_of(cursor_.begin(), cursor_.end(),
                          [&, i = 0](bool on) mutable { return on == (i++ % 2 == 0); }));
}

TEST_F(UpdateCommandsTest, PllCommandsNeedAPllBoardWithRecentFirmware) {
  struct Case {
    int kind;
    std::uint32_t firmware;
    int command;
    const char *refusal;  // nullptr: the file is asked for
  };
  // The versions sit on both sides of each limit, 0x100 and 0x101, 0x209 and 0x210. The rows with
  // kind 2 and 0x999 show that a high version does not make up for the wrong kind.
  const Case cases[] = {
      {3, 0x101, ID_PLL_UPDATE, nullptr},
      {3, 0x101, ID_PLL_TEMPORARY_UPDATE, kTextPllSetNotSupported},
      {3, 0x209, ID_PLL_TEMPORARY_UPDATE, kTextPllSetNotSupported},
      {3, 0x210, ID_PLL_UPDATE, nullptr},
      {3, 0x210, ID_PLL_TEMPORARY_UPDATE, nullptr},
      {3, 0x100, ID_PLL_UPDATE, kTextPllNotSupported},
      {3, 0x100, ID_PLL_TEMPORARY_UPDATE, kTextPllNotSupported},
      {2, 0x999, ID_PLL_UPDATE, kTextPllNotSupported},
      {2, 0x999, ID_PLL_TEMPORARY_UPDATE, kTextPllNotSupported},
      {0, 0x210, ID_PLL_UPDATE, kTextPllNotSupported},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " firmware " << std::hex << c.firmware << " "
                                    << std::dec << c.command);
    Board(c.kind, c.firmware);
    boxes_.shown.clear();
    asked_.clear();
    chosen_.reset();  // cancelled: nothing more happens
    commands_->Run(c.command, false);
    // A refusal has to come before the dialog, so the user never picks a file in vain.
    EXPECT_EQ(asked_.size(), c.refusal == nullptr ? 1u : 0u);
    EXPECT_EQ(boxes_.shown,
              c.refusal == nullptr ? std::vector<std::string>{} : std::vector<std::string>{c.refusal});
  }
  // A status that cannot be read refuses too.
  Board(3, 0x210);
  // Kind 3 and 0x210 would pass, so only the failed status read can cause this refusal.
  board_.Answer("GetStatus", {ZORUSB20_RET_ERROR_OPEN, ZORUSB20_RET_ERROR_OPEN});
  boxes_.shown.clear();
  commands_->Run(ID_PLL_UPDATE, false);
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{kTextPllNotSupported});
}

TEST_F(UpdateCommandsTest, CancelMissingFilesAndFailuresReachNothingOrSayWhy) {
  // Cancelled: nothing shown, the board untouched.
  commands_->Run(ID_FIRMWARE_UPDATE, false);
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_TRUE(board_.Calls().empty());

  // A file that cannot be read: 10009, nothing reaches the board.
  chosen_ = dir_.File("missing_fw.bin");
  commands_->Run(ID_FIRMWARE_UPDATE, false);
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{kTextFileOpenFailed});
  EXPECT_EQ(board_.Count("FirmwareUpdate"), 0);
  // The file is read before Send opens the board, so a bad path costs no board access.
  EXPECT_EQ(board_.Count("Open"), 0);

  // An empty file is passed with size 0.
  boxes_.shown.clear();
  chosen_ = File("empty_fpga.bin", 0);
  commands_->Run(ID_FPGA_UPDATE, false);
  EXPECT_EQ(board_.Count("FpgaUpdate"), 1);
  EXPECT_EQ(board_.updateBytes, 0u);

  // The library refuses: the failure text, no wait, the board closed again.
  boxes_.shown.clear();
  sleep_.total = {};
  board_.Answer("FirmwareUpdate", {ZORUSB20_RET_ERROR_PARAM});
  chosen_ = File("board_fw.bin", 10);
  commands_->Run(ID_FIRMWARE_UPDATE, false);
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{Failure(ID_FIRMWARE_UPDATE)});
  EXPECT_EQ(sleep_.total, std::chrono::milliseconds(0));
  EXPECT_EQ(board_.Calls().back(), "Close(1)");

  // A PLL file shorter than its record is refused by the layer.
  Board(3, 0x210);
  boxes_.shown.clear();
  chosen_ = File("short_pll.bin", 10);
  // The board passes the support check here, so the failure text can only come from the sending
  // step.
  commands_->Run(ID_PLL_TEMPORARY_UPDATE, false);
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{Failure(ID_PLL_TEMPORARY_UPDATE)});
  EXPECT_EQ(board_.Count("PllSet"), 0);
}

// A path is ready, so a command that slipped past the busy check would show up in asked_ or in the
// board's calls. The PLL commands also give their failure text and not the support text, because
// Run tests for a busy board first.
TEST_F(UpdateCommandsTest, ABusyBoardIsLeftAloneWithTheFailureText) {
  chosen_ = File("board_fw.bin", 10);
  for (int command : {ID_FIRMWARE_UPDATE, ID_FPGA_UPDATE, ID_PLL_UPDATE, ID_PLL_TEMPORARY_UPDATE}) {
    SCOPED_TRACE(command);
    boxes_.shown.clear();
    commands_->Run(command, true);
    EXPECT_EQ(boxes_.shown, std::vector<std::string>{Failure(command)});
  }
  EXPECT_TRUE(asked_.empty());
  EXPECT_TRUE(board_.Calls().empty());
  // The layer also refuses a board that is not idle, before handing anything over.
  board_.status.runState = ZORUSB20_RUN_MONITORING;
  boxes_.shown.clear();
  // Run is told that the board is free, so this refusal comes from the layer's own look at the run
  // state.
  commands_->Run(ID_FIRMWARE_UPDATE, false);
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{Failure(ID_FIRMWARE_UPDATE)});
  EXPECT_EQ(board_.Count("FirmwareUpdate"), 0);
}

TEST(UpdateRules, FirmwareVersionsAreThreeBcdDigits) {
  EXPECT_EQ(FirmwareVersionNumber(0x101), 101);
  EXPECT_EQ(FirmwareVersionNumber(0x210), 210);
  EXPECT_EQ(FirmwareVersionNumber(0x100), 100);
  // The digit above bit 11 is ignored: 0xF999 gives 999.
  EXPECT_EQ(FirmwareVersionNumber(0xF999), 999);
  // A valid command of the main frame, but not an update, has no entry.
  EXPECT_EQ(FindUpdateCommand(ID_OPTION), nullptr);
}

}  // namespace
}  // namespace zormon
