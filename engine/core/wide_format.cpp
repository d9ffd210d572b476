// The wide formatter: one pass over the format with an output that stops at
// its bound, numbers with width and zero padding, strings, GUIDs and status
// names.
#include "engine/core/wide_format.h"

#include "engine/core/status_names.h"

namespace {

// The output: characters past Limit are dropped, so nothing is written
// past the bound; Length counts what was written.
struct FormatOutput {
  CHAR16* Buffer;
  // Excludes the terminator, so Buffer needs room for Limit + 1 characters.
  UINTN Limit;
  UINTN Length;

  VOID Put(CHAR16 Character) {
    if (Length < Limit) {
      Buffer[Length++] = Character;
    }
  }
  VOID PutAscii(const CHAR8* Text) {
    for (; *Text != 0; Text++) {
      // Going through UINT8 keeps a byte such as 0xE9 at 0x00E9 instead of sign-extending it to
      // 0xFFE9.
      Put((CHAR16)(UINT8)*Text);
    }
  }
  VOID PutWide(const CHAR16* Text) {
    for (; *Text != 0; Text++) {
      Put(*Text);
    }
  }
};

constexpr UINTN kMaxWidth = 0xFFFF;

// Magnitude in Base with an optional sign, padded on the left to Width.
VOID PutNumber(FormatOutput& Out, UINT64 Magnitude, BOOLEAN Negative, UINTN Base, BOOLEAN Upper,
               BOOLEAN ZeroPad, UINTN Width) {
  const CHAR8* Digits = Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // Digits come out lowest first. The bases used are 10 and 16, and the largest UINT64 takes 20
  // decimal digits, so 24 places suffice.
  CHAR16 Reversed[24];
  UINTN Count = 0;
  // The body runs at least once, so zero prints as "0".
  do {
    Reversed[Count++] = (CHAR16)Digits[Magnitude % Base];
    Magnitude /= Base;
  } while (Magnitude != 0);
  UINTN Length = Count + (Negative ? 1 : 0);
  // The sign goes before zero padding but after space padding: -42 at width 6 gives "-00042" or "
  // -42".
  if (Negative && ZeroPad) {
    Out.Put(u'-');
  }
  for (UINTN Pad = Length; Pad < Width; Pad++) {
    Out.Put(ZeroPad ? u'0' : u' ');
  }
  if (Negative && !ZeroPad) {
    Out.Put(u'-');
  }
  while (Count > 0) {
    Out.Put(Reversed[--Count]);
  }
}

VOID PutHex(FormatOutput& Out, UINT64 Value, UINTN Width, BOOLEAN Upper) {
  PutNumber(Out, Value, FALSE, 16, Upper, TRUE, Width);
}

VOID PutGuid(FormatOutput& Out, const EFI_GUID* Guid, BOOLEAN Upper) {
  if (Guid == nullptr) {
    Out.PutAscii("(null)");
    return;
  }
  PutHex(Out, Guid->Data1, 8, Upper);
  Out.Put(u'-');
  PutHex(Out, Guid->Data2, 4, Upper);
  Out.Put(u'-');
  PutHex(Out, Guid->Data3, 4, Upper);
  Out.Put(u'-');
  PutHex(Out, Guid->Data4[0], 2, Upper);
  PutHex(Out, Guid->Data4[1], 2, Upper);
  Out.Put(u'-');
  // The last six bytes follow without a dash, completing the 8-4-4-4-12 layout.
  for (UINTN Index = 2; Index < 8; Index++) {
    PutHex(Out, Guid->Data4[Index], 2, Upper);
  }
}

VOID PutStatus(FormatOutput& Out, EFI_STATUS Status) {
  const CHAR8* Name = EfiStatusName(Status);
  if (Name != nullptr) {
    Out.PutAscii(Name);
    return;
  }
  Out.PutAscii("Status Code(");
  // Only the low 32 bits are shown, without padding: 0x8000000000000063 prints as "Status
  // Code(63)".
  PutHex(Out, Status & 0xFFFFFFFF, 0, TRUE);
  Out.Put(u')');
}

// One conversion after its '%', flag, width and 'l' have been read.
VOID PutConversion(FormatOutput& Out, CHAR16 Conversion, BOOLEAN ZeroPad, UINTN Width, BOOLEAN Long,
                   EFI_VA_LIST& Args) {
  // Args is a reference, so each argument taken here also advances the caller's list. Width and
  // ZeroPad affect only the number conversions.
  switch (Conversion) {
    case u's': {
      const CHAR16* Text = EFI_VA_ARG(Args, const CHAR16*);
      if (Text == nullptr) {
        Out.PutAscii("(null)");
      } else {
        Out.PutWide(Text);
      }
      break;
    }
    case u'S':
    case u'a': {
      const CHAR8* Text = EFI_VA_ARG(Args, const CHAR8*);
      Out.PutAscii(Text == nullptr ? "(null)" : Text);
      break;
    }
    case u'c':
      Out.Put((CHAR16)(EFI_VA_ARG(Args, UINT32) & 0xFFFF));
      break;
    case u'g':
    case u'G':
      PutGuid(Out, EFI_VA_ARG(Args, const EFI_GUID*), Conversion == u'G');
      break;
    case u'r':
      PutStatus(Out, EFI_VA_ARG(Args, EFI_STATUS));
      break;
    case u'd':
    case u'i': {
      // The argument's size must match the format: 64 bits with 'l', 32 without.
      INT64 Value = Long ? EFI_VA_ARG(Args, INT64) : (INT64)EFI_VA_ARG(Args, INT32);
      // Negating in unsigned arithmetic keeps the lowest INT64 correct, where a signed negation
      // would overflow.
      UINT64 Magnitude = Value < 0 ? (UINT64)0 - (UINT64)Value : (UINT64)Value;
      PutNumber(Out, Magnitude, Value < 0, 10, FALSE, ZeroPad, Width);
      break;
    }
    case u'u': {
      UINT64 Value = Long ? EFI_VA_ARG(Args, UINT64) : (UINT64)EFI_VA_ARG(Args, UINT32);
      PutNumber(Out, Value, FALSE, 10, FALSE, ZeroPad, Width);
      break;
    }
    case u'x':
    case u'X': {
      UINT64 Value = Long ? EFI_VA_ARG(Args, UINT64) : (UINT64)EFI_VA_ARG(Args, UINT32);
      PutNumber(Out, Value, FALSE, 16, Conversion == u'X', ZeroPad, Width);
      break;
    }
    case u'p':
      // Takes 64 bits with or without 'l', and prints no "0x" prefix.
      PutNumber(Out, EFI_VA_ARG(Args, UINT64), FALSE, 16, TRUE, ZeroPad, Width);
      break;
    default:
      // An unknown conversion prints its own character and takes no argument, so "%q" gives "q".
      Out.Put(Conversion);
      break;
  }
}

}  // namespace

