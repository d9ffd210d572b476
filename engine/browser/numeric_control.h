// The numeric control of a text-mode page: a number of 1, 2, 4 or 8 bytes
// shown and typed in place in decimal, signed decimal or hexadecimal,
// stepped with "+" and "-" within its range; a typed number outside the
// range is refused with "Invalid Input Range".
#pragma once

#include "engine/browser/edit_base_control.h"

constexpr UINT8 kNumericBaseUnsigned = 10;
constexpr UINT8 kNumericBaseHex = 16;
constexpr UINT8 kNumericBaseSigned = 32;

struct NUMERIC_CONTROL {
  EDIT_BASE_CONTROL Edit;
  UINT8 DisplayBase;  // 10, 16 or 32
  UINT64 Minimum;
  UINT64 Maximum;
  UINT64 Current;
  UINT64 Step;
  UINT8 RefreshCounter;
  UINT8 ValueWidth;  // 1, 2, 4 or 8 bytes
};

// Writable: the graphical setup replaces some of its operations.
extern CONTROL_METHODS gNumericControlMethods;

// TRUE when Value lies within Minimum..Maximum: compared as signed numbers
// of Width bytes for the signed base, else as unsigned 64-bit numbers.
BOOLEAN NumericInRange(UINT64 Value, UINT64 Minimum, UINT64 Maximum, UINT8 Base, UINTN Width);
// Value as the control shows it ("%lx", "%lu", or signed after sign
// extension from Width bytes) into Text (Count characters).
VOID NumericFormat(UINT64 Value, UINT8 Base, UINTN Width, CHAR16* Text, UINTN Count);
