// CSlidingPageContainer: navigation that never leaves the dialog.
#include "gui/widgets/sliding_page_container.h"

#include "gui/runtime/view/view.h"

// Turns navigation events into a focus search that may wrap round, and calls neither the base
// handler nor the parent, so a search that finds nothing simply ends the event.
VOID CSlidingPageContainer::OnEvent(UINT32 Code) {
  if (View == nullptr) {
    return;
  }
  switch (Code) {
    case kControlEventNavLeft:
    case kControlEventNavUp:
    case kControlEventNavRight:
    case kControlEventNavDown:
    case kControlEventNavTab: {
      BOOLEAN Forward = Code != kControlEventNavLeft && Code != kControlEventNavUp;
      CView* Found = SearchFocus(Forward, TRUE, TRUE);
      if (Found != nullptr) {
        Focus(Found);
      }
      return;
    }
    case kControlEventFocusIn:
      RecordFocusIn(TRUE);
      return;
    default:
      return;
  }
}
