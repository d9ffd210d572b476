// The boot options seen as a flat list of boot devices: a legacy option
// counts once per member of its group, any other option once; walked in
// record order or in the order of the cached BootOrder.
#pragma once

#include "engine/core/boot_option_record.h"

// Non-legacy options count 1, legacy options their member count.
UINT16 CountBootDevices();

// The completed cached BootOrder: a new buffer of *Count entries (a trailing
// odd byte dropped). When the placeholder occurs among the first
// gBootOptionCount entries, the option numbers missing from those entries
// are written, in record order, from the placeholder's position on (never
// past the buffer). Null when the cached BootOrder cannot be read.
UINT16* ReadCompletedBootOrder(UINTN* Count);

// The description of the non-legacy option or the name of the legacy member
// at DeviceIndex. Null past the end, for a hidden option, or (BootOrder
// order) without a cached BootOrder or when it names an option without a
// record before the index is reached. The string belongs to the record.
const CHAR16* GetBootDeviceName(UINTN DeviceIndex, BOOLEAN InBootOrder);

// Whether the device at DeviceIndex is disabled. CheckOrder false: the
// option is not active, or (legacy member) its cached group cannot be read
// or holds the placeholder at the member's position. CheckOrder true: the
// option is not among the first gBootOptionCount entries of the cached
// BootOrder, or (legacy member) its cached group is unreadable or does not
// hold the member's BBS index. False past the end; true in BootOrder order
// without a cached BootOrder.
BOOLEAN IsBootDeviceDisabled(UINTN DeviceIndex, BOOLEAN InBootOrder, BOOLEAN CheckOrder);
