// CVelkSetupPageContainer: tab-bar forwarding and the focus report.
#include "gui/widgets/velk_setup_page_container.h"

#include "gui/runtime/view/view.h"
#include "gui/widgets/class_tags.h"
#include "gui/widgets/control_event.h"

namespace {

// The remembered-child chain is followed at most this far.
constexpr UINT32 kMaxRememberedChain = 4096;

}  // namespace

CVelkSetupPageContainer::CVelkSetupPageContainer(CView* Parent) : CPageContainer(Parent) {
  SetClassTag(&gVelkSetupPageContainerClass);
}

// Refuses every action; Left and Right reach the tab bar through OnEvent instead.
BOOLEAN CVelkSetupPageContainer::OnKey(UINT32 Action) { return FALSE; }

// Looks only at direct children and takes the first match; returns nullptr if the frame has no tab
// bar.
CView* CVelkSetupPageContainer::FindTabBar() {
  for (CView* Child = View->GetFirstChild(); Child != nullptr; Child = Child->GetNextSibling()) {
    if (ViewListenerHasClass(Child, &gHorizontalListContainerClass)) {
      return Child;
    }
  }
  return nullptr;
}

// Follows the remembered children from the active page down to the deepest one and reports that
// view's control. Nothing is raised when the active child is not a page container, the page
// remembers no child, or the deepest view has no control.
VOID CVelkSetupPageContainer::ReportFocusedControl() {
  CView* Page = View->GetActiveChild();
  if (!ViewListenerHasClass(Page, &gPageContainerClass) || Page->GetActiveChild() == nullptr) {
    return;
  }
  CView* Deepest = Page->GetActiveChild();
  // The step limit ends the walk even if the chain loops; the view reached by then is used.
  for (UINT32 Step = 0; Deepest->GetActiveChild() != nullptr && Step < kMaxRememberedChain; Step++) {
    Deepest = Deepest->GetActiveChild();
  }
  CControl* Focused = CControl::OfView(Deepest);
  if (Focused == nullptr) {
    return;
  }
  UINT64 Context = Focused->GetEventContext();
  // The event carries the address of a local, valid only until this call returns.
  RaiseControlEvent(this, kEventPageFocus, &Context, RaiseGuard::CallbackOnly);
}

VOID CVelkSetupPageContainer::OnEvent(UINT32 Code) {
  if (IsTopLevel()) {
    return;
  }
  switch (Code) {
    case kControlEventNavLeft:
    case kControlEventNavRight: {
      CView* TabBar = FindTabBar();
      if (TabBar != nullptr) {
        // The tab bar takes 1 for left and 2 for right.
        TabBar->GetListener()->OnKey(Code == kControlEventNavLeft ? 1 : 2);
      }
      return;
    }
    case kControlEventNavTab:
      View->SendEventToParent(Code);
      return;
    case kControlEventFocusIn:
      RecordFocusIn(TRUE);
      ReportFocusedControl();
      return;
    default:
      return;
  }
}
