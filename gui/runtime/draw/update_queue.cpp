// CDelegate and CUpdateQueue: linking at the head, the references of a
// delegate, marking and the flush that runs pending delegates.
#include "gui/runtime/draw/update_queue.h"

#include "engine/core/cxx_runtime.h"

namespace {

alignas(CUpdateQueue) UINT8 gUpdateQueueStorage[sizeof(CUpdateQueue)];
CUpdateQueue* gUpdateQueue = nullptr;

}  // namespace

CUpdateQueue* GetUpdateQueue() {
  if (gUpdateQueue == nullptr) {
    gUpdateQueue = new (gUpdateQueueStorage, CxxPlacement{}) CUpdateQueue();
  }
  return gUpdateQueue;
}

VOID FlushUpdateQueue() { GetUpdateQueue()->Flush(); }

// --- CDelegate. ----------------------------------------------------------------

CDelegate::CDelegate() { GetUpdateQueue()->Link(this); }

CDelegate::~CDelegate() { GetUpdateQueue()->Unlink(this); }

VOID CDelegate::AddRef() {
  if (RefCount > 0) {
    RefCount++;
  }
}

// A count already at 0 (a delegate being destroyed) is left alone, so
// nothing destroys a delegate twice.
VOID CDelegate::Release() {
  if (RefCount <= 0) {
    return;
  }
  if (--RefCount == 0) {
    GetUpdateQueue()->Unlink(this);
    delete this;
  }
}

VOID CDelegate::MarkPending() {
  IsPending = TRUE;
  GetUpdateQueue()->Pending = TRUE;
}

VOID CDelegate::Invoke() {}

// --- CUpdateQueue. -------------------------------------------------------------

VOID CUpdateQueue::Link(CDelegate* Delegate) {
  Delegate->Prev = nullptr;
  Delegate->Next = Head;
  if (Head != nullptr) {
    Head->Prev = Delegate;
  }
  Head = Delegate;
  Delegate->Linked = TRUE;
}

VOID CUpdateQueue::Unlink(CDelegate* Delegate) {
  if (!Delegate->Linked) {
    return;
  }
  if (Delegate->Prev != nullptr) {
    Delegate->Prev->Next = Delegate->Next;
  } else if (Head == Delegate) {
    Head = Delegate->Next;
  }
  if (Delegate->Next != nullptr) {
    Delegate->Next->Prev = Delegate->Prev;
  }
  Delegate->Prev = nullptr;
  Delegate->Next = nullptr;
  Delegate->Linked = FALSE;
}

UINT32 CUpdateQueue::GetLength() const {
  UINT32 Length = 0;
  for (CDelegate* Walk = Head; Walk != nullptr; Walk = Walk->Next) {
    Length++;
  }
  return Length;
}

VOID CUpdateQueue::Walk() {
  CDelegate* Current = Head;
  if (Current != nullptr) {
    Current->AddRef();
  }
  while (Current != nullptr) {
    // A delegate whose only reference left is the walk's has been given up
    // by its holders: it is not run, and the walk's release frees it.
    if (Current->IsPending && Current->RefCount > 1) {
      Current->IsPending = FALSE;
      Current->Invoke();
    }
    // Read after Invoke: the delegate is still alive (the walk's reference)
    // and its link follows every unlink the Invoke caused. Only a reset of
    // the queue unlinks a delegate the walk holds; the walk then ends.
    CDelegate* Next = Current->Linked ? Current->Next : nullptr;
    if (Next != nullptr) {
      Next->AddRef();
    }
    Current->Release();
    Current = Next;
  }
}

VOID CUpdateQueue::Flush() {
  for (UINT32 Walks = 0; Pending && Walks < kUpdateQueueMaxWalks; Walks++) {
    Pending = FALSE;
    Walk();
  }
}

VOID CUpdateQueue::Reset() {
  while (Head != nullptr) {
    Unlink(Head);
  }
  Pending = FALSE;
}
