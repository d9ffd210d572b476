// The stored form of the setup passwords: salted one-way fields, the plain
// upper-case form of earlier stores, and the comparisons.
#include "engine/core/password_hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"

namespace {

// The digest state comes from the boot-services pool of a platform.
class PasswordHashTest : public ::testing::Test {
 protected:
  // Without this platform there would be no pool for the digest state, and PasswordHashField would
  // return EFI_OUT_OF_RESOURCES. The fixture is built anew for each test.
  emu::DriverTestPlatform Platform_;
};

constexpr UINT16 kFastKilo = 1;  // the field keeps its count; checks stay quick

// A fixed salt makes the field repeatable for a given text. The 0xEE fill keeps a byte that was
// never written from passing for a zero.
std::vector<UINT8> HashedField(const std::u16string& text, UINT8 saltByte) {
  std::vector<UINT8> salt(kPasswordSaltBytes, saltByte);
  std::vector<UINT8> field(kPasswordFieldBytes, 0xEE);
  EXPECT_EQ(PasswordHashField((const CHAR16*)text.c_str(), salt.data(), kFastKilo, field.data()), EFI_SUCCESS);
  return field;
}

// Case is kept as given, unlike in the real folding, so that a test can also build a lower-case
// store. Characters past the 20th are dropped.
std::vector<UINT8> PlainField(const std::u16string& text) {
  std::vector<UINT8> field(kPasswordFieldBytes, 0);
  for (size_t i = 0; i < text.size() && i < kPasswordFieldChars; ++i) {
    field[2 * i] = (UINT8)(text[i] & 0xFF);
    field[2 * i + 1] = (UINT8)(text[i] >> 8);
  }
  return field;
}

// The string's terminator matters: the folding reads up to the first zero or 20 characters,
// whichever comes first.
bool Matches(const std::u16string& typed, const std::vector<UINT8>& field) {
  return PasswordFieldMatches((const CHAR16*)typed.c_str(), field.data()) != 0;
}

// Looks for the text's bytes anywhere in the field. For "SECRET12" the needle is 40 bytes, of
// which 15 are searched: the trimming takes the padding and also the zero high byte of the last
// character.
bool Contains(const std::vector<UINT8>& hay, const std::vector<UINT8>& needle) {
  size_t used = needle.size();
  while (used > 0 && needle[used - 1] == 0) --used;  // the text without its padding
  // An empty needle would be found at once by std::search, so it is answered before the search.
  if (used == 0) return false;
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.begin() + used) != hay.end();
}

TEST_F(PasswordHashTest, FieldHasMarkerCountSaltAndNeitherFormOfTheText) {
  std::vector<UINT8> field = HashedField(u"Secret12", 0x5A);
  EXPECT_TRUE(PasswordFieldIsHashed(field.data()));
  EXPECT_EQ(field[0] | (field[1] << 8), kPasswordHashMarker);
  EXPECT_EQ(field[2] | (field[3] << 8), kFastKilo);
  EXPECT_EQ(std::vector<UINT8>(field.begin() + kPasswordSaltOffset, field.begin() + kPasswordDigestOffset),
            std::vector<UINT8>(kPasswordSaltBytes, 0x5A));
  // The folded text is what gets hashed and the typed case is what came in, so both are looked
  // for, and then the start of the text as single-byte characters.
  EXPECT_FALSE(Contains(field, PlainField(u"SECRET12")));
  EXPECT_FALSE(Contains(field, PlainField(u"Secret12")));
  EXPECT_FALSE(Contains(field, {'S', 'E', 'C', 'R'}));
}

