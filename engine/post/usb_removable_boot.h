// The file system of a removable USB device named by a USB class or USB
// WWID device path: the device is found by its descriptor among the USB I/O
// handles, and the file system is one of the controllers that opened its
// Disk I/O from which the removable-media default file loads.
#pragma once

#include "uefi/protocol/device_path.h"

// The USB WWID node's subtype and the offsets of its fields.
constexpr UINT8 kMsgUsbWwidSubType = 0x10;
constexpr UINTN kUsbWwidVendorOffset = 6;
constexpr UINTN kUsbWwidProductOffset = 8;
constexpr UINTN kUsbWwidSerialOffset = 10;
// A USB class node is 11 bytes: ids at 4 and 6, class, subclass, protocol.
constexpr UINTN kUsbClassNodeLength = 11;

// The file-system handle for a path that starts with a USB class or USB
// WWID node; null for any other path or when no device matches.
EFI_HANDLE FindUsbRemovableBootHandle(const EFI_DEVICE_PATH_PROTOCOL* Path);

// True when the path starts with a USB class or USB WWID node.
BOOLEAN IsUsbRemovablePath(const EFI_DEVICE_PATH_PROTOCOL* Path);
