// MCU decoding, colour conversion with chroma upsampling by repetition, the
// MCU walk with restart intervals and the pixel writers. An MCU that lies
// whole in the output is converted straight into its rows; one at the edge
// goes through the staging blocks and is clipped.
#include "engine/post/jpeg_scan.h"

#include <emmintrin.h>

#include "engine/post/jpeg_huffman.h"
#include "engine/post/jpeg_idct.h"

namespace {

// Decodes the entropy-coded scan of a JPEG into pixel rows, one MCU at a time. JpegDecodeImage
// stores the output description in State and starts JpegDecodeScan, which has DecodeMcuBlocks fill
// State->Blocks and then picks one of two writers. MCUs that fit go through WriteWholeMcu and the
// SSE2 path; the others are converted pixel by pixel into State->Rgb and clipped by
// JpegWriteBlock. Both paths share State, and each MCU overwrites the blocks of the one before, so
// it must be written out before the next is decoded.
constexpr UINTN kLuma = 0;
// Cb and Cr keep blocks 4 and 5 in 4:4:4 as well, where blocks 1 to 3 stay unused, so the
// converters need no index per layout.
constexpr UINTN kCb = 4;  // block index of Cb in State->Blocks
constexpr UINTN kCr = 5;

// None also yields 8, which keeps the divisions in McuCount valid for a layout that has no blocks.
UINTN McuSize(JpegSampling Sampling) { return Sampling == JpegSampling::Yuv420 ? 16 : 8; }

UINTN BlocksPerMcu(JpegSampling Sampling) {
  switch (Sampling) {
    case JpegSampling::Gray:
      return 1;
    case JpegSampling::Yuv444:
      return 3;
    case JpegSampling::Yuv420:
      return 6;
    default:
      return 0;
  }
}

// Eight pixels of JpegYCbCrToRgb in SSE2, as 0x00RRGGBB words into Pixels:
// luma Y[0..7] and chroma Cb and Cr (eight values, or four each standing
// for two pixels when Half is set). The products are exact 16 x 16-bit
// ones (every factor fits 16 bits), the sums as in JpegYCbCrToRgb, and the
// two saturating packs clamp to 0..255 as its clamp does.
inline VOID ConvertEight(const INT16* Y, const INT16* Cb, const INT16* Cr, BOOLEAN Half, UINT32* Pixels) {
  // Zero chroma leaves R = G = B = Y, so a null Cb gives grey. No 128 is added or subtracted here:
  // chroma has to arrive centred on zero and luma with its offset already in.
  const __m128i Zero = _mm_setzero_si128();
  __m128i Luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Y));
  __m128i Blue = Zero;
  __m128i Red = Zero;
  if (Cb != nullptr) {
    if (Half) {
      // Loads just four values: with Cb + 4 in the last chroma row, a full load would run past the
      // block's 64 values. The unpack then doubles each, c0 c0 c1 c1 and so on.
      Blue = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Cb));
      Red = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Cr));
      Blue = _mm_unpacklo_epi16(Blue, Blue);
      Red = _mm_unpacklo_epi16(Red, Red);
    } else {
      Blue = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Cb));
      Red = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Cr));
    }
  }
  const __m128i RedFactors = _mm_set1_epi32((23400 << 16) | 16384);              // Y, Cr
  const __m128i BlueFactors = _mm_set1_epi32((28190 << 16) | 16384);             // Y, Cb
  // The Cr factor is shifted as UINT32 because its 16-bit pattern has the top bit set and would
  // overflow a signed shift. _mm_madd_epi16 reads the halves back as -5638 for Cb and -11700 for
  // Cr.
  const __m128i GreenFactors = _mm_set1_epi32((INT32)((UINT32)(-11700 & 0xFFFF) << 16) | (-5638 & 0xFFFF));  // Cb, Cr
  // The blue factor has a fraction, 28190 + 5638 / 8 = 28894.75, so the eighth is added as a
  // separate product. With Y = 0 and Cb = 100: 2819000 + (563800 >> 3) = 2889475, and >> 14 gives
  // 176.
  const __m128i BlueExtra = _mm_set1_epi32(5638);                                // Cb, (Cr x 0)
  __m128i Out[3][2];
  // Part 0 handles pixels 0 to 3 and part 1 pixels 4 to 7, as the 32-bit sums fit four to a
  // register.
  for (int Part = 0; Part < 2; Part++) {
    __m128i YCr = Part == 0 ? _mm_unpacklo_epi16(Luma, Red) : _mm_unpackhi_epi16(Luma, Red);
    __m128i YCb = Part == 0 ? _mm_unpacklo_epi16(Luma, Blue) : _mm_unpackhi_epi16(Luma, Blue);
    __m128i CbCr = Part == 0 ? _mm_unpacklo_epi16(Blue, Red) : _mm_unpackhi_epi16(Blue, Red);
    __m128i Y32 = Part == 0 ? _mm_unpacklo_epi16(Luma, Luma) : _mm_unpackhi_epi16(Luma, Luma);
    // Pairing luma with itself puts each value in the upper half of a 32-bit lane; the arithmetic
    // shift then sign-extends it, and << 14 scales it like the factor 16384 in the red and blue
    // sums.
    __m128i D = _mm_slli_epi32(_mm_srai_epi32(Y32, 16), 14);
    Out[0][Part] = _mm_srai_epi32(_mm_madd_epi16(YCr, RedFactors), 14);
    Out[1][Part] = _mm_srai_epi32(_mm_add_epi32(D, _mm_madd_epi16(CbCr, GreenFactors)), 14);
    Out[2][Part] = _mm_srai_epi32(
        _mm_add_epi32(_mm_madd_epi16(YCb, BlueFactors), _mm_srai_epi32(_mm_madd_epi16(CbCr, BlueExtra), 3)), 14);
  }
  __m128i R16 = _mm_packs_epi32(Out[0][0], Out[0][1]);
  __m128i G16 = _mm_packs_epi32(Out[1][0], Out[1][1]);
  __m128i B16 = _mm_packs_epi32(Out[2][0], Out[2][1]);
  __m128i BlueRed = _mm_packus_epi16(B16, R16);  // blue bytes, then red bytes
  __m128i Green = _mm_packus_epi16(G16, Zero);
  // Interleaving gives B G pairs and R 0 pairs, and joining those as 16-bit units gives the bytes
  // B G R 0, which is 0x00RRGGBB in little-endian memory.
  __m128i BlueGreen = _mm_unpacklo_epi8(BlueRed, Green);
  __m128i RedZero = _mm_unpacklo_epi8(_mm_unpackhi_epi64(BlueRed, Zero), Zero);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Pixels), _mm_unpacklo_epi16(BlueGreen, RedZero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(Pixels + 4), _mm_unpackhi_epi16(BlueGreen, RedZero));
}

