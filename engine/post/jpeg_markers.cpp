// The marker walk: segment lengths checked against the file, the baseline
// frame header, DQT and DHT segments (any number of tables each), DRI and
// the scan header; then the component tables resolved.
#include "engine/post/jpeg_markers.h"

#include "engine/core/pool_memory.h"

namespace {

// Reads a baseline JPEG from its start-of-image marker to its first scan and leaves everything the
// scan decoder needs in one JpegDecoderState. ParseJpegMarkers bounds each segment by its length
// field and hands it to ParseSegment, which skips it or picks the parser that fills part of the
// state. A nonzero ComponentCount means a whole frame header was accepted; the scan parser and the
// final table check both rely on it. Tables may come in any order before the scan, because
// AssignJpegTables checks them only after the walk. The first refusal ends the walk and can leave
// the state partly filled.
enum JpegMarker : UINT8 {
  kMarkerSof0 = 0xC0,
  kMarkerDht = 0xC4,
  kMarkerRst0 = 0xD0,
  kMarkerRst7 = 0xD7,
  kMarkerSoi = 0xD8,
  kMarkerEoi = 0xD9,
  kMarkerSos = 0xDA,
  kMarkerDqt = 0xDB,
  kMarkerDri = 0xDD,
  kMarkerApp0 = 0xE0,
  kMarkerApp15 = 0xEF,
  kMarkerJpg0 = 0xF0,
  kMarkerCom = 0xFE,
};

UINT16 ReadBe16(const UINT8* Bytes) { return (UINT16)((Bytes[0] << 8) | Bytes[1]); }

// TRUE means unusable. Each nibble must be 1 to 4: 0x22 passes, 0x51 fails on its high nibble and
// 0x20 on its low one.
BOOLEAN IsBadSampling(UINT8 Sampling) {
  UINT8 Horizontal = Sampling >> 4;
  UINT8 Vertical = Sampling & 0x0F;
  return Horizontal == 0 || Horizontal > 4 || Vertical == 0 || Vertical > 4;
}

// Segment is the segment after its length field, Length bytes.
BOOLEAN ParseFrameHeader(JpegDecoderState* State, const UINT8* Segment, UINTN Length) {
  if (State->ComponentCount != 0 || Length < 6) {
    return FALSE;  // a second frame, or too short
  }
  UINT8 Count = Segment[5];
  // The length must match the count exactly: 9 bytes for one component, 15 for three. This keeps
  // the entry reads below inside the segment.
  if (Segment[0] != 8 || (Count != 1 && Count != 3) || Length != 6 + 3 * (UINTN)Count) {
    return FALSE;
  }
  State->Height = ReadBe16(Segment + 1);
  State->Width = ReadBe16(Segment + 3);
  if (State->Height == 0 || State->Width == 0) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    const UINT8* Entry = Segment + 6 + 3 * Index;
    JpegComponent* Component = &State->Components[Index];
    Component->Id = Entry[0];
    Component->Sampling = Entry[1];
    Component->QuantId = Entry[2];
    // The slot number is checked here because AssignJpegTables later indexes Quant with it
    // unchecked.
    if (IsBadSampling(Entry[1]) || Entry[2] >= kJpegTableSlots) {
      return FALSE;
    }
    // Ids must differ, since the scan header names its components by id.
    for (UINTN Other = 0; Other < Index; Other++) {
      if (State->Components[Other].Id == Component->Id) {
        return FALSE;
      }
    }
  }
  // Set last, so a header refused half way never counts as a frame.
  State->ComponentCount = Count;
  return TRUE;
}

// Each table takes 65 bytes, one of precision and id and then 64 values, so two tables make a
// 130-byte segment. Values stay in the order of the file, and a later table for the same slot
// replaces the earlier one.
BOOLEAN ParseQuantSegment(JpegDecoderState* State, const UINT8* Segment, UINTN Length) {
  UINTN Offset = 0;
  while (Offset < Length) {
    UINT8 PrecisionAndId = Segment[Offset];
    if ((PrecisionAndId >> 4) != 0 || (PrecisionAndId & 0x0F) >= kJpegTableSlots ||
        Length - Offset < 65) {
      return FALSE;  // 16-bit tables are not baseline
    }
    JpegQuantTable* Table = &State->Quant[PrecisionAndId & 0x0F];
    MemCopy(Table->Values, Segment + Offset + 1, 64);
    Table->Defined = TRUE;
    Offset += 65;
  }
  return TRUE;
}

