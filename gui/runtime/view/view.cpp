// CView: construction and destruction, references, the listener and the
// operations that raise its events, and the subscribers.
#include "gui/runtime/view/view.h"

#include "engine/core/cxx_runtime.h"
#include "gui/runtime/view/gui_object.h"
#include "gui/runtime/view/layout.h"
#include "gui/runtime/view/view_services.h"
#include "gui/runtime/view/view_subscriber.h"

namespace {

// Carries a view's lifetime and its outgoing events. The last Release deletes the view, and the
// destructor then takes it apart in a fixed order while Destroying blocks further releases. Events
// leave in two ways: the Fire routines call the single listener, some of them passing on to the
// parent when there is none, and Notify marks the subscribers whose mask shares a bit with the
// value.
UINTN gViewLiveCount = 0;

// A pointer event for the listener's On routine; without a listener it goes
// up to the parent's Fire routine when there is one (Bubble not null).
VOID FirePointer(CGuiObject* Listener, CView* Parent, VOID (CGuiObject::*On)(INT32, INT32, UINT32, CView*),
                 VOID (CView::*Bubble)(INT32, INT32, UINT32, CView*), INT32 PX, INT32 PY, UINT32 Buttons, CView* Hit) {
  // A Fire routine that passes itself as Bubble repeats this test one level up, so the event
  // climbs to the nearest ancestor with a listener and is dropped when there is none. Coordinates
  // and Hit go up unchanged.
  if (Listener != nullptr) {
    (Listener->*On)(PX, PY, Buttons, Hit);
  } else if (Bubble != nullptr && Parent != nullptr) {
    (Parent->*Bubble)(PX, PY, Buttons, Hit);
  }
}

}  // namespace

UINTN CView::LiveCount() { return gViewLiveCount; }

CView::CView(CView* NewParent) {
  gViewLiveCount++;
  if (NewParent == nullptr) {
    return;
  }
  // The parent's reference replaces the creation reference.
  NewParent->AddChild(this);
  // AddChild has raised the count from 1 to 2; back at 1, the only reference is the parent's.
  RefCount--;
  BackgroundColour = 0;
  ForegroundColour = NewParent->GetForegroundColour();
}

CView::~CView() {
  // Set first, so that a Release reached from the hooks or the teardown below returns at once
  // instead of deleting the view again.
  Destroying = TRUE;
  RunViewReleaseHooks(this);
  if (Layout != nullptr) {
    CLayout* Old = Layout;
    // Cleared before the call, so that neither Release nor the removal of children below finds a
    // layout that may be gone.
    Layout = nullptr;
    Old->Release();
  }
  while (FirstChild != nullptr) {
    // FirstChild is read afresh each round, since both branches take the child off the list.
    // Inside a destructor the RemoveChild call runs CView's own version, not an override.
    CView* Child = FirstChild;
    if (Child->Parent == this) {
      RemoveChild(Child);
    } else {
      Unlink(Child);  // a link some raw sibling setter left behind
    }
  }
  FreeSurface();
  FreeCacheBitmap();
  if (Parent != nullptr) {
    // Parent is still set when a view is deleted directly; without this step the parent would keep
    // a link to freed memory.
    DetachFromParent();
  }
  if (Listener != nullptr) {
    CGuiObject* Old = Listener;
    Listener = nullptr;
    DropListener(Old);
  }
  for (INT32 Index = 0; Index < SubscriberCapacity; Index++) {
    if (Subscribers[Index].Subscriber != nullptr) {
      CViewSubscriber* Old = Subscribers[Index].Subscriber;
      Subscribers[Index].Subscriber = nullptr;
      Old->Release();
    }
  }
  delete[] Subscribers;
  Subscribers = nullptr;
  SubscriberCapacity = 0;
  SubscriberCount = 0;
  gViewLiveCount--;
}

VOID CView::AddRef() { RefCount++; }

VOID CView::Release() {
  if (Destroying || RefCount <= 0) {
    return;
  }
  if (--RefCount == 0) {
    delete this;
  }
}

// --- Listener. --------------------------------------------------------------

CGuiObject* CView::GetListener() { return Listener; }

// The view holds one reference on its listener (the one the object's
// constructor left for its view). A replaced listener gets that reference
// back; clearing with null hands it to the caller instead.
VOID CView::SetListener(CGuiObject* Object) {
  CGuiObject* Old = Listener;
  Listener = Object;
  if (Object != nullptr) {
    Object->AttachView(this);
  }
  // Old is not dropped in two cases: the same object was set again, or Object is null and the
  // caller now owns the reference.
  if (Old != nullptr && Object != nullptr && Old != Object) {
    DropListener(Old);
  }
}