// Eight pixels of a row into Out in Format (see ConvertEight).
inline VOID WriteEight(const INT16* Y, const INT16* Cb, const INT16* Cr, BOOLEAN Half, UINT8* Out,
                       JpegPixelFormat Format) {
  // Bgrx32 has the very byte order ConvertEight stores, zero byte included, so it needs no
  // intermediate array.
  if (Format == JpegPixelFormat::Bgrx32) {
    ConvertEight(Y, Cb, Cr, Half, reinterpret_cast<UINT32*>(Out));
    return;
  }
  UINT32 Pixels[8];
  ConvertEight(Y, Cb, Cr, Half, Pixels);
  // Blt32 leaves the fourth byte of each pixel as it was, hence the detour through Pixels instead
  // of a direct 16-byte store.
  if (Format == JpegPixelFormat::Blt32) {
    for (UINTN I = 0; I < 8; I++) {
      Out[I * 4] = (UINT8)Pixels[I];
      Out[I * 4 + 1] = (UINT8)(Pixels[I] >> 8);
      Out[I * 4 + 2] = (UINT8)(Pixels[I] >> 16);
    }
    return;
  }
  for (UINTN I = 0; I < 8; I++) {
    Out[I * 3] = (UINT8)(Pixels[I] >> 16);
    Out[I * 3 + 1] = (UINT8)(Pixels[I] >> 8);
    Out[I * 3 + 2] = (UINT8)Pixels[I];
  }
}

// The decoded MCU at (X, Y) straight into the output rows; it lies whole
// inside them.
VOID WriteWholeMcu(JpegDecoderState* State, JpegSampling Sampling, UINTN X, UINTN Y) {
  // Needs X + 8 (or 16) <= RowWidth and the same for the rows; nothing is clipped here. Rows are
  // packed without padding, so the stride is just RowWidth pixels.
  UINTN PixelSize = State->Format == JpegPixelFormat::Rgb24 ? 3 : 4;
  UINTN Stride = State->RowWidth * PixelSize;
  UINT8* Base = State->Output + Y * Stride + X * PixelSize;
  if (Sampling != JpegSampling::Yuv420) {
    BOOLEAN Gray = Sampling == JpegSampling::Gray;
    for (UINTN Row = 0; Row < 8; Row++) {
      WriteEight(State->Blocks[kLuma] + Row * 8, Gray ? nullptr : State->Blocks[kCb] + Row * 8,
                 Gray ? nullptr : State->Blocks[kCr] + Row * 8, FALSE, Base + Row * Stride, State->Format);
    }
    return;
  }
  for (UINTN Row = 0; Row < 16; Row++) {
    UINTN Quarter = Row >= 8 ? 2 : 0;
    const INT16* Luma = State->Blocks[Quarter] + (Row & 7) * 8;
    const INT16* Cb = State->Blocks[kCb] + (Row / 2) * 8;
    const INT16* Cr = State->Blocks[kCr] + (Row / 2) * 8;
    UINT8* Out = Base + Row * Stride;
    WriteEight(Luma, Cb, Cr, TRUE, Out, State->Format);
    WriteEight(State->Blocks[Quarter + 1] + (Row & 7) * 8, Cb + 4, Cr + 4, TRUE, Out + 8 * PixelSize,
               State->Format);
  }
}

