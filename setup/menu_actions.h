// What the function keys and the exit page's actions do in the graphical
// setup: the hot-key table, the menu-action table with the confirmation
// box of each action, the save of every cached variable, and the two
// buttons of the message page that carry out a confirmed action by its
// action code.
#pragma once

#include "engine/forms/control_record.h"
#include "setup/setup_node.h"
#include "setup/setup_widget_event.h"

// One row of the menu-action table: the action number of an exit-page
// control (its low byte is compared) and its handler; id 0xFF ends it.
struct MENU_ACTION_ENTRY {
  UINT64 ActionId;
  VOID (*Handler)(VOID* Unused);
};
extern const MENU_ACTION_ENTRY gMenuActionTable[];
constexpr UINT64 kMenuActionEnd = 0xFF;

// The eleven hot keys (F3, F7, F8, F12, F6, F10, F2, F5, F1, ESC, F11).
extern const SETUP_HOT_KEY_ROW gSetupHotKeys[];
constexpr UINTN kSetupHotKeyCount = 11;
// Makes the hot-key scan read the table above.
VOID InstallSetupHotKeys();

// Runs the handler of the first row whose id's low byte is ActionId's;
// FALSE when no row has it.
BOOLEAN RunMenuAction(UINT64 ActionId);

// An exit-page control: when Control's condition names a menu-action
// record (kind 2, acted on by its kind), the row of the action id the
// condition compares with runs (ids 12 and 13 first show the current page
// and give the popup list the control's item). TRUE when the control
// names one, whether or not the table has its id.
BOOLEAN RunControlMenuAction(CONTROL_RECORD* Control, SETUP_NODE_ITEM* Item);

// The pages the keys decide by; null until their screens exist.
extern SETUP_NODE* gVyDashboardPage;
extern SETUP_NODE* gFrontPage;
// A boot order the front page's strip changed and did not write yet (an
// owned pool buffer), with its size in bytes.
extern UINT16* gPendingBootOrder;
extern UINTN gPendingBootOrderSize;
// Set by the question-page builder: TRUE when the last control of the page
// it rebuilt belongs to a boot or driver option deletion list.
extern BOOLEAN gLastRebuiltInDeletionList;

// True when the page last shown is the Advanced frame / the dashboard.
BOOLEAN InAdvancedMode();
BOOLEAN OnDashboard();

/**
  Writes every cached variable to NVRAM with the boot and driver options
  and their orders (the engine's save without a question).

  @retval EFI_SUCCESS   every variable took its value
  @retval EFI_ABORTED   a no-submit check refused the save (its box was
                        shown); nothing was written
  @retval other         the first store that failed (the others were still
                        written)
**/
EFI_STATUS SetupSaveAll();

// The hot-key handlers.
VOID OnMyFavoritesKey();
VOID OnModeToggleKey();
VOID OnBootMenuKey();
VOID OnScreenCaptureKey();
VOID OnZfanControlKey();
VOID OnSaveKey();
VOID OnPreviousValuesKey();
VOID OnOptimizedDefaultsKey();
VOID OnHelpKey();
VOID OnEscapeKey();
VOID OnTuningWizardKey();

// The menu-action handlers: each shows its confirmation box.
VOID OnSaveAndExitAction(VOID* Unused);
VOID OnExitWithoutSavingAction(VOID* Unused);
VOID OnSaveChangesDialogAction(VOID* Unused);
VOID OnResetWithoutSavingAction(VOID* Unused);
VOID OnSaveChangesAction(VOID* Unused);
VOID OnLoadPreviousValuesAction(VOID* Unused);
VOID OnLoadOptimizedDefaultsAction(VOID* Unused);
VOID OnSaveUserDefaultsAction(VOID* Unused);
VOID OnRestoreUserDefaultsAction(VOID* Unused);

// The message page's buttons (Item: the button's item, whose payload
// holds the action code; the all-ones value does nothing). Ok returns the
// status of a shell launch, else EFI_SUCCESS.
EFI_STATUS OnMessageBoxOk(SETUP_NODE_ITEM* Item);
VOID OnMessageBoxCancel(SETUP_NODE_ITEM* Item);

// The texts of the Advanced frame and the other top pages again.
VOID RefreshTopPageTexts();
