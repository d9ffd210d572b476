// Typed values: reading numbers by kind, their decimal and hexadecimal
// text, dates and times, texts and one-of options, and the parsing of user
// text back into value data.
#include "gui/widgets/typed_value.h"

#include "engine/core/pool_memory.h"
#include "engine/core/wide_format.h"
#include "engine/core/wide_string.h"
#include "gui/widgets/question_data.h"

namespace {

// Large enough for each number format here: 20 digits for an unsigned value, a sign and 19 digits
// for the lowest INT64, 16 digits in hexadecimal, plus the terminator.
constexpr UINTN kNumberChars = kSignedDecimalChars;  // 20 digits and the terminator
constexpr UINTN kDateChars = 11;                      // "MM/DD/YYYY"
constexpr UINTN kTimeChars = 9;                       // "HH:MM:SS"
constexpr UINTN kShortTimeChars = 6;                  // "HH:MM"

// Relies on the signed kinds being the consecutive values 110 to 113; a new kind numbered between
// them would be sign-extended too.
BOOLEAN IsSigned(UINT32 Kind) { return Kind >= VALUE_KIND_INT8 && Kind <= VALUE_KIND_INT64; }

// Count is in characters and includes the terminator. Callers depend on the zero fill:
// CopyBoundedText and the boolean case of ValueToText do not write a final 0 themselves.
CHAR16* AllocChars(UINTN Count) { return static_cast<CHAR16*>(PoolAllocZeroed(Count * sizeof(CHAR16))); }

// Unsigned decimal digits of Number into Buffer (at least 21 characters).
VOID FormatUnsignedDecimal(UINT64 Number, CHAR16* Buffer) {
  // The digits come out lowest first, so they are gathered here and then copied in reverse: 120 is
  // gathered as 0, 2, 1.
  CHAR16 Digits[kNumberChars];
  UINTN Count = 0;
  // Testing at the end makes the number 0 give the text "0" instead of an empty one.
  do {
    Digits[Count++] = static_cast<CHAR16>(u'0' + Number % 10);
    Number /= 10;
  } while (Number != 0);
  for (UINTN Index = 0; Index < Count; Index++) {
    Buffer[Index] = Digits[Count - 1 - Index];
  }
  Buffer[Count] = 0;
}

// A terminated copy of the UTF-16 text in Size bytes of Data.
CHAR16* CopyBoundedText(const VOID* Data, UINTN Size) {
  const CHAR16* Text = static_cast<const CHAR16*>(Data);
  // The division drops an odd trailing byte: 5 bytes allow 2 characters, so a, b, c without a
  // terminator becomes "ab".
  UINTN Length = WideStrnLen(Text, Size / sizeof(CHAR16));
  CHAR16* Copy = AllocChars(Length + 1);
  if (Copy != nullptr) {
    MemCopy(Copy, Text, Length * sizeof(CHAR16));
  }
  return Copy;
}

// The option text of a one-of value: the holder's display text, or the
// text of the option the 16-bit index names.
CHAR16* OneOfText(const VOID* Data, UINTN Size, const QUESTION_DATA_OPTIONS* Options) {
  // The display text wins before Size or the index is looked at, so it is returned even when the
  // index names no option.
  if (Options->DisplayText != nullptr) {
    return DuplicateWideString(Options->DisplayText);
  }
  if (Size < sizeof(UINT16) || Options->Options == nullptr) {
    return nullptr;
  }
  UINT16 Index;
  // Copied out because Data is a plain byte buffer that need not be aligned for a 16-bit read.
  MemCopy(&Index, Data, sizeof(Index));
  if (Index >= Options->OptionCount || Options->Options[Index].Value == nullptr) {
    return nullptr;
  }
  return DuplicateWideString(Options->Options[Index].Value);
}

// The buffer has room for a four-digit year; a longer one is cut at the buffer's end, so 65535
// shows as 6553.
CHAR16* DateText(const EFI_TIME* Time) {
  CHAR16* Text = AllocChars(kDateChars);
  if (Text != nullptr) {
    FormatWideString(Text, kDateChars, u"%02d/%02d/%04d", static_cast<INT32>(Time->Month),
                     static_cast<INT32>(Time->Day), static_cast<INT32>(Time->Year));
  }
  return Text;
}

// The range from '\t' to '\r' is 9 to 13: tab, line feed, vertical tab, form feed and carriage
// return.
BOOLEAN IsWhiteSpace(UINT8 Char) { return Char == ' ' || (Char >= '\t' && Char <= '\r'); }

// The decimal rule over the low byte of each character. *Fits (when given)
// tells whether the digits' magnitude stays within UINT64 (Signed: within
// INT64, one more below zero); the number itself is kept modulo 2^64.
UINT64 ParseDecimal(const CHAR16* Text, BOOLEAN Signed = FALSE, BOOLEAN* Fits = nullptr) {
  UINTN Index = 0;
  while (IsWhiteSpace(static_cast<UINT8>(Text[Index])) && Text[Index] != 0) {
    Index++;
  }
  BOOLEAN Negative = FALSE;
  UINT8 Sign = static_cast<UINT8>(Text[Index]);
  if (Sign == '+' || Sign == '-') {
    Negative = Sign == '-';
    Index++;
  }
  // Narrower than the leading skip: a line feed after the sign is not skipped, so it ends the
  // number at 0.
  while (Text[Index] != 0 && (static_cast<UINT8>(Text[Index]) == ' ' || static_cast<UINT8>(Text[Index]) == '\t')) {
    Index++;
  }
  UINT64 Number = 0;
  BOOLEAN Overflow = FALSE;
  for (; Text[Index] != 0; Index++) {
    UINT8 Char = static_cast<UINT8>(Text[Index]);
    // Another character ends the number without an error, so "0x1F" gives 0 and "-12ab" gives -12.
    if (Char < '0' || Char > '9') {
      break;
    }
    UINT64 Digit = static_cast<UINT64>(Char - '0');
    // Asks before multiplying whether Number * 10 + Digit would pass 2^64 - 1. After
    // 1844674407370955161 a digit 5 still fits, since the bound is that same number; for a digit 6
    // the bound is one lower and the flag is set. The flag then stays set, because the wrapped
    // Number no longer tells the size.
    if (Number > (~0ull - Digit) / 10) {
      Overflow = TRUE;
    }
    Number = Number * 10 + Digit;
  }
  if (Fits != nullptr) {
    // INT64 reaches one further below zero, so -9223372036854775808 fits and +9223372036854775808
    // does not. When Signed is false the sign plays no part: "-12" is checked as 12.
    const UINT64 Limit = !Signed ? ~0ull : Negative ? (1ull << 63) : (1ull << 63) - 1;
    *Fits = !Overflow && Number <= Limit;
  }
  // Negating modulo 2^64 gives the two's complement bits: 12 becomes 0xFFFFFFFFFFFFFFF4.
  return Negative ? 0 - Number : Number;
}

}  // namespace

