// CLayout: the interface of a view's layout manager (the widget library
// implements it). The view calls Arrange, ChildAdded and ChildRemoved and
// holds one reference; the other operations are the layouts' own.
#pragma once

#include "uefi/uefi_base.h"

class CView;

class CLayout {
 public:
  virtual VOID Arrange(CView* View) {}                        // slot 0: positions the view's children
  virtual VOID ChildAdded(CView* View, CView* Child) {}       // slot 1: the view appended the child
  virtual VOID ChildRemoved(CView* View, CView* Child) {}     // slot 2: the view unlinked the child
  virtual VOID SetMarginX(INT32 Value) {}                     // slot 3
  virtual VOID SetMarginY(INT32 Value) {}                     // slot 4
  virtual VOID SetGapX(INT32 Value) {}                        // slot 5
  virtual VOID SetGapY(INT32 Value) {}                        // slot 6
  virtual VOID SetOrientation(INT32 Value) {}                 // slot 7
  virtual VOID SetStart(INT32 Value) {}                       // slot 8
  virtual VOID SetSpacing(INT32 Value) {}                     // slot 9
  virtual VOID AddRef() { RefCount++; }                       // slot 10
  virtual VOID Release() {                                    // slot 11: the last reference deletes it
    if (RefCount != 0 && --RefCount == 0) {
      delete this;
    }
  }
  virtual VOID AppendOrderItem(CView* Child) {}               // slot 12
  virtual VOID ApplyOrder(CView* View) {}                     // slot 13
  virtual ~CLayout() = default;                               // after slot 13: the deleting destructor

  UINT32 GetRefCount() const { return RefCount; }

 protected:
  CLayout() = default;
  // A new layout has one reference, its creator's.
  UINT32 RefCount = 1;
};
