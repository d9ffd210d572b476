// Bit reader, Huffman symbol decoding, restart markers and block decoding of
// the baseline JPEG decoder.
#include "engine/post/jpeg_huffman.h"

#include "engine/core/pool_memory.h"
#include "engine/post/jpeg_idct.h"

namespace {

constexpr UINT8 kMarkerRst0 = 0xD0;
constexpr UINT16 kMaxCodeLength = 16;

// Loads data bytes until the buffer holds more than 56 bits, the file ends
// or a marker comes (the position is left on its 0xFF).
VOID JpegFillBits(JpegDecoderState* State) {
  while (State->BitsAvailable <= 56 && !State->AtMarker) {
    UINTN Position = State->Position;
    if (Position >= State->ImageSize) {
      State->AtMarker = TRUE;
      return;
    }
    UINT8 Byte = State->Image[Position];
    if (Byte == 0xFF) {
      if (Position + 1 >= State->ImageSize || State->Image[Position + 1] != 0x00) {
        State->AtMarker = TRUE;
        return;
      }
      Position++;
    }
    State->BitBuffer |= (UINT64)Byte << (56 - State->BitsAvailable);
    State->BitsAvailable += 8;
    State->Position = Position + 1;
  }
}

// The next Count bits (1 to 16) without taking them; zeros past the data.
inline UINT32 PeekBits(JpegDecoderState* State, UINT32 Count) {
  if (State->BitsAvailable < Count) {
    JpegFillBits(State);
  }
  return (UINT32)(State->BitBuffer >> (64 - Count));
}

// Takes Count bits (0 to 16), most significant first; sets Failed when the
// data holds fewer.
inline UINT32 JpegReadBits(JpegDecoderState* State, UINT32 Count) {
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

// The code list's symbol for a code longer than the lookup table, one bit
// at a time; FALSE when no code of up to 16 bits matches.
BOOLEAN DecodeLongCode(JpegDecoderState* State, const JpegHuffmanList* List, UINT16* Entry) {
  UINT32 Code = 0;
  for (UINT16 Length = 1; Length <= kMaxCodeLength; Length++) {
    Code = (Code << 1) | JpegReadBits(State, 1);
    if (State->Failed) {
      return FALSE;
    }
    UINT32 Offset = Code - List->FirstCode[Length];
    if (Code >= List->FirstCode[Length] && Offset < List->Count[Length]) {
      *Entry = (UINT16)(List->FirstEntry[Length] + Offset);
      return TRUE;
    }
  }
  return FALSE;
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
  State->BitBuffer = 0;
  State->BitsAvailable = 0;
  State->AtMarker = FALSE;
  State->Failed = FALSE;
  State->NextRestart = 0;
  for (UINTN Index = 0; Index < kJpegMaxComponents; Index++) {
    State->Predictors[Index] = 0;
  }
}

UINT32 JpegReadBit(JpegDecoderState* State) { return JpegReadBits(State, 1); }

BOOLEAN JpegDecodeSymbol(JpegDecoderState* State, const JpegHuffmanList* List, INT32* Value,
                         UINT8* Symbol) {
  // Codes of up to kJpegFastBits bits come from the lookup table, longer
  // ones from the code list; within the bits the data holds either way.
  UINT16 Fast = List->Fast[PeekBits(State, kJpegFastBits)];
  UINT16 Entry = 0;
  if (Fast != 0 && (UINT32)(Fast >> 8) <= State->BitsAvailable) {
    JpegReadBits(State, Fast >> 8);
    Entry = Fast & 0xFF;
  } else if (!DecodeLongCode(State, List, &Entry)) {
    return FALSE;
  }
  UINT16 Decoded = List->Codes[Entry].Symbol;
  UINT32 Count = Decoded & 0x0F;
  UINT32 Bits = JpegReadBits(State, Count);
  if (State->Failed) {
    return FALSE;
  }
  INT32 Signed = (INT32)Bits;
  if (Count > 0 && (Bits >> (Count - 1)) == 0) {
    Signed -= (INT32)((1U << Count) - 1);
  }
  *Value = Signed;
  *Symbol = (UINT8)Decoded;
  return TRUE;
}

EFI_STATUS JpegRestart(JpegDecoderState* State) {
  // Only the fill bits of the last byte may stand before the marker.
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
