// HddSecurityDrivers: the firmware driver that sends the ATA security
// commands, for the board's SATA drives. Each drive gets its security
// feature set (AtaSecurity, kept beside its image), one
// HDD_SECURITY_INTERFACE and the HDD_SECURITY_PROTOCOL announcement on its
// whole-drive handle; while the drive is locked its blocks and its file
// system refuse every access.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "emu/core/core.h"
#include "emu/devices/ata_security.h"
#include "emu/devices/boot_devices.h"
#include "uefi/protocol/hdd_security.h"

namespace emu {

class HddSecurityDrivers {
 public:
  // memoryState keeps the stored security part of drives whose blocks live
  // in memory from one boot to the next (may be null: forgotten).
  HddSecurityDrivers(Core& core, BootDevices& devices, const std::string& stateDir,
                     std::map<std::string, AtaSecurity::Stored>* memoryState);
  ~HddSecurityDrivers();
  HddSecurityDrivers(const HddSecurityDrivers&) = delete;
  HddSecurityDrivers& operator=(const HddSecurityDrivers&) = delete;

  size_t Count() const { return Drives_.size(); }
  AtaSecurity& Security(size_t i) { return *Drives_[i]->Security; }
  HDD_SECURITY_INTERFACE* Interface(size_t i) { return &Drives_[i]->Interface; }

 private:
  struct Drive {
    HDD_SECURITY_INTERFACE Interface{};  // first: This leads to the drive
    HDD_SECURITY_PROTOCOL Announcement{1};
    std::unique_ptr<AtaSecurity> Security;
    std::string Key;  // the image, for the memory state
    std::u16string Model;
    std::vector<uint8_t> DeviceRecord;  // the bus driver's record, as the interface shows it
    uint64_t ModelEntry[2] = {};        // entry: reserved, model string
    EFI_HANDLE Handle = nullptr;
  };
  static Drive* From(HDD_SECURITY_INTERFACE* This);
  static EFI_STATUS EFIAPI GetSecurityStatus(HDD_SECURITY_INTERFACE* This, UINT16* Status);
  static EFI_STATUS EFIAPI SetPassword(HDD_SECURITY_INTERFACE* This, UINT16 Type, UINT8* Password, UINT16 Revision);
  static EFI_STATUS EFIAPI UnlockPassword(HDD_SECURITY_INTERFACE* This, UINT16 Type, UINT8* Password);
  static EFI_STATUS EFIAPI DisablePassword(HDD_SECURITY_INTERFACE* This, UINT16 Type, UINT8* Password);
  static EFI_STATUS EFIAPI FreezeLock(HDD_SECURITY_INTERFACE* This);
  static EFI_STATUS EFIAPI Reserved(HDD_SECURITY_INTERFACE* This);
  static EFI_STATUS EFIAPI GetPasswordFlags(HDD_SECURITY_INTERFACE* This, UINT32* Flags);

  Core& Core_;
  std::map<std::string, AtaSecurity::Stored>* Memory_;
  std::vector<std::unique_ptr<Drive>> Drives_;
};

}  // namespace emu
