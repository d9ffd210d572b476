// Bit reader, Huffman symbol decoding, restart markers and block decoding of
// the baseline JPEG decoder.
#include "engine/post/jpeg_huffman.h"

#include <emmintrin.h>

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

// Loads 8 bytes at once while none of them is 0xFF (stuffing or a marker),
// else a byte at a time as JpegFillBits does; for a buffer holding fewer
// than 32 bits. What is loaded is what JpegFillBits would load.
inline VOID RefillBits(JpegDecoderState* State) {
  UINTN Position = State->Position;
  if (!State->AtMarker && Position + 8 <= State->ImageSize) {
    UINT64 Word;
    __builtin_memcpy(&Word, State->Image + Position, sizeof(Word));
    Word = __builtin_bswap64(Word);
    UINT64 Inverted = ~Word;
    if (((Inverted - 0x0101010101010101ULL) & ~Inverted & 0x8080808080808080ULL) == 0) {
      UINT32 Bytes = (64 - State->BitsAvailable) >> 3;
      State->BitBuffer |= (Word >> (64 - 8 * Bytes)) << (64 - State->BitsAvailable - 8 * Bytes);
      State->BitsAvailable += 8 * Bytes;
      State->Position = Position + Bytes;
      return;
    }
  }
  JpegFillBits(State);
}

inline VOID TakeBits(JpegDecoderState* State, UINT32 Count) {
  State->BitBuffer <<= Count;
  State->BitsAvailable -= Count;
}

// The signed value that Count extra bits stand for.
inline INT32 ExtendValue(UINT32 Bits, UINT32 Count) {
  INT32 Signed = (INT32)Bits;
  if (Count > 0 && (Bits >> (Count - 1)) == 0) {
    Signed -= (INT32)((1U << Count) - 1);
  }
  return Signed;
}

// One symbol and its value as JpegDecodeSymbol gives them: a code and its
// extra bits found whole in the lookup are taken at once, a short code
// alone is taken and its extra bits read; anything else (a long code, the
// data running short) goes through JpegDecodeSymbol itself.
inline BOOLEAN DecodeSymbolFast(JpegDecoderState* State, const UINT32* Lookup, const JpegHuffmanList* List,
                                INT32* Value, UINT32* Symbol) {
  if (State->BitsAvailable < 32) {
    RefillBits(State);
  }
  UINT32 Entry = Lookup[State->BitBuffer >> (64 - kJpegFastBits)];
  UINT32 Total = (Entry >> 4) & 0x0F;
  if (Total != 0 && Total <= State->BitsAvailable) {
    TakeBits(State, Total);
    *Value = (INT32)Entry >> 16;
    *Symbol = (Entry >> 8) & 0xFF;
    return TRUE;
  }
  UINT32 Length = Entry & 0x0F;
  UINT32 Decoded = (Entry >> 8) & 0xFF;
  UINT32 Count = Decoded & 0x0F;
  if (Length != 0 && Length + Count <= State->BitsAvailable) {
    // The code and its extra bits are all in the buffer (Count > 0 here).
    TakeBits(State, Length);
    UINT32 Bits = (UINT32)(State->BitBuffer >> (64 - Count));
    TakeBits(State, Count);
    *Value = ExtendValue(Bits, Count);
    *Symbol = Decoded;
    return TRUE;
  }
  if (Length != 0 && Length <= State->BitsAvailable) {
    TakeBits(State, Length);
    UINT32 Bits = JpegReadBits(State, Count);
    if (State->Failed) {
      return FALSE;
    }
    *Value = ExtendValue(Bits, Count);
    *Symbol = Decoded;
    return TRUE;
  }
  UINT8 Slow = 0;
  if (!JpegDecodeSymbol(State, List, Value, &Slow)) {
    return FALSE;
  }
  *Symbol = Slow;
  return TRUE;
}

VOID BuildLookup(const JpegHuffmanList* List, UINT32* Lookup) {
  for (UINT32 Window = 0; Window < (1U << kJpegFastBits); Window++) {
    UINT16 Fast = List->Defined ? List->Fast[Window] : 0;
    UINT32 Length = Fast >> 8;
    if (Fast == 0 || Length == 0 || Length > kJpegFastBits) {
      Lookup[Window] = 0;
      continue;
    }
    UINT32 Decoded = List->Codes[Fast & 0xFF].Symbol & 0xFF;
    UINT32 Count = Decoded & 0x0F;
    UINT32 Entry = Length | (Decoded << 8);
    if (Length + Count <= kJpegFastBits) {
      UINT32 Bits = (Window >> (kJpegFastBits - Length - Count)) & ((1U << Count) - 1);
      Entry |= ((Length + Count) << 4) | ((UINT32)(UINT16)ExtendValue(Bits, Count) << 16);
    }
    Lookup[Window] = Entry;
  }
}

