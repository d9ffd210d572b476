// CPageContainer: key and event navigation, the page transition and the
// tick.
#include "gui/widgets/page_container.h"

#include "engine/core/pool_memory.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/view/root_window.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/class_tags.h"
#include "gui/widgets/control_event.h"
#include "gui/widgets/focus_path.h"
#include "gui/widgets/key_actions.h"
#include "gui/widgets/widget_property_tags.h"

// Moves the focus inside one page and runs the page's transition and tick. Keys enter at OnKey and
// navigation events at OnEvent, which sorts them by NavigationMode and leaves the rest to one of
// two handlers built on SearchFocus. Each input ends as a new focus, an event sent to the parent
// view, a call to the owner, or nothing. StartSlideAnimation fixes the end points first, and the
// animation then calls back into OnTransitionStep and OnTransitionEnd. The flag here is
// program-wide: a transition clears it and its end sets it, and the popup selector does the same
// around its open list.
UINT8 gPageTransitionDone = 1;

namespace {

constexpr UINT32 kEventRelayout = 0x10009;

// Value starts at 0, so the caller gets a defined number even if the reader stores nothing.
UINT64 ReadValue(const PROPERTY_ENTRY* Entry, UINT32 Width) {
  UINT64 Value = 0;
  PropertyReadUnsigned(Entry, Width, &Value);
  return Value;
}

// True for modes 0, 1, 3, 4, 5 and 6. Mode 7 has been passed up before this is asked, so
// OtherModeEvent serves mode 2 and whatever lies above 7.
BOOLEAN IsSearchingMode(UINT32 Mode) { return Mode <= 1 || (Mode >= 3 && Mode <= 6); }

}  // namespace

CPageContainer::CPageContainer(CView* Parent) : CControl(Parent) {
  SetClassTag(&gPageContainerClass);
  // The animation keeps the address of a member of this container, so it must not outlive the
  // container. Without an animation, StartSlideAnimation returns at once.
  Transition = new CAnimation(EaseInCubic, &TransitionTarget, 0);
  if (Transition != nullptr) {
    Transition->SetDuration(kPageTransitionMs);
  }
}

CPageContainer::~CPageContainer() {
  delete Transition;  // its destructor frees its manager slot
  Transition = nullptr;
  // The timer holds the address of the member TickCallback and must be gone before the members
  // are. Handle 0 means no timer.
  if (TimerHandle != 0) {
    GetTimerManager()->RemoveTimer(TimerHandle);
    TimerHandle = 0;
  }
}

// --- Keys. --------------------------------------------------------------------

VOID CPageContainer::Focus(CView* Target) { GetGuiApplication()->SetFocus(Target); }

VOID CPageContainer::OfferEnd(CView* Target) {
  // Up the target's ancestors to this container's view, not beyond: a
  // container that is offered End again must not hand it on to itself.
  for (CView* Above = Target->GetParent(); Above != nullptr && Above != View; Above = Above->GetParent()) {
    // The first listener that takes End stops the climb. The target itself is not asked, because
    // the loop begins at its parent.
    if (Above->GetListener() != nullptr && Above->GetListener()->OnKey(kActionEnd)) {
      return;
    }
  }
}

BOOLEAN CPageContainer::OnKey(UINT32 Action) {
  CView* Target = nullptr;
  if (Action == kActionLeft || Action == kActionUp) {
    // A second search, with another code, runs if the first leaves Target null. If both find
    // nothing, the key falls through to the owner at the end.
    FocusNavigate(1, &Target);
    if (Target == nullptr) {
      FocusNavigate(4, &Target);
    }
  } else if (Action == kActionRight || Action == kActionDown || Action == kActionTab) {
    FocusNavigate(2, &Target);
    if (Target == nullptr) {
      FocusNavigate(3, &Target);
    }
  }
  if (Target != nullptr) {
    Focus(Target);
    return TRUE;
  }
  // Home counts as used whether or not there was a view to focus.
  if (Action == kActionHome) {
    GetGuiApplication()->FocusFirst();
    return TRUE;
  }
  // While OfferEnd runs, a listener may send End back here. OfferingEnd makes that nested call
  // skip this block and go to the owner instead of starting another offer.
  if (Action == kActionEnd && !OfferingEnd) {
    FocusNavigate(5, &Target);
    if (Target != nullptr) {
      Focus(Target);
      OfferingEnd = TRUE;
      // The listeners called by OfferEnd may drop the other references. This one keeps OfferingEnd
      // writable until it is reset; Release comes last because it may destroy the container.
      AddRef();
      OfferEnd(Target);
      OfferingEnd = FALSE;
      Release();
      return TRUE;
    }
  }
  if (EventCallback == nullptr) {
    return FALSE;
  }
  // The answer is the owner's byte also when its handler destroyed the
  // container: Used is a local.
  UINT32 Used = 0;  // a byte for the owner, read as its first byte
  RaiseControlEvent(this, Action, &Used, RaiseGuard::CallbackOnly);
  // Only the low byte counts, which is the first byte in memory on a little-endian machine: an
  // owner that writes a single 1 there gives TRUE.
  return (Used & 0xFF) != 0;
}

