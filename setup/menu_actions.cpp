// Hot keys, menu actions and the message page's results: see menu_actions.h.
#include "setup/menu_actions.h"

#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/hardware_access.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_format.h"
#include "engine/forms/control_condition.h"
#include "engine/forms/exit_actions.h"
#include "engine/forms/form_strings.h"
#include "engine/forms/saved_variable_image.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/variable_cache.h"
#include "engine/post/boot_flow_table.h"
#include "engine/post/boot_launch.h"
#include "gui/runtime/app/gui_application.h"
#include "setup/message_box.h"
#include "setup/popup_list.h"
#include "setup/question_list_rows.h"
#include "setup/question_rows.h"
#include "setup/setup_node_widgets.h"
#include "setup/setup_placeholders.h"
#include "uefi/protocol/simple_text_input.h"

// Starts null, and OnDashboard tests for that, so the keys that need the dashboard do nothing
// until a page is stored here.
SETUP_NODE* gVyDashboardPage = nullptr;
// While this is null, ShowFrontPage shows the current page again instead of switching.
SETUP_NODE* gFrontPage = nullptr;
// A pool buffer waiting for the boot order box. Null means nothing is pending. OK writes it to
// BootOrder and frees it, while Cancel leaves it in place.
UINT16* gPendingBootOrder = nullptr;
// In bytes, as SetVariable takes it: three UINT16 options give 6. It goes back to zero together
// with the buffer.
UINTN gPendingBootOrderSize = 0;
// While TRUE, OK in a generic box ends the modal loop without refreshing the rows or showing the
// current page again.
BOOLEAN gLastRebuiltInDeletionList = FALSE;

