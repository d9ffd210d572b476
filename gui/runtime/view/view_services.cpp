// The installed render host and image source of the view tree, and the
// table of view release hooks.
#include "gui/runtime/view/view_services.h"

namespace {

// Holds process-wide state that the view tree reads: two borrowed pointers, null until set and
// handed back as they were last set, and a fixed hook table in which a null entry is free. No
// references or locks are taken here.
CViewRenderHost* gViewRenderHost = nullptr;
CViewImageSource* gViewImageSource = nullptr;
VIEW_RELEASE_HOOK gViewReleaseHooks[kMaxViewReleaseHooks];

}  // namespace

VOID SetViewRenderHost(CViewRenderHost* Host) { gViewRenderHost = Host; }
CViewRenderHost* GetViewRenderHost() { return gViewRenderHost; }
VOID SetViewImageSource(CViewImageSource* Source) { gViewImageSource = Source; }
CViewImageSource* GetViewImageSource() { return gViewImageSource; }

EFI_STATUS AddViewReleaseHook(VIEW_RELEASE_HOOK Hook) {
  if (Hook == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Free = kMaxViewReleaseHooks;
  for (UINTN Index = 0; Index < kMaxViewReleaseHooks; Index++) {
    if (gViewReleaseHooks[Index] == Hook) {
      return EFI_SUCCESS;
    }
    // The scan goes on after a free entry is found, because removal leaves holes: with B in entry
    // 1 and entry 0 empty, adding B again must find it rather than store it twice.
    if (gViewReleaseHooks[Index] == nullptr && Free == kMaxViewReleaseHooks) {
      Free = Index;
    }
  }
  if (Free == kMaxViewReleaseHooks) {
    return EFI_OUT_OF_RESOURCES;
  }
  gViewReleaseHooks[Free] = Hook;
  return EFI_SUCCESS;
}

VOID RemoveViewReleaseHook(VIEW_RELEASE_HOOK Hook) {
  for (UINTN Index = 0; Index < kMaxViewReleaseHooks; Index++) {
    if (gViewReleaseHooks[Index] == Hook) {
      gViewReleaseHooks[Index] = nullptr;
    }
  }
}

VOID RunViewReleaseHooks(CView* View) {
  // Removal clears entries without shifting them, so a hook may remove itself during this walk.
  for (UINTN Index = 0; Index < kMaxViewReleaseHooks; Index++) {
    if (gViewReleaseHooks[Index] != nullptr) {
      gViewReleaseHooks[Index](View);
    }
  }
}
