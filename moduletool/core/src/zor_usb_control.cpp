// DRUUpdater's access layer to the module boards over ZOR05API.
#include "dru/zor_usb_control.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ZOR05API.h"
#include "zor_usb20_texts.h"

namespace dru {
namespace {

// Talks to one module board at a time through ZOR05API: register access over I2C or the FPGA, and
// flash access over SPI for settings, init data and firmware images. Some methods open and close
// the board around their own transfer; others, such as the NoOpen reads, ReadBoardId and
// WriteInitData, work on a board the caller already holds open. Library status codes mostly land
// in lastResult_, which the next call overwrites, including the close. Image transfers also record
// the step that failed in failedStep_, and image writes are checked against the board's flash
// layout before the board is opened.
constexpr int kFpgaReadA = 7, kFpgaWriteA = 8, kFpgaReadB = 9, kFpgaWriteB = 0x0A;
constexpr int kSpiRead = 3, kSpiWrite = 4;
constexpr std::uint32_t kSpiMax = ZOR05API_SPI_MAX;
constexpr int kPrepareFlash = 3;
// Goes to the same register as kPrepareFlash, but only around an init data write on large-flash
// boards, which puts the register back to 0 afterwards.
constexpr int kInitDataWriteEnable = 1;

// Puts the most significant byte first, the order in which ReadFpgaRegister32 reassembles a
// register: 3 becomes 00 00 00 03.
std::array<std::uint8_t, 4> BigEndian(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// Runs `operation` between an open and a close of the board; the close's result is the last result.
template <typename Operation>
bool Opened(CZorUsbControl &usb, Operation &&operation) {
  if (!usb.OpenBoard()) {
    usb.CloseBoard();
    return false;
  }
  // The outcome is kept before the close, so a close that fails cannot turn a good transfer into a
  // failure, nor a good close hide a bad one.
  const bool ok = operation();
  usb.CloseBoard();
  return ok;
}

}  // namespace

// Pairs with ZOR05API_End in the destructor. No board is opened yet.
CZorUsbControl::CZorUsbControl() { ZOR05API_Init(); }

// A caller of the NoOpen methods may still hold the board open, so it is closed before the library
// is shut down.
CZorUsbControl::~CZorUsbControl() {
  ZOR05API_Close(kProgramKind);
  ZOR05API_End();
}

// Uses the currently selected index_ and family_. A caller that opens the board for several NoOpen
// transfers has to close it as well.
bool CZorUsbControl::OpenBoard() {
  lastResult_ = ZOR05API_OpenEx(kProgramKind, index_, family_);
  return lastResult_ == ZOR05API_RET_NORMAL;
}

// Takes index 0 whatever index_ and family_ say.
bool CZorUsbControl::OpenFirstBoard() {
  lastResult_ = ZOR05API_Open(kProgramKind, 0);
  return lastResult_ == ZOR05API_RET_NORMAL;
}

bool CZorUsbControl::CloseBoard() {
  lastResult_ = ZOR05API_Close(kProgramKind);
  return lastResult_ == ZOR05API_RET_NORMAL;
}

// Asks the library without opening the board here. name and id are assigned only on success, so a
// failed call leaves the caller's values alone.
bool CZorUsbControl::GetBoardName(std::string &name, int &id) {
  char buffer[kBoardNameSize] = {};
  int boardId = 0;
  lastResult_ = ZOR05API_GetBoardInfo(family_, index_, buffer, sizeof buffer, &boardId);
  if (lastResult_ != ZOR05API_RET_NORMAL) return false;
  name = buffer;
  id = boardId;
  return true;
}

// A nonzero return counts as success and is not stored; afterwards lastResult_ holds the code of
// the close.
bool CZorUsbControl::GetVersionInfo(int code, VersionInfo &info) {
  return Opened(*this, [&] {
    return ZOR05API_DRUVersionInfo(code, info.data(), static_cast<std::uint32_t>(info.size())) != 0;
  });
}

// Leaves lastResult_ untouched. The zeroed buffer gives an empty string if the library writes
// nothing.
std::string CZorUsbControl::LibraryVersion() {
  char text[64] = {};
  ZOR05API_GetVersion(text, sizeof text);
  return text;
}

// Needs an open board and takes one of three paths. The two FPGA spaces use the library's FPGA
// read and ignore wordAddress and restart; with restart the library sends the register address
// itself; otherwise the address goes out as a write of its own, followed by a plain read.
bool CZorUsbControl::ReadBySlave(int slave, std::uint32_t address, std::uint8_t *buffer, std::uint32_t count,
                                 bool wordAddress, bool restart) {
  if (slave == kFpgaSpaceA || slave == kFpgaSpaceB) {
    // The board answers FPGA reads without a status worth testing; the buffer keeps its preset.
    lastResult_ = ZOR05API_SPIFpgaRead(slave == kFpgaSpaceA ? kFpgaReadA : kFpgaReadB, ZOR05API_FPGA_SECOND,
                                       address, count, buffer);
    return true;
  }
  if (restart) {
    lastResult_ = ZOR05API_I2CBlockRead(slave, address, count, buffer, wordAddress ? 1 : 0);
    return lastResult_ == ZOR05API_RET_NORMAL;
  }
  std::uint8_t sub[2];
  std::uint32_t n = 1;
  // A two-byte address goes out high byte first, 0x1234 as 12 34. A one-byte address keeps just
  // the low eight bits, so 0x123 would be sent as 23.
  if (wordAddress) {
    sub[0] = static_cast<std::uint8_t>(address >> 8);
    sub[1] = static_cast<std::uint8_t>(address);
    n = 2;
  } else {
    sub[0] = static_cast<std::uint8_t>(address);
  }
  lastResult_ = ZOR05API_I2COneBlockWrite(slave, n, 0, sub);
  // If the address did not get through, the bytes of a following read could not be tied to the
  // requested register.
  if (lastResult_ != ZOR05API_RET_NORMAL) return false;
  lastResult_ = ZOR05API_I2COneBlockRead(slave, count, 0, buffer);
  return lastResult_ == ZOR05API_RET_NORMAL;
}

// Opens and closes the board around the read, so lastResult_ ends up with the close's code and the
// return value is what tells how the read went.
bool CZorUsbControl::ReadRegister(int slave, std::uint32_t address, std::uint8_t *buffer, std::uint32_t count,
                                  bool wordAddress, bool restart) {
  return Opened(*this, [&] { return ReadBySlave(slave, address, buffer, count, wordAddress, restart); });
}

// For several reads on one open board, as in ReadBoardId. Here lastResult_ keeps the code of the
// transfer itself.
bool CZorUsbControl::ReadRegisterNoOpen(int slave, std::uint32_t address, std::uint8_t *buffer,
                                        std::uint32_t count, bool wordAddress, bool restart) {
  return ReadBySlave(slave, address, buffer, count, wordAddress, restart);
}

// Sends no register address first, so the caller is responsible for where the device starts
// reading. The board must be open.
bool CZorUsbControl::ReadI2cNoOpen(int slave, std::uint8_t *buffer, std::uint32_t count) {
  lastResult_ = ZOR05API_I2COneBlockRead(slave, count, 0, buffer);
  return lastResult_ == ZOR05API_RET_NORMAL;
}

// Needs an open board: WriteRegister opens it around this call, WriteFpgaRegister leaves that to
// its caller.
bool CZorUsbControl::I2cBlockWrite(int slave, std::uint32_t address, const std::uint8_t *data,
                                   std::uint32_t count, bool wordAddress) {
  lastResult_ = ZOR05API_I2CBlockWrite(slave, address, count, data, wordAddress ? 1 : 0);
  return lastResult_ == ZOR05API_RET_NORMAL;
}

// Both FPGA spaces return true once the board is open, whatever the library answered; the I2C path
// returns its real outcome.
bool CZorUsbControl::WriteRegister(int slave, std::uint32_t address, const std::uint8_t *data,
                                   std::uint32_t count, bool wordAddress) {
  return Opened(*this, [&] {
    if (slave == kFpgaSpaceA || slave == kFpgaSpaceB) {
      lastResult_ = ZOR05API_SPIFpgaWrite(slave == kFpgaSpaceA ? kFpgaWriteA : kFpgaWriteB,
                                          ZOR05API_FPGA_SECOND, address, count, data);
      return true;
    }
    return I2cBlockWrite(slave, address, data, count, wordAddress);
  });
}

// Does not open the board, and takes the FPGA path for space A alone; every other slave value goes
// out as an I2C block write. The FPGA path returns true regardless, so a caller that needs the
// outcome must look at lastResult_, as ImageWrite does.
bool CZorUsbControl::WriteFpgaRegister(int slave, std::uint32_t address, const std::uint8_t *data,
                                       std::uint32_t count, bool wordAddress) {
  if (slave == kFpgaSpaceA) {
    lastResult_ = ZOR05API_SPIFpgaWrite(kFpgaWriteA, ZOR05API_FPGA_SECOND, address, count, data);
    return true;
  }
  return I2cBlockWrite(slave, address, data, count, wordAddress);
}

// Needs an open board, unlike ReadFpgaRegister32, which opens one itself.
bool CZorUsbControl::WriteFpgaRegister32(std::uint32_t address, std::uint32_t value) {
  const auto bytes = BigEndian(value);
  return WriteFpgaRegister(kFpgaSpaceA, address, bytes.data(), 4, false);
}

// Opens and closes the board around the read, so it does not belong inside a sequence that holds
// the board open: the close would end that sequence's session.
bool CZorUsbControl::ReadFpgaRegister32(std::uint32_t address, std::uint32_t &value) {
  // The preset decides what a failed open yields: value becomes 1, not 0. DecodeBoardKind ignores
  // the return value, so a board with code "wW" that cannot be opened is treated as variant 1.
  std::array<std::uint8_t, 4> bytes = {0, 0, 0, 1};
  const bool ok = ReadRegister(kFpgaSpaceA, address, bytes.data(), 4, true, false);
  // The first byte is the highest: 00 00 01 02 gives 0x102, or 258.
  value = static_cast<std::uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  return ok;
}

// Each of the four registers carries one character in its lowest byte, which arrives last. Needs
// an open board. As the FPGA path returns true whatever the library answers, a register that
// delivers nothing shows up as '\0' in id rather than as a false return.
bool CZorUsbControl::ReadBoardId(std::array<char, 4> &id) {
  static constexpr std::uint32_t kCodeRegisters[4] = {0x080000D0, 0x080000D4, 0x080000D8, 0x080000DC};
  bool ok = true;
  for (int i = 0; i < 4; ++i) {
    std::array<std::uint8_t, 4> bytes = {};
    // The read stands before "&& ok" so that all four registers are read even if an earlier one
    // failed.
    ok = ReadRegisterNoOpen(kFpgaSpaceA, kCodeRegisters[i], bytes.data(), 4, false, false) && ok;
    id[i] = static_cast<char>(bytes[3]);
  }
  return ok;
}

// Needs an open board. The return value does not show whether the register took the value;
// lastResult_ does.
bool CZorUsbControl::PrepareFlashWrite() { return WriteFpgaRegister32(kFlashControlRegister, kPrepareFlash); }

// Only codes starting with 'w' need the extra register to tell their variants apart, and only they
// cause an open and a close of the board.
int CZorUsbControl::DecodeBoardKind(char c0, char c1) {
  std::uint32_t variant = 0;
  if (c0 == 'w') ReadFpgaRegister32(0x00FE0008, variant);
  return BoardKindFromCode(c0, c1, variant);
}

// Opens the board itself. With the board already open, SpiRead with a negative address reads the
// same block.
bool CZorUsbControl::ReadSettingBlock(std::uint32_t length, std::uint8_t *buffer) {
  const std::uint32_t address = Layout().settingBlock;
  return Opened(*this, [&] {
    lastResult_ = ZOR05API_SPIRead(kSpiRead, ZOR05API_SPI_SECOND, address, length, buffer);
    return lastResult_ == ZOR05API_RET_NORMAL;
  });
}

bool CZorUsbControl::WriteSettingBlock(std::uint32_t length, const std::uint8_t *data) {
  const std::uint32_t address = Layout().settingBlock;
  return Opened(*this, [&] {
    lastResult_ = ZOR05API_SPIWrite(kSpiWrite, ZOR05API_SPI_SECOND, address, length, data);
    return lastResult_ == ZOR05API_RET_NORMAL;
  });
}

// Needs an open board. A negative address stands for the setting block, and the kSpiMax limit
// applies to explicit addresses only. A request over the limit is refused without reaching the
// board, with the parameter error in lastResult_.
bool CZorUsbControl::SpiRead(std::uint32_t length, std::uint8_t *buffer, int address) {
  if (address >= 0 && length > kSpiMax) {
    lastResult_ = ZOR05API_RET_ERROR_PARAM;
    return false;
  }
  const std::uint32_t at = address < 0 ? Layout().settingBlock : static_cast<std::uint32_t>(address);
  lastResult_ = ZOR05API_SPIRead(kSpiRead, ZOR05API_SPI_SECOND, at, length, buffer);
  return lastResult_ == ZOR05API_RET_NORMAL;
}

// Follows the same address and limit rules as SpiRead.
bool CZorUsbControl::SpiWrite(std::uint32_t length, const std::uint8_t *data, int address) {
  if (address >= 0 && length > kSpiMax) {
    lastResult_ = ZOR05API_RET_ERROR_PARAM;
    return false;
  }
  const std::uint32_t at = address < 0 ? Layout().settingBlock : static_cast<std::uint32_t>(address);
  lastResult_ = ZOR05API_SPIWrite(kSpiWrite, ZOR05API_SPI_SECOND, at, length, data);
  return lastResult_ == ZOR05API_RET_NORMAL;
}

// length is 64 bits wide so that the sum cannot wrap around and pass. The end is exclusive: from
// 0x80000 to a region end of 0x100000, 0x80000 bytes fit and 0x80001 do not. A refusal counts as a
// failed write although the board was never opened.
bool CZorUsbControl::CheckFits(std::uint32_t address, std::uint64_t length, std::uint32_t regionEnd) {
  if (address + length <= regionEnd) return true;
  lastResult_ = ZOR05API_RET_ERROR_PARAM;
  failedStep_ = FlashStep::Write;
  // An image that starts past the end of the flash is refused as well, but its size is not the fault.
  if (messageBox_ && address < Layout().flashSize) messageBox_("Too large size!", "Error");
  return false;
}

namespace {

// Runs an image read between an open and a close and notes the step that failed.
template <typename Read>
bool ImageRead(CZorUsbControl &usb, CZorUsbControl::FlashStep &failed, Read &&read) {
  // Cleared first, so that a failure left by an earlier transfer is not taken for this one's.
  failed = CZorUsbControl::FlashStep::None;
  if (!usb.OpenBoard()) {
    usb.CloseBoard();
    failed = CZorUsbControl::FlashStep::Open;
    return false;
  }
  const bool ok = read();
  usb.CloseBoard();
  if (!ok) failed = CZorUsbControl::FlashStep::ReadBack;
  return ok;
}

}  // namespace

// Every image write goes through here: open, prepare the flash, run the caller's write, close. The
// size checks must come before it, because it resets failedStep_ and would wipe out their result.
template <typename Write>
bool CZorUsbControl::ImageWrite(Write &&write) {
  failedStep_ = FlashStep::None;
  if (!OpenBoard()) {
    CloseBoard();
    failedStep_ = FlashStep::Open;
    return false;
  }
  // Returns true whatever the board answered, so the outcome is taken from lastResult_, and at
  // once, since the close overwrites it.
  PrepareFlashWrite();
  // A write after a failed preparation fails at the erase: the flash was never opened for it.
  const bool prepared = lastResult_ == ZOR05API_RET_NORMAL;
  const bool ok = write();
  CloseBoard();
  if (!ok) failedStep_ = prepared ? FlashStep::Write : FlashStep::Erase;
  return ok;
}

// A negative offset selects the default address of the board's kind; 0 is a real address, the
// start of the flash. The length is not checked here, so buffer must hold that many bytes.
bool CZorUsbControl::ReadFpgaImage(std::uint32_t length, std::uint8_t *buffer, int offset) {
  const std::uint32_t at = offset < 0 ? Layout().defaultFpga : static_cast<std::uint32_t>(offset);
  return ImageRead(*this, failedStep_, [&] { return ZOR05API_DRUSPIBootMemRead(at, length, buffer) != 0; });
}

// On a DRU-03U layout of kind 9 an image may have 0x80000 bytes, but at offset 0x180000 the region
// ends at 0x1E0000, which leaves room for 0x60000.
bool CZorUsbControl::WriteFpgaImage(std::uint32_t length, const std::uint8_t *data, int offset) {
  const FlashLayout layout = Layout();
  const std::uint32_t at = offset < 0 ? layout.defaultFpga : static_cast<std::uint32_t>(offset);
  // The largest image of the kind is the first limit; the region it starts in the second.
  if (!CheckFits(0, length, layout.maxFpgaImage) || !CheckFits(at, length, layout.RegionEnd(at)))
    return false;
  return ImageWrite([&] { return ZOR05API_DRUSPIBootMemUpdate(at, length, data) != 0; });
}

// Differs from ReadFpgaImage only in the default address.
bool CZorUsbControl::ReadFx3Firmware(std::uint32_t length, std::uint8_t *buffer, int offset) {
  const std::uint32_t at = offset < 0 ? Layout().defaultFx3 : static_cast<std::uint32_t>(offset);
  return ImageRead(*this, failedStep_, [&] { return ZOR05API_DRUSPIBootMemRead(at, length, buffer) != 0; });
}

// Writes with ZOR05API_Update instead of the call used for FPGA images, and the region is the only
// size limit. On a KEX-03 the default 0x2C0000 lies in a region ending at 0x300000, so up to
// 0x40000 bytes fit.
bool CZorUsbControl::WriteFx3Firmware(std::uint32_t length, const std::uint8_t *data, int offset) {
  const FlashLayout layout = Layout();
  const std::uint32_t at = offset < 0 ? layout.defaultFx3 : static_cast<std::uint32_t>(offset);
  if (!CheckFits(at, length, layout.RegionEnd(at))) return false;
  return ImageWrite([&] { return ZOR05API_Update(at, length, data) != 0; });
}

namespace {

// One piece of a combined image: the same position in the buffer as in the flash.
struct Piece {
  std::uint32_t address;
  std::uint32_t length;
};

// The pieces the region scheme moves, in order; empty when the image goes whole.
std::vector<Piece> RegionPieces(std::uint32_t length, bool whole, int regionFlags) {
  // The length test also protects the subtraction below, which would wrap around for a shorter
  // image.
  if (!IsLargeFlashKind(g_BoardKind) || whole || length <= kFpgaRegion) return {};
  // The FPGA piece must stay first, because WriteMultiImage checks pieces[0] against the FPGA
  // region. length sizes this piece alone; the others have fixed sizes, so the buffer must cover
  // their addresses too.
  std::vector<Piece> pieces = {{kFpgaRegion, length - kFpgaRegion}, {kFx3Region, kFx3RegionSize}};
  if (regionFlags & kRegionSecondFx3) pieces.push_back({kSecondFx3Region, kFx3RegionSize});
  if (regionFlags & kRegionUpdater) pieces.push_back({kUpdaterRegion, kUpdaterRegionSize});
  return pieces;
}

}  // namespace

bool CZorUsbControl::WriteMultiImage(std::uint32_t length, const std::uint8_t *data, int offset, bool whole,
                                     int regionFlags) {
  const FlashLayout layout = Layout();
  const auto pieces = RegionPieces(length, whole, regionFlags);
  // offset counts only for an image that goes whole; pieces carry their own addresses.
  const std::uint32_t at = offset < 0 ? 0 : static_cast<std::uint32_t>(offset);
  // In regions, the FPGA piece must stay in its region; whole, the image must end before the
  // board's own init data and setting block.
  if (pieces.empty() ? !CheckFits(at, length, layout.ImageAreaEnd())
                     : !CheckFits(kFpgaRegion, pieces[0].length, layout.RegionEnd(kFpgaRegion)))
    return false;
  return ImageWrite([&] {
    if (pieces.empty()) return ZOR05API_DRUSPIBootMemUpdate(at, length, data) != 0;
    // Stops at the first piece that fails. Pieces already written stay in the flash, so a failed
    // update can leave new and old regions side by side.
    for (const Piece &p : pieces)
      if (ZOR05API_DRUSPIBootMemUpdate(p.address, p.length, data + p.address) == 0) return false;
    return true;
  });
}

// Called with the length and flags of the write, it puts each byte back at its position in the
// image, as CompareMultiImage expects. Buffer bytes outside the pieces are not touched.
bool CZorUsbControl::ReadMultiImage(std::uint32_t length, std::uint8_t *buffer, int offset, bool whole,
                                    int regionFlags) {
  const auto pieces = RegionPieces(length, whole, regionFlags);
  const std::uint32_t at = offset < 0 ? 0 : static_cast<std::uint32_t>(offset);
  return ImageRead(*this, failedStep_, [&] {
    if (pieces.empty()) return ZOR05API_DRUSPIBootMemRead(at, length, buffer) != 0;
    for (const Piece &p : pieces)
      if (ZOR05API_DRUSPIBootMemRead(p.address, p.length, buffer + p.address) == 0) return false;
    return true;
  });
}

// Works on the two buffers alone and returns 0 when they match, -1 when they differ. It repeats
// the piece choice of RegionPieces, so a change to the regions has to be made in both places.
int CZorUsbControl::CompareMultiImage(const std::uint8_t *written, const std::uint8_t *readBack,
                                      std::uint32_t length, int regionFlags, std::string *message) const {
  // The first differing position of a piece, or -1.
  auto firstDifference = [&](const Piece &p) -> std::int64_t {
    // Equal images are the common case: one memcmp over the piece, the byte walk only on a difference.
    if (std::memcmp(written + p.address, readBack + p.address, p.length) == 0) return -1;
    // The position is counted from the start of the image, not of the piece, so it can index both
    // buffers and be shown as the address.
    const auto mismatch =
        std::mismatch(written + p.address, written + p.address + p.length, readBack + p.address);
    return mismatch.first == written + p.address + p.length ? -1 : mismatch.first - written;
  };
  std::int64_t difference = -1;
  if (IsLargeFlashKind(g_BoardKind) && length > kFpgaRegion) {
    // FPGA before FX3: if both differ, the FPGA position is the one kept.
    for (const Piece &p : {Piece{kFpgaRegion, length - kFpgaRegion}, Piece{kFx3Region, kFx3RegionSize}}) {
      difference = firstDifference(p);
      if (difference >= 0) break;
    }
    // The optional regions are compared even after a difference; the last one that differs is reported.
    if (regionFlags & kRegionSecondFx3)
      if (const auto d = firstDifference({kSecondFx3Region, kFx3RegionSize}); d >= 0) difference = d;
    if (regionFlags & kRegionUpdater)
      if (const auto d = firstDifference({kUpdaterRegion, kUpdaterRegionSize}); d >= 0) difference = d;
  } else {
    difference = firstDifference({0, length});
  }
  if (difference < 0) return 0;
  if (message) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "FPGAのアップデートの確認（Verify）に失敗しました。\n再度アップデートを実行してください。\n"
                  "Addr = %08X, Value = {write = %02X, read = %02X}",
                  static_cast<unsigned>(difference), written[difference], readBack[difference]);
    *message = text;
  }
  return -1;
}

