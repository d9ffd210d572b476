// EFI_DECOMPRESS_PROTOCOL: the UEFI compression format's decoder, in two
// steps (sizes first, then decompression into caller memory).
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gEfiDecompressProtocolGuid = {
    0xD8117CFE, 0x94A6, 0x11D4, {0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

struct EFI_DECOMPRESS_PROTOCOL;

// @retval EFI_SUCCESS            the sizes were returned
// @retval EFI_INVALID_PARAMETER  the source is not a compressed image
typedef EFI_STATUS(EFIAPI* EFI_DECOMPRESS_GET_INFO)(IN EFI_DECOMPRESS_PROTOCOL* This, IN VOID* Source,
                                                    IN UINT32 SourceSize, OUT UINT32* DestinationSize,
                                                    OUT UINT32* ScratchSize);
// @retval EFI_SUCCESS            Destination holds the decompressed data
// @retval EFI_INVALID_PARAMETER  the source is corrupted or a buffer is too small
typedef EFI_STATUS(EFIAPI* EFI_DECOMPRESS_DECOMPRESS)(IN EFI_DECOMPRESS_PROTOCOL* This, IN VOID* Source,
                                                      IN UINT32 SourceSize, IN OUT VOID* Destination,
                                                      IN UINT32 DestinationSize, IN OUT VOID* Scratch,
                                                      IN UINT32 ScratchSize);

struct EFI_DECOMPRESS_PROTOCOL {
  EFI_DECOMPRESS_GET_INFO GetInfo;
  EFI_DECOMPRESS_DECOMPRESS Decompress;
};

static_assert(sizeof(EFI_DECOMPRESS_PROTOCOL) == 16, "decompress size");