VOID CView::DropListener(CGuiObject* Object) {
  // An object that still names this view is detached through AttachView. One that already belongs
  // to another view only loses the reference, so its newer link stays.
  if (Object->GetView() == this) {
    Object->AttachView(nullptr);
  } else {
    Object->Release();
  }
}

// --- Events to the listener. ------------------------------------------------

INTN CView::QueryListener1(UINTN Value1, UINTN Value2, UINTN Value3) {
  return Listener != nullptr ? Listener->OnViewQuery1(Value1, Value2, Value3) : 0;
}

VOID CView::NotifyListener1(UINTN Value1, UINTN Value2, UINTN Value3) {
  if (Listener != nullptr) {
    Listener->OnViewNotify1(Value1, Value2, Value3);
  }
}

INTN CView::QueryListener2(UINTN Value1, UINTN Value2, UINTN Value3) {
  return Listener != nullptr ? Listener->OnViewQuery2(Value1, Value2, Value3) : 0;
}

VOID CView::NotifyListener2(UINTN Value1, UINTN Value2, UINTN Value3) {
  if (Listener != nullptr) {
    Listener->OnViewNotify2(Value1, Value2, Value3);
  }
}

VOID CView::FireSetFocus() {
  if (Listener != nullptr) {
    Listener->OnSetFocus();
  }
}

VOID CView::FireKillFocus() {
  if (Listener != nullptr) {
    Listener->OnKillFocus();
  }
}

VOID CView::FireEvent(UINT32 Code) {
  if (Listener != nullptr) {
    Listener->OnEvent(Code);
  }
}

// The view and then each child's subtree, in child order. A child is held
// while its subtree runs, so a handler that removes it ends the walk there
// instead of following a freed link.
VOID CView::BroadcastEvent(UINT32 Code) {
  FireEvent(Code);
  CView* Child = FirstChild;
  while (Child != nullptr) {
    Child->AddRef();
    Child->BroadcastEvent(Code);
    // Must come before Release, which may free Child. With children A, B and C, a handler that
    // takes B away leaves Next null, and C does not get the event.
    CView* Next = Child->Parent == this ? Child->NextSibling : nullptr;
    Child->Release();
    Child = Next;
  }
}

VOID CView::ReservedSlot59() {}

VOID CView::SendEventToParent(UINT32 Code) {
  // The search starts above this view and ends at the first ancestor with a listener; with none
  // the event is lost.
  for (CView* Above = Parent; Above != nullptr; Above = Above->Parent) {
    if (Above->Listener != nullptr) {
      Above->FireEvent(Code);
      return;
    }
  }
}

BOOLEAN CView::FireKey(UINT32 Action) { return Listener != nullptr ? Listener->OnKey(Action) : FALSE; }

VOID CView::ReservedSlot70() {}
VOID CView::ReservedSlot71() {}

VOID CView::FireEvent3(UINTN Value1, UINTN Value2, UINTN Value3, UINTN Value4) {
  if (Listener != nullptr) {
    Listener->OnEvent3(Value1, Value2, Value3, Value4);
  }
}

// Pointer down, up, release elsewhere, enter and leave go to the parent
// when the view has no listener; click, third button and move do not.
VOID CView::FirePointerDown(INT32 PX, INT32 PY, UINT32 Buttons, CView* Hit) {
  FirePointer(Listener, Parent, &CGuiObject::OnPointerDown, &CView::FirePointerDown, PX, PY, Buttons, Hit);
}

VOID CView::FirePointerUp(INT32 PX, INT32 PY, UINT32 Buttons, CView* Hit) {
  FirePointer(Listener, Parent, &CGuiObject::OnPointerUp, &CView::FirePointerUp, PX, PY, Buttons, Hit);
}

VOID CView::FireClick(INT32 PX, INT32 PY, UINT32 Buttons, CView* Hit) {
  // The null Parent and Bubble keep the event here: for a child without a listener under a parent
  // with one, the press reaches the parent but the click is dropped.
  FirePointer(Listener, nullptr, &CGuiObject::OnClick, nullptr, PX, PY, Buttons, Hit);
}

VOID CView::FirePointerUpOther(INT32 PX, INT32 PY, UINT32 Buttons, CView* Hit) {
  FirePointer(Listener, Parent, &CGuiObject::OnPointerUpOther, &CView::FirePointerUpOther, PX, PY, Buttons, Hit);
}

VOID CView::OnRightDown(INT32 PX, INT32 PY, UINT32 Buttons, CView* Hit) {}
VOID CView::OnRightUp(INT32 PX, INT32 PY, UINT32 Buttons, CView* Hit) {}

VOID CView::FireThirdButton(INT32 PX, INT32 PY, UINT32 Buttons, CView* Hit) {
  FirePointer(Listener, nullptr, &CGuiObject::OnThirdButton, nullptr, PX, PY, Buttons, Hit);
}

