// The graphical message box: see message_box.h.
#include "setup/message_box.h"

#include "engine/core/driver_globals.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/form_strings.h"
#include "gui/runtime/app/gui_application.h"
#include "setup/dialog_styles.h"
#include "setup/menu_actions.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_widgets.h"
#include "setup/setup_widget_event.h"
#include "setup/static_page.h"
#include "setup/style_table.h"

// Turns one static page into every message box by rewriting the string ids and the action code in
// its rows' payloads. ShowMessageBoxAction fills and shows the page and returns at once, so the
// code in the buttons decides what happens later. ShowMessageBox waits in the modal loop instead
// and hands back gMessageBoxResult; the token and text functions fill a scratch template and go
// through it. BuildMessageBoxPage must have succeeded first, otherwise no box appears. The page,
// its style table and the scratch strings are shared by all boxes.
SETUP_NODE* gMessagePage = nullptr;
UINT32 gMessageBoxResult = 1;
SETUP_MODAL_LOOP gSetupRunModal = &SetupRunModalLoop;

namespace {

constexpr UINT16 kStrOk = 0x38;
constexpr UINT16 kStrCancel = 0x39;
constexpr UINT16 kStrYes = 0x3A;
constexpr UINT16 kStrNo = 0x3B;
constexpr UINT32 kOkX = 520;
// X positions are in the 1024-wide layout: on a screen 1280 wide, 480 lands at 600 and 520 at 650.
constexpr UINT32 kSingleOkX = 480;

SETUP_STATIC_PAGE gMessageNodes = {};

// The scratch templates of the three box functions and the strings the
// texts go into (0 until the first call adds them).
MESSAGE_TEMPLATE gTokenAndTextTemplate = {0, kMessageTemplateEngineHandle, 0};
MESSAGE_TEMPLATE gTokensTemplate = {0, kMessageTemplateEngineHandle, 0};
MESSAGE_TEMPLATE gTextsTemplate = {0, kMessageTemplateEngineHandle, 0};
// The strings of the three templates' texts and of a foreign template's.
SETUP_SCRATCH_STRING gTokenAndTextString = {};
// Title and text each have a string because both rows show at once; with a shared one, the second
// store would replace the first text.
SETUP_SCRATCH_STRING gTextsTitleString = {};
SETUP_SCRATCH_STRING gTextsTextString = {};
SETUP_SCRATCH_STRING gForeignTitle = {};
SETUP_SCRATCH_STRING gForeignText = {};

// Drops the status of OnMessageBoxOk so that both buttons have the same handler signature in the
// row table.
VOID ButtonOk(SETUP_NODE_ITEM* Item) { OnMessageBoxOk(Item); }
VOID ButtonCancel(SETUP_NODE_ITEM* Item) { OnMessageBoxCancel(Item); }

// The last three columns are the parent's row key, the row's own key and its style element. Title
// and text start with string id 0 and stay without a text until SetRow gives them one.
const SETUP_LAYOUT_ROW kMessageRows[] = {
    {0, 0, 0, kKindSlidingPage, 0, kMessageRowRoot, 4096},
    {0, 0, 0, kKindStateLabel, kMessageRowRoot, 63, 4097},
    {0, 0, 0, kKindStateLabel, kMessageRowRoot, 64, 4098},
    {0, 0, 105, kKindStaticText, kMessageRowRoot, kMessageRowTitle, 4099},
    {0, 0, 105, kKindStaticText, kMessageRowRoot, kMessageRowText, 4100},
    {reinterpret_cast<UINT64>(&ButtonOk), kStrOk, 105, kKindButton, kMessageRowRoot, kMessageRowOk, kMessageElementOk},
    {reinterpret_cast<UINT64>(&ButtonCancel), kStrCancel, 105, kKindButton, kMessageRowRoot, kMessageRowCancel, 4102},
};

// The face of the button that has the keyboard focus.
constexpr UINT64 kFocusedButtonColour = 0xFF3D7AB8;

// The styles at 1024 x 768: the dimmed screen, the band, the title, the
// text and the two buttons. Writable: a one-button box moves "Ok".
STYLE_TABLE_ENTRY gMessageStyles[] = {
    SETUP_DIALOG_BACKDROP(4096, 4097, 4098, 350),
    StyleNumber(4099, kPropX, 225), StyleNumber(4099, kPropY, 239), StyleNumber(4099, kPropWidth, 600),
    StyleNumber(4099, kPropHeight, 30), StyleNumber(4099, kPropFontSize, 18),
    StyleNumber(4099, kPropTextColour, 0xFFFFFFFF), StyleRunEnd(4099),
    StyleNumber(4100, kPropX, 225), StyleNumber(4100, kPropY, 279), StyleNumber(4100, kPropWidth, 600),
    StyleNumber(4100, kPropHeight, 240), StyleNumber(4100, kPropFontSize, 14),
    StyleNumber(4100, kPropTextColour, 0xFFFFFFFF), StyleRunEnd(4100),
    SETUP_DIALOG_BUTTON_FACE(kMessageElementOk, kOkX, 534),
    StyleNumber(kMessageElementOk, kPropValue336, kFocusedButtonColour), StyleRunEnd(kMessageElementOk),
    SETUP_DIALOG_BUTTON_FACE(4102, 660, 534),
    StyleNumber(4102, kPropValue336, kFocusedButtonColour), StyleRunEnd(4102), StyleTableEnd(),
};

// The root's kind is what PageReady looks for. Keys from 65 up, buttons included, count as labels;
// the two backdrop rows 63 and 64 get 0.
UINT32 MessageItemKind(const SETUP_LAYOUT_ROW* Row) {
  if (Row->RowKey == kMessageRowRoot) return kItemPageRoot;
  return Row->RowKey >= kMessageRowTitle ? kItemLabel : 0;
}

// Changes only the style table, so each caller rebuilds the page afterwards to bring the new
// position into its nodes.
VOID SetOkX(UINT32 X) {
  STYLE_TABLE_ENTRY Value = StyleNumber(kMessageElementOk, kPropX, X);
  StyleTableSetValue(gMessageStyles, kMessageElementOk, kPropX, Value.Value);
}

// Data may be read as a row payload only when the item came from a layout row, hence the origin
// check before the cast.
SETUP_ROW_PAYLOAD* RowPayload(UINT32 RowKey) {
  SETUP_NODE* Node = MessageBoxRow(RowKey);
  if (Node == nullptr || !SetupItemPresent(Node->Item) || Node->Item->Origin != kItemOriginLayoutRow) return nullptr;
  return static_cast<SETUP_ROW_PAYLOAD*>(Node->Item->Data);
}

// WithCode is FALSE for title and text, which leaves their ActionCode alone. Without the dirty
// mark the new id would sit in the payload with nothing asking for a redraw of the text.
VOID SetRow(UINT32 RowKey, UINT16 StringId, UINT32 ActionCode, BOOLEAN WithCode) {
  SETUP_ROW_PAYLOAD* Payload = RowPayload(RowKey);
  if (Payload == nullptr) return;
  Payload->StringId = StringId;
  if (WithCode) Payload->ActionCode = ActionCode;
  SetupNodeRaiseDirty(MessageBoxRow(RowKey), kDirtyText);
}

BOOLEAN PageReady() {
  return gMessagePage != nullptr && SetupItemPresent(gMessagePage->Item) && gMessagePage->Item->ItemKind == kItemPageRoot;
}

// The title and text ids of Template in the engine's package.
VOID EngineTokens(const MESSAGE_TEMPLATE* Template, UINT16* Title, UINT16* Text) {
  *Title = Template->TitleStringId;
  *Text = Template->MessageStringId;
  // Both the template constant and the real engine handle mean that the ids can be used as they
  // are.
  if (Template->HiiHandle == kMessageTemplateEngineHandle ||
      Template->HiiHandle == reinterpret_cast<UINT64>(EngineHiiHandle)) {
    return;
  }
  // A row payload is given a string id but no package list, so texts from elsewhere must be copied
  // into engine strings first.
  EFI_HII_HANDLE Handle = reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Template->HiiHandle));
  CHAR16* TitleText = HiiFetchString(Handle, Template->TitleStringId, nullptr);
  CHAR16* MessageText = HiiFetchString(Handle, Template->MessageStringId, nullptr);
  *Title = SetupStoreScratchString(&gForeignTitle, TitleText);
  *Text = SetupStoreScratchString(&gForeignText, MessageText);
  // The fetched texts are pool copies owned here, and are needed only until the scratch strings
  // hold them.
  FreePoolAndClear(&TitleText);
  FreePoolAndClear(&MessageText);
}

