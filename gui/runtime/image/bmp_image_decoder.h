// CBmpImageDecoder: uncompressed BMP files (1, 4, 8, 24 and 32 bits per
// pixel, bottom-up) to opaque ARGB 8888 bitmaps, over the power-on
// screen's BMP converter.
#pragma once

#include "gui/runtime/image/image_decoder.h"

class CBmpImageDecoder : public CImageDecoder {
 public:
  UINT32 GetFormat() const override { return kImageFormatBmp; }

 protected:
  EFI_STATUS DecodeBytes(const UINT8* Data, UINT64 Size, GfxBitmap** Bitmap) override;
};

// The decoder factory of BMP files: a new decoder when Stream begins with
// "BM", else null. The stream is rewound.
CImageDecoder* CreateBmpImageDecoder(FILE_STREAM* Stream);