VOID CView::OnPointerEvent6(INT32 PX, INT32 PY, UINT32 Buttons, CView* Hit) {}
VOID CView::OnPointerEvent7(INT32 PX, INT32 PY, UINT32 Buttons, CView* Hit) {}
VOID CView::OnPointerEvent8(INT32 PX, INT32 PY, UINT32 Buttons, CView* Hit) {}

VOID CView::FirePointerMove(INT32 PX, INT32 PY, UINT32 Buttons, CView* Hit) {
  FirePointer(Listener, nullptr, &CGuiObject::OnPointerMove, nullptr, PX, PY, Buttons, Hit);
}

VOID CView::FirePointerEnter(INT32 PX, INT32 PY, UINT32 Buttons, CView* Hit) {
  FirePointer(Listener, Parent, &CGuiObject::OnPointerEnter, &CView::FirePointerEnter, PX, PY, Buttons, Hit);
}

VOID CView::FirePointerLeave(INT32 PX, INT32 PY, UINT32 Buttons, CView* Hit) {
  FirePointer(Listener, Parent, &CGuiObject::OnPointerLeave, &CView::FirePointerLeave, PX, PY, Buttons, Hit);
}

VOID CView::ReservedSlot86() {}
VOID CView::ReservedSlot87() {}
VOID CView::ReservedSlot88() {}
VOID CView::ReservedSlot89() {}

VOID CView::FireTimer(UINT32 TimerId) {
  if (Listener != nullptr) {
    Listener->OnTimer(TimerId);
  }
}

// --- Subscribers. -----------------------------------------------------------

BOOLEAN CView::GrowSubscribers() {
  INT32 NewCapacity = SubscriberCapacity + kViewSubscriberStep;
  // Capacity moves in steps of 100, so 100000 itself is still allowed and 100100 is the first size
  // refused. Either failure leaves the old array in use.
  if (NewCapacity > kViewMaxSubscribers) {
    return FALSE;
  }
  VIEW_SUBSCRIBER_ENTRY* Grown = new VIEW_SUBSCRIBER_ENTRY[NewCapacity];
  if (Grown == nullptr) {
    return FALSE;
  }
  for (INT32 Index = 0; Index < NewCapacity; Index++) {
    // Entries keep their index. The new tail has to be nulled, because new leaves it unset and a
    // null Subscriber marks a free slot.
    Grown[Index] = Index < SubscriberCapacity ? Subscribers[Index] : VIEW_SUBSCRIBER_ENTRY{nullptr, 0};
  }
  delete[] Subscribers;
  Subscribers = Grown;
  SubscriberCapacity = NewCapacity;
  return TRUE;
}

CViewSubscriber* CView::AddSubscriber(CViewSubscriber* Subscriber, UINT64 Mask) {
  if (Subscriber == nullptr) {
    return nullptr;
  }
  INT32 Slot = -1;
  // The first gap is reused. Duplicates are not looked for: adding a subscriber twice takes two
  // slots and two references, and needs two removals.
  for (INT32 Index = 0; Index < SubscriberCapacity; Index++) {
    if (Subscribers[Index].Subscriber == nullptr) {
      Slot = Index;
      break;
    }
  }
  if (Slot < 0) {
    Slot = SubscriberCapacity;
    if (!GrowSubscribers()) {
      return Subscriber;
    }
  }
  Subscribers[Slot].Subscriber = Subscriber;
  Subscribers[Slot].Mask = Mask;
  SubscriberCount++;
  Subscriber->AddRef();
  return Subscriber;
}

VOID CView::RemoveSubscriber(CViewSubscriber* Subscriber) {
  if (Subscriber == nullptr) {
    return;
  }
  for (INT32 Index = 0; Index < SubscriberCapacity; Index++) {
    if (Subscribers[Index].Subscriber == Subscriber) {
      // The slot is emptied before Release, which may destroy the subscriber, so the array does
      // not keep a dead pointer.
      Subscribers[Index].Subscriber = nullptr;
      Subscribers[Index].Mask = 0;
      SubscriberCount--;
      Subscriber->Release();
      return;
    }
  }
}

VOID CView::Notify(UINT32 Value) {
  INT32 Seen = 0;
  // Seen counts occupied slots so the scan can stop early: with subscribers in slots 0, 1 and 5 it
  // ends after slot 5 instead of running through all 100.
  for (INT32 Index = 0; Index < SubscriberCapacity && Seen < SubscriberCount; Index++) {
    VIEW_SUBSCRIBER_ENTRY& Entry = Subscribers[Index];
    if (Entry.Subscriber == nullptr) {
      continue;
    }
    Seen++;
    // One shared bit is enough: Mask 6 matches Value 2 but not Value 1. Value has 32 bits, so the
    // upper half of Mask cannot match.
    if ((Entry.Mask & Value) != 0) {
      Entry.Subscriber->MarkPending();
    }
  }
}
