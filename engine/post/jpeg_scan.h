// The scan of a baseline JPEG image: MCUs of one grey block, of 4:4:4 or of
// 4:2:0 colour, turned into RGB blocks and written into the output rows.
#pragma once

#include "engine/post/jpeg_decoder_state.h"

// How the MCUs of a scan are made up.
enum class JpegSampling : UINT8 {
  None,    // a layout this decoder leaves black
  Gray,    // one component, one 8x8 block
  Yuv444,  // Y, Cb, Cr blocks of 8x8 pixels
  Yuv420,  // four Y blocks (top-left, top-right, bottom-left, bottom-right), Cb, Cr
};

// The layout of the frame State holds: Gray for one component; for three,
// Yuv444 or Yuv420 when both chroma components are 1x1 and Y is 1x1 or 2x2,
// else None.
JpegSampling JpegFrameSampling(const JpegDecoderState* State);

// FALSE when the entropy-coded data is too short for the blocks of the
// frame at one bit per Huffman code (two codes per block): such a file is
// refused before its output buffer is allocated.
BOOLEAN JpegScanCanHoldBlocks(const JpegDecoderState* State);

// Writes the 8x8 0x00RRGGBB pixels of Rgb at (X, Y), clipped to the output
// rows.
VOID JpegWriteBlock(JpegDecoderState* State, UINTN X, UINTN Y, const UINT32* Rgb);

// Decodes the MCUs of a Width x Height image row by row, honouring the
// restart interval, and writes them at their places.
EFI_STATUS JpegDecodeScan(JpegDecoderState* State, UINTN Width, UINTN Height, JpegSampling Sampling);

// The decode entry: after ParseJpegMarkers, decodes the scan into Output,
// RowCount rows of RowWidth pixels of Format (at least the frame's size).
// A layout of JpegSampling::None leaves Output as it is and succeeds.
// EFI_UNSUPPORTED when the entropy-coded data is bad.
EFI_STATUS JpegDecodeImage(JpegDecoderState* State, VOID* Output, UINTN RowWidth, UINTN RowCount,
                           JpegPixelFormat Format);
