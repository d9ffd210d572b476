// The setup passwords at POST and at setup entry, on the reference driver:
// the access levels the prompt leaves, the stored forms it accepts, ESC,
// the 20-character field, the three tries and the lock-out.
#include "engine/post/setup_password_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine_hook_handlers.h"
#include "engine/core/password_encoding.h"
#include "engine/core/password_hash.h"
#include "engine/post/testing/post_flow_test_fixture.h"

namespace {

using postflowtest::Bytes;
using postflowtest::kMs;

// How a test field is stored: all zero (no password), salted hash, or the bare characters.
enum class Form { None, Hashed, Plain };

// A 40-byte password field in the given form (the plain form is the text
// as stored, so a test can store lower case on purpose).
Bytes Field(const std::u16string& Text, Form How) {
  // Form::None returns these zeros untouched, which the driver reads as a password that is not
  // set.
  Bytes field(kPasswordFieldBytes, 0);
  if (How == Form::Hashed) {
    UINT8 salt[kPasswordSaltBytes];
    PasswordSalt(salt);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(PasswordHashField((const CHAR16*)Text.c_str(), salt, 1, field.data()), EFI_SUCCESS);
  } else if (How == Form::Plain) {
    // Two bytes per character with the low byte first: 'O' (0x4F) becomes 4F 00. A text of 20
    // characters fills the field and has no terminator.
    for (size_t i = 0; i < Text.size() && i < kPasswordFieldChars; ++i) {
      field[2 * i] = (uint8_t)Text[i];
      field[2 * i + 1] = (uint8_t)(Text[i] >> 8);
    }
  }
  return field;
}

class SetupPasswordTest : public postflowtest::PostFlowTest {
 protected:
  void SetUp() override {
    PostFlowTest::SetUp();
    // The iteration setting is global, so it is saved here and put back in TearDown; the value 1
    // keeps the many hashes of these tests short.
    SavedKilo_ = gPasswordHashKiloIterations;
    gPasswordHashKiloIterations = 1;
    SeedBootable(1);
  }
  void TearDown() override {
    gPasswordHashKiloIterations = SavedKilo_;
    PostFlowTest::TearDown();
  }

  // Builds the record in the order the driver reads it: 40 bytes user, 40 bytes administrator and
  // one more byte, 81 in all.
  void StorePasswords(const Bytes& User, const Bytes& Admin) {
    Bytes record = User;
    record.insert(record.end(), Admin.begin(), Admin.end());
    record.push_back(0);  // quiet-boot byte
    ASSERT_EQ(record.size(), 81u);
    SetVar(u"VIRERIDivev", postflowtest::kEngineStateGuid, record,
           EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS);
    FreeVariableCaches();  // the prompt reads the stored value
  }

  // Keys typed one every 20 ms from the next free moment on; "\r" is Enter
  // and "\x1b" ESC.
  void Type(const std::u16string& Keys) {
    for (char16_t c : Keys) {
      // The time carries over between calls, so a second Type continues where the first ended.
      // Tests set it to Now() before a new prompt, since earlier prompts have moved the clock on.
      NextKeyNs_ += 20 * kMs;
      if (c == u'\x1b') {
        // ESC has a scan code and no character; the other keys have a character and scan code 0.
        KeyAt(NextKeyNs_, 0x17, 0);
      } else {
        KeyAt(NextKeyNs_, 0, c);
      }
    }
  }

  // CheckSystemPassword with three tries; *Left the tries it left.
  UINT8 Check(UINTN* Left = nullptr) {
    // Not a valid level, so a prompt that never returned cannot pass for a failed one, which gives
    // 0.
    UINT8 level = 0xEE;
    UINTN retries = kPasswordRetries;
    P_->Run([&] { level = CheckSystemPassword(0, &retries); });
    if (Left != nullptr) *Left = retries;
    return level;
  }

  // "SystemAccess" as stored, or -1 when it is missing.
  int SystemAccess() {
    Bytes value;
    if (!GetVar(u"SystemAccess", gSystemAccessVariableGuid, &value) || value.size() != 1) return -1;
    return value[0];
  }

