// The expansion of a short-form hard-drive device path (one that starts
// with the partition's hard-drive node) into the full path of the partition
// that carries the same partition number and signature.
#pragma once

#include "uefi/protocol/device_path.h"

// A new path: the device path of the first logical-partition Block I/O
// handle whose path ends with a hard-drive node matching the first node of
// Path (partition number, signature type and 16-byte signature), followed
// by the rest of Path after that node. Null when Path does not start with
// a hard-drive node, no partition matches, or the pool is exhausted.
EFI_DEVICE_PATH_PROTOCOL* ExpandHardDriveDevicePath(const EFI_DEVICE_PATH_PROTOCOL* Path);
