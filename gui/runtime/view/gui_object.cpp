// CGuiObject: default listener behaviour (pointer events bubble to the
// parent view), the view attachment that carries the view's reference, and
// the class tag.
#include "gui/runtime/view/gui_object.h"

#include "gui/runtime/view/view.h"

namespace {

UINTN gGuiObjectLiveCount = 0;

// Hands a pointer event on to the Fire routine of the parent of View (none
// without a view or a parent).
VOID PassToParent(CView* View, VOID (CView::*Fire)(INT32, INT32, UINT32, CView*), INT32 X, INT32 Y, UINT32 Buttons,
                  CView* Hit) {
  CView* Parent = View != nullptr ? View->GetParent() : nullptr;
  if (Parent != nullptr) {
    (Parent->*Fire)(X, Y, Buttons, Hit);
  }
}

}  // namespace

CGuiObject::CGuiObject() { gGuiObjectLiveCount++; }

CGuiObject::~CGuiObject() { gGuiObjectLiveCount--; }

UINTN CGuiObject::LiveCount() { return gGuiObjectLiveCount; }

VOID CGuiObject::AddRef() { RefCount++; }

VOID CGuiObject::Release() {
  if (RefCount == 0) {
    return;
  }
  if (--RefCount == 0) {
    delete this;
  }
}

CView* CGuiObject::GetView() { return View; }

// A view given here becomes the object's view. Null with a view attached is
// the view giving its reference back: the object forgets the view (so it
// never points at a destroyed one) and drops the reference.
VOID CGuiObject::AttachView(CView* NewView) {
  if (View == nullptr || NewView != nullptr) {
    View = NewView;
    return;
  }
  View = nullptr;
  Release();
}

VOID CGuiObject::OnDraw(GfxCanvas* Canvas) {}
VOID CGuiObject::OnEvent3(UINTN Value1, UINTN Value2, UINTN Value3, UINTN Value4) {}

VOID CGuiObject::OnPointerDown(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  PassToParent(View, &CView::FirePointerDown, X, Y, Buttons, Hit);
}

VOID CGuiObject::OnPointerUp(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  PassToParent(View, &CView::FirePointerUp, X, Y, Buttons, Hit);
}

VOID CGuiObject::OnPointerUpOther(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  PassToParent(View, &CView::FirePointerUpOther, X, Y, Buttons, Hit);
}

VOID CGuiObject::OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  PassToParent(View, &CView::FireClick, X, Y, Buttons, Hit);
}

VOID CGuiObject::ReservedSlot08() {}
VOID CGuiObject::ReservedSlot09() {}

VOID CGuiObject::OnThirdButton(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  PassToParent(View, &CView::FireThirdButton, X, Y, Buttons, Hit);
}

VOID CGuiObject::ReservedSlot11() {}
VOID CGuiObject::ReservedSlot12() {}
VOID CGuiObject::ReservedSlot13() {}
VOID CGuiObject::OnPointerMove(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {}

VOID CGuiObject::OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  PassToParent(View, &CView::FirePointerEnter, X, Y, Buttons, Hit);
}

VOID CGuiObject::OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  PassToParent(View, &CView::FirePointerLeave, X, Y, Buttons, Hit);
}

VOID CGuiObject::ReservedSlot17() {}
VOID CGuiObject::ReservedSlot18() {}
VOID CGuiObject::ReservedSlot19() {}
VOID CGuiObject::ReservedSlot20() {}
BOOLEAN CGuiObject::OnKey(UINT32 Action) { return FALSE; }
VOID CGuiObject::OnSetFocus() {}
VOID CGuiObject::OnKillFocus() {}
VOID CGuiObject::OnXChanged() {}
VOID CGuiObject::OnYChanged() {}
VOID CGuiObject::OnWidthChanged() {}
VOID CGuiObject::OnHeightChanged() {}
VOID CGuiObject::OnTimer(UINT32 TimerId) {}
INTN CGuiObject::OnViewQuery1(UINTN Value1, UINTN Value2, UINTN Value3) { return 0; }
VOID CGuiObject::OnViewNotify1(UINTN Value1, UINTN Value2, UINTN Value3) {}
INTN CGuiObject::OnViewQuery2(UINTN Value1, UINTN Value2, UINTN Value3) { return 0; }
VOID CGuiObject::OnViewNotify2(UINTN Value1, UINTN Value2, UINTN Value3) {}
VOID CGuiObject::OnEvent(UINT32 Code) {}
VOID CGuiObject::OnActiveMarkChanged() {}

BOOLEAN CGuiObject::HasClassTag(const GUI_CLASS_RECORD* Record) {
  return ClassTag != nullptr && ClassTag == Record;
}

VOID CGuiObject::SetClassTag(const GUI_CLASS_RECORD* Record) { ClassTag = Record; }
const GUI_CLASS_RECORD* CGuiObject::GetClassTag() { return ClassTag; }
