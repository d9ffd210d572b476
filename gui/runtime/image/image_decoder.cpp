// The decoder base, the size checks and the stream readers the decoders
// share.
#include "gui/runtime/image/image_decoder.h"

#include "engine/core/pool_memory.h"
#include "gui/runtime/image/file_stream.h"

CImageDecoder::~CImageDecoder() = default;

EFI_STATUS CImageDecoder::Decode(FILE_STREAM* Stream, GfxBitmap** Bitmap) {
  if (Stream == nullptr || Bitmap == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT8* Data = nullptr;
  UINT64 Size = 0;
  BOOLEAN Owned = FALSE;
  // On failure nothing has been allocated for the caller to free, so returning at once leaks
  // nothing.
  EFI_STATUS Status = ReadImageStream(Stream, &Data, &Size, &Owned);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = DecodeBytes(Data, Size, Bitmap);
  // Runs after a failed decode too. Bytes that are not owned belong to the stream and must be left
  // alone.
  if (Owned) {
    PoolFree(const_cast<UINT8*>(Data));
  }
  return Status;
}

EFI_STATUS CheckImageSize(UINT64 Width, UINT64 Height) {
  // The sides are checked first, which keeps the product within 2^28. 4096 x 4096 is exactly the
  // pixel cap and passes; 4097 x 4096 does not.
  if (Width == 0 || Height == 0 || Width > kImageMaxSide || Height > kImageMaxSide ||
      Width * Height > kImageMaxPixels) {
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ReadImageStream(FILE_STREAM* Stream, const UINT8** Data, UINT64* Size, BOOLEAN* Owned) {
  if (Stream == nullptr || Data == nullptr || Size == nullptr || Owned == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINT64 Length = Stream->Size;
  if (Length == 0 || Length > kImageMaxFileSize) {
    return EFI_UNSUPPORTED;
  }
  // No copy is made, so the pointer is good only as long as the stream's data.
  if (Stream->Kind == kFileStreamMemory) {
    *Data = Stream->Data;
    *Size = Length;
    *Owned = FALSE;
    return EFI_SUCCESS;
  }
  UINT8* Copy = static_cast<UINT8*>(PoolAlloc(static_cast<UINTN>(Length)));
  if (Copy == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // A probe may have moved the position, hence the seek. A short read counts as a failure, and the
  // outputs stay unset.
  if (EFI_ERROR(FileSeek(Stream, 0, kFileSeekStart)) || FileRead(Stream, Copy, Length) != Length) {
    PoolFree(Copy);
    return EFI_DEVICE_ERROR;
  }
  *Data = Copy;
  *Size = Length;
  *Owned = TRUE;
  return EFI_SUCCESS;
}

BOOLEAN PeekImageStream(FILE_STREAM* Stream, VOID* Buffer, UINT64 Count) {
  if (Stream == nullptr || EFI_ERROR(FileSeek(Stream, 0, kFileSeekStart))) {
    return FALSE;
  }
  BOOLEAN Complete = FileRead(Stream, Buffer, Count) == Count ? TRUE : FALSE;
  // Rewinds after a short read as well, so the next probe starts at the first byte.
  FileSeek(Stream, 0, kFileSeekStart);
  return Complete;
}
