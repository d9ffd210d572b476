// The fan hardware's registers and their access log: see fan_register_file.h.
#include "emu/board/fan_register_file.h"

namespace emu {

// Stores the register bytes of the three fan units and logs the accesses made to them. The Read
// and Write methods touch the storage and then pass one FanAccess to Note(), which sends it to the
// recorder and appends it to Log_. Monitor channel registers are kept apart from the banks, in a
// map keyed by the channel last written to the select register, so the select must be written
// before them.
const char* FanUnitName(FanUnit unit) {
  switch (unit) {
    case FanUnit::Controller: return "fan_controller";
    case FanUnit::Monitor: return "hardware_monitor";
    case FanUnit::Drive: return "fan_drive";
  }
  return "unknown";
}

FanRegisterFile::FanRegisterFile(Recorder* recorder) : Rec_(recorder) {}

void FanRegisterFile::Note(FanAccess a) {
  // Without a recorder the access still reaches Log_.
  if (Rec_ != nullptr) {
    const char* groupKey = a.Space == "config" ? "function" : "bank";
    const char* addressKey = a.Space == "mmio" ? "address" : a.Space == "io" ? "port" : "register";
    // Bus accesses have no function or bank, so the group is left out of their events.
    if (a.Space == "mmio" || a.Space == "io") {
      Rec_->Event("fan_register", {{"unit", FanUnitName(a.Unit)}, {"space", a.Space}, {addressKey, a.Address},
                                   {"op", a.Write ? "write" : "read"}, {"value", a.Value}});
    } else if (a.Channel != 0) {
      Rec_->Event("fan_register", {{"unit", FanUnitName(a.Unit)}, {"space", a.Space}, {groupKey, a.Group},
                                   {addressKey, a.Address}, {"channel", a.Channel},
                                   {"op", a.Write ? "write" : "read"}, {"value", a.Value}});
    } else {
      Rec_->Event("fan_register", {{"unit", FanUnitName(a.Unit)}, {"space", a.Space}, {groupKey, a.Group},
                                   {addressKey, a.Address}, {"op", a.Write ? "write" : "read"}, {"value", a.Value}});
    }
  }
  // Must stay last: the move empties the strings that the events above read.
  Log_.push_back(std::move(a));
}

uint8_t FanRegisterFile::ReadConfig(uint8_t function, uint8_t reg) {
  // Both indexes are bytes and the table is 256 by 256, so no value can fall outside it.
  uint8_t v = Config_[function][reg];
  Note({FanUnit::Controller, "config", function, reg, 0, false, v});
  return v;
}

void FanRegisterFile::WriteConfig(uint8_t function, uint8_t reg, uint8_t value) {
  Config_[function][reg] = value;
  Note({FanUnit::Controller, "config", function, reg, 0, true, value});
}

uint8_t FanRegisterFile::ReadBank(uint8_t bank, uint8_t reg) {
  uint8_t v = Banks_[bank][reg];
  Note({FanUnit::Controller, "bank", bank, reg, 0, false, v});
  return v;
}

void FanRegisterFile::WriteBank(uint8_t bank, uint8_t reg, uint8_t value) {
  Banks_[bank][reg] = value;
  Note({FanUnit::Controller, "bank", bank, reg, 0, true, value});
}

uint8_t FanRegisterFile::MonitorChannel(uint8_t channel, uint8_t reg) const {
  auto it = Channels_.find(channel);
  // A channel never written reads as 0, and find() avoids creating an entry for it.
  return it == Channels_.end() || reg < 0x4A || reg > 0x4F ? 0 : it->second[reg - 0x4A];
}

uint8_t FanRegisterFile::ReadMonitor(uint8_t bank, uint8_t reg) {
  uint32_t channel = 0;
  uint8_t v = Monitor_[bank][reg];
  if (IsChannelRegister(bank, reg)) {
    // With 11 in register 0x43, a read of 0x4A returns the first byte of channel 11, not the byte
    // in Monitor_.
    channel = Monitor_[bank][kMonitorChannelSelect];
    v = MonitorChannel(static_cast<uint8_t>(channel), reg);
  }
  Note({FanUnit::Monitor, "bank", bank, reg, channel, false, v});
  return v;
}

void FanRegisterFile::WriteMonitor(uint8_t bank, uint8_t reg, uint8_t value) {
  uint32_t channel = 0;
  if (IsChannelRegister(bank, reg)) {
    channel = Monitor_[bank][kMonitorChannelSelect];
    // The first write to a channel creates its six bytes, the others zero.
    Channels_[static_cast<uint8_t>(channel)][reg - 0x4A] = value;
  } else {
    Monitor_[bank][reg] = value;
  }
  Note({FanUnit::Monitor, "bank", bank, reg, channel, true, value});
}

uint64_t FanRegisterFile::ReadDrive(uint64_t offset, uint8_t width) {
  uint64_t v = 0;
  // Goes byte by byte in little-endian order, so an access may span two registers: offset 6, width
  // 4 takes the top half of Drive_[1] and the bottom half of Drive_[2]. Bytes past the block read
  // as 0.
  for (uint8_t i = 0; i < width && offset + i < kDriveSize; ++i) {
    uint64_t at = offset + i;
    v |= static_cast<uint64_t>((Drive_[at / 4] >> (8 * (at % 4))) & 0xFF) << (8 * i);
  }
  Note({FanUnit::Drive, "mmio", 0, kDriveBase + offset, 0, false, v});
  return v;
}

void FanRegisterFile::WriteDrive(uint64_t offset, uint8_t width, uint64_t value) {
  for (uint8_t i = 0; i < width && offset + i < kDriveSize; ++i) {
    uint64_t at = offset + i;
    uint32_t shift = 8 * (at % 4);
    // Replaces one byte lane and keeps the other three: a one-byte write at offset 5 changes bits
    // 8-15 of Drive_[1].
    Drive_[at / 4] = (Drive_[at / 4] & ~(0xFFu << shift)) | (static_cast<uint32_t>((value >> (8 * i)) & 0xFF) << shift);
  }
  Note({FanUnit::Drive, "mmio", 0, kDriveBase + offset, 0, true, value});
}

uint8_t FanRegisterFile::ReadPort() {
  Note({FanUnit::Drive, "io", 0, kDrivePort, 0, false, Port_});
  return Port_;
}

void FanRegisterFile::WritePort(uint8_t value) {
  Port_ = value;
  Note({FanUnit::Drive, "io", 0, kDrivePort, 0, true, value});
}

}  // namespace emu