// Blocks must be read in stream order, all Y, then Cb, then Cr, since each JpegDecodeBlock call
// continues at the bit where the last one stopped. The first error ends the MCU.
EFI_STATUS DecodeMcuBlocks(JpegDecoderState* State, JpegSampling Sampling) {
  if (Sampling == JpegSampling::Gray) {
    return JpegDecodeBlock(State, 0, State->Blocks[kLuma]);
  }
  UINTN LumaBlocks = Sampling == JpegSampling::Yuv420 ? 4 : 1;
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINTN Index = 0; Index < LumaBlocks && !EFI_ERROR(Status); Index++) {
    Status = JpegDecodeBlock(State, 0, State->Blocks[Index]);
  }
  if (!EFI_ERROR(Status)) {
    Status = JpegDecodeBlock(State, 1, State->Blocks[kCb]);
  }
  if (!EFI_ERROR(Status)) {
    Status = JpegDecodeBlock(State, 2, State->Blocks[kCr]);
  }
  return Status;
}

VOID ConvertFullBlock(JpegDecoderState* State, BOOLEAN Gray) {
  for (UINTN Index = 0; Index < 64; Index++) {
    // A grey MCU never decodes the chroma blocks, so their contents must not be used.
    INT32 Cb = Gray ? 0 : State->Blocks[kCb][Index];
    INT32 Cr = Gray ? 0 : State->Blocks[kCr][Index];
    State->Rgb[0][Index] = JpegYCbCrToRgb(State->Blocks[kLuma][Index], Cb, Cr);
  }
}

// Y block Quarter (0 top-left ... 3 bottom-right) of a 4:2:0 MCU takes its
// chroma from the matching quarter of the chroma blocks.
VOID ConvertQuarterBlock(JpegDecoderState* State, UINTN Quarter) {
  UINTN RowBase = (Quarter >= 2) ? 4 : 0;
  UINTN ColumnBase = (Quarter & 1) ? 4 : 0;
  for (UINTN Row = 0; Row < 8; Row++) {
    for (UINTN Column = 0; Column < 8; Column++) {
      // Each chroma value serves 2 x 2 pixels. Quarter 3, row 5, column 6 gives (2 + 4) * 8 + 3 +
      // 4 = 55.
      UINTN Chroma = (Row / 2 + RowBase) * 8 + Column / 2 + ColumnBase;
      State->Rgb[Quarter][Row * 8 + Column] = JpegYCbCrToRgb(
          State->Blocks[Quarter][Row * 8 + Column], State->Blocks[kCb][Chroma], State->Blocks[kCr][Chroma]);
    }
  }
}

// Rounds both directions up so that partly covered MCUs count: 17 x 16 pixels in 4:2:0 make 2 per
// row and 1 row.
UINTN McuCount(UINTN Width, UINTN Height, JpegSampling Sampling, UINTN* PerRow) {
  UINTN Size = McuSize(Sampling);
  *PerRow = (Width + Size - 1) / Size;
  return *PerRow * ((Height + Size - 1) / Size);
}

}  // namespace

JpegSampling JpegFrameSampling(const JpegDecoderState* State) {
  // The factors of a lone component are ignored: with nothing to interleave, its MCU is one block
  // whatever they say.
  if (State->ComponentCount == 1) {
    return JpegSampling::Gray;
  }
  if (State->ComponentCount != 3 || State->Components[1].Sampling != 0x11 ||
      State->Components[2].Sampling != 0x11) {
    return JpegSampling::None;
  }
  switch (State->Components[0].Sampling) {
    case 0x11:
      return JpegSampling::Yuv444;
    case 0x22:
      return JpegSampling::Yuv420;
    default:
      return JpegSampling::None;
  }
}

BOOLEAN JpegScanCanHoldBlocks(const JpegDecoderState* State) {
  JpegSampling Sampling = JpegFrameSampling(State);
  UINTN PerRow = 0;
  UINT64 Blocks = (UINT64)McuCount(State->Width, State->Height, Sampling, &PerRow) * BlocksPerMcu(Sampling);
  // A scan start at or past the end counts as no data; the plain unsigned difference would wrap to
  // a huge length.
  UINT64 Bytes = State->ImageSize > State->ScanStart ? State->ImageSize - State->ScanStart : 0;
  // Two bits per block make four blocks per byte. A 100 x 50 image in 4:2:0 has 7 x 4 MCUs, 168
  // blocks, and so needs 42 bytes. Layout None has 0 blocks and passes.
  return Bytes * 4 >= Blocks;
}