namespace {

constexpr UINT16 kStrError = 0x47;
// Menu actions that first give the popup list the control's item.
constexpr UINT16 kActionWithPopupA = 12;
constexpr UINT16 kActionWithPopupB = 13;
constexpr UINT16 kStrGeneralHelp = 0xB0;
constexpr UINT16 kStrGeneralHelpText = 0xB1;
constexpr UINT16 kStrRestoreUserDefaults = 0x35;
constexpr UINT16 kStrRestoreUserDefaultsQuestion = 0x36;
constexpr UINT16 kResetPort = 0xCF9;
constexpr UINT8 kResetValue = 0x0E;
// Shared by BootOrder and SecureErase. Non-volatile storage is what carries a value across the
// reset, and UEFI accepts runtime access only together with boot service access.
constexpr UINT32 kOptionVariableAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

constexpr EFI_GUID gSecureEraseVariableGuid = {
    0x97FF3BFE, 0x6AB4, 0x47A6, {0xB6, 0x64, 0xE1, 0x59, 0x6C, 0x18, 0x1E, 0x78}};

const MESSAGE_TEMPLATE kTemplateRestoreUserDefaults = {kStrRestoreUserDefaults, kMessageTemplateEngineHandle,
                                                       kStrRestoreUserDefaultsQuestion};
const MESSAGE_TEMPLATE kTemplateGeneralHelp = {kStrGeneralHelp, kMessageTemplateEngineHandle, kStrGeneralHelpText};

// The engine string that holds the text of a failed save.
SETUP_SCRATCH_STRING gSaveFailureText = {};

// Data is read as a SETUP_ROW_PAYLOAD only after Origin shows a layout row, so the cast depends on
// the tests before it. An absent item, another origin or a null payload gives 0.
UINT32 ActionCodeOf(SETUP_NODE_ITEM* Item) {
  if (!SetupItemPresent(Item) || Item->Origin != kItemOriginLayoutRow || Item->Data == nullptr) return 0;
  return static_cast<SETUP_ROW_PAYLOAD*>(Item->Data)->ActionCode;
}

// Only raises a flag: the caller goes on running and returns normally. Without an application
// object the request is dropped.
VOID ExitMainLoop() {
  CGuiApplication* App = GetGuiApplication();
  if (App != nullptr) App->ExitRequested = TRUE;
}

// Ends a nested modal loop through a flag of its own, so the main loop keeps running.
// gMessageBoxResult is set before this call, so the answer is ready when the loop ends.
VOID EndModalLoop() {
  CGuiApplication* App = GetGuiApplication();
  if (App != nullptr) App->ModalExitRequested = TRUE;
}

// The Advanced frame's remembered item is the node tree's focus item until
// the frame keeps one of its own.
VOID ShowCurrentPageWithFrameFocus() { SetupShowCurrentPage(); }

VOID ShowFrontPage() {
  // Page and focus item change together, so the focus does not stay on an item of the page being
  // left.
  if (gFrontPage != nullptr) {
    gCurrentPageNode = gFrontPage;
    gCurrentFocusItem = gFrontPage->Item;
  }
  SetupShowCurrentPage();
}

// Codes 2 and 16: the pending reset survives only a save of this visit.
VOID DiscardForExit() {
  if (!gChangesSaved) gResetOnExit = FALSE;
  DiscardChanges(FALSE);
  RefreshTopPageTexts();
}

// Being noreturn, it can end a switch case without a break or return.
[[noreturn]] VOID ResetThroughPort() {
  IoWrite8(kResetPort, kResetValue);
  // The processor may run on for a moment after the port write, so the loop holds it here. Stall
  // counts microseconds, making each pass about 1 ms; without boot services the loop simply spins.
  for (;;) {
    if (gBS != nullptr) gBS->Stall(1000);
  }
}

// A save that did not reach every store: the box says so and setup stays.
VOID ShowSaveFailure(EFI_STATUS Status) {
  if (Status == EFI_ABORTED) {
    // The refusing no-submit check showed its own box.
    SetupShowCurrentPage();
    return;
  }
  // The capacity passed on is in characters, not bytes. The fixed wording takes 54 of the 96,
  // which leaves 41 for the status name and one for the terminator.
  CHAR16 Text[96];
  FormatWideString(Text, sizeof Text / sizeof Text[0], u"Not every setting could be saved (%r). Setup stays open.",
                   Status);
  // The message template takes a string token, not a pointer, so the formatted text is first
  // stored as an engine string.
  const MESSAGE_TEMPLATE Failure = {kStrError, kMessageTemplateEngineHandle,
                                    SetupStoreScratchString(&gSaveFailureText, Text)};
  ShowMessageBoxAction(&Failure, kActionInformation);
}

// With AlwaysReset FALSE, gResetOnExit keeps its value, so a reset requested earlier still stands.
VOID SaveAndExit(BOOLEAN AlwaysReset) {
  // The front page's layout order and the dashboard's boot order are written
  // by their own screens' save steps once those screens exist.
  EFI_STATUS Status = SetupSaveAll();
  if (EFI_ERROR(Status)) {
    ShowSaveFailure(Status);
    return;
  }
  // Set only after the save has succeeded: a failed save leaves setup open and must not leave a
  // new reset pending.
  if (AlwaysReset) gResetOnExit = TRUE;
  ExitMainLoop();
}

VOID ShowBox(const MESSAGE_TEMPLATE* Template, UINT32 Code) { ShowMessageBoxAction(Template, Code); }

}  // namespace

// The array bound is kSetupHotKeyCount, so a row too many does not compile, but a row too few
// leaves a zeroed one with a null handler. Change the count together with the rows.
const SETUP_HOT_KEY_ROW gSetupHotKeys[kSetupHotKeyCount] = {
    {SCAN_F3, 0, 0, &OnMyFavoritesKey},      {SCAN_F7, 0, 0, &OnModeToggleKey},
    {SCAN_F8, 0, 0, &OnBootMenuKey},         {SCAN_F12, 0, 0, &OnScreenCaptureKey},
    {SCAN_F6, 0, 0, &OnZfanControlKey},      {SCAN_F10, 0, 0, &OnSaveKey},
    {SCAN_F2, 0, 0, &OnPreviousValuesKey},   {SCAN_F5, 0, 0, &OnOptimizedDefaultsKey},
    {SCAN_F1, 0, 0, &OnHelpKey},             {SCAN_ESC, 0, 0, &OnEscapeKey},
    {SCAN_F11, 0, 0, &OnTuningWizardKey},
};

