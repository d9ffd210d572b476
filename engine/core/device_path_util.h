// Device paths of the engine: length, copies, appending a path or a node,
// and the media file-path node of a file name. Every returned path is a new
// pool buffer ended by the end node {0x7F, 0xFF, 4, 0}.
#pragma once

#include "uefi/protocol/device_path.h"

// Bytes up to and including the end node; 0 for null. A node of type 0 or
// of a length below the 4-byte node header stops the walk and the bytes
// counted so far are returned.
UINTN DevPathLength(const EFI_DEVICE_PATH_PROTOCOL* Path);

// A new copy of DevPathLength bytes, or null (null path, nothing to copy or
// no pool).
EFI_DEVICE_PATH_PROTOCOL* DevPathCopy(const EFI_DEVICE_PATH_PROTOCOL* Path);

// Path without its end node, then Node (its own length), then an end node.
// Without Node a copy of Path; both missing: a lone end node. Null when the
// pool is exhausted or Node's length is below the node header.
EFI_DEVICE_PATH_PROTOCOL* DevPathAppendNode(const EFI_DEVICE_PATH_PROTOCOL* Path,
                                            const EFI_DEVICE_PATH_PROTOCOL* Node);

// First without its end node, then Second with its end node; one missing: a
// copy of the other; both missing: a lone end node. Null without pool.
EFI_DEVICE_PATH_PROTOCOL* AppendDevicePath(const EFI_DEVICE_PATH_PROTOCOL* First,
                                           const EFI_DEVICE_PATH_PROTOCOL* Second);

// A media file-path node {4, 4, 4 + 2 * (characters + 1)} holding FileName
// with its terminator, then an end node; with a Handle, that handle's device
// path is put in front. Null for a missing name, a name too long for one
// node, or no pool.
EFI_DEVICE_PATH_PROTOCOL* FileDevicePath(EFI_HANDLE Handle, const CHAR16* FileName);
