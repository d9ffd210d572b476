// The PNG decoder over libpng: a read callback over the file's bytes in
// memory, allocation from the boot-services pool, errors that return to
// the decode through libpng's jump buffer, the size checked before the
// pixels are allocated, transforms to 8-bit B, G, R, A rows, and the
// premultiplication of the alpha.
#include "gui/runtime/image/png_image_decoder.h"

#include <png.h>

#include "engine/core/pool_memory.h"
#include "gui/gfx/gfx_bitmap.h"
#include "gui/runtime/image/file_stream.h"

namespace {

constexpr UINTN kPngSignatureBytes = 8;
// The largest ancillary chunk libpng may allocate (text, profiles).
constexpr png_alloc_size_t kPngMaxChunkBytes = 0x400000;

struct PNG_MEMORY_SOURCE {
  const UINT8* Data;
  UINT64 Size;
  UINT64 Offset;
};

VOID PngReadBytes(png_structp Png, png_bytep Out, png_size_t Count) {
  PNG_MEMORY_SOURCE* Source = static_cast<PNG_MEMORY_SOURCE*>(png_get_io_ptr(Png));
  if (Source == nullptr || Count > Source->Size - Source->Offset) {
    png_error(Png, "truncated");
  }
  MemCopy(Out, Source->Data + Source->Offset, Count);
  Source->Offset += Count;
}

png_voidp PngAllocate(png_structp, png_alloc_size_t Size) { return PoolAlloc(static_cast<UINTN>(Size)); }
VOID PngRelease(png_structp, png_voidp Buffer) { PoolFree(Buffer); }
// An error returns to the decode's setjmp; libpng prints nothing.
VOID PngFailure(png_structp Png, png_const_charp) { png_longjmp(Png, 1); }
VOID PngWarning(png_structp, png_const_charp) {}

// Every colour type and depth as 8-bit B, G, R, A (little-endian
// 0xAARRGGBB), interlaced images de-interlaced.
VOID SetPngTransforms(png_structp Png, png_infop Info) {
  png_set_expand(Png);
  png_set_strip_16(Png);
  png_set_gray_to_rgb(Png);
  png_set_filler(Png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(Png);
  png_set_interlace_handling(Png);
  png_read_update_info(Png, Info);
}

VOID PremultiplyRows(GfxBitmap* Bitmap) {
  BOOLEAN Opaque = TRUE;
  for (INT32 Y = 0; Y < Bitmap->Height(); Y++) {
    UINT32* Row = Bitmap->Row32(Y);
    for (INT32 X = 0; X < Bitmap->Width(); X++) {
      UINT32 Pixel = Row[X];
      UINT32 Alpha = Pixel >> 24;
      if (Alpha == 0xFF) {
        continue;
      }
      Opaque = FALSE;
      UINT32 Red = (((Pixel >> 16) & 0xFF) * Alpha + 127) / 255;
      UINT32 Green = (((Pixel >> 8) & 0xFF) * Alpha + 127) / 255;
      UINT32 Blue = ((Pixel & 0xFF) * Alpha + 127) / 255;
      Row[X] = (Alpha << 24) | (Red << 16) | (Green << 8) | Blue;
    }
  }
  Bitmap->SetOpaque(Opaque);
  Bitmap->NotifyPixelsChanged();
}

// The decode proper. libpng leaves through longjmp on any error, so this
// function holds no object with a destructor, and what it allocates after
// the setjmp is kept in volatile locals.
EFI_STATUS DecodePng(png_structp Png, png_infop Info, PNG_MEMORY_SOURCE* Source, GfxBitmap** Result) {
  GfxBitmap* volatile Bitmap = nullptr;
  png_bytep* volatile Rows = nullptr;
  volatile EFI_STATUS Status = EFI_UNSUPPORTED;
  if (setjmp(png_jmpbuf(Png)) != 0) {
    PoolFree(Rows);
    delete Bitmap;
    return Status;
  }
  png_set_read_fn(Png, Source, PngReadBytes);
  png_set_user_limits(Png, (png_uint_32)kImageMaxSide, (png_uint_32)kImageMaxSide);
  png_set_chunk_malloc_max(Png, kPngMaxChunkBytes);
  png_read_info(Png, Info);
  png_uint_32 Width = png_get_image_width(Png, Info);
  png_uint_32 Height = png_get_image_height(Png, Info);
  if (EFI_ERROR(CheckImageSize(Width, Height))) {
    return EFI_UNSUPPORTED;
  }
  SetPngTransforms(Png, Info);
  if (png_get_rowbytes(Png, Info) != (png_size_t)Width * 4) {
    return EFI_UNSUPPORTED;
  }
  Status = EFI_OUT_OF_RESOURCES;
  Bitmap = GfxBitmap::Create(GfxPixelFormat::Argb8888, (INT32)Width, (INT32)Height);
  Rows = static_cast<png_bytep*>(PoolAlloc((UINTN)Height * sizeof(png_bytep)));
  if (Bitmap == nullptr || Rows == nullptr) {
    PoolFree(Rows);
    delete Bitmap;
    return EFI_OUT_OF_RESOURCES;
  }
  for (png_uint_32 Y = 0; Y < Height; Y++) {
    Rows[Y] = Bitmap->Row8((INT32)Y);
  }
  Status = EFI_UNSUPPORTED;
  png_read_image(Png, Rows);
  PoolFree(Rows);
  Rows = nullptr;
  PremultiplyRows(Bitmap);
  *Result = Bitmap;
  return EFI_SUCCESS;
}

EFI_STATUS DecodePngBytes(const UINT8* Data, UINT64 Size, GfxBitmap** Result) {
  if (Size < kPngSignatureBytes || png_sig_cmp(Data, 0, kPngSignatureBytes) != 0) {
    return EFI_UNSUPPORTED;
  }
  png_structp Png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngFailure, PngWarning, nullptr,
                                             PngAllocate, PngRelease);
  if (Png == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  png_infop Info = png_create_info_struct(Png);
  if (Info == nullptr) {
    png_destroy_read_struct(&Png, nullptr, nullptr);
    return EFI_OUT_OF_RESOURCES;
  }
  PNG_MEMORY_SOURCE Source = {Data, Size, 0};
  EFI_STATUS Status = DecodePng(Png, Info, &Source, Result);
  png_destroy_read_struct(&Png, &Info, nullptr);
  return Status;
}

}  // namespace


EFI_STATUS CPngImageDecoder::DecodeBytes(const UINT8* Data, UINT64 Size, GfxBitmap** Bitmap) {
  return DecodePngBytes(Data, Size, Bitmap);
}

CImageDecoder* CreatePngImageDecoder(FILE_STREAM* Stream) {
  UINT8 Signature[kPngSignatureBytes] = {};
  if (!PeekImageStream(Stream, Signature, sizeof(Signature)) || png_sig_cmp(Signature, 0, sizeof(Signature)) != 0) {
    return nullptr;
  }
  return new CPngImageDecoder();
}