BOOLEAN ParseHuffmanSegment(JpegDecoderState* State, const UINT8* Segment, UINTN Length) {
  UINTN Offset = 0;
  while (Offset < Length) {
    UINT8 ClassAndId = Segment[Offset];
    UINT8 Class = ClassAndId >> 4;
    UINT8 Id = ClassAndId & 0x0F;
    if (Class > 1 || Id >= kJpegTableSlots) {
      return FALSE;
    }
    // DC and AC tables have separate slots, so 0x01 and 0x11 do not collide.
    JpegHuffmanList* List = Class == 0 ? &State->DcTables[Id] : &State->AcTables[Id];
    UINTN Consumed = 0;
    if (!BuildHuffmanTable(List, Segment + Offset, Length - Offset, &Consumed)) {
      // A failed build may already have overwritten part of an earlier table in this slot, so its
      // old Defined flag must not survive.
      List->Defined = FALSE;
      return FALSE;
    }
    // Consumed is at least 17 after a successful build, so the loop always advances.
    Offset += Consumed;
  }
  return TRUE;
}

BOOLEAN ParseRestartInterval(JpegDecoderState* State, const UINT8* Segment, UINTN Length) {
  if (Length != 2) {
    return FALSE;
  }
  State->RestartInterval = ReadBe16(Segment);
  return TRUE;
}

// The scan must hold every component of the frame in frame order, with the
// full spectral range of a sequential scan.
BOOLEAN ParseScanHeader(JpegDecoderState* State, const UINT8* Segment, UINTN Length) {
  if (State->ComponentCount == 0 || Length < 1) {
    return FALSE;  // no frame before the scan
  }
  UINT8 Count = Segment[0];
  // One count byte, two bytes per component and three closing bytes: 6 in all for one component,
  // 10 for three.
  if (Count != State->ComponentCount || Length != 4 + 2 * (UINTN)Count) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    const UINT8* Entry = Segment + 1 + 2 * Index;
    JpegComponent* Component = &State->Components[Index];
    // Only the slot range is checked here; whether the slots hold tables is left to
    // AssignJpegTables.
    if (Entry[0] != Component->Id || (Entry[1] >> 4) >= kJpegTableSlots ||
        (Entry[1] & 0x0F) >= kJpegTableSlots) {
      return FALSE;
    }
    Component->DcTableId = Entry[1] >> 4;
    Component->AcTableId = Entry[1] & 0x0F;
  }
  const UINT8* Spectral = Segment + 1 + 2 * Count;
  // First coefficient 0, last 63 and no successive approximation: the whole block in a single
  // pass.
  return Spectral[0] == 0 && Spectral[1] == 63 && Spectral[2] == 0;
}

// One segment with a length; Segment points after the length field.
// *Stop is set at the start of scan.
BOOLEAN ParseSegment(JpegDecoderState* State, UINT8 Marker, const UINT8* Segment, UINTN Length,
                     BOOLEAN* Stop) {
  if ((Marker >= kMarkerApp0 && Marker <= kMarkerApp15) ||
      (Marker >= kMarkerJpg0 && Marker <= kMarkerCom) ||
      (Marker >= kMarkerRst0 && Marker <= kMarkerRst7)) {
    return TRUE;
  }
  switch (Marker) {
    case kMarkerSof0:
      return ParseFrameHeader(State, Segment, Length);
    case kMarkerDht:
      return ParseHuffmanSegment(State, Segment, Length);
    case kMarkerDqt:
      return ParseQuantSegment(State, Segment, Length);
    case kMarkerDri:
      return ParseRestartInterval(State, Segment, Length);
    case kMarkerSos:
      *Stop = TRUE;
      return ParseScanHeader(State, Segment, Length);
    default:
      return FALSE;  // other frames (progressive, lossless, arithmetic), SOI, DNL...
  }
}

// Fills List->Fast from the codes of up to kJpegFastBits bits: every window
// of bits that begins with such a code points at it.
VOID BuildFastLookup(JpegHuffmanList* List) {
  MemZero(List->Fast, sizeof(List->Fast));
  for (UINT16 Length = 1; Length <= kJpegFastBits; Length++) {
    for (UINT16 Index = 0; Index < List->Count[Length]; Index++) {
      UINT32 Code = (UINT32)List->FirstCode[Length] + Index;
      UINT32 Shift = kJpegFastBits - Length;
      UINT16 Value = (UINT16)((Length << 8) | (List->FirstEntry[Length] + Index));
      // The bits after the code can be anything, so a code fills 2^Shift neighbouring slots.
      for (UINT32 Tail = 0; Tail < (1U << Shift); Tail++) {
        List->Fast[(Code << Shift) | Tail] = Value;
      }
    }
  }
}

}  // namespace

