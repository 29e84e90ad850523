// Tests of the update dialog's logic on simulated module boards with faults: every update path,
// its messages, the progress popup and the flash outside the written region.
#include "dru/flash_updates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ZOR05API.h"
#include "tool_fixture.h"

namespace dru {
namespace {

using dru_test::ToolTest;
using modsim::Fault;
using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;

std::string Msg(unsigned id) { return String(id, Language::English); }

// Keeps the popup calls as text in the order they arrive, so a test can compare the whole sequence
// at once. The list grows until a test clears it.
class RecordedProgress : public CProgressPort {
public:
  void ShowPopup(unsigned id) override { events.push_back("show " + std::to_string(id)); }
  void ClosePopup() override { events.push_back("close"); }
  void EndWait() override { events.push_back("end"); }
  std::vector<std::string> events;
};

Bytes Pattern(std::size_t n, unsigned seed) {
  Bytes bytes(n);
  // The first two terms repeat after 256 bytes, so i >> 9 adds one more for each 512 bytes: with
  // seed 0, byte 0 is 0 and byte 512 is 1. Data written 512 bytes out of place is thus noticed.
  // The seed sets successive images apart.
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<std::uint8_t>((i * 131 + seed * 17 + (i >> 9)) & 0xFF);
  return bytes;
}

class UpdateTest : public ToolTest {
protected:
  void Open(const std::string &list, bool debug = false) {
    Start(list, 0, debug);
    // Messages from the start of the tool are dropped, so a test sees those of its own actions.
    messages_.shown.clear();
    updates_.emplace(*tool_, progress_);
  }
  // Reads the simulated chip directly and not through the tool, so the check does not depend on
  // the code under test.
  Bytes Flash(std::uint32_t address, std::uint32_t count) {
    Bytes bytes(count);
    EXPECT_TRUE(sim_.value()->ReadFlash({0, 0}, address, count, bytes.data()));
    return bytes;
  }
  Bytes WholeFlash() { return Flash(0, sim_.value()->Identity({0, 0})->flashSize); }
  std::string File(const std::string &name, const Bytes &data) {
    return WriteFile(name, std::string(data.begin(), data.end()));
  }

  RecordedProgress progress_;
  std::optional<CFlashUpdates> updates_;
};

// Small buffers and large ones (their own mapping) alike: zero-filled, writable over their whole
// size, carried whole by a move, compared by their bytes.
TEST(ZeroedBufferTest, ZeroFilledWritableAndMovable) {
  // The sizes lie on both sides of 2 MiB: 2097151 and 2097152 bytes. The last one, 16 MiB + 3, is
  // not a multiple of a page.
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1}, std::size_t{4096}, (std::size_t{2} << 20) - 1, std::size_t{2} << 20,
        std::size_t{0xFE0000}, (std::size_t{16} << 20) + 3}) {
    SCOPED_TRACE(size);
    ZeroedBuffer a(size);
    // Even an empty buffer must give a pointer that is not null.
    ASSERT_NE(a.data(), nullptr);
    ASSERT_EQ(a.size(), size);
    EXPECT_TRUE(std::all_of(a.data(), a.data() + size, [](std::uint8_t b) { return b == 0; }));
    const Bytes pattern = Pattern(size, 3);
    // An empty vector may return a null pointer, which memcpy does not accept even for zero bytes.
    if (size != 0) std::memcpy(a.data(), pattern.data(), size);
    ZeroedBuffer b(std::move(a));
    // The source of a move must report size 0, so it no longer claims the memory that b now holds.
    EXPECT_EQ(a.size(), 0u);
    ASSERT_EQ(b.size(), size);
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), b.data()));
    ZeroedBuffer c(size);
    if (size != 0) std::memcpy(c.data(), pattern.data(), size);
    EXPECT_TRUE(b == c);
    if (size != 0) {
      // Changing the last byte shows that the comparison runs to the very end. An empty buffer has
      // no such byte.
      c.data()[size - 1] ^= 1;
      EXPECT_FALSE(b == c);
    }
  }
}

