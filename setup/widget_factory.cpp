// The widget factory: see widget_factory.h.
#include "setup/widget_factory.h"

#include "gui/runtime/control/control.h"
#include "gui/runtime/view/root_window.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/button.h"
#include "gui/widgets/list_item_button.h"
#include "gui/widgets/static_text.h"

namespace {

CView* MakePlainView() {
  CView* View = new CView(nullptr);
  if (View == nullptr) {
    return nullptr;
  }
  CRootWindow* Root = GetRootWindow();
  if (Root != nullptr) {
    View->SetWidth(static_cast<INT32>(Root->GetScreenWidth()));
    View->SetHeight(static_cast<INT32>(Root->GetScreenHeight()));
  }
  return View;
}

CControl* MakeControl(UINT32 Kind, CView* Parent) {
  switch (Kind) {
    case kKindStaticText:
      return new CStaticText(Parent);
    case kKindButton:
      return new CButton(Parent);
    case kKindListItemButton:
      return new CListItemButton(Parent);
    default:
      return nullptr;
  }
}

}  // namespace

BOOLEAN SetupFactoryKnowsKind(UINT32 Kind) {
  switch (Kind) {
    case kKindPlainView:
    case kKindStaticText:
    case kKindButton:
    case kKindListItemButton:
      return TRUE;
    default:
      return FALSE;
  }
}

VOID* SetupNodeCreateWidget(SETUP_NODE* Node, CView* Parent) {
  if (Node == nullptr) {
    return nullptr;
  }
  if (Node->Kind == kKindPlainView) {
    return MakePlainView();
  }
  if (Parent == nullptr || !SetupFactoryKnowsKind(Node->Kind)) {
    return nullptr;
  }
  CControl* Widget = MakeControl(Node->Kind, Parent);
  if (Widget == nullptr) {
    return nullptr;
  }
  // The view tree keeps the other reference.
  Widget->Release();
  return Widget;
}
