// The device paths of the drivers behind the engine's pages: the path of
// the driver that published an HII package list, its text, and the text of
// a page's driver, by which cross-formset references that name a device
// path find their page.
#pragma once

#include "uefi/hii/hii_types.h"
#include "uefi/protocol/device_path.h"

// The device path on the driver handle of the package list (the
// protocol's own instance, not a copy); null without a driver handle or a
// device path.
EFI_DEVICE_PATH_PROTOCOL* HiiHandleDevicePath(EFI_HII_HANDLE Handle);

// The text of Path from the Device Path To Text protocol (not shortened,
// not display-only) in a new pool buffer; null without the protocol.
CHAR16* DevicePathToTextAlloc(const EFI_DEVICE_PATH_PROTOCOL* Path);

// A new copy of the text of the device path of the driver that published
// the page's formset; null for the root page, dropped or removed pages, or
// a driver without a device path.
CHAR16* PageDriverDevicePathText(UINTN PageId);

// The first page with a formset (from page 1 on) whose driver's device
// path reads as Text; Preferred (when not 0) is taken first when it
// matches. 0 when none does or Text is null or empty.
UINT16 FindPageByDriverDevicePath(const CHAR16* Text, UINT16 Preferred);
