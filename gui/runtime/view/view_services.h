// What the view tree needs of the GUI runtime's singletons without knowing
// them: the render host (dirty areas, layout passes, the root view), the
// image source (the image cache), and hooks that let every registry forget
// a view when it is destroyed. The singletons install themselves here.
#pragma once

#include "uefi/uefi_base.h"

class CView;
class GfxBitmap;

// The render manager's side of the view tree.
class CViewRenderHost {
 public:
  // Adds the view's screen area to the dirty list.
  virtual VOID InvalidateView(CView* View) = 0;
  // Raises the frame's layout event once per frame. The view has already
  // set its LayoutPending mark and run OnLayoutRequested when this is called.
  virtual VOID ScheduleLayoutPass(CView* View) = 0;
  // The view rendered and painted, whose bounds are the screen; may be null.
  virtual CView* GetRootView() = 0;

 protected:
  ~CViewRenderHost() = default;
};

// The image cache's side of the view tree. The cache owns every bitmap it
// returns; null means no image.
class CViewImageSource {
 public:
  virtual GfxBitmap* FindImageByName(const CHAR8* Name) = 0;
  // Id 0: the firmware-volume file named by Guid; otherwise image Id of the
  // image set named by Guid.
  virtual GfxBitmap* FindImageById(const EFI_GUID* Guid, UINT16 Id) = 0;
  // Raw ARGB pixels of Width x Height, kept under Key.
  virtual GfxBitmap* LoadImageFromMemory(const VOID* Data, UINTN Size, INT32 Width, INT32 Height,
                                         const EFI_GUID* Key) = 0;

 protected:
  ~CViewImageSource() = default;
};

VOID SetViewRenderHost(CViewRenderHost* Host);
CViewRenderHost* GetViewRenderHost();
VOID SetViewImageSource(CViewImageSource* Source);
CViewImageSource* GetViewImageSource();

// Called at the start of every view's destruction, so that a registry that
// keeps view pointers (hover, press, focus, timers, the root window) can
// forget the view.
typedef VOID (*VIEW_RELEASE_HOOK)(CView* View);
constexpr UINTN kMaxViewReleaseHooks = 16;

// @retval EFI_SUCCESS           the hook is registered (or already was)
// @retval EFI_INVALID_PARAMETER Hook is null
// @retval EFI_OUT_OF_RESOURCES  every entry is taken
EFI_STATUS AddViewReleaseHook(VIEW_RELEASE_HOOK Hook);
// Forgets the hook; an unknown hook changes nothing.
VOID RemoveViewReleaseHook(VIEW_RELEASE_HOOK Hook);
// Runs every registered hook for the view (the view's destructor calls it).
VOID RunViewReleaseHooks(CView* View);