// A nonzero width is also the test for "numeric" in ReadTypedNumber, ValueToText and TextToValue,
// so a kind added here is treated as a number by all three. A signed one must be covered by
// IsSigned as well.
UINT32 NumericKindWidth(UINT32 Kind) {
  switch (Kind) {
    case VALUE_KIND_UINT8:
    case VALUE_KIND_INT8:
      return 1;
    case VALUE_KIND_UINT16:
    case VALUE_KIND_INT16:
      return 2;
    case VALUE_KIND_UINT32:
    case VALUE_KIND_INT32:
      return 4;
    case VALUE_KIND_UINT64:
    case VALUE_KIND_INT64:
      return 8;
    default:
      return 0;
  }
}

BOOLEAN ReadTypedNumber(const VOID* Data, UINTN Size, UINT32 Kind, UINT64* Number) {
  UINT32 Width = NumericKindWidth(Kind);
  if (Width == 0 || Data == nullptr || Number == nullptr || Size < Width) {
    return FALSE;
  }
  const UINT8* Bytes = static_cast<const UINT8*>(Data);
  UINT64 Value = 0;
  for (UINT32 Index = 0; Index < Width; Index++) {
    // Builds the number from its lowest byte up, so Data needs no alignment and bytes beyond the
    // width are ignored: EF BE as a 16-bit kind gives 0xBEEF.
    Value |= static_cast<UINT64>(Bytes[Index]) << (8 * Index);
  }
  // Copies the sign bit into the bits above the width: an INT8 of 200 (0xC8) becomes
  // 0xFFFFFFFFFFFFFFC8, which is -56. Width 8 is left out because it has no bits to fill and a
  // shift by 64 is undefined.
  if (IsSigned(Kind) && Width < 8 && (Value >> (8 * Width - 1)) != 0) {
    Value |= ~static_cast<UINT64>(0) << (8 * Width);
  }
  *Number = Value;
  return TRUE;
}

