// CControl: construction and destruction, state, hover and focus with
// their events, key navigation, state colours, the question link, focus
// forwarding to the application's key handlers, images and the scroll
// animation. The property list is applied in control_properties.cpp.
#include "gui/runtime/control/control.h"

#include "engine/core/pool_memory.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/control/question_data_release.h"
#include "gui/runtime/draw/render_manager.h"
#include "gui/runtime/view/view.h"
#include "gui/runtime/view/view_services.h"

// Keeps the state that widgets share and turns input into events. Input callbacks update the hover
// and focus marks, then climb from the control's view to the first ancestor with a listener and
// fire a code there. Other methods replace owned buffers, pick colours, pass focus-list calls to
// the application's key handlers, and scroll content through an animation whose steps come back to
// the control. Views can die while controls still point at them, so release hooks clear such
// pointers by walking the list of live controls, which construction and destruction maintain.
CView* CurrentFocusView = nullptr;

namespace {

// Head of a doubly linked list, newest control first; the head is the one whose PrevLive is null.
CControl* gLiveControls = nullptr;

constexpr UINTN kGuidBytes = sizeof(EFI_GUID);

// Release hook added by OnSetFocus. The comparison matters because the dying view need not be the
// one that last took the focus.
VOID ForgetFocusView(CView* Dying) {
  if (CurrentFocusView == Dying) {
    CurrentFocusView = nullptr;
  }
}

struct NAVIGATION_KEY {
  UINT32 Action;
  UINT32 Event;
};

// Action codes are matched exactly, so action 18 sends 0x9012, while action 8 has no entry and
// OnKey answers FALSE.
constexpr NAVIGATION_KEY kNavigationKeys[] = {
    {1, kControlEventNavLeft},    {2, kControlEventNavRight},    {3, kControlEventNavUp},
    {4, kControlEventNavDown},    {5, kControlEventNavPageUp},   {6, kControlEventNavPageDown},
    {7, kControlEventNavTab},     {18, kControlEventNavHome},    {19, kControlEventNavEnd},
};

// A buffer of at least 16 bytes (a GUID's reader never reads past it)
// holding Size bytes of Source, the rest zero; null without memory.
VOID* CopyIntoBuffer(const VOID* Source, UINTN Size, UINTN MinSize) {
  // With Size 4 and MinSize 16, the buffer has 16 bytes: 4 copied and 12 zero.
  VOID* Buffer = PoolAllocZeroed(Size > MinSize ? Size : MinSize);
  if (Buffer != nullptr) {
    MemCopy(Buffer, Source, Size);
  }
  return Buffer;
}

// Calls Call with every key handler of the application, in index order
// (each entry read afresh, so a call may change the table).
template <typename CALL>
VOID ForEachKeyHandler(CALL Call) {
  CGuiApplication* App = GetGuiApplication();
  for (UINT32 Index = 0; Index < kGuiKeyHandlerCount; Index++) {
    CKeyHandler* Handler = App->GetKeyHandler(Index);
    if (Handler != nullptr) {
      Call(Handler);
    }
  }
}

}  // namespace

CControl::CControl(CView* Parent) : CWidget(Parent) {
  ContentInsetX = 0;
  ContentInsetY = 0;
  FillColour = 0;
  FrameColour = 0;
  CornerRadius = 0;
  BoxInset = 3;
  if (View != nullptr) {
    View->SetBoxFill(FALSE);
    View->SetBoxFrame(FALSE);
    View->SetBoxGlow(FALSE);
    View->SetHitTestable(TRUE);
  }
  if (ContentView != nullptr) {
    ContentView->SetX(0);
    ContentView->SetY(0);
  }
  for (UINT32 Index = 0; Index < kControlImageRecordCount; Index++) {
    Images[Index].ImageId = 0;
    // Each record needs a GUID buffer of its own, because SetImage overwrites it in place and the
    // destructor frees it. A failed allocation leaves null, which SetImage checks for.
    Images[Index].Guid = static_cast<EFI_GUID*>(CopyIntoBuffer(&gGuiImagePackageGuid, kGuidBytes, kGuidBytes));
  }
  // The animation keeps calling into the ScrollTarget member, so it must be deleted before that
  // member goes; the destructor does this in its body.
  Animation = new CAnimation(EaseInCubic, &ScrollTarget, 0);
  if (Animation != nullptr) {
    Animation->SetDuration(kControlScrollDurationMs);
  }
  NextLive = gLiveControls;
  if (gLiveControls != nullptr) {
    gLiveControls->PrevLive = this;
  }
  gLiveControls = this;
  // The hook is static and serves the whole list, not just this control.
  AddViewReleaseHook(ForgetView);
}

