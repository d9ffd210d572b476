// CTextLabel: the graphical object that shows a UTF-16 text in its own view:
// it sizes the view to the text when the view asks for automatic size, and
// draws the text into the view's surface in the render pass with inner
// margins, alignment, word or character wrapping, an optional blurred drop
// shadow, an optional blur of the text itself, colour escapes and a caret.
// Plain text (no shadow, blur or caret) needs no surface: the render pass
// records its runs' glyph masks, laid out again only when the text, font,
// size, colour or box change, and the paint pass lays them straight into
// the target.
#pragma once

#include "gui/gfx/gfx_text_paint.h"
#include "gui/runtime/text/text_layout.h"
#include "gui/runtime/text/text_run_cache.h"
#include "gui/runtime/view/gui_object.h"
#include "gui/runtime/view/view_direct_paint.h"

// Alignment values of TextVAlign and TextHAlign.
enum : INT32 { kLabelAlignStart = 0, kLabelAlignCentre = 1, kLabelAlignEnd = 2 };

class CTextLabel : public CGuiObject, public CViewDirectPaint {
 public:
  // The label's view under Parent (the label its listener, the parent told
  // of the new child) with the defaults below; RefCount 2.
  explicit CTextLabel(CView* Parent);
  ~CTextLabel() override;

  VOID OnDraw(GfxCanvas* Canvas) override;
  BOOLEAN RenderDirect() override;
  VOID PaintDirect(GfxCanvas* Canvas, INT32 Dx, INT32 Dy, const GfxIRect& Within) override;
  VOID ReleaseDirect() override { Runs.Drop(); }

  /**
    Takes a copy of Text (up to its terminator; null is the empty text),
    sizes the view to it when the view has AutoSize, AutoHeight or
    AutoWidth, and requests a render of the view. An empty text given to a
    label without text changes nothing.

    @retval EFI_SUCCESS          the text is the label's
    @retval EFI_OUT_OF_RESOURCES no memory for the copy; the old text stays
  **/
  EFI_STATUS SetText(const CHAR16* Text);
  const CHAR16* GetText() const { return Text; }

  // The layout wrap mode the two flags give.
  UINT8 WrapMode() const;

  // Settings that widgets write directly (the constructor's defaults).
  INT32 TextSize = 18;        // pixels; 0 or less keeps the paint's own size
  INT32 PaddingX = 0;         // inner margins of the text box
  INT32 PaddingY = 0;
  BOOLEAN BlurText = FALSE;   // draw the text through a blur
  INT32 BlurRadius = 0;
  INT32 TextVAlign = kLabelAlignCentre;
  INT32 TextHAlign = kLabelAlignStart;
  BOOLEAN Wrap = TRUE;          // several lines
  BOOLEAN BreakAtWords = TRUE;  // at words rather than at characters
  float LineSpacingMul = 1.0f;  // line height = text size * mul + add
  float LineSpacingAdd = 4.0f;
  INT32 ShadowMargin = 4;       // shadow offset and blur, and extra size
  INT32 InsetRight = 0;         // taken off the text box's width
  INT32 OffsetX = 0;            // added to the text box's left edge
  UINT32 ShadowColour = 0xFF000000;
  const CHAR8* FontName = "Helvetica";  // not used to choose the typeface
  const EFI_GUID* FontGuid = nullptr;   // entry of the font table, or null
  BOOLEAN CaretVisible = FALSE;
  UINT16 CaretIndex = 0;

  // State of the last draw.
  GfxCanvas* Canvas = nullptr;
  GfxTextPaint Paint;
  GfxRect TextBox = {0, 0, 0, 0};
  TEXT_LAYOUT Layout;
  float DrawnSpacingMul = 0;
  float DrawnSpacingAdd = 0;
  // The text as the paint pass draws it (see RenderDirect).
  CTextRunCache Runs;

 private:
  VOID AutoSizeView();
  VOID PrepareMeasuringPaint(GfxTextPaint* Measure) const;
  VOID SetUpTextPaint();
  VOID DrawShadow(GfxCanvas* Target, const GfxRect& Box);
  VOID DrawEmptyCaret(GfxCanvas* Target);
  EFI_STATUS LayOutText(GfxCanvas* Target, GfxCoverageList* Record);

  CHAR16* Text = nullptr;  // owned copy
  INT32 TextLength = 0;
  UINT32 TextVersion = 0;  // counts the texts set
};
