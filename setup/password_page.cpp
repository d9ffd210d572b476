// The password dialog's page: see password_page.h.
#include "setup/password_page.h"

#include "engine/core/pool_memory.h"
#include "engine/forms/message_template.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/control/control.h"
#include "gui/runtime/control/property_tags.h"
#include "gui/widgets/edit_box.h"
#include "gui/widgets/widget_property_tags.h"
#include "setup/dialog_styles.h"
#include "setup/message_box.h"
#include "setup/password_dialog.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_widgets.h"
#include "setup/static_page.h"
#include "setup/style_table.h"

SETUP_NODE* gPasswordPage = nullptr;
SETUP_NODE_ITEM* gPasswordQuestionItem = nullptr;

namespace {

constexpr UINT16 kStrEnterPassword = 0x13;
constexpr UINT16 kStrInvalidPassword = 0x14;
constexpr UINT16 kStrOk = 0x38;
constexpr UINT16 kStrCancel = 0x39;
constexpr UINT16 kStrEnterCurrentPassword = 0x43;
constexpr UINT16 kStrCreateNewPassword = 0x44;
constexpr UINT16 kStrConfirmNewPassword = 0x45;
constexpr UINT16 kStrError = 0x47;
constexpr UINT16 kStrInvalidCurrentPasswordRetry = 0xAE;
constexpr UINT16 kStrWarning = 0x2D1;
constexpr UINT16 kStrClearOldPassword = 0x2D2;

constexpr UINT32 kItemPasswordPage = 0x10140;
constexpr UINT32 kValueText = 105;
constexpr UINT32 kValuePassword = 114;
constexpr UINT32 kSourceLengths = 201;
// The character a key offer is refused with.
constexpr CHAR16 kRefusedCharacter = 0x2000;

const MESSAGE_TEMPLATE kInvalidPassword = {kStrError, kMessageTemplateEngineHandle, kStrInvalidPassword};
const MESSAGE_TEMPLATE kClearOldPassword = {kStrWarning, kMessageTemplateEngineHandle, kStrClearOldPassword};
const MESSAGE_TEMPLATE kWrongCurrentPassword = {kStrError, kMessageTemplateEngineHandle,
                                                kStrInvalidCurrentPasswordRetry};

SETUP_STATIC_PAGE gPasswordNodes = {};

VOID OkButton(SETUP_NODE_ITEM* Item) { OnPasswordOk(Item); }
VOID CancelButton(SETUP_NODE_ITEM* Item) { OnPasswordCancel(Item); }

const SETUP_LAYOUT_ROW kPasswordRows[] = {
    {0, 0, 0, kKindSlidingPage, 0, kPasswordRowRoot, 8192},
    {0, 0, 0, kKindStateLabel, kPasswordRowRoot, 25, 8193},
    {0, 0, 0, kKindStateLabel, kPasswordRowRoot, 26, 8194},
    {0, kStrEnterPassword, kValueText, kKindStaticText, kPasswordRowRoot, kPasswordRowTitle, 8195},
    {0, 0, 0, kKindVerticalList, kPasswordRowRoot, kPasswordRowList, 8196},
    {0, 0, 0, kKindItemRow, kPasswordRowList, kPasswordRowCurrentLine, 8197},
    {0, kStrEnterCurrentPassword, kValueText, kKindStaticText, kPasswordRowCurrentLine, kPasswordRowCurrentPrompt,
     8198},
    {0, 0, kValuePassword, kKindEditBox, kPasswordRowCurrentLine, kPasswordRowCurrent, 8199},
    {0, 0, 0, kKindItemRow, kPasswordRowList, kPasswordRowNewLine, 8200},
    {0, kStrCreateNewPassword, kValueText, kKindStaticText, kPasswordRowNewLine, kPasswordRowNewPrompt, 8201},
    {0, 0, kValuePassword, kKindEditBox, kPasswordRowNewLine, kPasswordRowNew, 8208},
    {0, 0, 0, kKindItemRow, kPasswordRowList, kPasswordRowConfirmLine, 8209},
    {0, kStrConfirmNewPassword, kValueText, kKindStaticText, kPasswordRowConfirmLine, kPasswordRowConfirmPrompt,
     8210},
    {0, 0, kValuePassword, kKindEditBox, kPasswordRowConfirmLine, kPasswordRowConfirm, 8211},
    {reinterpret_cast<UINT64>(&OkButton), kStrOk, kValueText, kKindButton, kPasswordRowRoot, kPasswordRowOk, 8212},
    {reinterpret_cast<UINT64>(&CancelButton), kStrCancel, kValueText, kKindButton, kPasswordRowRoot,
     kPasswordRowCancel, 8213},
};

// The edit rows in the order of the dialog's texts.
constexpr UINT32 kEditRows[kPasswordTextCount] = {kPasswordRowCurrent, kPasswordRowNew, kPasswordRowConfirm};

constexpr UINT64 kWhite = 0xFFFFFFFF;
constexpr UINT64 kAccent = 0xFF1CECFE;
constexpr UINT64 kLine = 0xFF727271;
constexpr UINT64 kFocusedButtonColour = 0xFF3D7AB8;

// A line of the list: the prompt and its box side by side.
#define PW_LINE(E)                                                                                     \
  StyleNumber(E, kPropWidth, 640), StyleNumber(E, kPropHeight, 40), StyleNumber(E, kPropLayoutMarginX, 0), \
      StyleNumber(E, kPropLayoutMarginY, 6), StyleNumber(E, kPropLayoutGapX, 20), StyleRunEnd(E)
#define PW_PROMPT(E)                                                                                         \
  StyleNumber(E, kPropWidth, 300), StyleNumber(E, kPropHeight, 28), StyleNumber(E, kPropTextColour, kWhite), \
      StyleNumber(E, kPropFontSize, 14), StyleRunEnd(E)
// A masked box: its frame and fill by state (normal, focused, disabled,
// hovered, hovered and focused; the fill; the disabled text).
#define PW_FIELD(E)                                                                                              \
  StyleNumber(E, kPropWidth, 250), StyleNumber(E, kPropHeight, 28), StyleNumber(E, kPropAlignMarginX, 5),       \
      StyleNumber(E, kPropAlignMarginY, 5), StyleNumber(E, kPropTextColour, kWhite),                            \
      StyleNumber(E, kPropFontSize, 14), StyleNumber(E, 1000, kLine), StyleNumber(E, 1001, kAccent),            \
      StyleNumber(E, 1002, 0xFF48484A), StyleNumber(E, 1003, kAccent), StyleNumber(E, 1004, kAccent),           \
      StyleNumber(E, 1005, 0x26FFFFFF), StyleNumber(E, 1006, 0xFF000000), StyleRunEnd(E)
#define PW_BUTTON(E, X) \
  SETUP_DIALOG_BUTTON_FACE(E, X, 534), StyleNumber(E, kPropValue336, kFocusedButtonColour), StyleRunEnd(E)

// The styles at 1024 x 768: the dimmed screen, the band (where the message
// box has its own, which it covers when a box reopens the dialog), the
// title, the three lines and the two buttons.
const STYLE_TABLE_ENTRY kPasswordStyles[] = {
    SETUP_DIALOG_BACKDROP(8192, 8193, 8194, 350),
    SETUP_STYLE_BOX(8195, 192, 239, 640, 30), StyleNumber(8195, kPropFontSize, 18), StyleNumber(8195, kPropTextColour, kWhite),
    StyleRunEnd(8195),
    SETUP_STYLE_BOX(8196, 192, 289, 640, 150), StyleNumber(8196, kPropListSpacing, 8), StyleRunEnd(8196),
    PW_LINE(8197), PW_LINE(8200), PW_LINE(8209),
    PW_PROMPT(8198), PW_PROMPT(8201), PW_PROMPT(8210),
    PW_FIELD(8199), PW_FIELD(8208), PW_FIELD(8211),
    PW_BUTTON(8212, 362), PW_BUTTON(8213, 532),
    StyleTableEnd(),
};

#undef PW_BOX
#undef PW_LINE
#undef PW_PROMPT
#undef PW_FIELD
#undef PW_BUTTON

UINT32 PasswordItemKind(const SETUP_LAYOUT_ROW* Row) {
  switch (Row->RowKey) {
    case kPasswordRowRoot:
      return kItemPasswordPage;
    case kPasswordRowCurrent:
    case kPasswordRowNew:
    case kPasswordRowConfirm:
      return kItemSharedPayload;
    case kPasswordRowTitle:
    case kPasswordRowCurrentPrompt:
    case kPasswordRowNewPrompt:
    case kPasswordRowConfirmPrompt:
    case kPasswordRowOk:
    case kPasswordRowCancel:
      return kItemLabel;
    default:
      return 0;
  }
}

// The page's widgets go, with the typed texts their edit buffers hold.
// Called after another page was shown, so that the page timer never loses
// its target with them.
VOID DropPasswordWidgets() {
  if (gPasswordPage != nullptr && gLastShownPage != gPasswordPage) SetupNodeDestroyWidgets(gPasswordPage);
}

VOID ShowCurrentPageAfterDialog() {
  SetupShowCurrentPage();
  DropPasswordWidgets();
}

// A check that did not store: the texts are wiped, then the box with its
// action code (its buttons reopen the dialog or clear the password).
VOID ShowCheckBox(const MESSAGE_TEMPLATE* Template, UINT32 ActionCode) {
  ClearPasswordTexts();
  ShowMessageBoxAction(Template, ActionCode);
  if (gLastShownPage == gPasswordPage) {
    // No message page to ask with: the dialog closes.
    ShowCurrentPageAfterDialog();
    return;
  }
  DropPasswordWidgets();
}

// Builds the page, creates and binds its widgets, binds the question and
// shows the page with the first box that takes keys focused.
VOID OpenPasswordDialog() {
  if (!SetupItemPresent(gPasswordQuestionItem) || EFI_ERROR(BuildPasswordPage())) return;
  SetupNodeCreateWidgets(gPasswordPage);
  SetupNodeBindWidgets(gPasswordPage, 1);
  if (EFI_ERROR(PasswordPageBind(gPasswordQuestionItem))) {
    ReleasePasswordPage();
    SetupShowCurrentPage();
    return;
  }
  SETUP_NODE* First = PasswordPageRow(gPasswordDialog.CurrentRequired ? kPasswordRowCurrent : kPasswordRowNew);
  SetupNodeShowPage(gPasswordPage, First != nullptr ? First->Item : nullptr);
}

// Item's edit row takes a copy of the question's item as its value item.
EFI_STATUS BindEditRow(SETUP_NODE* Node, const SETUP_NODE_ITEM* Item) {
  SETUP_NODE_ITEM* Copy = SetupItemCopy(Item);
  if (Copy == nullptr) return EFI_OUT_OF_RESOURCES;
  Copy->ItemKind = kItemValue;
  // The copy computes its own (masked) text.
  FreePoolAndClear(&Copy->Text);
  Copy->TextLength = 0;
  SetupItemFree(&Node->Item);
  Node->Item = Copy;
  Node->Dirty = kDirtyValue;
  if (Node->Widget != nullptr) SetupNodeAttachWidget(Node);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS BuildPasswordPage() {
  UINTN Count = sizeof kPasswordRows / sizeof kPasswordRows[0];
  EFI_STATUS Status = StaticPageBuild(&gPasswordNodes, kPasswordRows, Count, &PasswordItemKind, kPasswordStyles, TRUE);
  gPasswordPage = gPasswordNodes.Root;
  if (EFI_ERROR(Status)) return Status;
  // The edit rows: their lengths as the value record, their keys reported.
  for (UINT32 RowKey : kEditRows) {
    SETUP_NODE* Edit = PasswordPageRow(RowKey);
    if (Edit != nullptr) {
      Edit->ValueSource = kSourceLengths;
      Edit->HasCallback = 1;
    }
  }
  return EFI_SUCCESS;
}

VOID ReleasePasswordPage() {
  ClearPasswordTexts();
  PasswordDialogBind(nullptr);
  StaticPageRelease(&gPasswordNodes);
  gPasswordPage = nullptr;
  SetupItemFree(&gPasswordQuestionItem);
}

SETUP_NODE* PasswordPageRow(UINT32 RowKey) { return StaticPageRow(&gPasswordNodes, RowKey); }

EFI_STATUS PasswordPageBind(SETUP_NODE_ITEM* Item) {
  if (gPasswordPage == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS Status = PasswordDialogBind(Item);
  if (EFI_ERROR(Status)) return Status;
  for (UINT32 RowKey : kEditRows) {
    SETUP_NODE* Edit = PasswordPageRow(RowKey);
    if (Edit == nullptr) return EFI_INVALID_PARAMETER;
    Status = BindEditRow(Edit, Item);
    if (EFI_ERROR(Status)) {
      PasswordDialogBind(nullptr);
      return Status;
    }
    // The boxes report Enter, so that the last one can go on to "Ok".
    if (Edit->Kind == kKindEditBox && SetupNodeControl(Edit) != nullptr) {
      static_cast<CEditBox*>(SetupNodeControl(Edit))->ReportPassword = TRUE;
    }
  }
  if (!gPasswordDialog.CurrentRequired) {
    // Nothing to verify: the current box stays disabled (no refresh would
    // enable it again) and leaves the focus order.
    SETUP_NODE* Current = PasswordPageRow(kPasswordRowCurrent);
    Current->Dirty = kDirtyNone;
    CControl* Control = SetupNodeControl(Current);
    if (Control != nullptr) {
      Control->SetState(kControlStateDisabled);
      Control->RegisterFocusable();
    }
  }
  return EFI_SUCCESS;
}

UINT8 PasswordPageTextOf(const SETUP_NODE_ITEM* Item) {
  if (!SetupItemPresent(Item)) return kPasswordTextCount;
  for (UINT8 Text = 0; Text < kPasswordTextCount; Text++) {
    SETUP_NODE* Edit = PasswordPageRow(kEditRows[Text]);
    if (Edit != nullptr && Edit->Item == Item) return Text;
  }
  return kPasswordTextCount;
}

VOID OnPasswordOk(SETUP_NODE_ITEM* Item) {
  if (Item == SETUP_NO_ITEM) return;
  UINTN Result = PasswordDialogCheck();
  switch (Result) {
    case kPasswordCheckStored:
      ClearPasswordTexts();
      SetupNodeRefreshRows(gCurrentPageNode, TRUE);
      ShowCurrentPageAfterDialog();
      return;
    case kPasswordCheckInvalid:
      ShowCheckBox(&kInvalidPassword, kActionPasswordRetry);
      return;
    case kPasswordCheckClear:
      ShowCheckBox(&kClearOldPassword, kActionPasswordClear);
      return;
    case kPasswordCheckWrongCurrent:
      ShowCheckBox(&kWrongCurrentPassword, kActionPasswordRetry);
      return;
    default:
      // No memory, or the store refused the write: nothing was stored and
      // the texts are gone, so the boxes start empty again.
      OpenPasswordDialog();
      return;
  }
}

VOID OnPasswordCancel(SETUP_NODE_ITEM* Item) {
  if (Item == SETUP_NO_ITEM) return;
  ClearPasswordTexts();
  ShowCurrentPageAfterDialog();
}

VOID SetupShowPasswordDialog(SETUP_NODE_ITEM* Item) {
  if (PasswordQuestionItem(Item)) {
    SETUP_NODE_ITEM* Copy = SetupItemCopy(Item);
    if (Copy == nullptr) return;
    SetupItemFree(&gPasswordQuestionItem);
    gPasswordQuestionItem = Copy;
    // However the dialog closes, the question's row has the focus again.
    if (SetupNodeFindByItem(Item, gCurrentPageNode) != nullptr) gCurrentFocusItem = Item;
  }
  OpenPasswordDialog();
}

BOOLEAN SetupPasswordDialogKey(SETUP_NODE_ITEM* Item, UINT32 Code, VOID* Data) {
  UINT8 Text = PasswordPageTextOf(Item);
  if (Text == kPasswordTextCount) return FALSE;
  CHAR16 Character = 0;
  if (Data != nullptr) {
    MemCopy(&Character, Data, sizeof Character);
  } else if (GetGuiApplication() != nullptr) {
    Character = GetGuiApplication()->KeyRecord.UnicodeChar;
  }
  BOOLEAN Backspace = Code == kPasswordKeyBackspace;
  UINTN Before = gPasswordDialog.Lengths[Text];
  PasswordDialogKey(Text, Backspace ? kPasswordKeyBackspace : 0, Character);
  if (!Backspace && gPasswordDialog.Lengths[Text] == Before && Data != nullptr) {
    MemCopy(Data, &kRefusedCharacter, sizeof kRefusedCharacter);
  }
  return TRUE;
}

BOOLEAN SetupPasswordDialogEnter(SETUP_NODE_ITEM* Item) {
  UINT8 Text = PasswordPageTextOf(Item);
  if (Text == kPasswordTextCount) return FALSE;
  if (Text == kPasswordTextConfirm) {
    CView* Ok = SetupNodeView(PasswordPageRow(kPasswordRowOk));
    if (Ok != nullptr && GetGuiApplication() != nullptr) GetGuiApplication()->SetFocus(Ok);
  }
  return TRUE;
}

VOID SetupPasswordClearConfirmed(SETUP_NODE_ITEM*) {
  PasswordDialogClearConfirmed();
  SetupNodeRefreshRows(gCurrentPageNode, TRUE);
}
