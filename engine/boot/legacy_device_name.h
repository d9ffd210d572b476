// The name of a legacy boot device from its device path: the text of the
// last messaging node of a known kind ("SATA 2", "USB 3", "Mac: ..."), in
// the platform language from the engine's strings.
#pragma once

#include "uefi/protocol/legacy_bios.h"

// The longest name, in characters without the terminator.
constexpr UINTN kLegacyDeviceNameMax = 50;

// The name text of one device path (walked to its end node, at most 1024
// nodes); null when no node gives a name. An ATAPI node is named "SATA n"
// when the identify data of that drive (HDD_INFO record (BbsIndex - 1) / 2
// of the HddCount records, the master's for an odd index, the slave's for an
// even one) says so; without it, by its channel and drive.
CHAR16* LegacyDevicePathName(const EFI_DEVICE_PATH_PROTOCOL* Path, UINT16 BbsIndex, const HDD_INFO* HddInfo,
                             UINTN HddCount);

// LegacyDevicePathName of Handle's device path; null for a handle without one.
CHAR16* GetLegacyDeviceName(EFI_HANDLE Handle, UINT16 BbsIndex, const HDD_INFO* HddInfo, UINTN HddCount);