// Both buttons get the same code; which one was pressed is known from the handler that runs,
// OnMessageBoxOk or OnMessageBoxCancel.
VOID FillPage(const MESSAGE_TEMPLATE* Template, UINT32 ActionCode, UINT16 First, UINT16 Second) {
  UINT16 Title = 0;
  UINT16 Text = 0;
  EngineTokens(Template, &Title, &Text);
  SetRow(kMessageRowTitle, Title, 0, FALSE);
  SetRow(kMessageRowText, Text, 0, FALSE);
  SetRow(kMessageRowOk, First, ActionCode, TRUE);
  SetRow(kMessageRowCancel, Second, ActionCode, TRUE);
}

// The one-button page: "Ok" moved to the middle, "Cancel" unlinked so that
// it is neither built nor shown.
VOID MakeSingleButtonPage() {
  // Must precede the build, which takes its positions from the style table.
  SetOkX(kSingleOkX);
  BuildMessageBoxPage();
  SETUP_NODE* Cancel = MessageBoxRow(kMessageRowCancel);
  if (gMessagePage != nullptr && Cancel != nullptr) SetupNodeRemoveChild(gMessagePage, Cancel);
}

}  // namespace

// Without an application this returns at once, and ShowMessageBox then reports its preset 1, the
// same as Cancel.
VOID SetupRunModalLoop() {
  CGuiApplication* App = GetGuiApplication();
  if (App != nullptr) App->RunModal();
}

