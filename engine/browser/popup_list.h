// The engine's pop-up list: a framed list to choose from, either the
// options of a one-of or ordered-list question (question mode) or a menu of
// items with hot keys, separators and disabled rows (item mode, the POST
// menu). It scrolls, with a scroll bar, when it has more rows than fit.
// Its callback gets a pointer to the chosen index (u16) on Enter or on a
// hot key, and no data on Escape.
#pragma once

#include "engine/browser/popup_base.h"
#include "engine/post/post_popup_records.h"
#include "uefi/hii/hii_types.h"

#pragma pack(push, 8)
struct POPUP_MENU_DESCRIPTION {
  UINT16 TitleId;  // 0 for none
  UINT16 ItemCount;
  UINT32 Reserved0;
  const POPUP_MENU_ITEM* Items;
  UINT16 BodyTextId;  // 0 for none
  UINT16 Reserved1[3];
  const CONTROL_RECORD* Record;  // gives the HII handle of the strings, or null
  UINT16 HotKeyOnlyCount;        // items at the end that take no row
  UINT16 Reserved2[3];
};
#pragma pack(pop)
static_assert(offsetof(POPUP_MENU_DESCRIPTION, Items) == 8 && offsetof(POPUP_MENU_DESCRIPTION, BodyTextId) == 16 &&
                  offsetof(POPUP_MENU_DESCRIPTION, Record) == 24 &&
                  offsetof(POPUP_MENU_DESCRIPTION, HotKeyOnlyCount) == 32,
              "description layout");

struct POPUP_LIST_OBJECT {
  POPUP_OBJECT Popup;  // Owned1: the option prompts; Owned2: the items
  UINT64 HiiHandle;
  UINT16 Selected;
  UINT16 FirstVisible;
  UINT16 LastVisible;
  UINT16 ItemCount;
  UINT16 TrailingCount;  // items at the end that are not rows
  UINT8 ScrollBar;
};

struct POPUP_LIST_METHODS {
  CONTROL_METHODS Control;
  EFI_STATUS (*SetItems)(CONTROL_OBJECT* List, const POPUP_MENU_DESCRIPTION* Description);
};

extern const POPUP_LIST_METHODS gPopupListMethods;

EFI_STATUS PopupListCreate(CONTROL_OBJECT** List);
// Item mode: copies the description's record (when given) and items,
// takes the title and the body text and sizes the list.
// @retval EFI_INVALID_PARAMETER  No items.
// @retval EFI_OUT_OF_RESOURCES   No pool.
EFI_STATUS PopupListSetItems(CONTROL_OBJECT* List, const POPUP_MENU_DESCRIPTION* Description);

// The list's items (item mode) and rows.
const POPUP_MENU_ITEM* PopupListItems(const POPUP_LIST_OBJECT* List);
UINT16 PopupListRows(const POPUP_LIST_OBJECT* List);
// TRUE when row Index can be highlighted.
BOOLEAN PopupListSelectable(const POPUP_LIST_OBJECT* List, UINTN Index);
