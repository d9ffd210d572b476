// Bit reader, Huffman symbol decoding, restart markers and block decoding of
// the baseline JPEG decoder.
#include "engine/post/jpeg_huffman.h"

#include "engine/core/pool_memory.h"
#include "engine/post/jpeg_idct.h"

namespace {

constexpr UINT8 kMarkerRst0 = 0xD0;
constexpr UINT16 kMaxCodeLength = 16;

// Loads the next data byte into the bit buffer; FALSE at the end of the file
// or at a marker (the position is left on its 0xFF).
BOOLEAN JpegLoadByte(JpegDecoderState* State) {
  UINTN Position = State->Position;
  if (Position >= State->ImageSize) {
    return FALSE;
  }
  UINT8 Byte = State->Image[Position];
  if (Byte == 0xFF) {
    if (Position + 1 >= State->ImageSize || State->Image[Position + 1] != 0x00) {
      return FALSE;
    }
    Position++;
  }
  State->BitByte = Byte;
  State->BitCount = 0;
  State->Position = Position + 1;
  return TRUE;
}

// JpegReadBit, inlined where the decoder loops over bits.
inline UINT32 ReadBit(JpegDecoderState* State) {
  if (State->BitCount >= 8) {
    if (State->Failed || !JpegLoadByte(State)) {
      State->Failed = TRUE;
      return 0;
    }
  }
  UINT32 Bit = (State->BitByte >> (7 - State->BitCount)) & 1;
  State->BitCount++;
  return Bit;
}

// Count bits (at most 16), most significant first.
UINT32 JpegReadBits(JpegDecoderState* State, UINT32 Count) {
  UINT32 Bits = 0;
  for (UINT32 Index = 0; Index < Count; Index++) {
    Bits = (Bits << 1) | ReadBit(State);
  }
  return Bits;
}

INT16 Saturate16(INT64 Value) {
  if (Value > 32767) {
    return 32767;
  }
  return Value < -32768 ? (INT16)-32768 : (INT16)Value;
}

// The coefficients in zigzag order; FALSE on a bad code or a long run.
BOOLEAN JpegDecodeCoefficients(JpegDecoderState* State, const JpegHuffmanList* DcList,
                               const JpegHuffmanList* AcList, INT32* Coefficients,
                               INT32* Difference) {
  UINT8 Symbol = 0;
  if (!JpegDecodeSymbol(State, DcList, Difference, &Symbol)) {
    return FALSE;
  }
  for (UINT32 K = 1; K < 64; K++) {
    INT32 Value = 0;
    if (!JpegDecodeSymbol(State, AcList, &Value, &Symbol)) {
      return FALSE;
    }
    if (Symbol == 0) {
      break;
    }
    K += Symbol >> 4;
    if (K > 63) {
      return FALSE;
    }
    Coefficients[K] = Value;
  }
  return TRUE;
}

}  // namespace

VOID JpegResetBitReader(JpegDecoderState* State) {
  State->Position = State->ScanStart;
  State->BitByte = 0;
  State->BitCount = 8;
  State->Failed = FALSE;
  State->NextRestart = 0;
  for (UINTN Index = 0; Index < kJpegMaxComponents; Index++) {
    State->Predictors[Index] = 0;
  }
}

UINT32 JpegReadBit(JpegDecoderState* State) { return ReadBit(State); }

BOOLEAN JpegDecodeSymbol(JpegDecoderState* State, const JpegHuffmanList* List, INT32* Value,
                         UINT8* Symbol) {
  // The codes of one length are consecutive in the canonical list, so the
  // entry of equal length and code is found from where that length starts.
  UINT32 Code = 0;
  for (UINT16 Length = 1; Length <= kMaxCodeLength; Length++) {
    Code = (Code << 1) | ReadBit(State);
    if (State->Failed) {
      return FALSE;
    }
    UINT32 Offset = Code - List->FirstCode[Length];
    if (Code < List->FirstCode[Length] || Offset >= List->Count[Length]) {
      continue;
    }
    const JpegHuffmanCode* Entry = &List->Codes[List->FirstEntry[Length] + Offset];
    UINT32 Count = Entry->Symbol & 0x0F;
    UINT32 Bits = JpegReadBits(State, Count);
    if (State->Failed) {
      return FALSE;
    }
    INT32 Signed = (INT32)Bits;
    if (Count > 0 && (Bits >> (Count - 1)) == 0) {
      Signed -= (INT32)((1U << Count) - 1);
    }
    *Value = Signed;
    *Symbol = (UINT8)Entry->Symbol;
    return TRUE;
  }
  return FALSE;
}

EFI_STATUS JpegRestart(JpegDecoderState* State) {
  State->BitCount = 8;
  UINTN Position = State->Position;
  if (Position >= State->ImageSize || State->Image[Position] != 0xFF) {
    return EFI_UNSUPPORTED;
  }
  while (Position < State->ImageSize && State->Image[Position] == 0xFF) {
    Position++;
  }
  if (Position >= State->ImageSize || State->Image[Position] != kMarkerRst0 + State->NextRestart) {
    return EFI_UNSUPPORTED;
  }
  State->Position = Position + 1;
  State->NextRestart = (UINT8)((State->NextRestart + 1) & 7);
  for (UINTN Index = 0; Index < kJpegMaxComponents; Index++) {
    State->Predictors[Index] = 0;
  }
  return EFI_SUCCESS;
}

EFI_STATUS JpegDecodeBlock(JpegDecoderState* State, const JpegHuffmanList* DcList,
                           const JpegHuffmanList* AcList, INT16* Block, INT32* Predictor,
                           const UINT8* Quant, BOOLEAN LevelShift) {
  INT32 Coefficients[64];
  MemZero(Coefficients, sizeof(Coefficients));
  INT32 Difference = 0;
  if (!JpegDecodeCoefficients(State, DcList, AcList, Coefficients, &Difference)) {
    return EFI_UNSUPPORTED;
  }
  // Wraps like the 32-bit register it is; only a corrupt file gets there.
  *Predictor = (INT32)((UINT32)*Predictor + (UINT32)Difference);
  Coefficients[0] = *Predictor;
  for (UINTN Index = 0; Index < 64; Index++) {
    Block[kJpegZigzag[Index]] = Saturate16((INT64)Coefficients[Index] * Quant[Index]);
  }
  for (UINTN Row = 0; Row < 8; Row++) {
    JpegIdct8(Block + 8 * Row, 1);
  }
  for (UINTN Column = 0; Column < 8; Column++) {
    JpegIdct8(Block + Column, 8);
  }
  if (LevelShift) {
    for (UINTN Index = 0; Index < 64; Index++) {
      Block[Index] = Saturate16((INT64)Block[Index] + 128);
    }
  }
  return EFI_SUCCESS;
}
