// Conversion of baseline JPEG files (8-bit, Huffman-coded, one grey or three
// YCbCr components at 4:4:4 or 4:2:0) to Graphics Output BLT buffers.
#pragma once

#include "uefi/uefi_base.h"

/**
  Converts the JPEG file JpegImage of JpegImageSize bytes to rows of
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL, top row first. The image is decoded into a
  zeroed buffer of its size rounded up to multiples of 16 in both directions;
  when the width is already a multiple of 16 that buffer is the result (rows
  past the height stay black), else the rows are compacted to the width.
  A three-component image whose sampling is neither 4:4:4 nor 4:2:0 gives a
  black image of its size.

  @param JpegImage      The file.
  @param JpegImageSize  Its size in bytes; every read stays inside it.
  @param GopBlt         In: a buffer, or null to have one allocated from the
                        pool (the caller frees it). Out: the buffer.
  @param GopBltSize     In: the size of *GopBlt when one is given (the padded
                        size is needed). Out: the size allocated, or needed.
  @param PixelHeight    Out: rows of the image.
  @param ImageWidth     Out: pixels per row of the image.
  @param BufferWidth    Out: pixels per row of the buffer (the image width).

  @retval EFI_SUCCESS            The buffer holds the image.
  @retval EFI_INVALID_PARAMETER  A pointer argument is null.
  @retval EFI_UNSUPPORTED        Not a baseline JPEG this routine decodes (a
                                 progressive, arithmetic-coded or 12-bit file,
                                 another component count), or a bad one.
  @retval EFI_BUFFER_TOO_SMALL   *GopBltSize is too small; it holds the size
                                 needed.
  @retval EFI_OUT_OF_RESOURCES   A buffer could not be allocated.
**/
EFI_STATUS ConvertJpegToBlt(const VOID* JpegImage, UINTN JpegImageSize, VOID** GopBlt,
                            UINTN* GopBltSize, UINTN* PixelHeight, UINTN* ImageWidth,
                            UINTN* BufferWidth);
