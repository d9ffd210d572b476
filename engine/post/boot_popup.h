// The boot popup: the list of boot devices for the boot-menu key, shown as
// the engine's own text box titled "BBS MENU" (ShowTextBootPopup, the
// default of ENGINE_HOOK_BOOT_POPUP_MENU), and the launch of the chosen
// device followed by every other enabled one (LaunchBootPopupSelection, the
// default of ENGINE_HOOK_BOOT_POPUP_LAUNCH). The menu form of the popup
// (ShowGraphicalBootPopup) is in engine/browser/boot_popup_menu.h.
#pragma once

#include "uefi/uefi_base.h"

// One boot device of the popup: its name (the string of its boot option
// record or legacy member; null for a hidden device) and its index.
struct BOOT_POPUP_ENTRY {
  CHAR16* Name;
  UINT32 DeviceIndex;
};

extern BOOT_POPUP_ENTRY* gBootPopupEntries;
extern UINT32 gBootPopupCount;
// The index of the chosen device.
extern UINT16 gBootPopupSelection;
// The text popup's highlighted entry and its row in the visible window.
extern UINTN gBootPopupCurrent;
extern UINTN gBootPopupWindowRow;

// "BootNowCount": the number of boot devices, boot services only.
inline constexpr EFI_GUID gBootNowCountGuid = {
    0x052E6EB0, 0xF240, 0x42C5, {0x83, 0x09, 0x45, 0x87, 0x45, 0x45, 0xC6, 0xB4}};

// Text-popup geometry on the 100 x 31 text screen.
constexpr UINTN kBootPopupLeft = 17;
constexpr UINTN kBootPopupTitleRow = 7;
constexpr UINTN kBootPopupWidth = 35;
constexpr UINTN kBootPopupListRow = 9;
constexpr UINTN kBootPopupEntryColumn = 20;
constexpr UINTN kBootPopupFirstEntryRow = 10;
constexpr UINTN kBootPopupMaxVisible = 8;
constexpr UINTN kBootPopupMarkColumn = 50;
// Names longer than this are cut to kBootPopupNameKeep characters and "...".
constexpr UINTN kBootPopupNameMax = 28;
constexpr UINTN kBootPopupNameKeep = 25;

// Writes "BootNowCount", loads the variable cache, sets the 31 x 100 text
// geometry and builds one entry per boot device in BootOrder order (2 when
// "BootNowCount" cannot be read back).
// @retval the error of loading the variable cache (no entries then).
EFI_STATUS BuildBootPopupList();

// Frees the entry array (the names belong to the boot option records).
VOID ReleaseBootPopupList();

// Cuts every entry name longer than 28 characters to its first 25 and
// "..." in place (the string belongs to the boot option record).
VOID ShortenBootPopupNames();

// The text popup's moves: the window scrolled up or down to keep the new
// current entry in view, or the highlight moved one row (Down TRUE: down).
VOID ScrollBootPopupUp();
VOID ScrollBootPopupDown();
VOID MoveBootPopupHighlight(BOOLEAN Down);
