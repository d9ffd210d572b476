// The state of one baseline JPEG decode: the frame and scan found by the
// marker walk, the tables they use, the bit reader over the entropy-coded
// data, the DC predictors, the output bounds and one MCU's blocks.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr UINTN kJpegMaxComponents = 3;
inline constexpr UINTN kJpegTableSlots = 4;     // table ids 0 to 3
inline constexpr UINTN kJpegMaxHuffmanSymbols = 256;
inline constexpr UINT16 kJpegCodeListEnd = 17;  // length of the end entry
inline constexpr UINT32 kJpegFastBits = 9;      // codes found by one table lookup

// One code of a Huffman code list, in canonical order.
struct JpegHuffmanCode {
  UINT16 Length;
  UINT16 Code;
  UINT16 Symbol;
};

// A Huffman table as a code list ended by an entry of length 17, with the
// place of each length in it: the codes of length L are FirstCode[L] and
// the Count[L] - 1 codes after it, at Codes[FirstEntry[L]] onward. Fast
// maps the next kJpegFastBits bits to the code they begin with when it is
// that short: its length in the high byte, its entry in the low; 0 if none.
struct JpegHuffmanList {
  BOOLEAN Defined;
  JpegHuffmanCode Codes[kJpegMaxHuffmanSymbols + 1];
  UINT16 FirstCode[17];
  UINT16 FirstEntry[17];
  UINT16 Count[17];
  UINT16 Fast[1U << kJpegFastBits];
};

// A quantization table, 64 entries in zigzag order.
struct JpegQuantTable {
  BOOLEAN Defined;
  UINT8 Values[64];
};

// One component of the frame with the tables its scan selects.
struct JpegComponent {
  UINT8 Id;
  UINT8 Sampling;  // horizontal factor in the high nibble, vertical in the low
  UINT8 QuantId;
  UINT8 DcTableId;
  UINT8 AcTableId;
};

// How the decoded pixels are stored.
enum class JpegPixelFormat : UINT8 {
  Blt32,   // blue, green, red bytes of a 4-byte pixel, the reserved byte untouched
  Rgb24,   // red, green, blue, 3 bytes per pixel
  Bgrx32,  // blue, green, red bytes of a 4-byte pixel and a reserved byte of 0
};

struct JpegDecoderState {
  // The file and what the marker walk found in it.
  const UINT8* Image;
  UINTN ImageSize;
  UINT16 Width;
  UINT16 Height;
  UINT8 ComponentCount;
  JpegComponent Components[kJpegMaxComponents];
  UINT16 RestartInterval;
  UINTN ScanStart;  // offset of the entropy-coded data

  JpegQuantTable Quant[kJpegTableSlots];
  JpegHuffmanList DcTables[kJpegTableSlots];
  JpegHuffmanList AcTables[kJpegTableSlots];
  // Per table, what the next kJpegFastBits bits decode to when a code that
  // short starts them (JpegBuildSymbolLookups): bits 0-3 the code's length,
  // bits 4-7 the length with the symbol's extra bits when those fit in the
  // window as well (else 0), bits 8-15 the symbol, bits 16-31 the signed
  // value of the extra bits (when they fit). 0 where no short code starts.
  UINT32 DcLookup[kJpegTableSlots][1U << kJpegFastBits];
  UINT32 AcLookup[kJpegTableSlots][1U << kJpegFastBits];

  // Bit reader: the data bytes loaded and not yet taken, most significant
  // first, BitsAvailable of them; Position is the next byte to load.
  // AtMarker is set when loading met a marker or the end of the file;
  // Failed when a bit past that was asked for.
  UINTN Position;
  UINT64 BitBuffer;
  UINT32 BitsAvailable;
  BOOLEAN AtMarker;
  BOOLEAN Failed;
  UINT8 NextRestart;  // number of the RSTn marker expected next (0 to 7)

  INT32 Predictors[kJpegMaxComponents];

  // Output: rows of RowWidth pixels, RowCount rows.
  UINT8* Output;
  UINTN RowWidth;
  UINTN RowCount;
  JpegPixelFormat Format;

  // One MCU: coefficient blocks (four Y, one Cb, one Cr) and its four RGB
  // blocks of 0x00RRGGBB pixels.
  INT16 Blocks[6][64];
  UINT32 Rgb[4][64];
};
