// The CrossLink bitstream update.
#include "dru/crosslink.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "dru/flash_updates.h"

namespace dru {
namespace {

// Fills and reports on three bitstream areas in the board's flash. WriteArea takes a file chosen
// by the user through the size and flash checks to WriteImage, which has BuildAreaImage put a
// header in front, writes the result and compares what it reads back. RefreshAreaStatus reads the
// start of each area, lets AreaStatusText describe it and ends with a fixed register sequence;
// WriteArea runs it once a file was chosen. Both directions share the header's length field, which
// BuildAreaImage writes and AreaStatusText decodes.
const char *const kIniBitstream = "CrossLinkBinaryFile";
constexpr const char *kBitstreamFilter = "Bitstream File (*.bit)|*.bit||";
// The label is read from byte 236 for at most 31 bytes, so the status block must hold at least 267
// bytes.
constexpr std::size_t kLabelOffset = 236;
constexpr std::size_t kLabelLength = 31;

}  // namespace

// The header is four 0x77 bytes and then the payload length in three bytes, lowest first; its
// other bytes stay zero. A payload of 0x012345 bytes puts 45 23 01 into bytes 4 to 6. Length bits
// above the 24th are dropped, so the caller has to keep the size below that.
std::vector<std::uint8_t> BuildAreaImage(std::span<const std::uint8_t> bitstream) {
  std::vector<std::uint8_t> image(kCrossLinkHeaderSize + bitstream.size(), 0);
  image[0] = image[1] = image[2] = image[3] = 0x77;
  const auto n = static_cast<std::uint32_t>(bitstream.size());
  image[4] = static_cast<std::uint8_t>(n);
  image[5] = static_cast<std::uint8_t>(n >> 8);
  image[6] = static_cast<std::uint8_t>(n >> 16);
  std::copy(bitstream.begin(), bitstream.end(), image.begin() + kCrossLinkHeaderSize);
  return image;
}

std::string AreaStatusText(int area, std::span<const std::uint8_t, kCrossLinkStatusSize> head) {
  const std::uint32_t length = head[4] | head[5] << 8 | head[6] << 16;
  // Erased flash reads as FF, which decodes to a length of 0xFFFFFF and fails the upper limit. The
  // longest accepted length, 0x3FFFF, is shown as 255 kB because the shift rounds down.
  const bool valid = length >= 1 && length <= 0x3FFFF && head[16] == 0xFF && head[17] == 0x00;
  char text[128];
  if (valid) {
    const char *label = reinterpret_cast<const char *>(head.data() + kLabelOffset);
    // The label may fill its field without a terminating zero, so strnlen bounds it and the
    // precision hands that bound to snprintf.
    std::snprintf(text, sizeof text, "Valid: %u kB, %.*s", length >> 10,
                  static_cast<int>(strnlen(label, kLabelLength)), label);
  } else if (area == 0) {
    std::snprintf(text, sizeof text, "Invalid (%u, %02X,%02X / %02X,%02X)", length, head[0], head[1],
                  head[16], head[17]);
  } else {
    return "Invalid";
  }
  return text;
}

std::array<std::string, 3> CCrossLink::RefreshAreaStatus() {
  CZorUsbControl &usb = tool_.Usb();
  for (int area = 0; area < 3; ++area) {
    std::array<std::uint8_t, kCrossLinkStatusSize> head{};
    usb.SpiRead(static_cast<std::uint32_t>(head.size()), head.data(),
                static_cast<int>(kCrossLinkAreas[area]));
    status_[area] = AreaStatusText(area, head);
    // What was read there is no area's content.
    if (!AreaOnFlash(area)) status_[area] = "Not on this board's flash (" + FlashSizeText() + ")";
  }
  // The entries are a sequence, not a set: 0x40008000 gets 1 first, and 1 and then 2 at the end.
  // Sorting them or merging equal addresses would change what the board receives.
  static constexpr std::uint32_t kSetup[][2] = {
      {0x40008000, 1},    {0x40008004, 0x80},  {0x40008008, 0x20},  {0x40004000, 3},
      {0x40004004, 0},    {0x40008048, 0x700}, {0x40008058, 0x700}, {0x40008034, 4},
      {0x40008024, 0x10}, {0x40008000, 1},     {0x40008000, 2},
  };
  for (const auto &[address, value] : kSetup) usb.WriteFpgaRegister32(address, value);
  tool_.Waiter().Wait(std::chrono::milliseconds(10));
  return status_;
}

int CCrossLink::WriteArea(int area) {
  const std::string initial = tool_.Ini().GetString(kIniBitstream, "");
  const auto path = tool_.Files().ChooseFileToOpen(CModuleTool::kOpenFileTitle, kBitstreamFilter, initial);
  if (!path) return kCancelled;
  // Stored before the file is opened, so a file that is refused below is still the initial choice
  // next time.
  tool_.Ini().WriteString(kIniBitstream, *path);

  int result = kFileError;
  std::ifstream file(*path, std::ios::binary);
  if (!file) {
    tool_.Message({"Error: File can't open", "Error"});
  } else {
    // The length is checked before anything is read or written.
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // The header takes its share of the area, and a sum that exactly equals the area size is
    // refused too. tellg gives -1 on failure, so the sign is tested before the cast would turn it
    // into a huge number.
    if (size < 0 || static_cast<std::uint64_t>(size) + kCrossLinkHeaderSize >= kCrossLinkAreaSize) {
      tool_.Message({"Error: Too large size!", "Error", Icon::Error});
    } else if (!AreaOnFlash(area)) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "Error: Area %d at %06X is not on this board's flash (%s). Nothing was written.",
                    area + 1, static_cast<unsigned>(kCrossLinkAreas[area]), FlashSizeText().c_str());
      tool_.Message({text, "Error", Icon::Error});
    } else {
      std::vector<std::uint8_t> bitstream(static_cast<std::size_t>(size));
      file.seekg(0);
      file.read(reinterpret_cast<char *>(bitstream.data()), size);
      bitstream.resize(static_cast<std::size_t>(file.gcount()));
      result = WriteImage(kCrossLinkAreas[area], bitstream);
    }
  }
  // Reached after failures as well as after a write, so the status shows what the flash holds now.
  RefreshAreaStatus();
  return result;
}

