// CImageDecoder: the base of the GUI's image decoders (PNG, BMP, JPEG): its
// format code, the settings a decode reads (sample size, dither flag), and
// the checks every decoder applies before it allocates pixels.
#pragma once

#include "uefi/uefi_base.h"

class GfxBitmap;
struct FILE_STREAM;

// Format codes of the decoders.
enum : UINT32 {
  kImageFormatUnknown = 0,
  kImageFormatBmp = 1,
  kImageFormatJpeg = 4,
  kImageFormatPng = 5,
};

// The largest side and the largest pixel count of a decoded image, and the
// largest encoded file a decoder reads.
constexpr UINT64 kImageMaxSide = 16384;
constexpr UINT64 kImageMaxPixels = 0x1000000;  // 16 Mi pixels, 64 MiB of ARGB 8888
constexpr UINT64 kImageMaxFileSize = 0x4000000;

class CImageDecoder {
 public:
  virtual ~CImageDecoder();
  // The format code (kImageFormat...).
  virtual UINT32 GetFormat() const = 0;
  /**
    Decodes the whole of Stream (from its start) into a new ARGB 8888
    bitmap (premultiplied) of the image's size (divided by the sample size,
    for the decoders that sample).

    @retval EFI_SUCCESS            *Bitmap is the new bitmap (the caller deletes it).
    @retval EFI_INVALID_PARAMETER  A pointer is null.
    @retval EFI_UNSUPPORTED        Not an image of this format, a corrupt one,
                                   or one whose size is 0 or beyond the caps.
    @retval EFI_OUT_OF_RESOURCES   No memory.
  **/
  virtual EFI_STATUS Decode(FILE_STREAM* Stream, GfxBitmap** Bitmap);

  // Every SampleSize-th pixel in each direction (values below 1 count as
  // 1); the JPEG decoder samples, the others decode every pixel.
  VOID SetSampleSize(UINT32 Size) { SampleSize = Size < 1 ? 1 : Size; }
  UINT32 GetSampleSize() const { return SampleSize; }
  VOID SetDither(BOOLEAN Value) { Dither = Value; }
  BOOLEAN GetDither() const { return Dither; }

 protected:
  CImageDecoder() = default;
  // The decode of the whole file, Size bytes at Data, with the results of
  // Decode.
  virtual EFI_STATUS DecodeBytes(const UINT8* Data, UINT64 Size, GfxBitmap** Bitmap) = 0;

 private:
  UINT32 SampleSize = 1;
  BOOLEAN Dither = FALSE;
};

// EFI_SUCCESS when an image of Width x Height pixels may be decoded: neither
// side 0 nor above kImageMaxSide, at most kImageMaxPixels (64-bit product);
// else EFI_UNSUPPORTED.
EFI_STATUS CheckImageSize(UINT64 Width, UINT64 Height);

// The bytes of Stream from its start: the stream's own data for a memory
// stream (*Owned FALSE), else a pool copy (*Owned TRUE: PoolFree it).
// @retval EFI_UNSUPPORTED       the stream is empty or above kImageMaxFileSize.
// @retval EFI_DEVICE_ERROR      the stream could not be read whole.
// @retval EFI_OUT_OF_RESOURCES  no memory for the copy.
EFI_STATUS ReadImageStream(FILE_STREAM* Stream, const UINT8** Data, UINT64* Size, BOOLEAN* Owned);

// Reads the first Count bytes of Stream into Buffer and rewinds it. TRUE
// when all Count bytes were there.
BOOLEAN PeekImageStream(FILE_STREAM* Stream, VOID* Buffer, UINT64 Count);
