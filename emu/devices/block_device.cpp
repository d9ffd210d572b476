// Block I/O and Disk I/O over a drive image: see block_device.h.
#include "emu/devices/block_device.h"

#include "emu/core/core.h"

namespace emu {

// Answers Block I/O and Disk I/O calls on one window of a shared BlockStore. The constructor fills
// the media record and the two protocol tables; each static entry point ticks the core and turns
// This back into its device. Reads and writes go through CheckBlocks or CheckBytes and then
// Transfer, which shifts the window offset to a store offset. Both protocols reach the same bytes,
// and several devices may overlap on one store. The tables and the media record are handed out by
// address, so the device must outlive their users.
BlockDevice::BlockDevice(BlockStore& store, const BlockWindow& window) : Store_(store), Window_(window) {
  Media_.MediaId = 1;
  Media_.RemovableMedia = window.Removable;
  Media_.MediaPresent = TRUE;
  Media_.LogicalPartition = window.Partition;
  Media_.ReadOnly = window.ReadOnly;
  Media_.WriteCaching = FALSE;
  Media_.BlockSize = window.BlockSize;
  Media_.IoAlign = 0;
  // LastBlock is inclusive: 4096 blocks give 4095. An empty window reports 0, but CheckBlocks goes
  // by Window_.Blocks and still refuses block 0.
  Media_.LastBlock = window.Blocks ? window.Blocks - 1 : 0;
  Media_.LowestAlignedLba = 0;
  Media_.LogicalBlocksPerPhysicalBlock = 1;
  Media_.OptimalTransferLengthGranularity = 0;
  Block_.Proto.Revision = EFI_BLOCK_IO_PROTOCOL_REVISION3;
  Block_.Proto.Media = &Media_;
  Block_.Proto.Reset = Reset;
  Block_.Proto.ReadBlocks = ReadBlocks;
  Block_.Proto.WriteBlocks = WriteBlocks;
  Block_.Proto.FlushBlocks = FlushBlocks;
  Disk_.Proto.Revision = EFI_DISK_IO_PROTOCOL_REVISION;
  Disk_.Proto.ReadDisk = ReadDisk;
  Disk_.Proto.WriteDisk = WriteDisk;
}

EFI_STATUS BlockDevice::CheckBlocks(UINT32 mediaId, EFI_LBA lba, UINTN size, const VOID* buffer) const {
  if (mediaId != Media_.MediaId) return EFI_MEDIA_CHANGED;
  if (!buffer) return EFI_INVALID_PARAMETER;
  if (size % Window_.BlockSize != 0) return EFI_BAD_BUFFER_SIZE;
  // The first test keeps the subtraction from wrapping. With 100 blocks, two blocks at 99 fail
  // because 2 > 1. An empty request passes only when lba itself is inside the window.
  if (lba >= Window_.Blocks || size / Window_.BlockSize > Window_.Blocks - lba) return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;
}

EFI_STATUS BlockDevice::CheckBytes(UINT32 mediaId, UINT64 offset, UINTN size, const VOID* buffer) const {
  if (mediaId != Media_.MediaId) return EFI_MEDIA_CHANGED;
  if (size && !buffer) return EFI_INVALID_PARAMETER;
  // Comparing with the room left avoids the sum offset + size, which could wrap. In 51200 bytes,
  // offset 51196 takes 4 bytes but not 5; offset 51200 takes only an empty request.
  if (offset > Bytes() || size > Bytes() - offset) return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BlockDevice::Reset(EFI_BLOCK_IO_PROTOCOL* This, BOOLEAN ExtendedVerification) {
  CurrentCore().Tick();
  // There is no device state to reset, so the call only tells whether This is one of ours.
  return decltype(Block_)::From(This) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

EFI_STATUS BlockDevice::Transfer(EFI_STATUS checked, UINT64 offset, VOID* buffer, UINTN size, bool write) {
  if (EFI_ERROR(checked)) return checked;
  // The order decides the status: a bad request is reported before the gate is asked, and a
  // refused write to read-only media gives EFI_DEVICE_ERROR, not EFI_WRITE_PROTECTED.
  if (Refuse_ && Refuse_()) return EFI_DEVICE_ERROR;
  if (write && Window_.ReadOnly) return EFI_WRITE_PROTECTED;
  bool moved = write ? Store_.Write(StoreOffset(offset), buffer, size) : Store_.Read(StoreOffset(offset), buffer, size);
  return moved ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI BlockDevice::ReadBlocks(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize,
                                          VOID* Buffer) {
  CurrentCore().Tick();
  BlockDevice* self = decltype(Block_)::From(This);
  if (!self) return EFI_INVALID_PARAMETER;
  // The product may wrap for a huge Lba, but Transfer returns the failed check before it uses the
  // offset.
  return self->Transfer(self->CheckBlocks(MediaId, Lba, BufferSize, Buffer), Lba * self->Window_.BlockSize, Buffer,
                        BufferSize, false);
}

EFI_STATUS EFIAPI BlockDevice::WriteBlocks(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId, EFI_LBA Lba,
                                           UINTN BufferSize, VOID* Buffer) {
  CurrentCore().Tick();
  BlockDevice* self = decltype(Block_)::From(This);
  if (!self) return EFI_INVALID_PARAMETER;
  return self->Transfer(self->CheckBlocks(MediaId, Lba, BufferSize, Buffer), Lba * self->Window_.BlockSize, Buffer,
                        BufferSize, true);
}

EFI_STATUS EFIAPI BlockDevice::FlushBlocks(EFI_BLOCK_IO_PROTOCOL* This) {
  CurrentCore().Tick();
  BlockDevice* self = decltype(Block_)::From(This);
  if (!self) return EFI_INVALID_PARAMETER;
  // This flushes the whole store, so writes made through other windows on it are flushed too.
  return self->Store_.Flush() ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI BlockDevice::ReadDisk(EFI_DISK_IO_PROTOCOL* This, UINT32 MediaId, UINT64 Offset, UINTN BufferSize,
                                        VOID* Buffer) {
  CurrentCore().Tick();
  BlockDevice* self = decltype(Disk_)::From(This);
  if (!self) return EFI_INVALID_PARAMETER;
  return self->Transfer(self->CheckBytes(MediaId, Offset, BufferSize, Buffer), Offset, Buffer, BufferSize, false);
}

EFI_STATUS EFIAPI BlockDevice::WriteDisk(EFI_DISK_IO_PROTOCOL* This, UINT32 MediaId, UINT64 Offset,
                                         UINTN BufferSize, VOID* Buffer) {
  CurrentCore().Tick();
  BlockDevice* self = decltype(Disk_)::From(This);
  if (!self) return EFI_INVALID_PARAMETER;
  return self->Transfer(self->CheckBytes(MediaId, Offset, BufferSize, Buffer), Offset, Buffer, BufferSize, true);
}

}  // namespace emu
