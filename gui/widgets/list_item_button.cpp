// CListItemButton: a list item that raises its own activate event.
#include "gui/widgets/list_item_button.h"

#include "gui/runtime/view/view.h"
#include "gui/widgets/click_delegate.h"
#include "gui/widgets/key_actions.h"

namespace {


INT32 WidthOf(CView* Parent) { return Parent != nullptr ? Parent->GetWidth() : 0; }

}  // namespace

CListItemButton::CListItemButton(CView* Parent) : CListItem(Parent, WidthOf(Parent)) {
  CClickDelegate* Delegate = new CActivateEventDelegate(this);
  if (Delegate != nullptr) {
    BindInvokeTarget(Delegate, 0);
    Delegate->Release();  // the item holds the only reference
  }
}

BOOLEAN CListItemButton::OnKey(UINT32 Action) {
  if (Action == kActionEnter) {
    Activate();
    return TRUE;
  }
  if (Action == kActionTab) {
    return FALSE;
  }
  return CControl::OnKey(Action);
}

VOID CListItemButton::OnSetFocus() {
  Focused = TRUE;
  CControl::OnSetFocus();
  ApplyStateColours();
}
