// The graphical message box: a modal page with a title, a text and one or
// two buttons over whatever page is current. Its buttons carry an action
// code that tells the result handlers (menu_actions.h) what to do; the
// generic box (code 22) just reports which button was chosen. While the GUI
// runs, the box also answers the engine's own confirmations and the POST
// manager's message box.
#pragma once

#include "engine/forms/message_template.h"
#include "setup/setup_node.h"
#include "uefi/hii/hii_types.h"

// Action codes of the message page's buttons.
enum : UINT32 {
  kActionSaveAndExit = 1,
  kActionExitWithoutSaving = 2,
  kActionSaveChanges = 3,
  kActionLoadPreviousValues = 4,
  kActionLoadOptimizedDefaults = 5,
  kActionSaveUserDefaults = 6,
  kActionRestoreUserDefaults = 7,
  kActionSaveWithChangeList = 9,
  kActionResetWithoutSaving = 10,
  kActionFrontPageBootOrder = 15,
  kActionEscape = 16,
  kActionPasswordClear = 18,
  kActionPasswordRetry = 19,
  kActionHelp = 20,
  kActionEmptyFileList = 21,
  kActionGenericBox = 22,
  kActionInformation = 23,
  kActionBootMenuSave = 24,
  kActionSecureEraseMessage = 31,
  kActionSecureEraseConfirmed = 32,
  kActionSecureEraseConfirmed2 = 33,
  kActionSecureEraseRunning = 34,
  kActionResetNotice = 35,
  kActionSecureErasePending = 36,
};

// Button kinds of ShowMessageBox: one "Ok", "Yes"/"No"; any other value
// gives "Ok"/"Cancel".
constexpr UINT8 kBoxOk = 1;
constexpr UINT8 kBoxYesNo = 3;

// Rows of the message page.
constexpr UINT32 kMessageRowRoot = 62;
constexpr UINT32 kMessageRowTitle = 65;
constexpr UINT32 kMessageRowText = 66;
constexpr UINT32 kMessageRowOk = 67;
constexpr UINT32 kMessageRowCancel = 68;
constexpr UINT32 kMessageElementOk = 4101;

// The message page's root (null until built) and the result of the last
// generic box: 1 when it opens, 0 after the first button, 1 after the
// second.
extern SETUP_NODE* gMessagePage;
extern UINT32 gMessageBoxResult;

// The modal loop the dialogs run: the application's RunModal. Tests put
// their own in to press a button.
typedef VOID (*SETUP_MODAL_LOOP)();
extern SETUP_MODAL_LOOP gSetupRunModal;
VOID SetupRunModalLoop();

// Builds the message page anew (the old one is released first). 
// @retval EFI_SUCCESS / EFI_OUT_OF_RESOURCES (no page then)
EFI_STATUS BuildMessageBoxPage();
// Releases the message page (end of the graphical setup, tests).
VOID ReleaseMessageBoxPage();
// The node of RowKey in the message page; null without the page.
SETUP_NODE* MessageBoxRow(UINT32 RowKey);

// Writes the template's title and text, "Ok" and "Cancel" and the action
// code into the page; nothing unless the page exists. A template of another
// package list than the engine's has its two strings copied into engine
// strings of the box's own.
VOID SetMessageBoxContent(const MESSAGE_TEMPLATE* Template, UINT32 ActionCode);
// SetMessageBoxContent, then shows the page with no focus item (the main
// loop keeps running; the buttons act through the code).
VOID ShowMessageBoxAction(const MESSAGE_TEMPLATE* Template, UINT32 ActionCode);

// The modal box: shows Template with the buttons of Kind, runs the modal
// loop until a button ends it, shows the current page again and returns
// gMessageBoxResult (0 Ok or Yes, 1 Cancel or No; 1 when no page exists).
UINT32 ShowMessageBox(const MESSAGE_TEMPLATE* Template, UINT8 Kind);

// The box from a title token and a text, two tokens, or two texts (texts
// go into one reused engine string each). The result's low byte goes to
// *Result when it is given. EFI_SUCCESS always.
EFI_STATUS MessageBoxTokenAndText(UINT16 TitleToken, const CHAR16* Text, UINT8 Kind, UINT8* Result);
EFI_STATUS MessageBoxTokens(UINT16 TitleToken, UINT16 TextToken, UINT8 Kind, UINT8* Result);
// With the arguments of the POST manager's PostMessageBox, whose place it
// takes while the GUI runs.
EFI_STATUS EFIAPI MessageBoxTexts(CHAR16* Title, CHAR16* Text, UINT8 Kind, UINT8* Result);

// The engine's confirmation box while the GUI runs (gExitActionMessageBox):
// the answer, 0 for Yes.
UINT8 SetupExitActionMessageBox(const MESSAGE_TEMPLATE* Template, UINT8 BoxType);

// An engine string that a dialog reuses for its run-time texts: made on
// first use and made again when the engine's package list is another one.
struct SETUP_SCRATCH_STRING {
  VOID* Handle;
  EFI_STRING_ID Id;
};
// Stores Text (null: empty) in Scratch's string and returns its id.
EFI_STRING_ID SetupStoreScratchString(SETUP_SCRATCH_STRING* Scratch, const CHAR16* Text);

// Shows the node tree's current page with its focus item.
VOID SetupShowCurrentPage();
