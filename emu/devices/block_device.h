// BlockDevice: Block I/O and Disk I/O over a window of a BlockStore (a
// whole drive, or one partition of it), with the media record the driver
// reads. Every request is checked against the media before any byte moves.
#pragma once

#include <functional>

#include "emu/console/protocol_binding.h"
#include "emu/devices/block_store.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/disk_io.h"

namespace emu {

struct BlockWindow {
  UINT64 FirstLba = 0;
  UINT64 Blocks = 0;
  UINT32 BlockSize = 512;
  bool Removable = false;
  bool Partition = false;  // Media.LogicalPartition
  bool ReadOnly = false;
};

class BlockDevice {
 public:
  // The window must lie inside the store (the caller checks it).
  BlockDevice(BlockStore& store, const BlockWindow& window);
  BlockDevice(const BlockDevice&) = delete;
  BlockDevice& operator=(const BlockDevice&) = delete;

  EFI_BLOCK_IO_PROTOCOL* BlockIo() { return &Block_.Proto; }
  // While Refuse() is true (a locked drive) every read and write fails
  // with EFI_DEVICE_ERROR, as the drive aborts the commands.
  void SetAccessGate(std::function<bool()> refuse) { Refuse_ = std::move(refuse); }
  EFI_DISK_IO_PROTOCOL* DiskIo() { return &Disk_.Proto; }
  const EFI_BLOCK_IO_MEDIA& Media() const { return Media_; }

  /// @retval EFI_SUCCESS            always, for our own protocol
  /// @retval EFI_INVALID_PARAMETER  This is not one of ours
  static EFI_STATUS EFIAPI Reset(EFI_BLOCK_IO_PROTOCOL* This, BOOLEAN ExtendedVerification);
  /// @retval EFI_SUCCESS            the blocks were read
  /// @retval EFI_MEDIA_CHANGED      MediaId is not the media's
  /// @retval EFI_BAD_BUFFER_SIZE    BufferSize is not a whole number of blocks
  /// @retval EFI_INVALID_PARAMETER  the blocks leave the media, Buffer is NULL, or This is foreign
  /// @retval EFI_DEVICE_ERROR       the image could not be read
  static EFI_STATUS EFIAPI ReadBlocks(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize,
                                      VOID* Buffer);
  /// As ReadBlocks, plus:
  /// @retval EFI_WRITE_PROTECTED    read-only media
  static EFI_STATUS EFIAPI WriteBlocks(EFI_BLOCK_IO_PROTOCOL* This, UINT32 MediaId, EFI_LBA Lba, UINTN BufferSize,
                                       VOID* Buffer);
  /// @retval EFI_SUCCESS            the image reached the host's disk
  /// @retval EFI_DEVICE_ERROR       the host refused
  static EFI_STATUS EFIAPI FlushBlocks(EFI_BLOCK_IO_PROTOCOL* This);
  /// @retval EFI_SUCCESS            the bytes were read
  /// @retval EFI_MEDIA_CHANGED      MediaId is not the media's
  /// @retval EFI_INVALID_PARAMETER  the range leaves the media, Buffer is NULL, or This is foreign
  /// @retval EFI_DEVICE_ERROR       the image could not be read
  static EFI_STATUS EFIAPI ReadDisk(EFI_DISK_IO_PROTOCOL* This, UINT32 MediaId, UINT64 Offset, UINTN BufferSize,
                                    VOID* Buffer);
  /// As ReadDisk, plus:
  /// @retval EFI_WRITE_PROTECTED    read-only media
  static EFI_STATUS EFIAPI WriteDisk(EFI_DISK_IO_PROTOCOL* This, UINT32 MediaId, UINT64 Offset, UINTN BufferSize,
                                     VOID* Buffer);

 private:
  EFI_STATUS CheckBlocks(UINT32 mediaId, EFI_LBA lba, UINTN size, const VOID* buffer) const;
  EFI_STATUS CheckBytes(UINT32 mediaId, UINT64 offset, UINTN size, const VOID* buffer) const;
  // Moves Size bytes at Offset of the window once Checked (the request's
  // check) passed, the access gate is open and, for a write, the media is
  // writable.
  EFI_STATUS Transfer(EFI_STATUS checked, UINT64 offset, VOID* buffer, UINTN size, bool write);
  UINT64 StoreOffset(UINT64 offset) const { return Window_.FirstLba * Window_.BlockSize + offset; }
  UINT64 Bytes() const { return Window_.Blocks * Window_.BlockSize; }

  ProtocolBinding<EFI_BLOCK_IO_PROTOCOL, BlockDevice> Block_{this};
  ProtocolBinding<EFI_DISK_IO_PROTOCOL, BlockDevice> Disk_{this};
  BlockStore& Store_;
  BlockWindow Window_;
  EFI_BLOCK_IO_MEDIA Media_{};
  std::function<bool()> Refuse_;
};

}  // namespace emu
