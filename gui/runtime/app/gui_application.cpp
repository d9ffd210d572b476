// CGuiApplication: the passes of the main and the modal loop, the keyboard
// and pointer polls, the periodic slots, the listener, handler and
// periodic tables and the fan-out operations.
#include "gui/runtime/app/gui_application.h"

#include "engine/core/cxx_runtime.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/package_change_queue.h"
#include "engine/forms/setup_session_flags.h"
#include "gui/runtime/app/input_dispatcher.h"
#include "gui/runtime/app/pointer_device.h"
#include "gui/runtime/draw/render_manager.h"
#include "gui/runtime/draw/update_queue.h"
#include "gui/runtime/time/gui_clock.h"
#include "gui/runtime/view/view.h"

UINT8 gModalSinglePass = 0;

namespace {

alignas(CGuiApplication) UINT8 gGuiApplicationStorage[sizeof(CGuiApplication)];
CGuiApplication* gGuiApplication = nullptr;

// Bounds the drain of typed-ahead keys, so that a device that never runs
// dry cannot hold the loop.
constexpr UINT32 kMaxDrainedKeys = 64;
constexpr UINT8 kKeyStateExposed = 0x40;
constexpr UINTN kSimpleKeyBytes = 12;  // EFI_INPUT_KEY and EFI_KEY_STATE
constexpr UINT16 kScanUp = 1;
constexpr UINT16 kScanDown = 2;
constexpr INT32 kReleaseAnchor = 100;

BOOLEAN IsShiftOnly(const KEY_CODE_DATA& Data) {
  return (Data.KeyToggleState & kKeyStateExposed) != 0 && Data.Key.ScanCode == 0 && Data.Key.UnicodeChar == 0;
}

}  // namespace

CGuiApplication* GetGuiApplication() {
  if (gGuiApplication == nullptr) {
    gGuiApplication = new (gGuiApplicationStorage, CxxPlacement{}) CGuiApplication();
  }
  return gGuiApplication;
}

CGuiApplication* PeekGuiApplication() { return gGuiApplication; }

CGuiApplication::CGuiApplication() { BindConsoleInput(); }

VOID CGuiApplication::BindConsoleInput() {
  KeyCodeInput = nullptr;
  TextInputEx = nullptr;
  if (gST == nullptr || gBS == nullptr || gST->ConsoleInHandle == nullptr) {
    return;
  }
  VOID* Interface = nullptr;
  if (!EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, GuidPtr(gKeyCodeProtocolGuid), &Interface)) &&
      Interface != nullptr) {
    KeyCodeInput = static_cast<KEY_CODE_PROTOCOL*>(Interface);
    return;
  }
  Interface = nullptr;
  if (!EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, GuidPtr(gEfiSimpleTextInputExProtocolGuid), &Interface)) &&
      Interface != nullptr) {
    TextInputEx = static_cast<EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL*>(Interface);
  }
}

VOID CGuiApplication::Reset() {
  ExitRequested = FALSE;
  ModalExitRequested = FALSE;
  RawKey = EFI_KEY_DATA{};
  KeyRecord = GUI_KEY_RECORD{};
  LayoutEventPending = FALSE;
  PaintEventPending = FALSE;
  AnimationEventPending = FALSE;
  PointerX = 0;
  PointerY = 0;
  LeftLatched = FALSE;
  ThirdLatched = FALSE;
  RightLatched = FALSE;
  PointerState = POINTER_STATE{};
  PointerDevice = nullptr;
  for (UINT32 Index = 0; Index < kGuiKeyHandlerCount; Index++) KeyHandlers[Index] = nullptr;
  for (UINT32 Index = 0; Index < kGuiPointerHandlerCount; Index++) PointerHandlers[Index] = nullptr;
  for (UINT32 Index = 0; Index < kGuiPeriodicSlotCount; Index++) Periodic[Index] = PERIODIC_SLOT{};
  for (UINT32 Index = 0; Index < kGuiListenerSlotCount; Index++) Listeners[Index] = LISTENER_SLOT{};
  BindConsoleInput();
}

