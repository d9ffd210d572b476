// CSetupItemRow: sizing to its content, the focus and hover states, and
// the focus circle inside the row.
#include "gui/widgets/setup_item_row.h"

#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/view/view.h"
#include "gui/runtime/view/view_subscriber.h"
#include "gui/widgets/control_event.h"
#include "gui/widgets/flow_layout.h"
#include "gui/widgets/focus_path.h"
#include "gui/widgets/ordered_layout.h"
#include "gui/widgets/widget_property_tags.h"

namespace {

constexpr UINT32 kEventOrderRestored = 3;
constexpr UINT32 kEventIgnored = 0x9001;
constexpr UINT32 kFocusLeftMark = 3;  // the extra of the focus-left event
constexpr INT32 kMinimumForBar = 5;

// The tag's distance from kPropMetricFirst is the index into Metrics, so Tag must be one of the
// metric tags.
INT32 Metric(const CControl* Control, UINT32 Tag, float Scale) {
  return GuiScaleSigned(static_cast<INT32>(Control->Metrics[Tag - kPropMetricFirst]), Scale);
}

}  // namespace

CSetupItemRow::CSetupItemRow(CView* Parent) : CControl(Parent) {
  if (ContentView == nullptr) {
    return;
  }
  ContentView->SetClipChildren(FALSE);
  HighlightView = new CView(ContentView);
  ItemView = new CView(ContentView);
  if (HighlightView != nullptr) {
    HighlightView->SetY(kRowHighlightInset);
  }
  Layout = new CFlowLayout();
  if (ItemView != nullptr && Layout != nullptr) {
    ItemView->SetLayout(Layout);
  }
  // From here the row uses Layout without a reference of its own, so the pointer holds good only
  // while the item view keeps this layout.
  if (Layout != nullptr) {
    Layout->Release();  // the item view holds it
  }
}

CSetupItemRow::~CSetupItemRow() {
  if (HeightDelegate != nullptr) {
    HeightDelegate->Forget();
    HeightDelegate->Release();
    HeightDelegate = nullptr;
  }
}

BOOLEAN CSetupItemRow::OnKey(UINT32 Action) { return FALSE; }

CView* CSetupItemRow::Reserved53() { return ItemView; }

// --- Geometry. ----------------------------------------------------------------

VOID CSetupItemRow::OnYChanged() {
  if (HighlightView != nullptr && ContentView != nullptr) {
    HighlightView->SetY(ContentView->GetY() + kRowHighlightInset);
  }
}

VOID CSetupItemRow::OnWidthChanged() {
  if (View == nullptr || ContentView == nullptr) {
    return;
  }
  ContentView->SetWidth(View->GetWidth() - 2 * ContentInsetX);
  if (ItemView != nullptr) {
    ItemView->SetWidth(ContentView->GetWidth());
  }
  if (HighlightView != nullptr) {
    HighlightView->SetWidth(ContentView->GetWidth());
  }
}

VOID CSetupItemRow::OnHeightChanged() {
  if (View == nullptr || ContentView == nullptr || ItemView == nullptr || Layout == nullptr) {
    return;
  }
  // With automatic height the size flows outward: the layout's measured height sets the content
  // and item views. With a fixed height it flows inward, from the row's view less the margins.
  if (ItemView->GetAutoHeight()) {
    INT32 Measured = Layout->ContentHeight;
    INT32 Height = Measured == -1 ? 0 : Measured;
    // A layout that has not measured yet (-1) still leaves the row at 0.
    if (Measured != LastContentHeight || ContentView->GetHeight() != Height) {
      // Heights are written only on a difference, so a repeated call with the same measurement,
      // say 48 again with the content view already at 48, sets nothing and starts no new round of
      // size changes.
      LastContentHeight = Measured;
      ContentView->SetHeight(Height);
      ItemView->SetHeight(Height);
    }
  } else {
    ContentView->SetHeight(View->GetHeight() - 2 * ContentInsetY);
    ItemView->SetHeight(ContentView->GetHeight());
  }
  if (HighlightView == nullptr) {
    return;
  }
  INT32 Inner = ContentView->GetHeight();
  if (Inner > kMinimumForBar) {
    HighlightView->SetHeight(Inner - 2 * kRowHighlightInset);
  } else if (HighlightView->GetHeight() != 0) {
    HighlightView->SetHeight(0);
  }
}