// The walk does not stop at a match, since several controls can share one ancestor: two siblings
// may both have it as their AncestorCursor.
VOID CControl::ForgetView(CView* Dying) {
  for (CControl* Control = gLiveControls; Control != nullptr; Control = Control->NextLive) {
    if (Control->AnimatedView == Dying) {
      Control->AnimatedView = nullptr;
    }
    if (Control->AncestorCursor == Dying) {
      Control->AncestorCursor = nullptr;
    }
  }
}

// A linear search that compares only the control's own View, so a content view or an animated view
// does not lead back to its control.
CControl* CControl::OfView(CView* Target) {
  if (Target == nullptr) {
    return nullptr;
  }
  for (CControl* Control = gLiveControls; Control != nullptr; Control = Control->NextLive) {
    if (Control->View == Target) {
      return Control;
    }
  }
  return nullptr;
}

CControl::~CControl() {
  FreePoolAndClear(&ValueData);
  // The kind is read from the holder itself, not from QuestionDataKind, which is set separately
  // and need not match.
  FreeQuestionDataHolder(QuestionData, QuestionDataHolderKind(QuestionData));
  QuestionData = nullptr;
  FreePropertyBuffers();
  for (UINT32 Index = 0; Index < kControlImageRecordCount; Index++) {
    FreePoolAndClear(&Images[Index].Guid);
  }
  // The animation's destructor clears the manager slot that holds it.
  delete Animation;
  Animation = nullptr;
  // Controls made in the order A, B, C form the list C, B, A. Deleting B links C to A in both
  // directions; deleting C, which has no predecessor, moves the head to B.
  if (PrevLive != nullptr) {
    PrevLive->NextLive = NextLive;
  } else if (gLiveControls == this) {
    gLiveControls = NextLive;
  }
  if (NextLive != nullptr) {
    NextLive->PrevLive = PrevLive;
  }
}

VOID CControl::FreePropertyBuffers() {
  FreePoolAndClear(&TextData);
  FreePoolAndClear(&NormalImageData);
  FreePoolAndClear(&FocusImageData);
  FreePoolAndClear(&ExtraImageData);
  FreePoolAndClear(&PressedImageData);
  FreePoolAndClear(&FontGuid);
}

// --- Hover, focus, keys and events. -------------------------------------------

VOID CControl::SendToAncestor(UINT32 Code) {
  if (View == nullptr) {
    return;
  }
  // The climb starts at the parent, so a listener on the control's own view does not receive the
  // event.
  for (CView* Above = View->GetParent(); Above != nullptr; Above = Above->GetParent()) {
    if (Above->GetListener() != nullptr) {
      // Recorded before the event fires, so the listener already finds it set.
      AncestorCursor = Above;
      Above->FireEvent(Code);
      return;
    }
  }
}

BOOLEAN CControl::ReportsEvents() {
  return EventCallback != nullptr && EventContext != 0 && EventContext != ~static_cast<UINT64>(0) &&
         View != nullptr && View->GetFocusable();
}

VOID CControl::ShowPointerImage(UINT16 Id) {
  CView* Cursor = GetRenderManager()->GetCursorView();
  if (Cursor != nullptr) {
    Cursor->SetImageById(&gGuiImagePackageGuid, Id);
  }
}

