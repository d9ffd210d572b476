// Routines of the graphical setup whose own code is not built yet, in one
// place: the form navigation, the password dialog, the message boxes, the
// menu actions of special controls, the tool screens that hot keys and
// menu actions open, and the Advanced-mode entry. Each counts
// its runs (tests read the counts) and does nothing else; real code
// replaces an entry here.
#pragma once

#include "setup/setup_node.h"

struct SETUP_PLACEHOLDER_RUNS {
  UINTN GoToForm;          // shows the page of a form (the form navigation)
  UINTN PushHistory;       // records a jump between pages
  UINTN ShowPasswordDialog;
  UINTN PasswordDialogKey;
  UINTN LeaveCurrentForm;  // back out of the Advanced frame's form area
  UINTN ShowMessageBox;
  UINTN SpecialAction;     // boot a device, run a menu action, driver health, disk security
  UINTN RunVyFlash;        // the flash utility
  UINTN ToolScreen;        // favourites, mode toggle, boot menu, capture, fan page, wizard, secure erase
  UINTN PasswordClear;     // the drive password cleared after its box
  UINTN FrontPageScreen;   // the boot-priority and boot-menu pages of the front page
};
extern SETUP_PLACEHOLDER_RUNS gSetupPlaceholderRuns;

VOID SetupGoToForm(UINT16 PageId);
VOID SetupPushHistory(UINT16 FromPageId, UINT16 ToPageId);
VOID SetupShowPasswordDialog(SETUP_NODE_ITEM* Item);
VOID SetupPasswordDialogKey(SETUP_NODE_ITEM* Item, VOID* Data);
VOID SetupLeaveCurrentForm();
VOID SetupShowMessageBox(UINT16 TitleStringId, UINT16 TextStringId, UINT32 Kind);
UINT8 SetupRunSpecialControl(SETUP_NODE_ITEM* Item);
// The screens of the hot keys and menu actions that are not built yet.
VOID SetupVyFlashMenuAction(VOID* Unused);
VOID SetupOpenSecureEraseTool(VOID* Unused);
VOID SetupShowMyFavorites();
VOID SetupToggleMode();
VOID SetupShowBootMenuPopup();
VOID SetupCaptureScreen();
VOID SetupShowZfanControl();
VOID SetupShowTuningWizard();
VOID SetupShowSecureErasePage();
VOID SetupSecureEraseStep(UINT32 ActionCode);
VOID SetupPasswordClearConfirmed(SETUP_NODE_ITEM* Item);
VOID SetupShowBootPriorityPage();
VOID SetupShowBootMenuPage();
// The flash utility's entry (boot modes 0x12 and 0x20, "EnterVyUpdate" 1):
// shows the blank page and ends the main loop after its first pass.
VOID RunVyFlash();
