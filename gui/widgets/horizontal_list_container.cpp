// CHorizontalListContainer: horizontal key navigation with its scrolling.
#include "gui/widgets/horizontal_list_container.h"

#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/class_tags.h"
#include "gui/widgets/focus_path.h"
#include "gui/widgets/key_actions.h"
#include "gui/widgets/scroll_bar.h"
#include "gui/widgets/widget_property_tags.h"

namespace {

}  // namespace

CHorizontalListContainer::CHorizontalListContainer(CView* Parent)
    : CListContainer(Parent, &gHorizontalListContainerClass, kScrollBarHorizontal, 0) {}

// The base reads the whole list first, then the same list is walked for the two flags. A tag that
// is absent leaves its flag as it was, and of two equal tags the later one wins.
VOID CHorizontalListContainer::SetProperties(PROPERTY_ENTRY* List) {
  CListContainer::SetProperties(List);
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
}

// Absolute coordinates, so that the edges can be compared with a child's GetAbsX however far the
// content is scrolled.
INT32 CHorizontalListContainer::ViewportLeft() { return ContentView->GetAbsX(); }
INT32 CHorizontalListContainer::ViewportRight() { return ContentView->GetAbsX() + ContentView->GetWidth(); }

// Moves the focus one child on or back from the remembered one. TRUE means that a child was found
// and focused; FALSE leaves focus and scrolling untouched.
BOOLEAN CHorizontalListContainer::Step(BOOLEAN Forward) {
  CView* Tab = GetRemembered();
  CView* Found = nullptr;
  if (Tab != nullptr) {
    // The search begins at the sibling, not at the remembered child, which would otherwise be a
    // candidate itself.
    CView* Start = Forward ? Tab->GetNextSibling() : Tab->GetPrevSibling();
    if (Start != nullptr) {
      Found = Forward ? ListContent->FindNextFocusable(Start) : ListContent->FindPrevFocusable(Start);
    }
  }
  BOOLEAN Wrapped = FALSE;
  if (Found == nullptr) {
    // Also reached when no child is remembered yet: with StopAtEnds set nothing is focused then,
    // otherwise the search begins at the first or last child.
    if (StopAtEnds) {
      // Only the start hands the move on, so that a container further out can take the focus to
      // the left; at the other end the key just goes unused.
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
      ScrollChildIntoView(ListContent, Found, ContentView, Margin(GuiScaleX), 1, 1);
    } else if (!CheckLeft && Found->GetAbsX() + Found->GetWidth() > ViewportRight()) {
      ScrollChildIntoView(ListContent, Found, ContentView, Margin(GuiScaleX), 1, 2);
    }
  }
  GetGuiApplication()->SetFocus(Found);
  // Enter is sent after SetFocus, so the child is already focused when it acts. Home and End do
  // not come through here and therefore do not activate.
  if (ActivateOnFocus && Found->GetListener() != nullptr) {
    Found->GetListener()->OnKey(kActionEnter);
  }
  return TRUE;
}

BOOLEAN CHorizontalListContainer::OnKey(UINT32 Action) {
  // Step and the viewport helpers use these three views without checking them, so this test has to
  // come first.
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
      // The outcome is judged by Target alone: it stays null when there is nothing to go to, and
      // the key is then reported as unused.
      FocusNavigate(6, &Target);
      if (Target == nullptr) {
        return FALSE;
      }
      GetGuiApplication()->SetFocus(Target);
      // Scrolls to the first child rather than to the focused one, so that leading children that
      // cannot take the focus come into view too.
      CView* First = ListContent->GetFirstChild();
      if (First != nullptr && First->GetAbsX() < ViewportLeft()) {
        ScrollChildIntoView(ListContent, First, ContentView, Margin(GuiScaleX), 1, 1);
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
        ScrollChildIntoView(ListContent, Target, ContentView, Margin(GuiScaleX), 1, 2);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// Left and right events from below become key moves and go no further, even if the move fails; at
// the start with StopAtEnds, Step itself sends the left event on. Focus-in is recorded and also
// ends here, while other codes are passed up unchanged.
VOID CHorizontalListContainer::OnEvent(UINT32 Code) {
  if (View == nullptr) {
    return;
  }
  switch (Code) {
    case kControlEventNavLeft: OnKey(kActionLeft); return;
    case kControlEventNavRight: OnKey(kActionRight); return;
    case kControlEventFocusIn:
      RecordFocusIn();
      return;
    default:
      View->SendEventToParent(Code);
      return;
  }
}
