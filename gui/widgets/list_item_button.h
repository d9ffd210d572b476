// CListItemButton: a list item that stands alone on a page and acts as a
// button: Enter or a click raises the activate event (code 9) to its owner
// through a click delegate of its own.
#pragma once

#include "gui/widgets/list_item.h"

class CListItemButton : public CListItem {
 public:
  // A list item as wide as Parent, bound to its own activate-event
  // delegate with index 0.
  explicit CListItemButton(CView* Parent);

  // Enter activates (used); Tab is left to the parents; other keys are the
  // navigation keys of the control.
  BOOLEAN OnKey(UINT32 Action) override;
  // Focused, the control's focus event and focused view, the colours.
  VOID OnSetFocus() override;
};
