// CTextLabel: construction, the text copy with the automatic sizing of the
// view, and the drawing of shadow, text and caret in the render pass.
#include "gui/runtime/text/text_label.h"

#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "gui/gfx/gfx_canvas.h"
#include "gui/gfx/gfx_glyph_run.h"
#include "gui/gfx/gfx_mask_filter.h"
#include "gui/runtime/text/gui_font_table.h"
#include "gui/runtime/text/text_measure.h"
#include "gui/runtime/view/object_view.h"
#include "gui/runtime/view/view.h"

namespace {

// A blur given by its radius in pixels, as the drawing library converts it.
float SigmaForRadius(INT32 Radius) { return Radius > 0 ? 0.57735f * static_cast<float>(Radius) + 0.5f : 0.0f; }

GfxBlurStyle BlurStyleOf(INT32 Style) {
  switch (Style) {
    case 1:
      return GfxBlurStyle::Solid;
    case 2:
      return GfxBlurStyle::Outer;
    case 3:
      return GfxBlurStyle::Inner;
    default:
      return GfxBlurStyle::Normal;
  }
}

VOID SetBlur(GfxTextPaint* Paint, INT32 Radius, GfxBlurStyle Style) {
  GfxMaskFilter* Blur = GfxMaskFilter::CreateBlur(SigmaForRadius(Radius), Style);
  Paint->Paint().SetMaskFilter(Blur);
  if (Blur != nullptr) {
    Blur->Release();
  }
}

// Step of the vertical alignment shared by the text and its shadow: the
// layout aligns to the top or centres its lines, or the box is moved so
// that the block ends at its bottom.
VOID AlignVertically(TEXT_LAYOUT* Layout, INT32 TextVAlign, GfxRect* Box) {
  Layout->VAlign = TextVAlign == kLabelAlignCentre ? kTextVAlignCentre : kTextVAlignTop;
  if (TextVAlign == kLabelAlignEnd) {
    Layout->Bounds = *Box;
    Box->Top = Box->Bottom - MeasureLayoutHeight(Layout);
  }
}

INT32 Truncate(float Value) {
  if (!(Value > -2147483648.0f)) {
    return 0;
  }
  return Value >= 2147483647.0f ? 0x7FFFFFFF : static_cast<INT32>(Value);
}

}  // namespace

CTextLabel::CTextLabel(CView* Parent) {
  InitTextLayout(&Layout);
  CreateObjectView(this, Parent);
  if (View != nullptr) {
    View->SetDirectPaint(this, this);
  }
}

CTextLabel::~CTextLabel() {
  FreeTextLayout(&Layout);
  FreePoolAndClear(&Text);
}

UINT8 CTextLabel::WrapMode() const {
  if (Wrap) {
    return BreakAtWords ? kTextWrapWords : kTextWrapChars;
  }
  return BreakAtWords ? kTextWrapOneLineWords : kTextWrapOneLineChars;
}

VOID CTextLabel::PrepareMeasuringPaint(GfxTextPaint* Measure) const {
  Measure->Paint().SetAntiAlias(TRUE);
  Measure->Paint().SetStyle(GfxPaintStyle::Fill);
  if (TextSize > 0) {
    Measure->SetTextSize(static_cast<float>(TextSize));
  }
  Measure->SetTypeface(FindGuiFont(FontGuid));
}