// RunMenuAction takes the first row whose low byte matches, so ids must differ in their low byte.
// New rows go before the kMenuActionEnd row, which stops the search.
const MENU_ACTION_ENTRY gMenuActionTable[] = {
    {0x27, &SetupVyFlashMenuAction},
    {1, &OnSaveAndExitAction},
    {2, &OnExitWithoutSavingAction},
    {9, &OnSaveChangesDialogAction},
    {10, &OnResetWithoutSavingAction},
    {3, &OnSaveChangesAction},
    {4, &OnLoadPreviousValuesAction},
    {5, &OnLoadOptimizedDefaultsAction},
    {6, &OnSaveUserDefaultsAction},
    {7, &OnRestoreUserDefaultsAction},
    {0x28, &SetupOpenSecureEraseTool},
    {kMenuActionEnd, nullptr},
};

// Pointer and count belong together. The table has static storage, so the stored pointer stays
// valid.
VOID InstallSetupHotKeys() {
  gSetupHotKeyTable = gSetupHotKeys;
  gSetupHotKeyCount = kSetupHotKeyCount;
}

// TRUE means that a row matched, even one with a null handler. The handlers here ignore their
// argument, so null is passed.
BOOLEAN RunMenuAction(UINT64 ActionId) {
  for (const MENU_ACTION_ENTRY* Row = gMenuActionTable; Row->ActionId != kMenuActionEnd; Row++) {
    // Only the low byte counts: an id of 0x0128 is compared as 0x28 and opens the secure erase
    // tool.
    if ((Row->ActionId & 0xFF) == (ActionId & 0xFF)) {
      if (Row->Handler != nullptr) Row->Handler(nullptr);
      return TRUE;
    }
  }
  return FALSE;
}

// TRUE means that the control is a menu action, not that a handler ran. Codes 12 and 13 have no
// row in gMenuActionTable, so for them the popup preparation below is the whole effect.
BOOLEAN RunControlMenuAction(CONTROL_RECORD* Control, SETUP_NODE_ITEM* Item) {
  const SPECIAL_CONTROL_RECORD* Special = nullptr;
  UINT16 Action = Control != nullptr ? ControlConditionValue(Control, &Special) : kNoConditionValue;
  // A null control arrives here as kNoConditionValue, and Special is tested before its flags and
  // kind are read.
  if (Action == kNoConditionValue || Special == nullptr || (Special->Flags & SPECIAL_CONTROL_RUN_KIND_ACTION) == 0 ||
      Special->Kind != kSpecialMenuAction) {
    return FALSE;
  }
  if (Action == kActionWithPopupA || Action == kActionWithPopupB) {
    SetupNodeShowPage(gCurrentPageNode, gCurrentFocusItem);
    // The widgets must be created before they are bound, and the item is applied last, to the
    // finished page. If the build fails, these steps are skipped and the function still returns
    // TRUE.
    if (!EFI_ERROR(BuildPopupListPage())) {
      SetupNodeCreateWidgets(gPopupListPage);
      SetupNodeBindWidgets(gPopupListPage, 1);
      SetupNodeBindWidgets(gPopupListPage, 2);
      if (SetupItemPresent(Item)) PopupListApplyItem(gPopupListPage, Item);
    }
  }
  RunMenuAction(Action);
  return TRUE;
}

// The null test matters early on: with no page shown and none built, both pointers are null and
// would compare equal, which would switch the Advanced-mode keys on.
BOOLEAN InAdvancedMode() { return gLastShownPage != nullptr && gLastShownPage == gAdvancedMainPage; }
BOOLEAN OnDashboard() { return gLastShownPage != nullptr && gLastShownPage == gVyDashboardPage; }

