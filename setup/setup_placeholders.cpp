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

SETUP_PLACEHOLDER_RUNS gSetupPlaceholderRuns = {};

VOID SetupShowPasswordDialog(SETUP_NODE_ITEM* Item) { gSetupPlaceholderRuns.ShowPasswordDialog++; }
VOID SetupPasswordDialogKey(SETUP_NODE_ITEM* Item, VOID* Data) { gSetupPlaceholderRuns.PasswordDialogKey++; }
VOID SetupShowMessageBox(UINT16 TitleStringId, UINT16 TextStringId, UINT32 Kind) {
  gSetupPlaceholderRuns.ShowMessageBox++;
}
UINT8 SetupRunSpecialControl(SETUP_NODE_ITEM* Item) {
  gSetupPlaceholderRuns.SpecialAction++;
  return 0;
}
namespace {

// Ends the main loop after its first pass: the session goes on to its end
// as after the flash utility.
class CEndAfterFirstPass : public CPeriodicHandler {
 public:
  VOID OnPeriod() override {
    CGuiApplication* App = GetGuiApplication();
    App->ExitRequested = TRUE;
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
  if (gEndAfterFirstPass != nullptr && gEndAfterFirstPass->Slot < 0) {
    gEndAfterFirstPass->Slot = GetGuiApplication()->AddPeriodic(gEndAfterFirstPass, 1);
  }
}
VOID SetupVyFlashMenuAction(VOID*) { gSetupPlaceholderRuns.RunVyFlash++; }
VOID SetupOpenSecureEraseTool(VOID*) { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupShowMyFavorites() { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupShowBootMenuPopup() { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupCaptureScreen() { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupShowZfanControl() { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupShowTuningWizard() { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupShowSecureErasePage() { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupSecureEraseStep(UINT32) { gSetupPlaceholderRuns.ToolScreen++; }
VOID SetupPasswordClearConfirmed(SETUP_NODE_ITEM*) { gSetupPlaceholderRuns.PasswordClear++; }
VOID SetupShowBootPriorityPage() { gSetupPlaceholderRuns.FrontPageScreen++; }
VOID SetupShowBootMenuPage() { gSetupPlaceholderRuns.FrontPageScreen++; }

VOID BuildFormPages(UINT16, UINT16) { gSetupPlaceholderRuns.FormPagesBuilt++; }
SETUP_NODE* FindPageNodeByIndex(UINT16) { return nullptr; }
VOID HideAllFormPages() { gSetupPlaceholderRuns.FormNavigation++; }
VOID SetCurrentFormId(UINT16) { gSetupPlaceholderRuns.FormNavigation++; }
VOID ResetFormNavigation() { gSetupPlaceholderRuns.FormNavigation++; }

namespace {

VOID ReportModeTarget(UINT8 Target, const CHAR16* Text) {
  gSetupPlaceholderRuns.ModeSwitch++;
  gSetupPlaceholderRuns.ModeTarget = Target;
  ReportDebugText(Text);
}

// A tool button: its hint under the pointer, its screen on activation.
VOID ToolButton(VOID* Mode, EFI_STRING_ID Hint, VOID (*Open)()) {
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

namespace {

constexpr UINTN kInterimTabs = 12;
constexpr UINT32 kTabRowKey = 28697;
constexpr UINT16 kRootForm = 10001;
SETUP_NODE* gTabNodes = nullptr;
UINTN gTabCount = 0;
UINT16 gTabForms[kInterimTabs] = {};
// The engine strings that hold the tabs' titles; kept for the next visit.
EFI_STRING_ID gTabTitleIds[kInterimTabs] = {};

UINT32 TabItemKind(const SETUP_LAYOUT_ROW*) { return kItemLabel; }

// The title of a top-level page as an engine string (made the first time,
// written in every language of the package after), or 0.
EFI_STRING_ID StoreTabTitle(UINTN Tab, const PAGE_RECORD* Page) {
  CHAR16* Title = HiiFetchString(reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Page->HiiHandle)),
                                 Page->TitleStringId, nullptr);
  if (Title == nullptr) {
    return 0;
  }
  EFI_STRING_ID Stored =
      gTabTitleIds[Tab] != 0 ? gTabTitleIds[Tab] : HiiStoreString(EngineHiiHandle, 0, u"en-US", Title);
  if (Stored != 0 && Stored != 0xFFFF) {
    HiiWriteString(EngineHiiHandle, Stored, Title);
  }
  PoolFree(Title);
  return Stored == 0xFFFF ? 0 : Stored;
}

}  // namespace

VOID BuildTabBar() {
  gSetupPlaceholderRuns.TabBar++;
  ReleaseTabBar();
  SETUP_NODE* Bar = AdvancedFrameNode(kFrameElementTabBar);
  UINTN Pages = gSetupPageTable != nullptr ? gSetupPageTable->Count : 0;
  SETUP_LAYOUT_ROW Rows[kInterimTabs] = {};
  UINTN Count = 0;
  // A tab per page under the root form's page or at the top (the root
  // form's page itself is none), in page order.
  UINTN RootPage = 0;
  for (UINTN Id = 1; Bar != nullptr && Id < Pages && Count < kInterimTabs; Id++) {
    PAGE_RECORD* Page = nullptr;
    if (EFI_ERROR(GetPageRecord(Id, &Page)) || Page == nullptr || Page->HiiHandle == kPageHandleNone ||
        Page->HiiHandle == kPageHandleRemoved) {
      continue;
    }
    if (Page->FormId == kRootForm) {
      RootPage = Id;
      continue;
    }
    if ((Page->ParentPageId != 0 && Page->ParentPageId != RootPage) || (Page->Flags & 1) != 0) {
      continue;
    }
    EFI_STRING_ID Title = StoreTabTitle(Count, Page);
    if (Title == 0) {
      continue;
    }
    gTabTitleIds[Count] = Title;
    gTabForms[Count] = Page->FormId;
    Rows[Count] = {0, Title, 105, kKindButton, 0, kTabRowKey, kFrameElementTab};
    Count++;
  }
  SETUP_NODE* First = nullptr;
  if (Count == 0 || EFI_ERROR(SetupNodeBuildFromRows(Rows, Count, TabItemKind, AdvancedFrameStyleTable(), &gTabNodes,
                                                     &First))) {
    return;
  }
  gTabCount = Count;
  for (UINTN Tab = 0; Tab < Count; Tab++) {
    SetupNodeAppendChild(Bar, &gTabNodes[Tab]);
  }
  ApplyStyleTable(Bar, AdvancedFrameStyleTable());
}

VOID ReleaseTabBar() {
  SETUP_NODE* Bar = AdvancedFrameNode(kFrameElementTabBar);
  for (UINTN Tab = 0; Bar != nullptr && Tab < gTabCount; Tab++) {
    SetupNodeRemoveChild(Bar, &gTabNodes[Tab]);
  }
  SetupNodeFreeRowNodes(gTabNodes, gTabCount);
  gTabNodes = nullptr;
  gTabCount = 0;
}

VOID SelectTabByForm(UINT16 FormId) {
  gSetupPlaceholderRuns.FormNavigation++;
  gSetupPlaceholderRuns.LastTabForm = FormId;
  UINTN Chosen = 0;
  for (UINTN Tab = 0; Tab < gTabCount; Tab++) {
    if (gTabForms[Tab] == FormId) {
      Chosen = Tab;
      break;
    }
  }
  CView* View = Chosen < gTabCount ? SetupNodeView(&gTabNodes[Chosen]) : nullptr;
  if (View != nullptr) {
    GetGuiApplication()->SetFocus(View);
  }
}
