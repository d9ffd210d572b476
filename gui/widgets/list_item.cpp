// CListItem: a list box row bound to a click delegate.
#include "gui/widgets/list_item.h"

#include "gui/runtime/text/text_label.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/click_delegate.h"

namespace {

// Sets up a list row as a static text and turns a click into a call on the delegate it is bound
// to. OnClick ignores its coordinates and goes straight to Activate, which passes the stored index
// to the target. BindInvokeTarget gives the row one counted reference, which the next binding or
// the destructor releases. SetProperties relies on the label existing, because the final width
// goes to the label's own view.
constexpr INT32 kRowTextInset = 10;
constexpr UINT32 kRowTextColour = 0xFFFFFFFF;

}  // namespace

CListItem::CListItem(CView* Parent, INT32 Width) : CStaticText(Parent) {
  if (View != nullptr) {
    View->SetX(0);
    View->SetY(0);
    View->SetWidth(Width);
    View->SetHeight(0);
  }
  if (ContentView != nullptr) {
    ContentView->SetAlignMarginX(0);
    ContentView->SetAlignMarginY(0);
  }
  if (Label != nullptr) {
    Label->BreakAtWords = FALSE;
    Label->PaddingX = kRowTextInset;
    if (Label->GetView() != nullptr) {
      Label->GetView()->SetForegroundColour(kRowTextColour);
    }
  }
  if (View != nullptr) {
    View->SetHitTestable(TRUE);
    View->SetFocusable(TRUE);
  }
}

CListItem::~CListItem() {
  if (InvokeTarget != nullptr) {
    InvokeTarget->Release();
    InvokeTarget = nullptr;
  }
}

VOID CListItem::OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) { Activate(); }

VOID CListItem::OnSetFocus() {
  Focused = TRUE;
  ApplyStateColours();
}

VOID CListItem::Activate() {
  CClickDelegate* Target = InvokeTarget;
  if (Target == nullptr) {
    return;
  }
  // The handler may destroy this row (and its reference on the target):
  // hold the target for the call and touch nothing of the row after it.
  Target->AddRef();
  Target->Invoke(Index, 0, 0);
  Target->Release();
}

VOID CListItem::SetProperties(PROPERTY_ENTRY* List) {
  // The base runs first, so the auto-height and width set below override what the list gave the
  // label's view.
  CStaticText::SetProperties(List);
  CView* LabelView = Label != nullptr ? Label->GetView() : nullptr;
  if (LabelView == nullptr || View == nullptr) {
    return;
  }
  LabelView->SetAutoHeight(TRUE);
  if (View->GetParent() != nullptr) {
    LabelView->SetWidth(View->GetParent()->GetWidth());
  }
}

CView* CListItem::Reserved53() { return nullptr; }

CClickDelegate* CListItem::BindInvokeTarget(CClickDelegate* Target, UINT32 NewIndex) {
  // The new target is referenced before the old one is released. If both are the same object and
  // the row holds its last reference, the reverse order would destroy it before it is stored
  // again.
  if (Target != nullptr) {
    Target->AddRef();
  }
  if (InvokeTarget != nullptr) {
    InvokeTarget->Release();
  }
  InvokeTarget = Target;
  Index = NewIndex;
  return Target;
}
