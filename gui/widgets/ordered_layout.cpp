// COrderedLayout: the order array of the general layouts and the relinking
// of a view's children in that order.
#include "gui/widgets/ordered_layout.h"

#include "engine/core/pool_memory.h"
#include "gui/runtime/view/view.h"

namespace {

// Remembers the order in which children were added and can rebuild a view's sibling links from it.
// ChildAdded and ChildRemoved keep the array in step with the view and arrange it after each
// change. ApplyOrder matches the array against the current children, rewrites their links and then
// arranges. RestoreParentOrder starts this for a view's parent and reports it to the nearest
// listener above.
constexpr UINT64 kMaxOrderCount = 0xFFFF;  // the count is 16-bit
constexpr UINT32 kEventOrderRestored = 3;

}  // namespace

COrderedLayout::COrderedLayout() {
  Order = static_cast<CView**>(PoolAllocZeroed((kLayoutOrderStep + 1) * sizeof(CView*)));
  // A failed allocation leaves capacity 0, so the first append tries to allocate again.
  OrderCapacity = Order != nullptr ? kLayoutOrderStep : 0;
}

COrderedLayout::~COrderedLayout() { FreePoolAndClear(&Order); }

VOID COrderedLayout::ChildAdded(CView* View, CView* Child) {
  AppendOrderItem(Child);
  Arrange(View);
}

VOID COrderedLayout::ChildRemoved(CView* View, CView* Child) {
  UINT16 Kept = 0;
  for (UINT16 Index = 0; Index < OrderCount; Index++) {
    if (Order[Index] != Child) {
      // Compacts in place, which works because Kept never passes Index. Removing A from A, B, A, C
      // leaves B, C.
      Order[Kept++] = Order[Index];
    }
  }
  // Clears the vacated tail so that no pointer to the removed child stays in the array.
  for (UINT16 Index = Kept; Index < OrderCount; Index++) {
    Order[Index] = nullptr;
  }
  OrderCount = Kept;
  Arrange(View);
}

VOID COrderedLayout::AppendOrderItem(CView* Child) {
  // One more entry past 65535 would wrap the 16-bit count to 0 and lose the whole order.
  if (Child == nullptr || OrderCount >= kMaxOrderCount) {
    return;
  }
  if (OrderCount >= OrderCapacity) {
    UINT64 NewCapacity = OrderCapacity + kLayoutOrderStep;
    CView** Grown = static_cast<CView**>(PoolAllocZeroed((NewCapacity + 1) * sizeof(CView*)));
    // The old array is still in place here, so a failed growth loses just the new child.
    if (Grown == nullptr) {
      return;
    }
    if (Order != nullptr) {
      MemCopy(Grown, Order, OrderCount * sizeof(CView*));
      PoolFree(Order);
    }
    Order = Grown;
    OrderCapacity = NewCapacity;
  }
  Order[OrderCount++] = Child;
}

CView* COrderedLayout::GetOrderItem(UINT32 Index) const { return Index < OrderCount ? Order[Index] : nullptr; }

INT32 COrderedLayout::OrderIndexOf(const CView* Child) const {
  for (UINT16 Index = 0; Index < OrderCount; Index++) {
    if (Order[Index] == Child) {
      return Index;
    }
  }
  return -1;
}

VOID COrderedLayout::ApplyOrder(CView* View) {
  if (View == nullptr || OrderCount == 0) {
    return;
  }
  UINT32 Count = View->GetChildCount();
  if (Count == 0) {
    Arrange(View);
    return;
  }
  // The current children, and the new sequence built from them.
  CView** Current = static_cast<CView**>(PoolAllocZeroed(Count * sizeof(CView*)));
  CView** Sequence = static_cast<CView**>(PoolAllocZeroed(Count * sizeof(CView*)));
  if (Current == nullptr || Sequence == nullptr) {
    PoolFree(Current);
    PoolFree(Sequence);
    return;
  }
  UINT32 Index = 0;
  // The bound on Index keeps the copy inside the array even if the sibling links run longer than
  // the child count.
  for (CView* Child = View->GetFirstChild(); Child != nullptr && Index < Count; Child = Child->GetNextSibling()) {
    Current[Index++] = Child;
  }
  UINT32 Placed = 0;
  // With siblings B, X, A and recorded order A, B, this pass places A and B, and the next one
  // appends the unrecorded X.
  for (UINT16 Entry = 0; Entry < OrderCount; Entry++) {
    for (UINT32 Slot = 0; Slot < Count; Slot++) {
      if (Current[Slot] != nullptr && Current[Slot] == Order[Entry]) {
        Sequence[Placed++] = Current[Slot];
        Current[Slot] = nullptr;  // a repeated entry is linked once
        break;
      }
    }
  }
  for (UINT32 Slot = 0; Slot < Count; Slot++) {
    if (Current[Slot] != nullptr) {
      Sequence[Placed++] = Current[Slot];
    }
  }
  // Both links of each placed child are rewritten along with the view's two ends, so nothing of
  // the former sequence remains.
  View->SetFirstChild(Sequence[0]);
  for (UINT32 Slot = 0; Slot < Placed; Slot++) {
    Sequence[Slot]->SetPrevSibling(Slot == 0 ? nullptr : Sequence[Slot - 1]);
    Sequence[Slot]->SetNextSibling(Slot + 1 < Placed ? Sequence[Slot + 1] : nullptr);
  }
  View->SetLastChild(Sequence[Placed - 1]);
  PoolFree(Current);
  PoolFree(Sequence);
  // Arranging comes last because the layout positions children by their sibling order, which has
  // just changed.
  Arrange(View);
}

VOID RestoreParentOrder(CView* View) {
  CView* Parent = View != nullptr ? View->GetParent() : nullptr;
  if (Parent == nullptr || Parent->GetLayout() == nullptr) {
    return;
  }
  Parent->GetLayout()->ApplyOrder(Parent);
  // The search starts at the parent itself and stops at the first listener, so views further up do
  // not get the event from here.
  for (CView* Above = Parent; Above != nullptr; Above = Above->GetParent()) {
    if (Above->GetListener() != nullptr) {
      Above->FireEvent(kEventOrderRestored);
      return;
    }
  }
}
