// CFocusManager: the ordered list of focusable views, the view holding the
// keyboard focus, the delivery of key actions to it (bubbling to its
// ancestors, or to the default key view when nothing is focused) and the
// navigation queries of the controls. It is the application's key handler.
#pragma once

#include "gui/runtime/app/gui_application_handlers.h"

// One registered view. The order runs from Oldest along Later to Newest.
struct FOCUS_ENTRY {
  BOOLEAN Enabled;  // a disabled entry keeps its place but never takes focus
  CView* View;
  FOCUS_ENTRY* Later;
  FOCUS_ENTRY* Earlier;
};

// FindTarget modes (the low byte of the mode argument).
enum : UINT8 {
  kFocusFindPreviousEnabled = 1,
  kFocusFindNextEnabled = 2,
  kFocusFindOldest = 3,
  kFocusFindNewest = 4,
  kFocusFindLastEnabled = 5,
  kFocusFindFirstEnabled = 6,
  kFocusFindCurrent = 7,
};

class CFocusManager : public CKeyHandler {
 public:
  CFocusManager();
  ~CFocusManager() override;

  // Delivers the action: to the default key view when nothing has the
  // focus; else to the focused view (or, when that passes keys on, to the
  // view of the next entry), then up the focused view's ancestors until one
  // handles it.
  VOID OnKeyAction(UINT32 Action) override;                                  // slot 0
  // Sets the Enabled of the view's entry, or appends an entry at the Newest end.
  VOID Register(CView* View, BOOLEAN Enabled) override;                      // slot 2
  VOID FocusFirst() override;                                                // slot 3
  // Relinks the entries of Views (one contiguous run of the order) in the
  // given order in the place of that run. A view without entry, a repeated
  // view or views that are not one run change nothing.
  EFI_STATUS Reorder(CView** Views, UINT32 Count) override;                  // slot 4
  // Enabled entries for Views right after View's entry (views that already
  // have an entry, or null, are skipped).
  EFI_STATUS InsertAfter(CView* View, CView** Views, UINT32 Count) override;  // slot 5
  // Removes the run of Views that follows View's entry; a list that is not
  // exactly that run changes nothing.
  EFI_STATUS RemoveAfter(CView* View, CView** Views, UINT32 Count) override;  // slot 6
  // Kill-focus to the focused view (unless the application is exiting),
  // then every entry is freed.
  VOID Clear() override;                                                     // slot 7
  VOID EnsureFocus() override;                                               // slot 8
  VOID SetFocus(CView* View) override;                                       // slot 9
  VOID KillFocus(CView* View) override;                                      // slot 10
  BOOLEAN FindTarget(UINT8 Mode, CView** Out) override;                      // slot 11

  FOCUS_ENTRY* GetNewest() const { return Newest; }
  FOCUS_ENTRY* GetOldest() const { return Oldest; }
  FOCUS_ENTRY* GetCurrent() const { return Current; }
  // The focused view, or null.
  CView* GetFocusedView() const;
  INT32 GetKeyHandlerIndex() const { return KeyHandlerIndex; }
  VOID SetKeyHandlerIndex(INT32 Index) { KeyHandlerIndex = Index; }
  // The entry of View (searched from Newest along Earlier), or null.
  FOCUS_ENTRY* FindEntry(CView* View) const;
  UINT32 GetEntryCount() const;

  // Removes the entry of a view that goes away (no kill-focus: the view is
  // being destroyed).
  VOID ForgetView(CView* View);

  CFocusManager(const CFocusManager&) = delete;
  CFocusManager& operator=(const CFocusManager&) = delete;

 private:
  VOID Unlink(FOCUS_ENTRY* Entry);
  VOID LinkAfter(FOCUS_ENTRY* Entry, FOCUS_ENTRY* After);
  VOID FreeEntries();

  FOCUS_ENTRY* Newest = nullptr;
  FOCUS_ENTRY* Oldest = nullptr;
  FOCUS_ENTRY* Current = nullptr;
  INT32 KeyHandlerIndex = -1;
};