// Codes count upwards within a length and double when the length grows. Counts 0, 2, 1, 2 give 00
// and 01, then 2 doubled is 100, then 5 doubled is 1010, followed by 1011. Failure leaves
// *Consumed untouched, but List may be partly overwritten.
BOOLEAN BuildHuffmanTable(JpegHuffmanList* List, const UINT8* Table, UINTN Available,
                          UINTN* Consumed) {
  if (Available < 17) {
    return FALSE;
  }
  const UINT8* Counts = Table + 1;
  UINTN Total = 0;
  for (UINTN Length = 0; Length < 16; Length++) {
    Total += Counts[Length];
  }
  // The symbol limit also keeps entry indexes at 255 or below, which the low byte of a fast lookup
  // slot depends on.
  if (Total > kJpegMaxHuffmanSymbols || 17 + Total > Available) {
    return FALSE;
  }
  const UINT8* Symbols = Table + 17;
  UINT32 Code = 0;
  UINTN Entry = 0;
  for (UINT16 Length = 1; Length <= 16; Length++) {
    // Three 1-bit codes fail here, as 0 + 3 exceeds 2. The check also keeps the fast lookup's
    // indexes inside its array.
    if (Code + Counts[Length - 1] > (1U << Length)) {
      return FALSE;  // more codes than this length can hold
    }
    List->FirstCode[Length] = (UINT16)Code;
    List->FirstEntry[Length] = (UINT16)Entry;
    List->Count[Length] = Counts[Length - 1];
    for (UINTN Index = 0; Index < Counts[Length - 1]; Index++) {
      List->Codes[Entry].Length = Length;
      List->Codes[Entry].Code = (UINT16)Code;
      List->Codes[Entry].Symbol = Symbols[Entry];
      Entry++;
      Code++;
    }
    Code <<= 1;
  }
  BuildFastLookup(List);
  // The end entry follows the last code, so a list of 256 symbols uses Codes[256] as well.
  List->Codes[Entry].Length = kJpegCodeListEnd;
  List->Codes[Entry].Code = 0;
  List->Codes[Entry].Symbol = 0;
  List->Defined = TRUE;
  *Consumed = 17 + Total;
  return TRUE;
}

BOOLEAN AssignJpegTables(JpegDecoderState* State) {
  if (State->ComponentCount == 0) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < State->ComponentCount; Index++) {
    const JpegComponent& Component = State->Components[Index];
    if (!State->Quant[Component.QuantId].Defined || !State->DcTables[Component.DcTableId].Defined ||
        !State->AcTables[Component.AcTableId].Defined) {
      return FALSE;
    }
  }
  return TRUE;
}

BOOLEAN ParseJpegMarkers(JpegDecoderState* State, const UINT8* Image, UINTN Size) {
  if (State == nullptr || Image == nullptr) {
    return FALSE;
  }
  // Clearing resets ComponentCount and the Defined flags, so nothing from an earlier file can
  // satisfy the checks.
  MemZero(State, sizeof(*State));
  // The pointer is borrowed, so the image must outlive any use of State->Image.
  State->Image = Image;
  State->ImageSize = Size;
  if (Size < 4 || Image[0] != 0xFF || Image[1] != kMarkerSoi) {
    return FALSE;
  }
  UINTN Position = 2;
  BOOLEAN Stop = FALSE;
  while (!Stop) {
    // Position never exceeds Size, because each step stays within the length checked below; the
    // unsigned subtraction therefore cannot wrap.
    if (Size - Position < 2 || Image[Position] != 0xFF) {
      return FALSE;
    }
    UINT8 Marker = Image[Position + 1];
    if (Marker == kMarkerEoi) {
      return FALSE;  // the image ended before its scan
    }
    // A fill byte 0xFF before a marker is refused, not skipped. Four bytes are needed for the
    // marker and its length field.
    if (Marker == 0x00 || Marker == 0xFF || Size - Position < 4) {
      return FALSE;
    }
    UINTN Length = ReadBe16(Image + Position + 2);
    // The length counts its own two bytes but not the marker. A restart interval segment has
    // length 4: its parser gets 2 bytes and Position moves on by 6.
    if (Length < 2 || Length > Size - Position - 2) {
      return FALSE;
    }
    if (!ParseSegment(State, Marker, Image + Position + 4, Length - 2, &Stop)) {
      return FALSE;
    }
    Position += 2 + Length;
  }
  // The first byte after the scan header; it equals Size when the file ends there.
  State->ScanStart = Position;
  return AssignJpegTables(State);
}
