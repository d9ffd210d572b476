// Laying out and drawing a text block: the plain-text copy, the line count
// and height, and the draw pass with its line records, escape colours and
// caret.
#include "gui/runtime/text/text_layout.h"

#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "gui/gfx/gfx_coverage_list.h"
#include "gui/gfx/gfx_glyph_cache.h"
#include "gui/gfx/gfx_glyph_run.h"
#include "gui/gfx/gfx_text.h"
#include "gui/runtime/text/text_escape.h"
#include "gui/runtime/text/text_measure.h"

namespace {

BOOLEAN BreaksAtChars(UINT8 WrapMode) { return WrapMode == kTextWrapChars || WrapMode == kTextWrapOneLineChars; }

UINTN BreakLine(const CHAR16* Start, const CHAR16* End, const GfxTextPaint* Paint, float Width, BOOLEAN Chars) {
  return Chars ? BreakTextChars(Start, End, Paint, Width) : BreakTextWords(Start, End, Paint, Width);
}

// Lines the text breaks into within Width, at most kTextLayoutMaxLines.
UINTN CountLines(const CHAR16* Text, UINTN Length, const GfxTextPaint* Paint, float Width, BOOLEAN Chars) {
  UINTN Lines = 0;
  for (UINTN Pos = 0; Pos < Length && Lines < kTextLayoutMaxLines; Lines++) {
    UINTN Count = BreakLine(Text + Pos, Text + Length, Paint, Width, Chars);
    Pos += Count == 0 ? 1 : Count;
  }
  return Lines;
}

float LineHeight(const TEXT_LAYOUT* Layout, const GfxTextPaint* Paint) {
  return Paint->TextSize() * Layout->LineSpacingMul + Layout->LineSpacingAdd;
}

// One draw of a block: the paint copy that escapes recolour, the glyph
// cache, the working copy of the text and the walk through the source text.
struct LayoutPass {
  TEXT_LAYOUT* Layout;
  GfxCanvas* Canvas;
  const CHAR16* Text;  // as given
  CHAR16* Work;        // the copy whose tabs and line feeds become spaces
  UINTN Length;
  GfxTextPaint Pen;
  GfxGlyphCache* Cache;
  GfxFontMetrics Metrics;
  UINTN SourcePos;
  GfxGlyphRun Glyphs;  // glyphs waiting to be drawn in the current colour
  EFI_STATUS Status;
  GfxCoverageList* Record;  // when set: the runs' masks kept here, not drawn
  GfxIRect RecordBounds;    // what of them is kept

