// A device path as the short text the boot pages and the driver-health
// list show: "PCI(1F|2)\", "USB(3,0)\", "HD(Part1,Sig...)" and so on, node
// after node, with "DevicePath(Type %x, SubType %x)" for a node without a
// text of its own.
#pragma once

#include "uefi/protocol/device_path.h"

// The text is built in a working buffer of this many characters; a path
// whose text is longer is cut there.
constexpr UINTN kDevicePathTextChars = 512;

// A new pool string, or null for a null path or without pool. The walk
// stops at the end of the path, at a malformed node (shorter than its
// header) and when the working buffer is full.
CHAR16* DevicePathText(const EFI_DEVICE_PATH_PROTOCOL* Path);
