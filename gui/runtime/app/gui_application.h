// CGuiApplication: the singleton that drives the graphical setup. It owns
// the main loop (Run) and the nested loop of dialogs (RunModal), polls the
// keyboard and the pointer every pass, and is the switchboard of key and
// pointer handlers, periodic slots and event listeners.
#pragma once

#include "gui/runtime/app/gui_application_handlers.h"
#include "uefi/protocol/key_code.h"
#include "uefi/protocol/simple_text_input_ex.h"
#include "uefi/uefi_base.h"

class CPointerDevice;

constexpr UINT32 kGuiKeyHandlerCount = 5;
constexpr UINT32 kGuiPointerHandlerCount = 5;
constexpr UINT32 kGuiPeriodicSlotCount = 20;
constexpr UINT32 kGuiListenerSlotCount = 10;
constexpr UINT32 kGuiListenerNone = 0xFFFFFFFF;

// Listener events.
enum : UINT32 {
  kGuiEventLayout = 1,
  kGuiEventPaint = 2,
  kGuiEventAnimationFrame = 3,
};

// The last key, as the key-code protocol fills it and the key-action
// mapping reads it (the engine's HOOK_KEY_RECORD has the same layout).
#pragma pack(push, 1)
struct GUI_KEY_RECORD {
  UINT16 ScanCode;        // 0
  UINT16 UnicodeChar;     // 2
  UINT32 KeyShiftState;   // 4
  UINT8 KeyToggleState;   // 8
  UINT8 Reserved[3];      // 9..11
  UINT8 Extended[8];      // 12..19: the key-code protocol's own data, passed on unread
};
#pragma pack(pop)
static_assert(sizeof(GUI_KEY_RECORD) == 20, "GUI_KEY_RECORD is 20 bytes");

// The pointer state of one pass; at most one of the five flags is set.
struct POINTER_STATE {
  UINT32 X;
  UINT32 Y;
  BOOLEAN Left;
  BOOLEAN Right;
  BOOLEAN Third;
  BOOLEAN WheelUp;
  BOOLEAN WheelDown;
};

struct PERIODIC_SLOT {
  CPeriodicHandler* Object;  // null = free
  INT32 PeriodMs;
  UINT64 LastMs;
};

struct LISTENER_SLOT {
  CEventListener* Object;  // null = free
  UINT32 Event;
  UINT32 Param;
};

// Set by subsystem code around progress dialogs: while it is 1, a modal
// loop runs exactly one pass.
extern UINT8 gModalSinglePass;

class CGuiApplication {
 public:
  // The main loop: clears ExitRequested and runs passes until it is set
  // after a pass.
  VOID Run();
  // The nested loop of a dialog: clears ModalExitRequested and runs modal
  // passes (no form changes, no pointer-driver call) until it is set after
  // a pass; with gModalSinglePass at 1 it runs one pass. May nest.
  VOID RunModal();
  // One pass of each loop (Run and RunModal repeat these).
  VOID RunPass();
  VOID RunModalPass();

  // Listener slots: the first free one; kGuiListenerNone when all 10 are
  // taken or Object is null.
  UINT32 AddListener(CEventListener* Object, UINT32 Event, UINT32 Param);
  // Slot 0 of every object registered for Event, in index order.
  VOID NotifyListeners(UINT32 Event);

  // Key and pointer handlers: the first null entry; -1 when all five are
  // taken or Handler is null. Clearing an index out of range does nothing.
  INT32 AddKeyHandler(CKeyHandler* Handler);
  VOID ClearKeyHandler(INT32 Index);
  INT32 AddPointerHandler(CPointerHandler* Handler);
  VOID ClearPointerHandler(INT32 Index);

  // Periodic slots: the first free one, LastMs = now; -1 when all 20 are
  // taken, Object is null, or PeriodMs is not positive (the catch-up
  // divides by it).
  INT32 AddPeriodic(CPeriodicHandler* Object, INT32 PeriodMs);
  VOID ClearPeriodic(INT32 Index);

