// CAnimatedImage: the frame timer, the modes and the drawing.
#include "gui/widgets/animated_image.h"

#include "gui/gfx/gfx_canvas.h"
#include "gui/gfx/gfx_paint.h"
#include "gui/runtime/image/image_cache.h"
#include "gui/runtime/view/view.h"

namespace {

// Animates an image by restarting a one-period timer: Run starts it, and PeriodStep advances the
// state and starts the next period while Running stays set. Drawing only reads the resulting angle
// and frame.
constexpr UINT16 kFullTurn = 360;

}  // namespace

CAnimatedImage::CAnimatedImage(CView* Parent) : CControl(Parent) {
  FrameTimer = new CAnimation();
  // Without a timer the control still draws its image, so later uses check for null too.
  if (FrameTimer != nullptr) {
    FrameTimer->SetDuration(PeriodMs);
    FrameTimer->SetEasing(&EaseLinear);
    FrameTimer->SetTarget(&FrameTarget);
  }
}

// The animation's own destructor gives its manager slot back.
CAnimatedImage::~CAnimatedImage() { delete FrameTimer; }

CView* CAnimatedImage::Reserved53() { return View; }

VOID CAnimatedImage::SetProperties(PROPERTY_ENTRY* List) { CControl::SetProperties(List); }

VOID CAnimatedImage::SetState(UINT32 NewState) { CControl::SetState(NewState); }

VOID CAnimatedImage::SetMode(UINT8 Mode) {
  // Modes 2 to 5 keep the frame count chosen before: mode 1 followed by 4 plays ten frames at 500
  // ms. An unknown mode changes nothing.
  switch (Mode) {
    case 0: PeriodMs = 33, TenFrameMode = 0; break;
    case 1: PeriodMs = 33, TenFrameMode = 1; break;
    case 2:
    case 3: PeriodMs = 33; break;
    case 4: PeriodMs = 500; break;
    case 5: PeriodMs = 62; break;
    default: return;
  }
  if (FrameTimer != nullptr) FrameTimer->SetDuration(PeriodMs);
}

VOID CAnimatedImage::Run(UINT8 On) {
  TickCount = 0;
  if (FrameTimer != nullptr) {
    if (On != 0) {
      Running = 1;
      FrameTimer->Start();
    } else {
      Angle = 0;
      // Must be cleared before OnFinish, or PeriodStep would take the stop for a finished period
      // and restart the timer.
      Running = 0;
      FrameTimer->GetRecord()->Running = FALSE;
      FrameTimer->OnFinish(FrameTimer->GetRecord());  // its observer learns it stopped
    }
  }
  if (View != nullptr) View->RequestLayout();
}

VOID CAnimatedImage::PeriodStep() {
  if (Running == 0) return;  // a stop tells the observer too
  ++TickCount;
  if (TickCallback != nullptr) TickCallback(TickCount);
  Angle = static_cast<UINT16>((Angle + kSpinStep) % kFullTurn);
  FrameIndex = (FrameIndex + 1) % (TenFrameMode != 0 ? 10 : 6);
  if (View != nullptr) View->RequestLayout();
  // Running is tested again because the tick callback may have stopped the animation.
  if (Running != 0 && FrameTimer != nullptr) FrameTimer->Start();
}

UINT16 CAnimatedImage::CurrentImageId() const {
  if (SpinnerImageId != 0) return SpinnerImageId;
  if (StillImageId != 0) return StillImageId;
  // Ids count down from the first frame: index 0 gives the first id, index 5 the id five below it.
  return static_cast<UINT16>((TenFrameMode != 0 ? kTenFrameFirst : kSixFrameFirst) - FrameIndex);
}

VOID CAnimatedImage::OnDraw(GfxCanvas* Canvas) {
  CWidget::OnDraw(Canvas);
  if (Canvas == nullptr || View == nullptr) return;
  GfxBitmap* Image = LoadImageById(GetInvalidImage(), Images[0].Guid, CurrentImageId());
  if (Image == nullptr) return;
  const INT32 W = View->GetWidth();
  const INT32 H = View->GetHeight();
  // Confines the rotation to this image; Restore undoes it for whatever is drawn next.
  Canvas->Save();
  if (SpinnerImageId != 0 && Rotate == 1) {
    Canvas->RotateAbout(static_cast<float>(Angle), static_cast<float>(W / 2), static_cast<float>(H / 2));
  }
  GfxPaint Paint;
  Paint.SetAntiAlias(TRUE);
  Paint.SetFilterBitmap(TRUE);
  Canvas->DrawBitmapRect(*Image, nullptr, GfxRect{0, 0, static_cast<float>(W), static_cast<float>(H)}, &Paint);
  Canvas->Restore();
}
