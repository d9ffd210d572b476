// Typed values: the value kinds a control keeps beside its raw value bytes,
// the numeric display flags, and the conversions between a value and its
// display text (numbers, dates, times, texts, one-of options).
#pragma once

#include "uefi/uefi_base.h"

// VALUE_KIND: how a control's value bytes are laid out and read as text.
enum : UINT32 {
  VALUE_KIND_UINT8 = 101,
  VALUE_KIND_UINT16 = 102,
  VALUE_KIND_UINT32 = 103,
  VALUE_KIND_UINT64 = 104,
  VALUE_KIND_STRING = 105,
  VALUE_KIND_ONE_OF = 106,      // the 16-bit index of the chosen option
  VALUE_KIND_BOOLEAN = 107,
  VALUE_KIND_DATE = 108,        // EFI_TIME: Year, Month, Day
  VALUE_KIND_TIME = 109,        // EFI_TIME: Hour, Minute, Second
  VALUE_KIND_INT8 = 110,
  VALUE_KIND_INT16 = 111,
  VALUE_KIND_INT32 = 112,
  VALUE_KIND_INT64 = 113,
  VALUE_KIND_PASSWORD = 114,
  VALUE_KIND_TEXT = 115,        // shown, never parsed back
  VALUE_KIND_SHORT_TIME = 116,  // EFI_TIME: Hour, Minute
};

// Numeric display flags (the display bits of an IFR numeric question).
enum : UINT8 {
  kDisplaySignedDecimal = 0,
  kDisplayUnsignedDecimal = 16,
  kDisplayHex = 32,
};

// Characters FormatSignedDecimal may write, terminator included.
constexpr UINTN kSignedDecimalChars = 21;

// Bytes of the value of a numeric kind (1, 2, 4 or 8), 0 for any other kind.
UINT32 NumericKindWidth(UINT32 Kind);

/**
  The number in Data widened to 64 bits: kinds 101-104 zero-extended,
  110-113 sign-extended. Nothing is read (and *Number keeps its value) for
  any other kind, a null Data or Number, or a Size below the kind's width.

  @retval TRUE   *Number holds the value
  @retval FALSE  nothing read
**/
BOOLEAN ReadTypedNumber(const VOID* Data, UINTN Size, UINT32 Kind, UINT64* Number);

// Writes Number as signed decimal into Buffer (at least kSignedDecimalChars
// characters): a "-" for a negative number, no leading zeros.
VOID FormatSignedDecimal(INT64 Number, CHAR16* Buffer);

/**
  The display text of a value, a new pool buffer that the caller frees, or
  null (a kind without text, too few value bytes, no memory). Every read is
  bounded by Size, the number of value bytes.

  - Numbers (101-104, 110-113): by Flags: 0 signed decimal, 16 unsigned
    decimal, 32 upper-case hexadecimal; any other flag value an empty text.
  - Texts (105, 114, 115): a copy up to the terminator or the end of the
    bytes, always terminated.
  - One-of (106): Data holds the 16-bit index of the chosen option. With a
    QUESTION_DATA_OPTIONS holder (kind 202) the text is the holder's display
    text when it has one, else the text of the indexed option (none for an
    index beyond the option count or an option without text). Without such
    a holder the bytes are taken as the option's text, as for 105.
  - 107: "1" or "0"; 108 "MM/DD/YYYY"; 109 "HH:MM:SS"; 116 "HH:MM" (the
    date and time kinds need a whole EFI_TIME).
**/
CHAR16* ValueToText(const VOID* Data, UINTN Size, UINT32 Kind, UINT8 Flags, const VOID* Holder = nullptr,
                    UINT32 HolderKind = 0);

// The numeric part of ValueToText (kinds 101-104, 110-113; null otherwise).
CHAR16* NumberToText(const VOID* Data, UINTN Size, UINT32 Kind, UINT8 Flags);

// "HH:MM:SS" (109) or "HH:MM" (116) of Time; null for any other kind.
CHAR16* TimeToText(const EFI_TIME* Time, UINT32 Kind);

/**
  Value data parsed from user text, a new pool buffer the caller frees, or
  null. Numeric kinds give an 8-byte buffer holding the 64-bit number (the
  caller keeps as many bytes as the kind is wide): flags 0 and 16 read
  decimal (leading white space, one sign, spaces and tabs, digits up to the
  first other character), any other flags hexadecimal (ParseHexText; an
  invalid text gives null). 105, 106 and 114 give a copy of the text.
  Every other kind gives null.
**/
VOID* TextToValue(const CHAR16* Text, UINT32 Kind, UINT8 Flags);

/**
  Whether the number Text holds under Flags (as TextToValue reads it) fits
  the 64 bits TextToValue keeps, which are taken modulo 2^64: decimal digits
  whose magnitude exceeds 2^64 - 1 (flags 0, signed: INT64's range) do not,
  nor hexadecimal text of more than 16 digits after its leading zeros. A null
  text fits (it gives no value at all).
**/
BOOLEAN NumberTextFits(const CHAR16* Text, UINT8 Flags);

/**
  Reads Text as hexadecimal digits only (0-9, A-F, a-f; the empty text is
  0), most significant first, into *Value.

  @retval TRUE   *Value holds the number
  @retval FALSE  Text or Value is null, or Text holds another character
**/
BOOLEAN ParseHexText(const CHAR16* Text, UINT64* Value);

// Characters of the value's number by Flags (0 decimal with a sign place
// for a negative number, 16 unsigned decimal, 32 hexadecimal, others 0);
// a zero value, a non-numeric kind or too few bytes count 0.
UINT16 CountValueDigits(const VOID* Data, UINTN Size, UINT8 Flags, UINT32 Kind);
