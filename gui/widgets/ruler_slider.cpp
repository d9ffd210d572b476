// CRulerSlider: the needles, the value text and the painted scale.
#include "gui/widgets/ruler_slider.h"

#include "engine/core/pool_memory.h"
#include "gui/gfx/gfx_canvas.h"
#include "gui/gfx/gfx_paint.h"
#include "gui/gfx/gfx_text.h"
#include "gui/gfx/gfx_text_paint.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/text/gui_font_table.h"
#include "gui/runtime/text/text_label.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/content_fit.h"
#include "gui/widgets/question_data.h"
#include "gui/widgets/typed_value.h"

namespace {

// Turns a value into a needle angle and a text, and paints a ring of ticks and labels. The angles
// come from SetProperties and the number base from SetQuestionData; SetValueData uses both at
// once, so they must be in place before the value. OnDraw and SummariseScale pass different
// visitors to the same WalkScale, so the summary counts the ticks and labels that painting
// produces.
constexpr INT32 kNeedlePivot = 100;
constexpr double kLabelPosition = 0.57;
constexpr INT32 kValueTextSize = 18;
constexpr UINT32 kValueTextColour = 0xFF404040;
constexpr float kPaintTextSize = 12.0f;
constexpr float kMiterLimit = 4.0f;
constexpr INT32 kLabelBaselineGap = 20;
// The largest 64-bit value, 18446744073709551615, has 20 digits; buffers add one character for the
// terminator.
constexpr UINTN kMaxDigits = 20;

// The decimal digits of Value without leading zeros into Text (no digit
// for 0); returns their count.
UINTN Digits(UINT64 Value, CHAR16* Text) {
  // Division yields the lowest digit first: 305 is collected as 5, 0, 3 and then copied backwards.
  CHAR16 Reversed[kMaxDigits];
  UINTN Count = 0;
  while (Value != 0 && Count < kMaxDigits) {
    Reversed[Count++] = static_cast<CHAR16>(u'0' + Value % 10);
    Value /= 10;
  }
  for (UINTN i = 0; i < Count; ++i) Text[i] = Reversed[Count - 1 - i];
  Text[Count] = 0;
  return Count;
}

// The display flags of a numeric question's holder; 0 for other holders.
UINT8 HolderDisplayFlags(const VOID* Holder) {
  if (Holder == nullptr) return 0;
  // Every holder starts with its 32-bit kind, so it can be read before the layout is known. Signed
  // and unsigned kinds of one width share a layout.
  switch (*static_cast<const UINT32*>(Holder)) {
    case 204: case 208: return static_cast<const QUESTION_DATA_NUMERIC8*>(Holder)->DisplayFlags;
    case 205: case 209: return static_cast<const QUESTION_DATA_NUMERIC16*>(Holder)->DisplayFlags;
    case 206: case 210: return static_cast<const QUESTION_DATA_NUMERIC32*>(Holder)->DisplayFlags;
    case 207: case 211: return static_cast<const QUESTION_DATA_NUMERIC64*>(Holder)->DisplayFlags;
    default: return 0;
  }
}

}  // namespace

CRulerSlider::CRulerSlider(CView* Parent) : CControl(Parent) {
  if (ContentView == nullptr) return;
  NeedleA = new CView(ContentView);  // the content view holds the creation references
  NeedleB = new CView(ContentView);
  ValueLabel = new CTextLabel(ContentView);
  if (ValueLabel == nullptr) return;
  ValueLabel->Release();  // the label lives as long as its view
  ValueLabel->TextSize = kValueTextSize;
  ValueLabel->TextHAlign = kLabelAlignCentre;
  ValueLabel->SetText(u"0");
  if (CView* LabelView = ValueLabel->GetView()) {
    LabelView->SetAutoSize(TRUE);
    LabelView->SetForegroundColour(kValueTextColour);
  }
}