EFI_STRING_ID SetupStoreScratchString(SETUP_SCRATCH_STRING* Scratch, const CHAR16* Text) {
  const CHAR16* Value = Text != nullptr ? Text : u"";
  // An id means something only within its own package list, so a changed handle, or the id 0xFFFF,
  // makes the next store start over.
  if (Scratch->Handle != static_cast<VOID*>(EngineHiiHandle) || Scratch->Id == 0xFFFF) {
    Scratch->Handle = EngineHiiHandle;
    Scratch->Id = 0;
  }
  if (Scratch->Id != 0) {
    // The id must still name a string of the package; else a new one.
    HiiStoreStringAllLanguages(EngineHiiHandle, Scratch->Id, Value);
    // Reading the text back proves that the update reached a living string. On a mismatch the old
    // id is given up and a new string is added below.
    CHAR16* Stored = HiiFetchString(EngineHiiHandle, Scratch->Id, nullptr);
    BOOLEAN Same = Stored != nullptr && CompareWide(Stored, Value) == 0;
    FreePoolAndClear(&Stored);
    if (Same) return Scratch->Id;
  }
  // Id 0 asks for a new string. The first call comes straight here; later ones normally return
  // above with the same id, so the package does not grow with each box.
  Scratch->Id = HiiStoreStringAllLanguages(EngineHiiHandle, 0, Value);
  return Scratch->Id;
}

VOID SetupShowCurrentPage() { SetupNodeShowPage(gCurrentPageNode, gCurrentFocusItem); }

EFI_STATUS BuildMessageBoxPage() {
  UINTN Count = sizeof kMessageRows / sizeof kMessageRows[0];
  EFI_STATUS Status = StaticPageBuild(&gMessageNodes, kMessageRows, Count, &MessageItemKind, gMessageStyles, TRUE);
  // Taken over even after a failed build, so that the pointer does not keep naming the page
  // released before it.
  gMessagePage = gMessageNodes.Root;
  return Status;
}

VOID ReleaseMessageBoxPage() {
  StaticPageRelease(&gMessageNodes);
  gMessagePage = nullptr;
}

SETUP_NODE* MessageBoxRow(UINT32 RowKey) { return StaticPageRow(&gMessageNodes, RowKey); }

VOID SetMessageBoxContent(const MESSAGE_TEMPLATE* Template, UINT32 ActionCode) {
  if (!PageReady() || Template == nullptr) return;
  FillPage(Template, ActionCode, kStrOk, kStrCancel);
}

