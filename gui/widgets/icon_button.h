// CIconButton: a clickable icon that raises the activate event and can
// change its picture with a 400 ms transition: the new picture slides in
// from one width to the right while the old one fades out (or grows from
// the left edge in grow mode). The dashboard's tuning-profile icons.
#pragma once

#include "gui/runtime/control/control.h"
#include "gui/runtime/time/animation.h"

class CIconButton : public CControl {
 public:
  static constexpr UINT32 kTransitionMs = 400;

  // The base and overlay views under the content view and the transition.
  explicit CIconButton(CView* Parent);
  // The transition leaves the animation manager and is freed.
  ~CIconButton() override;

  // Ignored while disabled or hidden; else code 9 (callback and context).
  VOID OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnWidthChanged() override;
  VOID OnHeightChanged() override;
  // The base tags; the control's own view without a picture, the base view
  // showing the normal image id of the normal set, the overlay the same
  // image with its picture off.
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  VOID SetState(UINT32 NewState) override;
  // The control's own view.
  CView* Reserved53() override;
  // Enabled, not hovered, with a normal image id: the base view shows it.
  VOID ApplyStateColours() override;

  // The normal image id; shown at once when there is a set and an id.
  VOID SetImageNumber(UINT16 Id);
  // Starts the transition; one already running is first finished at once.
  VOID StartPressAnimation();

  CView* GetBaseView() const { return BaseView; }
  CView* GetOverlayView() const { return OverlayView; }
  CAnimation* GetTransition() const { return Transition; }
  BOOLEAN IsTransitionRunning() const { return TransitionRunning != 0; }

  UINT32 GrowMode = 0;  // 0 slide, other grow; set by its users
  INT32 SlideStartX = 0;
  INT32 SlideStartY = 0;
  INT32 SlideEndX = 0;
  INT32 SlideEndY = 0;

 private:
  class CTransitionTarget : public CAnimationTarget {
   public:
    explicit CTransitionTarget(CIconButton* Owner) : Owner(Owner) {}
    VOID OnAnimationStart(UINT32 Id) override {}
    VOID OnAnimationEnd(UINT32 Id) override { Owner->EndTransition(); }
    VOID OnAnimationStep(UINT32 Id, double Value) override { Owner->StepTransition(Value); }

   private:
    CIconButton* Owner;
  };
  VOID StepTransition(double T);
  VOID EndTransition();
  VOID ShowNormal(CView* Target);

  CTransitionTarget TransitionTarget{this};
  CAnimation* Transition = nullptr;  // owned
  CView* BaseView = nullptr;
  CView* OverlayView = nullptr;
  UINT8 OverlayAlphaStart = 0;
  UINT8 OverlayAlphaEnd = 255;
  UINT8 TransitionRunning = 0;
  INT32 BaseX = 0;
  INT32 BaseY = 0;
  INT32 BaseWidth = 0;
  INT32 BaseHeight = 0;
};
