// Where a setup request comes from besides the POST hot keys: the OS
// indications ("boot to firmware UI"), a firmware HOB and another
// firmware module's key-poll interface; and the board's driver-entry
// defaults and the POST timer's end before a boot image starts.
#pragma once

#include "uefi/uefi_base.h"

// "BootFlow" value that the OS-indications request leaves.
constexpr UINT32 kBootFlowOsIndicationsSetup = 4;
constexpr UINT64 kOsIndicationBootToFirmwareUi = 0x1;

// The GUID HOB whose first data byte, when not 0, asks for setup.
inline constexpr EFI_GUID gSetupRequestHobGuid = {
    0xA18C3C9D, 0x2818, 0x463F, {0x9D, 0x76, 0xA9, 0xA4, 0xB6, 0x7C, 0x79, 0x84}};
// The key-poll interface of another firmware module; its first operation
// is called with 0.
inline constexpr EFI_GUID gKeyPollInterfaceGuid = {
    0xC7D5F90C, 0x142D, 0x4378, {0x9C, 0xEA, 0x50, 0x99, 0x9C, 0x88, 0x39, 0x13}};
typedef EFI_STATUS(EFIAPI* KEY_POLL_INTERFACE_POLL)(IN UINTN Argument);
struct KEY_POLL_INTERFACE {
  KEY_POLL_INTERFACE_POLL Poll;
};

// Writes "OsIndicationsSupported" (boot to firmware UI) and, when
// "OsIndications" asks for the firmware UI, writes "BootFlow" = 4 and
// clears that bit (the others are kept). A missing "OsIndications" is
// created as 0.
// @retval EFI_SUCCESS  Done, or nothing was asked.
// @retval others       Writing "OsIndicationsSupported" failed.
EFI_STATUS CheckOsIndicationsSetup();
