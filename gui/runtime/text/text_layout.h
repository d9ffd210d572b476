// TEXT_LAYOUT: the layout of one block of UTF-16 text in a box: its lines
// broken at words or characters, aligned vertically, spaced by the text
// size times a factor plus an addend, coloured by inline escapes and drawn
// with an optional caret. At most kTextLayoutMaxLines lines are laid out
// and recorded.
#pragma once

#include "gui/gfx/gfx_canvas.h"
#include "gui/gfx/gfx_coverage_list.h"
#include "gui/gfx/gfx_text_paint.h"

constexpr UINTN kTextLayoutMaxLines = 50;

// WrapMode values.
enum : UINT8 {
  kTextWrapOneLineWords = 0,  // one line, cut at a word
  kTextWrapWords = 1,         // lines broken at words
  kTextWrapOneLineChars = 2,  // one line, cut at a character
  kTextWrapChars = 3,         // lines broken at characters
};

// VAlign values.
enum : UINT8 { kTextVAlignTop = 0, kTextVAlignCentre = 1, kTextVAlignBottom = 2 };

// Height of the caret line in pixels, up from the baseline.
constexpr float kTextCaretHeight = 16.0f;

struct TEXT_LAYOUT {
  GfxRect Bounds;  // the text box in the target canvas
  float LineSpacingMul;  // line height = text size * LineSpacingMul + LineSpacingAdd
  float LineSpacingAdd;
  UINT8 WrapMode;
  UINT8 VAlign;
  CHAR16* PlainText;   // the text without its escapes; owned, terminated
  UINT64 PlainLength;  // its length in UTF-16 units
  const CHAR16* SourceText;  // the text as given, escapes included; not owned
  UINT64 SourceLength;
  const GfxTextPaint* Paint;  // for measuring and drawing; not owned
  UINT8 CaretVisible;
  UINT16 CaretIndex;  // caret position in PlainText
  UINT16 LineCount;   // index of the last line laid out by the last draw
  UINT64 LineEnds[kTextLayoutMaxLines];    // per line: end index in PlainText
  UINT64 LineStarts[kTextLayoutMaxLines];  // per line: start index in PlainText
  float LineY[kTextLayoutMaxLines];        // per line: baseline y, a whole number
};

// The defaults: line spacing 1.0 and 0, wrap mode 1, top alignment, caret
// off, no text, no paint, an empty box.
VOID InitTextLayout(TEXT_LAYOUT* Layout);
// Frees the plain text (the layout may be used again afterwards).
VOID FreeTextLayout(TEXT_LAYOUT* Layout);

// Keeps Text, Length and Paint as the source and the paint, and replaces
// the plain text by a copy of the first Length units of Text without their
// colour escapes.
// @retval EFI_SUCCESS           stored (a null or empty text leaves no plain text)
// @retval EFI_INVALID_PARAMETER Layout is null
// @retval EFI_OUT_OF_RESOURCES  no memory for the copy: no plain text, PlainLength 0
EFI_STATUS SetLayoutText(TEXT_LAYOUT* Layout, const CHAR16* Text, UINTN Length, const GfxTextPaint* Paint);

// Height of the block: the number of lines the plain text breaks into
// (at characters in wrap mode 3, at words otherwise; at most
// kTextLayoutMaxLines) times the line height. 0 for a box without width, no
// paint or no plain text.
float MeasureLayoutHeight(const TEXT_LAYOUT* Layout);

// Lays out the Length units of Text in the layout's box and draws them with
// Paint (colour escapes of the source text recolour what follows them),
// recording the lines; the caret is drawn when visible. Text is not changed.
// @retval EFI_SUCCESS           drawn (also when there is nothing to draw)
// @retval EFI_INVALID_PARAMETER Layout, Canvas or Paint is null, or Text is null with a length
// @retval EFI_OUT_OF_RESOURCES  no working memory
EFI_STATUS DrawLayout(TEXT_LAYOUT* Layout, GfxCanvas* Canvas, const CHAR16* Text, UINTN Length,
                      const GfxTextPaint* Paint);

// As DrawLayout on a canvas that neither moves nor scales and whose clip is
// Bounds, except that each run of one colour is added to Record (its
// glyph masks added up into one, with its place and colour) instead of
// being drawn: GfxCoverageList::Draw later lays the same pixels. The lines
// are recorded in Layout as DrawLayout records them.
// @retval EFI_SUCCESS           recorded (also when there is nothing to draw)
// @retval EFI_UNSUPPORTED       part of it is no glyph mask (a caret, a paint
//                               the masks do not serve, a glyph without one):
//                               what Record holds is to be dropped
// @retval EFI_INVALID_PARAMETER Layout, Record or Paint is null, or Text is null with a length
// @retval EFI_OUT_OF_RESOURCES  no working memory
EFI_STATUS RecordLayout(TEXT_LAYOUT* Layout, const GfxIRect& Bounds, GfxCoverageList* Record, const CHAR16* Text,
                        UINTN Length, const GfxTextPaint* Paint);
