// PLATFORM_REGISTER_PROTOCOL: bytes of the platform's own registers, by
// index (the processor package information, the board's feature flags).
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gPlatformRegisterProtocolGuid = {
    0x9851740C, 0x22E0, 0x440D, {0x90, 0x90, 0xEF, 0x2D, 0x71, 0xC2, 0x51, 0xC9}};

// Registers the setup program reads.
constexpr UINT32 PLATFORM_REGISTER_PACKAGE_INFO = 0x83B0;  // bits 3-0 package type, bit 7 flag
constexpr UINT32 PLATFORM_REGISTER_NO_BADGE = 0x1278;      // 1: no overclocking badge

struct PLATFORM_REGISTER_PROTOCOL;

/**
  Writes one register byte.

  @retval EFI_SUCCESS            The byte was written.
  @retval EFI_UNSUPPORTED        No such register.
**/
typedef EFI_STATUS(EFIAPI* PLATFORM_REGISTER_WRITE)(IN PLATFORM_REGISTER_PROTOCOL* This, IN UINT32 Index,
                                                    IN UINT8 Value);
/**
  Reads one register byte.

  @retval EFI_SUCCESS            *Value holds the register.
  @retval EFI_UNSUPPORTED        No such register.
  @retval EFI_INVALID_PARAMETER  Value is NULL.
**/
typedef EFI_STATUS(EFIAPI* PLATFORM_REGISTER_READ)(IN PLATFORM_REGISTER_PROTOCOL* This, IN UINT32 Index,
                                                   OUT UINT8* Value);

struct PLATFORM_REGISTER_PROTOCOL {
  PLATFORM_REGISTER_WRITE Write;
  PLATFORM_REGISTER_READ Read;
};
