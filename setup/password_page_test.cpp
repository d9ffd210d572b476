// The password dialog's page over the dialogs' fixture: a password question
// of two characters (at least two) at offset 0 of Var0 (stored as typed).
// The keys go through the page's real edit boxes and the node events, the
// buttons through their handlers and the message box's: the masked boxes
// and the current box disabled without a password, a stored password
// closing the dialog, Cancel and ESC wiping the texts, the boxes of an
// invalid password and of a wrong current one (Ok reopens the dialog,
// Cancel closes it), and the
// clear through "Clear Old Password. Continue?"; Enter from box to box and
// on to "Ok"; hot keys on the form's password row, none in the dialog's
// boxes.
#include "setup/password_page.h"

#include <string>
#include <vector>

#include "gui/runtime/text/text_label.h"
#include "gui/widgets/control_event.h"
#include "gui/widgets/edit_box.h"
#include "setup/password_dialog.h"
#include "setup/setup_widget_event.h"
#include "setup/testing/dialog_test_fixture.h"
#include "uefi/hii/ifr.h"

namespace {

using dialogtest::NodeText;
using dialogtest::ShownActionCode;

constexpr UINT8 kMinimum = 2;
constexpr UINT8 kMaximum = 2;
constexpr UINT32 kKeyLetter = 14;
constexpr UINT32 kKeyBackspace = 12;
constexpr UINT32 kKeyEnter = 9;
constexpr UINT32 kCodeBack = 13;

class PasswordPageTest : public dialogtest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    const UINT8 Op[17] = {EFI_IFR_PASSWORD_OP, 17, 1, 0, 2, 0, 0x31, 0, 1, 0, 0, 0, 0, kMinimum, 0, kMaximum, 0};
    memcpy(Opcode, Op, sizeof Op);
    Record.VariableIndex = 0;
    Record.QuestionId = 0x31;
    Record.Type = static_cast<UINT16>(ControlType::Password);
    Record.Opcode = reinterpret_cast<UINT64>(Opcode);
    Question.Origin = kItemOriginEngine;
    Question.ItemKind = kItemPrompt;
    Question.Data = &Record;
    ASSERT_EQ(BuildPasswordPage(), EFI_SUCCESS);
  }
  void TearDown() override {
    ReleasePasswordPage();
    DialogTest::TearDown();
  }

  void Open() {
    SetupShowPasswordDialog(&Question);
    Draw();
  }
  static CEditBox* Box(UINT32 RowKey) {
    return static_cast<CEditBox*>(SetupNodeControl(PasswordPageRow(RowKey)));
  }
  // Types into the row's box as the keyboard would (its key offers reach
  // the dialog through the node events).
  void Type(UINT32 RowKey, const std::u16string& Keys) {
    CEditBox* B = Box(RowKey);
    ASSERT_NE(B, nullptr);
    for (char16_t C : Keys) {
      App->KeyRecord.ScanCode = 0;
      App->KeyRecord.UnicodeChar = C;
      B->OnKey(kKeyLetter);
    }
  }
  // Enter, to the control that has the focus.
  void Enter() {
    App->KeyRecord.ScanCode = 0;
    App->KeyRecord.UnicodeChar = u'\r';
    Focus->OnKeyAction(kKeyEnter);
  }
  void Backspace(UINT32 RowKey) {
    App->KeyRecord.ScanCode = 0;
    App->KeyRecord.UnicodeChar = 8;
    Box(RowKey)->OnKey(kKeyBackspace);
  }
  static std::u16string Shown(UINT32 RowKey) {
    const CHAR16* T = Box(RowKey)->GetLabel()->GetText();
    return T != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(T)) : u"";
  }
  static void Press(UINT32 RowKey) {
    SETUP_NODE* Node = PasswordPageRow(RowKey);
    ASSERT_NE(Node, nullptr);
    static_cast<SETUP_ROW_PAYLOAD*>(Node->Item->Data)->Handler(Node->Item);
  }
  static std::u16string Stored() {
    CHAR16 Value[kMaximum + 1] = {};
    EXPECT_EQ(ReadVariableSlice(0, 0, kMaximum * sizeof(CHAR16), Value, FALSE), EFI_SUCCESS);
    return std::u16string(reinterpret_cast<const char16_t*>(Value));
  }
  // A stored password, through the dialog.
  void Seed(const std::u16string& Password) {
    Open();
    Type(kPasswordRowNew, Password);
    Type(kPasswordRowConfirm, Password);
    Press(kPasswordRowOk);
    ASSERT_EQ(Stored(), Password);
  }
  static bool TextsWiped() {
    for (UINTN I = 0; I < kPasswordTextCount; I++)
      if (gPasswordDialog.Texts[I] != nullptr || gPasswordDialog.Lengths[I] != 0) return false;
    return true;
  }
  // The dialog closed: the current page is shown again and the page's
  // widgets (their edit buffers with them) are gone.
  void ExpectClosed() {
    EXPECT_EQ(gLastShownPage, Page);
    EXPECT_TRUE(TextsWiped());
    EXPECT_EQ(Box(kPasswordRowNew), nullptr) << "the boxes are gone with what they held";
  }

  UINT8 Opcode[17] = {};
  CONTROL_RECORD Record = {};
  SETUP_NODE_ITEM Question = {};
};

