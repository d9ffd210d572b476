// The boot popup as a menu of the POST manager ("Please select boot
// device:", the enabled boot devices and "Enter Setup"), the handler of
// ENGINE_HOOK_BOOT_POPUP_MENU. It reads the list BuildBootPopupList built
// (engine/post/boot_popup.h).
#pragma once

#include "uefi/uefi_base.h"

// The engine's strings of the menu.
constexpr UINT16 kBootPopupMenuTitleId = 0x4E;  // "Please select boot device:"
constexpr UINT16 kBootPopupMenuHelpId = 0x52;
constexpr UINT16 kBootPopupEnterSetupId = 0x53;  // "Enter Setup"
// The prompt id that keeps an item out of the menu's rows.
constexpr UINT16 kBootPopupHiddenItemId = 1;
