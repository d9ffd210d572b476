// HARDWARE_MONITOR_PROTOCOL: the board's hardware monitor (sensors and the
// fan channels it drives), byte registers grouped in banks. The second
// entry belongs to the platform and is not called by the setup program.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gHardwareMonitorProtocolGuid = {
    0x4058B109, 0xBA63, 0x4F6A, {0x84, 0x6C, 0x64, 0xA7, 0xDC, 0xC4, 0x4F, 0xD9}};

struct HARDWARE_MONITOR_PROTOCOL;

/**
  Reads register Register of bank Bank.

  @retval EFI_SUCCESS            *Value holds the register.
  @retval EFI_INVALID_PARAMETER  Value is null.
**/
typedef EFI_STATUS(EFIAPI* HARDWARE_MONITOR_READ)(IN HARDWARE_MONITOR_PROTOCOL* This, IN UINT8 Bank,
                                                  IN UINT8 Register, OUT UINT8* Value);
typedef EFI_STATUS(EFIAPI* HARDWARE_MONITOR_RESERVED)(IN HARDWARE_MONITOR_PROTOCOL* This);
/**
  Writes register Register of bank Bank.

  @retval EFI_SUCCESS  Written.
**/
typedef EFI_STATUS(EFIAPI* HARDWARE_MONITOR_WRITE)(IN HARDWARE_MONITOR_PROTOCOL* This, IN UINT8 Bank,
                                                   IN UINT8 Register, IN UINT8 Value);

struct HARDWARE_MONITOR_PROTOCOL {
  HARDWARE_MONITOR_READ Read;
  HARDWARE_MONITOR_RESERVED Reserved2;
  HARDWARE_MONITOR_WRITE Write;
};
