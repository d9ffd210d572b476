// The stored default legacy device order mapped onto the current one: the
// default's groups in the order of the current "LegacyDevOrder", hard-disk
// groups told apart by whether they start with a USB device.
#pragma once

#include "uefi/uefi_base.h"

// True when the handle's device path has a USB messaging node (subtype 5,
// 15 or 16) before its end.
BOOLEAN DevicePathIncludesUsbNode(EFI_HANDLE Handle);

// Whether the device of a BBS index is a USB device.
typedef BOOLEAN (*LEGACY_USB_TEST)(UINT16 BbsIndex);

// The groups of Default (Size bytes) in the order of Current (Size bytes):
// each current group takes the first default group of its type not taken
// yet (hard-disk groups, type 2, must also agree on a USB first member);
// default groups no current group took follow in their order. A new pool
// buffer of Size bytes, or null when a group of either image is damaged.
UINT8* MapLegacyOrderGroups(const UINT8* Current, const UINT8* Default, UINTN Size, LEGACY_USB_TEST IsUsb);

// The stored default (Image, Size bytes) in the order of the current
// "LegacyDevOrder", or null without the legacy BIOS, without a current
// order of the same size, or for a damaged image.
UINT8* MapDefaultLegacyDevOrder(const UINT8* Image, UINTN Size);
