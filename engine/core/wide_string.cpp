// Wide and ASCII string routines: lengths, append, compare, search, copies,
// conversions, number parsing and colour-escape removal.
#include "engine/core/wide_string.h"

#include "engine/core/pool_memory.h"
#include "engine/core/wide_format.h"

UINTN WideStrLen(const CHAR16* Text) {
  UINTN Length = 0;
  if (Text != nullptr) {
    while (Text[Length] != 0) {
      Length++;
    }
  }
  return Length;
}

UINTN AsciiStrLen(const CHAR8* Text) {
  UINTN Length = 0;
  if (Text != nullptr) {
    while (Text[Length] != 0) {
      Length++;
    }
  }
  return Length;
}

UINTN WideStrnLen(const CHAR16* Text, UINTN MaxCount) {
  UINTN Length = 0;
  if (Text != nullptr) {
    while (Length < MaxCount && Text[Length] != 0) {
      Length++;
    }
  }
  return Length;
}

UINTN WideStrSize(const CHAR16* Text) { return Text == nullptr ? 0 : (WideStrLen(Text) + 1) * sizeof(CHAR16); }

VOID AppendWideString(CHAR16* Dest, const CHAR16* Src) {
  if (Dest == nullptr || Src == nullptr) {
    return;
  }
  CHAR16* End = Dest + WideStrLen(Dest);
  while (*Src != 0) {
    *End++ = *Src++;
  }
  *End = 0;
}

BOOLEAN AppendWideStringBounded(CHAR16* Dest, UINTN DestCount, const CHAR16* Src) {
  if (Dest == nullptr || DestCount == 0) {
    return FALSE;
  }
  UINTN Length = WideStrnLen(Dest, DestCount - 1);
  Dest[Length] = 0;
  if (Src == nullptr) {
    return TRUE;
  }
  while (*Src != 0) {
    if (Length + 1 >= DestCount) {
      Dest[Length] = 0;
      return FALSE;
    }
    Dest[Length++] = *Src++;
  }
  Dest[Length] = 0;
  return TRUE;
}

INTN CompareWideN(const CHAR16* A, const CHAR16* B, UINTN N) {
  if (A == nullptr || B == nullptr) {
    return A == B ? 0 : (A == nullptr ? -1 : 1);
  }
  for (UINTN Index = 0; Index < N; Index++) {
    if (A[Index] != B[Index]) {
      return (INTN)(UINT16)A[Index] - (INTN)(UINT16)B[Index];
    }
    if (A[Index] == 0) {
      break;
    }
  }
  return 0;
}

INTN CompareWide(const CHAR16* A, const CHAR16* B) { return CompareWideN(A, B, (UINTN)-1); }

INTN CompareAscii(const CHAR8* A, const CHAR8* B) {
  if (A == nullptr || B == nullptr) {
    return A == B ? 0 : (A == nullptr ? -1 : 1);
  }
  for (UINTN Index = 0;; Index++) {
    if (A[Index] != B[Index]) {
      return (INTN)(UINT8)A[Index] - (INTN)(UINT8)B[Index];
    }
    if (A[Index] == 0) {
      return 0;
    }
  }
}

CHAR16* FindWideSubstring(const CHAR16* Text, const CHAR16* Pattern) {
  if (Text == nullptr || Pattern == nullptr) {
    return nullptr;
  }
  if (*Pattern == 0) {
    return const_cast<CHAR16*>(Text);
  }
  for (; *Text != 0; Text++) {
    UINTN Index = 0;
    while (Pattern[Index] != 0 && Text[Index] == Pattern[Index]) {
      Index++;
    }
    if (Pattern[Index] == 0) {
      return const_cast<CHAR16*>(Text);
    }
  }
  return nullptr;
}

CHAR16* DuplicateWideString(const CHAR16* Text) {
  if (Text == nullptr) {
    return nullptr;
  }
  UINTN Size = WideStrSize(Text);
  CHAR16* Copy = static_cast<CHAR16*>(PoolAlloc(Size));
  if (Copy != nullptr) {
    MemCopy(Copy, Text, Size);
  }
  return Copy;
}

