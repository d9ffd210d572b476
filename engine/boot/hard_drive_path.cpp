// Short-form hard-drive path expansion: see hard_drive_path.h.
#include "engine/boot/hard_drive_path.h"

#include "engine/boot/boot_path_nodes.h"
#include "engine/core/device_path_util.h"
#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "uefi/protocol/block_io.h"

namespace {

// Turns a path that begins with a hard-drive node into a full one by scanning the Block I/O
// handles for the partition it names. ExpandHardDriveDevicePath takes the leading node,
// MatchingPartitionPath tests one handle at a time against it, and SamePartition decides on
// identity alone, so a differing partition start or size does not prevent a match.
BOOLEAN SamePartition(const HARDDRIVE_DEVICE_PATH* A, const HARDDRIVE_DEVICE_PATH* B) {
  return A->PartitionNumber == B->PartitionNumber && A->SignatureType == B->SignatureType &&
         MemCompare(A->Signature, B->Signature, sizeof A->Signature) == 0;
}

// The device path of Handle when it is a logical partition whose last node
// is a hard-drive node matching Wanted.
const EFI_DEVICE_PATH_PROTOCOL* MatchingPartitionPath(EFI_HANDLE Handle, const HARDDRIVE_DEVICE_PATH* Wanted) {
  EFI_BLOCK_IO_PROTOCOL* blockIo = nullptr;
  // Whole disks fail the LogicalPartition test here, before their device path is even asked for.
  if (EFI_ERROR(gBS->HandleProtocol(Handle, GuidPtr(gEfiBlockIoProtocolGuid), (VOID**)&blockIo)) ||
      blockIo == nullptr || blockIo->Media == nullptr || !blockIo->Media->LogicalPartition)
    return nullptr;
  EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, GuidPtr(gEfiDevicePathProtocolGuid), (VOID**)&path))) return nullptr;
  const EFI_DEVICE_PATH_PROTOCOL* last = LastNodeBeforeEnd(path);
  // The length is checked before the cast below, because SamePartition reads fields up to the end
  // of the full hard-drive node.
  if (last == nullptr || last->Type != MEDIA_DEVICE_PATH || last->SubType != MEDIA_HARDDRIVE_DP ||
      DevicePathNodeLength(last) < sizeof(HARDDRIVE_DEVICE_PATH))
    return nullptr;
  return SamePartition((const HARDDRIVE_DEVICE_PATH*)last, Wanted) ? path : nullptr;
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL* ExpandHardDriveDevicePath(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  const EFI_DEVICE_PATH_PROTOCOL* first =
      FirstNodeOfKind(Path, MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, sizeof(HARDDRIVE_DEVICE_PATH));
  if (first == nullptr) return nullptr;
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, GuidPtr(gEfiBlockIoProtocolGuid), nullptr, &count, &handles)))
    return nullptr;
  EFI_DEVICE_PATH_PROTOCOL* expanded = nullptr;
  // A failed append leaves expanded null, so the scan goes on to the next handle.
  for (UINTN i = 0; i < count && expanded == nullptr; ++i) {
    const EFI_DEVICE_PATH_PROTOCOL* partition =
        MatchingPartitionPath(handles[i], (const HARDDRIVE_DEVICE_PATH*)first);
    if (partition != nullptr) expanded = AppendDevicePath(partition, NextDevicePathNode(first));
  }
  // Only the handle array is released; expanded is separate and goes to the caller.
  gBS->FreePool(handles);
  return expanded;
}
