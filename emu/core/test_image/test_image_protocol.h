// The protocol the core's ELF test image installs on its own image handle,
// shared by the image and the tests that load it.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gVelkTestImageProtocolGuid = {
    0x3C1E9A52, 0x7D40, 0x4B6F, {0x9E, 0x21, 0x5A, 0x08, 0xC4, 0x7B, 0x13, 0xD6}};
// The package list GUID inside the image's ".hii" section.
inline constexpr EFI_GUID gVelkTestImagePackageListGuid = {
    0x8F2D4B61, 0x0A3C, 0x4E75, {0xB8, 0x9D, 0x12, 0x6E, 0xF0, 0x4A, 0x29, 0xC7}};

struct VELK_TEST_IMAGE_PROTOCOL {
  UINT32 StartCount;         // the image's own global, counted by its entry point
  EFI_HANDLE ImageHandle;    // as the entry point received it
  VOID* SystemTable;         // as the entry point received it
  UINT32 (EFIAPI* GetStartCount)(VOID);
};
