// Device paths of the drivers behind pages (see the header).
#include "engine/forms/page_device_path.h"

#include "engine/core/driver_globals.h"
#include "engine/core/hii_protocols.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "uefi/protocol/device_path_to_text.h"

namespace {

// The page's handle when the page belongs to a formset.
EFI_HII_HANDLE PageHandle(UINTN PageId) {
  // Stays null unless GetPageRecord fills it; the record is read only after that call succeeded.
  PAGE_RECORD* Page = nullptr;
  if (PageId == 0 || EFI_ERROR(GetPageRecord(PageId, &Page))) return nullptr;
  UINT64 Handle = Page->HiiHandle;
  // Both values are markers rather than handles. 0xFFFF is not null, so without this test it would
  // pass the callers' null checks and be looked up as a package list.
  if (Handle == kPageHandleNone || Handle == kPageHandleRemoved) return nullptr;
  return reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Handle));
}

// Builds the driver's text anew on each call and frees it here. A page without a text counts as no
// match, so CompareWide is not reached with null.
BOOLEAN PageDriverReads(UINTN PageId, const CHAR16* Text) {
  CHAR16* Driver = PageDriverDevicePathText(PageId);
  BOOLEAN Same = Driver != nullptr && CompareWide(Driver, Text) == 0;
  PoolFree(Driver);
  return Same;
}

}  // namespace

// Goes from the package list to its driver handle, then to the protocol on it. Since the result is
// the installed instance, callers must not free it.
EFI_DEVICE_PATH_PROTOCOL* HiiHandleDevicePath(EFI_HII_HANDLE Handle) {
  if (Handle == nullptr || gBS == nullptr) return nullptr;
  EFI_HANDLE Driver = nullptr;
  if (EFI_ERROR(HiiPackageListDriver(Handle, &Driver))) return nullptr;
  VOID* Path = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Driver, GuidPtr(gEfiDevicePathProtocolGuid), &Path))) return nullptr;
  return static_cast<EFI_DEVICE_PATH_PROTOCOL*>(Path);
}

// Null passes straight through, which lets PageDriverDevicePathText chain the two lookups without
// a check. The caller frees the text.
CHAR16* DevicePathToTextAlloc(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  if (Path == nullptr || gBS == nullptr) return nullptr;
  VOID* Protocol = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(GuidPtr(gEfiDevicePathToTextProtocolGuid), nullptr, &Protocol))) return nullptr;
  auto* ToText = static_cast<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL*>(Protocol);
  return ToText->ConvertDevicePathToText(Path, FALSE, FALSE);
}

CHAR16* PageDriverDevicePathText(UINTN PageId) {
  EFI_HII_HANDLE Handle = PageHandle(PageId);
  return Handle == nullptr ? nullptr : DevicePathToTextAlloc(HiiHandleDevicePath(Handle));
}

// Forms of one formset share a driver, so several pages can match; Preferred settles the choice,
// otherwise the lowest id wins.
UINT16 FindPageByDriverDevicePath(const CHAR16* Text, UINT16 Preferred) {
  if (Text == nullptr || Text[0] == 0 || gSetupPageTable == nullptr) return 0;
  if (Preferred != 0 && PageDriverReads(Preferred, Text)) return Preferred;
  // Page 0 is left out, so 0 can mean "not found"; the 0xFFFF bound keeps the cast to UINT16
  // lossless.
  for (UINTN Id = 1; Id < gSetupPageTable->Count && Id <= 0xFFFF; Id++) {
    if (PageHandle(Id) != nullptr && PageDriverReads(Id, Text)) return static_cast<UINT16>(Id);
  }
  return 0;
}
