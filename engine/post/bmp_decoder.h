// Conversion of uncompressed BMP files (1, 4, 8, 24 and 32 bits per pixel)
// to Graphics Output BLT buffers for the power-on screen.
#pragma once

#include "uefi/uefi_base.h"

// Largest image either decoder accepts, in pixels (exclusive).
inline constexpr UINT64 kPostImageMaxPixels = 0x40000000ULL;

/**
  Converts the BMP file BmpImage of BmpImageSize bytes to rows of
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL, top row first. The reserved byte of each
  pixel is not written (zero in a buffer this routine allocates).

  @param BmpImage      The file.
  @param BmpImageSize  Its size in bytes; every read stays inside it.
  @param GopBlt        In: a buffer, or null to have one allocated from the
                       pool (the caller frees it). Out: the buffer.
  @param GopBltSize    In: the size of *GopBlt when one is given. Out: the
                       size allocated, or the size needed.
  @param PixelHeight   Out: rows.
  @param PixelWidth    Out: pixels per row.

  @retval EFI_SUCCESS            The buffer holds the image.
  @retval EFI_INVALID_PARAMETER  A pointer argument is null.
  @retval EFI_UNSUPPORTED        Not a BMP this routine decodes, or a bad one
                                 (outside its size, palette index out of
                                 range, zero or too many pixels).
  @retval EFI_BUFFER_TOO_SMALL   *GopBltSize is too small; it holds the size
                                 needed.
  @retval EFI_OUT_OF_RESOURCES   The buffer could not be allocated.
**/
EFI_STATUS ConvertBmpToBlt(const VOID* BmpImage, UINTN BmpImageSize, VOID** GopBlt,
                           UINTN* GopBltSize, UINTN* PixelHeight, UINTN* PixelWidth);
