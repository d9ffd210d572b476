// CPageContainer: the control that holds one page, panel or dialog: its own
// view is the parent of every widget built into it. It moves the focus
// between its focusable descendants with the wrap-around rules of its
// navigation mode, runs the page transition (a slide in from the right by
// its own width, or a fade-out) and reports a periodic tick to its owner.
#pragma once

#include "gui/runtime/control/control.h"
#include "gui/runtime/time/animation.h"
#include "gui/runtime/time/timer_manager.h"

constexpr UINT32 kPageTransitionMs = 400;
constexpr UINT32 kPageNavigationDefault = 1;

// Cleared when a page transition starts, set when one ends.
extern UINT8 gPageTransitionDone;

class CPageContainer : public CControl {
 public:
  // Tagged "CPageContainer"; navigation mode 1; no resting position yet.
  explicit CPageContainer(CView* Parent);
  // Frees the animation and removes the tick.
  ~CPageContainer() override;

  // Previous or next enabled focus entry with wrap-around, Home and End;
  // an action it finds no use for goes to the owner (code = the action,
  // extra = a byte the owner sets to 1 when it used the key).
  BOOLEAN OnKey(UINT32 Action) override;
  // Raises the tick (code 23).
  VOID OnTimer(UINT32 TimerId) override;
  // Navigation events by mode, focus-in and re-layout requests.
  VOID OnEvent(UINT32 Code) override;
  // The base tags, then 353 (mode), 354 (tick period) and 405 (clipping).
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  // The container's own view.
  CView* Reserved53() override;

  // Starts a transition: from the resting position plus the view's width
  // to the resting position (the first transition fixes that position),
  // or a fade-out when FadeOut is set.
  VOID StartSlideAnimation();

  CAnimation* GetTransition() const { return Transition; }
  UINT32 GetTimerHandle() const { return TimerHandle; }

  INT32 SlideFromX = 0;
  INT32 SlideFromY = 0;
  INT32 SlideToX = 0;
  INT32 SlideToY = 0;
  INT32 CurrentX = 0;
  INT32 CurrentY = 0;
  INT32 RestX = -1;
  INT32 RestY = -1;
  UINT32 NavigationMode = kPageNavigationDefault;
  BOOLEAN FadeOut = FALSE;

 protected:
  // The focus search among the container view's children: from the sibling
  // before (Forward FALSE) or after the remembered child, then, with Wrap,
  // from the last (first) child once. The view found, or null.
  CView* SearchFocus(BOOLEAN Forward, BOOLEAN FromRemembered, BOOLEAN Wrap);
  // Focus-in: remembers the focused view, becomes the focused view, passes
  // the event up and, with MarkChain, marks the remembered chain.
  VOID RecordFocusIn(BOOLEAN MarkChain);
  // TRUE when the container's view is the top-level content view or has no
  // parent: navigation events then go nowhere.
  BOOLEAN IsTopLevel();
  VOID Focus(CView* Target);
  VOID RaiseTick();

 private:
  class CTransitionTarget : public CAnimationTarget {
   public:
    explicit CTransitionTarget(CPageContainer* Owner) : Owner(Owner) {}
    VOID OnAnimationStart(UINT32 Id) override {}
    VOID OnAnimationEnd(UINT32 Id) override { Owner->OnTransitionEnd(); }
    VOID OnAnimationStep(UINT32 Id, double Value) override { Owner->OnTransitionStep(Value); }

   private:
    CPageContainer* Owner;
  };
  class CTickCallback : public CTimerCallback {
   public:
    explicit CTickCallback(CPageContainer* Owner) : Owner(Owner) {}
    VOID OnTimerCallback() override { Owner->RaiseTick(); }

   private:
    CPageContainer* Owner;
  };

  VOID OnTransitionStep(double Value);
  VOID OnTransitionEnd();
  VOID SearchingModeEvent(UINT32 Code);
  VOID OtherModeEvent(UINT32 Code);
  VOID OfferEnd(CView* Target);

  CTickCallback TickCallback{this};
  CTransitionTarget TransitionTarget{this};
  CAnimation* Transition = nullptr;
  UINT32 TimerHandle = 0;
  BOOLEAN OfferingEnd = FALSE;
};