CHAR8* DuplicateAsciiString(const CHAR8* Text) {
  if (Text == nullptr) {
    return nullptr;
  }
  UINTN Size = AsciiStrLen(Text) + 1;
  CHAR8* Copy = static_cast<CHAR8*>(PoolAlloc(Size));
  if (Copy != nullptr) {
    MemCopy(Copy, Text, Size);
  }
  return Copy;
}

CHAR16* AsciiToWideAlloc(const CHAR8* Text) {
  if (Text == nullptr) {
    return nullptr;
  }
  UINTN Length = AsciiStrLen(Text);
  CHAR16* Wide = static_cast<CHAR16*>(PoolAlloc((Length + 1) * sizeof(CHAR16)));
  if (Wide == nullptr) {
    return nullptr;
  }
  for (UINTN Index = 0; Index < Length; Index++) {
    Wide[Index] = (CHAR16)(UINT8)Text[Index];
  }
  Wide[Length] = 0;
  return Wide;
}

CHAR8* WideToAsciiAlloc(const CHAR16* Text) {
  if (Text == nullptr) {
    return nullptr;
  }
  UINTN Length = WideStrLen(Text);
  CHAR8* Ascii = static_cast<CHAR8*>(PoolAllocZeroed(Length + 1));
  if (Ascii == nullptr) {
    return nullptr;
  }
  for (UINTN Index = 0; Index < Length; Index++) {
    Ascii[Index] = (CHAR8)(Text[Index] & 0xFF);
  }
  return Ascii;
}

namespace {

// The value of Digit in Base (10 or 16), or -1.
INTN DigitValue(CHAR16 Digit, UINTN Base) {
  if (Digit >= u'0' && Digit <= u'9') {
    return Digit - u'0';
  }
  if (Base == 16 && Digit >= u'a' && Digit <= u'f') {
    return Digit - u'a' + 10;
  }
  if (Base == 16 && Digit >= u'A' && Digit <= u'F') {
    return Digit - u'A' + 10;
  }
  return -1;
}

UINT64 ParseDigits(const CHAR16* Text, UINTN Base) {
  UINT64 Value = 0;
  for (; *Text != 0; Text++) {
    INTN Digit = DigitValue(*Text, Base);
    if (Digit < 0) {
      break;
    }
    Value = Value * Base + (UINT64)Digit;
  }
  return Value;
}

}  // namespace

UINT64 WideStringToNumber(const CHAR16* Text, UINTN Base) {
  if (Text == nullptr) {
    return 0;
  }
  switch (Base) {
    case 10:
    case 16:
      return ParseDigits(Text, Base);
    case 32:
      if (*Text == u'-') {
        return (UINT64)0 - ParseDigits(Text + 1, 10);
      }
      return ParseDigits(Text, 10);
    default:
      return 0;
  }
}

CHAR16* FormatTwoDigitNumber(UINTN Value, CHAR16* Buffer) {
  if (Buffer == nullptr) {
    return nullptr;
  }
  FormatWideString(Buffer, 10, Value > 9 ? u"%d" : u"0%d", (UINT32)Value);
  return Buffer;
}

namespace {

constexpr CHAR16 kEscape = 0x1B;

// Length of the escape introducer at Text: 2 for ESC '[', 6 for the literal
// "\x1b[", 0 for none.
UINTN EscapeIntroducer(const CHAR16* Text) {
  if (Text[0] == kEscape && Text[1] == u'[') {
    return 2;
  }
  static const CHAR16 kLiteral[] = u"\\x1b[";
  for (UINTN Index = 0; Index < 5; Index++) {
    if (Text[Index] != kLiteral[Index]) {
      return 0;
    }
  }
  return 5;
}

}  // namespace

CHAR16* StripEscapeSequences(const CHAR16* Text) {
  if (Text == nullptr) {
    return nullptr;
  }
  CHAR16* Copy = static_cast<CHAR16*>(PoolAllocZeroed(WideStrSize(Text)));
  if (Copy == nullptr) {
    return nullptr;
  }
  UINTN Out = 0;
  while (*Text != 0) {
    UINTN Introducer = EscapeIntroducer(Text);
    if (Introducer == 0) {
      Copy[Out++] = *Text++;
      continue;
    }
    const CHAR16* End = Text + Introducer;
    while (*End != 0 && *End != u'm') {
      End++;
    }
    if (*End == 0) {
      break;
    }
    Text = End + 1;
  }
  Copy[Out] = 0;
  return Copy;
}
