// CJpegImageDecoder: baseline JPEG files decoded by the power-on screen's
// JPEG decoder into 24-bit rows, then sampled into an opaque ARGB 8888
// bitmap.
#pragma once

#include "gui/runtime/image/image_decoder.h"

class CJpegImageDecoder : public CImageDecoder {
 public:
  UINT32 GetFormat() const override { return kImageFormatJpeg; }

 protected:
  // Files with a restart interval are refused (EFI_UNSUPPORTED).
  EFI_STATUS DecodeBytes(const UINT8* Data, UINT64 Size, GfxBitmap** Bitmap) override;
};

// TRUE when the first three bytes of Stream are FF D8 FF; the stream is
// rewound.
BOOLEAN HasJpegSignature(FILE_STREAM* Stream);
