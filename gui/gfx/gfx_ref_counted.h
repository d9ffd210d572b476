// GfxRefCounted<T>: the shared ownership of shaders and filters. A factory
// hands out one reference; a paint takes its own, so the caller releases
// its reference after handing the object on.
#pragma once

#include "uefi/uefi_base.h"

template <typename T>
class GfxRefCounted {
 public:
  VOID AddRef() const { mRefCount++; }
  // Drops one reference; the last one deletes the object.
  VOID Release() const {
    if (--mRefCount == 0) {
      delete static_cast<const T*>(this);
    }
  }
  UINT32 RefCount() const { return mRefCount; }

 protected:
  GfxRefCounted() = default;
  ~GfxRefCounted() = default;
  GfxRefCounted(const GfxRefCounted&) = delete;
  GfxRefCounted& operator=(const GfxRefCounted&) = delete;

 private:
  mutable UINT32 mRefCount = 1;
};

// Replaces *Slot by Value, taking a reference to Value and dropping the one
// to the old object.
template <typename T>
inline VOID GfxAssignRef(const T** Slot, const T* Value) {
  if (Value != nullptr) {
    Value->AddRef();
  }
  if (*Slot != nullptr) {
    (*Slot)->Release();
  }
  *Slot = Value;
}
