// EFI_SYSTEM_TABLE and EFI_CONFIGURATION_TABLE: what an image receives at
// its entry point.
#pragma once

#include "uefi/boot_services.h"
#include "uefi/runtime_services.h"
#include "uefi/protocol/simple_text_input.h"
#include "uefi/protocol/simple_text_output.h"

// Defines the table through which a started image reaches the consoles, the runtime and boot
// services, and a list of vendor tables. A caller finds a vendor table by walking
// ConfigurationTable for NumberOfTableEntries entries and comparing each VendorGuid with a GUID
// such as those at the end. Member order is a binary contract with the firmware, so the
// compile-time checks stop the build when a member moves.
constexpr UINT64 EFI_SYSTEM_TABLE_SIGNATURE = 0x5453595320494249ULL;  // "IBI SYST"

struct EFI_CONFIGURATION_TABLE {
  EFI_GUID VendorGuid;
  VOID* VendorTable;
};

struct EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER Hdr;
  CHAR16* FirmwareVendor;
  // Four bytes of padding follow this field, because the handle after it must be 8-byte aligned.
  UINT32 FirmwareRevision;
  EFI_HANDLE ConsoleInHandle;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* ConIn;
  EFI_HANDLE ConsoleOutHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* ConOut;
  EFI_HANDLE StandardErrorHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* StdErr;
  EFI_RUNTIME_SERVICES* RuntimeServices;
  EFI_BOOT_SERVICES* BootServices;
  UINTN NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE* ConfigurationTable;
};

// The 24-byte header, an 8-byte pointer, the 4-byte revision and 4 bytes of padding give 40, or
// 0x28.
static_assert(offsetof(EFI_SYSTEM_TABLE, ConsoleInHandle) == 0x28, "system table order");
static_assert(offsetof(EFI_SYSTEM_TABLE, ConOut) == 0x40, "system table order");
static_assert(offsetof(EFI_SYSTEM_TABLE, RuntimeServices) == 0x58, "system table order");
static_assert(offsetof(EFI_SYSTEM_TABLE, BootServices) == 0x60, "system table order");
static_assert(offsetof(EFI_SYSTEM_TABLE, ConfigurationTable) == 0x70, "system table order");
static_assert(sizeof(EFI_SYSTEM_TABLE) == 0x78, "system table size");

// The image entry point.
typedef EFI_STATUS(EFIAPI* EFI_IMAGE_ENTRY_POINT)(IN EFI_HANDLE ImageHandle, IN EFI_SYSTEM_TABLE* SystemTable);

// Configuration-table GUIDs the platform publishes.
inline constexpr EFI_GUID gEfiHobListGuid = {
    0x7739F24C, 0x93D7, 0x11D4, {0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID gEfiAcpi20TableGuid = {
    0x8868E871, 0xE4F1, 0x11D3, {0xBC, 0x22, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};
inline constexpr EFI_GUID gEfiSmbios3TableGuid = {
    0xF2FD1544, 0x9794, 0x4A2C, {0x99, 0x2E, 0xE5, 0xBB, 0xCF, 0x20, 0xE3, 0x94}};
inline constexpr EFI_GUID gEfiSmbiosTableGuid = {
    0xEB9D2D31, 0x2D88, 0x11D3, {0x9A, 0x16, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