// Typed text is folded before either comparison, but a stored plain field is not. That is why
// "oldpass" stored in lower case fails even against itself, while a hashed field accepts any case.
// The last two cases hold the rule that an all-zero field means no password: an empty typed text
// folds to the same 40 zeros and would match without it.
TEST_F(PasswordHashTest, TypedTextAgainstStoredFields) {
  struct Case {
    const char* Name;
    std::vector<UINT8> Field;
    std::u16string Typed;
    bool Match;
  } cases[] = {
      {"hashed, same text", HashedField(u"Secret12", 1), u"Secret12", true},
      {"hashed, lower-case typing", HashedField(u"SECRET12", 2), u"secret12", true},
      {"hashed, upper-case typing", HashedField(u"secret12", 3), u"SECRET12", true},
      {"hashed, one character off", HashedField(u"Secret12", 4), u"Secret13", false},
      {"hashed, a prefix", HashedField(u"Secret12", 5), u"Secret1", false},
      {"hashed, empty typed", HashedField(u"Secret12", 6), u"", false},
      {"hashed, 21st character ignored", HashedField(u"ABCDEFGHIJKLMNOPQRST", 7), u"abcdefghijklmnopqrstU", true},
      {"plain upper-case, lower-case typing", PlainField(u"OLDPASS"), u"oldpass", true},
      {"plain upper-case, same text", PlainField(u"OLDPASS"), u"OLDPASS", true},
      {"plain upper-case, wrong", PlainField(u"OLDPASS"), u"OLDPASX", false},
      {"plain lower-case store never matches", PlainField(u"oldpass"), u"oldpass", false},
      {"plain, full 20 characters", PlainField(u"ABCDEFGHIJKLMNOPQRST"), u"abcdefghijklmnopqrst", true},
      {"no password (all zero)", std::vector<UINT8>(kPasswordFieldBytes, 0), u"", false},
      {"no password, something typed", std::vector<UINT8>(kPasswordFieldBytes, 0), u"A", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Matches(c.Typed, c.Field), c.Match) << c.Name;
  }
}

TEST_F(PasswordHashTest, SaltChangesTheFieldAndTwoSaltsDiffer) {
  UINT8 a[kPasswordSaltBytes], b[kPasswordSaltBytes];
  PasswordSalt(a);
  PasswordSalt(b);
  // Holds for both sources of salt: the fallback mixes in a counter that is raised on each call.
  EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
  std::vector<UINT8> one = HashedField(u"SAME", 1), two = HashedField(u"SAME", 2);
  EXPECT_NE(one, two);
  // The check needs no salt from the caller, since it is read back from the field itself.
  EXPECT_TRUE(Matches(u"same", one));
  EXPECT_TRUE(Matches(u"same", two));
}

TEST_F(PasswordHashTest, FieldsAskingForAbsurdWorkOrNoWorkAreRefused) {
  std::vector<UINT8> field = HashedField(u"PASS", 9);
  std::vector<UINT8> none = field, huge = field;
  // A count of 0 is turned away before hashing. 0xFFFF is 65535 units, far above the limit of
  // 1024, and is refused without running its 67 million iterations.
  none[2] = none[3] = 0;
  huge[2] = huge[3] = 0xFF;
  EXPECT_FALSE(Matches(u"PASS", none));
  EXPECT_FALSE(Matches(u"PASS", huge));
  std::vector<UINT8> flipped = field;
  // One bit of the last digest byte is enough to fail, which shows that the comparison reaches the
  // end of the field.
  flipped[kPasswordFieldBytes - 1] ^= 1;
  EXPECT_FALSE(Matches(u"PASS", flipped));
}

TEST_F(PasswordHashTest, BadArgumentsAreRefused) {
  UINT8 salt[kPasswordSaltBytes] = {}, field[kPasswordFieldBytes] = {};
  EXPECT_EQ(PasswordHashField(nullptr, salt, 1, field), EFI_INVALID_PARAMETER);
  EXPECT_EQ(PasswordHashField(u"A", nullptr, 1, field), EFI_INVALID_PARAMETER);
  EXPECT_EQ(PasswordHashField(u"A", salt, 0, field), EFI_INVALID_PARAMETER);
  EXPECT_FALSE(PasswordFieldMatches(nullptr, field));
  EXPECT_FALSE(PasswordFieldMatches(u"A", nullptr));
}

TEST_F(PasswordHashTest, BytesEqualAndWipe) {
  UINT8 a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 5};
  EXPECT_TRUE(PasswordBytesEqual(a, a, 4));
  EXPECT_FALSE(PasswordBytesEqual(a, b, 4));
  // The arrays differ in the fourth byte alone, so a length of 3 must not see it.
  EXPECT_TRUE(PasswordBytesEqual(a, b, 3));
  PasswordWipe(a, sizeof a);
  EXPECT_EQ(a[0] | a[1] | a[2] | a[3], 0);
}

}  // namespace