INTN WideFormatList(CHAR16* Buffer, UINTN Count, const CHAR16* Format, EFI_VA_LIST Args) {
  if (Buffer == nullptr || Format == nullptr) {
    return -1;
  }
  // A Count of 0 means no bound at all. Otherwise one place is kept for the terminator, so a Count
  // of 1 yields an empty string.
  FormatOutput Out = {Buffer, Count == 0 ? (UINTN)-1 : Count - 1, 0};
  // Once the output is full the rest of the format is skipped and its arguments are not read.
  while (*Format != 0 && Out.Length < Out.Limit) {
    if (*Format != u'%') {
      Out.Put(*Format++);
      continue;
    }
    Format++;
    if (*Format == u'%') {
      Out.Put(*Format++);
      continue;
    }
    BOOLEAN ZeroPad = FALSE;
    if (*Format == u'0') {
      ZeroPad = TRUE;
      Format++;
    }
    UINTN Width = 0;
    if (*Format == u'*') {
      INT32 Given = EFI_VA_ARG(Args, INT32);
      // A negative '*' width counts as no width, since the cast alone would make it huge.
      Width = Given < 0 ? 0 : (UINTN)Given;
      Format++;
    } else {
      for (; *Format >= u'0' && *Format <= u'9'; Format++) {
        Width = Width * 10 + (UINTN)(*Format - u'0');
        // Capping after each digit keeps a long digit run from overflowing Width.
        if (Width > kMaxWidth) {
          Width = kMaxWidth;
        }
      }
    }
    // This cap is for the '*' width, which has not been limited yet.
    if (Width > kMaxWidth) {
      Width = kMaxWidth;
    }
    BOOLEAN Long = FALSE;
    for (; *Format == u'l'; Format++) {
      Long = TRUE;
    }
    // A format that ends inside a conversion prints nothing for it: "50%" gives "50".
    if (*Format == 0) {
      break;
    }
    PutConversion(Out, *Format++, ZeroPad, Width, Long, Args);
  }
  Buffer[Out.Length] = 0;
  // Counts the characters written, not those dropped, so a result of Count - 1 may mean the text
  // was cut.
  return (INTN)Out.Length;
}

INTN EFIAPI FormatWideString(CHAR16* Buffer, UINTN Count, const CHAR16* Format, ...) {
  if (Buffer == nullptr || Format == nullptr) {
    return -1;
  }
  // Must be caught here, because WideFormatList would take 0 as unbounded. Buffer is not touched,
  // not even terminated.
  if (Count == 0) {
    return 0;
  }
  EFI_VA_LIST Args;
  EFI_VA_START(Args, Format);
  INTN Written = WideFormatList(Buffer, Count, Format, Args);
  EFI_VA_END(Args);
  return Written;
}

INTN EFIAPI WideFormat(CHAR16* Buffer, const CHAR16* Format, ...) {
  EFI_VA_LIST Args;
  EFI_VA_START(Args, Format);
  // Passing 0 removes the bound, so Buffer must hold the whole result and its terminator.
  INTN Written = WideFormatList(Buffer, 0, Format, Args);
  EFI_VA_END(Args);
  return Written;
}
