// The ANSI colour-sequence parser.
#include "engine/browser/ansi_escape.h"

namespace {
constexpr UINTN kLastIndex = 10;
constexpr UINT8 kNotStarted = 255;
}  // namespace

UINTN AnsiEscapeParse(const CHAR16* Text, UINT8* First, UINT8* Second, UINT8* Last) {
  if (Text == nullptr || Text[0] != 0x1B || Text[1] != u'[') return 0;
  UINTN end = 0;
  // The final 'm' is found before any number is read, so a sequence without one leaves all three
  // outputs untouched.
  for (UINTN i = 2; i <= kLastIndex && Text[i] != 0; ++i)
    if (Text[i] == u'm') {
      end = i;
      break;
    }
  if (end == 0) return 0;
  UINT8 number = kNotStarted;
  UINTN separators = 0;
  for (UINTN i = 2; i < end; ++i) {
    CHAR16 c = Text[i];
    if (c == u';') {
      if (separators == 0 && First != nullptr) *First = number;
      if (separators == 1 && Second != nullptr) *Second = number;
      ++separators;
      number = kNotStarted;
      continue;
    }
    // A first digit counts from 0, not from the marker. The cast wraps at 8 bits: "300" gives 3,
    // 30, then 300 - 256 = 44.
    UINT8 base = number == kNotStarted ? 0 : number;
    number = (UINT8)(base * 10 + (UINT8)(c - u'0'));
  }
  // ESC "[m" ends at 2 and holds no number, so *Last is left alone.
  if (end > 2 && Last != nullptr) *Last = number;
  return end;
}
