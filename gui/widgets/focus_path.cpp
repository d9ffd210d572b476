// The remembered-child chain from a container to the focused view.
#include "gui/widgets/focus_path.h"

#include "gui/runtime/view/view.h"

// Walks parent links to test whether a view lies below another, and uses that test to guard the
// recording of a focus path from the focused view up to its container.
BOOLEAN IsInside(CView* View, CView* Ancestor) {
  if (View == nullptr || Ancestor == nullptr) {
    return FALSE;
  }
  for (CView* Above = View->GetParent(); Above != nullptr; Above = Above->GetParent()) {
    if (Above == Ancestor) {
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN RememberFocusPath(CView* Container, CView* Focused) {
  if (!IsInside(Focused, Container)) {
    return FALSE;
  }
  // IsInside has shown that Container is on the parent chain, so the walk ends there and GetParent
  // is not null on the way.
  for (CView* Child = Focused; Child != Container; Child = Child->GetParent()) {
    Child->GetParent()->SetActiveChild(Child);
  }
  return TRUE;
}
