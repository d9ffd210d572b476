// CFocusManager: the focus order and its edits, the focus moves with their
// kill-focus and set-focus events, the key delivery and the navigation
// queries.
#include "gui/runtime/app/focus_manager.h"

#include "engine/core/cxx_runtime.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/draw/render_manager.h"
#include "gui/runtime/view/view.h"
#include "gui/runtime/view/view_hold.h"

namespace {

// True when Entry lies in Entries[0..Count).
BOOLEAN Contains(FOCUS_ENTRY* const* Entries, UINT32 Count, FOCUS_ENTRY* Entry) {
  // Compares pointers alone, so a null Entry gives FALSE while the array holds no null. Reorder
  // relies on this at both ends of the list.
  for (UINT32 Index = 0; Index < Count; Index++) {
    if (Entries[Index] == Entry) return TRUE;
  }
  return FALSE;
}

}  // namespace

CFocusManager::CFocusManager() = default;

CFocusManager::~CFocusManager() { FreeEntries(); }

FOCUS_ENTRY* CFocusManager::FindEntry(CView* View) const {
  if (View == nullptr) {
    return nullptr;
  }
  for (FOCUS_ENTRY* Entry = Newest; Entry != nullptr; Entry = Entry->Earlier) {
    if (Entry->View == View) return Entry;
  }
  return nullptr;
}

UINT32 CFocusManager::GetEntryCount() const {
  UINT32 Count = 0;
  for (FOCUS_ENTRY* Entry = Oldest; Entry != nullptr; Entry = Entry->Later) Count++;
  return Count;
}

CView* CFocusManager::GetFocusedView() const { return Current != nullptr ? Current->View : nullptr; }

// Joins the two neighbours, or moves Oldest or Newest where one is missing. Current is not
// touched: a caller that deletes Entry must reset it.
VOID CFocusManager::Unlink(FOCUS_ENTRY* Entry) {
  if (Entry->Earlier != nullptr) {
    Entry->Earlier->Later = Entry->Later;
  } else {
    Oldest = Entry->Later;
  }
  if (Entry->Later != nullptr) {
    Entry->Later->Earlier = Entry->Earlier;
  } else {
    Newest = Entry->Earlier;
  }
  Entry->Later = nullptr;
  Entry->Earlier = nullptr;
}

// After null links Entry at the Oldest end.
VOID CFocusManager::LinkAfter(FOCUS_ENTRY* Entry, FOCUS_ENTRY* After) {
  // Next is read before the links change, since the old successor of After has to follow Entry. On
  // an empty list Entry becomes both Oldest and Newest.
  FOCUS_ENTRY* Next = After != nullptr ? After->Later : Oldest;
  Entry->Earlier = After;
  Entry->Later = Next;
  if (After != nullptr) {
    After->Later = Entry;
  } else {
    Oldest = Entry;
  }
  if (Next != nullptr) {
    Next->Earlier = Entry;
  } else {
    Newest = Entry;
  }
}

VOID CFocusManager::FreeEntries() {
  FOCUS_ENTRY* Entry = Oldest;
  Oldest = nullptr;
  Newest = nullptr;
  Current = nullptr;
  while (Entry != nullptr) {
    FOCUS_ENTRY* Later = Entry->Later;
    delete Entry;
    Entry = Later;
  }
}

// --- Registration and edits of the order. -----------------------------------

VOID CFocusManager::Register(CView* View, BOOLEAN Enabled) {
  if (View == nullptr) {
    return;
  }
  FOCUS_ENTRY* Entry = FindEntry(View);
  if (Entry != nullptr) {
    // The entry keeps its place, and disabling the focused one leaves Current on it until the
    // focus is moved.
    Entry->Enabled = Enabled;
    return;
  }
  Entry = new FOCUS_ENTRY();
  if (Entry == nullptr) {
    return;  // no memory: the view is simply not focusable
  }
  Entry->Enabled = Enabled;
  Entry->View = View;
  LinkAfter(Entry, Newest);
}

