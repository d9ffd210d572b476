// The graphical edit box: see edit_box.h.
#include "setup/edit_box.h"

#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/form_strings.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/control/control.h"
#include "gui/widgets/question_data.h"
#include "setup/dialog_styles.h"
#include "setup/message_box.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_values.h"
#include "setup/setup_node_widgets.h"
#include "setup/setup_widget_event.h"
#include "setup/static_page.h"
#include "setup/style_table.h"

// Asks the user for a line of text in a modal page and writes the answer back into the caller's
// buffer. ShowEditBox records the buffer and its size in shared state, puts the title and prompt
// into engine strings, builds the page from the two tables and runs the modal loop. Ok sends the
// field a commit key; EditBoxStoreText then copies text into the recorded buffer. Both Ok and
// Cancel end in EndDialog, which asks the loop to exit, after which ShowEditBox restores the
// dialog flag and forgets the buffer.
SETUP_NODE* gEditBoxPage = nullptr;

namespace {

constexpr EFI_STRING_ID kStrEditBox = 537;
constexpr EFI_STRING_ID kStrPleaseInput = 538;
constexpr UINT16 kStrOk = 0x38;
constexpr UINT16 kStrCancel = 0x39;
constexpr UINT32 kKeyActionCommit = 9;
constexpr UINT32 kFieldValueKind = 105;

SETUP_STATIC_PAGE gEditNodes = {};
CHAR16* gEditTarget = nullptr;
// Capacity of gEditTarget in characters, terminator included; zero makes EditBoxStoreText write
// nothing.
UINTN gEditMax = 0;

// The last two values of a row are its row key and its element id. EditItemKind and EditBoxRow go
// by the key, the style table by the element id, so a new row needs both to match.
const SETUP_LAYOUT_ROW kEditRows[] = {
    {0, 0, 0, kKindSlidingPage, 0, kEditRowRoot, 40960},
    {0, 0, 0, kKindStateLabel, kEditRowRoot, 36865, 40961},
    {0, 0, 0, kKindStateLabel, kEditRowRoot, 36866, 40962},
    {0, kStrEditBox, 105, kKindStaticText, kEditRowRoot, kEditRowTitle, 40964},
    {0, kStrPleaseInput, 105, kKindStaticText, kEditRowRoot, kEditRowPrompt, 40965},
    {reinterpret_cast<UINT64>(&CloseEditBox), 0, 105, kKindEditBox, kEditRowRoot, kEditRowField, kEditElementField},
    {reinterpret_cast<UINT64>(&OnEditBoxOk), kStrOk, 105, kKindButton, kEditRowRoot, kEditRowOk, 40967},
    {reinterpret_cast<UINT64>(&CloseEditBox), kStrCancel, 105, kKindButton, kEditRowRoot, kEditRowCancel, 40968},
};

const STYLE_TABLE_ENTRY kEditStyles[] = {
    SETUP_DIALOG_BACKDROP(40960, 40961, 40962, 400),
    StyleNumber(40964, kPropX, 222), StyleNumber(40964, kPropY, 239), StyleNumber(40964, kPropWidth, 512),
    StyleNumber(40964, kPropHeight, 30), StyleNumber(40964, kPropFontSize, 18),
    StyleNumber(40964, kPropTextColour, 0xFFFFFFFF), StyleRunEnd(40964),
    StyleNumber(40965, kPropX, 222), StyleNumber(40965, kPropY, 275), StyleNumber(40965, kPropWidth, 512),
    StyleNumber(40965, kPropHeight, 25), StyleNumber(40965, kPropFontSize, 14),
    StyleNumber(40965, kPropTextColour, 0xFFFFFFFF), StyleRunEnd(40965),
    StyleNumber(kEditElementField, kPropX, 222), StyleNumber(kEditElementField, kPropY, 475),
    StyleNumber(kEditElementField, kPropWidth, 522), StyleNumber(kEditElementField, kPropHeight, 30),
    StyleNumber(kEditElementField, kPropFontSize, 16), StyleNumber(kEditElementField, kPropTextColour, 0xFFFFFFFF),
    StyleRunEnd(kEditElementField),
    SETUP_DIALOG_BUTTON_FACE(40967, 470, 526),
    StyleRunEnd(40967),
    SETUP_DIALOG_BUTTON_FACE(40968, 610, 526),
    StyleRunEnd(40968), StyleTableEnd(),
};

// The two state label rows, 36865 and 36866, have no case here and get kind 0.
UINT32 EditItemKind(const SETUP_LAYOUT_ROW* Row) {
  switch (Row->RowKey) {
    case kEditRowRoot:
      return kItemPageRoot;
    case kEditRowTitle:
    case kEditRowPrompt:
      return kItemTextLabel;
    case kEditRowField:
      return kItemGlobalText;
    case kEditRowOk:
    case kEditRowCancel:
      return kItemButtonLabel;
    default:
      return 0;
  }
}

// The caller's string Token (or the engine's own Default with no handle)
// into engine string Default.
VOID CopyPrompt(EFI_HII_HANDLE Handle, UINT16 Token, EFI_STRING_ID Default) {
  CHAR16* Text = HiiFetchString(Handle != nullptr ? Handle : EngineHiiHandle, Handle != nullptr ? Token : Default,
                                nullptr);
  if (Text != nullptr) HiiStoreStringAllLanguages(EngineHiiHandle, Default, Text);
  FreePoolAndClear(&Text);
}

// The field's lengths: at most MaxLength - 1 characters, so that the
// caller's buffer keeps its terminator (none without room for one).
VOID GiveFieldItsLength() {
  CControl* Widget = SetupNodeControl(EditBoxRow(kEditRowField));
  if (Widget == nullptr) return;
  QUESTION_DATA_LENGTH* Lengths = static_cast<QUESTION_DATA_LENGTH*>(PoolAllocZeroed(sizeof(QUESTION_DATA_LENGTH)));
  if (Lengths == nullptr) return;
  // The zero test keeps the subtraction from wrapping round. The result is then capped for the
  // 16-bit field: a MaxLength of 20 gives 19, and 70000 gives 65535.
  UINTN Longest = gEditMax > 0 ? gEditMax - 1 : 0;
  *Lengths = {kQuestionDataLength, 0, static_cast<UINT16>(Longest < 0xFFFF ? Longest : 0xFFFF)};
  Widget->SetQuestionDataKind(kQuestionDataLength);
  Widget->SetQuestionData(Lengths);
  Widget->SetValueKind(kFieldValueKind);
}

// The open flag is cleared here, so a second call no longer asks the application to leave a modal
// loop.
VOID EndDialog() {
  if (gSetupDialogOpen == 1) {
    CGuiApplication* App = GetGuiApplication();
    if (App != nullptr) App->ModalExitRequested = TRUE;
  }
  gSetupDialogOpen = 0;
  SetupShowCurrentPage();
}

}  // namespace