// --- Events. ------------------------------------------------------------------

BOOLEAN CPageContainer::IsTopLevel() {
  CRootWindow* Window = GetRootWindow();
  // A missing View also counts as top level. OnEvent therefore returns early, and the event
  // handlers below can use View without checking it.
  return View == nullptr || View->GetParent() == nullptr ||
         (Window != nullptr && View == Window->GetContentRootView());
}

CView* CPageContainer::SearchFocus(BOOLEAN Forward, BOOLEAN FromRemembered, BOOLEAN Wrap) {
  // The first search starts at the sibling beside the remembered child, so that child is not found
  // again. With children A, B, C and B remembered, Forward starts at C. If that finds nothing and
  // Wrap is set, the second search starts at A and may come round to B itself.
  CView* Remembered = View->GetActiveChild();
  CView* Found = nullptr;
  if (FromRemembered && Remembered != nullptr) {
    CView* Start = Forward ? Remembered->GetNextSibling() : Remembered->GetPrevSibling();
    if (Start != nullptr) {
      Found = Forward ? View->FindNextFocusable(Start) : View->FindPrevFocusable(Start);
    }
  }
  if (Found == nullptr && Wrap) {
    CView* Start = Forward ? View->GetFirstChild() : View->GetLastChild();
    if (Start != nullptr) {
      Found = Forward ? View->FindNextFocusable(Start) : View->FindPrevFocusable(Start);
    }
  }
  return Found;
}

VOID CPageContainer::RecordFocusIn(BOOLEAN MarkChain) {
  // The path is built from the previous CurrentFocusView, so this must come before the assignment
  // that overwrites it.
  RememberFocusPath(View, CurrentFocusView);
  CurrentFocusView = View;
  View->SendEventToParent(kControlEventFocusIn);
  if (MarkChain) {
    View->UpdateActiveMark();
  }
}

VOID CPageContainer::OnEvent(UINT32 Code) {
  if (IsTopLevel()) {
    return;
  }
  UINT32 Mode = NavigationMode;
  BOOLEAN Up = Code == kControlEventNavUp;
  BOOLEAN Down = Code == kControlEventNavDown;
  // Mode 3 sends Down to the parent and drops Up, mode 4 does the reverse, mode 5 sends both and
  // mode 6 drops both. Mode 7 sends every code up, focus-in and re-layout included. No mode and
  // code satisfy both tests.
  BOOLEAN PassUp = Mode == 7 || (Up && (Mode == 4 || Mode == 5)) || (Down && (Mode == 3 || Mode == 5));
  BOOLEAN Ignore = (Up && (Mode == 3 || Mode == 6)) || (Down && (Mode == 4 || Mode == 6));
  if (PassUp) {
    View->SendEventToParent(Code);
    return;
  }
  if (Ignore) {
    return;
  }
  if (IsSearchingMode(Mode)) {
    SearchingModeEvent(Code);
  } else {
    OtherModeEvent(Code);
  }
}

VOID CPageContainer::SearchingModeEvent(UINT32 Code) {
  switch (Code) {
    case kControlEventNavLeft:
    case kControlEventNavUp:
    case kControlEventNavRight:
    case kControlEventNavDown: {
      BOOLEAN Forward = Code == kControlEventNavRight || Code == kControlEventNavDown;
      CView* Found = SearchFocus(Forward, TRUE, FALSE);
      if (Found == nullptr) {
        // The nearest listener above decides whether the page wraps.
        CView* Above = View->GetParent();
        while (Above != nullptr && Above->GetListener() == nullptr) {
          Above = Above->GetParent();
        }
        CRootWindow* Window = GetRootWindow();
        BOOLEAN AboveIsTop = Above != nullptr && Window != nullptr && Above == Window->GetContentRootView();
        UINT32 Mode = NavigationMode;
        // Directly below the top-level view the page wraps in any of these modes. Deeper down,
        // modes 0, 3, 4 and 5 still wrap, mode 1 hands the event to the parent, and mode 6 leaves
        // the focus where it is.
        if (AboveIsTop || Mode == 0 || Mode == 3 || Mode == 4 || Mode == 5) {
          Found = SearchFocus(Forward, FALSE, TRUE);
        } else if (Mode == 1) {
          View->SendEventToParent(Code);
          return;
        }
      }
      if (Found != nullptr) {
        Focus(Found);
      }
      return;
    }
    case kControlEventNavTab:
      View->SendEventToParent(Code);
      return;
    case kControlEventFocusIn:
      RecordFocusIn(TRUE);
      return;
    case kEventRelayout:
      // The own view is marked first, then the request climbs, so the containers above can lay out
      // again too.
      View->RequestLayout();
      View->SendEventToParent(Code);
      return;
    default:
      return;
  }
}