TEST(UpdateFiles, OffsetsAndFilters) {
  struct Case {
    UpdateButton button;
    int kind;
    std::optional<std::uint32_t> offset;
  };
  // The kind selects the flash layout, so one button can mean several places: FpgaB is 0x340000
  // for kind 10 but 0x080000 for 9 and 20. No value means that the kind has no such region. Multi
  // has none because its offset comes from the file name.
  const Case cases[] = {
      {UpdateButton::FpgaA, 10, 0x000000},     {UpdateButton::FpgaB, 10, 0x340000},
      {UpdateButton::FpgaC, 24, 0x600000},     {UpdateButton::FpgaD, 23, 0x900000},
      {UpdateButton::Fx3A, 15, 0x300000},      {UpdateButton::Fx3B, 16, 0x2C0000},
      {UpdateButton::Fx3C, 11, 0x8C0000},      {UpdateButton::Fx3D, 10, 0xBC0000},
      {UpdateButton::FpgaB, 20, 0x080000},     {UpdateButton::FpgaC, 26, 0x160000},
      {UpdateButton::FpgaD, 26, std::nullopt}, {UpdateButton::Fx3A, 20, 0x100000},
      {UpdateButton::Fx3B, 26, 0x140000},      {UpdateButton::Fx3C, 20, std::nullopt},
      {UpdateButton::FpgaB, 9, 0x080000},      {UpdateButton::Fx3B, 9, 0x180000},
      {UpdateButton::Fx3B, 21, 0x180000},      {UpdateButton::FpgaC, 15 + 6, std::nullopt},
      {UpdateButton::Multi, 9, std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(UpdateOffset(c.button, c.kind), c.offset) << static_cast<int>(c.button) << " kind " << c.kind;
  EXPECT_STREQ(UpdateFilter(UpdateButton::FpgaC), "Update File (*.bin,*.fpgc)|*.bin;*.fpgc|");
  EXPECT_STREQ(UpdateFilter(UpdateButton::Fx3B), "Update File (*.img,*.fx3b)|*.img;*.fx3b|");
  EXPECT_STREQ(UpdateFilter(UpdateButton::Multi),
               "Update File (*.bin,*.multi,*.rmulti)|*.bin;*.multi;*.rmulti|");
}

TEST(UpdateFiles, NamesOfCombinedImages) {
  EXPECT_EQ(FileNameOf("C:\\images\\KEX_MIPI_102-215.multi"), "KEX_MIPI_102-215.multi");
  EXPECT_EQ(FileNameOf("/tmp/a.b/x.rmulti"), "x.rmulti");
  EXPECT_EQ(FileNameOf("plain"), "plain");

  // The name must have a known beginning followed by two three-digit numbers, first the updater's
  // and then the USB controller's. "102-21" fails for its missing digit and "board_" for its
  // beginning.
  const auto versions = VersionsFromFileName("KEX_MIPI_102-215.multi");
  ASSERT_TRUE(versions);
  EXPECT_EQ(versions->updater, 102);
  EXPECT_EQ(versions->fx3, 215);
  EXPECT_TRUE(VersionsFromFileName("vym01g_001_002.bin"));
  EXPECT_FALSE(VersionsFromFileName("KEX_MIPI_1x2-215.multi"));  // not digits: no versions
  EXPECT_FALSE(VersionsFromFileName("KEX_MIPI_102-21"));
  EXPECT_FALSE(VersionsFromFileName("board_102-215.multi"));

  struct Case {
    const char *name;
    std::optional<std::uint32_t> offset;
  };
  // A name without .rmulti means offset 0, the start of the flash, while a bad .rmulti name gives
  // no value and must stop the update. The hex digits need not be eight, as b_1230000 shows.
  // 0x341000, which is not a multiple of 0x10000, is refused, and so is 0.
  const Case cases[] = {
      {"board_00340000.rmulti", 0x340000},
      {"board_00340000.RMULTI", 0x340000},
      {"b_1230000.rmulti", 0x1230000},
      {"board_00341000.rmulti", std::nullopt},
      {"board_0.rmulti", std::nullopt},
      {"board_.rmulti", std::nullopt},
      {"board.multi", 0},
      {"board.bin", 0},
      {"board", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(MultiOffsetFromFileName(c.name), c.offset) << c.name;
}

TEST_F(UpdateTest, DialogStateByKindAndMode) {
  struct Case {
    const char *list;
    bool debug;
    bool fx3A, fpgaA, fpgaC, fx3C;
  };
  // The third row is the second board again in debug mode, where the buttons that its kind leaves
  // disabled become available.
  const Case cases[] = {
      {"DRU-05U", false, true, true, false, false},   // kind 15: C stays disabled
      {"DRU-05CL", false, false, false, true, true},  // kind 24
      {"DRU-05CL", true, true, true, true, true},
      {"TAQ-03", false, true, true, true, false},  // kind 26: FPGA C
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.list);
    // Taken down in the reverse order of their construction, so nothing outlives the object it was
    // built on. Open then starts from an empty simulator.
    updates_.reset();
    tool_.reset();
    usb_.reset();
    sim_.reset();
    Open(c.list, c.debug);
    const auto state = updates_->Init();
    EXPECT_EQ(state.fx3A, c.fx3A);
    EXPECT_EQ(state.fpgaA, c.fpgaA);
    EXPECT_EQ(state.fpgaC, c.fpgaC);
    EXPECT_EQ(state.fx3C, c.fx3C);
  }
  updates_.reset();
  tool_.reset();
  usb_.reset();
  sim_.reset();
  // The options after the model set the versions that the simulated board reports.
  Open("DRU-03U,fx3=215,fpga=1.02");
  auto state = updates_->Init();
  EXPECT_EQ(state.libraryVersion, "1.0.0.0");
  EXPECT_EQ(state.fx3Version, "215");
  EXPECT_EQ(state.fpgaVersion, "1.02");
  // A failed version read must not stop Init: both texts become question marks.
  sim_.value()->SetFault(Fault::Version);
  state = updates_->Init();
  EXPECT_EQ(state.fx3Version, "??????");
  EXPECT_EQ(state.fpgaVersion, "??????");
}

// Every image path against every fault: the message, the popup, the end of the dialog and the flash
// outside the written region.
TEST_F(UpdateTest, ImagePathsAndFaults) {
  enum class Injected { None, WriteFails, EraseFails, ReadBackFails, Differs, CloseFails };
  struct Path {
    const char *list;
    UpdateButton button;
    std::uint32_t offset;
    std::size_t size;
    bool fpga;
  };
  // One FPGA and one USB controller path for each of the two flash layouts, because messages,
  // offsets and the enabling of the flash differ between them.
  const Path paths[] = {
      {"DRU-03U", UpdateButton::FpgaB, 0x080000, 0x40000, true},
      {"DRU-03U", UpdateButton::Fx3B, 0x180000, 0x30000, false},
      {"KEX-03", UpdateButton::FpgaC, 0x600000, 0x100000, true},
      {"KEX-03", UpdateButton::Fx3A, 0x300000, 0x40000, false},
  };
  const Injected faults[] = {Injected::None,          Injected::WriteFails, Injected::EraseFails,
                             Injected::ReadBackFails, Injected::Differs,    Injected::CloseFails};
  for (const Path &path : paths) {
    for (const Injected fault : faults) {
      const bool large = std::string(path.list) == "KEX-03";
      if (fault == Injected::EraseFails && !large) continue;  // only the large boards need the flash enabled
      SCOPED_TRACE(std::string(path.list) + " button " + std::to_string(static_cast<int>(path.button)) +
                   " fault " + std::to_string(static_cast<int>(fault)));
      updates_.reset();
      tool_.reset();
      usb_.reset();
      sim_.reset();
      Open(path.list);
      // Open clears the messages but not the recorded popup calls, which would otherwise pile up
      // over the combinations.
      progress_.events.clear();
      const Bytes image = Pattern(path.size, static_cast<unsigned>(fault));
      files_.paths = {File("image.bin", image)};
      // Taken before a fault is set, as the picture of the flash to compare with at the end.
      const Bytes before = WholeFlash();
      switch (fault) {
        case Injected::None:
          break;
        case Injected::WriteFails:
          sim_.value()->SetFault(Fault::FlashWrite);
          break;
        case Injected::EraseFails:
          // On the large boards the flash is enabled by an FPGA write. Failing it stops the run
          // before any image byte is written, and the message calls that step "erase".
          sim_.value()->SetFault(Fault::FpgaWrite);
          break;
        case Injected::ReadBackFails:
          sim_.value()->SetFault(Fault::ImageRead);
          break;
        case Injected::Differs:
          // The flip affects what is read back and not what is stored: once the faults are
          // cleared, the flash must hold the exact image. Offset 0x1234 lies inside even the
          // smallest image, 0x30000 bytes.
          sim_.value()->SetFlippedByte({0, 0}, path.offset + 0x1234, 0x01);
          break;
        case Injected::CloseFails:
          sim_.value()->SetFault(Fault::Close, {-1, -1, 2, 0});  // after the write's and the read's closes
          break;
      }

      const bool ended = updates_->Run(path.button);
      const std::string failed = Msg(path.fpga ? kMsgFpgaUpdateFailed : kMsgUpdateFailed);
      // The question comes first in each run. No answers are queued here, so the fixture's default
      // lets the update go on.
      Texts expected = {Msg(path.fpga ? kMsgConfirmFpga : kMsgConfirmFx3)};
      switch (fault) {
        case Injected::None:
          expected.push_back(Msg(path.fpga ? kMsgFpgaUpdated : kMsgFx3Updated));
          break;
        case Injected::WriteFails:
          expected.push_back(failed + "\n\n(Failed step: write)");
          break;
        case Injected::EraseFails:
          expected.push_back(failed + "\n\n(Failed step: erase)");
          break;
        case Injected::ReadBackFails:
          expected.push_back(failed + "\n\n(Failed step: read-back)");
          break;
        case Injected::Differs:
          // A difference has its own verify message, while a failed write, erase or read-back
          // shares the general failure text and differs in the step named.
          expected.push_back(Msg(path.fpga ? kMsgFpgaVerifyFailed : kMsgFx3VerifyFailed) +
                             "\n\n(Failed step: compare)");
          break;
        case Injected::CloseFails:
          // The image is already written and verified when this close fails, so the success
          // message appears first and the missing board is reported after it.
          expected.push_back(Msg(path.fpga ? kMsgFpgaUpdated : kMsgFx3Updated));
          expected.push_back(Msg(kMsgBoardNotFound));
          break;
      }
      EXPECT_EQ(messages_.Texts(), expected);
      // Run returns true when the dialog may end. A board that is lost after a good update keeps
      // it open.
      EXPECT_EQ(ended, fault == Injected::None);
      EXPECT_EQ(
          progress_.events,
          (std::vector<std::string>{"show " + std::to_string(path.fpga ? kMsgUpdatingFpga : kMsgUpdatingFx3),
                                    "close", "end"}));

      // Nothing outside the image's region changed; the region holds the image when it was written.
      sim_.value()->ClearFaults();
      const Bytes after = WholeFlash();
      // Read-back, compare and the last close come after the write, so failures there leave the
      // new image in the flash.
      const bool written = fault == Injected::None || fault == Injected::ReadBackFails ||
                           fault == Injected::Differs || fault == Injected::CloseFails;
      Bytes want = before;
      if (written) std::copy(image.begin(), image.end(), want.begin() + path.offset);
      // Both ranges are the whole flash and equally long, which this form of mismatch needs. It
      // finds the first differing byte, so a failure names the address.
      const auto [at, _] = std::mismatch(after.begin(), after.end(), want.begin());
      EXPECT_EQ(at, after.end()) << "flash byte " << std::hex << (at - after.begin()) << " changed";
      // The library must report that nothing is open, so no path, failed ones included, leaves the
      // board open behind it.
      EXPECT_EQ(ZOR05API_Close(kProgramKind), ZOR05API_RET_ERROR_NOT_OPEN);
    }
  }
}

TEST_F(UpdateTest, RefusalsAndCancels) {
  Open("DRU-03U");
  // A file that does not open: 12005, nothing else.
  files_.paths = {(dir_ / "missing.bin").string()};
  EXPECT_FALSE(updates_->Run(UpdateButton::FpgaA));
  EXPECT_EQ(messages_.Texts(), Texts{Msg(kMsgFileOpenFailed)});
  // The chosen path is stored even though the file could not be opened.
  EXPECT_EQ(tool_->Ini().GetString("LastFPGAPath", ""), (dir_ / "missing.bin").string());

  // Cancel at the question: nothing written, no popup.
  const Bytes image = Pattern(0x1000, 3);
  files_.paths = {File("a.fpga", image)};
  messages_.answers = {Answer::Cancel};
  const Bytes before = WholeFlash();
  EXPECT_FALSE(updates_->Run(UpdateButton::FpgaA));
  files_.paths = {File("a.fx3", image)};
  messages_.answers = {Answer::No};
  EXPECT_FALSE(updates_->Run(UpdateButton::Fx3A));
  EXPECT_EQ(WholeFlash(), before);
  EXPECT_TRUE(progress_.events.empty());
  // USB controller images are remembered under a key of their own, apart from the FPGA ones.
  EXPECT_EQ(tool_->Ini().GetString("LastFWPath", ""), (dir_ / "a.fx3").string());
  messages_.shown.clear();

  // The last file chosen is the next dialog's initial name.
  files_.paths = {File("b.fpga", image)};
  messages_.answers = {Answer::Cancel};
  updates_->Run(UpdateButton::FpgaB);
  // FpgaB starts from the file chosen for FpgaA, so the FPGA buttons share one remembered path.
  // The a.fx3 chosen in between does not disturb it.
  EXPECT_EQ(files_.asked.back().initialPath, (dir_ / "a.fpga").string());
  messages_.shown.clear();

  // An FPGA image above the kind's largest: "Too large size!", then 10017; nothing written.
  files_.paths = {File("big.fpga", Pattern(0x80001, 1))};
  EXPECT_FALSE(updates_->Run(UpdateButton::FpgaA));
  EXPECT_EQ(messages_.Texts(), (Texts{Msg(kMsgConfirmFpga), "Too large size!",
                                      Msg(kMsgFpgaUpdateFailed) + "\n\n(Failed step: write)"}));
  // A USB controller image that would run into the next region is refused the same way.
  files_.paths = {File("big.fx3", Pattern(0x80001, 1))};
  EXPECT_FALSE(updates_->Run(UpdateButton::Fx3A));
  // There is no clear() since the last check: these tests rely on Texts() emptying the record as
  // it returns it.
  EXPECT_EQ(messages_.Texts(), (Texts{Msg(kMsgConfirmFx3), "Too large size!",
                                      Msg(kMsgUpdateFailed) + "\n\n(Failed step: write)"}));
  EXPECT_EQ(WholeFlash(), before);

  // A button that names no offset for the kind does nothing.
  files_.paths = {File("c.fpgd", image)};
  EXPECT_FALSE(updates_->Run(UpdateButton::FpgaD));
  EXPECT_TRUE(messages_.shown.empty());
  // The queued path is still there, so the file dialog was not even opened.
  EXPECT_EQ(files_.paths.size(), 1u);
}

TEST_F(UpdateTest, CombinedImageOfALargeBoard) {
  // FPGA 1.01 and USB controller 200 on the board; the file has updater 102 and controller 215.
  Open("KEX-03,fx3=200,fpga=1.01");
  // The image ends at 0x440000, beyond the start of FPGA B at 0x340000, so it spans several
  // regions and still leaves flash behind it to check.
  const std::size_t size = 0x340000 + 0x100000;
  const Bytes image = Pattern(size, 9);
  files_.paths = {File("KEX_MIPI_102-215.multi", image)};
  // Yes answers the updater question, which appears because 102 is newer than the board's 1.01. Ok
  // then confirms the update itself.
  messages_.answers = {Answer::Yes, Answer::Ok};
  const Bytes before = WholeFlash();
  EXPECT_TRUE(updates_->Run(UpdateButton::Multi));
  const Texts shown = messages_.Texts();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0],
            "Selected file seems to have newer updater version. \r\nClick yes to update updater region.");
  EXPECT_EQ(shown[1], Msg(kMsgConfirmFpga));
  EXPECT_EQ(shown[2], Msg(kMsgFpgaUpdated));
  // Every region was written (flags 1 and 2), the board's data behind the image was not.
  const Bytes after = WholeFlash();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), after.begin()));
  EXPECT_TRUE(std::equal(after.begin() + size, after.end(), before.begin() + size));

  // An older updater version: a warning, the updater region left alone.
  files_.paths = {File("KEX_MIPI_100-100.multi", Pattern(size, 10))};
  EXPECT_TRUE(updates_->Run(UpdateButton::Multi));
  // The caption is read from the record before Texts() empties it.
  EXPECT_EQ(messages_.shown.front().caption, "Warning");
  EXPECT_EQ(messages_.Texts().front(),
            "Selected file seems to have old updater version. \r\nUpdating updater region will be ignored.");
  const Bytes third = WholeFlash();
  // The comparison is with the first image and not the new one, which proves that the region was
  // skipped. The range from 0x2C0000 to 0x300000 is not checked.
  EXPECT_TRUE(std::equal(third.begin(), third.begin() + 0x2C0000, image.begin()));  // updater kept
  EXPECT_TRUE(std::equal(third.begin() + 0x300000, third.begin() + 0x340000, image.begin() + 0x300000));

  // A verify difference shows the layer's message with the address, caption "Error".
  sim_.value()->SetFlippedByte({0, 0}, 0x350000, 0x80);
  // This name carries no versions, so no updater question comes up and the error is the second
  // message, after the confirmation.
  files_.paths = {File("plain.multi", Pattern(size, 11))};
  EXPECT_FALSE(updates_->Run(UpdateButton::Multi));
  ASSERT_EQ(messages_.shown.size(), 2u);
  EXPECT_EQ(messages_.shown[1].caption, "Error");
  EXPECT_EQ(messages_.shown[1].icon, Icon::Error);
  EXPECT_NE(messages_.shown[1].text.find("Addr = 00350000"), std::string::npos);
}

