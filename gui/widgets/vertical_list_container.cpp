// CVerticalListContainer: vertical key navigation with its scrolling, the
// events of its children and its sizing.
#include "gui/widgets/vertical_list_container.h"

#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/class_tags.h"
#include "gui/widgets/focus_path.h"
#include "gui/widgets/linear_layout.h"
#include "gui/widgets/key_actions.h"
#include "gui/widgets/ordered_layout.h"
#include "gui/widgets/scroll_bar.h"

namespace {

// Handled in OnEvent by restoring the order of the view and requesting a new layout.
constexpr UINT32 kEventOrderRestored = 3;

VOID Focus(CView* Target) { GetGuiApplication()->SetFocus(Target); }

}  // namespace

CVerticalListContainer::CVerticalListContainer(CView* Parent)
    : CListContainer(Parent, &gVerticalListContainerClass, kScrollBarVertical, 1) {}

// Both edges are screen coordinates, to be compared with GetAbsY of a child. The scroll position
// is a different measure: ListContent's own Y, 0 at the top and negative once scrolled down.
INT32 CVerticalListContainer::ViewportTop() { return ContentView->GetAbsY(); }
INT32 CVerticalListContainer::ViewportBottom() { return ContentView->GetAbsY() + ContentView->GetHeight(); }


// --- Keys. --------------------------------------------------------------------

BOOLEAN CVerticalListContainer::OnKey(UINT32 Action) {
  // The key helpers below use both views without checking them, so each way into them has to pass
  // this test first. OnEvent makes the same test.
  if (ListContent == nullptr || ContentView == nullptr) {
    return FALSE;
  }
  switch (Action) {
    case kActionUp: return Up();
    case kActionDown: return Down();
    case kActionPageUp: return PageUp();
    case kActionPageDown: return PageDown();
    case kActionHome: return Home();
    case kActionEnd: return End(TRUE);
    case kActionEndQuiet: return End(FALSE);
    default: return FALSE;
  }
}

// The search starts at the sibling before the remembered row, so other focusable views inside the
// current row are skipped. With nothing focusable above, Home takes over and brings the first
// visible child into view, even one that cannot take the focus.
BOOLEAN CVerticalListContainer::Up() {
  CView* Row = GetRemembered();
  if (Row == nullptr) {
    return TRUE;
  }
  CView* Found = Row->GetPrevSibling() != nullptr ? ListContent->FindPrevFocusable(Row->GetPrevSibling()) : nullptr;
  if (Found == nullptr) {
    Home();
    return TRUE;
  }
  if (IsInside(Found, ListContent) && Found->GetAbsY() < ViewportTop()) {
    ScrollChildIntoView(ListContent, Found, ContentView, Margin(GuiScaleY), 0, 1);
  }
  Focus(Found);
  return FALSE;
}

// Mirrors Up: the search starts at the next sibling, and End takes over when nothing focusable
// follows.
BOOLEAN CVerticalListContainer::Down() {
  CView* Row = GetRemembered();
  if (Row == nullptr) {
    return TRUE;
  }
  CView* Found = Row->GetNextSibling() != nullptr ? ListContent->FindNextFocusable(Row->GetNextSibling()) : nullptr;
  if (Found == nullptr) {
    End(TRUE);
    return TRUE;
  }
  // Only a view cut off at the bottom needs scrolling. With the viewport from 240 to 540, a row at
  // 530 of height 34 ends at 564 and is scrolled; one at 500 ends at 534 and stays. The last
  // argument picks the edge to align with: 1 is the top, 2 the bottom.
  if (IsInside(Found, ListContent) && Found->GetAbsY() + Found->GetHeight() > ViewportBottom()) {
    ScrollChildIntoView(ListContent, Found, ContentView, Margin(GuiScaleY), 0, 2);
  }
  Focus(Found);
  return TRUE;
}

VOID CVerticalListContainer::FocusFirstInside() {
  INT32 Top = ViewportTop();
  INT32 Bottom = ViewportBottom();
  for (CView* Child = ListContent->GetFirstChild(); Child != nullptr; Child = Child->GetNextSibling()) {
    // The search may run past Child into later rows, so it is the target's own position that is
    // tested, not the child's. If no target qualifies, the focus stays where it was.
    CView* Target = ListContent->FindNextFocusable(Child);
    if (Target != nullptr && Target->GetAbsY() > Top && Target->GetAbsY() < Bottom) {
      Focus(Target);
      return;
    }
  }
}

// Moves the content down by up to one viewport height, less the visible part of a row cut by the
// top edge, so that this row ends at the bottom of the new page.
BOOLEAN CVerticalListContainer::PageUp() {
  INT32 Height = ContentView->GetHeight();
  if (ListContent->GetHeight() < Height) {
    return TRUE;
  }
  INT32 Top = ViewportTop();
  INT64 D = Height;
  for (CView* Child = ListContent->GetFirstChild(); Child != nullptr; Child = Child->GetNextSibling()) {
    INT32 ChildTop = Child->GetAbsY();
    // Children stack downwards, so no later child can cross the top edge.
    if (ChildTop >= Top) {
      break;
    }
    if (ChildTop + Child->GetHeight() > Top) {
      // With a height of 300 and a 34 high row starting 10 above the top, 24 of it is visible: D =
      // 300 + 10 - 34 = 276, which puts the row's end exactly on the viewport's bottom.
      D = D + Top - ChildTop - Child->GetHeight();  // the part below the top is seen already
    }
  }
  INT32 Y = ListContent->GetY();
  if (Y != 0) {
    // -Y is the distance left to the top of the content. At Y = -120 a D of 276 is cut to 120 and
    // the content stops at 0. The 64-bit type keeps the negation and the sums from overflowing.
    INT64 Move = D < -static_cast<INT64>(Y) ? D : -static_cast<INT64>(Y);
    if (Move > 0) {
      ListContent->SetY(static_cast<INT32>(Y + Move));
      // Has to follow SetY, because it chooses by the positions on the screen after the move.
      FocusFirstInside();
    }
  }
  return TRUE;
}

