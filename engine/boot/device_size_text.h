// The size text of the disk a device path leads to, as boot option names
// show it: " (%dMB) ".
#pragma once

#include "uefi/protocol/device_path.h"

// Walks Path (a well-formed path; a node shorter than its header ends the
// walk) to its first end node. At an ATAPI, USB or SATA messaging node, or a
// BBS node of subtype 9, the path up to and including that node names the
// whole disk; its Block I/O gives " (%dMB) " from (LastBlock + 1) x
// BlockSize. The first text found is returned as a new pool string; null
// when none, when the media is not present or when BlockSize is 0xFFFF.
CHAR16* DevicePathSizeText(const EFI_DEVICE_PATH_PROTOCOL* Path);
