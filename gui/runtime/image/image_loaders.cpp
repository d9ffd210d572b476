// The uncached image loads of the image cache: a file through the file
// streams, the raw section of a firmware-volume file, and an image of the
// platform's image service, each decoded by the chosen decoder.
#include "engine/core/driver_globals.h"
#include "gui/runtime/image/file_stream.h"
#include "gui/runtime/image/image_cache.h"
#include "gui/runtime/image/image_decoder_choice.h"
#include "uefi/protocol/image_source.h"

namespace {

// The id ranges the image service serves through its ranged lookup, each
// with the id its index counts from.
struct IMAGE_ID_RANGE {
  UINT16 First;
  UINT16 Last;
  UINT16 IndexBase;
};
constexpr IMAGE_ID_RANGE kImageIdRanges[] = {{2384, 2414, 2385}, {2415, 2444, 2415}};

// Decodes Stream and closes it.
GfxBitmap* DecodeAndClose(FILE_STREAM* Stream) {
  if (Stream == nullptr) {
    return nullptr;
  }
  GfxBitmap* Bitmap = DecodeImageStream(Stream);
  FileClose(Stream);
  return Bitmap;
}

EFI_STATUS AskImageService(IMAGE_SOURCE_PROTOCOL* Service, const EFI_GUID* Guid, UINT16 Id, VOID** Data,
                           UINTN* Size) {
  EFI_GUID* Set = const_cast<EFI_GUID*>(Guid);
  for (const IMAGE_ID_RANGE& Range : kImageIdRanges) {
    if (Id >= Range.First && Id <= Range.Last) {
      if (Service->GetRangeImage == nullptr) {
        return EFI_UNSUPPORTED;
      }
      return Service->GetRangeImage(Service, Set, Id, IMAGE_SOURCE_RANGE_KIND, (INT32)Id - (INT32)Range.IndexBase,
                                    Data, Size);
    }
  }
  return Service->GetImage != nullptr ? Service->GetImage(Service, Set, Id, Data, Size) : EFI_UNSUPPORTED;
}

}  // namespace

GfxBitmap* LoadImageFromFile(const CHAR8* Name) { return DecodeAndClose(FileOpenRead(Name)); }

GfxBitmap* LoadImageFromFv(const EFI_GUID* Guid) { return DecodeAndClose(FileOpenFirmwareFile(Guid)); }

GfxBitmap* LoadImageFromService(const EFI_GUID* Guid, UINT16 Id) {
  if (Guid == nullptr || gBS == nullptr) {
    return nullptr;
  }
  IMAGE_SOURCE_PROTOCOL* Service = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(GuidPtr(gImageSourceProtocolGuid), nullptr, reinterpret_cast<VOID**>(&Service))) ||
      Service == nullptr) {
    return nullptr;
  }
  VOID* Data = nullptr;
  UINTN Size = 0;
  if (AskImageService(Service, Guid, Id, &Data, &Size) != EFI_SUCCESS || Data == nullptr || Size == 0) {
    return nullptr;
  }
  return DecodeAndClose(FileOpenMemory(Data, Size));
}
