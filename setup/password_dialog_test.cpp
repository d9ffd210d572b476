// The password dialog's texts and check over a small variable list: a
// password question of 20 characters (at least 6) at offset 0 of variable
// 5 (the engine's passwords, stored encoded and compared case-folded) or of
// variable 16 (an ordinary store: compared and stored as typed).
#include "setup/password_dialog.h"

#include <string>
#include <vector>

#include "engine/browser/password_control.h"
#include "engine/forms/testing/forms_test_fixture.h"
#include "engine/forms/variable_slice.h"
#include "engine/post/setup_password_check.h"
#include "uefi/hii/ifr.h"

namespace {

// Drives the dialog as key events would and reads the stored bytes back from the variable cache.
// Bind builds a password question by hand, Seed sets a first password through the dialog itself,
// and Enter types the texts and runs the check. The dialog state is global and the variables keep
// their values within a test, so a loop that seeds the same variable again must empty it first.
constexpr UINT16 kMinimum = 6;
constexpr UINT16 kMaximum = 20;
// Two bytes a character: 20 characters take 40 bytes.
constexpr UINTN kWidth = kMaximum * 2;
constexpr UINT32 kEngineVariable = 5;
constexpr UINT32 kPlainVariable = 16;

class PasswordDialogTest : public formstest::FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    ASSERT_EQ(LoadDescription(formstest::Description(formstest::VariableLines(17, 81))), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  }
  void TearDown() override {
    // The global state points at this fixture's Record, so it is unbound before the fixture goes
    // away.
    PasswordDialogBind(nullptr);
    FormsTest::TearDown();
  }
  // Binds a password question on Variable (at offset 0).
  void Bind(UINT32 Variable) {
    // The minimum sits at byte 13 and the maximum at byte 15, each as a 16-bit value with its low
    // byte first.
    const UINT8 Op[17] = {EFI_IFR_PASSWORD_OP, 17, 1, 0, 2, 0, 0x31, 0, 1, 0, 0, 0, 0,
                          kMinimum, 0, kMaximum, 0};
    // Record keeps the address of the opcode, so the bytes must live in the fixture and not in the
    // local array.
    memcpy(Opcode, Op, sizeof Op);
    Record = {};
    Record.VariableIndex = Variable;
    Record.QuestionId = 0x31;
    Record.Opcode = reinterpret_cast<UINT64>(Opcode);
    Item = {};
    Item.Origin = kItemOriginEngine;
    Item.ItemKind = kItemValue;
    Item.Data = &Record;
    ASSERT_EQ(PasswordDialogBind(&Item), EFI_SUCCESS);
  }
  static void Type(UINT8 Text, const std::string& Chars) {
    // Code 0 is not the backspace code, so the character is appended.
    for (char C : Chars) PasswordDialogKey(Text, 0, static_cast<CHAR16>(C));
  }
  // Types the three texts (current first) and runs the check.
  static UINTN Enter(const std::string& Current, const std::string& New, const std::string& Confirm) {
    Type(kPasswordTextCurrent, Current);
    Type(kPasswordTextNew, New);
    Type(kPasswordTextConfirm, Confirm);
    UINTN Result = PasswordDialogCheck();
    // Checked here so that each call of Enter covers it, whatever the result.
    for (UINTN I = 0; I < kPasswordTextCount; I++) {
      EXPECT_EQ(gPasswordDialog.Texts[I], nullptr) << "text " << I << " is freed after the check";
      EXPECT_EQ(gPasswordDialog.Lengths[I], 0u);
    }
    return Result;
  }
  std::vector<UINT8> Stored() const {
    // Reads the full width, so the comparisons also cover the padding after the password.
    std::vector<UINT8> Bytes(kWidth);
    EXPECT_EQ(ReadVariableSlice(Record.VariableIndex, 0, kWidth, Bytes.data(), FALSE), EFI_SUCCESS);
    return Bytes;
  }
  // Builds the plain stored form: "Secret1" gives 14 bytes of text, each character followed by a
  // zero byte, then 26 zero bytes.
  static std::vector<UINT8> Wide(const std::string& Text) {
    std::vector<UINT8> Bytes(kWidth, 0);
    for (size_t I = 0; I < Text.size(); I++) Bytes[2 * I] = static_cast<UINT8>(Text[I]);
    return Bytes;
  }
  // Sets Password through the dialog on a question with none set.
  void Seed(UINT32 Variable, const std::string& Password) {
    Bind(Variable);
    ASSERT_FALSE(gPasswordDialog.CurrentRequired);
    ASSERT_EQ(Enter("", Password, Password), kPasswordCheckStored);
    // Whether a current password is needed is decided only when binding, so the new password shows
    // up after a second bind.
    Bind(Variable);
    ASSERT_TRUE(gPasswordDialog.CurrentRequired);
  }