// Folds two kinds of failure into one status: a refused save becomes EFI_ABORTED, and otherwise
// the result of the stores is returned. ShowSaveFailure relies on this to avoid a second box after
// a refusal.
EFI_STATUS SetupSaveAll() {
  EFI_STATUS Stores = EFI_SUCCESS;
  if (!SaveChanges(nullptr, &Stores)) return EFI_ABORTED;
  return Stores;
}

VOID RefreshTopPageTexts() {
  SetupNodeRefreshTexts(gAdvancedMainPage);
  SetupNodeRefreshTexts(gVyDashboardPage);
}

VOID OnMyFavoritesKey() {
  if (InAdvancedMode()) SetupShowMyFavorites();
}
VOID OnBootMenuKey() {
  if (OnDashboard()) SetupShowBootMenuPopup();
}
// Has no page test, unlike its neighbours, so a capture works on whichever page is shown.
VOID OnScreenCaptureKey() { SetupCaptureScreen(); }
VOID OnZfanControlKey() {
  if (InAdvancedMode() || OnDashboard()) SetupShowZfanControl();
}
VOID OnTuningWizardKey() {
  if (InAdvancedMode() || OnDashboard()) SetupShowTuningWizard();
}

// Opens the same confirmation as menu action 9. Nothing is saved until OK, which then also
// requests a reset.
VOID OnSaveKey() {
  if (InAdvancedMode() || OnDashboard()) OnSaveChangesDialogAction(nullptr);
}
VOID OnPreviousValuesKey() {
  if (InAdvancedMode()) OnLoadPreviousValuesAction(nullptr);
}
VOID OnOptimizedDefaultsKey() {
  if (InAdvancedMode() || OnDashboard()) OnLoadOptimizedDefaultsAction(nullptr);
}
VOID OnHelpKey() {
  if (InAdvancedMode()) ShowBox(&kTemplateGeneralHelp, kActionHelp);
}
VOID OnEscapeKey() {
  if (InAdvancedMode()) {
    // Same wording as exit without saving but another code: OK then returns to the front page
    // instead of ending the main loop.
    ShowBox(&kTemplateExitWithoutSaving, kActionEscape);
  } else {
    SetupShowCurrentPage();
  }
}

// These actions only open a box. The code given to ShowBox selects the case in OnMessageBoxOk or
// OnMessageBoxCancel, so a new code needs a case in both, or it falls to their defaults.
VOID OnSaveAndExitAction(VOID*) { ShowBox(&kTemplateSaveAndExit, kActionSaveAndExit); }
VOID OnExitWithoutSavingAction(VOID*) { ShowBox(&kTemplateExitWithoutSaving, kActionExitWithoutSaving); }
// The save dialog lists the changes once the change log exists; until then
// it is the save-and-exit confirmation, with the change-list save's reset.
VOID OnSaveChangesDialogAction(VOID*) { ShowBox(&kTemplateSaveAndExit, kActionSaveWithChangeList); }
VOID OnResetWithoutSavingAction(VOID*) { ShowBox(&kTemplateResetWithoutSaving, kActionResetWithoutSaving); }
VOID OnSaveChangesAction(VOID*) { ShowBox(&kTemplateSave, kActionSaveChanges); }
VOID OnLoadPreviousValuesAction(VOID*) { ShowBox(&kTemplateDiscard, kActionLoadPreviousValues); }
VOID OnLoadOptimizedDefaultsAction(VOID*) { ShowBox(&kTemplateLoadDefaults, kActionLoadOptimizedDefaults); }
VOID OnSaveUserDefaultsAction(VOID*) { ShowBox(&kTemplateSaveUserDefaults, kActionSaveUserDefaults); }
VOID OnRestoreUserDefaultsAction(VOID*) { ShowBox(&kTemplateRestoreUserDefaults, kActionRestoreUserDefaults); }