// In debug mode a combined image without an offset in its name goes whole to the flash. A file one byte
// larger than the whole flash must be refused whole, never cut to the flash's size and written.
TEST_F(UpdateTest, AFileLargerThanTheWholeFlashIsRefusedInDebugMode) {
  for (const char *board : {"DRU-03U", "KEX-03"}) {
    SCOPED_TRACE(board);
    updates_.reset();
    tool_.reset();
    usb_.reset();
    sim_.reset();
    Open(board, true);
    const std::uint32_t flashSize = sim_.value()->Identity({0, 0})->flashSize;
    // The tool and the simulator must agree on the size. Otherwise the file below might not be
    // exactly one byte too large for the tool.
    ASSERT_EQ(flashSize, tool_->Usb().Layout().flashSize);
    const Bytes before = WholeFlash();
    files_.paths = {File("board.multi", Pattern(std::size_t{flashSize} + 1, 12))};
    EXPECT_FALSE(updates_->Run(UpdateButton::Multi));
    EXPECT_EQ(messages_.Texts(), (Texts{Msg(kMsgConfirmFpga), "Too large size!",
                                        Msg(kMsgFpgaUpdateFailed) + "\n\n(Failed step: write)"}));
    EXPECT_EQ(WholeFlash(), before);
  }
}

