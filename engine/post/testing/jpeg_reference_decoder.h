// The scan decoder as it was before it was made fast, kept for the tests as
// the reference the fast one must match bit for bit: a bit at a time for
// codes longer than the lookup, 64-bit products in the inverse DCT with a
// saturation after every pass, all 64 coefficients dequantized, and every
// pixel through a staging block. It works on the state the marker walk
// fills (ParseJpegMarkers) and writes the pixel formats of JpegDecodeImage.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/post/jpeg_decoder_state.h"
#include "engine/post/jpeg_idct.h"
#include "engine/post/jpeg_scan.h"

namespace jpeg_reference {

// Decodes a JPEG scan MCU by MCU into an RGB or BGRx buffer. DecodeImage resets the state, then
// for each MCU reads Huffman symbols through a 64-bit buffer, dequantizes and transforms the
// blocks, converts them to RGB and writes them clipped. The bit buffer, read position and DC
// predictors live in the shared state and carry over between blocks, so blocks must be decoded in
// stream order. A bad code or missing bits ends the decode with EFI_UNSUPPORTED.
inline void FillBits(JpegDecoderState* State) {
  while (State->BitsAvailable <= 56 && !State->AtMarker) {
    UINTN Position = State->Position;
    if (Position >= State->ImageSize) {
      State->AtMarker = TRUE;
      return;
    }
    UINT8 Byte = State->Image[Position];
    // 0xFF followed by 0x00 is a data byte whose stuffed zero is skipped. Otherwise it starts a
    // marker, and Position stays on the 0xFF, where Restart looks for it.
    if (Byte == 0xFF) {
      if (Position + 1 >= State->ImageSize || State->Image[Position + 1] != 0x00) {
        State->AtMarker = TRUE;
        return;
      }
      Position++;
    }
    // Unread bits sit at the top of the buffer. With 10 bits held the shift is 46, so the new byte
    // lands in bits 53 to 46; the loop's limit of 56 keeps the shift from going negative.
    State->BitBuffer |= (UINT64)Byte << (56 - State->BitsAvailable);
    State->BitsAvailable += 8;
    State->Position = Position + 1;
  }
}

// Bits past the end of the data read as zeros, so callers must compare the length with
// BitsAvailable. Count must be 1 to 32: 0 would shift by 64, which is undefined.
inline UINT32 PeekBits(JpegDecoderState* State, UINT32 Count) {
  if (State->BitsAvailable < Count) {
    FillBits(State);
  }
  return (UINT32)(State->BitBuffer >> (64 - Count));
}

inline UINT32 ReadBits(JpegDecoderState* State, UINT32 Count) {
  if (Count == 0) {
    return 0;
  }
  UINT32 Bits = PeekBits(State, Count);
  if (State->BitsAvailable < Count) {
    State->Failed = TRUE;
    State->BitBuffer = 0;
    State->BitsAvailable = 0;
    return 0;
  }
  State->BitBuffer <<= Count;
  State->BitsAvailable -= Count;
  return Bits;
}

// Codes of one length are consecutive numbers from FirstCode. With FirstCode[3] = 4, Count[3] = 2
// and FirstEntry[3] = 5, the bits 101 give offset 1 and so entry 6. No match within 16 bits is an
// error.
inline bool DecodeLongCode(JpegDecoderState* State, const JpegHuffmanList* List, UINT16* Entry) {
  UINT32 Code = 0;
  for (UINT16 Length = 1; Length <= 16; Length++) {
    Code = (Code << 1) | ReadBits(State, 1);
    if (State->Failed) {
      return false;
    }
    UINT32 Offset = Code - List->FirstCode[Length];
    if (Code >= List->FirstCode[Length] && Offset < List->Count[Length]) {
      *Entry = (UINT16)(List->FirstEntry[Length] + Offset);
      return true;
    }
  }
  return false;
}

inline bool DecodeSymbol(JpegDecoderState* State, const JpegHuffmanList* List, INT32* Value, UINT8* Symbol) {
  UINT16 Fast = List->Fast[PeekBits(State, kJpegFastBits)];
  UINT16 Entry = 0;
  // The high byte is the code length, the low byte the entry; 0 means no short code. Near the end
  // of the data the lookup may have matched padding zeros, so a length beyond the bits held goes
  // to the slow path, which reports the shortage.
  if (Fast != 0 && (UINT32)(Fast >> 8) <= State->BitsAvailable) {
    ReadBits(State, Fast >> 8);
    Entry = Fast & 0xFF;
  } else if (!DecodeLongCode(State, List, &Entry)) {
    return false;
  }
  UINT16 Decoded = List->Codes[Entry].Symbol;
  UINT32 Count = Decoded & 0x0F;
  UINT32 Bits = ReadBits(State, Count);
  if (State->Failed) {
    return false;
  }
  INT32 Signed = (INT32)Bits;
  // A leading 0 bit marks a negative value: the bits 010 give 2 - 7 = -5, while 101 stays 5.
  if (Count > 0 && (Bits >> (Count - 1)) == 0) {
    Signed -= (INT32)((1U << Count) - 1);
  }
  *Value = Signed;
  *Symbol = (UINT8)Decoded;
  return true;
}

inline INT16 Saturate16(INT64 Value) {
  if (Value > 32767) {
    return 32767;
  }
  return Value < -32768 ? (INT16)-32768 : (INT16)Value;
}

// Fixed point with 16384 as 1.0. The shift rounds down, so merging or reordering products can
// change the last bit of a result.
inline INT64 Mul14(INT64 A, INT64 B) { return (A * B) >> 14; }

inline void Idct8(INT16* Values, UINTN Stride) {
  INT64 X0 = Values[0];
  INT64 X1 = Values[Stride];
  INT64 X2 = Values[2 * Stride];
  INT64 X3 = Values[3 * Stride];
  INT64 X4 = Values[4 * Stride];
  INT64 X5 = Values[5 * Stride];
  INT64 X6 = Values[6 * Stride];
  INT64 X7 = Values[7 * Stride];
  // A shortcut with the same result as the full path, whose other terms would be 0. A lone DC
  // value of 100 becomes 35 in the row pass and 12 in the column pass, about an eighth.
  if ((X1 | X2 | X3 | X4 | X5 | X6 | X7) == 0) {
    INT16 Flat = Saturate16(Mul14(X0, 11585) >> 1);
    for (UINTN Index = 0; Index < 8; Index++) {
      Values[Index * Stride] = Flat;
    }
    return;
  }
  INT64 E1 = Mul14(X7 + X5 + X1 + X3, 11585);
  INT64 F = Mul14(X1 + X3 + E1, 8867);
  INT64 G = Mul14(X3 + X5, 11585);
  INT64 A4 = Mul14(X4, 11585);
  INT64 H = Mul14(X0, 11585);
  INT64 L = A4 + H;
  INT64 M = Mul14(X6 + X2, 11585);
  INT64 O = Mul14(X2 + M, 8867);
  INT64 R = Mul14(X1 + G + F, 8352);
  // Outputs form mirrored pairs that share one part and take the other with opposite signs: 0 and
  // 7 are L + O plus or minus R, 3 and 4 are L - O plus or minus D.
  INT64 Y0 = (L + O + R) >> 1;
  INT64 Y7 = (L + O - R) >> 1;
  INT64 E2 = Mul14(X1 + X3 - E1, 21407);
  INT64 H2 = H - A4;
  INT64 B = Mul14(X2 - M, 21407);
  INT64 T = Mul14(X1 + E2 - G, 9852);
  INT64 Y1 = (H2 + B + T) >> 1;
  INT64 Y6 = (H2 + B - T) >> 1;
  INT64 E3 = Mul14(X1 - G - E2, 14745);
  INT64 Y2 = (H2 + E3 - B) >> 1;
  INT64 Y5 = (H2 - B - E3) >> 1;
  INT64 D = Mul14(X1 + G - F, 41990);
  INT64 Y3 = (L + D - O) >> 1;
  INT64 Y4 = (L - O - D) >> 1;
  Values[0] = Saturate16(Y0);
  Values[Stride] = Saturate16(Y1);
  Values[2 * Stride] = Saturate16(Y2);
  Values[3 * Stride] = Saturate16(Y3);
  Values[4 * Stride] = Saturate16(Y4);
  Values[5 * Stride] = Saturate16(Y5);
  Values[6 * Stride] = Saturate16(Y6);
  Values[7 * Stride] = Saturate16(Y7);
}

inline UINT32 ClampChannel(INT64 Value) {
  if (Value < 0) {
    return 0;
  }
  return Value > 255 ? 255 : (UINT32)Value;
}

// Expects Y already level-shifted and chroma centred on 0. Y 100, Cb 0, Cr 50 gives red 171, green
// 64 and blue 100, returned as 0xAB4064.
inline UINT32 YCbCrToRgb(INT32 Y, INT32 Cb, INT32 Cr) {
  INT64 D = (INT64)Y * 16384;
  UINT32 Red = ClampChannel((D + (INT64)Cr * 23400) >> 14);
  UINT32 Green = ClampChannel((D - (INT64)Cb * 5638 - (INT64)Cr * 11700) >> 14);
  UINT32 Blue = ClampChannel((D + (((INT64)Cb * 5638) >> 3) + (INT64)Cb * 28190) >> 14);
  return (Red << 16) | (Green << 8) | Blue;
}

inline bool DecodeCoefficients(JpegDecoderState* State, const JpegHuffmanList* DcList, const JpegHuffmanList* AcList,
                               INT32* Coefficients, INT32* Difference) {
  UINT8 Symbol = 0;
  if (!DecodeSymbol(State, DcList, Difference, &Symbol)) {
    return false;
  }
  for (UINT32 K = 1; K < 64; K++) {
    INT32 Value = 0;
    if (!DecodeSymbol(State, AcList, &Value, &Symbol)) {
      return false;
    }
    if (Symbol == 0) {
      break;
    }
    // The high nibble is a run of zeros to skip: symbol 0x32 at K = 1 stores its value at 4. 0xF0
    // skips 15 and stores a 0, so with the loop's own step it passes 16 coefficients.
    K += Symbol >> 4;
    if (K > 63) {
      return false;
    }
    Coefficients[K] = Value;
  }
  return true;
}

inline EFI_STATUS DecodeBlock(JpegDecoderState* State, const JpegHuffmanList* DcList, const JpegHuffmanList* AcList,
                              INT16* Block, INT32* Predictor, const UINT8* Quant, bool LevelShift) {
  INT32 Coefficients[64];
  std::memset(Coefficients, 0, sizeof(Coefficients));
  INT32 Difference = 0;
  if (!DecodeCoefficients(State, DcList, AcList, Coefficients, &Difference)) {
    return EFI_UNSUPPORTED;
  }
  *Predictor = (INT32)((UINT32)*Predictor + (UINT32)Difference);
  Coefficients[0] = *Predictor;
  for (UINTN Index = 0; Index < 64; Index++) {
    // Coefficients and Quant are both in zigzag order; only the target index is translated.
    Block[kJpegZigzag[Index]] = Saturate16((INT64)Coefficients[Index] * Quant[Index]);
  }
  // Rows go before columns: each pass rounds and saturates, so the other order could change
  // pixels.
  for (UINTN Row = 0; Row < 8; Row++) {
    Idct8(Block + 8 * Row, 1);
  }
  for (UINTN Column = 0; Column < 8; Column++) {
    Idct8(Block + Column, 8);
  }
  if (LevelShift) {
    for (UINTN Index = 0; Index < 64; Index++) {
      Block[Index] = Saturate16((INT64)Block[Index] + 128);
    }
  }
  return EFI_SUCCESS;
}

inline EFI_STATUS Restart(JpegDecoderState* State) {
  // Up to 7 leftover bits are padding before the marker and are dropped; a whole unread byte means
  // the interval holds more data than its MCUs used.
  if (State->BitsAvailable >= 8) {
    return EFI_UNSUPPORTED;
  }
  State->BitBuffer = 0;
  State->BitsAvailable = 0;
  State->AtMarker = FALSE;
  UINTN Position = State->Position;
  if (Position >= State->ImageSize || State->Image[Position] != 0xFF) {
    return EFI_UNSUPPORTED;
  }
  // Several 0xFF bytes may precede the marker code. The codes cycle from 0xD0 to 0xD7, hence the
  // mask of 7 below.
  while (Position < State->ImageSize && State->Image[Position] == 0xFF) {
    Position++;
  }
  if (Position >= State->ImageSize || State->Image[Position] != 0xD0 + State->NextRestart) {
    return EFI_UNSUPPORTED;
  }
  State->Position = Position + 1;
  State->NextRestart = (UINT8)((State->NextRestart + 1) & 7);
  for (UINTN Index = 0; Index < kJpegMaxComponents; Index++) {
    State->Predictors[Index] = 0;
  }
  return EFI_SUCCESS;
}

inline EFI_STATUS DecodeComponentBlock(JpegDecoderState* State, UINTN Component, INT16* Block) {
  const JpegComponent& Info = State->Components[Component];
  return DecodeBlock(State, &State->DcTables[Info.DcTableId], &State->AcTables[Info.AcTableId], Block,
                     &State->Predictors[Component], State->Quant[Info.QuantId].Values, Component == 0);
}

// Clips to the output's RowWidth and RowCount, not to the image size: with Width 10 and RowWidth
// 16, the block at X = 8 also writes columns 10 to 15. The fourth byte of a BGRx pixel is left as
// it was.
inline void WriteBlock(JpegDecoderState* State, UINTN X, UINTN Y, const UINT32* Rgb) {
  for (UINTN Row = 0; Row < 8 && Y + Row < State->RowCount; Row++) {
    for (UINTN Column = 0; Column < 8 && X + Column < State->RowWidth; Column++) {
      UINT32 Pixel = Rgb[Row * 8 + Column];
      UINTN Index = (Y + Row) * State->RowWidth + X + Column;
      if (State->Format == JpegPixelFormat::Rgb24) {
        UINT8* Out = State->Output + Index * 3;
        Out[0] = (UINT8)(Pixel >> 16);
        Out[1] = (UINT8)(Pixel >> 8);
        Out[2] = (UINT8)Pixel;
      } else {
        UINT8* Out = State->Output + Index * 4;
        Out[0] = (UINT8)Pixel;
        Out[1] = (UINT8)(Pixel >> 8);
        Out[2] = (UINT8)(Pixel >> 16);
      }
    }
  }
}

inline EFI_STATUS DecodeMcu(JpegDecoderState* State, JpegSampling Sampling) {
  constexpr UINTN kCb = 4;
  constexpr UINTN kCr = 5;
  UINTN LumaBlocks = Sampling == JpegSampling::Yuv420 ? 4 : 1;
  bool Gray = Sampling == JpegSampling::Gray;
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINTN Index = 0; Index < LumaBlocks && !EFI_ERROR(Status); Index++) {
    Status = DecodeComponentBlock(State, 0, State->Blocks[Index]);
  }
  if (!Gray && !EFI_ERROR(Status)) {
    Status = DecodeComponentBlock(State, 1, State->Blocks[kCb]);
  }
  if (!Gray && !EFI_ERROR(Status)) {
    Status = DecodeComponentBlock(State, 2, State->Blocks[kCr]);
  }
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Sampling != JpegSampling::Yuv420) {
    for (UINTN Index = 0; Index < 64; Index++) {
      INT32 Cb = Gray ? 0 : State->Blocks[kCb][Index];
      INT32 Cr = Gray ? 0 : State->Blocks[kCr][Index];
      State->Rgb[0][Index] = YCbCrToRgb(State->Blocks[0][Index], Cb, Cr);
    }
    return EFI_SUCCESS;
  }
  for (UINTN Quarter = 0; Quarter < 4; Quarter++) {
    UINTN RowBase = (Quarter >= 2) ? 4 : 0;
    UINTN ColumnBase = (Quarter & 1) ? 4 : 0;
    for (UINTN Row = 0; Row < 8; Row++) {
      for (UINTN Column = 0; Column < 8; Column++) {
        // Each chroma sample covers 2x2 pixels, and each quarter uses its own 4x4 corner of the
        // chroma block. Quarter 3, row 5, column 2 reads index (2 + 4) * 8 + 1 + 4 = 53.
        UINTN Chroma = (Row / 2 + RowBase) * 8 + Column / 2 + ColumnBase;
        State->Rgb[Quarter][Row * 8 + Column] =
            YCbCrToRgb(State->Blocks[Quarter][Row * 8 + Column], State->Blocks[kCb][Chroma], State->Blocks[kCr][Chroma]);
      }
    }
  }
  return EFI_SUCCESS;
}