// Needs an open board. Large-flash kinds get the write enabled through the control register first;
// the others are written only if their board code is a known one.
bool CZorUsbControl::WriteInitData(std::uint32_t length, const std::uint8_t *data) {
  const FlashLayout layout = Layout();
  if (!CheckFits(layout.initData, length, layout.RegionEnd(layout.initData))) return false;
  if (IsLargeFlashKind(g_BoardKind)) {
    WriteFpgaRegister32(kFlashControlRegister, kInitDataWriteEnable);
    // The result is kept aside because the register write that follows stores its own code in
    // lastResult_.
    const int result = ZOR05API_DRUSPIBootMemUpdate(layout.initData, length, data);
    WriteFpgaRegister32(kFlashControlRegister, 0);
    // Closing the write window must not hide a failed write.
    lastResult_ = result;
    return lastResult_ == ZOR05API_RET_NORMAL;
  }
  std::array<char, 4> id = {};
  ReadBoardId(id);
  // strchr also finds the terminating zero of its string, so without the first test a board that
  // gave no code would pass as a known one.
  if (id[0] != '\0' && std::strchr("HMORSTWX", id[0]) != nullptr) {
    lastResult_ = ZOR05API_DRUSPIBootMemUpdate(layout.initData, length, data);
  } else {
    // Nothing is written for an unknown code; the caller gets this error code instead.
    lastResult_ = static_cast<int>(0xF000000Au);
  }
  return lastResult_ == ZOR05API_RET_NORMAL;
}