BOOLEAN CVerticalListContainer::PageDown() {
  INT32 Height = ContentView->GetHeight();
  INT32 ContentHeight = ListContent->GetHeight();
  if (ContentHeight < Height) {
    return TRUE;
  }
  INT32 Top = ViewportTop();
  INT32 Bottom = ViewportBottom();
  INT64 D = Height;
  for (CView* Child = ListContent->GetFirstChild(); Child != nullptr; Child = Child->GetNextSibling()) {
    INT32 ChildTop = Child->GetAbsY();
    if (ChildTop > Bottom) {
      break;
    }
    if (ChildTop < Bottom && ChildTop + Child->GetHeight() > Bottom) {
      // With Top 240, Bottom 540 and a row from 530 to 564, D is 290 instead of 300, so the cut
      // row moves to the viewport's top and is shown whole.
      D = ChildTop - Top;  // the straddling child starts the next page
      break;
    }
  }
  // The content's bottom never rises above the viewport's bottom.
  INT64 Below = static_cast<INT64>(ContentHeight) + ListContent->GetY() - Height;
  // Below is the content still hidden under the viewport. A content of 502 at Y = -100 in a
  // viewport of 300 leaves 102, so a D of 290 becomes 102. At the end it is 0, and neither the
  // content nor the focus moves.
  if (D > Below) {
    D = Below;
  }
  if (D > 0) {
    ListContent->SetY(static_cast<INT32>(ListContent->GetY() - D));
    FocusFirstInside();
  }
  return TRUE;
}

BOOLEAN CVerticalListContainer::Home() {
  CView* First = ListContent->GetFirstChild();
  while (First != nullptr && !First->GetVisible()) {
    First = First->GetNextSibling();
  }
  if (First == nullptr) {
    return TRUE;
  }
  if (ListContent->GetHeight() > ContentView->GetHeight()) {
    // Scrolls to the first visible child rather than to the focus target, so that leading rows
    // that cannot take the focus are shown too.
    ScrollChildIntoView(ListContent, First, ContentView, Margin(GuiScaleX), 0, 1);
  }
  CView* Target = ListContent->FindNextFocusable(First);
  if (Target != nullptr) {
    Focus(Target);
  }
  return TRUE;
}

// Scrolls to the last visible child, then looks backwards from it for a focusable view. The
// scrolling happens whether or not the focus is taken.
BOOLEAN CVerticalListContainer::End(BOOLEAN TakeFocus) {
  CView* Last = ListContent->GetLastChild();
  while (Last != nullptr && !Last->GetVisible()) {
    Last = Last->GetPrevSibling();
  }
  if (Last == nullptr) {
    return TRUE;
  }
  if (ListContent->GetHeight() > ContentView->GetHeight()) {
    ScrollChildIntoView(ListContent, Last, ContentView, Margin(GuiScaleX), 0, 2);
  }
  CView* Target = ListContent->FindPrevFocusable(Last);
  if (Target == nullptr) {
    return TRUE;
  }
  if (TakeFocus) {
    Focus(Target);
  } else {
    // The target gets a focus notification and its matching loss, in that order, while the
    // application's focus is left alone.
    Target->FireSetFocus();
    Target->FireKillFocus();
  }
  return TRUE;
}

// --- Events. ------------------------------------------------------------------

VOID CVerticalListContainer::KeepFocusedVisible() {
  CView* Focused = CurrentFocusView;
  if (!IsInside(Focused, ListContent)) {
    return;
  }
  INT32 Inset = Margin(GuiScaleY);
  // The bottom is tested first, so a view that sticks out at both ends is aligned with the bottom
  // edge.
  if (Focused->GetAbsY() + Focused->GetHeight() > ViewportBottom()) {
    JumpChildIntoView(ListContent, Focused, ContentView, Inset, 2);
  } else if (Focused->GetAbsY() < ViewportTop()) {
    JumpChildIntoView(ListContent, Focused, ContentView, Inset, 1);
  }
}

// Navigation events are turned into key actions and their result is dropped, so a key and its
// event share one path. Focus-out ends here; codes without a case go on to the parent.
VOID CVerticalListContainer::OnEvent(UINT32 Code) {
  if (View == nullptr || ListContent == nullptr || ContentView == nullptr) {
    return;
  }
  switch (Code) {
    case kEventOrderRestored:
      // The order comes first, so that the requested layout stacks the children in their restored
      // order.
      RestoreParentOrder(View);
      View->RequestLayout();
      return;
    case kControlEventNavUp: OnKey(kActionUp); return;
    case kControlEventNavDown: OnKey(kActionDown); return;
    case kControlEventNavPageUp: OnKey(kActionPageUp); return;
    case kControlEventNavPageDown: OnKey(kActionPageDown); return;
    case kControlEventNavHome: OnKey(kActionHome); return;
    case kControlEventNavEnd: OnKey(kActionEnd); return;
    case kControlEventChildNotify: KeepFocusedVisible(); return;
    case kControlEventFocusIn:
      RecordFocusIn();
      return;
    case kControlEventFocusOut:
      return;
    default:
      View->SendEventToParent(Code);
      return;
  }
}
