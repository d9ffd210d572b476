// EFI_BLOCK_IO_PROTOCOL: block-level access to a device or partition, with
// the media record that describes it.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gEfiBlockIoProtocolGuid = {
    0x964E5B21, 0x6459, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

constexpr UINT64 EFI_BLOCK_IO_PROTOCOL_REVISION = 0x00010000;
constexpr UINT64 EFI_BLOCK_IO_PROTOCOL_REVISION2 = 0x00020001;
constexpr UINT64 EFI_BLOCK_IO_PROTOCOL_REVISION3 = (2 << 16) | 31;

struct EFI_BLOCK_IO_MEDIA {
  UINT32 MediaId;
  BOOLEAN RemovableMedia;
  BOOLEAN MediaPresent;
  BOOLEAN LogicalPartition;
  BOOLEAN ReadOnly;
  BOOLEAN WriteCaching;
  UINT32 BlockSize;
  UINT32 IoAlign;
  EFI_LBA LastBlock;
  // Revision 2 and later.
  EFI_LBA LowestAlignedLba;
  UINT32 LogicalBlocksPerPhysicalBlock;
  // Revision 3 and later.
  UINT32 OptimalTransferLengthGranularity;
};

struct EFI_BLOCK_IO_PROTOCOL;

// @retval EFI_SUCCESS       the device was reset
// @retval EFI_DEVICE_ERROR  the device could not be reset
typedef EFI_STATUS(EFIAPI* EFI_BLOCK_RESET)(IN EFI_BLOCK_IO_PROTOCOL* This, IN BOOLEAN ExtendedVerification);
// @retval EFI_SUCCESS            the blocks were read
// @retval EFI_DEVICE_ERROR       the device reported an error
// @retval EFI_NO_MEDIA           no media in the device
// @retval EFI_MEDIA_CHANGED      MediaId is not the current media
// @retval EFI_BAD_BUFFER_SIZE    BufferSize is not a multiple of BlockSize
// @retval EFI_INVALID_PARAMETER  Lba out of range or Buffer misaligned
typedef EFI_STATUS(EFIAPI* EFI_BLOCK_READ)(IN EFI_BLOCK_IO_PROTOCOL* This, IN UINT32 MediaId, IN EFI_LBA Lba,
                                           IN UINTN BufferSize, OUT VOID* Buffer);
// @retval as EFI_BLOCK_READ, plus EFI_WRITE_PROTECTED for read-only media
typedef EFI_STATUS(EFIAPI* EFI_BLOCK_WRITE)(IN EFI_BLOCK_IO_PROTOCOL* This, IN UINT32 MediaId, IN EFI_LBA Lba,
                                            IN UINTN BufferSize, IN VOID* Buffer);
// @retval EFI_SUCCESS       cached data reached the device
// @retval EFI_DEVICE_ERROR  the device reported an error
// @retval EFI_NO_MEDIA      no media in the device
typedef EFI_STATUS(EFIAPI* EFI_BLOCK_FLUSH)(IN EFI_BLOCK_IO_PROTOCOL* This);

struct EFI_BLOCK_IO_PROTOCOL {
  UINT64 Revision;
  EFI_BLOCK_IO_MEDIA* Media;
  EFI_BLOCK_RESET Reset;
  EFI_BLOCK_READ ReadBlocks;
  EFI_BLOCK_WRITE WriteBlocks;
  EFI_BLOCK_FLUSH FlushBlocks;
};

static_assert(offsetof(EFI_BLOCK_IO_MEDIA, BlockSize) == 12, "block io media layout");
static_assert(offsetof(EFI_BLOCK_IO_MEDIA, LastBlock) == 24, "block io media layout");
static_assert(sizeof(EFI_BLOCK_IO_MEDIA) == 48, "block io media size");
static_assert(offsetof(EFI_BLOCK_IO_PROTOCOL, ReadBlocks) == 24, "block io order");
static_assert(sizeof(EFI_BLOCK_IO_PROTOCOL) == 48, "block io size");
