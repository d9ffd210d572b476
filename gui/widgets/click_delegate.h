// CClickDelegate: the small reference-counted object through which a
// control's activation reaches the code that handles it. Each activatable
// class has its own variant, which differs only in Invoke; this file holds
// the base and the variant that raises the activate event on its owner.
#pragma once

#include "uefi/uefi_base.h"

class CControl;

class CClickDelegate {
 public:
  // One reference, the creator's.
  explicit CClickDelegate(CControl* Owner) : Owner(Owner) {}
  virtual ~CClickDelegate() = default;

  VOID AddRef() { RefCount++; }
  // At 0 the delegate is freed.
  VOID Release() {
    if (RefCount != 0 && --RefCount == 0) {
      delete this;
    }
  }
  // The variant's handling of an activation with the row index and two
  // values passed through.
  virtual VOID Invoke(UINT32 Index, UINTN Value1, UINTN Value2) = 0;

  CControl* GetOwner() const { return Owner; }
  UINT32 GetRefCount() const { return RefCount; }

  CClickDelegate(const CClickDelegate&) = delete;
  CClickDelegate& operator=(const CClickDelegate&) = delete;

 protected:
  CControl* Owner;
  UINT32 RefCount = 1;
};

// Raises code 9 (no extra) on the owner under the full guard.
class CActivateEventDelegate : public CClickDelegate {
 public:
  explicit CActivateEventDelegate(CControl* Owner) : CClickDelegate(Owner) {}
  VOID Invoke(UINT32 Index, UINTN Value1, UINTN Value2) override;
};

// Invokes Delegate with Index for its owner Control, holding both for the
// call: an owner's handler may destroy the control. FALSE when it did (the
// caller must not touch Control); TRUE otherwise, also without a delegate.
BOOLEAN InvokeHeld(CControl* Control, CClickDelegate* Delegate, UINT32 Index);