  uint64_t NextKeyNs_ = 0;
  UINT16 SavedKilo_ = 0;
};

// The fields are stored in different forms on purpose: the state depends on whether a field has
// content and not on how it is encoded.
TEST_F(SetupPasswordTest, StateBitsFollowTheSetFields) {
  struct Case {
    Form User, Admin;
    UINT8 State;
  } cases[] = {
      {Form::None, Form::None, 0},
      {Form::Hashed, Form::None, kPasswordUserSet},
      {Form::None, Form::Plain, kPasswordAdminSet},
      {Form::Plain, Form::Hashed, kPasswordUserSet | kPasswordAdminSet},
  };
  StartDriver();
  for (const Case& c : cases) {
    StorePasswords(Field(u"ONE", c.User), Field(u"TWO", c.Admin));
    EXPECT_EQ(GetPasswordState(), c.State);
  }
  // One byte short of the full record. Both fields would have nonzero bytes, so only the length
  // check can give 0.
  SetVar(u"VIRERIDivev", postflowtest::kEngineStateGuid, Bytes(80, 0xAA),
         EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS);
  EXPECT_EQ(GetPasswordState(), 0) << "a short variable means no password";
}

// Each row sets the stored fields, the typed keys and the expected level with its "SystemAccess"
// value, where level 2 is stored as 0 and level 1 as 1.
TEST_F(SetupPasswordTest, TheTypedPasswordGivesTheLevelAndSystemAccess) {
  struct Case {
    const char* Name;
    Bytes User, Admin;
    std::u16string Typed;
    UINT8 Level;
    int Access;
  } cases[] = {
      {"only user set, user typed", Field(u"userpw", Form::Hashed), Field(u"", Form::None), u"userpw\r",
       kAccessAdministrator, 0},
      {"both set, user typed", Field(u"userpw", Form::Hashed), Field(u"adminpw", Form::Hashed), u"userpw\r",
       kAccessUser, 1},
      {"both set, administrator typed", Field(u"userpw", Form::Hashed), Field(u"adminpw", Form::Hashed),
       u"adminpw\r", kAccessAdministrator, 0},
      {"same text for both: the administrator wins", Field(u"same", Form::Hashed), Field(u"SAME", Form::Hashed),
       u"same\r", kAccessAdministrator, 0},
      {"plain upper-case store, lower-case typing", Field(u"OLDUSER", Form::Plain), Field(u"OLDADMIN", Form::Plain),
       u"olduser\r", kAccessUser, 1},
      {"hashed store, typed in another case", Field(u"MiXeD", Form::Hashed), Field(u"other", Form::Hashed),
       u"mIxEd\r", kAccessUser, 1},
  };
  StartDriver();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StorePasswords(c.User, c.Admin);
    // Setting the variable with no data deletes it, so the value checked below must come from this
    // row's prompt and not from the row before.
    P_->SetVariable(u"SystemAccess", gSystemAccessVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, {});
    AccessLevel = 0;
    NextKeyNs_ = Now();
    Type(c.Typed);
    EXPECT_EQ(Check(), c.Level);
    EXPECT_EQ(AccessLevel, c.Level);
    EXPECT_EQ(SystemAccess(), c.Access);
  }
}

TEST_F(SetupPasswordTest, ThreeWrongPasswordsFailAndEscUsesNoTry) {
  StartDriver();
  StorePasswords(Field(u"right", Form::Hashed), Field(u"", Form::None));
  NextKeyNs_ = Now();
  // ESC, then two wrong ones (each "Invalid Password" waits for Enter),
  // then the right one: still inside three tries.
  Type(u"\x1b" u"bad1\r\r" u"bad2\r\r" u"right\r");
  UINTN left = 0;
  EXPECT_EQ(Check(&left), kAccessAdministrator);
  // ESC leaves 3 tries, "bad1" brings them to 2 and "bad2" to 1; the accepted password uses none.
  EXPECT_EQ(left, 1u);

  AccessLevel = 0;
  NextKeyNs_ = Now();
  // The third message does not wait for Enter, so "bad3" is followed by one return only. The
  // correct password after it comes too late to count.
  Type(u"bad1\r\r" u"bad2\r\r" u"bad3\r" u"right\r");
  EXPECT_EQ(Check(&left), 0);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(AccessLevel, 0);
  EXPECT_EQ(SystemAccess(), 0) << "unchanged since the first prompt";
}

TEST_F(SetupPasswordTest, TheTwentyFirstCharacterIsIgnored) {
  StartDriver();
  // Exactly 20 characters, A to T. The 23 keys typed below run on to w, so the check passes only
  // if u, v and w are dropped.
  StorePasswords(Field(u"ABCDEFGHIJKLMNOPQRST", Form::Hashed), Field(u"", Form::None));
  NextKeyNs_ = Now();
  Type(u"abcdefghijklmnopqrstuvw");
  std::string echo;
  // Taken 10 ms after the last letter and 10 ms before Enter, while the box with its asterisks is
  // still on the screen.
  P_->core().ScheduleHost(NextKeyNs_ + 10 * kMs, [&] { echo = ScreenText(); });
  Type(u"\r");
  // The keys are only scheduled so far, so this is the screen as it was before the prompt.
  std::string before = ScreenText();
  EXPECT_EQ(Check(), kAccessAdministrator);
  EXPECT_EQ(ScreenText(), before) << "a passed prompt puts the screen back";
  // Together with the next check this fixes the echo at exactly 20 asterisks, because a longer row
  // would contain 21 in sequence.
  EXPECT_NE(echo.find(std::string(20, '*')), std::string::npos) << echo;
  EXPECT_EQ(echo.find(std::string(21, '*')), std::string::npos) << echo;
  EXPECT_NE(echo.find("Enter Password"), std::string::npos) << echo;
}

