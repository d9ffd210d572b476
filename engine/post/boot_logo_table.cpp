// The boot-logo ACPI table: see boot_logo_table.h.
#include "engine/post/boot_logo_table.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/post/graphics_screen.h"

// Builds the boot-logo ACPI table and hands it to the firmware. PublishBootLogoTable finds the
// ACPI Table protocol, allocates a buffer, has BuildBootLogoTable fill it, installs it, and only
// then stores the buffer and its key in gBootLogoTable and gBootLogoTableKey. Allocation, header
// length, checksum and installation all use kBootLogoTableLength, so this check keeps that
// constant equal to the structure's real size.
static_assert(sizeof(EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE) == kBootLogoTableLength, "BGRT size");

namespace {

constexpr UINT32 kOemRevision = 0x03242016;
constexpr UINT32 kCreatorRevision = 0x00010013;
constexpr UINT8 kOemId[6] = {'A', 'M', 'D', 0, 0, 0};
constexpr UINT8 kOemTableId[8] = {'Q', ' ', 'e', ' ', 'l', ' ', 0, 0};

}  // namespace

VOID BuildBootLogoTable(EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE* Table, const VOID* Image, UINT32 X, UINT32 Y,
                        BOOLEAN Displayed) {
  if (Table == nullptr) return;
  MemZero(Table, sizeof *Table);
  EFI_ACPI_DESCRIPTION_HEADER& header = Table->Header;
  header.Signature = EFI_ACPI_BGRT_SIGNATURE;
  header.Length = kBootLogoTableLength;
  header.Revision = 1;
  MemCopy(header.OemId, kOemId, sizeof kOemId);
  MemCopy(&header.OemTableId, kOemTableId, sizeof kOemTableId);
  header.OemRevision = kOemRevision;
  header.CreatorId = AcpiSignature32('Q', 'e', 'l', ' ');
  header.CreatorRevision = kCreatorRevision;
  Table->Version = 1;
  Table->Status = Displayed ? EFI_ACPI_BGRT_STATUS_DISPLAYED : 0;
  Table->ImageType = EFI_ACPI_BGRT_IMAGE_TYPE_BMP;
  Table->ImageAddress = (UINT64)(UINTN)Image;
  Table->ImageOffsetX = X;
  Table->ImageOffsetY = Y;
  // Must stay the last write: the sum covers all 56 bytes, with the checksum byte itself still 0
  // from MemZero, so a field changed afterwards would break the zero sum.
  header.Checksum = AcpiChecksum(Table, kBootLogoTableLength);
}

VOID PublishBootLogoTable(const VOID* Image, UINT32 X, UINT32 Y, BOOLEAN Displayed) {
  EFI_ACPI_TABLE_PROTOCOL* acpi = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(GuidPtr(gEfiAcpiTableProtocolGuid), nullptr, (VOID**)&acpi)) || acpi == nullptr)
    return;
  auto* table = (EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE*)PoolAlloc(kBootLogoTableLength);
  if (table == nullptr) return;
  BuildBootLogoTable(table, Image, X, Y, Displayed);
  UINTN key = 0;
  // Installing comes before the globals are touched, so a failure costs just the new buffer and
  // the earlier table and key still belong together.
  if (EFI_ERROR(acpi->InstallAcpiTable(acpi, table, kBootLogoTableLength, &key))) {
    PoolFree(table);
    return;
  }
  // The protocol keeps its own copy; the engine's earlier copy is replaced.
  if (gBootLogoTable != table) PoolFree(gBootLogoTable);
  gBootLogoTable = table;
  gBootLogoTableKey = key;
}
