// The graphical progress box: see progress_box.h.
#include "setup/progress_box.h"

#include "engine/core/driver_globals.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_format.h"
#include "engine/forms/form_strings.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/draw/render_manager.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/slider.h"
#include "setup/dialog_styles.h"
#include "setup/message_box.h"
#include "setup/setup_gui_session.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_widgets.h"
#include "setup/setup_widget_event.h"
#include "setup/static_page.h"
#include "setup/style_table.h"

// Keeps one modal page on screen for a long task and redraws it on each open or update call.
// ShowProgressBox builds the page from the static tables on first use, stores the texts under
// fixed string ids, records the percentage and runs the modal loop through RunOnePage;
// ProgressBoxService wraps it with the loop set to a single pass. Page, percentage, dot counter
// and line string are shared by all calls, so there is one box at a time. Opening hides the cursor
// and closing brings it back, so an open needs its close.
SETUP_NODE* gProgressPage = nullptr;

namespace {

constexpr EFI_STRING_ID kStrProgressTitle = 0x76;
constexpr EFI_STRING_ID kStrProgressMessage = 0x77;
constexpr UINTN kLineLength = 40;
constexpr UINT32 kCursorModeNone = 0;

SETUP_STATIC_PAGE gProgressNodes = {};
UINT32 gProgressValue = 0;
UINT8 gDotCounter = 0;
SETUP_SCRATCH_STRING gLineString = {};

const SETUP_LAYOUT_ROW kProgressRows[] = {
    {0, 0, 0, kKindPageContainer, 0, kProgressRowRoot, 4096},
    {0, 0, 0, kKindStateLabel, kProgressRowRoot, 70, 4097},
    {0, 0, 0, kKindStateLabel, kProgressRowRoot, 71, 4098},
    {0, kStrProgressTitle, 105, kKindStaticText, kProgressRowRoot, kProgressRowTitle, 4099},
    {0, kStrProgressMessage, 105, kKindStaticText, kProgressRowRoot, kProgressRowMessage, 4100},
    {0, 0x4B, 105, kKindStaticText, kProgressRowRoot, kProgressRowLine, 4101},
    {0, 0, 113, kKindSlider, kProgressRowRoot, kProgressRowSlider, 4102},
};

const STYLE_TABLE_ENTRY kProgressStyles[] = {
    SETUP_DIALOG_BACKDROP(4096, 4097, 4098, 350),
    StyleNumber(4099, kPropX, 225), StyleNumber(4099, kPropY, 254), StyleNumber(4099, kPropWidth, 600),
    StyleNumber(4099, kPropHeight, 30), StyleNumber(4099, kPropFontSize, 18),
    StyleNumber(4099, kPropTextColour, 0xFFFFFFFF), StyleRunEnd(4099),
    StyleNumber(4100, kPropX, 225), StyleNumber(4100, kPropY, 304), StyleNumber(4100, kPropWidth, 600),
    StyleNumber(4100, kPropHeight, 80), StyleNumber(4100, kPropFontSize, 14),
    StyleNumber(4100, kPropTextColour, 0xFFFFFFFF), StyleRunEnd(4100),
    StyleNumber(4101, kPropX, 300), StyleNumber(4101, kPropY, 404), StyleNumber(4101, kPropWidth, 400),
    StyleNumber(4101, kPropHeight, 25), StyleNumber(4101, kPropFontSize, 14),
    StyleNumber(4101, kPropTextColour, 0xFFFFFFFF), StyleRunEnd(4101),
    StyleNumber(4102, kPropX, 300), StyleNumber(4102, kPropY, 450), StyleNumber(4102, kPropWidth, 400),
    StyleNumber(4102, kPropHeight, 30), StyleRunEnd(4102), StyleTableEnd(),
};

// The slider (75) has to be tested before the last line, because it also lies above
// kProgressRowTitle (72) and would come out as a label. Rows 70 and 71 lie below 72 and get 0.
UINT32 ProgressItemKind(const SETUP_LAYOUT_ROW* Row) {
  if (Row->RowKey == kProgressRowRoot) return 0x10120;
  if (Row->RowKey == kProgressRowSlider) return 0x10121;
  return Row->RowKey >= kProgressRowTitle ? kItemLabel : 0;
}

VOID SetRowString(UINT32 RowKey, EFI_STRING_ID Id) {
  SETUP_NODE* Row = ProgressRow(RowKey);
  if (Row == nullptr || !SetupItemPresent(Row->Item) || Row->Item->Data == nullptr) return;
  static_cast<SETUP_ROW_PAYLOAD*>(Row->Item->Data)->StringId = Id;
  // The row is marked even when the id stays the same, because StoreTexts changes the string
  // behind a fixed id.
  SetupNodeRaiseDirty(Row, kDirtyText);
}

VOID StoreTexts(CHAR16* Title, CHAR16* Message) {
  // A null text is stored as an empty string, so the text of an earlier call does not stay on the
  // page.
  HiiStoreStringAllLanguages(EngineHiiHandle, kStrProgressTitle, Title != nullptr ? Title : u"");
  HiiStoreStringAllLanguages(EngineHiiHandle, kStrProgressMessage, Message != nullptr ? Message : u"");
  SetRowString(kProgressRowTitle, kStrProgressTitle);
  SetRowString(kProgressRowMessage, kStrProgressMessage);
}

VOID ShowSliderValue() {
  SETUP_NODE* Slider = ProgressRow(kProgressRowSlider);
  SetupNodeRaiseDirty(Slider, kDirtyValue);
  CSlider* Control = static_cast<CSlider*>(SetupNodeControl(Slider));
  if (Control == nullptr) return;
  // The control is handed a pool block holding the value, not the address of gProgressValue, and
  // this function does not free it.
  UINT32* Value = static_cast<UINT32*>(PoolAlloc(sizeof(UINT32)));
  if (Value == nullptr) return;
  *Value = gProgressValue;
  Control->SetValueData(Value, sizeof(UINT32));
}

// The GUI's cursor view, and the pointer driver's cursor mode: 0 while the
// box is open (no cursor), 2 again after it (the GUI draws the cursor).
VOID ShowCursor(BOOLEAN Shown) {
  CRenderManager* Render = GetRenderManager();
  CView* Cursor = Render != nullptr ? Render->GetCursorView() : nullptr;
  if (Cursor != nullptr) Cursor->SetVisible(Shown);
  if (gSetupPointerDriver != nullptr && gSetupPointerDriver->SetCursorMode != nullptr) {
    gSetupPointerDriver->SetCursorMode(gSetupPointerDriver, Shown ? kCursorModeDrawnByGui : kCursorModeNone);
  }
}

VOID RunOnePage() {
  SetupNodeShowPage(gProgressPage, nullptr);
  ShowSliderValue();
  CGuiApplication* App = GetGuiApplication();
  // Both paths that reach this line have set gSetupDialogOpen to 1, so the latch is cleared before
  // the modal pass starts.
  if (App != nullptr && gSetupDialogOpen == 1) App->LeftLatched = FALSE;
  if (gSetupRunModal != nullptr) gSetupRunModal();
}

}  // namespace