// Apart from the default case, which returns the launch status, the result is EFI_SUCCESS even
// when a save failed; the user learns of that from ShowSaveFailure's box.
EFI_STATUS OnMessageBoxOk(SETUP_NODE_ITEM* Item) {
  if (!SetupItemPresent(Item)) return EFI_SUCCESS;
  switch (ActionCodeOf(Item)) {
    case kActionSaveAndExit:
      SaveAndExit(FALSE);
      return EFI_SUCCESS;
    case kActionSaveWithChangeList:
      SaveAndExit(TRUE);
      return EFI_SUCCESS;
    case kActionExitWithoutSaving:
      // Must run before gChangesSaved is cleared, because it reads that flag to decide whether the
      // pending reset stays. Clearing first would drop the reset even after a save.
      DiscardForExit();
      gChangesSaved = FALSE;
      ExitMainLoop();
      return EFI_SUCCESS;
    case kActionResetWithoutSaving:
      // Requests the reset outright, so whether this visit saved anything plays no part.
      gResetOnExit = TRUE;
      gChangesSaved = FALSE;
      ExitMainLoop();
      return EFI_SUCCESS;
    case kActionSaveChanges: {
      EFI_STATUS Status = SetupSaveAll();
      if (EFI_ERROR(Status)) {
        ShowSaveFailure(Status);
        return EFI_SUCCESS;
      }
      // Remembers the save for a later exit: after saving and then choosing exit without saving,
      // DiscardForExit keeps a pending reset.
      gChangesSaved = TRUE;
      SetupShowCurrentPage();
      return EFI_SUCCESS;
    }
    case kActionLoadPreviousValues:
      DiscardChanges(FALSE);
      SetupRefreshTopAreas();
      ShowCurrentPageWithFrameFocus();
      return EFI_SUCCESS;
    case kActionLoadOptimizedDefaults:
      // The defaults are loaded through the engine hook, with LoadDefaultsHandler supplied as its
      // handler. This case calls no save, so storing them takes a separate save action.
      CallHookWithArgs(ENGINE_HOOK_LOAD_DEFAULTS, &LoadDefaultsHandler, reinterpret_cast<UINTN>(gStdDefaultValues),
                       0);
      RefreshTopPageTexts();
      ShowCurrentPageWithFrameFocus();
      return EFI_SUCCESS;
    case kActionSaveUserDefaults:
      BuildSavedVariableImage();
      SetupShowCurrentPage();
      return EFI_SUCCESS;
    case kActionRestoreUserDefaults:
      ApplySavedVariableImage();
      RefreshTopPageTexts();
      ShowCurrentPageWithFrameFocus();
      return EFI_SUCCESS;
    case kActionFrontPageBootOrder:
      if (gPendingBootOrder != nullptr && gRT != nullptr) {
        gRT->SetVariable(const_cast<CHAR16*>(u"BootOrder"), const_cast<EFI_GUID*>(&gEfiGlobalVariableGuid),
                         kOptionVariableAttributes, gPendingBootOrderSize, gPendingBootOrder);
        // Freed once SetVariable has returned, since the firmware keeps its own copy. Clearing the
        // pointer makes a second OK write nothing.
        FreePoolAndClear(&gPendingBootOrder);
        gPendingBootOrderSize = 0;
      }
      ShowFrontPage();
      return EFI_SUCCESS;
    case kActionEscape:
      // The same discard as for exit, followed by the entry snapshot, but without ExitMainLoop:
      // setup goes on at the front page.
      DiscardForExit();
      RestoreEntrySnapshot();
      gChangesSaved = FALSE;
      ShowFrontPage();
      return EFI_SUCCESS;
    case kActionPasswordClear:
      SetupPasswordClearConfirmed(Item);
      SetupShowCurrentPage();
      return EFI_SUCCESS;
    case kActionPasswordRetry:
      SetupShowPasswordDialog(Item);
      return EFI_SUCCESS;
    case kActionHelp:
    case kActionEmptyFileList:
    case kActionInformation:
      SetupShowCurrentPage();
      return EFI_SUCCESS;
    case kActionGenericBox:
      // 0 stands for OK and 1 for Cancel.
      gMessageBoxResult = 0;
      EndModalLoop();
      if (!gLastRebuiltInDeletionList) {
        SetupNodeRefreshRows(gCurrentPageNode, TRUE);
        SetupShowCurrentPage();
      }
      return EFI_SUCCESS;
    case kActionBootMenuSave:
      ShowFrontPage();
      return EFI_SUCCESS;
    case kActionSecureEraseMessage:
      SetupShowSecureErasePage();
      return EFI_SUCCESS;
    case kActionSecureEraseConfirmed:
    case kActionSecureEraseConfirmed2:
    case kActionSecureEraseRunning:
      SetupSecureEraseStep(ActionCodeOf(Item));
      return EFI_SUCCESS;
    case kActionResetNotice:
      // Does not return. Otherwise control would run into the next case and write the SecureErase
      // variable.
      ResetThroughPort();
    case kActionSecureErasePending: {
      UINT8 One = 1;
      if (gRT != nullptr) {
        // Written before the reset, so that the non-volatile variable is there on the next start.
        // Without runtime services the machine is reset all the same.
        gRT->SetVariable(const_cast<CHAR16*>(u"SecureErase"), const_cast<EFI_GUID*>(&gSecureEraseVariableGuid),
                         kOptionVariableAttributes, sizeof One, &One);
      }
      ResetThroughPort();
    }
    default: {
      // A box whose code is in no table: the shell, then the removable-media
      // boot file.
      EFI_STATUS Status = LaunchFirmwareFile(&gBuiltInShellFileGuid);
      // The boot file is tried only if the shell fails to launch, and the status returned is that
      // of the last attempt.
      if (EFI_ERROR(Status)) Status = LaunchFileFromFileSystems(kRemovableMediaBootFile);
      return Status;
    }
  }
}

