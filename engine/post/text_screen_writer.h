// The writing primitives of the pending text screen: strings with colour
// escapes and wide glyphs, aligned strings, filled areas, boxes and frames,
// and the display-width helpers and the wrapping of texts to a width. They
// change the pending buffer only; callers mark the rows dirty and flush.
#pragma once

#include "uefi/uefi_base.h"

// Longest colour escape (ESC '[' ... 'm') recognised, in characters.
constexpr UINTN TEXT_COLOR_ESCAPE_MAX = 11;

// 1 when the glyph of Character is two columns wide, else 0.
UINT8 IsWideGlyph(CHAR16 Character);
// Columns Character takes on the screen: 0 for the narrow and wide markers
// (0xFFF0, 0xFFF1), 2 for a wide glyph, else 1.
UINTN TextCharacterColumns(CHAR16 Character);
// Length of the colour escape at Text (ESC '[' digits and ';' up to an 'm'
// within its first 11 characters), or 0 when Text does not start one.
UINTN ColorEscapeLength(const CHAR16* Text);
// Columns the text takes: colour escapes and the width markers count 0.
UINTN TextDisplayColumns(const CHAR16* Text);
// The number of leading characters whose display widths sum to at most
// Columns (a colour escape is taken whole, with width 0).
UINT16 FitStringToWidth(const CHAR16* Text, UINTN Columns);

// Writes Text at (Column, Row) of the pending buffer; see the source for the
// colour escapes. Text running past the row continues on the next rows; the
// screen's end cuts it. Nothing for a row or column outside the screen.
VOID WriteStringAt(UINTN Column, UINTN Row, const CHAR16* Text, UINT8 Attribute);
// Alignment 2: right-aligned against End; 0: centred between Start and End
// (cut to End - Start columns); other: at Start.
VOID WriteStringAligned(UINTN Start, UINTN End, UINTN Row, UINTN Alignment, const CHAR16* Text, UINT8 Attribute);
// Blanks in Attribute over the area, which never reaches the last row or
// the last column of the screen.
VOID FillArea(UINTN Left, UINTN Top, UINTN Width, UINTN Height, UINT8 Attribute);
// A single-line box (the cells keep their attributes); nothing for a height
// or width of 0.
VOID DrawBox(UINTN Left, UINTN Top, UINTN Width, UINTN Height);
// A filled frame in Attribute, with a black shadow two columns right and one
// row down when Shadow is set, and a box around it when Border is set.
VOID DrawFrame(UINTN Left, UINTN Top, UINTN Width, UINTN Height, UINT8 Attribute, BOOLEAN Border, BOOLEAN Shadow);

// A new text of Text broken into lines of at most Width columns, each ended
// by LF, with the line count in *LineCount. Breaks at the last blank that
// fits (the blank is dropped), else after the characters that fit (at least
// one). A colour escape carries on to the following lines. Null (and
// *LineCount untouched) for a missing argument or no pool.
CHAR16* WrapTextToWidth(const CHAR16* Text, UINTN Width, UINT16* LineCount);
