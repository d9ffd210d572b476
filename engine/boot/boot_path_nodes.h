// Bounded looks at the nodes of a device path for the boot launch: the
// first node when it is of a wanted kind and fits, and the last node before
// the end. Every node is checked to lie inside the path's own bytes.
#pragma once

#include "uefi/protocol/device_path.h"

// The first node of Path when its type (top bit masked) and subtype are
// these, its length is at least MinLength and it ends inside the path; else
// null.
const EFI_DEVICE_PATH_PROTOCOL* FirstNodeOfKind(const EFI_DEVICE_PATH_PROTOCOL* Path, UINT8 Type, UINT8 SubType,
                                                UINTN MinLength);

// The node before the end node, or null for an empty path or one whose
// nodes do not fit.
const EFI_DEVICE_PATH_PROTOCOL* LastNodeBeforeEnd(const EFI_DEVICE_PATH_PROTOCOL* Path);