VOID FormatSignedDecimal(INT64 Number, CHAR16* Buffer) {
  if (Buffer == nullptr) {
    return;
  }
  UINT64 Magnitude = static_cast<UINT64>(Number);
  if (Number < 0) {
    *Buffer++ = u'-';
    Magnitude = 0 - Magnitude;  // also right for the most negative value
  }
  FormatUnsignedDecimal(Magnitude, Buffer);
}

CHAR16* NumberToText(const VOID* Data, UINTN Size, UINT32 Kind, UINT8 Flags) {
  UINT64 Number = 0;
  if (!ReadTypedNumber(Data, Size, Kind, &Number)) {
    return nullptr;
  }
  CHAR16* Text = AllocChars(kNumberChars);
  if (Text == nullptr) {
    return nullptr;
  }
  // Flags, not the kind, decide how the sign shows: a UINT64 of all ones prints "-1" as signed,
  // and an INT8 of 200 prints 18446744073709551560 as unsigned.
  switch (Flags) {
    case kDisplaySignedDecimal:
      FormatSignedDecimal(static_cast<INT64>(Number), Text);
      break;
    case kDisplayUnsignedDecimal:
      FormatUnsignedDecimal(Number, Text);
      break;
    case kDisplayHex:
      FormatWideString(Text, kNumberChars, u"%lX", Number);
      break;
    default:
      break;  // an empty text
  }
  return Text;
}

CHAR16* TimeToText(const EFI_TIME* Time, UINT32 Kind) {
  if (Time == nullptr || (Kind != VALUE_KIND_TIME && Kind != VALUE_KIND_SHORT_TIME)) {
    return nullptr;
  }
  UINTN Count = Kind == VALUE_KIND_TIME ? kTimeChars : kShortTimeChars;
  CHAR16* Text = AllocChars(Count);
  if (Text == nullptr) {
    return nullptr;
  }
  if (Kind == VALUE_KIND_TIME) {
    FormatWideString(Text, Count, u"%02d:%02d:%02d", static_cast<INT32>(Time->Hour), static_cast<INT32>(Time->Minute),
                     static_cast<INT32>(Time->Second));
  } else {
    FormatWideString(Text, Count, u"%02d:%02d", static_cast<INT32>(Time->Hour), static_cast<INT32>(Time->Minute));
  }
  return Text;
}

CHAR16* ValueToText(const VOID* Data, UINTN Size, UINT32 Kind, UINT8 Flags, const VOID* Holder, UINT32 HolderKind) {
  if (Data == nullptr) {
    return nullptr;
  }
  // Numbers leave here; Flags has no effect on the kinds handled below.
  if (NumericKindWidth(Kind) != 0) {
    return NumberToText(Data, Size, Kind, Flags);
  }
  switch (Kind) {
    case VALUE_KIND_ONE_OF:
      // Holder is untyped, so its kind is checked before the cast; another holder layout must not
      // be read as options.
      if (Holder != nullptr && HolderKind == kQuestionDataOptions) {
        return OneOfText(Data, Size, static_cast<const QUESTION_DATA_OPTIONS*>(Holder));
      }
      return CopyBoundedText(Data, Size);
    case VALUE_KIND_STRING:
    case VALUE_KIND_PASSWORD:
    case VALUE_KIND_TEXT:
      return CopyBoundedText(Data, Size);
    case VALUE_KIND_BOOLEAN: {
      if (Size < 1) {
        return nullptr;
      }
      CHAR16* Text = AllocChars(2);
      if (Text != nullptr) {
        // Any nonzero byte shows as 1.
        Text[0] = *static_cast<const UINT8*>(Data) != 0 ? u'1' : u'0';
      }
      return Text;
    }
    case VALUE_KIND_DATE:
    case VALUE_KIND_TIME:
    case VALUE_KIND_SHORT_TIME: {
      // The copy below takes a whole EFI_TIME, so a shorter value is refused even if the fields to
      // be shown lie within it.
      if (Size < sizeof(EFI_TIME)) {
        return nullptr;
      }
      EFI_TIME Time;
      MemCopy(&Time, Data, sizeof(Time));
      return Kind == VALUE_KIND_DATE ? DateText(&Time) : TimeToText(&Time, Kind);
    }
    default:
      return nullptr;
  }
}

