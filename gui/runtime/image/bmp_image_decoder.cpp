// The BMP decoder: the size from the header checked first, the BLT
// converter writing straight into the bitmap's rows (the BLT pixel is the
// bitmap's B, G, R, A byte order), then every alpha byte set.
#include "gui/runtime/image/bmp_image_decoder.h"

#include "engine/core/pool_memory.h"
#include "engine/post/bmp_decoder.h"
#include "gui/gfx/gfx_bitmap.h"
#include "gui/runtime/image/file_stream.h"

namespace {

// The smallest input accepted. It keeps the signature and the size fields, at offsets 18 to 25,
// inside the buffer.
constexpr UINT64 kBmpHeaderBytes = 54;

// Builds the value byte by byte, so Bytes needs no alignment: 40 01 00 00 in hex gives 0x140, or
// 320.
UINT32 ReadLe32(const UINT8* Bytes) {
  return (UINT32)Bytes[0] | ((UINT32)Bytes[1] << 8) | ((UINT32)Bytes[2] << 16) | ((UINT32)Bytes[3] << 24);
}

EFI_STATUS DecodeBmpBytes(const UINT8* Data, UINT64 Size, GfxBitmap** Result) {
  if (Size < kBmpHeaderBytes || Data[0] != 'B' || Data[1] != 'M') {
    return EFI_UNSUPPORTED;
  }
  UINT32 Width = ReadLe32(Data + 18);
  UINT32 Height = ReadLe32(Data + 22);
  // Must come before the signed casts and the allocation below, which take the header's numbers as
  // they are.
  if (EFI_ERROR(CheckImageSize(Width, Height))) {
    return EFI_UNSUPPORTED;
  }
  GfxBitmap* Bitmap = GfxBitmap::Create(GfxPixelFormat::Argb8888, (INT32)Width, (INT32)Height);
  if (Bitmap == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  VOID* Pixels = Bitmap->Pixels();
  UINTN PixelsSize = Bitmap->ByteSize();
  UINTN OutHeight = 0;
  UINTN OutWidth = 0;
  EFI_STATUS Status = ConvertBmpToBlt(Data, (UINTN)Size, &Pixels, &PixelsSize, &OutHeight, &OutWidth);
  // Success counts only if the converter stayed in the bitmap's own buffer and found the same size
  // as the header fields read above.
  if (EFI_ERROR(Status) || Pixels != Bitmap->Pixels() || OutWidth != Width || OutHeight != Height) {
    delete Bitmap;
    return EFI_ERROR(Status) ? EFI_UNSUPPORTED : EFI_DEVICE_ERROR;
  }
  for (INT32 Y = 0; Y < Bitmap->Height(); Y++) {
    UINT32* Row = Bitmap->Row32(Y);
    for (INT32 X = 0; X < Bitmap->Width(); X++) {
      // The OR leaves the colour alone: 0x00123456 becomes 0xFF123456.
      Row[X] |= 0xFF000000u;
    }
  }
  Bitmap->SetOpaque(TRUE);
  Bitmap->NotifyPixelsChanged();
  *Result = Bitmap;
  // The caller now owns the bitmap; on the failure paths *Result is never written.
  return EFI_SUCCESS;
}

}  // namespace


EFI_STATUS CBmpImageDecoder::DecodeBytes(const UINT8* Data, UINT64 Size, GfxBitmap** Bitmap) {
  return DecodeBmpBytes(Data, Size, Bitmap);
}

CImageDecoder* CreateBmpImageDecoder(FILE_STREAM* Stream) {
  UINT8 Signature[2] = {};
  if (!PeekImageStream(Stream, Signature, sizeof(Signature)) || Signature[0] != 'B' || Signature[1] != 'M') {
    return nullptr;
  }
  return new CBmpImageDecoder();
}