VOID CSetupItemRow::SetProperties(PROPERTY_ENTRY* List) {
  CControl::SetProperties(List);
  if (View == nullptr || ItemView == nullptr || Layout == nullptr || ContentView == nullptr) {
    return;
  }
  for (const PROPERTY_ENTRY* Entry = List; Entry != nullptr; Entry = Entry->Next) {
    UINT64 Value = 0;
    // A missing tag or a failed read keeps the earlier FlowMode; with duplicates the last readable
    // entry wins.
    if (Entry->Tag == kPropFlowMode && PropertyReadUnsigned(Entry, 4, &Value)) {
      FlowMode = static_cast<UINT32>(Value);
    }
  }
  // Margins, gaps and mode go in before Arrange so that the layout works with the new values, and
  // OnHeightChanged comes after Arrange because it reads ContentHeight.
  Layout->SetMarginX(Metric(this, kPropLayoutMarginX, GuiScaleX));
  Layout->SetMarginY(Metric(this, kPropLayoutMarginY, GuiScaleY));
  Layout->SetGapX(Metric(this, kPropLayoutGapX, GuiScaleX));
  Layout->SetGapY(Metric(this, kPropLayoutGapY, GuiScaleY));
  Layout->Mode = FlowMode;
  Layout->Arrange(ItemView);
  if (View->GetAutoHeight()) {
    // Must precede OnHeightChanged, which chooses its branch by the item view's flag.
    ItemView->SetAutoHeight(TRUE);
    // Properties may be set repeatedly; the null test keeps the row to one subscription.
    if (HeightDelegate == nullptr) {
      HeightDelegate = new CHeightDelegate(this);
      if (HeightDelegate != nullptr) {
        ItemView->AddSubscriber(HeightDelegate, kViewNotifyLayoutRerun);
      }
    }
    OnHeightChanged();
  } else {
    ContentView->SetHeight(View->GetHeight());
    ItemView->SetHeight(View->GetHeight());
  }
}

VOID CSetupItemRow::SetState(UINT32 NewState) {
  CControl::SetState(NewState);
  if (View != nullptr) {
    View->SetVisible(NewState != kControlStateHidden);
  }
}

// --- Focus and hover. ---------------------------------------------------------

BOOLEAN CSetupItemRow::HasStateImage() const {
  return PressedImageData != nullptr || Images[1].ImageId != 0;  // 324, or 368 with 373
}

// View must not be null; OnEvent and the pointer handlers check it first. PressedImageData wins
// over Images[1] when both are set.
VOID CSetupItemRow::ShowStateImage() {
  View->SetBackgroundImageEnabled(TRUE);
  if (PressedImageData != nullptr) {
    View->SetImageById(static_cast<EFI_GUID*>(PressedImageData), 0);
  } else {
    View->SetImageById(Images[1].Guid, Images[1].ImageId);
  }
}

VOID CSetupItemRow::HideStateImage() { View->SetBackgroundImageEnabled(FALSE); }

// Moves the focus inside the row and wraps round: the search begins at the sibling beside the
// remembered child and, if that yields nothing, again from the opposite end. With the last child
// remembered, Forward has no next sibling and restarts at the first. When nothing focusable turns
// up, the focus stays put.
VOID CSetupItemRow::Circle(BOOLEAN Forward) {
  CView* Remembered = ItemView->GetActiveChild();
  CView* Found = nullptr;
  if (Remembered != nullptr) {
    CView* Start = Forward ? Remembered->GetNextSibling() : Remembered->GetPrevSibling();
    if (Start != nullptr) {
      Found = Forward ? ItemView->FindNextFocusable(Start) : ItemView->FindPrevFocusable(Start);
    }
  }
  if (Found == nullptr) {
    CView* Start = Forward ? ItemView->GetFirstChild() : ItemView->GetLastChild();
    if (Start != nullptr) {
      Found = Forward ? ItemView->FindNextFocusable(Start) : ItemView->FindPrevFocusable(Start);
    }
  }
  if (Found != nullptr) {
    GetGuiApplication()->SetFocus(Found);
  }
}