VOID JpegWriteBlock(JpegDecoderState* State, UINTN X, UINTN Y, const UINT32* Rgb) {
  // A block that starts beyond the last column or row writes nothing, so the caller may pass all
  // four quarters of an edge MCU unchecked.
  for (UINTN Row = 0; Row < 8 && Y + Row < State->RowCount; Row++) {
    for (UINTN Column = 0; Column < 8 && X + Column < State->RowWidth; Column++) {
      UINT32 Pixel = Rgb[Row * 8 + Column];
      UINTN Index = (Y + Row) * State->RowWidth + X + Column;
      if (State->Format != JpegPixelFormat::Rgb24) {
        UINT8* Out = State->Output + Index * 4;
        Out[0] = (UINT8)Pixel;
        Out[1] = (UINT8)(Pixel >> 8);
        Out[2] = (UINT8)(Pixel >> 16);
        if (State->Format == JpegPixelFormat::Bgrx32) {
          Out[3] = 0;
        }
      } else {
        UINT8* Out = State->Output + Index * 3;
        Out[0] = (UINT8)(Pixel >> 16);
        Out[1] = (UINT8)(Pixel >> 8);
        Out[2] = (UINT8)Pixel;
      }
    }
  }
}

namespace {

VOID ConvertMcuToStaging(JpegDecoderState* State, JpegSampling Sampling) {
  if (Sampling == JpegSampling::Yuv420) {
    for (UINTN Quarter = 0; Quarter < 4; Quarter++) {
      ConvertQuarterBlock(State, Quarter);
    }
  } else {
    ConvertFullBlock(State, Sampling == JpegSampling::Gray);
  }
}

}  // namespace

// State->Output, RowWidth, RowCount and Format must be set beforehand. On an error the MCUs
// already written stay in the output.
EFI_STATUS JpegDecodeScan(JpegDecoderState* State, UINTN Width, UINTN Height, JpegSampling Sampling) {
  if (BlocksPerMcu(Sampling) == 0) {
    return EFI_SUCCESS;
  }
  UINTN Size = McuSize(Sampling);
  UINTN PerRow = 0;
  UINTN Count = McuCount(Width, Height, Sampling, &PerRow);
  for (UINTN Mcu = 0; Mcu < Count; Mcu++) {
    // Restarts fall between intervals, not before the first MCU or after the last: with an
    // interval of 4 and 10 MCUs they come before MCUs 4 and 8.
    if (State->RestartInterval != 0 && Mcu != 0 && Mcu % State->RestartInterval == 0) {
      EFI_STATUS Status = JpegRestart(State);
      if (EFI_ERROR(Status)) {
        return Status;
      }
    }
    EFI_STATUS Status = DecodeMcuBlocks(State, Sampling);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    // PerRow can't be 0 here, because an image with no width has a Count of 0 and never enters the
    // loop.
    UINTN X = (Mcu % PerRow) * Size;
    UINTN Y = (Mcu / PerRow) * Size;
    // The test is against the output rows, not the image size. In a grey image 10 pixels wide with
    // 16-pixel rows, the second MCU counts as whole and its padding lands in columns 10 to 15.
    if (X + Size <= State->RowWidth && Y + Size <= State->RowCount) {
      WriteWholeMcu(State, Sampling, X, Y);
      continue;
    }
    ConvertMcuToStaging(State, Sampling);
    JpegWriteBlock(State, X, Y, State->Rgb[0]);
    if (Sampling == JpegSampling::Yuv420) {
      JpegWriteBlock(State, X + 8, Y, State->Rgb[1]);
      JpegWriteBlock(State, X, Y + 8, State->Rgb[2]);
      JpegWriteBlock(State, X + 8, Y + 8, State->Rgb[3]);
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS JpegDecodeImage(JpegDecoderState* State, VOID* Output, UINTN RowWidth, UINTN RowCount,
                           JpegPixelFormat Format) {
  if (State == nullptr || Output == nullptr || RowWidth < State->Width || RowCount < State->Height) {
    return EFI_INVALID_PARAMETER;
  }
  // Starting the bit reader afresh lets one parsed State be decoded repeatedly, for example into
  // different formats.
  JpegResetBitReader(State);
  JpegBuildSymbolLookups(State);
  State->Output = static_cast<UINT8*>(Output);
  State->RowWidth = RowWidth;
  State->RowCount = RowCount;
  State->Format = Format;
  return JpegDecodeScan(State, State->Width, State->Height, JpegFrameSampling(State));
}
