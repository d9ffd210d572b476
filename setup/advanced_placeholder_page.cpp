// The temporary Advanced-mode page: see advanced_placeholder_page.h.
#include "setup/advanced_placeholder_page.h"

#include "engine/core/hii_languages.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/page_record.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "gui/runtime/app/gui_application.h"
#include "setup/setup_gui_session.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_widgets.h"
#include "setup/style_table.h"

namespace {

constexpr EFI_STRING_ID kTitleStringId = 0x0016;  // "VELK UEFI Utility BIOS - Advanced Mode"
constexpr EFI_STRING_ID kExitStringId = 0x00AA;   // "Exit"
constexpr UINT32 kTextValueKind = 105;

// Row keys and style keys of the page.
constexpr UINT32 kRootKey = 1;
constexpr UINT32 kTitleKey = 2;
constexpr UINT32 kExitKey = 3;
constexpr UINT32 kFirstButtonKey = 10;
constexpr UINT32 kRootElement = 0x2100;
constexpr UINT32 kTitleElement = 0x2101;
constexpr UINT32 kExitElement = 0x2102;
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

constexpr UINTN kRowCount = 3 + kPlaceholderPageButtons;
// Entries of the style table: the root's run, the title's, the exit's and
// one per button, each at most 10 entries with its end, and the table end.
constexpr UINTN kStyleCapacity = (3 + kPlaceholderPageButtons) * 10 + 1;

SETUP_NODE* gNodes = nullptr;
UINTN gNodeCount = 0;
SETUP_NODE* gPage = nullptr;
UINTN gButtons = 0;
// The engine strings that hold the page titles; kept for the next session.
EFI_STRING_ID gTitleIds[kPlaceholderPageButtons] = {};

VOID ExitSession(SETUP_NODE_ITEM* Item) { GetGuiApplication()->ExitRequested = TRUE; }

UINT32 ItemKindOf(const SETUP_LAYOUT_ROW* Row) {
  switch (Row->RowKey) {
    case kRootKey:
      return kItemPageRoot;
    case kTitleKey:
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

// The titles of the top-level pages of the engine (at most the button
// count), stored as engine strings; the count of them.
UINTN CollectPageTitles() {
  SetupDataLoadOnce();
  UINTN Count = gSetupPageTable != nullptr ? gSetupPageTable->Count : 0;
  UINTN Found = 0;
  for (UINTN Id = 1; Id < Count && Found < kPlaceholderPageButtons; Id++) {
    PAGE_RECORD* Page = nullptr;
    if (EFI_ERROR(GetPageRecord(Id, &Page)) || Page == nullptr || Page->HiiHandle == kPageHandleNone ||
        Page->HiiHandle == kPageHandleRemoved || Page->ParentPageId != 0) {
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
    gTitleIds[Found++] = Stored;
  }
  return Found;
}

}  // namespace

SETUP_NODE* AdvancedPlaceholderPage() { return gPage; }
UINTN AdvancedPlaceholderPageButtons() { return gButtons; }

VOID RunAdvancedPlaceholderPage() {
  ReleaseAdvancedPlaceholderPage();
  gButtons = CollectPageTitles();
  SETUP_LAYOUT_ROW Rows[kRowCount] = {
      {0, 0, 0, kKindPageContainer, 0, kRootKey, kRootElement},
      {0, kTitleStringId, kTextValueKind, kKindStaticText, kRootKey, kTitleKey, kTitleElement},
      {reinterpret_cast<UINT64>(&ExitSession), kExitStringId, kTextValueKind, kKindButton, kRootKey, kExitKey,
       kExitElement},
  };
  for (UINTN Index = 0; Index < gButtons; Index++) {
    Rows[3 + Index] = {0,       gTitleIds[Index], kTextValueKind, kKindButton, kRootKey,
                       static_cast<UINT32>(kFirstButtonKey + Index), static_cast<UINT32>(kFirstButtonElement + Index)};
  }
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
  Styles.Button(kExitElement, kPlaceholderExitX, kPlaceholderExitY, kPlaceholderExitWidth, kPlaceholderExitHeight,
                kExitFace, kExitFocused);
  for (UINTN Index = 0; Index < gButtons; Index++) {
    INT32 X = kButtonLeft + static_cast<INT32>(Index % 2) * kButtonColumnStep;
    INT32 Y = kButtonTop + static_cast<INT32>(Index / 2) * kButtonRowStep;
    Styles.Button(static_cast<UINT32>(kFirstButtonElement + Index), X, Y, kButtonWidth, kButtonHeight, kButtonFace,
                  kButtonFocused);
  }
  Styles.Entries[Styles.Count] = StyleTableEnd();
  gNodeCount = 3 + gButtons;
  EFI_STATUS Status = SetupNodeBuildFromRows(Rows, gNodeCount, ItemKindOf, Styles.Entries, &gNodes, &gPage);
  PoolFree(Styles.Entries);
  if (EFI_ERROR(Status) || gPage == nullptr) {
    ReleaseAdvancedPlaceholderPage();
    return;
  }
  gCurrentPageNode = gPage;
  SETUP_NODE* First = gButtons != 0 ? &gNodes[3] : &gNodes[2];
  gCurrentFocusItem = First->Item;
  SetupNodeShowPage(gPage, gCurrentFocusItem);
}

VOID ReleaseAdvancedPlaceholderPage() {
  if (gCurrentPageNode == gPage && gPage != nullptr) {
    gCurrentPageNode = nullptr;
    gCurrentFocusItem = nullptr;
  }
  SetupNodeFreeRowNodes(gNodes, gNodeCount);
  gNodes = nullptr;
  gNodeCount = 0;
  gPage = nullptr;
}
