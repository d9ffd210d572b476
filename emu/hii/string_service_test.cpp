// Tests of HII strings: SIBT walking, language fall-back, buffer sizes,
// NewString/SetString and their encoding.
#include "emu/hii/string_service.h"

#include <gtest/gtest.h>

#include "emu/hii/hii_test_util.h"

namespace emu::hii {
namespace {

using namespace test;

// The tests publish a package list, assembled by byte-building helpers, into their own database
// and drive the string service bound to that database. Publish stores the list's handle in H, and
// Get and Languages read H, so Publish has to run before them. Get asks for the size first and
// then fetches the text, while tests that check sizes or fonts call the service directly.
class StringServiceTest : public ::testing::Test {
 protected:
  void Publish(const Bytes& list) { ASSERT_EQ(Db.NewPackageList(list.data(), list.size(), nullptr, &H), EFI_SUCCESS); }
  // GetString through a correctly sized buffer; the status otherwise.
  EFI_STATUS Get(const char* lang, EFI_STRING_ID id, std::u16string* out) {
    // A null buffer with size 0 is a valid size query. Even an empty string needs its two-byte
    // terminator, so a string that exists answers EFI_BUFFER_TOO_SMALL, and any other status is
    // the final answer for this id.
    UINTN size = 0;
    EFI_STATUS s = Strings.GetString(lang, H, id, nullptr, &size, nullptr);
    if (s != EFI_BUFFER_TOO_SMALL) return s;
    // size counts bytes and CHAR16 takes two, so the 12 bytes of "Hello" and its terminator become
    // 6 elements.
    std::vector<CHAR16> buf(size / 2);
    s = Strings.GetString(lang, H, id, buf.data(), &size, nullptr);
    if (!EFI_ERROR(s)) out->assign(buf.data());
    return s;
  }
  std::string Languages() {
    char buf[128];
    UINTN size = sizeof buf;
    EXPECT_EQ(Strings.GetLanguages(H, buf, &size), EFI_SUCCESS);
    return buf;
  }

