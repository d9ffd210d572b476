// The JPEG to BLT conversion: marker walk, padded buffer, decode, and the
// compaction of the rows to the image width.
#include "engine/post/jpeg_decoder.h"

#include "engine/core/pool_memory.h"
#include "engine/post/bmp_decoder.h"
#include "engine/post/jpeg_markers.h"
#include "engine/post/jpeg_scan.h"

namespace {

constexpr UINTN kBltPixelSize = 4;

UINTN RoundUp16(UINTN Value) { return (Value + 15) & ~(UINTN)15; }

// Moves Height rows of Width pixels, kept Stride pixels apart, to be
// contiguous. Rows only move toward the start, so a forward copy is safe.
VOID CompactRowsInPlace(UINT32* Pixels, UINTN Width, UINTN Height, UINTN Stride) {
  for (UINTN Row = 1; Row < Height; Row++) {
    for (UINTN Column = 0; Column < Width; Column++) {
      Pixels[Row * Width + Column] = Pixels[Row * Stride + Column];
    }
  }
}

// Zeroes what the MCUs of the frame leave out of the padded buffer: the
// columns right of them and the rows below them, or all of it for a layout
// that is not decoded.
VOID ZeroUncovered(const JpegDecoderState* State, UINT8* Buffer, UINTN PaddedWidth, UINTN PaddedHeight) {
  JpegSampling Sampling = JpegFrameSampling(State);
  if (Sampling == JpegSampling::None) {
    MemZero(Buffer, PaddedWidth * PaddedHeight * kBltPixelSize);
    return;
  }
  UINTN Size = Sampling == JpegSampling::Yuv420 ? 16 : 8;
  UINTN CoveredWidth = (State->Width + Size - 1) / Size * Size;
  UINTN CoveredHeight = (State->Height + Size - 1) / Size * Size;
  if (CoveredWidth < PaddedWidth) {
    for (UINTN Row = 0; Row < CoveredHeight; Row++) {
      MemZero(Buffer + (Row * PaddedWidth + CoveredWidth) * kBltPixelSize, (PaddedWidth - CoveredWidth) * kBltPixelSize);
    }
  }
  if (CoveredHeight < PaddedHeight) {
    MemZero(Buffer + CoveredHeight * PaddedWidth * kBltPixelSize,
            (PaddedHeight - CoveredHeight) * PaddedWidth * kBltPixelSize);
  }
}

// Decodes into a padded buffer (the caller's, or one allocated); on success
// *Padded is the buffer and *Allocated tells which. Every pixel is written
// once: by the decode, or as 0 where no MCU lies.
EFI_STATUS DecodePadded(JpegDecoderState* State, VOID** GopBlt, UINTN* GopBltSize, VOID** Padded,
                        BOOLEAN* Allocated) {
  UINTN PaddedWidth = RoundUp16(State->Width);
  UINTN PaddedHeight = RoundUp16(State->Height);
  if ((UINT64)PaddedWidth * PaddedHeight >= kPostImageMaxPixels || !JpegScanCanHoldBlocks(State)) {
    return EFI_UNSUPPORTED;
  }
  UINTN Needed = PaddedWidth * PaddedHeight * kBltPixelSize;
  VOID* Buffer = *GopBlt;
  *Allocated = FALSE;
  if (Buffer == nullptr) {
    Buffer = PoolAlloc(Needed);
    if (Buffer == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    *Allocated = TRUE;
  } else if (*GopBltSize < Needed) {
    *GopBltSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  ZeroUncovered(State, static_cast<UINT8*>(Buffer), PaddedWidth, PaddedHeight);
  EFI_STATUS Status = JpegDecodeImage(State, Buffer, PaddedWidth, PaddedHeight, JpegPixelFormat::Bgrx32);
  if (EFI_ERROR(Status)) {
    if (*Allocated) {
      PoolFree(Buffer);
    } else {
      // The caller's buffer holds no half-decoded picture.
      MemZero(Buffer, Needed);
    }
    return EFI_UNSUPPORTED;
  }
  *Padded = Buffer;
  return EFI_SUCCESS;
}

EFI_STATUS ConvertWithState(JpegDecoderState* State, const VOID* JpegImage, UINTN JpegImageSize,
                            VOID** GopBlt, UINTN* GopBltSize) {
  if (!ParseJpegMarkers(State, static_cast<const UINT8*>(JpegImage), JpegImageSize)) {
    return EFI_UNSUPPORTED;
  }
  VOID* Padded = nullptr;
  BOOLEAN Allocated = FALSE;
  EFI_STATUS Status = DecodePadded(State, GopBlt, GopBltSize, &Padded, &Allocated);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN Width = State->Width;
  UINTN Height = State->Height;
  UINTN PaddedWidth = RoundUp16(Width);
  UINTN Size = PaddedWidth * RoundUp16(Height) * kBltPixelSize;
  if (Width != PaddedWidth) {
    if (Allocated) {
      Size = Width * Height * kBltPixelSize;
      VOID* Compact = PoolAlloc(Size);
      if (Compact == nullptr) {
        PoolFree(Padded);
        return EFI_OUT_OF_RESOURCES;
      }
      for (UINTN Row = 0; Row < Height; Row++) {
        MemCopy(static_cast<UINT8*>(Compact) + Row * Width * kBltPixelSize,
                static_cast<UINT8*>(Padded) + Row * PaddedWidth * kBltPixelSize, Width * kBltPixelSize);
      }
      PoolFree(Padded);
      Padded = Compact;
    } else {
      CompactRowsInPlace(static_cast<UINT32*>(Padded), Width, Height, PaddedWidth);
    }
  }
  if (Allocated) {
    *GopBlt = Padded;
    *GopBltSize = Size;
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ConvertJpegToBlt(const VOID* JpegImage, UINTN JpegImageSize, VOID** GopBlt,
                            UINTN* GopBltSize, UINTN* PixelHeight, UINTN* ImageWidth,
                            UINTN* BufferWidth) {
  if (JpegImage == nullptr || GopBlt == nullptr || GopBltSize == nullptr || PixelHeight == nullptr ||
      ImageWidth == nullptr || BufferWidth == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The decoder state is some 13 KiB: from the pool, not the stack.
  JpegDecoderState* State = static_cast<JpegDecoderState*>(PoolAlloc(sizeof(JpegDecoderState)));
  if (State == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = ConvertWithState(State, JpegImage, JpegImageSize, GopBlt, GopBltSize);
  if (!EFI_ERROR(Status)) {
    *PixelHeight = State->Height;
    *ImageWidth = State->Width;
    *BufferWidth = State->Width;
  }
  PoolFree(State);
  return Status;
}
