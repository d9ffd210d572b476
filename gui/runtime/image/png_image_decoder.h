// CPngImageDecoder: PNG files of every colour type, depth and interlace
// decoded by libpng from memory (pool-backed allocation, no file I/O) into
// premultiplied ARGB 8888 bitmaps.
#pragma once

#include "gui/runtime/image/image_decoder.h"

class CPngImageDecoder : public CImageDecoder {
 public:
  UINT32 GetFormat() const override { return kImageFormatPng; }

 protected:
  EFI_STATUS DecodeBytes(const UINT8* Data, UINT64 Size, GfxBitmap** Bitmap) override;
};

// The decoder factory of PNG files: a new decoder when Stream begins with
// the 8-byte PNG signature, else null. The stream is rewound.
CImageDecoder* CreatePngImageDecoder(FILE_STREAM* Stream);