bool CCrossLink::AreaOnFlash(int area) const {
  // Every area lies in the 16 MiB flash of the boards that carry a CrossLink bridge; the 2 MiB flash
  // of the others ends far before the first area, and a write there could only fail.
  return kCrossLinkAreas[area] + kCrossLinkAreaSize <= tool_.Usb().Layout().flashSize;
}

std::string CCrossLink::FlashSizeText() const {
  return std::to_string(tool_.Usb().Layout().flashSize >> 20) + " MiB";
}

int CCrossLink::WriteImage(std::uint32_t address, const std::vector<std::uint8_t> &bitstream) {
  CZorUsbControl &usb = tool_.Usb();
  const std::vector<std::uint8_t> image = BuildAreaImage(bitstream);
  const auto size = static_cast<std::uint32_t>(image.size());
  const int at = static_cast<int>(address);
  bool stepFailed = false;
  // A failed write does not end the function: the read-back still runs, and a mismatch is then
  // reported with its position.
  if (!usb.WriteFx3Firmware(size, image.data(), at)) {
    tool_.Message({"Error\n\n" + CFlashUpdates::StepText(usb.FailedStep()), "Error", Icon::Error});
    stepFailed = true;
  }
  // Zeroed, so that a read that delivers nothing does not pass for the bitstream.
  std::vector<std::uint8_t> readBack(image.size(), 0);
  if (!usb.ReadFx3Firmware(size, readBack.data(), at)) {
    tool_.Message({"Error\n\n" + CFlashUpdates::StepText(usb.FailedStep()), "Error", Icon::Error});
    stepFailed = true;
  }
  for (std::size_t i = 0; i < bitstream.size(); ++i) {
    const std::uint8_t read = readBack[kCrossLinkHeaderSize + i];
    if (read == bitstream[i]) continue;
    char text[96];
    // The position counts from the start of the bitstream; in flash that byte lies at address +
    // kCrossLinkHeaderSize + i.
    std::snprintf(text, sizeof text, "Error: Verify failed. (%06X: %02X / %02X)", static_cast<unsigned>(i),
                  bitstream[i], read);
    tool_.Message({text, "Error", Icon::Error});
    return kWriteFailed;
  }
  // A failed write over a bitstream that was already there compares equal: still a failure.
  return stepFailed ? kWriteFailed : kWritten;
}

}  // namespace dru