  PackageDatabase Db;
  // Holds a reference to Db, so it must stay declared after it: members are built in order and
  // destroyed in reverse.
  StringService Strings{Db};
  EFI_HII_HANDLE H = nullptr;
};

// The font block takes no id, so "one" still gets id 1. Skip2(255) begins at id 8 and covers up to
// 8 + 255 - 1 = 262, which puts "ascii" at 263. Rows 262 and 263 check both sides of that edge,
// and 0 and 269 lie just outside the ids in use.
TEST_F(StringServiceTest, WalksEveryBlockKind) {
  // ids: 1 "one" | 2-3 skipped | 4 "four" | 5..6 "five","six" | 7 dup of 4 |
  // 8..262 skipped (SKIP2 255) | 263 scsu "ascii" | 264-265 scsu pair |
  // 266 font "fonted" | 267 latin-1 scsu | 268 scsu with a tag
  Bytes blocks = Cat({FontBlock(3, 19, EFI_HII_FONT_STYLE_BOLD, u"sysdefault"), Ucs2Block(u"one"), Skip1(2),
                      Ucs2Block(u"four"), Ucs2Strings({u"five", u"six"}), Duplicate(4), Skip2(255),
                      ScsuBlock("ascii"), ScsuStrings({"s1", "s2"}), Ucs2FontBlock(3, u"fonted"),
                      ScsuBlock("caf\xE9"), ScsuBlock("a\x05z")});
  Publish(PackageListBytes(TestGuid(1), {StringPackageBytes("en-US", blocks)}));
  struct Row {
    EFI_STRING_ID Id;
    EFI_STATUS Status;
    std::u16string Text;
  } rows[] = {
      {1, EFI_SUCCESS, u"one"},       {2, EFI_NOT_FOUND, u""},    {3, EFI_NOT_FOUND, u""},
      {4, EFI_SUCCESS, u"four"},      {5, EFI_SUCCESS, u"five"},  {6, EFI_SUCCESS, u"six"},
      {7, EFI_SUCCESS, u"four"},      {8, EFI_NOT_FOUND, u""},    {262, EFI_NOT_FOUND, u""},
      {263, EFI_SUCCESS, u"ascii"},   {264, EFI_SUCCESS, u"s1"},  {265, EFI_SUCCESS, u"s2"},
      {266, EFI_SUCCESS, u"fonted"},  {267, EFI_SUCCESS, u"caf\u00E9"},
      {268, EFI_UNSUPPORTED, u""},    {269, EFI_NOT_FOUND, u""},  {0, EFI_NOT_FOUND, u""},
  };
  for (const Row& r : rows) {
    std::u16string text;
    EXPECT_EQ(Get("en-US", r.Id, &text), r.Status) << "id " << r.Id;
    if (r.Status == EFI_SUCCESS) {
      EXPECT_EQ(text, r.Text) << "id " << r.Id;
    }
  }
  // The font of string 266, none for string 1.
  CHAR16 buf[16];
  UINTN size = sizeof buf;
  const StringFontRecord* font = (const StringFontRecord*)1;
  ASSERT_EQ(Strings.GetString("en-US", H, 266, buf, &size, &font), EFI_SUCCESS);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->Name, u"sysdefault");
  EXPECT_EQ(font->Size, 19);
  EXPECT_EQ(font->Style, EFI_HII_FONT_STYLE_BOLD);
  size = sizeof buf;
  // font still points at the record of string 266, so null afterwards shows that the call clears
  // it for a string without a font.
  ASSERT_EQ(Strings.GetString("en-US", H, 1, buf, &size, &font), EFI_SUCCESS);
  EXPECT_EQ(font, nullptr);
}

TEST_F(StringServiceTest, LanguageFallBack) {
  // The French package has one string and the English one two. That separates a missing id
  // (EFI_NOT_FOUND) from a missing language (EFI_INVALID_LANGUAGE), and shows that id 2 in French
  // does not fall back to the English text.
  Publish(PackageListBytes(
      TestGuid(1), {StringPackageBytes("en-US", Cat({Ucs2Block(u"Hello"), Ucs2Block(u"Only English")})),
                    StringPackageBytes("fr-FR;fr-CA;fr", Cat({Ucs2Block(u"Bonjour")})),
                    StringPackageBytes("de-DE;en-GB", Cat({Ucs2Block(u"Hallo")}))}));
  struct Row {
    const char* Lang;
    EFI_STRING_ID Id;
    EFI_STATUS Status;
    std::u16string Text;
  } rows[] = {
      {"en-US", 1, EFI_SUCCESS, u"Hello"},          // exact primary
      {"EN-us", 1, EFI_SUCCESS, u"Hello"},          // tags compare without case
      {"fr-FR", 1, EFI_SUCCESS, u"Bonjour"},
      {"fr-CA", 1, EFI_SUCCESS, u"Bonjour"},        // a secondary language
      {"fr", 1, EFI_SUCCESS, u"Bonjour"},
      {"en-GB", 1, EFI_SUCCESS, u"Hallo"},          // secondary of the German package
      {"en-US", 2, EFI_SUCCESS, u"Only English"},
      {"fr-FR", 2, EFI_NOT_FOUND, u""},             // the language exists, the id does not
      {"ja-JP", 1, EFI_INVALID_LANGUAGE, u""},      // the language does not exist
      {"en", 1, EFI_INVALID_LANGUAGE, u""},         // no prefix matching
  };
  for (const Row& r : rows) {
    std::u16string text;
    EXPECT_EQ(Get(r.Lang, r.Id, &text), r.Status) << r.Lang << " " << r.Id;
    if (r.Status == EFI_SUCCESS) {
      EXPECT_EQ(text, r.Text) << r.Lang;
    }
  }
  EXPECT_EQ(Languages(), "en-US;fr-FR;de-DE");
  char buf[32];
  // Three bytes cannot hold "fr-CA;fr", which needs 8 characters and a NUL. The failed call leaves
  // 9 in size, and the next call uses that as an exact fit.
  UINTN size = 3;
  EXPECT_EQ(Strings.GetSecondaryLanguages(H, "fr-FR", buf, &size), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, sizeof("fr-CA;fr"));
  ASSERT_EQ(Strings.GetSecondaryLanguages(H, "fr-FR", buf, &size), EFI_SUCCESS);
  EXPECT_STREQ(buf, "fr-CA;fr");
  size = sizeof buf;
  ASSERT_EQ(Strings.GetSecondaryLanguages(H, "en-US", buf, &size), EFI_SUCCESS);
  EXPECT_STREQ(buf, "");
  size = sizeof buf;
  // GetString accepts "fr-CA" as a secondary language, but this query matches primary languages
  // only.
  EXPECT_EQ(Strings.GetSecondaryLanguages(H, "fr-CA", buf, &size), EFI_INVALID_LANGUAGE);
  EXPECT_EQ(Strings.GetSecondaryLanguages((EFI_HII_HANDLE)9, "fr-FR", buf, &size), EFI_NOT_FOUND);
}

TEST_F(StringServiceTest, BufferSizesAndArguments) {
  Publish(PackageListBytes(TestGuid(1), {StringPackageBytes("en-US", Ucs2Block(u"Hello"))}));
  CHAR16 buf[8];
  for (CHAR16& c : buf) c = u'#';
  UINTN size = 11;  // one byte short of "Hello" and its terminator
  EXPECT_EQ(Strings.GetString("en-US", H, 1, buf, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(buf[0], u'#') << "nothing written when too small";
  // size still holds the 12 bytes reported by the failed call, (5 + 1) * 2, so an exact fit has to
  // be accepted.
  ASSERT_EQ(Strings.GetString("en-US", H, 1, buf, &size, nullptr), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(buf), u"Hello");
  EXPECT_EQ(size, 12u);
  // The size must be non-zero here: a null buffer with size 0 would be a size query and not an
  // invalid argument.
  size = 4;
  EXPECT_EQ(Strings.GetString(nullptr, H, 1, buf, &size, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Strings.GetString("en-US", H, 1, buf, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Strings.GetString("en-US", H, 1, nullptr, &size, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Strings.GetString("en-US", (EFI_HII_HANDLE)5, 1, buf, &size, nullptr), EFI_NOT_FOUND);
  char langs[4];
  size = 2;
  EXPECT_EQ(Strings.GetLanguages(H, langs, &size), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(Strings.GetLanguages(H, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Strings.GetLanguages(nullptr, langs, &size), EFI_NOT_FOUND);
}

TEST_F(StringServiceTest, NewStringKeepsIdsAlignedAcrossLanguages) {
  // English covers ids 1 and 2 and French only 1, so the next id of the list is 3 even though the
  // string goes to French. French then has to skip id 2, and English has to reserve 3.
  Publish(PackageListBytes(TestGuid(1), {StringPackageBytes("en-US", Cat({Ucs2Block(u"a"), Ucs2Block(u"b")})),
                                         StringPackageBytes("fr-FR", Cat({Ucs2Block(u"x")}))}));
  EFI_STRING_ID id = 0;
  ASSERT_EQ(Strings.NewString(H, &id, "fr-FR", nullptr, u"nouveau", nullptr), EFI_SUCCESS);
  EXPECT_EQ(id, 3) << "one past the highest id of any language";
  std::u16string t;
  EXPECT_EQ(Get("fr-FR", 3, &t), EFI_SUCCESS);
  EXPECT_EQ(t, u"nouveau");
  EXPECT_EQ(Get("en-US", 3, &t), EFI_NOT_FOUND) << "reserved, empty in the other language";
  EXPECT_EQ(Get("fr-FR", 2, &t), EFI_NOT_FOUND) << "the gap in French is a skip";
  ASSERT_EQ(Strings.SetString(H, 3, "en-US", u"new", nullptr), EFI_SUCCESS);
  EXPECT_EQ(Get("en-US", 3, &t), EFI_SUCCESS);
  EXPECT_EQ(t, u"new");
  EXPECT_EQ(Get("fr-FR", 3, &t), EFI_SUCCESS);
  EXPECT_EQ(t, u"nouveau");

  // A new language: a new package, with its printable name at the next id.
  ASSERT_EQ(Strings.NewString(H, &id, "de-DE", u"Deutsch", u"neu", nullptr), EFI_SUCCESS);
  // The text takes id 4 and the printable name 5, so the next new string, in whichever language,
  // gets 6.
  EXPECT_EQ(id, 4);
  EXPECT_EQ(Get("de-DE", 4, &t), EFI_SUCCESS);
  EXPECT_EQ(t, u"neu");
  EXPECT_EQ(Get("de-DE", 5, &t), EFI_SUCCESS);
  EXPECT_EQ(t, u"Deutsch");
  EXPECT_EQ(Get("de-DE", 1, &t), EFI_NOT_FOUND);
  EXPECT_EQ(Languages(), "en-US;fr-FR;de-DE");
  ASSERT_EQ(Strings.NewString(H, &id, "en-US", nullptr, u"next", nullptr), EFI_SUCCESS);
  EXPECT_EQ(id, 6);

  // The edited packages export as packages the database accepts again,
  // with the same strings.
  UINTN size = 0;
  ASSERT_EQ(Db.ExportPackageLists(H, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  Bytes exported(size);
  ASSERT_EQ(Db.ExportPackageLists(H, &size, (EFI_HII_PACKAGE_LIST_HEADER*)exported.data()), EFI_SUCCESS);
  // The old list goes first, and Publish then puts the new handle in H, so the checks below can
  // only see the re-imported packages.
  ASSERT_EQ(Db.RemovePackageList(H), EFI_SUCCESS);
  Publish(exported);
  EXPECT_EQ(Get("de-DE", 5, &t), EFI_SUCCESS);
  EXPECT_EQ(t, u"Deutsch");
  EXPECT_EQ(Get("en-US", 6, &t), EFI_SUCCESS);
  EXPECT_EQ(t, u"next");
  EXPECT_EQ(Get("fr-FR", 6, &t), EFI_NOT_FOUND);
  PackageListRecord* r = Db.Find(H);
  ASSERT_NE(r, nullptr);
  // Package order is kept, so index 2 is German, and its name id must again point at "Deutsch".
  EXPECT_EQ(r->List.Packages[2].Strings->LanguageName(), 5);
}

TEST_F(StringServiceTest, SetStringReplacesOnlyThatIdAndChecksArguments) {
  // Id 1 is text, id 2 duplicates it and id 3 is skipped, so the SetString calls below meet three
  // different kinds of block.
  Publish(PackageListBytes(TestGuid(1), {StringPackageBytes("en-US", Cat({Ucs2Block(u"a"), Duplicate(1), Skip1(1)}))}));
  ASSERT_EQ(Strings.SetString(H, 1, "en-US", u"changed", nullptr), EFI_SUCCESS);
  std::u16string t;
  EXPECT_EQ(Get("en-US", 2, &t), EFI_SUCCESS);
  EXPECT_EQ(t, u"changed") << "a duplicate follows its original";
  // Writing to the duplicate has to give id 2 its own text and leave id 1 alone.
  ASSERT_EQ(Strings.SetString(H, 2, "en-US", u"own", nullptr), EFI_SUCCESS);
  EXPECT_EQ(Get("en-US", 2, &t), EFI_SUCCESS);
  EXPECT_EQ(t, u"own");
  EXPECT_EQ(Get("en-US", 1, &t), EFI_SUCCESS);
  EXPECT_EQ(t, u"changed");
  ASSERT_EQ(Strings.SetString(H, 3, "en-US", u"filled", nullptr), EFI_SUCCESS) << "a skipped id within the package";
  // The package ends at id 3; SetString fills ids the package covers but does not extend it.
  EXPECT_EQ(Strings.SetString(H, 4, "en-US", u"x", nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(Strings.SetString(H, 0, "en-US", u"x", nullptr), EFI_NOT_FOUND);
  // An unknown language is EFI_NOT_FOUND here, unlike GetString, which answers
  // EFI_INVALID_LANGUAGE.
  EXPECT_EQ(Strings.SetString(H, 1, "ja-JP", u"x", nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(Strings.SetString(H, 1, nullptr, u"x", nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Strings.SetString(H, 1, "en-US", nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Strings.SetString((EFI_HII_HANDLE)3, 1, "en-US", u"x", nullptr), EFI_NOT_FOUND);
  EFI_STRING_ID id;
  EXPECT_EQ(Strings.NewString(H, nullptr, "en-US", nullptr, u"x", nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Strings.NewString(H, &id, nullptr, nullptr, u"x", nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Strings.NewString((EFI_HII_HANDLE)3, &id, "en-US", nullptr, u"x", nullptr), EFI_NOT_FOUND);
}

TEST_F(StringServiceTest, StringsWithFontsKeepTheirFont) {
  Publish(PackageListBytes(TestGuid(1), {StringPackageBytes("en-US", Ucs2Block(u"a"))}));
  // EFI_FONT_INFO ends in a name of variable length, so the record is built in a larger raw
  // buffer, aligned for its integer fields.
  alignas(8) uint8_t raw[64] = {};
  EFI_FONT_INFO* fi = (EFI_FONT_INFO*)raw;
  fi->FontStyle = EFI_HII_FONT_STYLE_ITALIC;
  fi->FontSize = 24;
  const char16_t name[] = u"serif";
  std::memcpy(fi->FontName, name, sizeof name);
  EFI_STRING_ID id1, id2;
  ASSERT_EQ(Strings.NewString(H, &id1, "en-US", nullptr, u"styled", fi), EFI_SUCCESS);
  ASSERT_EQ(Strings.NewString(H, &id2, "en-US", nullptr, u"again", fi), EFI_SUCCESS);
  CHAR16 buf[16];
  UINTN size = sizeof buf;
  const StringFontRecord *f1 = nullptr, *f2 = nullptr;
  ASSERT_EQ(Strings.GetString("en-US", H, id1, buf, &size, &f1), EFI_SUCCESS);
  size = sizeof buf;
  ASSERT_EQ(Strings.GetString("en-US", H, id2, buf, &size, &f2), EFI_SUCCESS);
  ASSERT_NE(f1, nullptr);
  // The pointers are compared, not the contents: a second string in the same font must reuse the
  // font block instead of adding another.
  EXPECT_EQ(f1, f2) << "one font block serves both";
  EXPECT_EQ(f1->Name, u"serif");
  EXPECT_EQ(f1->Size, 24);
  EXPECT_EQ(f1->Style, EFI_HII_FONT_STYLE_ITALIC);
}

}  // namespace
}  // namespace emu::hii