VOID CSetupItemRow::FocusIn() {
  // Called before CurrentFocusView is overwritten, because it needs the view that had the focus
  // until now.
  RememberFocusPath(View, CurrentFocusView);
  CurrentFocusView = View;
  View->SendEventToParent(kControlEventFocusIn);
  // On FALSE the method leaves at once and touches no member after the callback; RowFocused and
  // the row's look then stay as they were.
  if (!RaiseControlEvent(this, kEventFocusChanged, nullptr, RaiseGuard::CallbackOnly)) {
    return;
  }
  RowFocused = TRUE;
  if (HasStateImage()) {
    ShowStateImage();
  } else if (Values[0] != 0 && HighlightView != nullptr) {  // 336
    HighlightView->SetBackgroundColour(Values[0]);
  }
}

VOID CSetupItemRow::FocusOut() {
  View->SendEventToParent(kControlEventFocusOut);
  // The extra tells the two directions apart: a leaving focus passes a pointer to 3, an arriving
  // one passes null. It points at a local, so it is valid only during the call.
  UINT32 Left = kFocusLeftMark;
  if (!RaiseControlEvent(this, kEventFocusChanged, &Left, RaiseGuard::CallbackOnly)) {
    return;
  }
  RowFocused = FALSE;
  if (HasStateImage()) {
    HideStateImage();
  }
  if (HighlightView != nullptr) {
    HighlightView->SetBackgroundColour(0);
  }
}

VOID CSetupItemRow::PointerIn() {
  RowHovered = TRUE;
  if (HasStateImage()) {
    ShowStateImage();
  } else if (HighlightView != nullptr) {
    // Focus outranks hover: a focused row gets the focus colour Values[0], an unfocused one the
    // hover colour Values[2], or Values[0] if that is 0. With both 0 the bar is left as it is.
    if (!RowFocused && Values[2] != 0) {  // 337
      HighlightView->SetBackgroundColour(Values[2]);
    } else if (Values[0] != 0) {
      HighlightView->SetBackgroundColour(Values[0]);
    }
  }
}

VOID CSetupItemRow::PointerOut() {
  RowHovered = FALSE;
  // A focused row keeps its look when the pointer leaves; FocusOut removes it later.
  if (RowFocused) {
    return;
  }
  if (HasStateImage()) {
    HideStateImage();
  } else if (HighlightView != nullptr) {
    HighlightView->SetBackgroundColour(0);
  }
}

VOID CSetupItemRow::OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  CControl::OnPointerEnter(X, Y, Buttons, Hit);
  if (View != nullptr) {
    PointerIn();
  }
}

VOID CSetupItemRow::OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  CControl::OnPointerLeave(X, Y, Buttons, Hit);
  if (View != nullptr) {
    PointerOut();
  }
}

VOID CSetupItemRow::OnEvent(UINT32 Code) {
  if (View == nullptr || ItemView == nullptr) {
    return;
  }
  switch (Code) {
    case kEventOrderRestored: RestoreParentOrder(View); return;
    case kEventIgnored: return;
    case kControlEventNavLeft:
    case kControlEventNavRight:
      // Mode 0 leaves left and right to the parent, other modes circle. Tab circles in mode 1
      // alone, so in mode 2, say, the arrows circle while Tab goes to the parent.
      if (FlowMode == 0) {
        View->SendEventToParent(Code);
      } else {
        Circle(Code == kControlEventNavRight);
      }
      return;
    case kControlEventNavTab:
      if (FlowMode == 1) {
        Circle(TRUE);
      } else {
        View->SendEventToParent(Code);
      }
      return;
    // FocusIn and FocusOut tell the parent themselves, so nothing is sent here; the pointer codes
    // end at the row.
    case kControlEventFocusIn: FocusIn(); return;
    case kControlEventFocusOut: FocusOut(); return;
    case kControlEventPointerEnter: PointerIn(); return;
    case kControlEventPointerLeave: PointerOut(); return;
    default: View->SendEventToParent(Code); return;
  }
}
