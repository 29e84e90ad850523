// I2C master of the simulated board and the camera devices on its bus.
#include "zorsim/i2c.h"

namespace zorsim {

// Models an I2C bus with camera devices as register files and a master that works in two ways. The
// host either fills a list of START, STOP, byte and receive entries and has Execute run it, or
// issues fast commands that RunFast carries out from a few set-up words. Both run to completion
// inside the register write that starts them and leave status and received bytes for later reads.
// busHeld_ carries an open transaction from one run to the next, and Acknowledges decides for both
// whether a device answers.
CameraDevice::CameraDevice(CameraDeviceProfile profile)
    : profile_(std::move(profile)),
      file_(profile_.registerAddressBytes == 1 ? 0x100 : 0x10000, 0),
      mask_(profile_.registerAddressBytes == 1 ? 0xFF : 0xFFFF) {
  // The file starts as zeros, and a profile address beyond it wraps: with one address byte, 0x1FF
  // lands in 0xFF.
  for (const auto &[reg, value] : profile_.registers) file_[reg & mask_] = value;
}

void CameraDevice::Start(bool read) {
  // A read continues at the pointer; a write first sets it anew.
  addressBytesSeen_ = read ? profile_.registerAddressBytes : 0;
}

void CameraDevice::Write(std::uint8_t byte) {
  if (addressBytesSeen_ < profile_.registerAddressBytes) {
    // The first byte replaces the old pointer and the second shifts it up: 0x30 then 0x0A selects
    // 0x300A.
    pointer_ = addressBytesSeen_ == 0 ? byte : static_cast<std::uint16_t>(pointer_ << 8 | byte);
    pointer_ &= mask_;
    ++addressBytesSeen_;
    return;
  }
  file_[pointer_] = byte;
  // Successive bytes go to successive registers, and the mask wraps the last address to 0.
  pointer_ = static_cast<std::uint16_t>((pointer_ + 1) & mask_);
}

std::uint8_t CameraDevice::Read() {
  const std::uint8_t value = file_[pointer_];
  pointer_ = static_cast<std::uint16_t>((pointer_ + 1) & mask_);
  return value;
}

// A second device with the same 7-bit address replaces the first.
void I2cMaster::AddDevice(CameraDeviceProfile profile) {
  const std::uint8_t address = profile.address & 0x7F;
  devices_[address] = std::make_unique<CameraDevice>(std::move(profile));
}

CameraDevice *I2cMaster::Device(std::uint8_t address) {
  auto it = devices_.find(address & 0x7F);
  return it == devices_.end() ? nullptr : it->second.get();
}

void I2cMaster::SetNoAcknowledge(std::uint8_t address, int transactions) {
  nackAddress_ = address;
  // A negative count switches refusal off, 0 becomes a marker that is never counted down, and a
  // positive one covers that many attempts.
  nackLeft_ = transactions < 0 ? -1 : transactions == 0 ? 0x7FFFFFFF : transactions;
}

bool I2cMaster::Acknowledges(std::uint8_t address) {
  // Only attempts on a matching address use up the count; 0xFF matches any device.
  if (nackLeft_ > 0 && (nackAddress_ == 0xFF || nackAddress_ == address)) {
    if (nackLeft_ != 0x7FFFFFFF) --nackLeft_;
    return false;
  }
  return Device(address) != nullptr;
}

bool I2cMaster::Has(std::uint32_t address) const {
  if ((address & 3) != 0) return false;
  if (address >= reg::kI2cList && address < reg::kI2cList + 4 * kI2cListEntries) return true;
  if (address >= reg::kI2cReceived && address < reg::kI2cReceived + 8 * kI2cListEntries) return true;
  // Control, divider, set-up words and the fast block with its status and timing words.
  return address <= reg::kI2cControl + 0x0C || (address >= reg::kI2cFastBlock && address <= reg::kI2cTiming + 4);
}

std::uint32_t I2cMaster::Word(std::uint32_t address) const {
  auto it = setup_.find(address);
  return it == setup_.end() ? 0 : it->second;
}

std::uint32_t I2cMaster::Read(std::uint32_t address) {
  if (address >= reg::kI2cList && address < reg::kI2cList + 4 * kI2cListEntries)
    return list_[(address - reg::kI2cList) / 4];
  // Received bytes lie 8 apart, so entry 3 is at offset 24, and the words between them read as 0.
  if (address >= reg::kI2cReceived && address < reg::kI2cReceived + 8 * kI2cListEntries)
    return (address - reg::kI2cReceived) % 8 == 0 ? received_[(address - reg::kI2cReceived) / 8] : 0;
  // After a fast command the first sixteen words show the bytes it received.
  if (fastMode_ && address < reg::kI2cControl + 4 * fastReceived_.size())
    return fastReceived_[(address - reg::kI2cControl) / 4];
  if (address == reg::kI2cControl) {
    // Each read of the control word uses up one busy answer, which makes the host's polling loop
    // really poll.
    if (busyLeft_ > 0) {
      --busyLeft_;
      return kI2cBusy;
    }
    return status_;
  }
  if (address == reg::kI2cExecuted) return executed_;
  if (address == reg::kI2cFastLength) return fastStatus_;
  return Word(address);
}

void I2cMaster::Write(std::uint32_t address, std::uint32_t value) {
  if (address >= reg::kI2cList && address < reg::kI2cList + 4 * kI2cListEntries) {
    list_[(address - reg::kI2cList) / 4] = value;
    return;
  }
  if (address >= reg::kI2cReceived) return;  // received bytes only read
  // Stored before anything runs, because Execute and RunFast fetch their parameters through Word.
  // For the fast length, Read shows the status while the written value stays here.
  setup_[address] = value;
  if (address == reg::kI2cControl) {
    // Any write to the control word ends fast mode, so the list engine's status becomes readable
    // again.
    fastMode_ = false;
    if (value == kI2cReset) ResetEngine();
    if (value == kI2cExecute) Execute();
  } else if (address == reg::kI2cFastCommand) {
    RunFast(value);
  }
}

void I2cMaster::ResetEngine() {
  status_ = 0;
  executed_ = 0;
  busyLeft_ = 0;
  received_.fill(0);
}

void I2cMaster::Execute() {
  enum class Phase { kIdle, kAddress, kWriting, kReading, kReadDone };
  // If the last run ended without a STOP, the bus is still held. This phase then accepts just a
  // START, counted as a repeated one, or a STOP.
  Phase phase = busHeld_ ? Phase::kReadDone : Phase::kIdle;
  CameraDevice *device = nullptr;
  std::uint32_t error = 0;
  std::uint32_t done = 0;
  // The clamp keeps a large count from running past the list.
  const std::uint32_t entries = std::min<std::uint32_t>(Word(reg::kI2cEntryCount), kI2cListEntries);
  for (std::uint32_t i = 0; i < entries && error == 0; ++i) {
    const std::uint32_t e = list_[i] & 0x3FF;
    if (e == kI2cStart) {
      if (phase != Phase::kIdle) ++repeatedStarts_;
      phase = Phase::kAddress;
      busHeld_ = true;
    } else if (e == kI2cStop) {  // on a free bus a STOP changes nothing
      if (device != nullptr) device->Stop();
      device = nullptr;
      phase = Phase::kIdle;
      busHeld_ = false;
    } else if (phase == Phase::kAddress && (e & 1) != 0) {
      // Bit 0 marks a byte to send and the byte sits above it: entry 0xDB holds 0x6D, which is
      // device 0x36 with the read bit set.
      const std::uint8_t byte = static_cast<std::uint8_t>(e >> 1);
      const std::uint8_t address = byte >> 1;
      if (!Acknowledges(address)) {
        // The master ends the transaction itself after a missing acknowledge.
        error = kI2cNoAcknowledge;
        // A refused address counts as executed, so a refusal at index 1 reports 2; an entry that
        // makes no sense is not counted.
        done = i + 1;
        busHeld_ = false;
        break;
      }
      device = Device(address);
      const bool read = (byte & 1) != 0;
      device->Start(read);
      phase = read ? Phase::kReading : Phase::kWriting;
    } else if (phase == Phase::kWriting && (e & 1) != 0) {
      device->Write(static_cast<std::uint8_t>(e >> 1));
    } else if (phase == Phase::kReading && (e == kI2cReceiveAck || e == kI2cReceiveLast)) {
      // Stored under the index of the list entry, not packed, so the host finds each byte at its
      // entry's position.
      received_[i] = device->Read();
      if (e == kI2cReceiveLast) phase = Phase::kReadDone;
    } else {
      error = kI2cBadList;  // an entry that makes no sense where it stands
      break;
    }
    done = i + 1;
  }
  if (error == kI2cBadList) busHeld_ = false;
  executed_ = done;
  status_ = error != 0 ? error : kI2cDone;
  // The work is already done; this only delays when the host gets to see the status.
  busyLeft_ = busyReads_;
}

void I2cMaster::RunFast(std::uint32_t command) {
  fastMode_ = true;
  const std::uint32_t first = Word(reg::kI2cFastBlock);
  // Bits 4 to 7 hold the length: 0x30 gives 3, meaning three bytes after the address for a write
  // but four for kFastReadMore.
  const std::uint32_t field = (Word(reg::kI2cFastLength) >> 4) & 0xF;
  switch (command) {
    case kFastWriteStop:
    case kFastWriteHold: {
      const std::uint8_t address = static_cast<std::uint8_t>((first >> 1) & 0x7F);
      if (busHeld_ && addressed_ != nullptr) ++repeatedStarts_;
      if (!Acknowledges(address)) {
        fastStatus_ = 0;
        busHeld_ = false;
        addressed_ = nullptr;
        return;
      }
      CameraDevice *device = Device(address);
      device->Start(false);
      // Each byte has a word of its own after the address word, and just its low 8 bits are sent.
      for (std::uint32_t i = 1; i <= field; ++i) device->Write(static_cast<std::uint8_t>(Word(reg::kI2cFastBlock + 4 * i)));
      busHeld_ = command == kFastWriteHold;
      addressed_ = busHeld_ ? device : nullptr;
      fastStatus_ = kFastAcknowledged;
      return;
    }
    case kFastReadAddress: {
      const std::uint8_t address = static_cast<std::uint8_t>((first >> 1) & 0x7F);
      if (busHeld_ && addressed_ != nullptr) ++repeatedStarts_;
      fastReceived_.fill(0);
      // An address byte without the read bit is treated like a missing acknowledge, and the bus is
      // released.
      if ((first & 1) == 0 || !Acknowledges(address)) {
        fastStatus_ = 0;
        busHeld_ = false;
        addressed_ = nullptr;
        return;
      }
      addressed_ = Device(address);
      addressed_->Start(true);
      // The bus stays held for the read commands that follow; kFastReadMore can be repeated, and
      // kFastReadLast ends the transaction.
      busHeld_ = true;
      fastStatus_ = kFastAcknowledged;
      return;
    }
    case kFastReadMore:
    case kFastReadLast: {
      fastReceived_.fill(0);
      // Reading needs a device addressed by an earlier fast command that left the bus held.
      if (addressed_ == nullptr || !busHeld_) {
        fastStatus_ = kFastErrorState;
        return;
      }
      const std::uint32_t count = command == kFastReadMore ? field + 1 : 1;
      for (std::uint32_t i = 0; i < count && i < fastReceived_.size(); ++i) fastReceived_[i] = addressed_->Read();
      if (command == kFastReadLast) {
        addressed_->Stop();
        addressed_ = nullptr;
        busHeld_ = false;
      }
      fastStatus_ = kFastAcknowledged;
      return;
    }
    default: fastStatus_ = kFastErrorCommand; return;
  }
}

}  // namespace zorsim
