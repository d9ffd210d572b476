// The HOB list the platform hands to the boot-service phase through the
// configuration table: the hand-off information table (with the boot
// mode), a resource descriptor for system memory, the GUID extension HOBs
// the platform adds before a boot, and the end-of-list HOB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "uefi/pi/hob.h"

namespace emu {

class HobList {
 public:
  // Largest data a GUID extension HOB carries (its length field is 16 bits).
  static constexpr size_t kMaxGuidHobData = 0xFFF8 - sizeof(EFI_HOB_GUID_TYPE);

  void SetBootMode(EFI_BOOT_MODE mode) { BootMode_ = mode; }
  EFI_BOOT_MODE BootMode() const { return BootMode_; }
  /// @retval EFI_BAD_BUFFER_SIZE    Size is beyond kMaxGuidHobData.
  /// @retval EFI_INVALID_PARAMETER  Data is NULL with a nonzero Size.
  EFI_STATUS AddGuidHob(const EFI_GUID& name, const void* data, size_t size);

  // Bytes of the whole list.
  size_t Size() const;
  // Writes the list for placement at `address` into out (Size() bytes).
  void Build(uint8_t* out, uint64_t address) const;

 private:
  struct GuidHob {
    EFI_GUID Name;
    std::vector<uint8_t> Data;
  };
  EFI_BOOT_MODE BootMode_ = BOOT_WITH_FULL_CONFIGURATION;
  std::vector<GuidHob> Guids_;
};

}  // namespace emu