inline INT16 Saturate16Small(INT32 Value) {
  return (INT16)(Value > 32767 ? 32767 : (Value < -32768 ? -32768 : Value));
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
  *Value = ExtendValue(Bits, Count);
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

VOID JpegBuildSymbolLookups(JpegDecoderState* State) {
  for (UINTN Slot = 0; Slot < kJpegTableSlots; Slot++) {
    BuildLookup(&State->DcTables[Slot], State->DcLookup[Slot]);
    BuildLookup(&State->AcTables[Slot], State->AcLookup[Slot]);
  }
}

namespace {

// The bit reader of one block in registers: the buffer and its count are
// copied out of State for the block and written back before anything that
// reads them there (the refill, the slow symbol path) and at the end.
struct BlockBits {
  JpegDecoderState* State;
  UINT64 Buffer;
  UINT32 Bits;

  VOID Store() {
    State->BitBuffer = Buffer;
    State->BitsAvailable = Bits;
  }
  VOID Load() {
    Buffer = State->BitBuffer;
    Bits = State->BitsAvailable;
  }
  VOID Take(UINT32 Count) {
    Buffer <<= Count;
    Bits -= Count;
  }
};

// A code longer than the lookup with its extra bits, from the bits in the
// buffer (at least 32, so that the longest code and 15 extra bits are
// there): what DecodeLongCode and JpegDecodeSymbol give. No code of up to
// kJpegFastBits bits starts these bits (the lookup said so), so the search
// starts beyond them. FALSE, nothing taken, when no code matches.
inline BOOLEAN DecodeLongInBuffer(BlockBits* B, const JpegHuffmanList* List, INT32* Value, UINT32* Symbol) {
  for (UINT32 Length = kJpegFastBits + 1; Length <= kMaxCodeLength; Length++) {
    UINT32 Code = (UINT32)(B->Buffer >> (64 - Length));
    UINT32 Offset = Code - List->FirstCode[Length];
    if (Code >= List->FirstCode[Length] && Offset < List->Count[Length]) {
      UINT32 Decoded = List->Codes[List->FirstEntry[Length] + Offset].Symbol & 0xFF;
      UINT32 Count = Decoded & 0x0F;
      B->Take(Length);
      UINT32 Bits = Count == 0 ? 0 : (UINT32)(B->Buffer >> (64 - Count));
      B->Take(Count);
      *Value = ExtendValue(Bits, Count);
      *Symbol = Decoded;
      return TRUE;
    }
  }
  return FALSE;
}

// DecodeSymbolFast over the block's registers: the lookup's whole entries
// and short codes with their extra bits here, the rest through State.
inline BOOLEAN DecodeInBlock(BlockBits* B, const UINT32* Lookup, const JpegHuffmanList* List, INT32* Value,
                             UINT32* Symbol) {
  if (B->Bits < 32) {
    B->Store();
    RefillBits(B->State);
    B->Load();
  }
  UINT32 Entry = Lookup[B->Buffer >> (64 - kJpegFastBits)];
  UINT32 Total = (Entry >> 4) & 0x0F;
  if (Total != 0 && Total <= B->Bits) {
    B->Take(Total);
    *Value = (INT32)Entry >> 16;
    *Symbol = (Entry >> 8) & 0xFF;
    return TRUE;
  }
  UINT32 Length = Entry & 0x0F;
  UINT32 Decoded = (Entry >> 8) & 0xFF;
  UINT32 Count = Decoded & 0x0F;
  if (Length != 0 && Length + Count <= B->Bits) {
    B->Take(Length);
    UINT32 Bits = (UINT32)(B->Buffer >> (64 - Count));
    B->Take(Count);
    *Value = ExtendValue(Bits, Count);
    *Symbol = Decoded;
    return TRUE;
  }
  if (Length == 0 && B->Bits >= 32 && DecodeLongInBuffer(B, List, Value, Symbol)) {
    return TRUE;
  }
  B->Store();
  BOOLEAN Ok = DecodeSymbolFast(B->State, Lookup, List, Value, Symbol);
  B->Load();
  return Ok;
}

}  // namespace

EFI_STATUS JpegDecodeBlock(JpegDecoderState* State, UINTN Component, INT16* Block) {
  const JpegComponent& Info = State->Components[Component];
  const UINT8* Quant = State->Quant[Info.QuantId].Values;
  const JpegHuffmanList* AcList = &State->AcTables[Info.AcTableId];
  const UINT32* AcLookup = State->AcLookup[Info.AcTableId];
  // Eight 16-byte stores, not a string instruction for 128 bytes.
  for (UINTN Row = 0; Row < 8; Row++) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Block + 8 * Row), _mm_setzero_si128());
  }
  BlockBits B{State, State->BitBuffer, State->BitsAvailable};
  INT32 Difference = 0;
  UINT32 Symbol = 0;
  if (!DecodeInBlock(&B, State->DcLookup[Info.DcTableId], &State->DcTables[Info.DcTableId], &Difference, &Symbol)) {
    B.Store();
    return EFI_UNSUPPORTED;
  }
  for (UINT32 K = 1; K < 64; K++) {
    INT32 Value = 0;
    if (!DecodeInBlock(&B, AcLookup, AcList, &Value, &Symbol)) {
      B.Store();
      return EFI_UNSUPPORTED;
    }
    if (Symbol == 0) {
      break;
    }
    K += Symbol >> 4;
    if (K > 63) {
      B.Store();
      return EFI_UNSUPPORTED;
    }
    // At most 15 extra bits: the product stays within 24 bits.
    Block[kJpegZigzag[K]] = Saturate16Small(Value * (INT32)Quant[K]);
  }
  B.Store();
  // Wraps like the 32-bit register it is; only a corrupt file gets there.
  INT32* Predictor = &State->Predictors[Component];
  *Predictor = (INT32)((UINT32)*Predictor + (UINT32)Difference);
  Block[0] = Saturate16((INT64)*Predictor * Quant[0]);
  JpegIdctBlock(Block, Component == 0);
  return EFI_SUCCESS;
}
