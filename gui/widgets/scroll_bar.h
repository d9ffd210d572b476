// CScrollBar: the scrolling part of the list containers and the list box:
// it owns the clipped viewport view, drives a kinetic scroller over the
// content view inside it within the ranges the two sizes give, and paints
// the thumb of a vertical list.
#pragma once

#include "gui/runtime/draw/update_queue.h"
#include "gui/runtime/gesture/kinetic_scroller.h"
#include "gui/runtime/view/gui_object.h"

enum : UINT32 {
  kScrollBarVertical = 1,
  kScrollBarHorizontal = 2,
};

constexpr INT32 kThumbInset = 10;      // the thumb's left edge from the viewport's right edge
constexpr INT32 kThumbWidth = 3;
constexpr INT32 kThumbMinLength = 10;
constexpr UINT32 kThumbColour = 0xFFFFFFFF;

// Thumb length and offset of a viewport of Viewport pixels over a content
// of Content pixels at ContentY; FALSE (no thumb) when the content fits.
// The thumb stays inside the viewport.
BOOLEAN ComputeThumb(INT32 Viewport, INT32 Content, INT32 ContentY, INT32* Length, INT32* Offset);

class CScrollBar : public CGuiObject {
 public:
  // The viewport view under Parent (the scroll bar its listener, the
  // parent's layout told of it; clipping its children, a pointer target).
  CScrollBar(CView* Parent, UINT32 Mode);
  ~CScrollBar() override;

  VOID OnDraw(GfxCanvas* Canvas) override;
  // A vertical bar recognises a press on its thumb; every press goes to the
  // kinetic scroller.
  VOID OnPointerDown(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  // The release to the kinetic scroller, then the pointer-up to the
  // viewport's parent.
  VOID OnPointerUp(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnWidthChanged() override;   // the x range
  VOID OnHeightChanged() override;  // the y range
  // Navigation, focus and order events go on to the nearest ancestor of the
  // viewport with a listener; others are dropped.
  VOID OnEvent(UINT32 Code) override;

  // The content view scrolled inside the viewport: the kinetic scroller's
  // target, both ranges set, its size watched.
  VOID SetContent(CView* Content);
  // Both ranges from the viewport's and the content's sizes.
  VOID UpdateRanges();

  CView* GetContent() const { return Content; }
  CFlingScroller* GetScroller() { return &Scroller; }
  UINT32 GetMode() const { return Mode; }
  BOOLEAN GetThumbDrag() const { return ThumbDrag; }

 private:
  // A delegate that calls back into the scroll bar while it lives.
  class CBarDelegate : public CDelegate {
   public:
    CBarDelegate(CScrollBar* Bar, UINTN What) {
      Owner = Bar;
      Param = What;
    }
    VOID Forget() { Owner = nullptr; }
    VOID Invoke() override;
  };
  VOID UpdateX();
  VOID UpdateY();

  UINT32 Mode;
  CFlingScroller Scroller;
  CView* Content = nullptr;
  BOOLEAN ThumbDrag = FALSE;
  CBarDelegate* MoveDelegate = nullptr;  // on the viewport: its y changed
  CBarDelegate* SizeDelegate = nullptr;  // on the content: its size changed
};
