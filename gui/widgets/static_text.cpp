// CStaticText: construction, the property rules, the text and sizing rules
// and the colour rule.
#include "gui/widgets/static_text.h"

#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/text/text_label.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/control_event.h"
#include "gui/widgets/control_value_text.h"
#include "gui/widgets/widget_property_tags.h"

namespace {

// Turns the control's value into text, gives it to a text label and lets the control's view follow
// the label's measured size where that label sizes itself. SetProperties settles the font, the
// minimum height and which dimensions are automatic, and SetValueData reads these when it runs, so
// the properties belong before the value. Pointer, focus and state changes all end in
// ApplyStateColours, which writes the text colour to the label's view and the background to the
// control's own view.
constexpr INT32 kTextSize = 20;
constexpr INT32 kLabelWidth = 300;
constexpr UINT32 kLabelTextColour = 0xFF404040;

UINT64 ReadValue(const PROPERTY_ENTRY* Entry, UINT32 Width) {
  // Starts at 0, so an entry the reader leaves unfilled counts as 0.
  UINT64 Value = 0;
  PropertyReadUnsigned(Entry, Width, &Value);
  return Value;
}

}  // namespace

CStaticText::CStaticText(CView* Parent) : CControl(Parent) {
  Label = new CTextLabel(ContentView);
  if (Label == nullptr) {
    return;
  }
  Label->Release();  // the label lives as long as its view
  Label->TextSize = GuiScaleSigned(kTextSize, GuiScaleY);
  Label->TextVAlign = kLabelAlignStart;
  CView* LabelView = Label->GetView();
  if (LabelView != nullptr) {
    LabelView->RequestLayout();
    LabelView->SetAutoHeight(TRUE);
    LabelView->SetWidth(kLabelWidth);
    LabelView->SetForegroundColour(kLabelTextColour);
  }
}

CStaticText::~CStaticText() { FreePoolAndClear(&ValueText); }

VOID CStaticText::OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (State == kControlStateDisabled || State == kControlStateHidden) {
    return;
  }
  ApplyStateColours();
  RaiseControlEvent(this, kEventTextClicked, nullptr, RaiseGuard::CallbackOnly);
}

VOID CStaticText::OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  // A repeated enter changes nothing, so neither the base class nor the colours are bothered again
  // until Hovered has been cleared.
  if (State == kControlStateDisabled || State == kControlStateHidden || Hovered == 1) {
    return;
  }
  CControl::OnPointerEnter(X, Y, Buttons, Hit);
  Hovered = 1;
  ApplyStateColours();
}

VOID CStaticText::OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  if (State == kControlStateDisabled || State == kControlStateHidden) {
    return;
  }
  CControl::OnPointerLeave(X, Y, Buttons, Hit);
  Hovered = 0;
  ApplyStateColours();
}

VOID CStaticText::OnSetFocus() {
  CControl::OnSetFocus();
  ApplyStateColours();
}

VOID CStaticText::OnKillFocus() {
  CControl::OnKillFocus();
  ApplyStateColours();
}

VOID CStaticText::OnWidthChanged() {
  if (View == nullptr || ContentView == nullptr) {
    return;
  }
  ContentView->SetWidth(View->GetWidth() - 2 * ContentInsetX);
  CView* LabelView = Label != nullptr ? Label->GetView() : nullptr;
  // A label that sizes itself keeps its measured width, which SetValueData passes on to the
  // control; one of fixed width is stretched to the content view. OnHeightChanged treats the
  // height the same way.
  if (LabelView != nullptr && !LabelView->GetAutoWidth()) {
    LabelView->SetWidth(ContentView->GetWidth());
  }
}

VOID CStaticText::OnHeightChanged() {
  if (View == nullptr || ContentView == nullptr) {
    return;
  }
  ContentView->SetHeight(View->GetHeight() - 2 * ContentInsetY);
  CView* LabelView = Label != nullptr ? Label->GetView() : nullptr;
  if (LabelView != nullptr && !LabelView->GetAutoHeight()) {
    LabelView->SetHeight(ContentView->GetHeight());
  }
}

// Needs the label and its view to exist, which SetProperties checks before its loop. Other tags
// are passed over, as the base class has already been given the whole list.
VOID CStaticText::ApplyOwnProperty(const PROPERTY_ENTRY* Entry) {
  switch (Entry->Tag) {
    case kPropLabelHAlign:
      Label->TextHAlign = static_cast<INT32>(ReadValue(Entry, 1));
      Label->GetView()->RequestLayout();
      break;
    case kPropLabelVAlign:
      Label->TextVAlign = static_cast<INT32>(ReadValue(Entry, 1));
      Label->GetView()->RequestLayout();
      break;
    case kPropMinimumHeight:
      MinimumHeight = static_cast<UINT16>(ReadValue(Entry, 2));
      break;
    default:
      break;
  }
}

