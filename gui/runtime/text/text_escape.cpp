// Colour escape sequences: the opening forms, the colour code parse and the
// colour table.
#include "gui/runtime/text/text_escape.h"

namespace {

// Recognises a colour escape at the start of a text range and works out its length and colour.
// ReadTextEscape matches the opening, scans to the 'm' and turns the number before the second ';'
// into a table entry. For ESC "[1;31;40m" the number is 31, entry 1, and the length is 10.
constexpr GfxColor kEscapeColours[16] = {
    0xFF000000, 0xFFFF0037, 0xFF178918, 0xFFFFF100, 0xFF5BEBE5, 0xFFF421CC, 0xFF08E0E0, 0xFF9E9E9E,
    0xFF101010, 0xFF1010FF, 0xFF10FF10, 0xFF10FFFF, 0xFFFF1010, 0xFFFF10F0, 0xFFFFFF10, 0xFFFFFFFF,
};
constexpr UINT32 kFirstEscapeCode = 30;

// Units of the opening at Text: 2 for ESC '[', 5 for the literal \x1b[, 0
// when there is none.
UINTN OpeningLength(const CHAR16* Text, const CHAR16* End) {
  // The units left are compared before any indexing, so an opening cut off by End is no match.
  UINTN Left = static_cast<UINTN>(End - Text);
  if (Left >= 2 && Text[0] == 27 && Text[1] == u'[') {
    return 2;
  }
  if (Left >= 5 && Text[0] == u'\\' && Text[1] == u'x' && Text[2] == u'1' && Text[3] == u'b' && Text[4] == u'[') {
    return 5;
  }
  return 0;
}

}  // namespace

GfxColor TextEscapeColour(UINT32 Code) {
  if (Code < kFirstEscapeCode || Code >= kFirstEscapeCode + 16) {
    return kEscapeColours[0];
  }
  return kEscapeColours[Code - kFirstEscapeCode];
}

BOOLEAN ReadTextEscape(const CHAR16* Text, const CHAR16* End, TEXT_ESCAPE* Escape) {
  if (Text == nullptr || End == nullptr || Text >= End || Escape == nullptr) {
    return FALSE;
  }
  UINTN Opening = OpeningLength(Text, End);
  if (Opening == 0) {
    return FALSE;
  }
  TEXT_ESCAPE Result = {0, FALSE, 0};
  UINT32 Number = 0;
  UINTN Semicolons = 0;
  const CHAR16* P = Text + Opening;
  for (UINTN Examined = 0; P < End && *P != u'm'; P++, Examined++) {
    // Later characters no longer count for the colour, but the scan goes on to find the 'm' for
    // the length.
    if (Examined >= kTextEscapeExamined) {
      continue;
    }
    if (*P >= u'0' && *P <= u'9') {
      Number = Number * 10 + (*P - u'0');
      // The capped value is still above 45, so it gives the first colour.
      if (Number > 0xFFFF) {
        Number = 0xFFFF;
      }
    } else if (*P == u';') {
      Semicolons++;
      // Later semicolons leave the colour alone; an empty number counts as 0 and gives the first
      // colour.
      if (Semicolons == 2) {
        Result.HasColour = TRUE;
        Result.Colour = TextEscapeColour(Number);
      }
      Number = 0;
    }
  }
  Result.Length = static_cast<UINTN>((P < End ? P + 1 : End) - Text);
  *Escape = Result;
  return TRUE;
}
