// Routines of the graphical setup not built yet: see setup_placeholders.h.
#include "setup/setup_placeholders.h"

#include "engine/core/driver_globals.h"
#include "engine/core/firmware_support.h"
#include "engine/core/hii_languages.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/page_record.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "gui/runtime/app/gui_application.h"
#include "setup/advanced_main_frame.h"
#include "setup/setup_node_tree.h"
#include "setup/style_table.h"
#include "setup/setup_gui_session.h"
#include "setup/setup_node_widgets.h"

// Gives the setup's menus, hot keys and buttons something to call by adding to counters in one
// shared record. Several entries can share a counter, so a count tells how often a group ran, not
// which member. SetupGoToForm also passes its page on to the form navigation, and the tool buttons
// show and hide their tooltips. RunVyFlash shows a page and registers a periodic handler that asks
// the main loop to exit. Nothing here resets the counters, so a caller measuring one action
// compares the values before and after.
SETUP_PLACEHOLDER_RUNS gSetupPlaceholderRuns = {};

// Only calls made through here are counted: ActivateRef calls GoToForm directly and leaves the
// count alone.
VOID SetupGoToForm(UINT16 PageId) {
  gSetupPlaceholderRuns.GoToForm++;
  GoToForm(PageId);
}
// The arguments are dropped and the call returns at once, so HandleBack's kinds 15 and 24 both
// just add one.
VOID SetupShowMessageBox(UINT16 TitleStringId, UINT16 TextStringId, UINT32 Kind) {
  gSetupPlaceholderRuns.ShowMessageBox++;
}
namespace {

// Ends the main loop after its first pass: the session goes on to its end
// as after the flash utility.
class CEndAfterFirstPass : public CPeriodicHandler {
 public:
  VOID OnPeriod() override {
    CGuiApplication* App = GetGuiApplication();
    App->ExitRequested = TRUE;
    // The slot number is needed for the removal, so it is cleared before Slot goes back to -1,
    // which lets a later RunVyFlash register again.
    App->ClearPeriodic(Slot);
    Slot = -1;
  }
  INT32 Slot = -1;
};
CEndAfterFirstPass* gEndAfterFirstPass = nullptr;  // made on first use, kept

}  // namespace

VOID RunVyFlash() {
  gSetupPlaceholderRuns.RunVyFlash++;
  SetupNodeShowPage(&gSetupRootNode, nullptr);
  if (gEndAfterFirstPass == nullptr) {
    gEndAfterFirstPass = new CEndAfterFirstPass();
  }
  // A Slot of 0 or more means the handler is still registered; the check keeps a second call
  // before the first pass from adding it twice.
  if (gEndAfterFirstPass != nullptr && gEndAfterFirstPass->Slot < 0) {
    gEndAfterFirstPass->Slot = GetGuiApplication()->AddPeriodic(gEndAfterFirstPass, 1);
  }
}
// Shares RunVyFlash's counter but neither shows the page nor ends the main loop.
VOID SetupVyFlashMenuAction(VOID*) { gSetupPlaceholderRuns.RunVyFlash++; }
VOID SetupOpenSecureEraseTool(VOID*) { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupShowMyFavorites() { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupShowBootMenuPopup() { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupCaptureScreen() { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupShowZfanControl() { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupShowTuningWizard() {
  gSetupPlaceholderRuns.ToolScreen++;
  ReportDebugText(u"Tool screen: tuning wizard (not built yet)\n");
}
VOID SetupShowSecureErasePage() {
  gSetupPlaceholderRuns.ToolScreen++;
  ReportDebugText(u"Tool screen: SSD secure erase (not built yet)\n");
}
// One page call followed by two steps raises ToolScreen by 3.
VOID SetupSecureEraseStep(UINT32) { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupShowBootPriorityPage() { gSetupPlaceholderRuns.FrontPageScreen++; }
VOID SetupShowBootMenuPage() { gSetupPlaceholderRuns.FrontPageScreen++; }


namespace {

VOID ReportModeTarget(UINT8 Target, const CHAR16* Text) {
  gSetupPlaceholderRuns.ModeSwitch++;
  // Keeps only the latest target: dashboard, then Advanced mode leaves ModeSwitch 2 higher and
  // ModeTarget at 2.
  gSetupPlaceholderRuns.ModeTarget = Target;
  ReportDebugText(Text);
}

// A tool button: its hint under the pointer, its screen on activation.
VOID ToolButton(VOID* Mode, EFI_STRING_ID Hint, VOID (*Open)()) {
  // Only 0xFFFF reaches Open, so moving the pointer over a button never changes ToolScreen.
  switch (ButtonCallbackMode(Mode)) {
    case 0:
      ShowButtonTooltip(Hint, FALSE);
      return;
    case 1:
      HideButtonTooltip();
      return;
    case 0xFFFF:
      Open();
      return;
    default:
      return;
  }
}

}  // namespace

VOID ShowVyDashboard() { ReportModeTarget(1, u"Mode toggle: Vy mode (the dashboard is not built yet)\n"); }
VOID ShowAdvancedMode() { ReportModeTarget(2, u"Mode toggle: Advanced mode\n"); }
VOID OpenDateTimeDialog(SETUP_NODE_ITEM*, VOID*) { gSetupPlaceholderRuns.DateTimeDialog++; }
// The result is always null, so callers must cope with having no list.
SETUP_NODE* BuildLanguageList() {
  gSetupPlaceholderRuns.LanguageList++;
  return nullptr;
}
VOID ShowLastModifiedDialog() { gSetupPlaceholderRuns.LastModifiedDialog++; }
VOID MyFavoritesButton(SETUP_NODE_ITEM*, VOID* Mode) { ToolButton(Mode, kHintMyFavorite, &SetupShowMyFavorites); }
VOID ZfanControlButton(SETUP_NODE_ITEM*, VOID* Mode) { ToolButton(Mode, kHintZfan, &SetupShowZfanControl); }
VOID TuningWizardButton(SETUP_NODE_ITEM*, VOID* Mode) { ToolButton(Mode, kHintWizard, &SetupShowTuningWizard); }
VOID BuildSecureErasePages() { gSetupPlaceholderRuns.ToolPagesBuilt++; }
VOID BuildTuningWizardPages() { gSetupPlaceholderRuns.ToolPagesBuilt++; }
VOID RefreshDashboardTexts() { gSetupPlaceholderRuns.ToolPagesBuilt++; }
VOID BuildFavoriteCandidates() { gSetupPlaceholderRuns.Favorites++; }
VOID LoadMyFavorites() { gSetupPlaceholderRuns.Favorites++; }
VOID ClearWizardRaidStart() { gSetupPlaceholderRuns.WizardRaidStartCleared++; }