BOOLEAN ParseHexText(const CHAR16* Text, UINT64* Value) {
  if (Text == nullptr || Value == nullptr) {
    return FALSE;
  }
  UINT64 Number = 0;
  // Compares whole 16-bit characters, unlike ParseDecimal, and refuses the text at the first one
  // that is no digit, so a "0x" prefix, a sign or a blank fails. *Value is written after the whole
  // text has passed.
  for (UINTN Index = 0; Text[Index] != 0; Index++) {
    CHAR16 Char = Text[Index];
    UINT64 Digit;
    if (Char >= u'0' && Char <= u'9') {
      Digit = static_cast<UINT64>(Char - u'0');
    } else if (Char >= u'A' && Char <= u'F') {
      Digit = static_cast<UINT64>(Char - u'A' + 10);
    } else if (Char >= u'a' && Char <= u'f') {
      Digit = static_cast<UINT64>(Char - u'a' + 10);
    } else {
      return FALSE;
    }
    // One digit is 4 bits: "1f" gives 1, then 0x1F. Beyond 16 digits the highest ones are shifted
    // out, which NumberTextFits finds by counting.
    Number = (Number << 4) | Digit;
  }
  *Value = Number;
  return TRUE;
}

BOOLEAN NumberTextFits(const CHAR16* Text, UINT8 Flags) {
  if (Text == nullptr) {
    return TRUE;
  }
  if (Flags == kDisplaySignedDecimal || Flags == kDisplayUnsignedDecimal) {
    BOOLEAN Fits = TRUE;
    ParseDecimal(Text, Flags == kDisplaySignedDecimal, &Fits);
    return Fits;
  }
  UINTN Index = 0;
  // Leading zeros take no room, and 16 further digits of 4 bits fill 64 bits. Whether the
  // characters are hexadecimal is not tested here; ParseHexText does that.
  while (Text[Index] == u'0') {
    Index++;
  }
  UINTN Digits = 0;
  for (; Text[Index] != 0; Index++) {
    Digits++;
  }
  return Digits <= 16;
}

VOID* TextToValue(const CHAR16* Text, UINT32 Kind, UINT8 Flags) {
  if (Text == nullptr) {
    return nullptr;
  }
  if (NumericKindWidth(Kind) != 0) {
    UINT64 Number = 0;
    if (Flags == kDisplaySignedDecimal || Flags == kDisplayUnsignedDecimal) {
      // Signedness is not passed on because it affects the Fits answer and not the returned bits.
      Number = ParseDecimal(Text);
    } else if (!ParseHexText(Text, &Number)) {
      return nullptr;
    }
    UINT64* Value = static_cast<UINT64*>(PoolAllocZeroed(sizeof(UINT64)));
    if (Value != nullptr) {
      *Value = Number;
    }
    return Value;
  }
  if (Kind == VALUE_KIND_STRING || Kind == VALUE_KIND_ONE_OF || Kind == VALUE_KIND_PASSWORD) {
    return DuplicateWideString(Text);
  }
  return nullptr;
}

UINT16 CountValueDigits(const VOID* Data, UINTN Size, UINT8 Flags, UINT32 Kind) {
  UINT64 Number = 0;
  // Zero counts as no characters here, although NumberToText writes "0" for it.
  if (!ReadTypedNumber(Data, Size, Kind, &Number) || Number == 0) {
    return 0;
  }
  UINT16 Count = 0;
  switch (Flags) {
    case kDisplaySignedDecimal: {
      INT64 Signed = static_cast<INT64>(Number);
      // Negated as unsigned bits, which also holds for the lowest INT64. An INT8 of 200 is -56:
      // two digits and the sign count 3.
      UINT64 Magnitude = Signed < 0 ? 0 - Number : Number;
      for (; Magnitude != 0; Magnitude /= 10) Count++;
      return static_cast<UINT16>(Signed < 0 ? Count + 1 : Count);
    }
    case kDisplayUnsignedDecimal:
      for (; Number != 0; Number /= 10) Count++;
      return Count;
    case kDisplayHex:
      for (; Number != 0; Number >>= 4) Count++;
      return Count;
    default:
      return 0;
  }
}