  VOID Flush() {
    if (!Glyphs.IsEmpty() && !EFI_ERROR(Status)) {
      Status = Record != nullptr ? RecordRun() : Glyphs.Draw(Canvas, Cache, Pen.Paint());
    }
    Glyphs.Reset();
  }
  EFI_STATUS RecordRun() {
    if (!GfxGlyphRun::PaintTakesMasks(Pen.Paint())) {
      return EFI_UNSUPPORTED;
    }
    GfxBitmap* Mask = nullptr;
    INT32 Left = 0;
    INT32 Top = 0;
    EFI_STATUS Result = Glyphs.BuildMask(Cache, 0, 0, RecordBounds, &Mask, &Left, &Top);
    if (EFI_ERROR(Result) || Mask == nullptr) {
      return Result;
    }
    return Record->Add(Mask, Left, Top, Pen.Color()) ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
  }
  // Skips the escapes at the source position, taking the colours they name.
  VOID SkipEscapes() {
    const CHAR16* Source = Layout->SourceText;
    if (Source == nullptr) {
      return;
    }
    const CHAR16* End = Source + Layout->SourceLength;
    TEXT_ESCAPE Escape;
    while (SourcePos < Layout->SourceLength && ReadTextEscape(Source + SourcePos, End, &Escape)) {
      SourcePos += Escape.Length;
      if (Escape.HasColour && Escape.Colour != Pen.Color()) {
        Flush();
        Pen.SetColor(Escape.Colour);
      }
    }
  }
};

// The line's characters from x = X0 on baseline Y, each advanced by its own
// width; the source text walks one unit per unit drawn. A line above the
// canvas is walked without drawing.
VOID DrawLineGlyphs(LayoutPass* P, UINTN Pos, UINTN Count, float X0, float Y) {
  BOOLEAN Visible = Y + P->Metrics.Descent + P->Metrics.Leading > 0;
  float X = X0;
  const CHAR16* End = P->Work + Pos + Count;
  for (const CHAR16* C = P->Work + Pos; C < End;) {
    P->SkipEscapes();
    UINTN Units = 1;
    UINT32 CodePoint = GfxDecodeUtf16(C, End, &Units);
    if (Visible) {
      INT64 Width = GfxMeasureText16(P->Cache, C, Units) / 65536;
      GfxGlyphMetrics Metrics;
      if (!P->Cache->GetMetrics(CodePoint, &Metrics) || !P->Glyphs.Add(CodePoint, X, Y)) {
        if (EFI_ERROR(P->Status) == FALSE) {
          P->Status = EFI_OUT_OF_RESOURCES;
        }
      }
      X += static_cast<float>(Width);
    }
    C += Units;
    P->SourcePos += Units;
  }
  P->Flush();
}

// The caret at index K of the line that starts at Pos, or at the start of
// the next line when the caret follows a recorded line's end and a line
// feed or space.
VOID DrawCaret(LayoutPass* P, UINTN Pos, float X0, float Y, float T, UINTN K) {
  TEXT_LAYOUT* L = P->Layout;
  float X = X0 + static_cast<float>(MeasureText(P->Work + Pos, P->Work + Pos + K, &P->Pen));
  UINTN Caret = L->CaretIndex;
  if (Caret > 0 && Caret <= P->Length && (P->Text[Caret - 1] == 0x0A || P->Text[Caret - 1] == u' ')) {
    for (UINTN I = 0; I <= L->LineCount && I < kTextLayoutMaxLines; I++) {
      if (L->LineEnds[I] + 1 == Caret) {
        X = X0;
        Y += T;
        break;
      }
    }
  }
  // A recorded layout keeps glyph masks only.
  EFI_STATUS Status = P->Record != nullptr ? EFI_UNSUPPORTED
                                           : P->Canvas->DrawLine(X, Y, X, Y - kTextCaretHeight, P->Pen.Paint());
  if (EFI_ERROR(Status) && !EFI_ERROR(P->Status)) {
    P->Status = Status;
  }
}

// Records the line at index LineCount (modes 0 and 1) and turns its tabs
// and carriage returns (up to its line feed) and a closing line feed into
// spaces in the working copy.
VOID RecordLine(LayoutPass* P, UINTN Pos, UINTN Count, float Y) {
  TEXT_LAYOUT* L = P->Layout;
  UINTN End = Pos + Count;
  CHAR16 Last = P->Work[End - 1];
  BOOLEAN Trim = Last == 0x0A || (Last == u' ' && End < P->Length);
  L->LineY[L->LineCount] = static_cast<float>(static_cast<INT32>(Y));
  L->LineStarts[L->LineCount] = Pos;
  L->LineEnds[L->LineCount] = End - (Trim ? 1 : 0);
  for (UINTN I = Pos; I < End && P->Work[I] != 0x0A; I++) {
    if (P->Work[I] == 0x09 || P->Work[I] == 0x0D) {
      P->Work[I] = u' ';
    }
  }
  if (Last == 0x0A) {
    P->Work[End - 1] = u' ';
  }
}

// Lays out and draws on Canvas, or records into Record (cut to
// RecordBounds) when Canvas is null.
EFI_STATUS LayOut(TEXT_LAYOUT* Layout, GfxCanvas* Canvas, GfxCoverageList* Record, const GfxIRect& RecordBounds,
                  const CHAR16* Text, UINTN Length, const GfxTextPaint* Paint);

}  // namespace

VOID InitTextLayout(TEXT_LAYOUT* Layout) {
  if (Layout == nullptr) {
    return;
  }
  MemZero(Layout, sizeof(*Layout));
  Layout->LineSpacingMul = 1.0f;
  Layout->WrapMode = kTextWrapWords;
  Layout->VAlign = kTextVAlignTop;
}

VOID FreeTextLayout(TEXT_LAYOUT* Layout) {
  if (Layout != nullptr) {
    FreePoolAndClear(&Layout->PlainText);
    Layout->PlainLength = 0;
  }
}

