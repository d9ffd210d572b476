// Wide (UTF-16) and ASCII string routines of the engine: length, append,
// compare, search, copies and conversions between the two, number parsing,
// two-digit numbers and the removal of colour escapes. Every returned
// string is a new pool buffer that the caller frees.
#pragma once

#include "uefi/uefi_base.h"

// Characters before the terminator; 0 for null.
UINTN WideStrLen(const CHAR16* Text);
UINTN AsciiStrLen(const CHAR8* Text);
// Characters before the terminator, at most MaxCount (also for a string
// without a terminator in its first MaxCount characters); 0 for null.
UINTN WideStrnLen(const CHAR16* Text, UINTN MaxCount);
// Bytes of the string with its terminator; 0 for null.
UINTN WideStrSize(const CHAR16* Text);

// Appends Src to Dest; Dest must have room for both and the terminator.
VOID AppendWideString(CHAR16* Dest, const CHAR16* Src);
// Appends as much of Src as fits into Dest, a buffer of DestCount characters
// (terminator included); the result stays terminated. False when Src was cut.
BOOLEAN AppendWideStringBounded(CHAR16* Dest, UINTN DestCount, const CHAR16* Src);

// 0 when the first N characters (or both strings, when shorter) are equal;
// else the difference of the first unequal characters as unsigned 16-bit
// values.
INTN CompareWideN(const CHAR16* A, const CHAR16* B, UINTN N);
// As CompareWideN over the whole strings.
INTN CompareWide(const CHAR16* A, const CHAR16* B);
// ASCII comparison of whole strings (bytes as unsigned values).
INTN CompareAscii(const CHAR8* A, const CHAR8* B);

// The first occurrence of Pattern in Text, or null; an empty Pattern
// matches at the start.
CHAR16* FindWideSubstring(const CHAR16* Text, const CHAR16* Pattern);

CHAR16* DuplicateWideString(const CHAR16* Text);
CHAR8* DuplicateAsciiString(const CHAR8* Text);
// One UTF-16 character per byte. Bytes are Latin-1: 0xE9 becomes 0x00E9.
CHAR16* AsciiToWideAlloc(const CHAR8* Text);
// The low byte of every character, in a zeroed buffer.
CHAR8* WideToAsciiAlloc(const CHAR16* Text);

// Base 10: the leading decimal digits; 16: the leading hexadecimal digits
// (either case); 32: signed decimal with an optional leading '-' (the
// result is the two's complement for a negative number). Any other base or
// no digits give 0. Parsing stops at the first character that does not fit;
// digits past 64 bits wrap.
UINT64 WideStringToNumber(const CHAR16* Text, UINTN Base);

// Value with "%d" when it is above 9, else with "0%d", into Buffer (at least
// 10 characters); returns Buffer.
CHAR16* FormatTwoDigitNumber(UINTN Value, CHAR16* Buffer);

// A copy of Text without its colour escapes: ESC '[' up to and including the
// next 'm', and the literal text \x1b[ (backslash, x, 1, b, [) up to and including
// the next 'm'. An escape without its 'm' ends the copy. Null for null.
CHAR16* StripEscapeSequences(const CHAR16* Text);