TEST_F(SetupPasswordTest, BootCheckPromptsOnlyForAUserPasswordAndLocksOutAfterThreeFailures) {
  StartDriver();
  // No keys are scheduled for this case: the check has to return on its own.
  StorePasswords(Field(u"", Form::None), Field(u"admin", Form::Hashed));
  UINTN result = 0xEE;
  P_->Run([&] { result = BootPasswordCheck(); });
  EXPECT_EQ(result, 0u) << "no user password: no prompt at POST";

  StorePasswords(Field(u"user", Form::Hashed), Field(u"admin", Form::Hashed));
  NextKeyNs_ = Now();
  Type(u"user\r");
  P_->Run([&] { result = BootPasswordCheck(); });
  EXPECT_EQ(result, 1u);
  EXPECT_EQ(AccessLevel, kAccessUser);
  // Again without new keys; the level left by the call before is what ends the check early.
  P_->Run([&] { result = BootPasswordCheck(); });
  EXPECT_EQ(result, 0u) << "a decided level asks no more";

  // Back to undecided, otherwise the check would return before prompting.
  AccessLevel = 0;
  NextKeyNs_ = Now();
  // Three wrong passwords use up the tries. The right one typed afterwards goes to the lock-out,
  // which discards it.
  Type(u"x\r\r" u"y\r\r" u"z\r" u"user\r");
  // The run has to be ended from outside, here 10 seconds after the last key, which leaves ample
  // time for a wrong return to show.
  StopAt(NextKeyNs_ + 10000 * kMs);  // the POST timers keep the platform busy
  bool returned = false;
  emu::BootEnd end = P_->Run([&] {
    BootPasswordCheck();
    returned = true;
  });
  EXPECT_FALSE(returned) << "the lock-out never returns";
  EXPECT_EQ(end.Reason, emu::BootEndReason::ScriptStop);
  EXPECT_EQ(AccessLevel, 0);
  EXPECT_NE(ScreenText().find("Invalid Password"), std::string::npos);
}

TEST_F(SetupPasswordTest, SetupEntryAsksOnlyForAnAdministratorPassword) {
  StartDriver();
  // Only the user password is set and no key is scheduled, so full access must come without a
  // prompt.
  StorePasswords(Field(u"user", Form::Hashed), Field(u"", Form::None));
  P_->Run([&] { SetupEntryPasswordCheck(); });
  EXPECT_EQ(AccessLevel, kAccessAdministrator);
  EXPECT_EQ(SystemAccess(), 0);

  AccessLevel = 0;
  // Now the administrator password brings up the prompt, yet the user password typed below is
  // accepted too and gives the lower level.
  StorePasswords(Field(u"user", Form::Hashed), Field(u"admin", Form::Hashed));
  NextKeyNs_ = Now();
  Type(u"user\r");
  P_->Run([&] { SetupEntryPasswordCheck(); });
  EXPECT_EQ(AccessLevel, kAccessUser);
  EXPECT_EQ(SystemAccess(), 1);
}

TEST_F(SetupPasswordTest, EncodingHookStoresASaltedFieldThatTheCheckAccepts) {
  StartDriver();
  // The remaining 16 characters are zero, so the array is a full 40-byte field as the encoder
  // receives it.
  CHAR16 typed[kPasswordFieldChars] = {u'p', u'a', u's', u's'};
  CHAR16* first = PasswordCopyEncoded(typed, sizeof typed);
  CHAR16* second = PasswordCopyEncoded(typed, sizeof typed);
  ASSERT_NE(first, nullptr);
  // The encoded field comes in a buffer of its own, which lets the caller's text stay unchanged.
  ASSERT_NE(first, typed);
  EXPECT_TRUE(PasswordFieldIsHashed((const UINT8*)first));
  // All 40 bytes are compared. The text is the same both times, so the difference comes from the
  // salt.
  EXPECT_NE(Bytes((UINT8*)first, (UINT8*)first + kPasswordFieldBytes),
            Bytes((UINT8*)second, (UINT8*)second + kPasswordFieldBytes))
      << "two sets of one password differ";
  EXPECT_EQ(std::u16string((char16_t*)typed, 4), u"pass") << "the caller's text is left alone";
  // Typed in upper case against a password set in lower case: the match ignores case for hashed
  // fields as well.
  EXPECT_TRUE(PasswordFieldMatches(u"PASS", (const UINT8*)first));
  EXPECT_TRUE(PasswordFieldMatches(u"pass", (const UINT8*)second));
  CHAR16 empty[kPasswordFieldChars] = {};
  // The caller gets its own pointer back, so there is nothing to free here, unlike the two encoded
  // copies below.
  EXPECT_EQ(PasswordCopyEncoded(empty, sizeof empty), empty) << "an empty password is never encoded";
  PoolFree(first);
  PoolFree(second);
}

}  // namespace
