// The decoder probe order and the decode of a stream with the chosen
// decoder.
#include "gui/runtime/image/image_decoder_choice.h"

#include "gui/gfx/gfx_bitmap.h"
#include "gui/runtime/image/bmp_image_decoder.h"
#include "gui/runtime/image/file_stream.h"
#include "gui/runtime/image/jpeg_image_decoder.h"
#include "gui/runtime/image/png_image_decoder.h"

namespace {

// The order is the probe order, and the array size ties it to kImageDecoderFactoryCount.
const IMAGE_DECODER_FACTORY gImageDecoderFactories[kImageDecoderFactoryCount] = {CreatePngImageDecoder,
                                                                                 CreateBmpImageDecoder};

CImageDecoder* Probe(IMAGE_DECODER_FACTORY Factory, FILE_STREAM* Stream) {
  CImageDecoder* Decoder = Factory(Stream);
  // Rewinds whether or not the factory accepted, so the next reader starts at the first byte.
  // Stream must not be null here.
  FileSeek(Stream, 0, kFileSeekStart);
  return Decoder;
}

}  // namespace

IMAGE_DECODER_FACTORY GetImageDecoderFactory(UINTN Index) {
  return Index < kImageDecoderFactoryCount ? gImageDecoderFactories[Index] : nullptr;
}

CImageDecoder* ChooseImageDecoder(FILE_STREAM* Stream) {
  if (Stream == nullptr) {
    return nullptr;
  }
  for (IMAGE_DECODER_FACTORY Factory : gImageDecoderFactories) {
    CImageDecoder* Decoder = Probe(Factory, Stream);
    if (Decoder != nullptr) {
      return Decoder;
    }
  }
  // JPEG has no entry in the table, so its signature is tested only after both factories have
  // declined.
  BOOLEAN Jpeg = HasJpegSignature(Stream);
  FileSeek(Stream, 0, kFileSeekStart);
  if (Jpeg) {
    return new CJpegImageDecoder();
  }
  CImageDecoder* Decoder = Probe(CreatePngImageDecoder, Stream);
  // An unknown format therefore still gets a decoder, and its failure shows up in Decode.
  return Decoder != nullptr ? Decoder : new CBmpImageDecoder();
}

GfxBitmap* DecodeImageStream(FILE_STREAM* Stream) {
  CImageDecoder* Decoder = ChooseImageDecoder(Stream);
  if (Decoder == nullptr) {
    return nullptr;
  }
  GfxBitmap* Bitmap = nullptr;
  EFI_STATUS Status = Decoder->Decode(Stream, &Bitmap);
  // Deleted before the status is looked at, so both outcomes free it; the bitmap belongs to the
  // caller.
  delete Decoder;
  return EFI_ERROR(Status) ? nullptr : Bitmap;
}