  // Fan-out to every key handler in index order.
  VOID RegisterFocusable(CView* View, BOOLEAN Enabled);
  VOID FocusFirst();
  VOID ClearFocusLists();
  VOID SetFocus(CView* View);
  // Reset of every pointer handler.
  VOID ResetPointerTargets();
  // Releases a pending press in every pointer handler without producing a
  // click; handlers 1 to 4 are unregistered, handler 0 stays.
  VOID ReleasePointerHandlers();

  // Maps KeyRecord to an action with the engine's key hook and hands it to
  // every key handler in index order.
  VOID DispatchKey();

  // The steps of a pass.
  VOID PollKeyboard();
  VOID PollPointer();
  VOID RunPeriodic();

  // Clears every entry that names the object (the handler base classes'
  // destructors call these).
  VOID ForgetKeyHandler(CKeyHandler* Handler);
  VOID ForgetPointerHandler(CPointerHandler* Handler);
  VOID ForgetPeriodic(CPeriodicHandler* Object);
  VOID ForgetListener(CEventListener* Object);

  // Table entries, for owners and tests (null out of range).
  CKeyHandler* GetKeyHandler(UINT32 Index) const;
  CPointerHandler* GetPointerHandler(UINT32 Index) const;
  const PERIODIC_SLOT* GetPeriodic(UINT32 Index) const;
  const LISTENER_SLOT* GetListener(UINT32 Index) const;

  // Opens the console-in handle's key input again (KEY_CODE_PROTOCOL, else
  // Simple Text Input Ex); the constructor does this once.
  VOID BindConsoleInput();

  // Back to the state of construction with the devices bound afresh and no
  // pointer device (tests, and a new platform).
  VOID Reset();

  // Fields other code reads and writes.
  BOOLEAN ExitRequested = FALSE;
  BOOLEAN ModalExitRequested = FALSE;
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* TextInputEx = nullptr;
  KEY_CODE_PROTOCOL* KeyCodeInput = nullptr;
  EFI_KEY_DATA RawKey = {};
  GUI_KEY_RECORD KeyRecord = {};
  BOOLEAN LayoutEventPending = FALSE;
  BOOLEAN PaintEventPending = FALSE;
  BOOLEAN AnimationEventPending = FALSE;
  UINT32 PointerX = 0;
  UINT32 PointerY = 0;
  BOOLEAN LeftLatched = FALSE;
  BOOLEAN ThirdLatched = FALSE;
  BOOLEAN RightLatched = FALSE;
  POINTER_STATE PointerState = {};
  CPointerDevice* PointerDevice = nullptr;

 private:
  friend CGuiApplication* GetGuiApplication();
  CGuiApplication();
  ~CGuiApplication() = default;

  VOID RunInputSteps();
  VOID LayoutOrIdleWork();
  VOID RunEngineQueue();
  VOID NotifyPointerDriver();
  VOID ButtonStep();
  // Calls one pointer-handler slot on every handler in index order.
  VOID SendPointer(VOID (CPointerHandler::*Operation)(INT32, INT32, UINT32));
  BOOLEAN ReadKeyCode(KEY_CODE_DATA* Data);

  CKeyHandler* KeyHandlers[kGuiKeyHandlerCount] = {};
  CPointerHandler* PointerHandlers[kGuiPointerHandlerCount] = {};
  PERIODIC_SLOT Periodic[kGuiPeriodicSlotCount] = {};
  LISTENER_SLOT Listeners[kGuiListenerSlotCount] = {};
};

// The singleton, created on first use; never freed, never null.
CGuiApplication* GetGuiApplication();
// The singleton when it has been created, else null.
CGuiApplication* PeekGuiApplication();

// Connects the runtime's managers to the application: the render manager
// as listener of events 1 (param 0) and 2 (param 1), the animation manager
// of event 3, the timer manager in a periodic slot of 100 ms, and their
// requests to the pending-event flags. Registers each only once; returns
// EFI_OUT_OF_RESOURCES when a table was full (what fitted stays).
EFI_STATUS ConnectGuiRuntimeManagers();