CRulerSlider::~CRulerSlider() {
  // These are the copies made by ShowImageSet, which this control owns.
  FreePoolAndClear(&DialImage);
  FreePoolAndClear(&NeedleAImage);
  FreePoolAndClear(&NeedleBImage);
}

CView* CRulerSlider::Reserved53() { return View; }

VOID CRulerSlider::SetState(UINT32 NewState) { CControl::SetState(NewState); }

VOID CRulerSlider::OnWidthChanged() {
  CView* const Needles[] = {NeedleA, NeedleB};
  const INT32 Width = FitContentWidth(this, Needles, 2);
  // A negative result ends the method with pivots and label position unchanged.
  if (Width < 0) return;
  for (CView* Needle : Needles) {
    if (Needle != nullptr) Needle->SetPivotX(kNeedlePivot);
  }
  if (ValueLabel != nullptr && ValueLabel->GetView() != nullptr) {
    // The fraction is dropped: a width of 250 gives 142.
    ValueLabel->GetView()->SetX(static_cast<INT32>(Width * kLabelPosition));
  }
}

VOID CRulerSlider::OnHeightChanged() {
  CView* const Needles[] = {NeedleA, NeedleB};
  const INT32 Height = FitContentHeight(this, Needles, 2);
  if (Height < 0) return;
  for (CView* Needle : Needles) {
    if (Needle != nullptr) Needle->SetPivotY(kNeedlePivot);
  }
  if (ValueLabel != nullptr && ValueLabel->GetView() != nullptr) {
    ValueLabel->GetView()->SetY(static_cast<INT32>(Height * kLabelPosition));
  }
}

// Copies the GUID from the entry and makes it the image of Target. The old copy is given up only
// once the new one is complete, so a failed allocation or an unreadable entry keeps the current
// image. The copy is kept in Buffer even when Target is null.
VOID CRulerSlider::ShowImageSet(const PROPERTY_ENTRY* Entry, EFI_GUID** Buffer, CView* Target) {
  EFI_GUID* Copy = static_cast<EFI_GUID*>(PoolAllocZeroed(sizeof(EFI_GUID)));
  if (Copy == nullptr || !PropertyCopyField(Entry, Copy, sizeof(EFI_GUID))) {
    PoolFree(Copy);
    return;
  }
  FreePoolAndClear(Buffer);
  *Buffer = Copy;
  if (Target != nullptr) {
    Target->SetBackgroundImageEnabled(TRUE);
    Target->SetImageById(Copy, 0);
  }
}

VOID CRulerSlider::SetProperties(PROPERTY_ENTRY* List) {
  CControl::SetProperties(List);
  for (const PROPERTY_ENTRY* Entry = List; Entry != nullptr; Entry = Entry->Next) {
    UINT64 Value = 0;
    switch (Entry->Tag) {
      case kPropDialImageSet: ShowImageSet(Entry, &DialImage, View); break;
      case kPropNeedleAImageSet: ShowImageSet(Entry, &NeedleAImage, NeedleA); break;
      case kPropNeedleBImageSet: ShowImageSet(Entry, &NeedleBImage, NeedleB); break;
      case kPropStartAngle:
        // An entry that cannot be read as four bytes leaves the earlier angle in force.
        if (PropertyReadUnsigned(Entry, 4, &Value)) StartAngle = static_cast<UINT32>(Value);
        break;
      case kPropEndAngle:
        if (PropertyReadUnsigned(Entry, 4, &Value)) EndAngle = static_cast<UINT32>(Value);
        break;
      case kPropDialImagePair:
      case kPropDialImagePairId:
        if (View != nullptr) View->SetBackgroundImageEnabled(TRUE);
        break;
      default:
        break;
    }
  }
}

VOID CRulerSlider::SetQuestionData(VOID* Holder) {
  CControl::SetQuestionData(Holder);
  // The base is taken only for value kinds 110 to 113, so the value kind must be set before the
  // holder; for other kinds the earlier base stays.
  if (ValueKind >= 110 && ValueKind <= 113) DisplayBase = HolderDisplayFlags(QuestionData);
}

