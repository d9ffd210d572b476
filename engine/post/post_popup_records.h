// The records callers pass to the POST popups through the POST manager:
// a reported key, the items of a menu and the fields of an entry form, and
// the callbacks they carry.
#pragma once

#include "uefi/uefi_base.h"

// A key a POST box reports.
struct POST_HOT_KEY {
  UINT16 ScanCode;
  UINT16 UnicodeChar;
  UINT32 ShiftState;
};
static_assert(sizeof(POST_HOT_KEY) == 8, "POST_HOT_KEY is 8 bytes");

// Item kinds of a menu.
constexpr UINT8 POPUP_ITEM_NORMAL = 0;
constexpr UINT8 POPUP_ITEM_DISABLED = 1;   // drawn grey, never selected
constexpr UINT8 POPUP_ITEM_HOT_KEY = 2;    // no row: its key is reported
constexpr UINT8 POPUP_ITEM_SKIPPED = 3;    // no row: its key ends a menu

// One item of a menu (an array the caller owns).
struct POPUP_MENU_ITEM {
  UINT16 PromptId;  // 0 draws a separator line; 1 makes the item kind 2
  UINT16 Reserved0;
  UINT16 ScanCode;  // the item's hot key
  UINT16 UnicodeChar;
  UINT32 ShiftState;
  UINT32 Reserved1;
  VOID* Callback;  // POST_MENU_ITEM_CALLBACK or null
  VOID* UserData;  // handed to the callback
  UINT8 Kind;
  UINT8 Reserved2[7];
};
static_assert(sizeof(POPUP_MENU_ITEM) == 40, "POPUP_MENU_ITEM is 40 bytes");
static_assert(offsetof(POPUP_MENU_ITEM, Callback) == 16 && offsetof(POPUP_MENU_ITEM, Kind) == 32,
              "item layout");

// The callback of a menu item: its user data, the menu's list, a pointer
// to the chosen list index, and a value that is always null.
typedef EFI_STATUS(EFIAPI* POST_MENU_ITEM_CALLBACK)(VOID* UserData, VOID* List, UINT16* Index, VOID* Reserved);

// Character classes of an entry-form field.
constexpr UINT8 POST_ENTRY_DIGITS = 1;
constexpr UINT8 POST_ENTRY_LETTERS = 2;
constexpr UINT8 POST_ENTRY_LETTERS_AND_DIGITS = 3;
constexpr UINT8 POST_ENTRY_BY_CALLBACK = 4;

// One field of an entry form.
struct POST_ENTRY_FIELD {
  UINT16 PromptId;
  UINT8 MaxLength;       // characters, at least 1
  UINT8 CharacterClass;  // POST_ENTRY_*; other values accept everything
  UINT8 Password;        // nonzero: shown masked
  UINT8 Reserved[3];
  CHAR16* Text;  // initial text on entry, the entered text on success (MaxLength + 1 characters)
};
static_assert(sizeof(POST_ENTRY_FIELD) == 16, "POST_ENTRY_FIELD is 16 bytes");

// The validation callback of an entry form: nonzero accepts Character for
// the field of index Field whose text is Text.
typedef UINTN(EFIAPI* POST_ENTRY_VALIDATE)(UINTN Field, CHAR16 Character, const CHAR16* Text);