VOID CStaticText::SetProperties(PROPERTY_ENTRY* List) {
  CControl::SetProperties(List);
  if (Label == nullptr || Label->GetView() == nullptr || View == nullptr) {
    return;
  }
  for (const PROPERTY_ENTRY* Entry = List; Entry != nullptr; Entry = Entry->Next) {
    // An entry of size 0 carries no value to read.
    if (Entry->Size != 0) {
      ApplyOwnProperty(Entry);
    }
  }
  CView* LabelView = Label->GetView();
  // 0 means that no size was styled, and the label keeps the scaled default from the constructor.
  if (FontSize != 0) {
    Label->TextSize = static_cast<INT32>(FontSize);
    LabelView->RequestLayout();
  }
  if (FontGuid != nullptr) {
    Label->FontGuid = FontGuid;
  }
  if (BackgroundColour != 0) {
    LabelView->SetBackgroundColour(BackgroundColour);
  } else {
    // Without a styled background the view's current one is remembered, so that ApplyStateColours
    // can bring it back after a hover or focus colour.
    BackgroundColour = View->GetBackgroundColour();
  }
  // The label follows the control's sizing mode from here on, which replaces the automatic height
  // the constructor gave it.
  LabelView->SetAutoHeight(View->GetAutoHeight());
  LabelView->SetAutoWidth(View->GetAutoWidth());
  if (!LabelView->GetAutoHeight()) {
    // At a fixed height the control's own height replaces a minimum read from the list: a view 32
    // high gets the minimum 32, and SetValueData then sets that same height again.
    MinimumHeight = static_cast<UINT16>(View->GetHeight());
  }
}

VOID CStaticText::SetValueData(VOID* Buffer, UINTN Size) {
  CControl::SetValueData(Buffer, Size);
  if (ValueData == nullptr || Label == nullptr || Label->GetView() == nullptr || View == nullptr) {
    return;
  }
  CView* LabelView = Label->GetView();
  FreePoolAndClear(&ValueText);
  ValueText = ControlValueText(this);
  // The limit of 0xFFFF is the largest length that TextLength can hold, so the cast loses nothing.
  TextLength = static_cast<UINT16>(WideStrnLen(ValueText, 0xFFFF));
  BOOLEAN HasText = TextLength != 0;
  // An empty text is not handed to the label, which keeps its last text; an automatic size drops
  // to 0 further down instead.
  if (HasText) {
    if (MinimumHeight != 0) {
      if (!LabelView->GetAutoHeight()) {
        LabelView->SetHeight(MinimumHeight);
      }
      View->SetHeight(MinimumHeight);
    }
    Label->SetText(ValueText);
  }
  if (LabelView->GetAutoHeight()) {
    // Read after SetText, so that the height belongs to the new text.
    INT32 LabelHeight = LabelView->GetHeight();
    // The margins are added only when the label alone is higher than the minimum. With margins of
    // 2, a label of 24 over a minimum of 10 gives 28, while a label of 39 under a minimum of 40
    // gives 40.
    INT32 Height = LabelHeight > MinimumHeight ? LabelHeight + 2 * ContentInsetY : MinimumHeight;
    View->SetHeight(HasText ? Height : 0);
  }
  if (LabelView->GetAutoWidth()) {
    View->SetWidth(HasText ? LabelView->GetWidth() + 2 * ContentInsetX : 0);
  }
}

VOID CStaticText::SetState(UINT32 NewState) {
  CControl::SetState(NewState);
  if (NewState != kControlStateHidden) {
    ApplyStateColours();
  }
}

CView* CStaticText::Reserved53() { return Label != nullptr ? Label->GetView() : nullptr; }

VOID CStaticText::ApplyStateColours() {
  UINT32 Text = TextColour;
  UINT32 Background = BackgroundColour;
  BOOLEAN Normal = FALSE;
  // Hovered and focused together has to be tested before either alone, or its colours would never
  // be reached.
  if (State == kControlStateDisabled) {
    Text = Colours[1];       // 315
    Background = Values[1];  // 339
  } else if (Hovered == 1 && Focused) {
    Text = Colours[3];       // 317
    Background = Values[3];  // 338
  } else if (Hovered == 1) {
    Text = Colours[2];       // 316
    Background = Values[2];  // 337
  } else if (Focused) {
    Text = Colours[0];       // 314
    Background = Values[0];  // 336
  } else {
    Normal = TRUE;
  }
  CView* LabelView = Label != nullptr ? Label->GetView() : nullptr;
  // A colour of 0 means none is set for this state, so the text keeps the one it has. An equal
  // colour is skipped too, which saves a new layout.
  if (LabelView != nullptr && Text != 0 && Text != LabelView->GetForegroundColour()) {
    LabelView->SetForegroundColour(Text);
    LabelView->RequestLayout();
  }
  // A background of 0 is accepted only in the normal state. A focused control with 0xFF0000AA can
  // so return to a transparent background, while a hover without a colour of its own leaves the
  // background alone.
  if (View != nullptr && Background != View->GetBackgroundColour() && (Background != 0 || Normal)) {
    View->SetBackgroundColour(Background);
  }
}
