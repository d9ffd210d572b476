// The interfaces the application's tables hold: key handlers, pointer
// handlers, periodic objects and event listeners. Each base destructor
// clears every application entry that names the dying object, so a table
// never calls an object that is gone.
#pragma once

#include "uefi/uefi_base.h"

class CView;

// Most views one focus reorder, insert or remove may name.
constexpr UINT32 kFocusMaxBatch = 20;

// The keyboard side: the focus manager implements every operation; the
// application calls them through its fan-out operations.
class CKeyHandler {
 public:
  virtual VOID OnKeyAction(UINT32 Action) = 0;                 // slot 0
  virtual VOID ReservedSlot01() {}                             // slot 1 (empty)
  virtual VOID Register(CView* View, BOOLEAN Enabled) = 0;     // slot 2
  virtual VOID FocusFirst() = 0;                               // slot 3
  // Slots 4-6: at most kFocusMaxBatch views.
  // @retval EFI_SUCCESS           done (also when the request names nothing to change)
  // @retval EFI_INVALID_PARAMETER more than kFocusMaxBatch views, or Views null with a count
  virtual EFI_STATUS Reorder(CView** Views, UINT32 Count) = 0;                       // slot 4
  virtual EFI_STATUS InsertAfter(CView* View, CView** Views, UINT32 Count) = 0;      // slot 5
  virtual EFI_STATUS RemoveAfter(CView* View, CView** Views, UINT32 Count) = 0;      // slot 6
  virtual VOID Clear() = 0;                                    // slot 7
  virtual VOID EnsureFocus() = 0;                              // slot 8
  virtual VOID SetFocus(CView* View) = 0;                      // slot 9
  virtual VOID KillFocus(CView* View) = 0;                     // slot 10
  // Writes the view the mode finds into *Out and returns TRUE; leaves *Out
  // alone and returns FALSE when it finds nothing (or Out is null).
  virtual BOOLEAN FindTarget(UINT8 Mode, CView** Out) = 0;     // slot 11
  virtual ~CKeyHandler();

 protected:
  CKeyHandler() = default;
};

// The pointer side. X and Y are screen pixels; Value is 0 from the
// application and is passed on unchanged.
class CPointerHandler {
 public:
  virtual VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Value) {}    // slot 0
  virtual VOID OnLeftDown(INT32 X, INT32 Y, UINT32 Value) {}       // slot 1
  virtual VOID OnLeftUp(INT32 X, INT32 Y, UINT32 Value) {}         // slot 2
  virtual VOID OnRightDown(INT32 X, INT32 Y, UINT32 Value) {}      // slot 3
  virtual VOID OnRightUp(INT32 X, INT32 Y, UINT32 Value) {}        // slot 4
  virtual VOID OnThirdButton(INT32 X, INT32 Y, UINT32 Value) {}    // slot 5
  virtual VOID OnPointerEvent6(INT32 X, INT32 Y, UINT32 Value) {}  // slot 6
  virtual VOID OnPointerEvent7(INT32 X, INT32 Y, UINT32 Value) {}  // slot 7
  virtual VOID OnPointerEvent8(INT32 X, INT32 Y, UINT32 Value) {}  // slot 8
  virtual VOID Reset() {}                                          // slot 9
  virtual ~CPointerHandler();

 protected:
  CPointerHandler() = default;
};

// An object of a periodic slot: called once per elapsed period.
class CPeriodicHandler {
 public:
  virtual VOID OnPeriod() = 0;  // slot 0
  virtual ~CPeriodicHandler();

 protected:
  CPeriodicHandler() = default;
};

// An object of a listener slot: called with the slot's event and param.
class CEventListener {
 public:
  virtual VOID OnListenerEvent(UINT32 Event, UINT32 Param) = 0;  // slot 0
  virtual ~CEventListener();

 protected:
  CEventListener() = default;
};
