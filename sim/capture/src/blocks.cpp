// Register blocks of the board's identity and its video receiver.
#include "blocks.h"

namespace zorsim {

// Answers two address ranges of the board, the identity words and the video receiver, from two
// sources. Some registers are worked out from the profile at each read, and the rest live in a
// StorageBlock that keeps what the host wrote. Read and Write test the special addresses first and
// fall through to the store, so a new computed register needs an entry in Has as well as in Read.
// The profile is held by reference and must outlive the blocks.
IdentityBlock::IdentityBlock(const BoardProfile &profile)
    : profile_(profile),
      setup_({{reg::kRecordingSelect}, {reg::kSetup44}, {reg::kSetup48}, {reg::kSetup4C}}) {}

bool IdentityBlock::Has(std::uint32_t address) const {
  // The identifier takes four words, one character each, and only their aligned addresses count.
  return address == reg::kConfiguration || address == reg::kFpgaVersionLow || address == reg::kFpgaVersionHigh ||
         (address >= reg::kIdentifier0 && address <= reg::kIdentifier0 + 12 && (address & 3) == 0) ||
         setup_.Has(address);
}

std::uint32_t IdentityBlock::Read(std::uint32_t address) {
  if (address == reg::kConfiguration) return profile_.configRegister;
  if (address == reg::kFpgaVersionLow) return profile_.fpgaVersion & 0xFF;
  // The version is split over two registers: 0x1234 reads as 0x34 in the low one and 0x12 here.
  if (address == reg::kFpgaVersionHigh) return profile_.fpgaVersion >> 8;
  // kIdentifier0 + 8 gives character 2. The cast keeps a character above 0x7F from being
  // sign-extended into the upper bytes.
  if (address >= reg::kIdentifier0 && address <= reg::kIdentifier0 + 12)
    return static_cast<std::uint8_t>(profile_.identifier[(address - reg::kIdentifier0) / 4]);
  return setup_.Read(address);
}

void IdentityBlock::Write(std::uint32_t address, std::uint32_t value) {
  setup_.Write(address, value);  // identity and configuration are fixed by the board
}

ReceiverBlock::ReceiverBlock(const BoardProfile &profile)
    : profile_(profile),
      gpioInputs_(profile.gpioInputs),
      plain_({{reg::kReceiverControl},
              {reg::kReceiverMode},
              {reg::kReceiver08},
              {reg::kReceiver0C},
              {reg::kPllWord0},
              {reg::kPllWord0 + 4},
              {reg::kPllWord0 + 8},
              {reg::kGpioOut},
              {0x10000064},
              {0x10000068},
              {0x1000006C},
              {0x10000070},
              {0x10000074},
              {0x10000078},
              {0x1000007C}}) {}

bool ReceiverBlock::Has(std::uint32_t address) const {
  switch (address) {
    case reg::kPllControl:
    case reg::kGpioIn:
    case reg::kCameraWidth:
    case reg::kCameraHeight:
    case reg::kFramePeriod:
    case reg::kLineStatus:
    case reg::kDataType: return true;
    default: return plain_.Has(address);
  }
}

std::uint32_t ReceiverBlock::Read(std::uint32_t address) {
  switch (address) {
    case reg::kPllControl: {
      // The PLL locks once it runs with words loaded.
      const bool loaded = plain_.Read(reg::kPllWord0) != 0 || plain_.Read(reg::kPllWord0 + 4) != 0;
      // Load must be released before the lock shows: with a word loaded, 0x10 reads back as 0x1E,
      // but 0x11 stays 0x11.
      const bool running = (pllControl_ & kPllRun) != 0 && (pllControl_ & kPllLoad) == 0;
      return pllControl_ | (running && loaded ? kPllLocked : 0);
    }
    case reg::kGpioIn: return std::uint32_t(gpioInputs_) << 8;
    case reg::kCameraWidth: return profile_.width & 0x3FFFFF;
    case reg::kCameraHeight: return profile_.height & 0xFFF;
    case reg::kFramePeriod: return profile_.FramePeriod();
    // A width of 1920 gives 2200, which reads as 4400 because the value starts at bit 1.
    case reg::kLineStatus: return ((profile_.width + 280) & 0x1FFFF) << 1;  // line length with blanking
    case reg::kDataType: return profile_.dataType & 0x3F;
    default: return plain_.Read(address);
  }
}

void ReceiverBlock::Write(std::uint32_t address, std::uint32_t value) {
  if (address == reg::kPllControl) {
    // The lock bits are dropped so that the host cannot set them; Read derives them afresh from
    // the run and load bits.
    pllControl_ = value & ~kPllLocked;
    return;
  }
  plain_.Write(address, value);  // measured registers ignore writes
}

}  // namespace zorsim
