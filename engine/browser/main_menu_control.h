// The main menu of a text-mode page: the menu bar's row of top-level pages
// (in the board's top-level order when it names them), the current one
// highlighted, split into parts that fit the bar with "◄" and "►" where
// parts come before or after. Left and right open the previous or next
// page; on a page below the top level only its tab is shown and left and
// right do nothing.
#pragma once

#include "engine/browser/control_base.h"

struct MAIN_MENU_ITEM {
  UINT64 HiiHandle;
  UINT16 PageId;
  UINT16 TitleId;
  UINT32 Reserved;
};
static_assert(sizeof(MAIN_MENU_ITEM) == 16, "a menu item is 16 bytes");

struct MAIN_MENU_CONTROL {
  CONTROL_OBJECT Control;
  UINT8 MenuWidth;  // the control's width - 2
  MAIN_MENU_ITEM* Items;  // owned
  UINT16 ItemCount;
  UINT16 CurrentItem;
  UINT8 SubPage;  // 1 while the page shown is below the top level
  UINT8 CurrentForeground;
  UINT8 CurrentBackground;
  UINT8 OtherForeground;
  UINT8 OtherBackground;
  // What the last Draw laid out.
  UINT16 FirstShown;
  UINT16 PartsBefore;
  UINT16 PartCount;
  UINT16 ItemsShown;
};

struct MAIN_MENU_METHODS {
  CONTROL_METHODS Control;
  // Stores Width - 2 as the menu width; the control's size stays.
  EFI_STATUS (*SetMenuWidth)(CONTROL_OBJECT* Control, UINT16 Width);
};

extern const MAIN_MENU_METHODS gMainMenuMethods;

constexpr CHAR16 kMenuPartsBefore = 0x25C4;  // ◄
constexpr CHAR16 kMenuPartsAfter = 0x25BA;   // ►