  UINT8 Opcode[17] = {};
  CONTROL_RECORD Record = {};
  SETUP_NODE_ITEM Item = {};
};

TEST_F(PasswordDialogTest, WithNoPasswordSetTheCurrentTextTakesNoKeysAndAValidOneIsStored) {
  struct Case {
    UINT32 Variable;
    bool StoredAsTyped;
  } Cases[] = {{kEngineVariable, false}, {kPlainVariable, true}};
  // The two cases use different variables, so the second also starts with no password set.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Variable);
    Bind(C.Variable);
    EXPECT_FALSE(PasswordIsSet(&Item));
    EXPECT_FALSE(gPasswordDialog.CurrentRequired);
    // If this key were taken, the check below would see a typed current password and try to match
    // it.
    Type(kPasswordTextCurrent, "x");
    EXPECT_EQ(gPasswordDialog.Lengths[kPasswordTextCurrent], 0u) << "the current field is disabled";
    EXPECT_EQ(Enter("", "Secret1", "Secret1"), kPasswordCheckStored);
    EXPECT_TRUE(PasswordIsSet(&Item));
    EXPECT_EQ(Stored() == Wide("Secret1"), C.StoredAsTyped) << "the engine's passwords are stored encoded";
    // The engine's password was folded before it was stored, so it is matched here in upper case.
    EXPECT_TRUE(PasswordMatchesStored(&Record, C.StoredAsTyped ? u"Secret1" : u"SECRET1", kWidth));
  }
}

TEST_F(PasswordDialogTest, TheLengthBoundsTheConfirmationAndTheRequiredCurrentGuardTheStore) {
  struct Case {
    const char* Name;
    std::string Current, New, Confirm;
    UINTN Result;
  } Cases[] = {
      {"one under the minimum", "Secret1", "abcde", "abcde", kPasswordCheckInvalid},
      {"the minimum", "Secret1", "abcdef", "abcdef", kPasswordCheckStored},
      {"the maximum", "Secret1", std::string(kMaximum, 'q'), std::string(kMaximum, 'q'), kPasswordCheckStored},
      {"a differing confirmation", "Secret1", "abcdef", "abcdeg", kPasswordCheckInvalid},
      {"an empty confirmation", "Secret1", "abcdef", "", kPasswordCheckInvalid},
      {"no current password", "", "abcdef", "abcdef", kPasswordCheckInvalid},
      {"a wrong current password", "Secret2", "abcdef", "abcdef", kPasswordCheckWrongCurrent},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Seed(kPlainVariable, "Secret1");
    // Taken after the seed, so a refused check must leave exactly the seeded bytes.
    std::vector<UINT8> Before = Stored();
    // An empty current text gives the invalid result, while "Secret2" gives the wrong-current one:
    // only a typed text is compared.
    EXPECT_EQ(Enter(C.Current, C.New, C.Confirm), C.Result);
    if (C.Result == kPasswordCheckStored) {
      EXPECT_EQ(Stored(), Wide(C.New));
    } else {
      EXPECT_EQ(Stored(), Before) << "a refused check changes nothing";
    }
    // Start the next case with the seed again.
    ASSERT_EQ(WriteVariableSlice(kPlainVariable, 0, kWidth, Wide("").data()), EFI_SUCCESS);
  }
}