EFI_STATUS BuildProgressPage() {
  UINTN Count = sizeof kProgressRows / sizeof kProgressRows[0];
  EFI_STATUS Status =
      StaticPageBuild(&gProgressNodes, kProgressRows, Count, &ProgressItemKind, kProgressStyles, FALSE);
  gProgressPage = gProgressNodes.Root;
  return Status;
}

VOID ReleaseProgressPage() {
  StaticPageRelease(&gProgressNodes);
  // Cleared together with the nodes: ShowProgressBox takes a null page as the sign to build it
  // again.
  gProgressPage = nullptr;
}

SETUP_NODE* ProgressRow(UINT32 RowKey) { return StaticPageRow(&gProgressNodes, RowKey); }

VOID ProgressLineText(UINTN Percent, CHAR16* Buffer, UINTN Count) {
  // 45 gives "Progress: 45%", while 99 and 250 both give "Progress: 99%". The mask changes
  // nothing, as a value below 99 fits in a byte.
  UINTN Shown = Percent >= 99 ? 99 : (Percent & 0xFF);
  FormatWideString(Buffer, Count, u"Progress: %d%%", static_cast<INT32>(Shown));
  // Below 100 the dot counter is neither shown nor advanced. Nothing sets it back, so a later box
  // goes on from where the last one stopped.
  if (Percent < 100) return;
  UINTN Length = 0;
  while (Buffer[Length] != 0) Length++;
  // One place is kept for the terminator. The longest line, "Progress: 99%...", has 16 characters
  // and fits the 40 of kLineLength.
  for (UINT8 Dot = 0; Dot < gDotCounter && Length + 1 < Count; Dot++) Buffer[Length++] = u'.';
  Buffer[Length] = 0;
  gDotCounter = static_cast<UINT8>((gDotCounter + 1) % 4);
}

UINT32 ProgressBoxValue() { return gProgressValue; }

EFI_STATUS ShowProgressBox(UINT8 Mode, CHAR16* Title, CHAR16* Message, CHAR16*, UINTN Percent, VOID** Handle) {
  if (Mode != kProgressOpen && Mode != kProgressUpdate && Mode != kProgressClose) return EFI_SUCCESS;
  // A page that cannot be built still gives EFI_SUCCESS, so the caller does not learn that nothing
  // was shown.
  if (gProgressPage == nullptr && EFI_ERROR(BuildProgressPage())) return EFI_SUCCESS;
  UINT8 WasOpen = gSetupDialogOpen;
  gSetupDialogOpen = 1;
  if (Mode == kProgressClose) {
    ShowCursor(TRUE);
    // Closing sets the flag to 0 whatever it was before, unlike open and update, which put WasOpen
    // back.
    gSetupDialogOpen = 0;
    SetupShowCurrentPage();
    return EFI_SUCCESS;
  }
  StoreTexts(Title, Message);
  if (Mode == kProgressOpen) {
    // Opening returns the line row to its string from kProgressRows, dropping the last update's
    // text; the percentage is written out by updates alone.
    SetRowString(kProgressRowLine, 0x4B);
    gProgressValue = static_cast<UINT32>(Percent);
    ShowCursor(FALSE);
  } else {
    // Handle is tested for null and not used further. The new title and message are already stored
    // here, but the page is not run.
    if (Handle == nullptr) {
      gSetupDialogOpen = WasOpen;
      return EFI_UNSUPPORTED;
    }
    gProgressValue = static_cast<UINT32>(Percent);
    CHAR16 Line[kLineLength];
    ProgressLineText(Percent, Line, kLineLength);
    SetRowString(kProgressRowLine, SetupStoreScratchString(&gLineString, Line));
  }
  RunOnePage();
  gSetupDialogOpen = WasOpen;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ProgressBoxService(UINT8 Mode, CHAR16* Title, CHAR16* Message, CHAR16* Unused, UINTN Percent,
                                     VOID** Handle, VOID*) {
  if (gST == nullptr || gST->ConOut == nullptr) return EFI_NOT_READY;
  // The former value is put back afterwards, so a modal loop that was not held to one pass goes on
  // as before.
  UINT8 Saved = gModalSinglePass;
  gModalSinglePass = 1;
  EFI_STATUS Status = ShowProgressBox(Mode, Title, Message, Unused, Percent, Handle);
  gModalSinglePass = Saved;
  return Status;
}