TEST_F(PasswordPageTest, OpensOverTheCurrentPageWithMaskedBoxesAndTheCurrentOneDisabled) {
  Open();
  ASSERT_EQ(gLastShownPage, gPasswordPage);
  EXPECT_EQ(NodeText(PasswordPageRow(kPasswordRowTitle)), u"Enter Password");
  EXPECT_EQ(NodeText(PasswordPageRow(kPasswordRowNewPrompt)), u"Create New Password");
  EXPECT_EQ(NodeText(PasswordPageRow(kPasswordRowOk)), u"Ok");
  EXPECT_EQ(Box(kPasswordRowCurrent)->GetState(), kControlStateDisabled) << "no password is set";
  EXPECT_FALSE(Box(kPasswordRowCurrent)->GetView()->GetFocusable());
  EXPECT_TRUE(Box(kPasswordRowNew)->Focused) << "the first box that takes keys has the focus";
  // The typed text is the dialog's; the box shows a mask for it.
  Type(kPasswordRowNew, u"aZ");
  EXPECT_EQ(Shown(kPasswordRowNew), u"**");
  ASSERT_NE(gPasswordDialog.Texts[kPasswordTextNew], nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(gPasswordDialog.Texts[kPasswordTextNew])), u"aZ");
  Backspace(kPasswordRowNew);
  EXPECT_EQ(Shown(kPasswordRowNew), u"*");
  EXPECT_EQ(gPasswordDialog.Lengths[kPasswordTextNew], 1u);
  // A character the dialog does not take shows no mask either.
  Type(kPasswordRowNew, u"\u00e9");
  EXPECT_EQ(Shown(kPasswordRowNew), u"*");
  EXPECT_EQ(gPasswordDialog.Lengths[kPasswordTextNew], 1u);
  Draw();
  Screenshot("password-dialog");
}