// The reference of JpegDecodeImage: the same arguments, the same result.
inline EFI_STATUS DecodeImage(JpegDecoderState* State, VOID* Output, UINTN RowWidth, UINTN RowCount,
                              JpegPixelFormat Format) {
  if (State == nullptr || Output == nullptr || RowWidth < State->Width || RowCount < State->Height) {
    return EFI_INVALID_PARAMETER;
  }
  // Resetting what an earlier decode changed lets the same parsed state be decoded again.
  State->Position = State->ScanStart;
  State->BitBuffer = 0;
  State->BitsAvailable = 0;
  State->AtMarker = FALSE;
  State->Failed = FALSE;
  State->NextRestart = 0;
  for (UINTN Index = 0; Index < kJpegMaxComponents; Index++) {
    State->Predictors[Index] = 0;
  }
  State->Output = static_cast<UINT8*>(Output);
  State->RowWidth = RowWidth;
  State->RowCount = RowCount;
  State->Format = Format;
  JpegSampling Sampling = JpegFrameSampling(State);
  if (Sampling == JpegSampling::None) {
    return EFI_SUCCESS;
  }
  UINTN Size = Sampling == JpegSampling::Yuv420 ? 16 : 8;
  // Partial MCUs at the right and bottom edges count as whole ones: a 20x10 picture in 4:2:0 has 2
  // MCUs per row and 1 row.
  UINTN PerRow = (State->Width + Size - 1) / Size;
  UINTN Count = PerRow * ((State->Height + Size - 1) / Size);
  for (UINTN Mcu = 0; Mcu < Count; Mcu++) {
    // With an interval of 4, markers are expected before MCUs 4 and 8, but not before the first or
    // after the last.
    if (State->RestartInterval != 0 && Mcu != 0 && Mcu % State->RestartInterval == 0) {
      EFI_STATUS Status = Restart(State);
      if (EFI_ERROR(Status)) {
        return Status;
      }
    }
    EFI_STATUS Status = DecodeMcu(State, Sampling);
    if (EFI_ERROR(Status)) {
      return Status;
    }
    UINTN X = (Mcu % PerRow) * Size;
    UINTN Y = (Mcu / PerRow) * Size;
    WriteBlock(State, X, Y, State->Rgb[0]);
    if (Sampling == JpegSampling::Yuv420) {
      WriteBlock(State, X + 8, Y, State->Rgb[1]);
      WriteBlock(State, X, Y + 8, State->Rgb[2]);
      WriteBlock(State, X + 8, Y + 8, State->Rgb[3]);
    }
  }
  return EFI_SUCCESS;
}

}  // namespace jpeg_reference
