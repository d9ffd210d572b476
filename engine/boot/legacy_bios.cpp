// The compatibility BIOS: see legacy_bios.h.
#include "engine/boot/legacy_bios.h"

#include "engine/core/driver_globals.h"
#include "engine/core/hardware_access.h"
#include "engine/forms/pending_default_links.h"

// Gives the boot layer access to the compatibility BIOS in two ways. GetLegacyBbsInfo and the two
// boot calls go through the pointer cached here by LocateLegacyBios, while LegacyBiosPresent and
// LegacyBbsDeviceHandle locate the protocol anew through FreshBbsInfo and leave the cache alone.
// Both ways end in BbsInfoOf, which evens out counts and tables so that LegacyBbsEntry can rely on
// the count.
EFI_LEGACY_BIOS_PROTOCOL* gLegacyBios = nullptr;

namespace {

// Low memory ends here: a description must lie below it.
constexpr UINT64 kLowMemoryEnd = 0x100000;

// GetBbsInfo of Bios; a table that is null while its count is not 0 counts
// as empty.
EFI_STATUS BbsInfoOf(EFI_LEGACY_BIOS_PROTOCOL* Bios, LEGACY_BBS_INFO* Info) {
  *Info = {};
  if (Bios->GetBbsInfo == nullptr) return EFI_UNSUPPORTED;
  EFI_STATUS status = Bios->GetBbsInfo(Bios, &Info->HddCount, &Info->HddInfo, &Info->BbsCount, &Info->BbsTable);
  // The call may have filled some fields before failing, so all are cleared again.
  if (EFI_ERROR(status)) {
    *Info = {};
    return status;
  }
  // With the count forced to 0, the index test in LegacyBbsEntry also keeps callers off a null
  // table.
  if (Info->BbsTable == nullptr) Info->BbsCount = 0;
  if (Info->HddInfo == nullptr) Info->HddCount = 0;
  return EFI_SUCCESS;
}

// The default builder and the save locate the protocol afresh at each use
// and keep nothing of it.
EFI_STATUS FreshBbsInfo(LEGACY_BBS_INFO* Info) {
  *Info = {};
  if (gBS == nullptr) return EFI_NOT_READY;
  EFI_LEGACY_BIOS_PROTOCOL* bios = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(GuidPtr(gEfiLegacyBiosProtocolGuid), nullptr, (VOID**)&bios);
  if (EFI_ERROR(status)) return status;
  if (bios == nullptr) return EFI_NOT_FOUND;
  return BbsInfoOf(bios, Info);
}

}  // namespace

EFI_STATUS LocateLegacyBios() {
  if (gLegacyBios != nullptr) return EFI_SUCCESS;
  EFI_LEGACY_BIOS_PROTOCOL* found = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(GuidPtr(gEfiLegacyBiosProtocolGuid), nullptr, (VOID**)&found);
  if (EFI_ERROR(status)) return status;
  if (found == nullptr) return EFI_NOT_FOUND;
  // Stored only after both checks, so a failed attempt is repeated by the next call.
  gLegacyBios = found;
  return EFI_SUCCESS;
}

VOID ForgetLegacyBios() { gLegacyBios = nullptr; }

EFI_STATUS GetLegacyBbsInfo(LEGACY_BBS_INFO* Info) {
  if (Info == nullptr) return EFI_INVALID_PARAMETER;
  *Info = {};
  EFI_STATUS status = LocateLegacyBios();
  if (EFI_ERROR(status)) return status;
  return BbsInfoOf(gLegacyBios, Info);
}

BOOLEAN LegacyBiosPresent() {
  LEGACY_BBS_INFO info;
  // The protocol alone is not enough: GetBbsInfo must succeed too, though an empty table still
  // counts as present.
  return !EFI_ERROR(FreshBbsInfo(&info));
}

EFI_STATUS LegacyBbsDeviceHandle(UINTN BbsIndex, EFI_HANDLE* Handle) {
  if (Handle == nullptr) return EFI_INVALID_PARAMETER;
  LEGACY_BBS_INFO info;
  EFI_STATUS status = FreshBbsInfo(&info);
  if (EFI_ERROR(status)) return status;
  const BBS_TABLE* entry = LegacyBbsEntry(&info, BbsIndex);
  EFI_HANDLE handle = entry != nullptr ? BbsEntryHandle(entry) : nullptr;
  // An index past the table and an entry without a handle give the same result, and the caller's
  // Handle is not written.
  if (handle == nullptr) return EFI_NOT_FOUND;
  *Handle = handle;
  return EFI_SUCCESS;
}

BBS_TABLE* LegacyBbsEntry(const LEGACY_BBS_INFO* Info, UINTN Index) {
  return Info != nullptr && Index < Info->BbsCount ? &Info->BbsTable[Index] : nullptr;
}

BOOLEAN BbsEntryDescription(const BBS_TABLE* Entry, CHAR16* Text) {
  if (Entry == nullptr || Text == nullptr) return FALSE;
  // Real-mode addressing: segment 0xF000 with offset 0x1234 gives 0xF1234. The largest pair
  // reaches 0x10FFEF, which is why the loop below also tests against kLowMemoryEnd.
  UINT64 address = (UINT64)Entry->DescStringSegment * 16 + Entry->DescStringOffset;
  if (address == 0) return FALSE;
  UINTN length = 0;
  for (; length < kBbsDescriptionMax && address + length < kLowMemoryEnd; length++) {
    UINT8 c = MmioRead8(address + length);
    if (c == 0) break;
    Text[length] = c;
  }
  // At most kBbsDescriptionMax characters precede this, so the terminator takes the one extra
  // slot. A start address beyond low memory ends here with an empty text and FALSE.
  Text[length] = 0;
  return length > 0;
}

EFI_STATUS LegacyBootDefault() {
  EFI_STATUS status = LocateLegacyBios();
  if (EFI_ERROR(status)) return status;
  if (gLegacyBios->LegacyBoot == nullptr) return EFI_UNSUPPORTED;
  return gLegacyBios->LegacyBoot(gLegacyBios, nullptr, 0, nullptr);
}

EFI_STATUS LegacyBootDevicePath(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  if (DevicePath == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = LocateLegacyBios();
  if (EFI_ERROR(status)) return status;
  if (gLegacyBios->LegacyBoot == nullptr) return EFI_UNSUPPORTED;
  // LegacyBoot takes a non-const BBS node, so the caller's path must begin with one.
  auto* node = const_cast<BBS_BBS_DEVICE_PATH*>(reinterpret_cast<const BBS_BBS_DEVICE_PATH*>(DevicePath));
  return gLegacyBios->LegacyBoot(gLegacyBios, node, 0, nullptr);
}
