// CRenderManager: carries the view tree to the screen. It owns the back
// buffer (a bitmap of the root view's size) with its canvas and the dirty
// rectangles; views report dirty areas and layout needs to it, and as the
// application's listener it runs the render pass (event 1) and the paint
// pass with the copy to the screen (event 2).
#pragma once

#include "gui/runtime/draw/dirty_rects.h"
#include "gui/runtime/view/view_services.h"

class CView;
class GfxBitmap;
class GfxCanvas;

constexpr UINT32 kRenderEventLayout = 1;
constexpr UINT32 kRenderEventPaint = 2;

// The loop's side: raises listener event 1 or 2 for the next pass (the
// application's pending layout or paint event).
typedef VOID (*RENDER_EVENT_REQUEST)(UINT32 Event);

class CRenderManager {
 public:
  // Slot 0, the listener operation. Event 1: the render pass over the root
  // view. Event 2: the paint pass of the dirty rectangles into the back
  // buffer (cleared to black first; the whole screen while a view with
  // backdrop blur is visible) and their copy to the screen buffer. The list
  // is taken before painting, so areas invalidated meanwhile wait for the
  // next frame. Other events do nothing.
  virtual VOID OnEvent(UINT32 Event, UINT32 Param);

  // Makes Root the view rendered and painted: the screen rectangle is its
  // bounds, the back buffer is made at its size. Null uninstalls it.
  // @retval EFI_SUCCESS           installed
  // @retval EFI_INVALID_PARAMETER Root has no area
  // @retval EFI_OUT_OF_RESOURCES  no back buffer (nothing changed)
  EFI_STATUS InstallRootView(CView* Root);

  // The view's OnLayoutRequested, then the layout event once per frame.
  VOID RequestLayout(CView* View);
  // Adds the view's screen area to the dirty list: its bounds, grown by the
  // shadow radius when it has a shadow, joined with the box of its rotated
  // bounds (one pixel more all round) when it or an ancestor is rotated;
  // nothing when that lies off the screen. Raises the paint event once per
  // frame.
  VOID Invalidate(CView* View);

  VOID SetEventRequestHandler(RENDER_EVENT_REQUEST Handler) { EventHandler = Handler; }
  VOID SetListenerIndexes(INT32 Layout, INT32 Paint) {
    LayoutListenerIndex = Layout;
    PaintListenerIndex = Paint;
  }
  INT32 GetLayoutListenerIndex() const { return LayoutListenerIndex; }
  INT32 GetPaintListenerIndex() const { return PaintListenerIndex; }

  // Views the runtime keeps here; each is forgotten when it is destroyed.
  VOID SetCursorView(CView* View) { CursorView = View; }
  VOID SetTooltipView(CView* View) { TooltipView = View; }
  VOID SetDefaultKeyView(CView* View) { DefaultKeyView = View; }
  CView* GetRootView() const { return RootView; }
  CView* GetCursorView() const { return CursorView; }
  CView* GetTooltipView() const { return TooltipView; }
  CView* GetDefaultKeyView() const { return DefaultKeyView; }

  BOOLEAN IsLayoutRequested() const { return LayoutRequested; }
  BOOLEAN IsPaintRequested() const { return PaintRequested; }
  const CDirtyRectList& GetDirtyRects() const { return Dirty; }
  GUI_RECT GetScreenRect() const { return ScreenRect; }
  GfxBitmap* GetBackBuffer() const { return BackBuffer; }
  GfxCanvas* GetCanvas() const { return Canvas; }

  // Back to the state of creation: no views, no back buffer, no requests
  // (tests, and the end of a session).
  VOID Reset();

 private:
  friend CRenderManager* GetRenderManager();
  CRenderManager();
  ~CRenderManager() = default;

  // The view tree's host interface, forwarded to the manager.
  class CHost : public CViewRenderHost {
   public:
    VOID InvalidateView(CView* View) override;
    VOID ScheduleLayoutPass(CView* View) override;
    CView* GetRootView() override;
  };

  VOID RaiseLayout();
  VOID RaisePaint();
  VOID PaintFrame();
  VOID FreeBackBuffer();
  static VOID ForgetView(CView* Dying);

  BOOLEAN PaintRequested = FALSE;
  BOOLEAN LayoutRequested = FALSE;
  INT32 LayoutListenerIndex = -1;
  INT32 PaintListenerIndex = -1;
  CView* RootView = nullptr;
  CView* CursorView = nullptr;
  CView* TooltipView = nullptr;
  CView* DefaultKeyView = nullptr;
  GfxBitmap* BackBuffer = nullptr;
  GfxCanvas* Canvas = nullptr;
  CDirtyRectList Dirty;
  GUI_RECT ScreenRect = {0, 0, 0, 0};
  RENDER_EVENT_REQUEST EventHandler = nullptr;
  CHost Host;
};

// The singleton, created on first use (and installed as the view tree's
// render host); never freed, never null.
CRenderManager* GetRenderManager();
// The singleton when it has been created, else null.
CRenderManager* PeekRenderManager();

// True when View and every ancestor are visible and some view of its
// subtree that is visible asks for backdrop blur.
BOOLEAN SubtreeWantsBackdropBlur(CView* View);
