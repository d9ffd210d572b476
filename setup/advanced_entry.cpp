// Entering Advanced mode: see advanced_entry.h.
#include "setup/advanced_entry.h"

#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/forms/default_images.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/form_browser_actions.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/ifr_parse_state.h"
#include "engine/forms/message_template.h"
#include "engine/forms/page_record.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_extension_protocol.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/variable_slice.h"
#include "engine/post/flag_variable.h"
#include "engine/post/setup_entry.h"
#include "engine/post/setup_password_check.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/view/view.h"
#include "setup/advanced_main_frame.h"
#include "setup/advanced_tabs.h"
#include "setup/main_information.h"
#include "setup/message_box.h"
#include "setup/question_rows.h"
#include "setup/setup_gui_session.h"
#include "setup/setup_node_widgets.h"
#include "setup/setup_placeholders.h"
#include "setup/system_info.h"
#include "tools/zfan/zfan_variables.h"

VARIABLE_CACHE_ENTRY* gEntryValues = nullptr;
UINTN gEntryValueCount = 0;
UINTN gAdvancedEntryLoads = 0;

namespace {

constexpr UINT32 kVariableAttributesNvBsRt = 7;
constexpr UINTN kCheckFavDelAllSize = 1;
inline constexpr CHAR16 kCheckFavDelAllName[] = u"CheckFavDelAll";

// Byte Offset of the "Setup" variable as NVRAM holds it; 0 when it is
// missing or shorter.
UINT8 StoredSetupByte(UINTN Offset) {
  UINT8 Setup[kSetupVariableSize] = {};
  UINTN Size = sizeof(Setup);
  if (gRT == nullptr || EFI_ERROR(gRT->GetVariable(const_cast<CHAR16*>(u"Setup"), GuidPtr(gZfanSetupVariableGuid),
                                                   nullptr, &Size, Setup)) ||
      Size <= Offset) {
    return 0;
  }
  return Setup[Offset];
}

// Byte Offset of the engine's cached "Setup", through the setup extension;
// 0 when there is none or it is shorter.
UINT8 CachedSetupByte(UINTN Offset) {
  SETUP_EXTENSION_PROTOCOL* Extension = nullptr;
  if (gBS == nullptr ||
      EFI_ERROR(gBS->LocateProtocol(GuidPtr(gSetupExtensionProtocolGuid), nullptr,
                                    reinterpret_cast<VOID**>(&Extension))) ||
      Extension == nullptr || Extension->FindVariable == nullptr) {
    return 0;
  }
  VOID* Buffer = nullptr;
  UINTN Size = 0;
  if (EFI_ERROR(Extension->FindVariable(u"Setup", &gZfanSetupVariableGuid, &Buffer, &Size)) || Buffer == nullptr ||
      Size <= Offset) {
    return 0;
  }
  return static_cast<const UINT8*>(Buffer)[Offset];
}

// A one-shot request byte: read with its attributes; a set byte is written
// back as 0 (with Attributes, or the attributes it was read with when
// Attributes is 0) before it is acted on. TRUE when it was set.
BOOLEAN TakeRequest(const CHAR16* Name, const EFI_GUID& Guid, UINT32 Attributes) {
  if (gRT == nullptr) {
    return FALSE;
  }
  UINT8 Value = 0;
  UINT32 ReadAttributes = 0;
  UINTN Size = sizeof(Value);
  if (EFI_ERROR(gRT->GetVariable(const_cast<CHAR16*>(Name), GuidPtr(Guid), &ReadAttributes, &Size, &Value)) ||
      Size != sizeof(Value) || Value == 0) {
    return FALSE;
  }
  // A variable keeps the attributes it was made with: when the write with
  // Attributes is refused for that, the byte is cleared with its own, so
  // that the request never runs twice.
  UINT8 Clear = 0;
  if (Attributes == 0 || EFI_ERROR(gRT->SetVariable(const_cast<CHAR16*>(Name), GuidPtr(Guid), Attributes,
                                                    sizeof(Clear), &Clear))) {
    gRT->SetVariable(const_cast<CHAR16*>(Name), GuidPtr(Guid), ReadAttributes, sizeof(Clear), &Clear);
  }
  return TRUE;
}

// The copy of every current value, taken once per run of the Advanced
// pages.
VOID TakeEntryValues() {
  if (gEntryValues != nullptr || gCurrentValues == nullptr || gCurrentValueCount == 0) {
    return;
  }
  VARIABLE_CACHE_ENTRY* Copy =
      static_cast<VARIABLE_CACHE_ENTRY*>(PoolAllocZeroed(gCurrentValueCount * sizeof(VARIABLE_CACHE_ENTRY)));
  if (Copy == nullptr) {
    return;
  }
  for (UINTN Index = 0; Index < gCurrentValueCount; Index++) {
    const VARIABLE_CACHE_ENTRY& Source = gCurrentValues[Index];
    if (Source.Image == nullptr || Source.Size == 0) {
      continue;
    }
    Copy[Index].Image = PoolAlloc(static_cast<UINTN>(Source.Size));
    if (Copy[Index].Image != nullptr) {
      MemCopy(Copy[Index].Image, Source.Image, static_cast<UINTN>(Source.Size));
      Copy[Index].Size = Source.Size;
    }
  }
  gEntryValues = Copy;
  gEntryValueCount = gCurrentValueCount;
}

// The reset marker (offset 0 of the variable with varstore id 0xF017)
// cleared.
VOID ClearResetMarker() {
  UINTN Index = 0;
  if (FindVariableByVarstoreId(&Index) != nullptr) {
    UINT16 Zero = 0;
    WriteVariableSlice(Index, 0, sizeof(Zero), &Zero);
  }
}

// True when a page has the HII handle of a parsed formset.
BOOLEAN FormsParsed() {
  UINTN Count = gSetupPageTable != nullptr ? gSetupPageTable->Count : 0;
  for (UINTN Id = 1; Id < Count; Id++) {
    PAGE_RECORD* Page = nullptr;
    if (!EFI_ERROR(GetPageRecord(Id, &Page)) && Page != nullptr && Page->HiiHandle != kPageHandleNone &&
        Page->HiiHandle != kPageHandleRemoved) {
      return TRUE;
    }
  }
  return FALSE;
}

// The first entry's work; FALSE when the forms or the caches could not be
// loaded (the entry stops on the blank page).
BOOLEAN LoadAdvancedPages() {
  gAdvancedEntryLoads++;
  EnterSetupFlag = 0;
  SetupEntrySignal();
  // The setup database's pages stand for the formsets it was built from:
  // the forms are parsed when no page has them yet, and always for
  // SendForm, whose own handles alone are shown; the drivers then hear
  // that their forms open.
  BOOLEAN Parse = gSendFormRunning || !FormsParsed();
  if (EFI_ERROR(gSendFormRunning ? SetupDataLoad() : SetupDataLoadOnce())) {
    return FALSE;
  }
  Parse = Parse && FormsParsed();
  if (Parse) {
    SetupInvokeCallbacksAll(kEngineActionFormOpen);
  }
  // The current values start-up built hold what drivers changed through
  // the browser since; they are built here only when none exist (after the
  // teardown of an earlier visit). The default images, which the defaults
  // actions (F5) read, start-up builds only at the first boot: they are
  // built here whenever they are missing.
  VariableCacheCapacity(nullptr);  // forgets the caches of an earlier start
  BOOLEAN Rebuild = gCurrentValues == nullptr;
  if (((Rebuild || gStdDefaultValues == nullptr) && EFI_ERROR(LoadDefaultImages())) ||
      (Rebuild && EFI_ERROR(LoadVariableCache(nullptr)))) {
    FreeNvramVariableCopy();
    return FALSE;
  }
  // No retrieve pass here: the drivers' retrieve callbacks leave the
  // network device formset's store changed in the cache, where no save can
  // write it (every save would then fail).
  TakeEntrySnapshot();
  // The NVRAM copy stays: a save compares a refused write (a store of live
  // readings) with what was read from the store.
  CallHook(ENGINE_HOOK_SETUP_PAGES_READY, &FixupSetupPages);
  CallHook(ENGINE_HOOK_SETUP_GUI_START, nullptr);
  ClearResetMarker();
  TakeEntryValues();
  SystemInfoInit();
  // The Main form's information rows take the board's values before the
  // form pages are built.
  FillMainInformationRows();
  BuildSecureErasePages();
  BuildTuningWizardPages();
  RefreshDashboardTexts();
  BuildAdvancedFrame();
  UINT8 FavoritesCleared = 0;
  if (EFI_ERROR(ReadFlagVariable(kCheckFavDelAllName, &gSetupGuiVariableGuid, &FavoritesCleared)) ||
      FavoritesCleared == 0) {
    BuildFavoriteCandidates();
  }
  LoadMyFavorites();
  return TRUE;
}

// The form of the first tab: the Main form's, else the bar's first (under
// SendForm only the caller's formsets have tabs).
UINT16 FirstTabForm() {
  if (FindTabByForm(kAdvancedFirstTabForm) != nullptr) {
    return kAdvancedFirstTabForm;
  }
  SETUP_NODE* Bar = AdvancedTabBar();
  for (SETUP_NODE* Tab = Bar != nullptr ? Bar->FirstChild : nullptr; Tab != nullptr; Tab = Tab->Next) {
    if (SetupItemPresent(Tab->Item) && Tab->Item->ItemKind == kItemFormTitle && Tab->Item->Data != nullptr) {
      return static_cast<const FORM_TAB_PAYLOAD*>(Tab->Item->Data)->FormId;
    }
  }
  return kAdvancedFirstTabForm;
}

// The frame on its first tab, with the focus on the tab page's first
// focusable view.
VOID ShowFirstTab() {
  gCurrentPageNode = gAdvancedMainPage;
  gCurrentFocusItem = gAdvancedMainPage != nullptr ? gAdvancedMainPage->Item : nullptr;
  const UINT16 FirstForm = FirstTabForm();
  SETUP_NODE* Tab = FindPageNodeByIndex(FirstForm);
  gCurrentTabPageNode = Tab;
  if (Tab != nullptr && SetupItemPresent(Tab->Item)) {
    gGuiCurrentPageId = Tab->Item->PageId;
  }
  SetupNodeShowPage(gAdvancedMainPage, nullptr);
  HideAllFormPages();
  SelectTabByForm(FirstForm);
  CView* TabView = SetupNodeView(Tab);
  if (TabView != nullptr) {
    TabView->SetVisible(TRUE);
    TabView->BringToFront();
  }
  SetCurrentFormId(FirstForm);
  CView* First = TabView != nullptr ? TabView->FindNextFocusable(TabView->GetFirstChild()) : nullptr;
  if (First != nullptr) {
    GetGuiApplication()->SetFocus(First);
  }
  gAdvancedFrameFocusItem = gCurrentFocusItem;
}

}  // namespace