EFI_STATUS CTextLabel::SetText(const CHAR16* NewText) {
  UINTN Length = WideStrLen(NewText);
  if (Length == 0 && TextLength == 0) {
    return EFI_SUCCESS;
  }
  CHAR16* Copy = nullptr;
  if (Length != 0) {
    if (Length > 0x7FFFFFFF) {
      return EFI_OUT_OF_RESOURCES;
    }
    Copy = DuplicateWideString(NewText);
    if (Copy == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  FreePoolAndClear(&Text);
  Text = Copy;
  TextLength = static_cast<INT32>(Length);
  TextVersion++;
  SetLayoutText(&Layout, Text, Length, &Paint);
  AutoSizeView();
  if (View != nullptr) {
    View->RequestLayout();
  }
  return EFI_SUCCESS;
}

// Steps 3 to 5 of the text setter: the view's size from the measured text.
VOID CTextLabel::AutoSizeView() {
  if (View == nullptr) {
    return;
  }
  CView* Parent = View->GetParent();
  BOOLEAN Auto = View->GetAutoSize();
  BOOLEAN AutoHeight = View->GetAutoHeight();
  if (!Auto && !AutoHeight && !View->GetAutoWidth()) {
    return;
  }
  // Sizing against the parent needs one: without it the view keeps its size.
  if (Auto && Parent == nullptr) {
    return;
  }
  GfxTextPaint Measure;
  PrepareMeasuringPaint(&Measure);
  INT32 Glow = View->GetBoxGlow() ? 2 * ShadowMargin : 0;
  INT32 ParentHeight = Parent != nullptr ? Parent->GetHeight() : 0;
  float Left = static_cast<float>(OffsetX + PaddingX);
  float Top = static_cast<float>(PaddingY);
  TEXT_LAYOUT Temporary;
  InitTextLayout(&Temporary);
  TEXT_LAYOUT* Target = (Auto || AutoHeight) ? &Layout : &Temporary;
  if (Auto || AutoHeight) {
    Target->VAlign = kTextVAlignBottom;
    Target->LineSpacingMul = LineSpacingMul;
    Target->LineSpacingAdd = LineSpacingAdd;
    if (!Auto) {
      Target->WrapMode = WrapMode();
    }
  }
  SetLayoutText(Target, Text, static_cast<UINTN>(TextLength), &Measure);
  float BoxWidth = Auto ? static_cast<float>(Parent->GetWidth() - 2 * PaddingX - InsetRight)
                        : static_cast<float>(View->GetWidth() - InsetRight);
  Target->Bounds = GfxRect::MakeXywh(Left, Top, BoxWidth, static_cast<float>(ParentHeight - 2 * PaddingY));
  const CHAR16* Plain = Target->PlainText;
  INT32 Width = Truncate(static_cast<float>(2 * PaddingX) +
                         static_cast<float>(MeasureText(Plain, Plain + Target->PlainLength, &Measure)) -
                         static_cast<float>(InsetRight)) + Glow;
  INT32 Height = Truncate(MeasureLayoutHeight(Target) + static_cast<float>(2 * PaddingY) + 4.0f) + Glow;
  if (Auto) {
    View->SetHeight(Height);
    View->SetWidth(Width);
  } else if (AutoHeight) {
    View->SetHeight(Height);
  } else {
    View->SetWidth(Width);
  }
  // The measuring paint ends here; the layout goes back to the label's.
  Layout.Paint = &Paint;
  FreeTextLayout(&Temporary);
}

// Step 3 of the draw: the label's paint for the text.
VOID CTextLabel::SetUpTextPaint() {
  Paint.Paint().SetAntiAlias(TRUE);
  if (BlurText) {
    SetBlur(&Paint, BlurRadius, BlurStyleOf(View->GetGlowBlurStyle()));
  } else {
    Paint.Paint().SetMaskFilter(nullptr);
  }
  Paint.SetTypeface(FindGuiFont(FontGuid));
  Paint.Paint().SetStyle(GfxPaintStyle::Fill);
  if (TextSize > 0) {
    Paint.SetTextSize(static_cast<float>(TextSize));
  }
  Paint.SetColor(View->GetForegroundColour());
}

VOID CTextLabel::DrawEmptyCaret(GfxCanvas* Target) {
  GfxFontMetrics Metrics;
  Paint.GetFontMetrics(&Metrics);
  float X = static_cast<float>(OffsetX + PaddingX);
  float Y = static_cast<float>(PaddingY) - Metrics.Ascent;
  Target->DrawLine(X, Y, X, Y - kTextCaretHeight, Paint.Paint());
}

VOID CTextLabel::DrawShadow(GfxCanvas* Target, const GfxRect& Box) {
  GfxTextPaint Shadow;
  Shadow.Paint().SetAntiAlias(TRUE);
  SetBlur(&Shadow, ShadowMargin - 2, GfxBlurStyle::Normal);
  Shadow.SetColor(ShadowColour);
  Shadow.SetTextSize(Paint.TextSize());
  Shadow.SetTypeface(Paint.Typeface());
  float Shift = static_cast<float>(ShadowMargin - 2);
  GfxRect Moved = GfxRect::Make(Box.Left + Shift, Box.Top + Shift, Box.Right + Shift, Box.Bottom + Shift);
  TEXT_LAYOUT Temporary;
  InitTextLayout(&Temporary);
  Temporary.LineSpacingMul = LineSpacingMul;
  Temporary.LineSpacingAdd = LineSpacingAdd;
  Temporary.WrapMode = Wrap ? kTextWrapWords : kTextWrapOneLineWords;
  Temporary.CaretVisible = CaretVisible;
  Temporary.CaretIndex = CaretIndex;
  SetLayoutText(&Temporary, Text, static_cast<UINTN>(TextLength), &Shadow);
  AlignVertically(&Temporary, TextVAlign, &Moved);
  Temporary.Bounds = Moved;
  DrawLayout(&Temporary, Target, Temporary.PlainText, static_cast<UINTN>(Temporary.PlainLength), &Shadow);
  FreeTextLayout(&Temporary);
}

VOID CTextLabel::OnDraw(GfxCanvas* Target) {
  if (Target == nullptr || View == nullptr) {
    return;
  }
  Canvas = Target;
  SetUpTextPaint();
  if (TextLength == 0) {
    if (CaretVisible) {
      DrawEmptyCaret(Target);
    }
    return;
  }
  LayOutText(Target, nullptr);
}

// Steps 4 to 7 of the draw: the text box, the shadow, the layout and the
// text, drawn on Target, or recorded into Record (without a shadow) when
// Target is null.
EFI_STATUS CTextLabel::LayOutText(GfxCanvas* Target, GfxCoverageList* Record) {
  INT32 ViewWidth = View->GetWidth();
  float Left = static_cast<float>(OffsetX + PaddingX);
  GfxRect Box = GfxRect::Make(Left, static_cast<float>(PaddingY),
                              Left + static_cast<float>(ViewWidth - 2 * PaddingX - InsetRight),
                              static_cast<float>(View->GetHeight() - PaddingY));
  if (Target != nullptr && View->GetBoxGlow()) {
    GfxRect ShadowBox = Box;
    DrawShadow(Target, ShadowBox);
  }
  DrawnSpacingMul = LineSpacingMul;
  DrawnSpacingAdd = LineSpacingAdd;
  Layout.LineSpacingMul = LineSpacingMul;
  Layout.LineSpacingAdd = LineSpacingAdd;
  Layout.WrapMode = WrapMode();
  SetLayoutText(&Layout, Text, static_cast<UINTN>(TextLength), &Paint);
  AlignVertically(&Layout, TextVAlign, &Box);
  if (TextHAlign == kLabelAlignCentre || TextHAlign == kLabelAlignEnd) {
    const CHAR16* Plain = Layout.PlainText;
    float W = static_cast<float>(MeasureText(Plain, Plain + Layout.PlainLength, &Paint));
    Box.Left = TextHAlign == kLabelAlignCentre ? static_cast<float>(ViewWidth / 2) - W / 2
                                               : static_cast<float>(ViewWidth) - W;
  }
  TextBox = Box;
  Layout.CaretVisible = CaretVisible;
  Layout.CaretIndex = CaretIndex;
  Layout.Bounds = Box;
  if (Target == nullptr) {
    return RecordLayout(&Layout, GfxIRect{0, 0, ViewWidth, View->GetHeight()}, Record, Layout.PlainText,
                        static_cast<UINTN>(Layout.PlainLength), &Paint);
  }
  return DrawLayout(&Layout, Target, Layout.PlainText, static_cast<UINTN>(Layout.PlainLength), &Paint);
}

// The surface's drawing made ready for the paint pass: text without a
// shadow, a blur or a caret, whose runs all come from glyph masks, laid
// out again only when what it was laid out from changes.
BOOLEAN CTextLabel::RenderDirect() {
  if (View == nullptr) {
    return FALSE;
  }
  SetUpTextPaint();
  if (BlurText || CaretVisible || View->GetBoxGlow() || !GfxGlyphRun::PaintTakesMasks(Paint.Paint())) {
    Runs.Drop();
    return FALSE;
  }
  TEXT_RUN_KEY Key;
  const GfxTypeface* Face = Paint.Typeface();
  Key.TextVersion = TextVersion;
  Key.TypefaceSerial = Face != nullptr ? Face->Serial() : 0;
  Key.TextSize = Paint.TextSize();
  Key.Colour = Paint.Color();
  Key.Align = static_cast<UINT8>(Paint.TextAlign());
  Key.WrapMode = WrapMode();
  Key.Width = View->GetWidth();
  Key.Height = View->GetHeight();
  Key.PaddingX = PaddingX;
  Key.PaddingY = PaddingY;
  Key.OffsetX = OffsetX;
  Key.InsetRight = InsetRight;
  Key.VAlign = TextVAlign;
  Key.HAlign = TextHAlign;
  Key.LineSpacingMul = LineSpacingMul;
  Key.LineSpacingAdd = LineSpacingAdd;
  if (Runs.Holds(Key)) {
    return TRUE;
  }
  GfxCoverageList* Record = Runs.Begin();
  // Runs drawn over each other blend in their order: only apart do they
  // give the surface's pixels when laid straight on the target.
  if (TextLength > 0 && (EFI_ERROR(LayOutText(nullptr, Record)) || Record->AnyOverlap())) {
    Runs.Drop();
    return FALSE;
  }
  Runs.Keep(Key);
  return TRUE;
}

VOID CTextLabel::PaintDirect(GfxCanvas* Target, INT32 Dx, INT32 Dy, const GfxIRect& Within) {
  if (Target != nullptr) {
    Runs.Runs().Draw(Target, Dx, Dy, Within);
  }
}
