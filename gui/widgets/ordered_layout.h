// COrderedLayout: the part the widget library's general layouts share: the
// reference count and the order array, the children in the order they were
// added, so that a view can be given back that order after a child was
// brought to the front.
#pragma once

#include "gui/runtime/view/layout.h"

// A new order array has room for this many entries and grows by as many.
constexpr UINT64 kLayoutOrderStep = 200;

class COrderedLayout : public CLayout {
 public:
  ~COrderedLayout() override;

  // Records the child and arranges the view.
  VOID ChildAdded(CView* View, CView* Child) override;
  // Drops the child's entries (a removed child is never linked again by
  // ApplyOrder) and arranges the view.
  VOID ChildRemoved(CView* View, CView* Child) override;
  // Appends Child (not null) to the order array, growing it by
  // kLayoutOrderStep when full. A child that cannot be recorded (no
  // memory) is left out.
  VOID AppendOrderItem(CView* Child) override;
  // Relinks the view's children in the recorded order and arranges the
  // view. Only views that are children of View now (found by walking its
  // sibling links) are linked; an entry of a view that has left is skipped
  // without being read, and children that were never recorded keep their
  // relative order after the recorded ones. Nothing happens for a null
  // view or an empty array.
  VOID ApplyOrder(CView* View) override;

  UINT16 GetOrderCount() const { return OrderCount; }
  UINT64 GetOrderCapacity() const { return OrderCapacity; }
  // The entry at Index, or null beyond the count.
  CView* GetOrderItem(UINT32 Index) const;

 protected:
  COrderedLayout();
  // Index of Child in the order array, or -1.
  INT32 OrderIndexOf(const CView* Child) const;

  CView** Order = nullptr;  // OrderCapacity + 1 entries, the one after the last always null
  UINT16 OrderCount = 0;
  UINT64 OrderCapacity = 0;
};

// Event 3 of a container: the recorded order of View's parent restored (when
// the parent has a layout) and event 3 fired on the nearest view with a
// listener from the parent up.
VOID RestoreParentOrder(CView* View);
