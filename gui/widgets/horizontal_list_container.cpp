// CHorizontalListContainer: horizontal key navigation with its scrolling.
#include "gui/widgets/horizontal_list_container.h"

#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/class_tags.h"
#include "gui/widgets/focus_path.h"
#include "gui/widgets/list_container_support.h"
#include "gui/widgets/scroll_bar.h"
#include "gui/widgets/widget_property_tags.h"

namespace {

enum : UINT32 {
  kActionLeft = 1,
  kActionRight = 2,
  kActionUp = 3,
  kActionDown = 4,
  kActionEnter = 9,
  kActionHome = 18,
  kActionEnd = 19,
};

constexpr UINT32 kMetricSpacing = 347 - 340;

}  // namespace

CHorizontalListContainer::CHorizontalListContainer(CView* Parent) : CControl(Parent) {
  SetClassTag(&gHorizontalListContainerClass);
  LIST_PARTS Parts = BuildListParts(this, kScrollBarHorizontal, 0);
  ScrollBar = Parts.ScrollBar;
  ListContent = Parts.Content;
  Layout = Parts.Layout;
}

CView* CHorizontalListContainer::Reserved53() { return ListContent; }

CView* CHorizontalListContainer::GetRememberedTab() const {
  return ListContent != nullptr ? ListContent->GetActiveChild() : nullptr;
}

VOID CHorizontalListContainer::OnWidthChanged() { SizeListWidth(this, {ScrollBar, ListContent, Layout}); }
VOID CHorizontalListContainer::OnHeightChanged() { SizeListHeight(this, {ScrollBar, ListContent, Layout}); }

VOID CHorizontalListContainer::SetProperties(PROPERTY_ENTRY* List) {
  CControl::SetProperties(List);
  for (const PROPERTY_ENTRY* Entry = List; Entry != nullptr; Entry = Entry->Next) {
    UINT64 Value = 0;
    if (!PropertyReadUnsigned(Entry, 1, &Value)) {
      continue;
    }
    if (Entry->Tag == kPropActivateOnFocusList) {
      ActivateOnFocus = Value != 0;
    } else if (Entry->Tag == kPropStopAtEnds) {
      StopAtEnds = Value != 0;
    }
  }
  ApplyListMetrics(this, {ScrollBar, ListContent, Layout});
}

INT32 CHorizontalListContainer::ViewportLeft() { return ContentView->GetAbsX(); }
INT32 CHorizontalListContainer::ViewportRight() { return ContentView->GetAbsX() + ContentView->GetWidth(); }
INT32 CHorizontalListContainer::Margin() const {
  return GuiScaleSigned(static_cast<INT32>(Metrics[kMetricSpacing]), GuiScaleX);
}

BOOLEAN CHorizontalListContainer::Step(BOOLEAN Forward) {
  CView* Tab = GetRememberedTab();
  CView* Found = nullptr;
  if (Tab != nullptr) {
    CView* Start = Forward ? Tab->GetNextSibling() : Tab->GetPrevSibling();
    if (Start != nullptr) {
      Found = Forward ? ListContent->FindNextFocusable(Start) : ListContent->FindPrevFocusable(Start);
    }
  }
  BOOLEAN Wrapped = FALSE;
  if (Found == nullptr) {
    if (StopAtEnds) {
      if (!Forward) {
        View->SendEventToParent(kControlEventNavLeft);
      }
      return FALSE;
    }
    CView* Start = Forward ? ListContent->GetFirstChild() : ListContent->GetLastChild();
    if (Start == nullptr) {
      return FALSE;
    }
    Found = Forward ? ListContent->FindNextFocusable(Start) : ListContent->FindPrevFocusable(Start);
    if (Found == nullptr) {
      return FALSE;
    }
    Wrapped = TRUE;
  }
  if (IsInside(Found, ListContent)) {
    // Toward the start (or wrapped to the first): its left edge; toward the
    // end (or wrapped to the last): its right edge.
    BOOLEAN CheckLeft = Forward == Wrapped;
    if (CheckLeft && Found->GetAbsX() < ViewportLeft()) {
      ScrollChildIntoView(ListContent, Found, ContentView, Margin(), 1, 1);
    } else if (!CheckLeft && Found->GetAbsX() + Found->GetWidth() > ViewportRight()) {
      ScrollChildIntoView(ListContent, Found, ContentView, Margin(), 1, 2);
    }
  }
  GetGuiApplication()->SetFocus(Found);
  if (ActivateOnFocus && Found->GetListener() != nullptr) {
    Found->GetListener()->OnKey(kActionEnter);
  }
  return TRUE;
}

BOOLEAN CHorizontalListContainer::OnKey(UINT32 Action) {
  if (ListContent == nullptr || ContentView == nullptr || View == nullptr) {
    return FALSE;
  }
  CView* Target = nullptr;
  switch (Action) {
    case kActionLeft:
    case kActionUp:
      return Step(FALSE);
    case kActionRight:
    case kActionDown:
      return Step(TRUE);
    case kActionHome: {
      FocusNavigate(6, &Target);
      if (Target == nullptr) {
        return FALSE;
      }
      GetGuiApplication()->SetFocus(Target);
      CView* First = ListContent->GetFirstChild();
      if (First != nullptr && First->GetAbsX() < ViewportLeft()) {
        ScrollChildIntoView(ListContent, First, ContentView, Margin(), 1, 1);
      }
      return TRUE;
    }
    case kActionEnd:
      FocusNavigate(5, &Target);
      if (Target == nullptr) {
        return FALSE;
      }
      GetGuiApplication()->SetFocus(Target);
      if (IsInside(Target, ListContent) && Target->GetAbsX() + Target->GetWidth() > ViewportRight()) {
        ScrollChildIntoView(ListContent, Target, ContentView, Margin(), 1, 2);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

VOID CHorizontalListContainer::OnEvent(UINT32 Code) {
  if (View == nullptr) {
    return;
  }
  switch (Code) {
    case kControlEventNavLeft: OnKey(kActionLeft); return;
    case kControlEventNavRight: OnKey(kActionRight); return;
    case kControlEventFocusIn:
      RememberFocusPath(View, CurrentFocusView);
      CurrentFocusView = View;
      View->SendEventToParent(Code);
      View->UpdateActiveMark();
      return;
    default:
      View->SendEventToParent(Code);
      return;
  }
}