VOID CControl::OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  // Repeated enter calls send one event until a leave resets the mark. OnPointerLeave has no such
  // test and sends on each call.
  if (Hovered == 1) {
    return;
  }
  Hovered = 1;
  SendToAncestor(kControlEventPointerEnter);
  if (ReportsEvents()) {
    ShowPointerImage(kGuiPointerImageHand);
  }
}

VOID CControl::OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) {
  Hovered = 0;
  SendToAncestor(kControlEventPointerLeave);
  if (ReportsEvents()) {
    ShowPointerImage(kGuiPointerImageArrow);
  }
}

BOOLEAN CControl::OnKey(UINT32 Action) {
  for (const NAVIGATION_KEY& Key : kNavigationKeys) {
    if (Key.Action == Action) {
      if (View != nullptr) {
        View->SendEventToParent(Key.Event);
      }
      // A listed key counts as handled even when there is no view to send the event from.
      return TRUE;
    }
  }
  return FALSE;
}

VOID CControl::OnSetFocus() {
  Focused = TRUE;
  if (View != nullptr) {
    // The hook is in place before the global points at the view, so the view's destruction clears
    // the global.
    AddViewReleaseHook(ForgetFocusView);
    CurrentFocusView = View;
  }
  SendToAncestor(kControlEventFocusIn);
}

// CurrentFocusView is left alone: it names the last view to take the focus, not one that
// necessarily still holds it.
VOID CControl::OnKillFocus() {
  Focused = FALSE;
  SendToAncestor(kControlEventFocusOut);
}

VOID CControl::OnEvent(UINT32 Code) {
  // This relay lets focus and child notices climb through nested containers, one listener at a
  // time. Hover codes are not relayed and end at the first listener.
  if (Code == kControlEventChildNotify || Code == kControlEventFocusIn || Code == kControlEventFocusOut) {
    SendToAncestor(Code);
  }
}

VOID CControl::OnActiveMarkChanged() {
  if (View != nullptr) {
    ActiveMark = View->GetActiveMark();
  }
}

// --- Slots 40-61. -------------------------------------------------------------

VOID CControl::Activate() {}
VOID CControl::SetEventContext(UINT64 Context) { EventContext = Context; }
UINT64 CControl::GetEventContext() { return EventContext; }
VOID CControl::SetValueKind(UINT32 Kind) { ValueKind = Kind; }
VOID CControl::SetQuestionDataKind(UINT32 Kind) { QuestionDataKind = Kind; }
VOID CControl::SetEventCallback(CONTROL_EVENT_CALLBACK Callback) { EventCallback = Callback; }

VOID CControl::SetValueData(VOID* Buffer, UINTN Size) {
  // The size is updated before the pointer test, so passing the same buffer again can change its
  // recorded length. That test then keeps the buffer from being freed while still in use.
  ValueSize = Buffer != nullptr ? Size : 0;
  if (Buffer == ValueData) {
    return;
  }
  PoolFree(ValueData);
  ValueData = Buffer;
}

// Colours are not touched here; they follow the new state only when ApplyStateColours runs.
VOID CControl::SetState(UINT32 NewState) {
  State = NewState;
  if (View != nullptr) {
    View->SetVisible(NewState != kControlStateHidden);
    View->SetEnabled(NewState == kControlStateEnabled);
  }
}

UINT32 CControl::GetState() { return State; }

VOID CControl::SetQuestionData(VOID* Holder) {
  if (Holder == QuestionData) {
    return;
  }
  FreeQuestionDataHolder(QuestionData, QuestionDataHolderKind(QuestionData));
  QuestionData = Holder;
}

VOID CControl::SetFocusable(BOOLEAN Focusable) {
  if (View != nullptr) {
    View->SetFocusable(Focusable != 0 ? TRUE : FALSE);
  }
}

VOID CControl::RegisterFocusable() {
  if (View != nullptr && View->GetFocusable()) {
    // The enabled argument reflects State at this moment; a later SetState does not register the
    // view again.
    GetGuiApplication()->RegisterFocusable(View, State == kControlStateEnabled);
  }
}

