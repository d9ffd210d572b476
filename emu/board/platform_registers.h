// PlatformRegisters: the board's PLATFORM_REGISTER_PROTOCOL, a byte file by
// register index. The processor package information (0x83B0) says package
// type 2 and the overclocking-badge register (0x1278) says no badge; a test
// or the board file sets others. Registers never set read as unsupported.
#pragma once

#include <cstdint>
#include <map>

#include "uefi/protocol/platform_register.h"

namespace emu {

class PlatformRegisters {
 public:
  PlatformRegisters();
  PlatformRegisters(const PlatformRegisters&) = delete;
  PlatformRegisters& operator=(const PlatformRegisters&) = delete;

  PLATFORM_REGISTER_PROTOCOL* Protocol() { return &Instance_.Protocol; }
  void Set(uint32_t index, uint8_t value) { Bytes_[index] = value; }
  // False when the register was never set.
  bool Get(uint32_t index, uint8_t* value) const;

 private:
  struct Instance {
    PLATFORM_REGISTER_PROTOCOL Protocol;
    PlatformRegisters* Owner;
  };
  static PlatformRegisters* From(PLATFORM_REGISTER_PROTOCOL* This);
  static EFI_STATUS EFIAPI Write(PLATFORM_REGISTER_PROTOCOL* This, UINT32 Index, UINT8 Value);
  static EFI_STATUS EFIAPI Read(PLATFORM_REGISTER_PROTOCOL* This, UINT32 Index, UINT8* Value);

  Instance Instance_{};
  std::map<uint32_t, uint8_t> Bytes_;
};

}  // namespace emu
