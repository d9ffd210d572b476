// Colour escapes of the GUI's text: ESC '[' or the five characters \x1b[
// open a sequence that the letter 'm' ends. Of the first 8 characters
// inside, digits accumulate a number, the first ';' drops it and the second
// ';' takes it as the colour code, looked up in a table of 16 ARGB colours
// (codes 30 to 45; any other code gives the first colour).
#pragma once

#include "gui/gfx/gfx_color.h"

struct TEXT_ESCAPE {
  UINTN Length;        // units of the sequence, its 'm' included
  BOOLEAN HasColour;   // the sequence names a colour
  GfxColor Colour;
};

// Characters of the sequence examined for the colour code.
constexpr UINTN kTextEscapeExamined = 8;

// The colour of a colour code.
GfxColor TextEscapeColour(UINT32 Code);

// Whether a colour escape starts at Text[0] (End bounds the text). When one
// does, *Escape gets its length and colour; a sequence without its 'm' runs
// to End (the plain text ends where it starts, as StripEscapeSequences
// cuts it).
BOOLEAN ReadTextEscape(const CHAR16* Text, const CHAR16* End, TEXT_ESCAPE* Escape);
