// See image_stream_decode.h.
#include "fuzz/image_stream_decode.h"

#include "gui/gfx/gfx_bitmap.h"
#include "gui/runtime/image/file_stream.h"
#include "gui/runtime/image/image_decoder_choice.h"

namespace fuzz {

// Opens a memory stream over the bytes, closes it before the bitmap is deleted, and relies on
// delete accepting a null bitmap.
void DecodeThroughImageCacheDecoders(const uint8_t* data, size_t size) {
  FILE_STREAM* stream = FileOpenMemory(data, size);
  if (stream == nullptr) return;
  GfxBitmap* bitmap = DecodeImageStream(stream);
  FileClose(stream);
  delete bitmap;
}

}  // namespace fuzz