// --- The loops. -------------------------------------------------------------

VOID CGuiApplication::Run() {
  ExitRequested = FALSE;
  do {
    RunPass();
  } while (!ExitRequested);
}

// Every modal loop ends on the same flag; the flag the loop found on entry
// is given back when it ends, so closing a nested dialog does not end the
// dialog around it as well.
// The request is cleared on entry and left set at the end: a loop that
// runs inside another one (a message box over a modal page) ends the outer
// loop too, and the page that owns it runs its loop again when it has more
// to do.
VOID CGuiApplication::RunModal() {
  ModalExitRequested = FALSE;
  do {
    RunModalPass();
    if (gModalSinglePass == 1) {
      ModalExitRequested = TRUE;
    }
  } while (!ModalExitRequested);
}

// A pass: the listener events, the keyboard, the pointer and the periodic
// slots; then, in the main loop only, the engine's queued form changes (so
// that the update queue flushed next already sees them); the update queue;
// then, in the main loop only, the pointer driver's pass call.
VOID CGuiApplication::RunPass() {
  RunInputSteps();
  RunEngineQueue();
  FlushUpdateQueue();
  NotifyPointerDriver();
}

VOID CGuiApplication::RunModalPass() {
  RunInputSteps();
  FlushUpdateQueue();
}

VOID CGuiApplication::RunInputSteps() {
  LayoutOrIdleWork();
  if (PaintEventPending) {
    PaintEventPending = FALSE;
    NotifyListeners(kGuiEventPaint);
  }
  if (AnimationEventPending) {
    AnimationEventPending = FALSE;
    NotifyListeners(kGuiEventAnimationFrame);
  }
  PollKeyboard();
  PollPointer();
  RunPeriodic();
}

// The layout event when one is pending; a pass without one does nothing
// here (and allocates nothing).
VOID CGuiApplication::LayoutOrIdleWork() {
  if (LayoutEventPending) {
    LayoutEventPending = FALSE;
    NotifyListeners(kGuiEventLayout);
  }
}

// Not while a driver's callback runs: its changes wait for the next pass.
VOID CGuiApplication::RunEngineQueue() {
  if (gInDriverCallback) {
    return;
  }
  RunPendingRefreshes();
  ApplyPackageChangeQueue();
}

VOID CGuiApplication::NotifyPointerDriver() {
  if (PointerDevice == nullptr) {
    return;
  }
  POINTER_DRIVER_PROTOCOL* Protocol = PointerDevice->GetProtocol();
  if (Protocol != nullptr && Protocol->PassNotify != nullptr) {
    Protocol->PassNotify(Protocol);
  }
}

// --- Listeners. -------------------------------------------------------------

UINT32 CGuiApplication::AddListener(CEventListener* Object, UINT32 Event, UINT32 Param) {
  if (Object == nullptr) {
    return kGuiListenerNone;
  }
  for (UINT32 Index = 0; Index < kGuiListenerSlotCount; Index++) {
    if (Listeners[Index].Object == nullptr) {
      Listeners[Index] = LISTENER_SLOT{Object, Event, Param};
      return Index;
    }
  }
  return kGuiListenerNone;
}

VOID CGuiApplication::NotifyListeners(UINT32 Event) {
  for (UINT32 Index = 0; Index < kGuiListenerSlotCount; Index++) {
    LISTENER_SLOT Slot = Listeners[Index];
    if (Slot.Object != nullptr && Slot.Event == Event) {
      Slot.Object->OnListenerEvent(Event, Slot.Param);
    }
  }
}

VOID CGuiApplication::ForgetListener(CEventListener* Object) {
  for (UINT32 Index = 0; Index < kGuiListenerSlotCount; Index++) {
    if (Listeners[Index].Object == Object) {
      Listeners[Index] = LISTENER_SLOT{};
    }
  }
}

const LISTENER_SLOT* CGuiApplication::GetListener(UINT32 Index) const {
  return Index < kGuiListenerSlotCount ? &Listeners[Index] : nullptr;
}

// --- Key and pointer handlers. ---------------------------------------------

