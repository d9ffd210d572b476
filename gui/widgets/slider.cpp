// CSlider: construction, geometry and the bar rule.
#include "gui/widgets/slider.h"

#include "gui/runtime/view/view.h"

namespace {

// Draws a gauge from two views: the control's own view, painted white, is the frame, and a bar
// under the content view is widened in proportion to a value. The size handlers fit the content
// view and the bar to the control, and SetValueData computes the bar's width afresh from the
// control's current width. Both forms of SetValueData end in the one that takes a full scale.
constexpr UINT32 kFrameColour = 0xFFFFFFFF;
constexpr UINT32 kDefaultFullScale = 100;
constexpr UINT64 kMaxPercent = 100;

// The first 32 bits of a value of Size bytes, little-endian.
UINT32 First32(const VOID* Buffer, UINTN Size) {
  const UINT8* Bytes = static_cast<const UINT8*>(Buffer);
  UINT32 Value = 0;
  // Stops at Size, so a short value is read without touching bytes past its end: the two bytes 2C
  // 01 give 0x012C, which is 300.
  for (UINTN i = 0; i < 4 && i < Size; ++i) Value |= static_cast<UINT32>(Bytes[i]) << (8 * i);
  return Value;
}

}  // namespace

CSlider::CSlider(CView* Parent) : CControl(Parent) {
  if (ContentView != nullptr) {
    Bar = new CView(ContentView);  // the content view holds its creation reference
    if (Bar != nullptr) {
      Bar->SetWidth(2);
      Bar->SetX(1);
      Bar->SetY(1);
      Bar->SetVisible(TRUE);
    }
  }
  if (View != nullptr) View->SetBackgroundColour(kFrameColour);
}

VOID CSlider::OnWidthChanged() {
  if (View == nullptr || ContentView == nullptr) return;
  ContentView->SetWidth(View->GetWidth() - 2 * ContentInsetX);
  if (Bar != nullptr) Bar->SetWidth(ContentView->GetWidth() - 1);
}

VOID CSlider::OnHeightChanged() {
  if (View == nullptr || ContentView == nullptr) return;
  ContentView->SetHeight(View->GetHeight() - 2 * ContentInsetY);
  if (Bar != nullptr) Bar->SetHeight(ContentView->GetHeight() - 2);
}

VOID CSlider::SetProperties(PROPERTY_ENTRY* List) {
  CControl::SetProperties(List);
  if (BackgroundColour != 0 && Bar != nullptr) Bar->SetBackgroundColour(BackgroundColour);
}

VOID CSlider::SetValueData(VOID* Buffer, UINTN Size) { SetValueData(Buffer, Size, kDefaultFullScale); }

VOID CSlider::SetValueData(VOID* Buffer, UINTN Size, UINT32 FullScale) {
  CControl::SetValueData(Buffer, Size);
  if (ValueData == nullptr || Bar == nullptr || View == nullptr) return;
  const UINT64 Scale = FullScale == 0 ? kDefaultFullScale : FullScale;
  // A value of 150 on a scale of 200 gives 75 percent, and a view 202 wide has a track of 200, so
  // the bar becomes 150 wide. A value of 50,000,000 times 100 would already overflow 32 bits.
  UINT64 Percent = static_cast<UINT64>(First32(ValueData, ValueSize)) * 100 / Scale;
  if (Percent > kMaxPercent) Percent = kMaxPercent;
  const INT32 Track = View->GetWidth() - 2;
  Bar->SetVisible(TRUE);
  // A view narrower than the frame's two pixels has a negative track, which would turn into a huge
  // number when cast to unsigned.
  Bar->SetWidth(Track > 0 ? static_cast<INT32>(static_cast<UINT64>(Track) * Percent / 100) : 0);
  Bar->SetBackgroundColour(kBarColour);
}

VOID CSlider::SetState(UINT32 NewState) { CControl::SetState(NewState); }

CView* CSlider::Reserved53() { return View; }