CView* CControl::Reserved53() { return nullptr; }
UINT16 CControl::GetLastUnicodeChar() { return GetGuiApplication()->KeyRecord.UnicodeChar; }
UINT16 CControl::GetLastScanCode() { return GetGuiApplication()->KeyRecord.ScanCode; }

VOID CControl::FocusNavigate(UINT8 Mode, CView** Out) {
  // The walk goes on after a hit, so if handlers 0 and 1 both find a target, Out ends with the one
  // from handler 1.
  ForEachKeyHandler([&](CKeyHandler* Handler) { Handler->FindTarget(Mode, Out); });
}

VOID CControl::ReorderFocusables(CView** Views, UINT32 Count) {
  ForEachKeyHandler([&](CKeyHandler* Handler) { Handler->Reorder(Views, Count); });
}

VOID CControl::InsertFocusablesAfter(CView* Anchor, CView** Views, UINT32 Count) {
  ForEachKeyHandler([&](CKeyHandler* Handler) { Handler->InsertAfter(Anchor, Views, Count); });
}

VOID CControl::RemoveFocusablesAfter(CView* Anchor, CView** Views, UINT32 Count) {
  ForEachKeyHandler([&](CKeyHandler* Handler) { Handler->RemoveAfter(Anchor, Views, Count); });
}

GUI_KEY_RECORD* CControl::GetLastKeyData(UINT8 RequireKeyCode) {
  CGuiApplication* App = GetGuiApplication();
  if (RequireKeyCode == 1 && App->KeyCodeInput == nullptr) {
    return nullptr;
  }
  // The caller gets the application's own record, not a copy, so its contents change when the
  // application stores another key.
  return &App->KeyRecord;
}

VOID CControl::ApplyStateColours() {
  // Pair indexes both colour tables. Disabled wins over hover, and hover over focus. With the
  // default tables, a focused control that becomes disabled keeps frame 0xFFF2B700, because frame
  // entry 2 is 0, and takes fill 0x0CFFFFFF.
  UINT32 Pair = 0;  // normal
  if (State == kControlStateDisabled) {
    Pair = 2;
  } else if (Hovered == 1) {
    Pair = Focused ? 4 : 3;
  } else if (Focused) {
    Pair = 1;
  }
  UINT32 Frame = StateFrameColours[Pair];
  UINT32 Fill = StateFillColours[Pair];
  // The comparison with the colour in use avoids a layout request when nothing would change.
  if (Frame != 0 && Frame != FrameColour) {
    FrameColour = Frame;
    if (View != nullptr) {
      View->RequestLayout();
    }
  }
  if (Fill != 0 && Fill != FillColour) {
    FillColour = Fill;
    if (View != nullptr) {
      View->RequestLayout();
    }
  }
}

// --- Images and font. ---------------------------------------------------------

VOID CControl::SetImage(UINT32 Record, VOID** Data, UINTN Size, const VOID* Source, UINT16 Id) {
  if (Source == nullptr || Size == 0) {
    return;
  }
  // A nonzero Id means Source holds a package GUID, and the image data buffer stays as it was;
  // with Id 0 the record stays as it was.
  if (Id != 0) {
    if (Images[Record].Guid != nullptr) {
      // Clearing first keeps a short Source from mixing with the old GUID: 4 bytes given leave 12
      // zero bytes, not 12 old ones.
      MemZero(Images[Record].Guid, kGuidBytes);
      MemCopy(Images[Record].Guid, Source, Size < kGuidBytes ? Size : kGuidBytes);
    }
    Images[Record].ImageId = Id;
    return;
  }
  // The copy is made before the old buffer is freed, so a failed allocation keeps the old image
  // and Source may even point into the old buffer.
  VOID* Buffer = CopyIntoBuffer(Source, Size, kGuidBytes);
  if (Buffer == nullptr) {
    return;
  }
  PoolFree(*Data);
  *Data = Buffer;
}

