// Mapping the default legacy device order onto the current one.
#include "engine/forms/default_legacy_order.h"

#include "engine/core/driver_globals.h"
#include "engine/core/legacy_dev_order.h"
#include "engine/core/pool_memory.h"
#include "engine/core/variable_access.h"
#include "engine/forms/pending_default_links.h"
#include "uefi/protocol/device_path.h"

namespace {

// The only device type whose groups must also agree on a USB first member; groups of other types
// are matched by type alone.
constexpr UINT32 kBbsTypeHardDisk = 2;
// Bounds the walk over a device path that lacks an end node; a USB node beyond the 256th node is
// not found.
constexpr UINTN kMaxDevicePathNodes = 256;
// Sizes the stack arrays of MapLegacyOrderGroups. An image with a 65th group is refused as a whole
// rather than cut short.
constexpr UINTN kMaxLegacyGroups = 64;

BOOLEAN IsUsbSubtype(UINT8 SubType) { return SubType == 5 || SubType == 15 || SubType == 16; }

BOOLEAN BbsIndexIsUsb(UINT16 BbsIndex) {
  EFI_HANDLE Handle = nullptr;
  if (EFI_ERROR(LegacyBbsDeviceHandle(BbsIndex, &Handle))) return FALSE;
  return DevicePathIncludesUsbNode(Handle);
}

// Whether a group's first member is a USB device (FALSE for an empty group).
BOOLEAN StartsWithUsb(const LEGACY_ORDER_GROUP& Group, LEGACY_USB_TEST IsUsb) {
  if (Group.EntryCount == 0 || IsUsb == nullptr) return FALSE;
  // The BBS index is the low byte of the entry: 0x0103 gives index 3.
  return IsUsb(static_cast<UINT16>(LegacyOrderEntry(&Group, 0) & 0xFF));
}

// The groups of one image; FALSE for a damaged one or too many groups.
BOOLEAN ReadGroups(const UINT8* Image, UINTN Size, LEGACY_ORDER_GROUP* Groups, UINTN* Count) {
  UINTN N = 0;
  // The step runs only after a group was read, so N is at least 1 there. Testing N before the read
  // keeps Groups[N] inside the array and bounds the loop.
  for (UINTN Offset = 0; Offset < Size; Offset = Groups[N - 1].NextOffset) {
    if (N == kMaxLegacyGroups || EFI_ERROR(LegacyOrderGroupAt(Image, Size, Offset, &Groups[N]))) return FALSE;
    N++;
  }
  *Count = N;
  return TRUE;
}

UINTN CopyGroup(UINT8* To, const UINT8* Image, const LEGACY_ORDER_GROUP& Group) {
  UINTN Length = Group.NextOffset - Group.Offset;
  MemCopy(To, Image + Group.Offset, Length);
  return Length;
}

}  // namespace

BOOLEAN DevicePathIncludesUsbNode(EFI_HANDLE Handle) {
  if (Handle == nullptr || gBS == nullptr) return FALSE;
  EFI_DEVICE_PATH_PROTOCOL* Node = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, GuidPtr(gEfiDevicePathProtocolGuid), reinterpret_cast<VOID**>(&Node))))
    return FALSE;
  for (UINTN I = 0; Node != nullptr && I < kMaxDevicePathNodes; I++) {
    // The length is two separate bytes, low one first: 0x0C and 0x01 give 268.
    UINTN Length = Node->Length[0] | (Node->Length[1] << 8);
    // A length below the node header, such as 0, would keep the walk on the same node, so it ends
    // the search like an end node.
    if (Node->Type == END_DEVICE_PATH_TYPE || Length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return FALSE;
    if (Node->Type == MESSAGING_DEVICE_PATH && IsUsbSubtype(Node->SubType)) return TRUE;
    Node = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<UINT8*>(Node) + Length);
  }
  return FALSE;
}

// Works in two passes: each current group pulls its match out of Default, then the leftovers
// follow. With Current as USB disk, other disk, type 1 and Default as type 1, other disk, USB
// disk, the result is Default's USB disk, other disk, type 1. A current group without a match adds
// nothing.
UINT8* MapLegacyOrderGroups(const UINT8* Current, const UINT8* Default, UINTN Size, LEGACY_USB_TEST IsUsb) {
  if (Current == nullptr || Default == nullptr || Size == 0) return nullptr;
  LEGACY_ORDER_GROUP Have[kMaxLegacyGroups];
  LEGACY_ORDER_GROUP Want[kMaxLegacyGroups];
  BOOLEAN Taken[kMaxLegacyGroups] = {};
  UINTN HaveCount = 0, WantCount = 0;
  if (!ReadGroups(Current, Size, Have, &HaveCount) || !ReadGroups(Default, Size, Want, &WantCount)) return nullptr;
  UINT8* Result = static_cast<UINT8*>(PoolAllocZeroed(Size));
  if (Result == nullptr) return nullptr;
  // The default's groups are disjoint ranges of its Size bytes, each copied
  // at most once, so the result never outgrows Size.
  UINTN Used = 0;
  for (UINTN H = 0; H < HaveCount; H++) {
    BOOLEAN Usb = Have[H].DeviceType == kBbsTypeHardDisk && StartsWithUsb(Have[H], IsUsb);
    for (UINTN W = 0; W < WantCount; W++) {
      if (Taken[W] || Want[W].DeviceType != Have[H].DeviceType) continue;
      // An empty group or a null IsUsb counts as not USB on both sides, so without a test
      // hard-disk groups pair by type alone.
      if (Have[H].DeviceType == kBbsTypeHardDisk && StartsWithUsb(Want[W], IsUsb) != Usb) continue;
      Used += CopyGroup(Result + Used, Default, Want[W]);
      Taken[W] = TRUE;
      break;
    }
  }
  for (UINTN W = 0; W < WantCount; W++) {
    if (!Taken[W]) Used += CopyGroup(Result + Used, Default, Want[W]);
  }
  return Result;
}

UINT8* MapDefaultLegacyDevOrder(const UINT8* Image, UINTN Size) {
  if (Image == nullptr || Size == 0 || !LegacyBiosPresent()) return nullptr;
  UINTN CurrentSize = 0;
  UINT8* Current = static_cast<UINT8*>(GetVariableAlloc(kLegacyDevOrderVariableName,
                                                        &gLegacyDevOrderVariableGuid, nullptr, &CurrentSize));
  UINT8* Result = nullptr;
  // Both images are read with the one Size, so a current order of another length cannot be
  // compared and gives null.
  if (Current != nullptr && CurrentSize == Size) Result = MapLegacyOrderGroups(Current, Image, Size, BbsIndexIsUsb);
  PoolFree(Current);
  return Result;
}
