// CScrollBar: the viewport, the scroll ranges, the thumb and the pointer.
#include "gui/widgets/scroll_bar.h"

#include "gui/gfx/gfx_canvas.h"
#include "gui/gfx/gfx_paint.h"
#include "gui/runtime/control/control.h"
#include "gui/runtime/draw/render_manager.h"
#include "gui/runtime/view/object_view.h"
#include "gui/runtime/view/view.h"
#include "gui/runtime/view/view_subscriber.h"

namespace {

// Param of a delegate holds one of these, and Invoke picks its action by it; a value other than
// kDelegateMoved is taken as a resize.
enum : UINTN {
  kDelegateMoved = 1,
  kDelegateResized = 2,
};

constexpr UINT32 kEventOrderRestored = 3;

// The two range tests rely on the navigation codes lying side by side, so a new code numbered
// inside either range would be forwarded as well.
BOOLEAN IsForwarded(UINT32 Code) {
  return Code == kEventOrderRestored || (Code >= kControlEventNavLeft && Code <= kControlEventNavDown) ||
         Code == kControlEventChildNotify || Code == kControlEventNavTab ||
         (Code >= kControlEventNavPageUp && Code <= kControlEventNavEnd) || Code == kControlEventFocusIn ||
         Code == kControlEventFocusOut;
}

}  // namespace

BOOLEAN ComputeThumb(INT32 Viewport, INT32 Content, INT32 ContentY, INT32* Length, INT32* Offset) {
  if (Content <= Viewport || Viewport <= 0) {
    return FALSE;
  }
  // The sums run in 64 bits because the product of two INT32 pixel sizes can overflow 32.
  INT64 V = Viewport;
  INT64 H = Content;
  // The length is the viewport's share of the content: 200 over 800 gives 200 - 600 x 200 / 800 =
  // 50.
  INT64 L = V - ((H - V) * V / H);
  if (L <= 0) {
    L = kThumbMinLength;
  }
  if (L > V) {
    L = V;
  }
  // ContentY goes negative as the content scrolls up, hence the sign change: with sizes 200 and
  // 800, -300 gives offset 75, and the end, -600, gives 150, where a thumb of 50 just meets the
  // bottom. The clamps below hold the thumb at an edge when the content is pulled past its range.
  INT64 O = -(static_cast<INT64>(ContentY) * V / H);
  if (O < 0) {
    O = 0;
  }
  if (O + L > V) {
    O = V - L;
  }
  *Length = static_cast<INT32>(L);
  *Offset = static_cast<INT32>(O);
  return TRUE;
}

CScrollBar::CScrollBar(CView* Parent, UINT32 Mode)
    : Mode(Mode), Scroller(Mode == kScrollBarVertical ? kTrackVertical : kTrackHorizontal) {
  CreateObjectView(this, Parent);
  if (View == nullptr) {
    return;
  }
  View->SetClipChildren(TRUE);
  View->SetHitTestable(TRUE);
  View->SetHasContent(TRUE);
  View->RequestLayout();
  MoveDelegate = new CBarDelegate(this, kDelegateMoved);
  if (MoveDelegate != nullptr) {
    View->AddSubscriber(MoveDelegate, kViewNotifyY);
  }
}

CScrollBar::~CScrollBar() {
  // Forget clears Owner before the reference is dropped, so a delegate that a view still holds
  // finds no bar in Invoke and returns, instead of reaching a destroyed one.
  CBarDelegate** Delegates[] = {&MoveDelegate, &SizeDelegate};
  for (CBarDelegate** Delegate : Delegates) {
    if (*Delegate != nullptr) {
      (*Delegate)->Forget();
      (*Delegate)->Release();
      *Delegate = nullptr;
    }
  }
}

VOID CScrollBar::CBarDelegate::Invoke() {
  CScrollBar* Bar = static_cast<CScrollBar*>(Owner);
  if (Bar == nullptr) {
    return;
  }
  if (Param == kDelegateMoved) {
    GetRenderManager()->RequestLayout(Bar->GetView());
  } else {
    Bar->UpdateRanges();
  }
}

VOID CScrollBar::SetContent(CView* NewContent) {
  // Set first because UpdateRanges reads it; with a null content the ranges stay as they were.
  Content = NewContent;
  Scroller.SetView(NewContent);
  UpdateRanges();
  if (NewContent != nullptr && SizeDelegate == nullptr) {
    SizeDelegate = new CBarDelegate(this, kDelegateResized);
    if (SizeDelegate != nullptr) {
      NewContent->AddSubscriber(SizeDelegate, kViewNotifyWidth | kViewNotifyHeight);
    }
  }
}

VOID CScrollBar::UpdateX() {
  if (Content == nullptr || View == nullptr) {
    return;
  }
  // The x range runs from viewport width less content width up to 0: 300 over 500 gives -200 to 0.
  // The y bounds go back unchanged, as UpdateY sets those.
  Scroller.SetBounds(View->GetWidth() - Content->GetWidth(), Scroller.MinY, 0, Scroller.MaxY);
}

VOID CScrollBar::UpdateY() {
  if (Content == nullptr || View == nullptr) {
    return;
  }
  Scroller.SetBounds(Scroller.MinX, View->GetHeight() - Content->GetHeight(), Scroller.MaxX, 0);
}

VOID CScrollBar::UpdateRanges() {
  UpdateX();
  UpdateY();
}

VOID CScrollBar::OnWidthChanged() { UpdateX(); }
VOID CScrollBar::OnHeightChanged() { UpdateY(); }

VOID CScrollBar::OnDraw(GfxCanvas* Canvas) {
  if (Mode != kScrollBarVertical || Content == nullptr || View == nullptr || Canvas == nullptr) {
    return;
  }
  INT32 Length = 0;
  INT32 Offset = 0;
  if (!ComputeThumb(View->GetHeight(), Content->GetHeight(), Content->GetY(), &Length, &Offset)) {
    return;
  }
  GfxPaint Paint;
  Paint.SetColor(kThumbColour);
  Paint.SetStyle(GfxPaintStyle::Fill);
  float Left = static_cast<float>(View->GetWidth() - kThumbInset);
  Canvas->DrawRect(GfxRect::MakeXywh(Left, static_cast<float>(Offset), static_cast<float>(kThumbWidth),
                                     static_cast<float>(Length)),
                   Paint);
}

VOID CScrollBar::OnPointerDown(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  ThumbDrag = FALSE;
  if (Mode == kScrollBarVertical && Content != nullptr && View != nullptr) {
    INT32 Length = 0;
    INT32 Offset = 0;
    INT32 W = View->GetWidth();
    if (ComputeThumb(View->GetHeight(), Content->GetHeight(), Content->GetY(), &Length, &Offset)) {
      // The hit test uses the same ComputeThumb result as OnDraw and leaves out the left and top
      // edges: for a width of 200, X from 191 to 193 counts.
      ThumbDrag = X > W - kThumbInset && X <= W - kThumbInset + kThumbWidth && Y > Offset && Y <= Offset + Length;
    }
  }
  Scroller.OnPress();
}

VOID CScrollBar::OnPointerUp(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  Scroller.OnRelease();
  ThumbDrag = FALSE;
  if (View != nullptr && View->GetParent() != nullptr) {
    View->GetParent()->FirePointerUp(X, Y, Buttons, Hit);
  }
}

VOID CScrollBar::OnEvent(UINT32 Code) {
  if (View != nullptr && IsForwarded(Code)) {
    View->SendEventToParent(Code);
  }
}
