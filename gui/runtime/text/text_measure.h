// Measuring UTF-16 text and finding where its first line breaks, at any
// character or at words, from the cached glyph metrics of a text paint in
// 16.16 fixed point (no text is shaped or rendered to measure it). Text is
// read by code point: a surrogate pair is one character and a count never
// ends between its two units.
#pragma once

#include "gui/gfx/gfx_text_paint.h"

// Width in whole pixels (the 16.16 sum truncated) of the text from Start up
// to End; 0 for a null or empty range, a paint without typeface or a glyph
// cache that cannot be had.
INT32 MeasureText(const CHAR16* Start, const CHAR16* End, const GfxTextPaint* Paint);

// UTF-16 units of the first line when lines break at any character: the
// count ends after the first character at which the running width reaches
// or passes Width (so a line holds at least one character); the whole text
// when none does. 0 for an empty range.
UINTN BreakTextChars(const CHAR16* Start, const CHAR16* End, const GfxTextPaint* Paint, float Width);

// UTF-16 units of the first line when lines break at words: a line feed
// always ends a line (and belongs to it); a line that overflows Width ends
// after the blanks (codes 1 to 32) at the overflow, or before the last word
// that started after the text's start, or before the overflowing character,
// keeping at least one character. 0 for an empty range.
UINTN BreakTextWords(const CHAR16* Start, const CHAR16* End, const GfxTextPaint* Paint, float Width);
