// The widget factory: see widget_factory.h.
#include "setup/widget_factory.h"

#include "gui/runtime/control/control.h"
#include "gui/runtime/view/root_window.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/button.h"
#include "gui/widgets/check_box.h"
#include "gui/widgets/clock_display.h"
#include "gui/widgets/date_edit.h"
#include "gui/widgets/edit_box.h"
#include "gui/widgets/horizontal_list_container.h"
#include "gui/widgets/list_box.h"
#include "gui/widgets/list_item_button.h"
#include "gui/widgets/mini_chart.h"
#include "gui/widgets/page_container.h"
#include "gui/widgets/popup_selector.h"
#include "gui/widgets/separator.h"
#include "gui/widgets/setup_item_row.h"
#include "gui/widgets/slider.h"
#include "gui/widgets/sliding_page_container.h"
#include "gui/widgets/state_label.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/time_edit.h"
#include "gui/widgets/toggle_switch.h"
#include "gui/widgets/velk_setup_page_container.h"
#include "gui/widgets/vertical_list_container.h"

namespace {

// The view has no parent to hold a reference, so the creation reference is left in place and
// passes to the caller.
CView* MakePlainView() {
  CView* View = new CView(nullptr);
  if (View == nullptr) {
    return nullptr;
  }
  CRootWindow* Root = GetRootWindow();
  // Without a root window the view is still returned, with the size its constructor gave it.
  if (Root != nullptr) {
    View->SetWidth(static_cast<INT32>(Root->GetScreenWidth()));
    View->SetHeight(static_cast<INT32>(Root->GetScreenHeight()));
  }
  return View;
}

// Makes the widget for every kind that has a CControl class. A kind added here must also be added
// to SetupFactoryKnowsKind, or SetupNodeCreateWidget turns it away before this switch is reached.
CControl* MakeControl(UINT32 Kind, CView* Parent) {
  switch (Kind) {
    case kKindStaticText:
      return new CStaticText(Parent);
    case kKindButton:
      return new CButton(Parent);
    case kKindSlider:
      return new CSlider(Parent);
    case kKindStateLabel:
      return new CStateLabel(Parent);
    case kKindCheckBox:
      return new CCheckBox(Parent);
    case kKindPopupSelector:
      return new CPopupSelector(Parent);
    case kKindDateEdit:
      return new CDateEdit(Parent);
    case kKindTimeEdit:
      return new CTimeEdit(Parent);
    case kKindListBox:
      return new CListBox(Parent);
    case kKindEditBox:
      return new CEditBox(Parent);
    case kKindToggleSwitch:
      return new CToggleSwitch(Parent);
    case kKindListItemButton:
      return new CListItemButton(Parent);
    case kKindClock:
      return new CClockDisplay(Parent);
    case kKindMiniChart:
      return new CMiniChart(Parent);
    case kKindSeparator:
      return new CSeparator(Parent);
    case kKindPageContainer:
      return new CPageContainer(Parent);
    case kKindVerticalList:
      return new CVerticalListContainer(Parent);
    case kKindHorizontalList:
      return new CHorizontalListContainer(Parent);
    case kKindItemRow:
      return new CSetupItemRow(Parent);
    case kKindSlidingPage:
      return new CSlidingPageContainer(Parent);
    case kKindSetupPage:
      return new CVelkSetupPageContainer(Parent);
    default:
      // kKindPlainView also ends here: its view is made by MakePlainView and is not returned as a
      // CControl.
      return nullptr;
  }
}

}  // namespace

// The list must match the cases of MakeControl plus kKindPlainView. A kind listed only here would
// be reported as known, yet creating it would give null.
BOOLEAN SetupFactoryKnowsKind(UINT32 Kind) {
  switch (Kind) {
    case kKindPlainView:
    case kKindStaticText:
    case kKindButton:
    case kKindSlider:
    case kKindStateLabel:
    case kKindCheckBox:
    case kKindPopupSelector:
    case kKindDateEdit:
    case kKindTimeEdit:
    case kKindListBox:
    case kKindEditBox:
    case kKindToggleSwitch:
    case kKindListItemButton:
    case kKindClock:
    case kKindMiniChart:
    case kKindSeparator:
    case kKindPageContainer:
    case kKindVerticalList:
    case kKindHorizontalList:
    case kKindItemRow:
    case kKindSlidingPage:
    case kKindSetupPage:
      return TRUE;
    default:
      return FALSE;
  }
}

// The result is untyped, so the caller has to cast it back by Node->Kind: to CView for
// kKindPlainView, to CControl for the rest. Ownership differs in the same way: the plain view is
// the caller's to release, while a control is only borrowed from the view tree.
VOID* SetupNodeCreateWidget(SETUP_NODE* Node, CView* Parent) {
  if (Node == nullptr) {
    return nullptr;
  }
  // Handled before the parent check because a plain view needs no parent; one that is passed is
  // ignored.
  if (Node->Kind == kKindPlainView) {
    return MakePlainView();
  }
  // Refusing here means that nothing is allocated for an unknown kind or a control without a
  // parent.
  if (Parent == nullptr || !SetupFactoryKnowsKind(Node->Kind)) {
    return nullptr;
  }
  CControl* Widget = MakeControl(Node->Kind, Parent);
  // Also guards the Release below, which needs an object to work on.
  if (Widget == nullptr) {
    return nullptr;
  }
  // The view tree keeps the other reference.
  Widget->Release();
  // After the release the pointer stays valid only as long as the view tree holds its reference,
  // so a caller that keeps it longer needs a reference of its own.
  return Widget;
}
