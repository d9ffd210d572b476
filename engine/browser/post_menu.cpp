// The POST menu: see engine/post/post_popups.h.
#include "engine/browser/popup_list.h"
#include "engine/post/post_popups.h"

#include "engine/browser/action_reader.h"
#include "engine/browser/popup_reader.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/post/text_screen_buffer.h"
#include "engine/post/text_screen_flush.h"

// Runs a modal menu over an array that the caller owns and may change from its callbacks.
// ShowPostMenu gives the list control a reordered copy of the items, picks the first highlight and
// enters RunMenu, which draws, reads and passes actions to the list. The list reports a choice to
// DispatchItem, which ends the menu or calls the item's callback and then rebuilds the list if the
// items changed. MENU_RUN carries the state, and its ToCaller map has to match the items the list
// holds, as both sides use different indices. The nesting count is raised only while RunMenu runs.
UINTN gPostMenuNesting = 0;

namespace {

// One run of the menu: the caller's array and, for every list position,
// the caller's index of the item there.
struct MENU_RUN {
  // Read live during the run, so changes made by a callback are seen. The first build may also
  // write kinds here.
  POPUP_MENU_ITEM* Items;
  UINT16 ItemCount;
  UINT16* ToCaller;  // list position -> caller index
  BOOLEAN HasSkipped;  // a kind-3 item is there
  CONTROL_OBJECT* List;
  CONTROL_RECORD Record;
  EFI_STRING_ID Title;
  EFI_STRING_ID Help;
  // Set when an item without a callback is chosen, or when a refresh fails or leaves no row to
  // choose. RunMenu then returns success.
  BOOLEAN Done;
  // The caller's variable. It follows the highlight on each action, so it is also updated when the
  // menu is aborted.
  UINT16* Selection;
};

// These kinds get no row. Placing them last means that a list position below the row count is a
// row.
BOOLEAN IsTrailing(UINT8 Kind) { return Kind == POPUP_ITEM_HOT_KEY || Kind == POPUP_ITEM_SKIPPED; }

// The display order: the rows in the caller's order, then the items of
// kinds 2 and 3. With MarkHotKeyOnly, an item of prompt id 1 becomes kind 2
// in the caller's array first.
EFI_STATUS BuildDescription(MENU_RUN* Run, BOOLEAN MarkHotKeyOnly, POPUP_MENU_ITEM** Copy,
                            POPUP_MENU_DESCRIPTION* Description) {
  // Only the first build does this; RefreshItems passes FALSE.
  if (MarkHotKeyOnly)
    for (UINT16 i = 0; i < Run->ItemCount; ++i)
      if (Run->Items[i].PromptId == kPostMenuHotKeyOnlyPrompt) Run->Items[i].Kind = POPUP_ITEM_HOT_KEY;
  POPUP_MENU_ITEM* copy = (POPUP_MENU_ITEM*)PoolAlloc(Run->ItemCount * sizeof(POPUP_MENU_ITEM));
  UINT16* map = (UINT16*)PoolAlloc(Run->ItemCount * sizeof(UINT16));
  if (copy == nullptr || map == nullptr) {
    PoolFree(copy);
    PoolFree(map);
    return EFI_OUT_OF_RESOURCES;
  }
  UINT16 n = 0, rows = 0;
  Run->HasSkipped = FALSE;
  // Kinds normal, hot key, normal: pass 0 takes indices 0 and 2, pass 1 takes 1. The map becomes
  // {0, 2, 1}, rows is 2 and HotKeyOnlyCount is 1.
  for (UINTN pass = 0; pass < 2; ++pass) {
    for (UINT16 i = 0; i < Run->ItemCount; ++i) {
      if (IsTrailing(Run->Items[i].Kind) != (pass == 1)) continue;
      if (Run->Items[i].Kind == POPUP_ITEM_SKIPPED) Run->HasSkipped = TRUE;
      copy[n] = Run->Items[i];
      map[n++] = i;
    }
    if (pass == 0) rows = n;
  }
  // The old map is dropped only after both allocations worked, so running out of memory leaves it
  // intact.
  FreePoolAndClear(&Run->ToCaller);
  Run->ToCaller = map;
  *Copy = copy;
  MemZero(Description, sizeof(*Description));
  Description->TitleId = Run->Title;
  Description->ItemCount = Run->ItemCount;
  // Points into the copy, so the description is usable only until GiveItems frees that copy.
  Description->Items = copy;
  Description->BodyTextId = Run->Help;
  Description->Record = &Run->Record;
  Description->HotKeyOnlyCount = (UINT16)(Run->ItemCount - rows);
  return EFI_SUCCESS;
}

EFI_STATUS GiveItems(MENU_RUN* Run, BOOLEAN MarkHotKeyOnly) {
  POPUP_MENU_ITEM* copy = nullptr;
  POPUP_MENU_DESCRIPTION description;
  EFI_STATUS status = BuildDescription(Run, MarkHotKeyOnly, &copy, &description);
  if (EFI_ERROR(status)) return status;
  status = PopupListSetItems(Run->List, &description);
  PoolFree(copy);
  return status;
}

POPUP_LIST_OBJECT* ListOf(MENU_RUN* Run) { return (POPUP_LIST_OBJECT*)Run->List; }

// TRUE when every list item still equals the caller's item it came from.
BOOLEAN ItemsUnchanged(MENU_RUN* Run) {
  POPUP_LIST_OBJECT* list = ListOf(Run);
  const POPUP_MENU_ITEM* items = PopupListItems(list);
  // Equal counts are needed before ToCaller can be indexed by list position.
  if (list->ItemCount != Run->ItemCount) return FALSE;
  for (UINT16 i = 0; i < list->ItemCount; ++i) {
    const POPUP_MENU_ITEM& a = items[i];
    const POPUP_MENU_ITEM& b = Run->Items[Run->ToCaller[i]];
    // UserData is not compared. A change to it needs no rebuild, because DispatchItem takes it
    // from the caller's array.
    if (a.PromptId != b.PromptId || a.Kind != b.Kind || a.Callback != b.Callback || a.ScanCode != b.ScanCode ||
        a.UnicodeChar != b.UnicodeChar || a.ShiftState != b.ShiftState)
      return FALSE;
  }
  return TRUE;
}

// After a callback: the list follows the caller's items when they changed.
// The highlight keeps its position and moves down off a row that can no
// longer be chosen.
VOID RefreshItems(MENU_RUN* Run) {
  if (ItemsUnchanged(Run)) return;
  POPUP_LIST_OBJECT* list = ListOf(Run);
  UINT16 position = list->Selected;
  TEXT_SCREEN_BUFFER* under = list->Popup.SavedScreen;
  // The screen saved under the popup goes back first, since a rebuilt list may have another size
  // and would leave parts of the old frame visible.
  if (under != nullptr && gPendingScreen != nullptr) MemCopy(gPendingScreen, under, sizeof(TEXT_SCREEN_BUFFER));
  // The copy above replaces the whole buffer, tag included, so the tag is set again.
  if (gPendingScreen != nullptr) gPendingScreen->Tag = TEXT_SCREEN_TAG_ACTIVE;
  if (EFI_ERROR(GiveItems(Run, FALSE))) {
    Run->Done = TRUE;
    return;
  }
  UINT16 rows = PopupListRows(list);
  // Position 4 with only 3 rows left becomes 2; with no rows it becomes 0.
  list->Selected = position < rows ? position : (UINT16)(rows != 0 ? rows - 1 : 0);
  // Wraps at the end and gives up after one full round. With 3 rows and row 2 disabled, the search
  // goes on at row 0.
  for (UINT16 tries = 0; tries < rows && !PopupListSelectable(list, list->Selected); ++tries)
    list->Selected = (UINT16)(list->Selected + 1 >= rows ? 0 : list->Selected + 1);
  if (!PopupListSelectable(list, list->Selected)) Run->Done = TRUE;
  if (gTextRows != 0) MarkTextRowsDirty(0, gTextRows - 1);
}

// The list's report of a chosen index: the item's callback, or the end of
// the menu for an item without one.
EFI_STATUS DispatchItem(VOID* Container, CONTROL_OBJECT*, VOID* Data) {
  MENU_RUN* run = (MENU_RUN*)Container;
  if (Data == nullptr || run == nullptr) return EFI_SUCCESS;
  // A list position, not the caller's index. The callback receives a pointer to this local, so it
  // sees the list position too.
  UINT16 index = *(UINT16*)Data;
  if (index >= run->ItemCount) return EFI_SUCCESS;
  UINT16 callerIndex = run->ToCaller[index];
  POPUP_MENU_ITEM& item = run->Items[callerIndex];
  *run->Selection = callerIndex;
  if (item.Callback == nullptr) {
    run->Done = TRUE;
    return EFI_SUCCESS;
  }
  ((POST_MENU_ITEM_CALLBACK)item.Callback)(item.UserData, run->List, &index, nullptr);
  // Has to follow the callback, which may have edited the items. The item reference is not used
  // after this.
  RefreshItems(run);
  return EFI_SUCCESS;
}

BOOLEAN EndsBySkippedHotKey(MENU_RUN* Run, const KEY_CODE_DATA& Key) {
  for (UINT16 i = 0; i < Run->ItemCount; ++i) {
    const POPUP_MENU_ITEM& item = Run->Items[i];
    if (item.Kind == POPUP_ITEM_SKIPPED && ActionKeyIsHotKey(Key, item.ScanCode, item.UnicodeChar, item.ShiftState))
      return TRUE;
  }
  return FALSE;
}

// The title read again from the list's strings (a callback may have
// changed it), unless the menu has none.
VOID RefreshTitle(MENU_RUN* Run) {
  if (Run->Title == 0 || Run->Title == 0xFFFF) return;
  POPUP_LIST_OBJECT* list = ListOf(Run);
  CHAR16* title = HiiFetchString((EFI_HII_HANDLE)(UINTN)list->HiiHandle, Run->Title, nullptr);
  // If the string cannot be read, the old title stays. It is freed only once its replacement is in
  // hand.
  if (title == nullptr) return;
  FreePoolAndClear(&list->Popup.Title);
  list->Popup.Title = title;
}

EFI_STATUS RunMenu(MENU_RUN* Run, ACTION_READER* Reader) {
  POPUP_LIST_OBJECT* list = ListOf(Run);
  while (!Run->Done) {
    if (!PopupDrawAndRead(Run->List, Reader)) continue;
    // Copied because handling may clear the reader's action, and the key is still needed below.
    ACTION_DATA action = Reader->Action;
    // Stored before the list handles the action, so escape after moving to a row leaves that row's
    // index with the caller.
    if (PopupListSelectable(list, list->Selected)) *Run->Selection = Run->ToCaller[list->Selected];
    Run->List->Methods->HandleAction(Run->List, Reader);
    // A choice made by this key wins over the abort checks below.
    if (Run->Done) break;
    if (action.Kind != ACTION_KIND_KEY) continue;
    if (Run->HasSkipped && EndsBySkippedHotKey(Run, action.Data.Key)) return EFI_ABORTED;
    HOOK_KEY_RECORD key;
    MemCopy(&key, &action.Data.Key, sizeof(key));
    // The hook gets its own copy of the key, after the list has handled it. The code it returns
    // decides about Enter and Escape here.
    UINT32 code = CallKeyHook(&key);
    if (code == ACTION_ENTER) RefreshTitle(Run);
    // With a kind-3 item present, plain escape is ignored and only that item's hot key aborts the
    // menu.
    if (code == ACTION_ESCAPE && !Run->HasSkipped) return EFI_ABORTED;
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ShowPostMenu(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID Title, EFI_STRING_ID Help, POPUP_MENU_ITEM* Items,
                        UINT16 ItemCount, UINT16* Selection) {
  if (Items == nullptr || ItemCount == 0 || Selection == nullptr) return EFI_INVALID_PARAMETER;
  MENU_RUN run = {};
  run.Items = Items;
  run.ItemCount = ItemCount;
  run.Title = Title;
  run.Help = Help;
  run.Selection = Selection;
  // A null handle selects the engine's own string package.
  run.Record.HiiHandle = (UINT64)(UINTN)(HiiHandle != nullptr ? HiiHandle : EngineHiiHandle);
  run.Record.Flags = CONTROL_FLAG_PARSED;
  ACTION_READER* reader = nullptr;
  EFI_STATUS status = ActionReaderCreate(&reader);
  if (EFI_ERROR(status)) return status;
  status = PopupListCreate(&run.List);
  if (!EFI_ERROR(status)) status = GiveItems(&run, TRUE);
  if (!EFI_ERROR(status)) {
    POPUP_LIST_OBJECT* list = ListOf(&run);
    // The caller's index of the first highlight, as a list position.
    UINT16 start = 0xFFFF;
    // Only rows are searched, so a selection that names a hot-key item finds no start and falls
    // through to the first row that can be chosen.
    for (UINT16 i = 0; i < PopupListRows(list); ++i)
      if (run.ToCaller[i] == *Selection) start = i;
    if (!PopupListSelectable(list, start)) {
      start = 0xFFFF;
      for (UINT16 i = 0; i < PopupListRows(list) && start == 0xFFFF; ++i)
        if (PopupListSelectable(list, i)) start = i;
    }
    // Nothing can be highlighted, so the menu ends here without reading a key.
    if (start == 0xFFFF) {
      status = EFI_UNSUPPORTED;
    } else {
      list->Selected = start;
      CONTROL_OBJECT* c = run.List;
      // Merges the two attributes and splits them by nibble, whichever member held which part:
      // 0x0F and 0x10 give 0x1F, then foreground 0x0F and background 0x10.
      UINT8 both = c->Foreground | c->Background;
      c->Foreground = both & 0x0F;
      c->Background = both & 0xF0;
      ++gPostMenuNesting;
      c->Methods->SetCallback(c, &run, DispatchItem, nullptr);
      status = RunMenu(&run, reader);
      --gPostMenuNesting;
    }
  }
  // Cleanup is shared by success and failure. List is still null when its creation failed.
  if (run.List != nullptr) run.List->Methods->Destroy(run.List, TRUE);
  FreePoolAndClear(&run.ToCaller);
  ActionReaderRelease(&reader);
  if (gTextRows != 0) MarkTextRowsDirty(0, gTextRows - 1);
  FlushScreenBuffer();
  return status;
}