VOID CRulerSlider::SetValueData(VOID* Buffer, UINTN Size) {
  CControl::SetValueData(Buffer, Size);
  UINT64 V = 0;
  const UINT8* Bytes = static_cast<const UINT8*>(ValueData);
  // At most two bytes are read, the low one first: 0x2C, 0x01 gives 300. A one-byte value uses
  // just its byte, and no data gives 0.
  for (UINTN i = 0; Bytes != nullptr && i < 2 && i < ValueSize; ++i) V |= static_cast<UINT64>(Bytes[i]) << (8 * i);
  // Subtracting as doubles lets an end angle below the start give a negative span instead of
  // wrapping.
  const double Span = static_cast<double>(EndAngle) - static_cast<double>(StartAngle);
  // With angles 0 and 180, half of kFullScale gives 90 + 90 = 180. The added 90 matches the
  // quarter turn OnDraw gives the scale, so needle and ticks share one zero.
  const float Angle = static_cast<float>(Span * static_cast<double>(V) / kFullScale + StartAngle + 90.0);
  CView* const Needles[] = {NeedleA, NeedleB};
  for (CView* Needle : Needles) {
    if (Needle != nullptr) Needle->SetRotation(static_cast<INT32>(Angle));
  }
  // The text is made from V, the same number that turned the needles. It belongs to this method,
  // which frees it once the label has been set.
  CHAR16* Text = ValueToText(&V, sizeof(V), ValueKind, DisplayBase);
  if (Text != nullptr && ValueLabel != nullptr) ValueLabel->SetText(Text);
  PoolFree(Text);
}

// From the start angle to the end angle in tick steps: a major tick where
// the distance from the start is a whole number of label steps, with its
// label (the running value, which grows by 900 x label step / span) except
// for the last one of a full circle, which would sit on the first.
VOID CRulerSlider::WalkScale(CScaleVisitor* Visitor) const {
  // A tick step of zero would never advance the loop, and a label step of zero would divide by
  // zero.
  if (TickStep <= 0.0f || LabelStep <= 0.0f) return;
  const float Start = static_cast<float>(StartAngle);
  const float End = static_cast<float>(EndAngle);
  const double Span = static_cast<double>(End) - Start;
  // With a full scale of 900, a span of 270 and a label step of 30, labels are 100 apart and reach
  // 900 at the end.
  const double Increment = Span != 0.0 ? kFullScale * static_cast<double>(LabelStep) / Span : 0.0;
  double Running = 0.0;
  for (float A = Start; A <= End; A += TickStep) {
    const float D = A - Start;
    // With a label step of 10, a distance of 30 gives 3 x 10 = 30, a major tick; 35 also gives 30,
    // which differs, so it is minor.
    const BOOLEAN Major = static_cast<float>(static_cast<INT64>(D / LabelStep)) * LabelStep == D;
    Visitor->Tick(Major);
    if (Major) {
      if (!(A == End && Span == 360.0)) {
        CHAR16 Text[kMaxDigits + 1];
        const UINTN Count = Digits(static_cast<UINT64>(Running), Text);
        Visitor->Label(Text, Count);
      }
      // Added after the label, so the first major tick stands for 0.
      Running += Increment;
    }
    Visitor->Turn();
  }
}

