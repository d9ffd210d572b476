// The temporary Advanced-mode page: see advanced_placeholder_page.h.
#include "setup/advanced_placeholder_page.h"

#include "engine/core/hii_languages.h"
#include "engine/core/hii_protocols.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/form_browser_actions.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/ifr_parse_state.h"
#include "engine/forms/page_record.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/post/setup_entry.h"
#include "gui/runtime/app/gui_application.h"
#include "setup/menu_actions.h"
#include "setup/setup_gui_session.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_widgets.h"
#include "setup/style_table.h"

namespace {

constexpr EFI_STRING_ID kTitleStringId = 0x0016;  // "VELK UEFI Utility BIOS - Advanced Mode"
constexpr EFI_STRING_ID kExitStringId = 0x00AA;   // "Exit"
constexpr UINT32 kTextValueKind = 105;
// The root's ItemKind: Back (ESC) runs the item's activate function, as a
// page that handles its own keys does. The page's Back asks "Exit Without
// Saving", as the Advanced frame does on a top-level tab.
constexpr UINT32 kItemOwnBack = 0x1004C;
constexpr UINT64 kMenuActionExitWithoutSaving = 2;
// How often the page looks for forms added or removed meanwhile.
constexpr INT32 kPageCheckPeriodMs = 100;

// Row keys and style keys of the page.
constexpr UINT32 kRootKey = 1;
constexpr UINT32 kTitleKey = 2;
constexpr UINT32 kExitKey = 3;
constexpr UINT32 kVersionKey = 4;
constexpr UINT32 kFirstButtonKey = 10;
constexpr UINT32 kRootElement = 0x2100;
constexpr UINT32 kTitleElement = 0x2101;
constexpr UINT32 kExitElement = 0x2102;
constexpr UINT32 kVersionElement = 0x2103;
constexpr UINT32 kFirstButtonElement = 0x2110;

constexpr UINT32 kBackground = 0xFF1B2A3A;
constexpr UINT32 kText = 0xFFFFFFFF;
constexpr UINT32 kButtonFace = 0xFF2C4660;
constexpr UINT32 kButtonFocused = 0xFF3D7AB8;
constexpr UINT32 kButtonHover = 0xFF35608A;
constexpr UINT32 kExitFace = 0xFF8A2C2C;
constexpr UINT32 kExitFocused = 0xFFB83D3D;

// Two columns of buttons under the title.
constexpr INT32 kButtonLeft = 40;
constexpr INT32 kButtonColumnStep = 480;
constexpr INT32 kButtonTop = 100;
constexpr INT32 kButtonRowStep = 64;
constexpr INT32 kButtonWidth = 440;
constexpr INT32 kButtonHeight = 48;

// The rows before the page buttons: the root, the title, the version line.
constexpr UINTN kFirstButtonRow = 3;
constexpr UINTN kRowCount = kFirstButtonRow + 1 + kPlaceholderPageButtons;
// Entries of the style table: a run per row, each at most 10 entries with
// its end, and the table end.
constexpr UINTN kStyleCapacity = kRowCount * 10 + 1;

SETUP_NODE* gNodes = nullptr;
UINTN gNodeCount = 0;
SETUP_NODE* gPage = nullptr;
UINTN gButtons = 0;
// The engine strings that hold the page titles; kept for the next session.
EFI_STRING_ID gTitleIds[kPlaceholderPageButtons] = {};
// The page ids the buttons stand for, in button order.
UINT32 gButtonPageIds[kPlaceholderPageButtons] = {};

VOID ExitSession(SETUP_NODE_ITEM* Item) { GetGuiApplication()->ExitRequested = TRUE; }

VOID AskExitWithoutSaving(SETUP_NODE_ITEM* Item, VOID* Data) { RunMenuAction(kMenuActionExitWithoutSaving); }

UINT32 ItemKindOf(const SETUP_LAYOUT_ROW* Row) {
  switch (Row->RowKey) {
    case kRootKey:
      return kItemOwnBack;
    case kTitleKey:
    case kVersionKey:
      return kItemTextLabel;
    default:
      return kItemLabel;
  }
}

struct STYLE_BUILDER {
  STYLE_TABLE_ENTRY* Entries;
  UINTN Count;
  VOID Add(UINT32 Element, UINT32 Tag, UINT64 Value) {
    if (Count + 1 < kStyleCapacity) {
      Entries[Count++] = StyleNumber(Element, Tag, Value);
    }
  }
  VOID AddGuid(UINT32 Element, UINT32 Tag, const EFI_GUID& Guid) {
    if (Count + 1 < kStyleCapacity) {
      Entries[Count++] = StyleGuid(Element, Tag, Guid);
    }
  }
  VOID Box(UINT32 Element, INT32 X, INT32 Y, INT32 Width, INT32 Height) {
    Add(Element, 301, static_cast<UINT32>(X));
    Add(Element, 302, static_cast<UINT32>(Y));
    Add(Element, 303, static_cast<UINT32>(Width));
    Add(Element, 304, static_cast<UINT32>(Height));
  }
  VOID Button(UINT32 Element, INT32 X, INT32 Y, INT32 Width, INT32 Height, UINT32 Face, UINT32 Focused) {
    Box(Element, X, Y, Width, Height);
    Add(Element, 305, kText);
    Add(Element, 306, Face);
    Add(Element, 336, Focused);
    Add(Element, 337, kButtonHover);
    AddGuid(Element, 309, gSetupFontFileGuids[0]);
    Add(Element, 310, 22);
    End(Element);
  }
  VOID End(UINT32 Element) {
    if (Count < kStyleCapacity) {
      Entries[Count++] = StyleRunEnd(Element);
    }
  }
};

BOOLEAN IsListedPage(const PAGE_RECORD* Page) {
  return Page->HiiHandle != kPageHandleNone && Page->HiiHandle != kPageHandleRemoved && Page->ParentPageId == 0;
}

// The ids of the engine's top-level pages that belong to a formset, in
// page order, at most Max of them; their count.
UINTN ListedPages(UINT32* Ids, UINTN Max) {
  UINTN Count = gSetupPageTable != nullptr ? gSetupPageTable->Count : 0;
  UINTN Found = 0;
  for (UINTN Id = 1; Id < Count && Found < Max; Id++) {
    PAGE_RECORD* Page = nullptr;
    if (!EFI_ERROR(GetPageRecord(Id, &Page)) && Page != nullptr && IsListedPage(Page)) {
      Ids[Found++] = static_cast<UINT32>(Id);
    }
  }
  return Found;
}

// The formsets parsed into pages when nothing is parsed yet (and the HII
// database holds forms), always for SendForm, whose handles alone are
// shown; the drivers then hear that their forms opened.
VOID LoadFormsets() {
  if (gSendFormRunning) {
    if (!EFI_ERROR(SetupDataLoad())) SetupInvokeCallbacksAll(kEngineActionFormOpen);
    return;
  }
  UINT32 Ids[1];
  if (ListedPages(Ids, 1) != 0) {
    return;
  }
  EFI_HII_DATABASE_PROTOCOL* Database = HiiDatabaseProtocol();
  UINTN Size = 0;
  if (Database == nullptr ||
      Database->ListPackageLists(Database, EFI_HII_PACKAGE_FORMS, nullptr, &Size, nullptr) != EFI_BUFFER_TOO_SMALL) {
    return;
  }
  if (!EFI_ERROR(SetupDataLoad())) SetupInvokeCallbacksAll(kEngineActionFormOpen);
}

// The titles of the listed pages (at most the button count), stored as
// engine strings; the count of them.
UINTN CollectPageTitles() {
  UINT32 Ids[kPlaceholderPageButtons];
  UINTN Listed = ListedPages(Ids, kPlaceholderPageButtons);
  UINTN Found = 0;
  for (UINTN Index = 0; Index < Listed; Index++) {
    PAGE_RECORD* Page = nullptr;
    if (EFI_ERROR(GetPageRecord(Ids[Index], &Page)) || Page == nullptr) {
      continue;
    }
    CHAR16* Title = HiiFetchString(reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Page->HiiHandle)),
                                   Page->TitleStringId, nullptr);
    if (Title == nullptr) {
      continue;
    }
    // A new string of the engine's package the first time (the list of
    // the engine's languages is not built yet), then the title in every
    // language the package has.
    EFI_STRING_ID Stored =
        gTitleIds[Found] != 0 ? gTitleIds[Found] : HiiStoreString(EngineHiiHandle, 0, u"en-US", Title);
    if (Stored != 0 && Stored != 0xFFFF) {
      HiiWriteString(EngineHiiHandle, Stored, Title);
    }
    PoolFree(Title);
    if (Stored == 0 || Stored == 0xFFFF) {
      continue;
    }
    gButtonPageIds[Found] = Ids[Index];
    gTitleIds[Found++] = Stored;
  }
  return Found;
}

