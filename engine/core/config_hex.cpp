// Hexadecimal conversions of HII configuration strings.
#include "engine/core/config_hex.h"

#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"

namespace {

// Converts between hex digits and bytes in the orders configuration strings use. Both readers
// first pass through one size check, which counts the digits and reports the bytes needed, and
// then fill the buffer. The writers differ in byte order and letter case: number forms start from
// the last byte, the plain byte form keeps memory order, and text takes four digits per character.
// HexDigitValue and HexDigit do the single-digit work for them.
INTN HexDigitValue(CHAR16 Digit) {
  if (Digit >= u'0' && Digit <= u'9') return Digit - u'0';
  if (Digit >= u'a' && Digit <= u'f') return Digit - u'a' + 10;
  if (Digit >= u'A' && Digit <= u'F') return Digit - u'A' + 10;
  return -1;
}

// The terminator is no digit, so the count ends there at the latest.
UINTN CountHexDigits(const CHAR16* Text) {
  UINTN Count = 0;
  while (HexDigitValue(Text[Count]) >= 0) {
    Count++;
  }
  return Count;
}

// Only the low four bits count, so callers may pass a shifted value without masking it.
CHAR16 HexDigit(UINTN Value, BOOLEAN Upper) {
  const CHAR8* Digits = Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  return (CHAR16)Digits[Value & 0xF];
}

// The size checks both readers share; sets *Digits and *Needed.
EFI_STATUS CheckHexRun(const UINT8* Buffer, UINTN* Size, const CHAR16* Text, UINTN* Digits, UINTN* Needed) {
  if (Size == nullptr || Text == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Digits = CountHexDigits(Text);
  *Needed = (*Digits + 1) / 2;
  // Comes before the test of Buffer, so a caller can pass null with size 0 to learn the size.
  if (*Size < *Needed) {
    *Size = *Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Buffer == nullptr && *Needed != 0) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS HexStringToBuffer(UINT8* Buffer, UINTN* Size, const CHAR16* Text, UINTN* DigitCount) {
  UINTN Digits = 0;
  UINTN Needed = 0;
  EFI_STATUS Status = CheckHexRun(Buffer, Size, Text, &Digits, &Needed);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The nibbles are ORed in below, so old contents would mix with them.
  MemZero(Buffer, Needed);
  for (UINTN Index = 0; Index < Digits; Index++) {
    // Position from the end: 0 is the last digit, the low nibble of byte 0.
    UINTN FromEnd = Digits - 1 - Index;
    UINT8 Value = (UINT8)HexDigitValue(Text[Index]);
    // For "123", '1' is 2 from the end and becomes the low nibble of byte 1, '2' the high and '3'
    // the low nibble of byte 0: 23 01.
    Buffer[FromEnd / 2] |= (FromEnd & 1) ? (UINT8)(Value << 4) : Value;
  }
  *Size = Needed;
  if (DigitCount != nullptr) {
    *DigitCount = Digits;
  }
  return EFI_SUCCESS;
}

EFI_STATUS HexWordsToBuffer(UINT8* Buffer, UINTN* Size, const CHAR16* Text, UINTN* DigitCount) {
  UINTN Digits = 0;
  UINTN Needed = 0;
  EFI_STATUS Status = CheckHexRun(Buffer, Size, Text, &Digits, &Needed);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN Out = 0;
  for (UINTN Group = 0; Group < Digits; Group += 4) {
    UINTN GroupDigits = Digits - Group < 4 ? Digits - Group : 4;
    UINT16 Word = 0;
    for (UINTN Index = 0; Index < GroupDigits; Index++) {
      Word = (UINT16)((Word << 4) | (UINT16)HexDigitValue(Text[Group + Index]));
    }
    // For "12345" the first group gives 0x1234 as 34 12, and the last, a single digit, gives one
    // byte, 05.
    UINTN GroupBytes = (GroupDigits + 1) / 2;
    for (UINTN Byte = 0; Byte < GroupBytes && Out < Needed; Byte++) {
      Buffer[Out++] = (UINT8)(Word >> (8 * Byte));
    }
  }
  *Size = Needed;
  if (DigitCount != nullptr) {
    *DigitCount = Digits;
  }
  return EFI_SUCCESS;
}

EFI_STATUS BufferToHexString(CHAR16* Text, UINTN* Length, const UINT8* Data, UINTN Count, UINTN End) {
  // Dividing End rather than doubling Count keeps the check free of overflow.
  if (Text == nullptr || Length == nullptr || (Data == nullptr && Count != 0) || End / 2 < Count) {
    return EFI_INVALID_PARAMETER;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    // With End 4, the bytes 12 AB put "12" at 2 and 3 and "AB" at 0 and 1, giving "AB12".
    // Characters before End - 2 * Count are left alone, so a prefix survives.
    Text[End - 2 - 2 * Index] = HexDigit(Data[Index] >> 4, TRUE);
    Text[End - 1 - 2 * Index] = HexDigit(Data[Index], TRUE);
  }
  Text[End] = 0;
  *Length = End + 1;
  return EFI_SUCCESS;
}

// The caller owns the new text and must free it; on failure neither output is set.
EFI_STATUS ValueToConfigHex(CHAR16** Text, UINTN* Size, const UINT8* Data, UINTN Count) {
  if (Text == nullptr || Size == nullptr || (Data == nullptr && Count != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Count > 8) {
    // A UTF-16 string: characters up to the terminator within Count bytes.
    UINTN Characters = 0;
    // Stops at the end of the data if there is no terminator; an odd last byte is ignored.
    while (Characters < Count / 2) {
      UINT16 Character = (UINT16)(Data[2 * Characters] | (Data[2 * Characters + 1] << 8));
      if (Character == 0) break;
      Characters++;
    }
    // Four digits of two bytes each per character, plus the terminator: "AB" takes 18.
    UINTN Bytes = Characters * 8 + 2;
    CHAR16* Out = static_cast<CHAR16*>(PoolAllocZeroed(Bytes));
    if (Out == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
    for (UINTN Index = 0; Index < Characters; Index++) {
      UINT16 Character = (UINT16)(Data[2 * Index] | (Data[2 * Index + 1] << 8));
      for (UINTN Nibble = 0; Nibble < 4; Nibble++) {
        Out[4 * Index + Nibble] = HexDigit(Character >> (12 - 4 * Nibble), TRUE);
      }
    }
    *Text = Out;
    *Size = Bytes;
    return EFI_SUCCESS;
  }
  UINTN Bytes = Count * 4 + 2;
  // Zeroed memory supplies the terminator, so a Count of 0 gives an empty string of 2 bytes.
  CHAR16* Out = static_cast<CHAR16*>(PoolAllocZeroed(Bytes));
  if (Out == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    // Read from the last byte down, so 34 12 is written as "1234".
    UINT8 Byte = Data[Count - 1 - Index];
    Out[2 * Index] = HexDigit(Byte >> 4, TRUE);
    Out[2 * Index + 1] = HexDigit(Byte, TRUE);
  }
  *Text = Out;
  *Size = Bytes;
  return EFI_SUCCESS;
}

// Success leaves *Size as the caller passed it; it changes only when the room is too small.
EFI_STATUS WideToConfigHex(CHAR16* Text, UINTN* Size, const CHAR16* String) {
  if (String == nullptr || Size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Characters = WideStrLen(String);
  UINTN Needed = Characters * 8 + 2;
  if (*Size < Needed) {
    *Size = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Text == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  for (UINTN Index = 0; Index < Characters; Index++) {
    for (UINTN Nibble = 0; Nibble < 4; Nibble++) {
      Text[4 * Index + Nibble] = HexDigit(String[Index] >> (12 - 4 * Nibble), FALSE);
    }
  }
  Text[4 * Characters] = 0;
  return EFI_SUCCESS;
}

// With a bad pointer it returns without writing, not even a terminator. Byte order is the reverse
// of the number form: 12 AB gives "12ab".
VOID BufferToConfigHex(CHAR16* Text, const UINT8* Data, UINTN Count) {
  if (Text == nullptr || (Data == nullptr && Count != 0)) {
    return;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    Text[2 * Index] = HexDigit(Data[Index] >> 4, FALSE);
    Text[2 * Index + 1] = HexDigit(Data[Index], FALSE);
  }
  Text[2 * Count] = 0;
}