VOID ShowMessageBoxAction(const MESSAGE_TEMPLATE* Template, UINT32 ActionCode) {
  if (!PageReady()) return;
  SetMessageBoxContent(Template, ActionCode);
  SetupNodeShowPage(gMessagePage, nullptr);
}

UINT32 ShowMessageBox(const MESSAGE_TEMPLATE* Template, UINT8 Kind) {
  // Set before the checks, so a missing page, a null template or a loop that ends without a button
  // all count as Cancel or No.
  gMessageBoxResult = 1;
  if (!PageReady() || Template == nullptr) return gMessageBoxResult;
  // Kept so that a box opened while another dialog is up leaves the flag as it found it.
  UINT8 WasOpen = gSetupDialogOpen;
  gSetupDialogOpen = 1;
  if (Kind == kBoxOk) {
    // The rebuild has to come before the content, because fresh nodes start with the row table's
    // ids and no action code.
    MakeSingleButtonPage();
    SetMessageBoxContent(Template, kActionGenericBox);
  } else if (Kind == kBoxYesNo) {
    FillPage(Template, kActionGenericBox, kStrYes, kStrNo);
  } else {
    SetMessageBoxContent(Template, kActionGenericBox);
  }
  SetupNodeShowPage(gMessagePage, nullptr);
  CGuiApplication* App = GetGuiApplication();
  // Cleared before the loop starts, so that it does not begin with LeftLatched still set from the
  // screen that opened the box.
  if (App != nullptr && gSetupDialogOpen == 1) App->LeftLatched = FALSE;
  if (gSetupRunModal != nullptr) gSetupRunModal();
  // Comes before the rebuild below, which releases the message page and so must not find it still
  // on the screen.
  SetupShowCurrentPage();
  gSetupDialogOpen = WasOpen;
  if (Kind == kBoxOk) {
    // The next box has both buttons again.
    SetOkX(kOkX);
    // Building anew also brings back the "Cancel" node that the one-button page had unlinked.
    BuildMessageBoxPage();
  }
  return gMessageBoxResult;
}

// The status says nothing about the answer: without a page it is still EFI_SUCCESS, with 1 in
// *Result.
EFI_STATUS MessageBoxTokenAndText(UINT16 TitleToken, const CHAR16* Text, UINT8 Kind, UINT8* Result) {
  gTokenAndTextTemplate.TitleStringId = TitleToken;
  gTokenAndTextTemplate.MessageStringId = SetupStoreScratchString(&gTokenAndTextString, Text);
  UINT32 Chosen = ShowMessageBox(&gTokenAndTextTemplate, Kind);
  if (Result != nullptr) *Result = static_cast<UINT8>(Chosen);
  return EFI_SUCCESS;
}

// Nothing is copied: the template carries the engine handle constant, so both tokens must be ids
// of the engine's package.
EFI_STATUS MessageBoxTokens(UINT16 TitleToken, UINT16 TextToken, UINT8 Kind, UINT8* Result) {
  gTokensTemplate.TitleStringId = TitleToken;
  gTokensTemplate.MessageStringId = TextToken;
  UINT32 Chosen = ShowMessageBox(&gTokensTemplate, Kind);
  if (Result != nullptr) *Result = static_cast<UINT8>(Chosen);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI MessageBoxTexts(CHAR16* Title, CHAR16* Text, UINT8 Kind, UINT8* Result) {
  gTextsTemplate.TitleStringId = SetupStoreScratchString(&gTextsTitleString, Title);
  gTextsTemplate.MessageStringId = SetupStoreScratchString(&gTextsTextString, Text);
  UINT32 Chosen = ShowMessageBox(&gTextsTemplate, Kind);
  if (Result != nullptr) *Result = static_cast<UINT8>(Chosen);
  return EFI_SUCCESS;
}

// BoxType is used directly as the button kind, so 3 gives "Yes" and "No". A missing page has its
// own return value, which lets the engine tell "not shown" from the answer 1.
UINT8 SetupExitActionMessageBox(const MESSAGE_TEMPLATE* Template, UINT8 BoxType) {
  if (!PageReady()) return kMessageBoxNotShown;
  return static_cast<UINT8>(ShowMessageBox(Template, BoxType));
}
