// EFI_ACPI_TABLE_PROTOCOL: installing and removing ACPI tables, with the
// records the platform and the driver read or publish (the common table
// header, RSDP, XSDT, BGRT). ACPI records are byte-packed.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gEfiAcpiTableProtocolGuid = {
    0xFFE06BDD, 0x6107, 0x46A6, {0x7B, 0xB2, 0x5A, 0x9C, 0x7E, 0xC5, 0x27, 0x5C}};

constexpr UINT32 AcpiSignature32(char a, char b, char c, char d) {
  return (UINT32)(UINT8)a | ((UINT32)(UINT8)b << 8) | ((UINT32)(UINT8)c << 16) | ((UINT32)(UINT8)d << 24);
}
constexpr UINT32 EFI_ACPI_XSDT_SIGNATURE = AcpiSignature32('X', 'S', 'D', 'T');
constexpr UINT32 EFI_ACPI_RSDT_SIGNATURE = AcpiSignature32('R', 'S', 'D', 'T');
constexpr UINT32 EFI_ACPI_FADT_SIGNATURE = AcpiSignature32('F', 'A', 'C', 'P');
constexpr UINT32 EFI_ACPI_BGRT_SIGNATURE = AcpiSignature32('B', 'G', 'R', 'T');
constexpr UINT64 EFI_ACPI_RSDP_SIGNATURE = 0x2052545020445352ULL;  // "RSD PTR "

#pragma pack(push, 1)

struct EFI_ACPI_DESCRIPTION_HEADER {
  UINT32 Signature;
  UINT32 Length;  // whole table, header included
  UINT8 Revision;
  UINT8 Checksum;  // all Length bytes sum to 0
  UINT8 OemId[6];
  UINT64 OemTableId;
  UINT32 OemRevision;
  UINT32 CreatorId;
  UINT32 CreatorRevision;
};

// ACPI 2.0+ root pointer.
struct EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER {
  UINT64 Signature;
  UINT8 Checksum;  // first 20 bytes sum to 0
  UINT8 OemId[6];
  UINT8 Revision;  // 2 for this layout
  UINT32 RsdtAddress;
  UINT32 Length;
  UINT64 XsdtAddress;
  UINT8 ExtendedChecksum;  // all Length bytes sum to 0
  UINT8 Reserved[3];
};

// The XSDT: the header, then (Length - 36) / 8 unaligned UINT64 addresses.
struct EFI_ACPI_EXTENDED_SYSTEM_DESCRIPTION_TABLE {
  EFI_ACPI_DESCRIPTION_HEADER Header;
  // UINT64 Entry[] follow.
};

// Boot graphics resource table: where the boot logo is.
struct EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE {
  EFI_ACPI_DESCRIPTION_HEADER Header;
  UINT16 Version;  // 1
  UINT8 Status;    // bit 0: displayed; bits 1-2: orientation
  UINT8 ImageType;  // 0: bitmap
  UINT64 ImageAddress;
  UINT32 ImageOffsetX;
  UINT32 ImageOffsetY;
};

#pragma pack(pop)

constexpr UINT8 EFI_ACPI_BGRT_STATUS_DISPLAYED = 0x01;
constexpr UINT8 EFI_ACPI_BGRT_IMAGE_TYPE_BMP = 0x00;

// The byte that makes Length bytes at Data sum to zero when stored in the
// checksum field (which must hold 0 while this runs).
inline UINT8 AcpiChecksum(const VOID* Data, UINTN Length) {
  const UINT8* p = (const UINT8*)Data;
  UINT8 sum = 0;
  for (UINTN i = 0; i < Length; ++i) {
    sum = (UINT8)(sum + p[i]);
  }
  return (UINT8)(0 - sum);
}

struct EFI_ACPI_TABLE_PROTOCOL;

// @retval EFI_SUCCESS            the table was installed, *TableKey names it
// @retval EFI_INVALID_PARAMETER  a pointer is NULL or the size disagrees with the header
// @retval EFI_OUT_OF_RESOURCES   no room for the table
// @retval EFI_ACCESS_DENIED      the table may not be installed
typedef EFI_STATUS(EFIAPI* EFI_ACPI_TABLE_INSTALL_ACPI_TABLE)(IN EFI_ACPI_TABLE_PROTOCOL* This,
                                                              IN VOID* AcpiTableBuffer,
                                                              IN UINTN AcpiTableBufferSize, OUT UINTN* TableKey);
// @retval EFI_SUCCESS    the table was removed
// @retval EFI_NOT_FOUND  no table has this key
typedef EFI_STATUS(EFIAPI* EFI_ACPI_TABLE_UNINSTALL_ACPI_TABLE)(IN EFI_ACPI_TABLE_PROTOCOL* This,
                                                                IN UINTN TableKey);

struct EFI_ACPI_TABLE_PROTOCOL {
  EFI_ACPI_TABLE_INSTALL_ACPI_TABLE InstallAcpiTable;
  EFI_ACPI_TABLE_UNINSTALL_ACPI_TABLE UninstallAcpiTable;
};

static_assert(sizeof(EFI_ACPI_DESCRIPTION_HEADER) == 36, "ACPI header is 36 bytes");
static_assert(sizeof(EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER) == 36, "RSDP 2.0 is 36 bytes");
static_assert(offsetof(EFI_ACPI_ROOT_SYSTEM_DESCRIPTION_POINTER, XsdtAddress) == 24, "RSDP layout");
static_assert(sizeof(EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE) == 56, "BGRT is 56 bytes");
static_assert(sizeof(EFI_ACPI_TABLE_PROTOCOL) == 16, "ACPI table protocol size");