BOOLEAN ToolRequestAllowed() { return GetPasswordState() == 0 || AccessLevel == kAccessAdministrator; }

VOID EnterAdvancedSetupGui() {
  gFrameStyleSet = StoredSetupByte(kSetupByteStyleSet);
  SetupNodeShowPage(&gSetupRootNode, nullptr);
  if (!gAdvancedPagesBuilt && !LoadAdvancedPages()) {
    return;
  }
  gAdvancedPagesBuilt = 1;
  if (gAdvancedMainPage == nullptr) {
    return;
  }
  ShowFirstTab();
  if (CachedSetupByte(kSetupByteVyMode) != 0) {
    ShowVyDashboard();
  }
  // The requests can come from the operating system: each is cleared
  // whether it opens its tool or not, and a tool opens only with the
  // access a setup password gives.
  if (TakeRequest(kWizardRaidFlagVariableName, gSetupGuiVariableGuid, 0) && ToolRequestAllowed()) {
    ClearWizardRaidStart();
    TuningWizardButton(nullptr, nullptr);
  }
  if (TakeRequest(kSecureEraseVariableName, gSecureEraseVariableGuid, kVariableAttributesNvBsRt) &&
      ToolRequestAllowed()) {
    SetupShowSecureErasePage();
  }
}

EFI_STATUS LeaveCurrentPage(UINTN Ignored) {
  PAGE_RECORD* Page = nullptr;
  if (EFI_ERROR(GetPageRecord(gGuiCurrentPageId, &Page)) || Page == nullptr) {
    return EFI_NOT_FOUND;
  }
  if (Page->ParentPageId > 1) {
    SetupGoToForm(Page->ParentPageId);
    return EFI_SUCCESS;
  }
  ShowMessageBoxAction(&kTemplateExitWithoutSaving, kActionEscape);
  return EFI_SUCCESS;
}

VOID ReleaseEntryValues() {
  FreeVariableCacheArray(&gEntryValues, gEntryValueCount);
  gEntryValueCount = 0;
}