// True when the listed pages are no longer the ones the buttons show.
BOOLEAN ListedPagesChanged() {
  UINT32 Ids[kPlaceholderPageButtons];
  UINTN Listed = ListedPages(Ids, kPlaceholderPageButtons);
  if (Listed != gButtons) {
    return TRUE;
  }
  for (UINTN Index = 0; Index < Listed; Index++) {
    if (Ids[Index] != gButtonPageIds[Index]) {
      return TRUE;
    }
  }
  return FALSE;
}

// The page's tree, made the current page and shown with the item that is
// to keep the focus (its button index; none: the first button).
VOID BuildAndShowPage(UINTN FocusIndex);

// While the page runs: forms that drivers add or remove are applied by the
// main loop; the page then shows the new list of pages, once no dialog is
// over it.
class CPageWatch : public CPeriodicHandler {
 public:
  VOID OnPeriod() override {
    if (gPage == nullptr || gLastShownPage != gPage || !ListedPagesChanged()) {
      return;
    }
    BuildAndShowPage(FocusedButton());
  }
  INT32 Slot = -1;

 private:
  static UINTN FocusedButton() {
    for (UINTN Index = 0; Index < gButtons; Index++) {
      if (gNodes[kFirstButtonRow + Index].Item == gCurrentFocusItem) return Index;
    }
    return 0;
  }
};
CPageWatch* gPageWatch = nullptr;