EFI_STATUS SetLayoutText(TEXT_LAYOUT* Layout, const CHAR16* Text, UINTN Length, const GfxTextPaint* Paint) {
  if (Layout == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  Layout->SourceText = Text;
  Layout->SourceLength = Text == nullptr ? 0 : Length;
  Layout->Paint = Paint;
  FreeTextLayout(Layout);
  if (Text == nullptr || Length == 0) {
    return EFI_SUCCESS;
  }
  // StripEscapeSequences reads up to a terminator: give it one.
  if (Length >= ~static_cast<UINTN>(0) / sizeof(CHAR16)) {
    return EFI_OUT_OF_RESOURCES;
  }
  CHAR16* Terminated = static_cast<CHAR16*>(PoolAlloc((Length + 1) * sizeof(CHAR16)));
  if (Terminated == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  MemCopy(Terminated, Text, Length * sizeof(CHAR16));
  Terminated[Length] = 0;
  Layout->PlainText = StripEscapeSequences(Terminated);
  PoolFree(Terminated);
  if (Layout->PlainText == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Layout->PlainLength = WideStrLen(Layout->PlainText);
  return EFI_SUCCESS;
}

float MeasureLayoutHeight(const TEXT_LAYOUT* Layout) {
  if (Layout == nullptr || Layout->Paint == nullptr || Layout->PlainText == nullptr) {
    return 0;
  }
  float Width = Layout->Bounds.Right - Layout->Bounds.Left;
  if (!(Width > 0)) {
    return 0;
  }
  UINTN Lines = CountLines(Layout->PlainText, Layout->PlainLength, Layout->Paint, Width,
                           Layout->WrapMode == kTextWrapChars);
  return static_cast<float>(Lines) * LineHeight(Layout, Layout->Paint);
}

EFI_STATUS DrawLayout(TEXT_LAYOUT* Layout, GfxCanvas* Canvas, const CHAR16* Text, UINTN Length,
                      const GfxTextPaint* Paint) {
  if (Canvas == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return LayOut(Layout, Canvas, nullptr, GfxIRect{0, 0, 0, 0}, Text, Length, Paint);
}

EFI_STATUS RecordLayout(TEXT_LAYOUT* Layout, const GfxIRect& Bounds, GfxCoverageList* Record, const CHAR16* Text,
                        UINTN Length, const GfxTextPaint* Paint) {
  if (Record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return LayOut(Layout, nullptr, Record, Bounds, Text, Length, Paint);
}

namespace {

EFI_STATUS LayOut(TEXT_LAYOUT* Layout, GfxCanvas* Canvas, GfxCoverageList* Record, const GfxIRect& RecordBounds,
                  const CHAR16* Text, UINTN Length, const GfxTextPaint* Paint) {
  if (Layout == nullptr || Paint == nullptr || (Text == nullptr && Length != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  float W = Layout->Bounds.Right - Layout->Bounds.Left;
  if (!(W > 0) || Length == 0) {
    return EFI_SUCCESS;
  }
  LayoutPass P = {Layout, Canvas, Text, new CHAR16[Length], Length, *Paint, nullptr, {0, 0, 0}, 0, {}, EFI_SUCCESS,
                  Record, RecordBounds};
  if (P.Work == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  P.Cache = GfxGlyphCache::Acquire(P.Pen.Typeface(), P.Pen.TextSize());
  if (P.Cache == nullptr) {
    delete[] P.Work;
    return P.Pen.Typeface() == nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
  }
  MemCopy(P.Work, Text, Length * sizeof(CHAR16));
  UINT8 Mode = Layout->WrapMode;
  BOOLEAN Chars = BreaksAtChars(Mode);
  BOOLEAN OneLine = Mode == kTextWrapOneLineWords || Mode == kTextWrapOneLineChars;
  BOOLEAN Records = Mode == kTextWrapOneLineWords || Mode == kTextWrapWords;
  float StartX = P.Pen.TextAlign() == GfxTextAlign::Center ? W / 2 : P.Pen.TextAlign() == GfxTextAlign::Right ? W : 0;
  P.Pen.GetFontMetrics(&P.Metrics);
  float T = LineHeight(Layout, &P.Pen);
  float BoxHeight = Layout->Bounds.Bottom - Layout->Bounds.Top;
  float A = T;
  if (Mode == kTextWrapWords && Layout->VAlign != kTextVAlignTop) {
    A = static_cast<float>(CountLines(P.Work, Length, &P.Pen, W, FALSE)) * T;
  }
  float Offset = Layout->VAlign == kTextVAlignCentre ? (BoxHeight - A) / 2
                 : Layout->VAlign == kTextVAlignBottom ? BoxHeight - A
                                                        : 0;
  float Y = Layout->Bounds.Top + Offset - P.Metrics.Ascent;
  float X0 = Layout->Bounds.Left + StartX;
  Layout->LineCount = 0;
  BOOLEAN CaretDrawn = FALSE;
  BOOLEAN Finished = FALSE;
  UINTN LaidOut = 0;
  for (UINTN Pos = 0;;) {
    UINTN Count = BreakLine(P.Work + Pos, P.Work + Length, &P.Pen, W, Chars);
    if (Count == 0) {
      Count = 1;
    }
    if (Records) {
      RecordLine(&P, Pos, Count, Y);
      LaidOut = Pos + Count;
    }
    DrawLineGlyphs(&P, Pos, Count, X0, Y);
    if (Layout->CaretVisible && !CaretDrawn && LaidOut >= Layout->CaretIndex && Layout->CaretIndex >= Pos) {
      DrawCaret(&P, Pos, X0, Y, T, Layout->CaretIndex - Pos);
      CaretDrawn = TRUE;
    }
    Finished = Pos + Count >= Length;
    if (OneLine || Finished) {
      break;
    }
    Pos += Count;
    Y += T;
    // The last line of the box, or of the line records.
    if (!(BoxHeight > P.Metrics.Ascent + Y) || Layout->LineCount + 1u >= kTextLayoutMaxLines) {
      break;
    }
    Layout->LineCount++;
  }
  // A closing line feed opens an empty last line (where the caret goes).
  if (Finished && Text[Length - 1] == 0x0A && Layout->LineCount + 1u < kTextLayoutMaxLines) {
    Layout->LineCount++;
    Layout->LineY[Layout->LineCount] = static_cast<float>(static_cast<INT32>(Y + T));
    Layout->LineStarts[Layout->LineCount] = Length;
    Layout->LineEnds[Layout->LineCount] = Length;
  }
  P.Cache->Release();
  delete[] P.Work;
  return P.Status;
}

}  // namespace