EFI_STATUS BuildEditBoxPage() {
  UINTN Count = sizeof kEditRows / sizeof kEditRows[0];
  EFI_STATUS Status = StaticPageBuild(&gEditNodes, kEditRows, Count, &EditItemKind, kEditStyles, TRUE);
  // Taken before the status check, so that gEditBoxPage matches the node set's root after a failed
  // build too.
  gEditBoxPage = gEditNodes.Root;
  if (EFI_ERROR(Status)) return Status;
  SETUP_NODE* Field = EditBoxRow(kEditRowField);
  if (Field != nullptr) Field->ValueSource = 201;
  return EFI_SUCCESS;
}

VOID ReleaseEditBoxPage() {
  StaticPageRelease(&gEditNodes);
  // OnEditBoxOk tests this pointer before it searches the page, so it must not outlive the nodes.
  gEditBoxPage = nullptr;
}

SETUP_NODE* EditBoxRow(UINT32 RowKey) { return StaticPageRow(&gEditNodes, RowKey); }

VOID ShowEditBox(EFI_HII_HANDLE HiiHandle, UINT16 TitleToken, UINT16 PromptToken, CHAR16* Buffer, UINTN MaxLength) {
  gEditTarget = Buffer;
  gEditMax = MaxLength;
  // EndDialog sets the flag to 0 whatever it was before. The saved value is put back at the end,
  // so a box opened while another dialog was up leaves the flag at 1.
  UINT8 WasOpen = gSetupDialogOpen;
  gSetupDialogOpen = 1;
  CopyPrompt(HiiHandle, TitleToken, kStrEditBox);
  CopyPrompt(HiiHandle, PromptToken, kStrPleaseInput);
  gSetupGlobalText = Buffer;
  if (EFI_ERROR(BuildEditBoxPage())) {
    gSetupDialogOpen = WasOpen;
    gSetupGlobalText = nullptr;
    return;
  }
  SetupNodeShowPage(gEditBoxPage, EditBoxRow(kEditRowField)->Item);
  GiveFieldItsLength();
  CGuiApplication* App = GetGuiApplication();
  if (App != nullptr) App->LeftLatched = FALSE;
  // The buffer stays bound only while this call runs; without a modal runner the function goes
  // straight on to the cleanup below.
  if (gSetupRunModal != nullptr) gSetupRunModal();
  SetupShowCurrentPage();
  gSetupDialogOpen = WasOpen;
  gSetupGlobalText = nullptr;
  // From here on a late commit finds no target and cannot write into a buffer the caller may have
  // released.
  gEditTarget = nullptr;
  gEditMax = 0;
}

VOID EditBoxStoreText(const VOID* Text) {
  if (gEditTarget == nullptr || gEditMax == 0 || Text == nullptr) return;
  const CHAR16* Source = static_cast<const CHAR16*>(Text);
  UINTN Length = 0;
  // One place is always kept for the terminator. With gEditMax 4 and the text HELLO, the loop
  // copies H, E and L, stops at Length 3 and the terminator goes into the last place.
  while (Length + 1 < gEditMax && Source[Length] != 0) {
    gEditTarget[Length] = Source[Length];
    Length++;
  }
  gEditTarget[Length] = 0;
}

VOID OnEditBoxOk(SETUP_NODE_ITEM* Item) {
  if (!SetupItemPresent(Item)) return;
  // The field commits as Enter would: its activate event carries the typed
  // text into the caller's buffer and ends the box through CloseEditBox.
  SETUP_NODE* Field = gEditBoxPage != nullptr ? SetupNodeFindById(gEditBoxPage, kEditElementField) : nullptr;
  CControl* Widget = SetupNodeControl(Field);
  if (Widget != nullptr) Widget->OnKey(kKeyActionCommit);
  // A field that committed nothing (no widget, a text outside its lengths)
  // leaves the buffer as it was; the box still closes, so that no modal
  // loop goes on under the page shown again.
  if (gSetupDialogOpen == 1) EndDialog();
}

// Serves the Cancel button and the field's own row. It copies no text itself, so Cancel leaves the
// caller's buffer unchanged.
VOID CloseEditBox(SETUP_NODE_ITEM* Item) {
  if (!SetupItemPresent(Item)) return;
  EndDialog();
}