EFI_STATUS CFocusManager::Reorder(CView** Views, UINT32 Count) {
  if (Count > kFocusMaxBatch || (Views == nullptr && Count != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Count == 0) {
    return EFI_SUCCESS;
  }
  FOCUS_ENTRY* Entries[kFocusMaxBatch];
  for (UINT32 Index = 0; Index < Count; Index++) {
    Entries[Index] = FindEntry(Views[Index]);
    // A null view has no entry either, so it ends here too, before a link has changed.
    if (Entries[Index] == nullptr) {
      return EFI_NOT_FOUND;
    }
    if (Contains(Entries, Index, Entries[Index])) {
      return EFI_INVALID_PARAMETER;  // a view named twice
    }
  }
  // The run starts at the member whose predecessor is no member; walking
  // on from there must meet only members.
  FOCUS_ENTRY* Start = nullptr;
  // In the order a b c d e, the request d b c finds Start at b, whose predecessor a is not named.
  // The oldest entry has a null predecessor, which counts as no member.
  for (UINT32 Index = 0; Index < Count && Start == nullptr; Index++) {
    if (!Contains(Entries, Count, Entries[Index]->Earlier)) Start = Entries[Index];
  }
  FOCUS_ENTRY* End = Start;
  // Count - 1 steps through members reach the end of the run; a gap or the end of the list makes
  // End null. For the request a c the first step meets b and fails.
  for (UINT32 Step = 1; Step < Count && End != nullptr; Step++) {
    End = End->Later;
    if (!Contains(Entries, Count, End)) End = nullptr;
  }
  if (Start == nullptr || End == nullptr) {
    return EFI_INVALID_PARAMETER;  // not one contiguous run
  }
  // Before is no member, so it stays linked while the run is taken out; null means the run began
  // at Oldest. For d b c it is a, and the order becomes a d b c e. The entries are relinked, not
  // remade, so Enabled and Current survive.
  FOCUS_ENTRY* Before = Start->Earlier;
  for (UINT32 Index = 0; Index < Count; Index++) {
    Unlink(Entries[Index]);
  }
  for (UINT32 Index = 0; Index < Count; Index++) {
    LinkAfter(Entries[Index], Index == 0 ? Before : Entries[Index - 1]);
  }
  return EFI_SUCCESS;
}

EFI_STATUS CFocusManager::InsertAfter(CView* View, CView** Views, UINT32 Count) {
  if (Count > kFocusMaxBatch || (Views == nullptr && Count != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  FOCUS_ENTRY* After = FindEntry(View);
  if (Count == 0 || After == nullptr) {
    return EFI_SUCCESS;
  }
  // Every entry is made before any is linked, so a failed allocation
  // leaves the order as it was.
  FOCUS_ENTRY* Made[kFocusMaxBatch];
  UINT32 MadeCount = 0;
  for (UINT32 Index = 0; Index < Count; Index++) {
    CView* New = Views[Index];
    BOOLEAN Repeated = FALSE;
    // The entries made so far are not linked yet and FindEntry cannot see them, so repeats within
    // Views are looked for in Made.
    for (UINT32 Check = 0; Check < MadeCount; Check++) Repeated = Repeated || Made[Check]->View == New;
    if (New == nullptr || Repeated || FindEntry(New) != nullptr) {
      continue;  // a view has at most one entry
    }
    Made[MadeCount] = new FOCUS_ENTRY();
    if (Made[MadeCount] == nullptr) {
      for (UINT32 Undo = 0; Undo < MadeCount; Undo++) delete Made[Undo];
      return EFI_OUT_OF_RESOURCES;
    }
    Made[MadeCount]->Enabled = TRUE;
    Made[MadeCount]->View = New;
    MadeCount++;
  }
  for (UINT32 Index = 0; Index < MadeCount; Index++) {
    // Chaining each entry to the one before it keeps the order of Views; linking them all directly
    // after the anchor would reverse it.
    LinkAfter(Made[Index], Index == 0 ? After : Made[Index - 1]);
  }
  return EFI_SUCCESS;
}

EFI_STATUS CFocusManager::RemoveAfter(CView* View, CView** Views, UINT32 Count) {
  if (Count > kFocusMaxBatch || (Views == nullptr && Count != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  FOCUS_ENTRY* Anchor = FindEntry(View);
  // Count is tested first because Views[Count - 1] would index outside the array for 0. A last
  // view without entry ends the call as a success with nothing removed.
  if (Count == 0 || Anchor == nullptr || FindEntry(Views[Count - 1]) == nullptr) {
    return EFI_SUCCESS;
  }
  // The views must be exactly the run that follows the anchor.
  FOCUS_ENTRY* Walk = Anchor->Later;
  // The whole run is compared before an entry is deleted, so a mismatch leaves the order intact.
  // Running out of entries counts as a mismatch.
  for (UINT32 Index = 0; Index < Count; Index++, Walk = Walk->Later) {
    if (Walk == nullptr || Walk->View != Views[Index]) {
      return EFI_INVALID_PARAMETER;
    }
  }
  for (UINT32 Index = 0; Index < Count; Index++) {
    FOCUS_ENTRY* Gone = Anchor->Later;
    if (Gone == Current) {
      // The focus is dropped here without a kill-focus event.
      Current = nullptr;
    }
    Unlink(Gone);
    delete Gone;
  }
  return EFI_SUCCESS;
}

VOID CFocusManager::Clear() {
  CGuiApplication* App = PeekGuiApplication();
  BOOLEAN Exiting = App != nullptr && App->ExitRequested;
  if (!Exiting && Current != nullptr) {
    // The view is taken from the entry beforehand, as the handler may edit the list and free that
    // entry.
    CView* Focused = Current->View;
    CViewHold Hold(Focused);
    Focused->FireKillFocus();
  }
  FreeEntries();
}

VOID CFocusManager::ForgetView(CView* View) {
  FOCUS_ENTRY* Entry = FindEntry(View);
  if (Entry == nullptr) {
    return;
  }
  if (Entry == Current) {
    Current = nullptr;
  }
  Unlink(Entry);
  delete Entry;
}

// --- Focus moves. -----------------------------------------------------------

VOID CFocusManager::FocusFirst() {
  for (FOCUS_ENTRY* Entry = Oldest; Entry != nullptr; Entry = Entry->Later) {
    if (Entry->Enabled) {
      SetFocus(Entry->View);
      // Leaves at once, since the focus handlers may have freed Entry and its links.
      return;
    }
  }
}

// A focus on an entry that has since been disabled moves to the first enabled one. With no enabled
// entry it stays where it is.
VOID CFocusManager::EnsureFocus() {
  if (Current != nullptr && Current->Enabled) {
    return;
  }
  FocusFirst();
}

// The kill-focus handler may edit the list: the new view's entry is looked
// up again before it takes the focus.
VOID CFocusManager::SetFocus(CView* View) {
  FOCUS_ENTRY* Entry = FindEntry(View);
  if (Entry == nullptr || !Entry->Enabled) {
    return;
  }
  CViewHold Hold(View);
  if (Current != nullptr) {
    CView* Old = Current->View;
    // Cleared before the event, so a nested KillFocus on the old view does nothing instead of
    // sending a second event. Focusing the focused view again takes this path too and sends it
    // kill-focus, then set-focus.
    Current = nullptr;
    CViewHold HoldOld(Old);
    Old->FireKillFocus();
    Entry = FindEntry(View);
    if (Entry == nullptr || !Entry->Enabled) {
      return;
    }
  }
  Current = Entry;
  View->FireSetFocus();
}

VOID CFocusManager::KillFocus(CView* View) {
  if (Current == nullptr || View == nullptr || Current->View != View) {
    return;
  }
  Current = nullptr;
  CViewHold Hold(View);
  View->FireKillFocus();
}

// The enabled searches skip disabled entries, while oldest, newest and current are returned as
// they stand. Searches relative to the focus find nothing without one, an unknown mode finds
// nothing either, and *Out is then left unchanged.
BOOLEAN CFocusManager::FindTarget(UINT8 Mode, CView** Out) {
  if (Out == nullptr) {
    return FALSE;
  }
  FOCUS_ENTRY* Found = nullptr;
  switch (Mode) {
    case kFocusFindPreviousEnabled:
      for (FOCUS_ENTRY* E = Current != nullptr ? Current->Earlier : nullptr; E != nullptr && Found == nullptr;
           E = E->Earlier) {
        if (E->Enabled) Found = E;
      }
      break;
    case kFocusFindNextEnabled:
      for (FOCUS_ENTRY* E = Current != nullptr ? Current->Later : nullptr; E != nullptr && Found == nullptr;
           E = E->Later) {
        if (E->Enabled) Found = E;
      }
      break;
    case kFocusFindOldest:
      Found = Oldest;
      break;
    case kFocusFindNewest:
      Found = Newest;
      break;
    case kFocusFindLastEnabled:
      for (FOCUS_ENTRY* E = Newest; E != nullptr && Found == nullptr; E = E->Earlier) {
        if (E->Enabled) Found = E;
      }
      break;
    case kFocusFindFirstEnabled:
      for (FOCUS_ENTRY* E = Oldest; E != nullptr && Found == nullptr; E = E->Later) {
        if (E->Enabled) Found = E;
      }
      break;
    case kFocusFindCurrent:
      Found = Current;
      break;
    default:
      break;
  }
  if (Found == nullptr) {
    return FALSE;
  }
  *Out = Found->View;
  return TRUE;
}

// --- Keys. ------------------------------------------------------------------

// The focused view's entry passing keys on while it is the last in the
// order has no next entry: the key then goes to the focused view itself.
VOID CFocusManager::OnKeyAction(UINT32 Action) {
  if (Current == nullptr) {
    CRenderManager* Render = PeekRenderManager();
    CView* Default = Render != nullptr ? Render->GetDefaultKeyView() : nullptr;
    if (Default != nullptr) {
      CViewHold Hold(Default);
      Default->FireKey(Action);
    }
    return;
  }
  CView* Focused = Current->View;
  CView* Target = Focused;
  // The Enabled of the next entry is not looked at, so a disabled view can receive keys this way.
  if (Focused->GetPassKeysToNext() && Current->Later != nullptr) {
    Target = Current->Later->View;
  }
  // Focused is held beyond the target's handler because the climb below starts from it.
  CViewHold HoldFocused(Focused);
  {
    CViewHold HoldTarget(Target);
    if (Target->FireKey(Action)) {
      return;
    }
  }
  // The climb starts at the focused view's parent even when the key went to the next entry; the
  // focused view itself is then not asked.
  CView* Ancestor = Focused->GetParent();
  while (Ancestor != nullptr) {
    CViewHold Hold(Ancestor);
    if (Ancestor->FireKey(Action)) {
      return;
    }
    Ancestor = Ancestor->GetParent();
  }
}