TEST_F(UpdateTest, CombinedImagePathsAndFaults) {
  Open("DRU-03U");
  const Bytes image = Pattern(0x60000, 4);
  const Bytes before = WholeFlash();

  files_.paths = {File("board_00341000.rmulti", image)};
  EXPECT_FALSE(updates_->Run(UpdateButton::Multi));
  // The name is judged before the question, so the invalid offset is the one message shown.
  EXPECT_EQ(messages_.Texts(), Texts{Msg(kMsgInvalidOffset)});

  sim_.value()->SetFault(Fault::FlashWrite);
  files_.paths = {File("x.multi", image)};
  EXPECT_FALSE(updates_->Run(UpdateButton::Multi));
  EXPECT_EQ(messages_.Texts(),
            (Texts{Msg(kMsgConfirmFpga), Msg(kMsgFpgaUpdateFailed) + "\n\n(Failed step: write)"}));
  sim_.value()->ClearFaults();
  // The failed write must leave the flash as it was. The read-back case below has no such check,
  // because by then the image has been written.
  EXPECT_EQ(WholeFlash(), before);

  sim_.value()->SetFault(Fault::ImageRead);
  files_.paths = {File("x.multi", image)};
  EXPECT_FALSE(updates_->Run(UpdateButton::Multi));
  EXPECT_EQ(messages_.Texts(),
            (Texts{Msg(kMsgConfirmFpga), Msg(kMsgFpgaUpdateFailed) + "\n\n(Failed step: read-back)"}));
  sim_.value()->ClearFaults();

  // An offset from the name; the image goes whole to that place.
  files_.paths = {File("board_00100000.rmulti", Pattern(0x20000, 5))};
  EXPECT_TRUE(updates_->Run(UpdateButton::Multi));
  EXPECT_EQ(Flash(0x100000, 0x20000), Pattern(0x20000, 5));
  // A whole image must end before the board's init data.
  files_.paths = {File("board_001D0000.rmulti", Pattern(0x20000, 5))};
  // The successful run above left its messages in the record, and they would shift the index used
  // below.
  messages_.shown.clear();
  EXPECT_FALSE(updates_->Run(UpdateButton::Multi));
  EXPECT_EQ(messages_.Texts()[1], "Too large size!");
}

}  // namespace
}  // namespace dru
