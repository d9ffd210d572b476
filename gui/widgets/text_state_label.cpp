// CTextStateLabel: the text's properties and position.
#include "gui/widgets/text_state_label.h"

#include "gui/runtime/control/property_list.h"
#include "gui/runtime/text/text_label.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/view/view.h"

namespace {

// Puts a line of text over a state label's picture by driving a text label placed under the base
// view. Properties set the label's look and store the wanted position; the value supplies the text
// and applies that position. A position property therefore takes effect at the next value, not
// when it is read. State changes only show or hide the text.
constexpr INT32 kDefaultTextSize = 9;
constexpr INT32 kTextWidth = 50;
constexpr UINT32 kTextColour = 0xFFFFFFFF;

}  // namespace

CTextStateLabel::CTextStateLabel(CView* Parent) : CStateLabel(Parent) {
  // Without a base view TextLabel stays null, which the other methods test before using it.
  if (BaseView == nullptr) return;
  TextLabel = new CTextLabel(BaseView);
  if (TextLabel != nullptr) TextLabel->Release();  // the label lives as long as its view
}

VOID CTextStateLabel::SetProperties(PROPERTY_ENTRY* List) {
  CStateLabel::SetProperties(List);
  for (const PROPERTY_ENTRY* Entry = List; Entry != nullptr; Entry = Entry->Next) {
    UINT64 Value = 0;
    // The cast turns 0xFFFFFFFF into -1, the unset mark. The loop runs to the end of the list, so
    // a repeated tag's last readable entry wins.
    if (Entry->Tag == kPropTextX && PropertyReadUnsigned(Entry, 4, &Value)) TextX = static_cast<INT32>(Value);
    if (Entry->Tag == kPropTextY && PropertyReadUnsigned(Entry, 4, &Value)) TextY = static_cast<INT32>(Value);
  }
  CView* LabelView = TextLabel != nullptr ? TextLabel->GetView() : nullptr;
  if (LabelView == nullptr) return;
  if (BackgroundColour != 0) LabelView->SetBackgroundColour(BackgroundColour);
  TextLabel->TextSize = GuiScaleSigned(FontSize != 0 ? static_cast<INT32>(FontSize) : kDefaultTextSize, GuiScaleY);
  TextLabel->TextVAlign = kLabelAlignCentre;
  LabelView->SetAutoSize(TRUE);
  LabelView->SetWidth(kTextWidth);
  LabelView->SetForegroundColour(kTextColour);
}

VOID CTextStateLabel::SetValueData(VOID* Buffer, UINTN Size) {
  CControl::SetValueData(Buffer, Size);
  CView* LabelView = TextLabel != nullptr ? TextLabel->GetView() : nullptr;
  if (LabelView == nullptr) return;
  // An empty value leaves the label's earlier text in place, but the label is still positioned
  // below.
  if (ValueData != nullptr && Buffer != nullptr && Size != 0) {
    // Shown only when the text ends inside the value's bytes.
    const CHAR16* Text = static_cast<const CHAR16*>(ValueData);
    // An odd last byte is dropped. Six bytes holding "AB" and its zero give 3 characters and stop
    // at 2, so the text is set; four bytes without the zero stop at 2 of 2 and are not.
    const UINTN Chars = ValueSize / sizeof(CHAR16);
    UINTN Length = 0;
    while (Length < Chars && Text[Length] != 0) ++Length;
    if (Length < Chars) TextLabel->SetText(Text);
  }
  // One set coordinate is enough to turn centring off; the other is then used as it stands.
  if (TextX != -1 || TextY != -1) {
    LabelView->SetX(TextX);
    LabelView->SetY(TextY);
  } else if (ContentView != nullptr) {
    // Uses the label's size, so it comes after SetText. Content 103 wide and a label 40 wide give
    // 50 - 20 = 30.
    LabelView->SetX((ContentView->GetWidth() - 3) / 2 - LabelView->GetWidth() / 2);
    LabelView->SetY(ContentView->GetHeight() / 2 - LabelView->GetHeight() / 2);
  }
}

VOID CTextStateLabel::SetState(UINT32 NewState) {
  CStateLabel::SetState(NewState);
  if (TextLabel != nullptr && TextLabel->GetView() != nullptr) {
    TextLabel->GetView()->SetVisible(NewState != kControlStateHidden);
  }
}
