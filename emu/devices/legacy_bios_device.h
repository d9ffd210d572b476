// LegacyBiosDevice: a compatibility BIOS for boards that boot legacy
// devices. It publishes EFI_LEGACY_BIOS_PROTOCOL with a BBS table of the
// board's legacy boot devices and the IDE/SATA drive array (HDD_INFO), keeps
// the devices' ASCII descriptions in simulated low memory (the board's
// memory bus at 0xF0000-0xFFFFF, at segment:offset of each BBS entry), and
// boots through LegacyBoot: the device whose BootPriority is 0 (any
// priority when the BBS path's type has no such device) is recorded as
// "legacy_boot" {index, type, description, priorities} and the boot ends
// ("os_boot"), unless the device is configured to fail (BootReturns). With
// no device to boot, LegacyBoot returns EFI_NOT_FOUND.
//
// BBS index 0 is the floppy slot (ignored), 1 to 8 the IDE/SATA slots of
// the HDD_INFO array (two per channel, the master first), the others follow
// from 9 in the order of the configuration.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "emu/board/board.h"
#include "emu/console/protocol_binding.h"
#include "emu/core/core.h"
#include "uefi/protocol/legacy_bios.h"

namespace emu {

struct LegacyBbsDeviceConfig {
  uint16_t Type = BBS_HARDDISK;
  std::string Description;  // empty: no description (offset 0)
  uint32_t Bus = 0, Device = 0, Function = 0;
  // The device's handle, asked at each GetBbsInfo (null: none yet).
  std::function<EFI_HANDLE()> Handle;
  // An IDE/SATA drive: its slot (1-8, the BBS index) and whether its
  // identify data says SATA; 0 for any other device.
  uint16_t IdeSlot = 0;
  bool Sata = true;
  // Its boot fails: LegacyBoot records it and returns EFI_DEVICE_ERROR, as
  // a compatibility BIOS does when the device's boot code gives up.
  bool BootReturns = false;
};

struct LegacyBiosConfig {
  std::vector<LegacyBbsDeviceConfig> Devices;
};

class BootDevices;

// The board's legacy devices: the SATA drive in the IDE slot of its port
// (channel 1 master for port 2), the USB stick and the embedded network
// device, each with a description; drives the board lacks are left out.
LegacyBiosConfig BoardLegacyDevices(const BootDevices& devices);

class LegacyBiosDevice {
 public:
  static constexpr uint64_t kLowMemoryBase = 0xF0000;
  static constexpr uint64_t kLowMemorySize = 0x10000;
  static constexpr uint16_t kFirstExtraIndex = 9;
  static constexpr uint16_t kHddCount = 4;

  // Board may be null (no descriptions in low memory).
  LegacyBiosDevice(Core& core, Board* board, const LegacyBiosConfig& config);
  ~LegacyBiosDevice();
  LegacyBiosDevice(const LegacyBiosDevice&) = delete;
  LegacyBiosDevice& operator=(const LegacyBiosDevice&) = delete;

  EFI_LEGACY_BIOS_PROTOCOL* Protocol() { return &Bios_.Proto; }
  std::vector<BBS_TABLE>& Table() { return Table_; }
  // The BBS index of configured device i.
  uint16_t IndexOf(size_t i) const { return Indexes_[i]; }
  // LegacyBoot calls so far, and the index each would boot (-1: none).
  const std::vector<int>& Boots() const { return Boots_; }
  // LegacyBoot records the boot and returns Status instead of ending the
  // boot (tests that go on; EFI_SUCCESS ends the boot again).
  void ReturnFromBoot(EFI_STATUS Status) { BootResult_ = Status; }

 private:
  void Refresh();
  int ChooseDevice(const BBS_BBS_DEVICE_PATH* path) const;
  void RecordBoot(int chosen);
  static EFI_STATUS EFIAPI GetBbsInfo(EFI_LEGACY_BIOS_PROTOCOL* This, UINT16* HddCount, HDD_INFO** HddInfo,
                                      UINT16* BbsCount, BBS_TABLE** BbsTable);
  static EFI_STATUS EFIAPI LegacyBoot(EFI_LEGACY_BIOS_PROTOCOL* This, BBS_BBS_DEVICE_PATH* BootOption,
                                      UINT32 LoadOptionsSize, VOID* LoadOptions);
  static EFI_STATUS EFIAPI Unsupported();

  Core& Core_;
  LegacyBiosConfig Config_;
  ProtocolBinding<EFI_LEGACY_BIOS_PROTOCOL, LegacyBiosDevice> Bios_{this};
  std::vector<BBS_TABLE> Table_;
  std::vector<HDD_INFO> Hdd_;
  std::vector<uint16_t> Indexes_;
  std::vector<uint8_t> LowMemory_;
  std::vector<int> Boots_;
  EFI_HANDLE Handle_ = nullptr;
  EFI_STATUS BootResult_ = EFI_SUCCESS;
};

}  // namespace emu