// Needs an open board and a buffer of at least length bytes.
bool CZorUsbControl::ReadInitData(std::uint32_t length, std::uint8_t *buffer) {
  lastResult_ = ZOR05API_DRUSPIBootMemRead(Layout().initData, length, buffer);
  return lastResult_ == ZOR05API_RET_NORMAL;
}

// Reads 16 bytes but judges by the first, the 0x55 that stands ahead of the init text. False can
// also mean that the read failed; lastResult_ tells the two apart.
bool CZorUsbControl::HasInitData() {
  std::uint8_t head[16] = {};
  lastResult_ = ZOR05API_SPIRead(kSpiRead, ZOR05API_SPI_SECOND, Layout().initData, sizeof head, head);
  return lastResult_ == ZOR05API_RET_NORMAL && head[0] == 0x55;
}

// Neither opens nor closes the board.
bool CZorUsbControl::RestartBoard() {
  lastResult_ = ZOR05API_RestartDRU();
  return lastResult_ == ZOR05API_RET_NORMAL;
}

// The module boards' library answers with the same codes as the capture boards' and shows the same texts.
std::string CZorUsbControl::ResultText(int code) {
  // Codes such as 0xF000000A are negative as an int; the cast brings back their unsigned form.
  return ZorUsb20ResultText(static_cast<std::uint32_t>(code));
}

}  // namespace dru
