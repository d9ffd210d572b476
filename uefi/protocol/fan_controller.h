// FAN_CONTROLLER_PROTOCOL: the board's fan controller. Its configuration
// registers are grouped by function number, its curve registers by bank;
// every register is a byte. The third and fourth entries belong to the
// platform and are not called by the setup program.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gFanControllerProtocolGuid = {
    0x6903637D, 0xEDB3, 0x4B98, {0xA0, 0xC3, 0xD4, 0xAC, 0x7E, 0x87, 0x8B, 0xC3}};

struct FAN_CONTROLLER_PROTOCOL;

/**
  Reads configuration register Register of function Function.

  @retval EFI_SUCCESS            *Value holds the register.
  @retval EFI_INVALID_PARAMETER  Value is null.
**/
typedef EFI_STATUS(EFIAPI* FAN_CONTROLLER_READ_CONFIG)(IN FAN_CONTROLLER_PROTOCOL* This, IN UINT8 Function,
                                                       IN UINT8 Register, OUT UINT8* Value);
/**
  Writes configuration register Register of function Function.

  @retval EFI_SUCCESS  Written.
**/
typedef EFI_STATUS(EFIAPI* FAN_CONTROLLER_WRITE_CONFIG)(IN FAN_CONTROLLER_PROTOCOL* This, IN UINT8 Function,
                                                        IN UINT8 Register, IN UINT8 Value);
typedef EFI_STATUS(EFIAPI* FAN_CONTROLLER_RESERVED)(IN FAN_CONTROLLER_PROTOCOL* This);
/**
  Reads register Register of bank Bank.

  @retval EFI_SUCCESS            *Value holds the register.
  @retval EFI_INVALID_PARAMETER  Value is null.
**/
typedef EFI_STATUS(EFIAPI* FAN_CONTROLLER_READ_BANK)(IN FAN_CONTROLLER_PROTOCOL* This, IN UINT8 Bank,
                                                     IN UINT8 Register, OUT UINT8* Value);
/**
  Writes register Register of bank Bank.

  @retval EFI_SUCCESS  Written.
**/
typedef EFI_STATUS(EFIAPI* FAN_CONTROLLER_WRITE_BANK)(IN FAN_CONTROLLER_PROTOCOL* This, IN UINT8 Bank,
                                                      IN UINT8 Register, IN UINT8 Value);

struct FAN_CONTROLLER_PROTOCOL {
  FAN_CONTROLLER_READ_CONFIG ReadConfig;
  FAN_CONTROLLER_WRITE_CONFIG WriteConfig;
  FAN_CONTROLLER_RESERVED Reserved3;
  FAN_CONTROLLER_RESERVED Reserved4;
  FAN_CONTROLLER_READ_BANK ReadBank;
  FAN_CONTROLLER_WRITE_BANK WriteBank;
};