namespace {

template <typename T, UINT32 N>
INT32 TakeFreeEntry(T* (&Table)[N], T* Handler) {
  if (Handler == nullptr) {
    return -1;
  }
  for (UINT32 Index = 0; Index < N; Index++) {
    if (Table[Index] == nullptr) {
      Table[Index] = Handler;
      return static_cast<INT32>(Index);
    }
  }
  return -1;
}

template <typename T, UINT32 N>
VOID ClearEntry(T* (&Table)[N], INT32 Index) {
  if (Index >= 0 && static_cast<UINT32>(Index) < N) {
    Table[Index] = nullptr;
  }
}

template <typename T, UINT32 N>
VOID ClearEntriesOf(T* (&Table)[N], T* Handler) {
  for (UINT32 Index = 0; Index < N; Index++) {
    if (Table[Index] == Handler) {
      Table[Index] = nullptr;
    }
  }
}

}  // namespace

INT32 CGuiApplication::AddKeyHandler(CKeyHandler* Handler) { return TakeFreeEntry(KeyHandlers, Handler); }
VOID CGuiApplication::ClearKeyHandler(INT32 Index) { ClearEntry(KeyHandlers, Index); }
VOID CGuiApplication::ForgetKeyHandler(CKeyHandler* Handler) { ClearEntriesOf(KeyHandlers, Handler); }
INT32 CGuiApplication::AddPointerHandler(CPointerHandler* Handler) { return TakeFreeEntry(PointerHandlers, Handler); }
VOID CGuiApplication::ClearPointerHandler(INT32 Index) { ClearEntry(PointerHandlers, Index); }
VOID CGuiApplication::ForgetPointerHandler(CPointerHandler* Handler) { ClearEntriesOf(PointerHandlers, Handler); }

CKeyHandler* CGuiApplication::GetKeyHandler(UINT32 Index) const {
  return Index < kGuiKeyHandlerCount ? KeyHandlers[Index] : nullptr;
}

CPointerHandler* CGuiApplication::GetPointerHandler(UINT32 Index) const {
  return Index < kGuiPointerHandlerCount ? PointerHandlers[Index] : nullptr;
}

VOID CGuiApplication::RegisterFocusable(CView* View, BOOLEAN Enabled) {
  for (UINT32 Index = 0; Index < kGuiKeyHandlerCount; Index++) {
    if (KeyHandlers[Index] != nullptr) KeyHandlers[Index]->Register(View, Enabled);
  }
}

VOID CGuiApplication::FocusFirst() {
  for (UINT32 Index = 0; Index < kGuiKeyHandlerCount; Index++) {
    if (KeyHandlers[Index] != nullptr) KeyHandlers[Index]->FocusFirst();
  }
}

VOID CGuiApplication::ClearFocusLists() {
  for (UINT32 Index = 0; Index < kGuiKeyHandlerCount; Index++) {
    if (KeyHandlers[Index] != nullptr) KeyHandlers[Index]->Clear();
  }
}

VOID CGuiApplication::SetFocus(CView* View) {
  for (UINT32 Index = 0; Index < kGuiKeyHandlerCount; Index++) {
    if (KeyHandlers[Index] != nullptr) KeyHandlers[Index]->SetFocus(View);
  }
}

VOID CGuiApplication::ResetPointerTargets() {
  for (UINT32 Index = 0; Index < kGuiPointerHandlerCount; Index++) {
    if (PointerHandlers[Index] != nullptr) PointerHandlers[Index]->Reset();
  }
}

// The ups at (0, 0) come more than 20 pixels from the press position set
// before each, so they release pressed views without a click.
VOID CGuiApplication::ReleasePointerHandlers() {
  CInputDispatcher* Dispatcher = GetInputDispatcher();
  INT32 SavedX = Dispatcher->GetPressX();
  INT32 SavedY = Dispatcher->GetPressY();
  Dispatcher->SetPressPosition(kReleaseAnchor, kReleaseAnchor);
  if (PointerHandlers[0] != nullptr) {
    PointerHandlers[0]->OnLeftUp(0, 0, 0);
  }
  for (UINT32 Index = 1; Index < kGuiPointerHandlerCount; Index++) {
    CPointerHandler* Handler = PointerHandlers[Index];
    if (Handler == nullptr) {
      continue;
    }
    Dispatcher->SetPressPosition(kReleaseAnchor, kReleaseAnchor);
    Handler->OnLeftUp(0, 0, 0);
    if (PointerHandlers[Index] == Handler) {
      PointerHandlers[Index] = nullptr;
    }
  }
  Dispatcher->SetPressPosition(SavedX, SavedY);
}