// Most codes just show the page under the box again, while the boot, password and secure erase
// codes go back to the screen they belong to.
VOID OnMessageBoxCancel(SETUP_NODE_ITEM* Item) {
  if (!SetupItemPresent(Item)) return;
  switch (ActionCodeOf(Item)) {
    case kActionSaveAndExit:
    case kActionExitWithoutSaving:
    case kActionSaveChanges:
    case kActionLoadPreviousValues:
    case kActionLoadOptimizedDefaults:
    case kActionSaveUserDefaults:
    case kActionRestoreUserDefaults:
    case kActionSaveWithChangeList:
    case kActionResetWithoutSaving:
    case kActionEscape:
    case kActionPasswordRetry:
    case kActionHelp:
    case kActionEmptyFileList:
    case kActionInformation:
      SetupShowCurrentPage();
      return;
    case kActionFrontPageBootOrder:
      // gPendingBootOrder is kept, so the order is still pending when the priority page reappears.
      SetupShowBootPriorityPage();
      return;
    case kActionBootMenuSave:
      SetupShowBootMenuPage();
      return;
    case kActionGenericBox:
      gMessageBoxResult = 1;
      EndModalLoop();
      SetupShowCurrentPage();
      return;
    case kActionPasswordClear:
      SetupShowPasswordDialog(Item);
      return;
    case kActionSecureEraseMessage:
    case kActionSecureEraseConfirmed:
    case kActionSecureEraseConfirmed2:
    case kActionSecureEraseRunning:
    case kActionSecureErasePending:
      SetupShowSecureErasePage();
      return;
    case kActionResetNotice:
      // The reset notice offers no way back: Cancel resets just as OK does.
      ResetThroughPort();
    default:
      // Unlike OK, an unlisted code launches nothing here and leads to the front page.
      ShowFrontPage();
      return;
  }
}
