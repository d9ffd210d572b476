// The choice of a decoder for an encoded image: the registered decoder
// factories in registration order (PNG by its signature, then BMP by "BM"),
// then the JPEG decoder for files that begin with FF D8 FF, then the PNG
// factory once more, and finally a BMP decoder whatever the file holds.
#pragma once

#include "gui/runtime/image/image_decoder.h"

// A factory probes a stream and returns a new decoder for it, or null.
typedef CImageDecoder* (*IMAGE_DECODER_FACTORY)(FILE_STREAM* Stream);

constexpr UINTN kImageDecoderFactoryCount = 2;

// The registered factories in their order: PNG, BMP.
IMAGE_DECODER_FACTORY GetImageDecoderFactory(UINTN Index);

/**
  Offers Stream to each decoder in turn, rewinding it after every probe,
  and returns the first that accepts it (the caller deletes it). Some
  decoder is always returned unless Stream is null or memory runs out.
**/
CImageDecoder* ChooseImageDecoder(FILE_STREAM* Stream);

/**
  Decodes Stream with the decoder ChooseImageDecoder gives, in ARGB 8888
  (pixels, not only the bounds). The decoder is destroyed; the stream stays
  open.

  @return The new bitmap, or null when the stream could not be decoded.
**/
GfxBitmap* DecodeImageStream(FILE_STREAM* Stream);