VOID StartPageWatch() {
  if (gPageWatch == nullptr) {
    gPageWatch = new CPageWatch();
  }
  if (gPageWatch != nullptr && gPageWatch->Slot < 0) {
    gPageWatch->Slot = GetGuiApplication()->AddPeriodic(gPageWatch, kPageCheckPeriodMs);
  }
}

VOID StopPageWatch() {
  if (gPageWatch == nullptr) {
    return;
  }
  if (gPageWatch->Slot >= 0) {
    GetGuiApplication()->ClearPeriodic(gPageWatch->Slot);
  }
  delete gPageWatch;
  gPageWatch = nullptr;
}

VOID FreePage() {
  if (gAdvancedMainPage == gPage) {
    gAdvancedMainPage = nullptr;
  }
  if (gCurrentPageNode == gPage && gPage != nullptr) {
    gCurrentPageNode = nullptr;
    gCurrentFocusItem = nullptr;
  }
  SetupNodeFreeRowNodes(gNodes, gNodeCount);
  gNodes = nullptr;
  gNodeCount = 0;
  gPage = nullptr;
  gButtons = 0;
}

VOID BuildAndShowPage(UINTN FocusIndex) {
  if (gPage != nullptr) {
    SetupNodeDestroyWidgets(gPage);
  }
  FreePage();
  gButtons = CollectPageTitles();
  // The rows in focus order: the page buttons, then Exit.
  SETUP_LAYOUT_ROW Rows[kRowCount] = {
      {0, 0, 0, kKindPageContainer, 0, kRootKey, kRootElement},
      {0, kTitleStringId, kTextValueKind, kKindStaticText, kRootKey, kTitleKey, kTitleElement},
      {0, kVersionLineStringId, kTextValueKind, kKindStaticText, kRootKey, kVersionKey, kVersionElement},
  };
  for (UINTN Index = 0; Index < gButtons; Index++) {
    Rows[kFirstButtonRow + Index] = {0,       gTitleIds[Index], kTextValueKind, kKindButton, kRootKey,
                       static_cast<UINT32>(kFirstButtonKey + Index), static_cast<UINT32>(kFirstButtonElement + Index)};
  }
  Rows[kFirstButtonRow + gButtons] = {reinterpret_cast<UINT64>(&ExitSession), kExitStringId, kTextValueKind, kKindButton, kRootKey,
                        kExitKey, kExitElement};
  STYLE_BUILDER Styles = {static_cast<STYLE_TABLE_ENTRY*>(PoolAllocZeroed(kStyleCapacity * sizeof(STYLE_TABLE_ENTRY))),
                          0};
  if (Styles.Entries == nullptr) {
    return;
  }
  Styles.Box(kRootElement, 0, 0, 1024, 768);
  Styles.Add(kRootElement, 306, kBackground);
  Styles.End(kRootElement);
  Styles.Box(kTitleElement, 40, 24, 944, 48);
  Styles.Add(kTitleElement, 305, kText);
  Styles.AddGuid(kTitleElement, 309, gSetupFontFileGuids[0]);
  Styles.Add(kTitleElement, 310, 30);
  Styles.End(kTitleElement);
  Styles.Box(kVersionElement, 40, 72, 944, 22);
  Styles.Add(kVersionElement, 305, kText);
  Styles.AddGuid(kVersionElement, 309, gSetupFontFileGuids[0]);
  Styles.Add(kVersionElement, 310, 14);
  Styles.End(kVersionElement);
  Styles.Button(kExitElement, kPlaceholderExitX, kPlaceholderExitY, kPlaceholderExitWidth, kPlaceholderExitHeight,
                kExitFace, kExitFocused);
  for (UINTN Index = 0; Index < gButtons; Index++) {
    INT32 X = kButtonLeft + static_cast<INT32>(Index % 2) * kButtonColumnStep;
    INT32 Y = kButtonTop + static_cast<INT32>(Index / 2) * kButtonRowStep;
    Styles.Button(static_cast<UINT32>(kFirstButtonElement + Index), X, Y, kButtonWidth, kButtonHeight, kButtonFace,
                  kButtonFocused);
  }
  Styles.Entries[Styles.Count] = StyleTableEnd();
  gNodeCount = kFirstButtonRow + 1 + gButtons;
  EFI_STATUS Status = SetupNodeBuildFromRows(Rows, gNodeCount, ItemKindOf, Styles.Entries, &gNodes, &gPage);
  PoolFree(Styles.Entries);
  if (EFI_ERROR(Status) || gPage == nullptr) {
    FreePage();
    return;
  }
  SETUP_ROW_PAYLOAD* RootPayload = static_cast<SETUP_ROW_PAYLOAD*>(gPage->Item->Data);
  RootPayload->Activate = &AskExitWithoutSaving;
  // The root hears the keys no button takes: the hot keys and Back.
  gPage->HasCallback = 1;
  gAdvancedMainPage = gPage;
  gCurrentPageNode = gPage;
  gCurrentFocusItem = gNodes[kFirstButtonRow + (FocusIndex < gButtons ? FocusIndex : 0)].Item;
  // The action requests of drivers work on the first page.
  gGuiCurrentPageId = gButtons != 0 ? gButtonPageIds[0] : 0;
  SetupNodeShowPage(gPage, gCurrentFocusItem);
}

}  // namespace

SETUP_NODE* AdvancedPlaceholderPage() { return gPage; }
UINTN AdvancedPlaceholderPageButtons() { return gButtons; }

VOID RunAdvancedPlaceholderPage() {
  ReleaseAdvancedPlaceholderPage();
  // The entry's first steps: the boot popup's request is taken, the entry
  // signal runs (with its password check), the forms are parsed.
  EnterSetupFlag = 0;
  SetupEntrySignal();
  LoadFormsets();
  BuildAndShowPage(0);
  if (gPage != nullptr) {
    StartPageWatch();
  }
}

VOID ReleaseAdvancedPlaceholderPage() {
  StopPageWatch();
  FreePage();
}
