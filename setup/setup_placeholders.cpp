// Routines of the graphical setup not built yet: see setup_placeholders.h.
#include "setup/setup_placeholders.h"

SETUP_PLACEHOLDER_RUNS gSetupPlaceholderRuns = {};

VOID SetupGoToForm(UINT16 PageId) { gSetupPlaceholderRuns.GoToForm++; }
VOID SetupPushHistory(UINT16 FromPageId, UINT16 ToPageId) { gSetupPlaceholderRuns.PushHistory++; }
VOID SetupShowPasswordDialog(SETUP_NODE_ITEM* Item) { gSetupPlaceholderRuns.ShowPasswordDialog++; }
VOID SetupPasswordDialogKey(SETUP_NODE_ITEM* Item, VOID* Data) { gSetupPlaceholderRuns.PasswordDialogKey++; }
VOID SetupLeaveCurrentForm() { gSetupPlaceholderRuns.LeaveCurrentForm++; }
VOID SetupShowMessageBox(UINT16 TitleStringId, UINT16 TextStringId, UINT32 Kind) {
  gSetupPlaceholderRuns.ShowMessageBox++;
}
UINT8 SetupRunSpecialControl(SETUP_NODE_ITEM* Item) {
  gSetupPlaceholderRuns.SpecialAction++;
  return 0;
}
VOID RunVyFlash() { gSetupPlaceholderRuns.RunVyFlash++; }
VOID SetupVyFlashMenuAction(VOID*) { gSetupPlaceholderRuns.RunVyFlash++; }
VOID SetupOpenSecureEraseTool(VOID*) { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupShowMyFavorites() { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupToggleMode() { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupShowBootMenuPopup() { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupCaptureScreen() { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupShowZfanControl() { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupShowTuningWizard() { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupShowSecureErasePage() { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupSecureEraseStep(UINT32) { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupPasswordClearConfirmed(SETUP_NODE_ITEM*) { gSetupPlaceholderRuns.PasswordClear++; }
VOID SetupShowBootPriorityPage() { gSetupPlaceholderRuns.FrontPageScreen++; }
VOID SetupShowBootMenuPage() { gSetupPlaceholderRuns.FrontPageScreen++; }