VOID CPageContainer::OtherModeEvent(UINT32 Code) {
  CView* Found = nullptr;
  switch (Code) {
    case kControlEventNavLeft:
    case kControlEventNavRight:
      // Left and Right do not wrap here: at either end of the page the event goes to the parent.
      Found = SearchFocus(Code == kControlEventNavRight, TRUE, FALSE);
      if (Found == nullptr) {
        View->SendEventToParent(Code);
        return;
      }
      Focus(Found);
      return;
    case kControlEventNavTab:
      // Tab does wrap: from the last child there is no next sibling, so the search restarts at the
      // first child.
      Found = SearchFocus(TRUE, TRUE, TRUE);
      if (Found != nullptr) {
        Focus(Found);
      }
      return;
    case kControlEventFocusIn:
      RecordFocusIn(FALSE);
      return;
    case kEventRelayout:
      View->RequestLayout();
      View->SendEventToParent(Code);
      return;
    default:
      return;  // Up and Down among them
  }
}

// --- Properties, tick and transition. -----------------------------------------

VOID CPageContainer::SetProperties(PROPERTY_ENTRY* List) {
  CControl::SetProperties(List);
  if (View == nullptr) {
    return;
  }
  for (const PROPERTY_ENTRY* Entry = List; Entry != nullptr; Entry = Entry->Next) {
    switch (Entry->Tag) {
      case kPropNavigationMode:
        // An entry without data leaves the mode as it was. With repeated tags the later entry
        // wins.
        if (Entry->Size != 0) {
          NavigationMode = static_cast<UINT32>(ReadValue(Entry, 1));
        }
        break;
      case kPropTickPeriod:
        if (Entry->Size != 0) {
          if (TimerHandle != 0) {
            GetTimerManager()->RemoveTimer(TimerHandle);  // one tick per container
          }
          UINT32 Handle = GetTimerManager()->AddCallback(&TickCallback, static_cast<UINT32>(ReadValue(Entry, 1)));
          // The manager's own "none" value is turned into 0, the value the other methods test for.
          // The old timer is already gone by then, so a failed add leaves no tick.
          TimerHandle = Handle == kTimerHandleNone ? 0 : Handle;
        }
        break;
      case kPropClipChildren:
        // The entry's presence is enough: its value is not read, and clipping is not switched off
        // here.
        if (ContentView != nullptr) {
          ContentView->SetClipChildren(TRUE);
        }
        View->SetClipChildren(TRUE);
        break;
      default:
        break;
    }
  }
}

CView* CPageContainer::Reserved53() { return View; }

VOID CPageContainer::RaiseTick() { RaiseControlEvent(this, kEventPageTick, nullptr, RaiseGuard::CallbackOnly); }

VOID CPageContainer::OnTimer(UINT32 TimerId) { RaiseTick(); }

VOID CPageContainer::StartSlideAnimation() {
  if (View == nullptr || Transition == nullptr) {
    return;
  }
  // A transition may still be under way. It is stopped before the end points its steps read are
  // rewritten.
  Transition->GetRecord()->Running = FALSE;
  CurrentX = View->GetX();
  CurrentY = View->GetY();
  // -1 marks a rest position not fixed yet. A page first started at X 224 keeps RestX 224; started
  // again from 600, it takes CurrentX from RestX, so it still ends at 224.
  if (RestX == -1) {
    RestX = CurrentX;
  } else {
    CurrentX = RestX;
  }
  if (RestY == -1) {
    RestY = CurrentY;
  } else {
    CurrentY = RestY;
  }
  // With RestX 224 and a width of 800 the slide starts at 1024, one page width to the right.
  SlideFromX = RestX + View->GetWidth();
  SlideFromY = RestY;
  SlideToX = RestX;
  SlideToY = RestY;
  if (FadeOut) {
    View->SetVisible(TRUE);
  }
  Transition->Start();
  gPageTransitionDone = 0;
}

VOID CPageContainer::OnTransitionStep(double Value) {
  if (View == nullptr) {
    return;
  }
  if (FadeOut) {
    // At Value 0.125 this gives 0.875 * 255 = 223.125, stored as 223.
    View->SetAlpha(static_cast<UINT8>((1.0 - Value) * 255.0));
    return;
  }
  // For a slide from 1024 to 224, Value 0.125 gives -800 * 0.125 + 1024 = 924. The cast drops any
  // fraction.
  View->SetX(static_cast<INT32>((SlideToX - SlideFromX) * Value + SlideFromX));
  View->SetY(static_cast<INT32>((SlideToY - SlideFromY) * Value + SlideFromY));
}

VOID CPageContainer::OnTransitionEnd() {
  if (View != nullptr) {
    if (FadeOut) {
      // Alpha goes back to full so that the page is opaque when it is next shown. Clearing FadeOut
      // makes the next transition a slide unless it is set again.
      View->SetAlpha(255);
      View->SetVisible(FALSE);
      FadeOut = FALSE;
    } else {
      // The rest position is written directly, so the end does not depend on the last step's value
      // or rounding.
      View->SetX(CurrentX);
      View->SetY(CurrentY);
    }
  }
  gPageTransitionDone = 1;
}