TEST_F(PasswordDialogTest, TypedCharactersPastTheMaximumAreDroppedAndBackspaceRemovesTheLast) {
  Bind(kPlainVariable);
  // Of 23 keys, 20 are taken.
  Type(kPasswordTextNew, std::string(kMaximum + 3, 'a'));
  EXPECT_EQ(gPasswordDialog.Lengths[kPasswordTextNew], kMaximum);
  // The length goes from 20 to 19, which makes room for the 'b' as the new last character.
  PasswordDialogKey(kPasswordTextNew, kPasswordKeyBackspace, 0);
  PasswordDialogKey(kPasswordTextNew, 0, u'b');
  Type(kPasswordTextConfirm, std::string(kMaximum - 1, 'a') + "b");
  // Types nothing more and only runs the check on the texts entered above.
  EXPECT_EQ(Enter("", "", ""), kPasswordCheckStored);
  EXPECT_EQ(Stored(), Wide(std::string(kMaximum - 1, 'a') + "b"));
}

TEST_F(PasswordDialogTest, LowerAndUpperCaseMatchOnlyForTheEnginesPasswords) {
  struct Case {
    UINT32 Variable;
    UINTN Result;
  } Cases[] = {{kEngineVariable, kPasswordCheckClear}, {kPlainVariable, kPasswordCheckWrongCurrent}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Variable);
    Seed(C.Variable, "abcDEF1");
    // For the engine's variable both spellings fold to "ABCDEF1", so the empty new texts ask for a
    // clear. The plain variable compares them as typed and finds a mismatch.
    EXPECT_EQ(Enter("ABCdef1", "", ""), C.Result);
  }
}

TEST_F(PasswordDialogTest, EmptyNewPasswordsAskToClearAndOnlyAVerifiedClearIsStored) {
  Seed(kEngineVariable, "Secret1");
  // The seed's own check stored a password, which leaves no clear pending.
  EXPECT_EQ(PasswordDialogClearConfirmed(), EFI_ACCESS_DENIED) << "no check verified the current password";
  EXPECT_EQ(Enter("wrong11", "", ""), kPasswordCheckWrongCurrent);
  EXPECT_EQ(PasswordDialogClearConfirmed(), EFI_ACCESS_DENIED);
  EXPECT_TRUE(PasswordIsSet(&Item));
  // Lower case is enough here, as the engine's passwords are folded before the comparison.
  EXPECT_EQ(Enter("secret1", "", ""), kPasswordCheckClear);
  EXPECT_TRUE(PasswordIsSet(&Item)) << "nothing is cleared before the confirmation";
  EXPECT_EQ(PasswordDialogClearConfirmed(), EFI_SUCCESS);
  EXPECT_FALSE(PasswordIsSet(&Item));
  // An empty password is stored as 40 zero bytes, even in the variable that otherwise holds
  // encoded values.
  EXPECT_EQ(Stored(), Wide(""));
  EXPECT_EQ(PasswordDialogClearConfirmed(), EFI_ACCESS_DENIED) << "one confirmation clears once";
}

TEST_F(PasswordDialogTest, OnlyAPasswordQuestionIsBound) {
  Bind(kPlainVariable);
  // Record points at these bytes, so the change takes effect at the next bind without rebuilding
  // the item.
  Opcode[0] = EFI_IFR_PASSWORD_OP + 1;
  EXPECT_EQ(PasswordDialogBind(&Item), EFI_INVALID_PARAMETER);
  // A failed bind must also drop the question bound before it, or the check below would still work
  // on that one.
  EXPECT_EQ(gPasswordDialog.Question, nullptr);
  EXPECT_EQ(PasswordDialogCheck(), kPasswordCheckInvalid);
  Opcode[0] = EFI_IFR_PASSWORD_OP;
  // The high byte is already zero, so clearing the low byte makes the maximum 0.
  Opcode[15] = 0;
  EXPECT_EQ(PasswordDialogBind(&Item), EFI_INVALID_PARAMETER) << "a question without a maximum";
}

}  // namespace
