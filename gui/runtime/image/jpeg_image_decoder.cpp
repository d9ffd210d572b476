// The JPEG adapter: marker walk, a zeroed RGB buffer padded to whole 16 x 16
// blocks, the baseline decode into it, and the sampler that picks every
// SampleSize-th row and column into the bitmap.
#include "gui/runtime/image/jpeg_image_decoder.h"

#include "engine/core/pool_memory.h"
#include "engine/post/jpeg_markers.h"
#include "engine/post/jpeg_scan.h"
#include "gui/gfx/gfx_bitmap.h"
#include "gui/runtime/image/file_stream.h"

namespace {

constexpr UINT64 kRgbBytes = 3;

UINT64 RoundUp16(UINT64 Value) { return (Value + 15) & ~(UINT64)15; }

// Rows and columns First, First + Step, ... of the padded RGB rows (Stride
// bytes each) into the bitmap, opaque.
VOID SampleRows(const UINT8* Rgb, UINT64 Stride, UINT32 First, UINT32 Step, GfxBitmap* Bitmap) {
  for (INT32 Y = 0; Y < Bitmap->Height(); Y++) {
    const UINT8* Source = Rgb + (First + (UINT64)Y * Step) * Stride;
    UINT32* Row = Bitmap->Row32(Y);
    for (INT32 X = 0; X < Bitmap->Width(); X++) {
      const UINT8* Pixel = Source + (First + (UINT64)X * Step) * kRgbBytes;
      Row[X] = 0xFF000000u | ((UINT32)Pixel[0] << 16) | ((UINT32)Pixel[1] << 8) | Pixel[2];
    }
  }
}

EFI_STATUS DecodeJpegBytes(JpegDecoderState* State, const UINT8* Data, UINT64 Size, UINT32 SampleSize,
                           GfxBitmap** Result) {
  if (!ParseJpegMarkers(State, Data, (UINTN)Size) || State->RestartInterval != 0 ||
      EFI_ERROR(CheckImageSize(RoundUp16(State->Width), RoundUp16(State->Height))) ||
      !JpegScanCanHoldBlocks(State)) {
    return EFI_UNSUPPORTED;
  }
  UINT64 PaddedWidth = RoundUp16(State->Width);
  UINT64 PaddedHeight = RoundUp16(State->Height);
  UINT32 Step = SampleSize;
  UINT32 OutWidth = State->Width / Step != 0 ? State->Width / Step : 1;
  UINT32 OutHeight = State->Height / Step != 0 ? State->Height / Step : 1;
  UINT32 First = (Step / 2 < State->Width && Step / 2 < State->Height) ? Step / 2 : 0;
  UINT8* Rgb = static_cast<UINT8*>(PoolAllocZeroed((UINTN)(PaddedWidth * PaddedHeight * kRgbBytes)));
  if (Rgb == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = JpegDecodeImage(State, Rgb, (UINTN)PaddedWidth, (UINTN)PaddedHeight, JpegPixelFormat::Rgb24);
  GfxBitmap* Bitmap = nullptr;
  if (!EFI_ERROR(Status)) {
    Bitmap = GfxBitmap::Create(GfxPixelFormat::Argb8888, (INT32)OutWidth, (INT32)OutHeight);
    Status = Bitmap != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
  } else {
    Status = EFI_UNSUPPORTED;
  }
  if (!EFI_ERROR(Status)) {
    SampleRows(Rgb, PaddedWidth * kRgbBytes, First, Step, Bitmap);
    Bitmap->SetOpaque(TRUE);
    Bitmap->NotifyPixelsChanged();
    *Result = Bitmap;
  }
  PoolFree(Rgb);
  return Status;
}

}  // namespace


EFI_STATUS CJpegImageDecoder::DecodeBytes(const UINT8* Data, UINT64 Size, GfxBitmap** Bitmap) {
  // The decoder state is some 13 KiB: from the pool, not the stack.
  JpegDecoderState* State = static_cast<JpegDecoderState*>(PoolAlloc(sizeof(JpegDecoderState)));
  if (State == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = DecodeJpegBytes(State, Data, Size, GetSampleSize(), Bitmap);
  PoolFree(State);
  return Status;
}

BOOLEAN HasJpegSignature(FILE_STREAM* Stream) {
  UINT8 Signature[3] = {};
  return PeekImageStream(Stream, Signature, sizeof(Signature)) && Signature[0] == 0xFF && Signature[1] == 0xD8 &&
                 Signature[2] == 0xFF
             ? TRUE
             : FALSE;
}