VOID CControl::SetNormalImage(UINTN Size, const VOID* Data, UINT16 Id) { SetImage(0, &NormalImageData, Size, Data, Id); }
VOID CControl::SetPressedImage(UINTN Size, const VOID* Data, UINT16 Id) { SetImage(1, &PressedImageData, Size, Data, Id); }
VOID CControl::SetFocusImage(UINTN Size, const VOID* Data, UINT16 Id) { SetImage(3, &FocusImageData, Size, Data, Id); }

VOID CControl::SetFontGuid(UINTN Size, const VOID* Data) {
  if (Data == nullptr || Size == 0) {
    return;
  }
  VOID* Buffer = CopyIntoBuffer(Data, Size, kGuidBytes);
  if (Buffer == nullptr) {
    return;
  }
  PoolFree(FontGuid);
  FontGuid = static_cast<EFI_GUID*>(Buffer);
}

// --- Scroll animation. --------------------------------------------------------

VOID CControl::ScrollChildIntoView(CView* Content, CView* Child, CView* Viewport, INT32 Margin, UINT32 Axis,
                                   UINT32 Mode) {
  if (Content == nullptr || Child == nullptr || Viewport == nullptr || Axis > 1 || (Mode != 1 && Mode != 2)) {
    return;
  }
  // The control has one animated view and one set of end points, so a new call replaces those of a
  // scroll still under way and starts from the content's present position.
  AnimatedView = Content;
  if (Axis == 0) {
    // Equal end points on the other axis make the steps leave it where it is.
    FromX = ToX = Content->GetX();
    FromY = Content->GetY();
    // The child moves with the content, so the content shifts by the child's distance from its
    // goal. Mode 1, content at -40, viewport at 100, child at 60, margin 5: ToY is 5, a shift of
    // 45, and the child lands at 105. Mode 2, content at 0, viewport height 200, child at 320 with
    // height 30: ToY is -55, and the child ends at 295, 5 short of the viewport's end at 300.
    ToY = Mode == 1 ? Margin + FromY + Viewport->GetAbsY() - Child->GetAbsY()
                    : FromY + Viewport->GetHeight() + Viewport->GetAbsY() - Margin - Child->GetAbsY() -
                          Child->GetHeight();
  } else {
    FromY = ToY = Content->GetY();
    FromX = Content->GetX();
    ToX = Mode == 1 ? Margin + FromX + Viewport->GetAbsX() - Child->GetAbsX()
                    : FromX + Viewport->GetWidth() + Viewport->GetAbsX() - Margin - Child->GetAbsX() -
                          Child->GetWidth();
  }
  if (Animation != nullptr) {
    Animation->Start();
  }
}

VOID CControl::JumpChildIntoView(CView* Content, CView* Child, CView* Viewport, INT32 Margin, UINT32 Mode) {
  if (Content == nullptr || Child == nullptr || Viewport == nullptr || (Mode != 1 && Mode != 2)) {
    return;
  }
  AnimatedView = Content;
  FromY = Content->GetY();
  // The sums match the vertical case of ScrollChildIntoView, and here too the result is not
  // limited to any scroll range.
  ToY = Mode == 1 ? Margin + FromY - Child->GetAbsY() + Viewport->GetAbsY()
                  : FromY - Margin - Child->GetAbsY() - Child->GetHeight() + Viewport->GetHeight() +
                        Viewport->GetAbsY();
  Content->SetY(ToY);
}

VOID CControl::CScrollTarget::OnAnimationStep(UINT32 Id, double Value) {
  CView* Target = Owner->AnimatedView;
  // ForgetView may have cleared the view while the animation was still running.
  if (Target == nullptr) {
    return;
  }
  Target->SetX(static_cast<INT32>(Owner->FromX + (Owner->ToX - Owner->FromX) * Value));
  // Linear interpolation, with the easing already in Value. The cast drops the fraction toward
  // zero: from 0 to -55, Value 0.5 gives -27.5 and so -27, while Value 1 gives exactly -55.
  Target->SetY(static_cast<INT32>(Owner->FromY + (Owner->ToY - Owner->FromY) * Value));
}