VOID CRulerSlider::OnDraw(GfxCanvas* Canvas) {
  CWidget::OnDraw(Canvas);
  if (Canvas == nullptr || View == nullptr) return;
  class CDrawScale : public CScaleVisitor {
   public:
    CDrawScale(const CRulerSlider& Dial, GfxCanvas* Canvas, INT32 W, INT32 H)
        : Dial(Dial), Canvas(Canvas), W(W), H(H), Y0(H * (1.0f - Dial.TickRadiusRatio) * 0.5f) {
      Line.SetAntiAlias(TRUE);
      Line.SetColor(0xFF000000);
      Line.SetStyle(GfxPaintStyle::Stroke);
      Line.SetStrokeMiter(kMiterLimit);
      Text.Paint().SetAntiAlias(TRUE);
      Text.SetTextSize(kPaintTextSize);
      Text.SetTypeface(FindGuiFont(Dial.FontGuid));
    }
    VOID Tick(BOOLEAN Major) override {
      const INT32 Width = Major ? Dial.MajorTickWidth : Dial.MinorTickWidth;
      // A negative width keeps the stroke width already set on the paint.
      if (Width >= 0) Line.SetStrokeWidth(static_cast<float>(Width));
      Line.SetColor(Major ? Dial.MajorTickColour : Dial.MinorTickColour);
      const float X = static_cast<float>(W / 2);
      // Each tick is drawn at the same spot, top centre; the turns of the canvas spread them round
      // the dial.
      Canvas->DrawLine(X, Y0, X, Y0 + (Major ? Dial.MajorTickLength : Dial.MinorTickLength), Line);
    }
    VOID Label(const CHAR16* Chars, UINTN Count) override {
      if (Dial.LabelTextSize > 0) Text.SetTextSize(static_cast<float>(Dial.LabelTextSize));
      Text.SetColor(Dial.LabelColour);
      // The text width is estimated at half the text size per character: three digits at size 12
      // take 18, so on a dial 200 wide the label starts at 91.
      const UINT32 Half = static_cast<UINT32>(Dial.LabelTextSize * static_cast<INT32>(Count) / 2);
      const UINT32 X = (static_cast<UINT32>(W) - Half) / 2;
      GfxDrawText(Canvas, Chars, Count, static_cast<float>(X), Y0 + Dial.MajorTickLength + kLabelBaselineGap, Text);
    }
    VOID Turn() override { Canvas->RotateAbout(Dial.TickStep, static_cast<float>(W / 2), static_cast<float>(H / 2)); }

   private:
    const CRulerSlider& Dial;
    GfxCanvas* Canvas;
    INT32 W, H;
    float Y0;
    GfxPaint Line;
    GfxTextPaint Text;
  };
  const INT32 W = View->GetWidth();
  const INT32 H = View->GetHeight();
  // The turns add up in the canvas, so they are undone by Restore before anything else is drawn.
  Canvas->Save();
  Canvas->RotateAbout(90.0f, static_cast<float>(W / 2), static_cast<float>(H / 2));
  Canvas->RotateAbout(static_cast<float>(StartAngle), static_cast<float>(W / 2), static_cast<float>(H / 2));
  CDrawScale Drawer(*this, Canvas, W, H);
  WalkScale(&Drawer);
  Canvas->Restore();
}

VOID CRulerSlider::SummariseScale(SCALE_SUMMARY* Summary) const {
  class CCount : public CScaleVisitor {
   public:
    explicit CCount(SCALE_SUMMARY* S) : S(S) {}
    VOID Tick(BOOLEAN Major) override {
      ++S->Ticks;
      if (Major) ++S->Majors;
    }
    VOID Label(const CHAR16* Chars, UINTN Count) override {
      // The comma depends on the number of labels, not on the text so far, because the label for 0
      // is empty: 0, 100, 200 becomes ",100,200".
      if (LabelCount++ != 0) Put(u',');
      for (UINTN i = 0; i < Count; ++i) Put(Chars[i]);
    }
    VOID Turn() override {}

   private:
    VOID Put(CHAR16 C) {
      // One place is kept for the terminator; characters beyond that are dropped while ticks and
      // majors are still counted.
      if (Used + 1 >= sizeof(S->Labels) / sizeof(CHAR16)) return;
      S->Labels[Used++] = C;
      S->Labels[Used] = 0;
    }
    SCALE_SUMMARY* S;
    UINTN Used = 0;
    UINTN LabelCount = 0;
  };
  if (Summary == nullptr) return;
  // Clearing first starts the counts at 0 and leaves Labels an empty string when no label is
  // visited.
  MemZero(Summary, sizeof(*Summary));
  CCount Counter(Summary);
  WalkScale(&Counter);
}