// Enter in a box goes on to the next box, and from the confirmation box to
// "Ok" (as TAB does), keeping what was typed; Enter on "Ok" then presses it.
TEST_F(PasswordPageTest, EnterGoesFromBoxToBoxAndOnToOk) {
  struct Case {
    const char* Name;
    std::u16string Current;  // a password set before, typed as the current one
    std::u16string Password;
  } Cases[] = {{"no password set", u"", u"pw"}, {"a password set", u"xy", u"cd"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_EQ(WriteVariableSlice(0, 0, 4, std::vector<UINT8>(4, 0).data()), EFI_SUCCESS);
    if (!C.Current.empty()) Seed(C.Current);
    Open();
    struct Step {
      UINT32 Box;
      std::u16string Typed;
      UINT32 Next;
    };
    std::vector<Step> Steps;
    if (!C.Current.empty()) Steps.push_back({kPasswordRowCurrent, C.Current, kPasswordRowNew});
    Steps.push_back({kPasswordRowNew, C.Password, kPasswordRowConfirm});
    Steps.push_back({kPasswordRowConfirm, C.Password, kPasswordRowOk});
    for (const Step& S : Steps) {
      ASSERT_EQ(Focus->GetFocusedView(), SetupNodeView(PasswordPageRow(S.Box))) << S.Box << " has the focus";
      Type(S.Box, S.Typed);
      Enter();
      EXPECT_EQ(gLastShownPage, gPasswordPage) << "Enter in " << S.Box << " keeps the dialog open";
      EXPECT_EQ(Focus->GetFocusedView(), SetupNodeView(PasswordPageRow(S.Next))) << "Enter in " << S.Box;
      EXPECT_EQ(Shown(S.Box), std::u16string(S.Typed.size(), u'*')) << "what was typed stays";
    }
    EXPECT_EQ(Stored(), C.Current) << "nothing stored before Ok";
    Draw();
    Screenshot(std::string("enter_to_ok_") + (C.Current.empty() ? "new" : "change"));
    Enter();  // on "Ok"
    EXPECT_EQ(Stored(), C.Password);
    ExpectClosed();
  }
}

TEST_F(PasswordPageTest, OkWithAValidPasswordStoresItAndClosesCancelAndEscapeWipe) {
  struct Case {
    const char* Name;
    void (*Close)();
    bool Stores;
  } Cases[] = {
      {"Ok", [] { Press(kPasswordRowOk); }, true},
      {"Cancel", [] { Press(kPasswordRowCancel); }, false},
      {"ESC", [] {
         CONTROL_EVENT Back = {kCodeBack};
         SetupWidgetEvent(reinterpret_cast<UINT64>(gPasswordPage->Item), &Back, nullptr);
       }, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_EQ(WriteVariableSlice(0, 0, 4, std::vector<UINT8>(4, 0).data()), EFI_SUCCESS);
    Open();
    Type(kPasswordRowNew, u"pw");
    Type(kPasswordRowConfirm, u"pw");
    C.Close();
    EXPECT_EQ(Stored(), C.Stores ? u"pw" : u"");
    ExpectClosed();
  }
}

TEST_F(PasswordPageTest, ARefusedPasswordShowsItsBoxWhoseOkReopensTheDialog) {
  struct Case {
    const char* Name;
    std::u16string Current, New, Confirm;
    UINT16 Text;  // the box's text
    UINT32 Button;
    bool Reopens;  // else the current page
  } Cases[] = {
      {"one under the minimum", u"", u"a", u"a", 0x14, kMessageRowOk, true},
      {"a differing confirmation", u"", u"ab", u"ac", 0x14, kMessageRowCancel, false},
      {"a wrong current password", u"zz", u"cd", u"cd", 0xAE, kMessageRowOk, true},
      {"a wrong current password, Cancel", u"zz", u"cd", u"cd", 0xAE, kMessageRowCancel, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_EQ(WriteVariableSlice(0, 0, 4, std::vector<UINT8>(4, 0).data()), EFI_SUCCESS);
    if (!C.Current.empty()) Seed(u"xy");
    std::u16string Before = Stored();
    Open();
    if (!C.Current.empty()) Type(kPasswordRowCurrent, C.Current);
    Type(kPasswordRowNew, C.New);
    Type(kPasswordRowConfirm, C.Confirm);
    Press(kPasswordRowOk);
    EXPECT_EQ(Stored(), Before) << "nothing stored";
    ASSERT_EQ(gLastShownPage, gMessagePage);
    EXPECT_EQ(ShownActionCode(), kActionPasswordRetry);
    CHAR16* Want = HiiFetchString(EngineHiiHandle, C.Text, nullptr);
    ASSERT_NE(Want, nullptr);
    EXPECT_EQ(NodeText(MessageBoxRow(kMessageRowText)), std::u16string(reinterpret_cast<const char16_t*>(Want)));
    FreePoolAndClear(&Want);
    EXPECT_TRUE(TextsWiped());
    EXPECT_EQ(Box(kPasswordRowNew), nullptr) << "the boxes went when the box came";
    dialogtest::Press(C.Button);
    if (!C.Reopens) {
      EXPECT_EQ(gLastShownPage, Page);
      continue;
    }
    ASSERT_EQ(gLastShownPage, gPasswordPage) << "open again for the same question";
    EXPECT_EQ(Shown(kPasswordRowNew), u"") << "with empty boxes";
    Press(kPasswordRowCancel);
  }
}

TEST_F(PasswordPageTest, TheCurrentPasswordAloneAsksToClearItAndOnlyOkClears) {
  struct Case {
    const char* Name;
    UINT32 Button;
    bool Cleared;
  } Cases[] = {{"Ok clears", kMessageRowOk, true}, {"Cancel reopens the dialog", kMessageRowCancel, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ASSERT_EQ(WriteVariableSlice(0, 0, 4, std::vector<UINT8>(4, 0).data()), EFI_SUCCESS);
    Seed(u"xy");
    Open();
    EXPECT_EQ(Box(kPasswordRowCurrent)->GetState(), kControlStateEnabled) << "a password is set";
    EXPECT_TRUE(Box(kPasswordRowCurrent)->Focused);
    Type(kPasswordRowCurrent, u"xy");
    Press(kPasswordRowOk);
    ASSERT_EQ(gLastShownPage, gMessagePage);
    EXPECT_EQ(ShownActionCode(), kActionPasswordClear);
    EXPECT_EQ(NodeText(MessageBoxRow(kMessageRowText)), u"Clear Old Password. Continue?");
    EXPECT_EQ(Stored(), u"xy") << "not before the box is answered";
    dialogtest::Press(C.Button);
    EXPECT_EQ(Stored(), C.Cleared ? u"" : u"xy");
    EXPECT_EQ(gLastShownPage, C.Cleared ? Page : gPasswordPage);
    if (!C.Cleared) {
      // A second Ok of the reopened dialog with nothing typed clears nothing.
      Press(kPasswordRowOk);
      EXPECT_EQ(Stored(), u"xy");
      dialogtest::Press(kMessageRowCancel);
    }
  }
}

TEST_F(PasswordPageTest, OnlyTheDialogsBoxesTakePasswordKeys) {
  Open();
  // The question's own item (its row on a form page) types into nothing.
  UINT32 Slot = u'q';
  EXPECT_FALSE(SetupPasswordDialogKey(&Question, kKeyLetter, &Slot));
  EXPECT_EQ(Slot, static_cast<UINT32>(u'q')) << "not refused either: not the dialog's";
  for (UINTN I = 0; I < kPasswordTextCount; I++) EXPECT_EQ(gPasswordDialog.Lengths[I], 0u);
  // The disabled current box's item refuses what the dialog does not take.
  SETUP_NODE_ITEM* Current = PasswordPageRow(kPasswordRowCurrent)->Item;
  EXPECT_TRUE(SetupPasswordDialogKey(Current, kKeyLetter, &Slot));
  EXPECT_EQ(Slot & 0xFFFF, 0x2000u);
  EXPECT_EQ(gPasswordDialog.Lengths[kPasswordTextCurrent], 0u);
  Press(kPasswordRowCancel);
}

TEST_F(PasswordPageTest, HotKeysStayOnTheFormRowAndStopInTheDialogsBoxes) {
  // F10 with a key event of the question's row (on the Advanced page) and
  // of the dialog's new-password box: only the row's opens the save box.
  struct Case {
    const char* Name;
    bool InDialog;
    bool Box;
  } Cases[] = {{"the password row of the page", false, true}, {"the dialog's box", true, false}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    SetupNodeShowPage(Page, nullptr);
    SETUP_NODE_ITEM* Item = &Question;
    if (C.InDialog) {
      Open();
      Item = PasswordPageRow(kPasswordRowNew)->Item;
    }
    App->KeyRecord = {};
    App->KeyRecord.ScanCode = SCAN_F10;
    UINT32 Slot = 0;
    CONTROL_EVENT Key = {kKeyLetter};
    SetupWidgetEvent(reinterpret_cast<UINT64>(Item), &Key, &Slot);
    EXPECT_EQ(gLastShownPage == gMessagePage && ShownActionCode() == kActionSaveWithChangeList, C.Box);
    if (C.InDialog) EXPECT_EQ(gLastShownPage, gPasswordPage) << "the dialog stays";
  }
}

}  // namespace
