// The POST manager's menu (slot 13): the engine's pop-up list over the
// caller's items, whose rows may carry callbacks (a chosen item with a
// callback keeps the menu open), disabled rows, separators, and items that
// take no row and answer only to their hot keys.
#pragma once

#include "engine/browser/popup_list.h"

// The callback of an item: its user data, the menu's list, a pointer to
// the chosen list index, and a value that is always null.
typedef EFI_STATUS(EFIAPI* POST_MENU_ITEM_CALLBACK)(VOID* UserData, VOID* List, UINT16* Index, VOID* Reserved);

// The string id that turns an item into a hot-key-only one (kind 2).
constexpr EFI_STRING_ID kPostMenuHotKeyOnlyPrompt = 1;

// Runs the menu. *Selection is an index into Items both ways: the item
// highlighted first (the first normal row when that one cannot be
// chosen), and the item chosen. An item whose prompt id is 1 gets kind 2
// in the caller's array.
// @retval EFI_SUCCESS            An item without callback was chosen.
// @retval EFI_ABORTED            Escape (in a menu without kind-3 items), or
//                                the hot key of a kind-3 item.
// @retval EFI_INVALID_PARAMETER  No items or no selection pointer.
// @retval EFI_UNSUPPORTED        No item can be chosen.
// @retval EFI_OUT_OF_RESOURCES   No pool for the working copies or the reader.
EFI_STATUS ShowPostMenu(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID Title, EFI_STRING_ID Help, POPUP_MENU_ITEM* Items,
                        UINT16 ItemCount, UINT16* Selection);

// Menus open now (a callback may open another).
extern UINTN gPostMenuNesting;