// --- Keyboard. --------------------------------------------------------------

VOID CGuiApplication::DispatchKey() {
  HOOK_KEY_RECORD Copy;
  static_assert(sizeof(Copy) == sizeof(KeyRecord), "the key record is the hook's record");
  MemCopy(&Copy, &KeyRecord, sizeof(Copy));
  UINT32 Action = CallKeyHook(&Copy);
  for (UINT32 Index = 0; Index < kGuiKeyHandlerCount; Index++) {
    if (KeyHandlers[Index] != nullptr) KeyHandlers[Index]->OnKeyAction(Action);
  }
}

BOOLEAN CGuiApplication::ReadKeyCode(KEY_CODE_DATA* Data) {
  if (KeyCodeInput == nullptr || KeyCodeInput->ReadKeyCode == nullptr) {
    return FALSE;
  }
  return !EFI_ERROR(KeyCodeInput->ReadKeyCode(KeyCodeInput, Data)) && !IsShiftOnly(*Data);
}

VOID CGuiApplication::PollKeyboard() {
  if (KeyCodeInput != nullptr) {
    KEY_CODE_DATA Data = {};
    if (!ReadKeyCode(&Data)) {
      return;  // no key, a failed read or a shift-only stroke
    }
    static_assert(sizeof(Data) == sizeof(KeyRecord), "the key-code record is the key record");
    MemCopy(&KeyRecord, &Data, sizeof(KeyRecord));
    // Typed-ahead keys are dropped: one key per pass reaches the handlers.
    KEY_CODE_DATA Scratch = {};
    for (UINT32 Drained = 0; Drained < kMaxDrainedKeys && ReadKeyCode(&Scratch); Drained++) {
    }
    DispatchKey();
    return;
  }
  if (TextInputEx != nullptr && TextInputEx->ReadKeyStrokeEx != nullptr) {
    if (EFI_ERROR(TextInputEx->ReadKeyStrokeEx(TextInputEx, &RawKey))) {
      return;
    }
    static_assert(sizeof(RawKey) == kSimpleKeyBytes, "EFI_KEY_DATA is the first 12 bytes of the record");
    MemCopy(&KeyRecord, &RawKey, kSimpleKeyBytes);
    DispatchKey();
  }
}

// --- Pointer. ---------------------------------------------------------------

VOID CGuiApplication::SendPointer(VOID (CPointerHandler::*Operation)(INT32, INT32, UINT32)) {
  for (UINT32 Index = 0; Index < kGuiPointerHandlerCount; Index++) {
    CPointerHandler* Handler = PointerHandlers[Index];
    if (Handler != nullptr) {
      (Handler->*Operation)(static_cast<INT32>(PointerX), static_cast<INT32>(PointerY), 0);
    }
  }
}

VOID CGuiApplication::PollPointer() {
  if (PointerDevice == nullptr || EFI_ERROR(PointerDevice->GetState(&PointerState))) {
    return;
  }
  if (PointerState.WheelUp || PointerState.WheelDown) {
    KeyRecord.ScanCode = PointerState.WheelUp ? kScanUp : kScanDown;
    KeyRecord.UnicodeChar = 0;
    DispatchKey();
    return;
  }
  PointerX = PointerState.X;
  PointerY = PointerState.Y;
  ButtonStep();
  CRenderManager* Render = PeekRenderManager();
  CView* Cursor = Render != nullptr ? Render->GetCursorView() : nullptr;
  if (Cursor != nullptr) {
    Cursor->SetX(static_cast<INT32>(PointerX));
    Cursor->SetY(static_cast<INT32>(PointerY));
  }
}

// The latches say which button was down in the previous pointer pass.
VOID CGuiApplication::ButtonStep() {
  BOOLEAN WasLeft = LeftLatched;
  BOOLEAN WasRight = RightLatched;
  if (PointerState.Left) {
    SendPointer(WasLeft ? &CPointerHandler::OnPointerMove : &CPointerHandler::OnLeftDown);
    if (WasRight) SendPointer(&CPointerHandler::OnRightUp);
    LeftLatched = TRUE;
    ThirdLatched = FALSE;
    RightLatched = FALSE;
  } else if (PointerState.Right) {
    SendPointer(WasRight ? &CPointerHandler::OnPointerMove : &CPointerHandler::OnRightDown);
    if (WasLeft) SendPointer(&CPointerHandler::OnLeftUp);
    RightLatched = TRUE;
    LeftLatched = FALSE;
    ThirdLatched = FALSE;
  } else if (PointerState.Third) {
    SendPointer(&CPointerHandler::OnThirdButton);
    if (WasRight) SendPointer(&CPointerHandler::OnRightUp);
    ThirdLatched = TRUE;
    LeftLatched = FALSE;
    RightLatched = FALSE;
  } else {
    if (WasLeft) SendPointer(&CPointerHandler::OnLeftUp);
    if (WasRight) SendPointer(&CPointerHandler::OnRightUp);
    SendPointer(&CPointerHandler::OnPointerMove);
    LeftLatched = FALSE;
    ThirdLatched = FALSE;
    RightLatched = FALSE;
  }
}

// --- Periodic slots. --------------------------------------------------------

INT32 CGuiApplication::AddPeriodic(CPeriodicHandler* Object, INT32 PeriodMs) {
  if (Object == nullptr || PeriodMs <= 0) {
    return -1;
  }
  for (UINT32 Index = 0; Index < kGuiPeriodicSlotCount; Index++) {
    if (Periodic[Index].Object == nullptr) {
      Periodic[Index] = PERIODIC_SLOT{Object, PeriodMs, GetMilliseconds()};
      return static_cast<INT32>(Index);
    }
  }
  return -1;
}

VOID CGuiApplication::ClearPeriodic(INT32 Index) {
  if (Index >= 0 && static_cast<UINT32>(Index) < kGuiPeriodicSlotCount) {
    Periodic[Index] = PERIODIC_SLOT{};
  }
}

VOID CGuiApplication::ForgetPeriodic(CPeriodicHandler* Object) {
  for (UINT32 Index = 0; Index < kGuiPeriodicSlotCount; Index++) {
    if (Periodic[Index].Object == Object) {
      Periodic[Index] = PERIODIC_SLOT{};
    }
  }
}

const PERIODIC_SLOT* CGuiApplication::GetPeriodic(UINT32 Index) const {
  return Index < kGuiPeriodicSlotCount ? &Periodic[Index] : nullptr;
}

// Each slot catches up on every whole period it missed in one burst. The
// served time moves on before the calls, so a nested loop inside one does
// not run the same periods again; the burst stops when a call clears or
// hands over the slot.
VOID CGuiApplication::RunPeriodic() {
  UINT32 Now = static_cast<UINT32>(GetMilliseconds());
  for (UINT32 Index = 0; Index < kGuiPeriodicSlotCount; Index++) {
    PERIODIC_SLOT* Slot = &Periodic[Index];
    CPeriodicHandler* Object = Slot->Object;
    if (Object == nullptr || Slot->PeriodMs <= 0) {
      continue;
    }
    INT32 Elapsed = static_cast<INT32>(Now - static_cast<UINT32>(Slot->LastMs));
    if (Elapsed < Slot->PeriodMs) {
      continue;
    }
    INT32 Count = Elapsed / Slot->PeriodMs;
    Slot->LastMs += static_cast<UINT64>(Count) * static_cast<UINT64>(Slot->PeriodMs);
    for (INT32 Call = 0; Call < Count && Slot->Object == Object; Call++) {
      Object->OnPeriod();
    }
  }
}
