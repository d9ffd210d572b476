// Tests of HII strings: SIBT walking, language fall-back, buffer sizes,
// NewString/SetString and their encoding.
#include "emu/hii/string_service.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "emu/hii/hii_test_util.h"

namespace emu::hii {
namespace {

using namespace test;

class StringServiceTest : public ::testing::Test {
 protected:
  void Publish(const Bytes& list) { ASSERT_EQ(Db.NewPackageList(list.data(), list.size(), nullptr, &H), EFI_SUCCESS); }
  // GetString through a correctly sized buffer; the status otherwise.
  EFI_STATUS Get(const char* lang, EFI_STRING_ID id, std::u16string* out) {
    UINTN size = 0;
    EFI_STATUS s = Strings.GetString(lang, H, id, nullptr, &size, nullptr);
    if (s != EFI_BUFFER_TOO_SMALL) return s;
    std::vector<CHAR16> buf(size / 2);
    s = Strings.GetString(lang, H, id, buf.data(), &size, nullptr);
    if (!EFI_ERROR(s)) out->assign(buf.data());
    return s;
  }
  // Exports the list, removes it and publishes the export again.
  void Republish() {
    UINTN size = 0;
    ASSERT_EQ(Db.ExportPackageLists(H, &size, nullptr), EFI_BUFFER_TOO_SMALL);
    Bytes exported(size);
    ASSERT_EQ(Db.ExportPackageLists(H, &size, (EFI_HII_PACKAGE_LIST_HEADER*)exported.data()), EFI_SUCCESS);
    ASSERT_EQ(Db.RemovePackageList(H), EFI_SUCCESS);
    Publish(exported);
  }
  std::string Languages() {
    char buf[128];
    UINTN size = sizeof buf;
    EXPECT_EQ(Strings.GetLanguages(H, buf, &size), EFI_SUCCESS);
    return buf;
  }

  PackageDatabase Db;
  StringService Strings{Db};
  EFI_HII_HANDLE H = nullptr;
};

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
  ASSERT_EQ(Strings.GetString("en-US", H, 1, buf, &size, &font), EFI_SUCCESS);
  EXPECT_EQ(font, nullptr);
}

TEST_F(StringServiceTest, LanguageFallBack) {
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
  UINTN size = 3;
  EXPECT_EQ(Strings.GetSecondaryLanguages(H, "fr-FR", buf, &size), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, sizeof("fr-CA;fr"));
  ASSERT_EQ(Strings.GetSecondaryLanguages(H, "fr-FR", buf, &size), EFI_SUCCESS);
  EXPECT_STREQ(buf, "fr-CA;fr");
  size = sizeof buf;
  ASSERT_EQ(Strings.GetSecondaryLanguages(H, "en-US", buf, &size), EFI_SUCCESS);
  EXPECT_STREQ(buf, "");
  size = sizeof buf;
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
  ASSERT_EQ(Strings.GetString("en-US", H, 1, buf, &size, nullptr), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(buf), u"Hello");
  EXPECT_EQ(size, 12u);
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
  ASSERT_NO_FATAL_FAILURE(Republish());
  EXPECT_EQ(Get("de-DE", 5, &t), EFI_SUCCESS);
  EXPECT_EQ(t, u"Deutsch");
  EXPECT_EQ(Get("en-US", 6, &t), EFI_SUCCESS);
  EXPECT_EQ(t, u"next");
  EXPECT_EQ(Get("fr-FR", 6, &t), EFI_NOT_FOUND);
  PackageListRecord* r = Db.Find(H);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->List.Packages[2].Strings->LanguageName(), 5);
}

TEST_F(StringServiceTest, SetStringReplacesOnlyThatIdAndChecksArguments) {
  Publish(PackageListBytes(TestGuid(1), {StringPackageBytes("en-US", Cat({Ucs2Block(u"a"), Duplicate(1), Skip1(1)}))}));
  ASSERT_EQ(Strings.SetString(H, 1, "en-US", u"changed", nullptr), EFI_SUCCESS);
  std::u16string t;
  EXPECT_EQ(Get("en-US", 2, &t), EFI_SUCCESS);
  EXPECT_EQ(t, u"changed") << "a duplicate follows its original";
  ASSERT_EQ(Strings.SetString(H, 2, "en-US", u"own", nullptr), EFI_SUCCESS);
  EXPECT_EQ(Get("en-US", 2, &t), EFI_SUCCESS);
  EXPECT_EQ(t, u"own");
  EXPECT_EQ(Get("en-US", 1, &t), EFI_SUCCESS);
  EXPECT_EQ(t, u"changed");
  ASSERT_EQ(Strings.SetString(H, 3, "en-US", u"filled", nullptr), EFI_SUCCESS) << "a skipped id within the package";
  EXPECT_EQ(Strings.SetString(H, 4, "en-US", u"x", nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(Strings.SetString(H, 0, "en-US", u"x", nullptr), EFI_NOT_FOUND);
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
  EXPECT_EQ(f1, f2) << "one font block serves both";
  EXPECT_EQ(f1->Name, u"serif");
  EXPECT_EQ(f1->Size, 24);
  EXPECT_EQ(f1->Style, EFI_HII_FONT_STYLE_ITALIC);
}

// The lengths of the string packages an export notification saw.
std::vector<uint32_t> gExportedLengths;

EFI_STATUS EFIAPI NoteExportedLength(UINT8, const EFI_GUID*, const EFI_HII_PACKAGE_HEADER* pkg, EFI_HII_HANDLE,
                                     EFI_HII_DATABASE_NOTIFY_TYPE) {
  gExportedLengths.push_back(Rd24((const uint8_t*)pkg));
  return EFI_SUCCESS;
}

// The readers of a package list after string writes: GetString, the
// package bytes a notification sees, the list's export (its size, then its
// bytes) and a search by package type. The writes change strings in two
// languages, add strings and a language; the form package between the
// string packages keeps its bytes.
TEST_F(StringServiceTest, ReadersSeeEveryWrite) {
  Bytes forms = Package(EFI_HII_PACKAGE_FORMS, {0x0E, 0x02});  // one bare record
  Publish(PackageListBytes(TestGuid(1), {StringPackageBytes("en-US", Cat({Ucs2Block(u"one"), Ucs2Block(u"two")})),
                                         forms, StringPackageBytes("fr-FR", Cat({Ucs2Block(u"un"), Skip1(1)}))}));
  gExportedLengths.clear();
  EFI_HANDLE notify = nullptr;
  ASSERT_EQ(Db.RegisterPackageNotify(EFI_HII_PACKAGE_STRINGS, nullptr, NoteExportedLength,
                                     EFI_HII_DATABASE_NOTIFY_EXPORT_PACK, &notify),
            EFI_SUCCESS);

  // What each language should read after every step: id 1.. in order,
  // u"-" for an id without a string.
  struct Step {
    const char* What;
    std::function<EFI_STATUS()> Write;
    std::vector<std::u16string> English, French, German;
  };
  EFI_STRING_ID id = 0;
  std::vector<Step> steps = {
      {"English text changed", [&] { return Strings.SetString(H, 2, "en-US", u"deux-en", nullptr); },
       {u"one", u"deux-en"}, {u"un", u"-"}, {}},
      {"French skip filled", [&] { return Strings.SetString(H, 2, "fr-FR", u"deux", nullptr); },
       {u"one", u"deux-en"}, {u"un", u"deux"}, {}},
      {"both changed again", [&] {
         EFI_STATUS s = Strings.SetString(H, 1, "fr-FR", u"UN", nullptr);
         return EFI_ERROR(s) ? s : Strings.SetString(H, 1, "en-US", u"ONE", nullptr);
       },
       {u"ONE", u"deux-en"}, {u"UN", u"deux"}, {}},
      {"French string added", [&] { return Strings.NewString(H, &id, "fr-FR", nullptr, u"trois", nullptr); },
       {u"ONE", u"deux-en", u"-"}, {u"UN", u"deux", u"trois"}, {}},
      {"German added with its name", [&] { return Strings.NewString(H, &id, "de-DE", u"Deutsch", u"vier", nullptr); },
       {u"ONE", u"deux-en", u"-", u"-", u"-"}, {u"UN", u"deux", u"trois", u"-", u"-"},
       {u"-", u"-", u"-", u"vier", u"Deutsch"}},
      {"the reserved English id filled", [&] { return Strings.SetString(H, 3, "en-US", u"three", nullptr); },
       {u"ONE", u"deux-en", u"three", u"-", u"-"}, {u"UN", u"deux", u"trois", u"-", u"-"},
       {u"-", u"-", u"-", u"vier", u"Deutsch"}},
  };
  auto check = [&](const char* lang, const std::vector<std::u16string>& want, const char* what) {
    for (size_t i = 0; i < want.size(); ++i) {
      std::u16string t;
      EFI_STATUS s = Get(lang, (EFI_STRING_ID)(i + 1), &t);
      if (want[i] == u"-") {
        EXPECT_EQ(s, EFI_NOT_FOUND) << what << " " << lang << " " << i + 1;
      } else {
        EXPECT_EQ(s, EFI_SUCCESS) << what << " " << lang << " " << i + 1;
        EXPECT_EQ(t, want[i]) << what << " " << lang << " " << i + 1;
      }
    }
    std::u16string t;
    EXPECT_EQ(Get(lang, (EFI_STRING_ID)(want.size() + 1), &t), EFI_NOT_FOUND) << what << " " << lang << ": past the ids";
  };
  for (const Step& step : steps) {
    ASSERT_EQ(step.Write(), EFI_SUCCESS) << step.What;
    check("en-US", step.English, step.What);
    check("fr-FR", step.French, step.What);
    if (!step.German.empty()) check("de-DE", step.German, step.What);

    // The export: the size asked for is the size written, every package
    // header there states its length, the notification saw the same
    // lengths, and the list is one the database takes again.
    gExportedLengths.clear();
    UINTN size = 0;
    ASSERT_EQ(Db.ExportPackageLists(H, &size, nullptr), EFI_BUFFER_TOO_SMALL) << step.What;
    Bytes exported(size + 16, 0xEE);
    UINTN written = exported.size();
    ASSERT_EQ(Db.ExportPackageLists(H, &written, (EFI_HII_PACKAGE_LIST_HEADER*)exported.data()), EFI_SUCCESS);
    EXPECT_EQ(written, size) << step.What;
    EXPECT_EQ(exported[size], 0xEE) << step.What << ": nothing written past the size";
    exported.resize(size);
    EXPECT_EQ(Rd32(exported.data() + 16), size) << step.What;
    PackageList list;
    ASSERT_EQ(PackageList::Parse(exported.data(), exported.size(), &list), EFI_SUCCESS) << step.What;
    std::vector<uint32_t> stringLengths;
    for (const HiiPackage& p : list.Packages)
      if (p.Type() == EFI_HII_PACKAGE_STRINGS) stringLengths.push_back((uint32_t)p.Bytes().size());
    EXPECT_EQ(gExportedLengths, stringLengths) << step.What;
    ASSERT_GE(list.Packages.size(), 3u);
    EXPECT_EQ(list.Packages[1].Bytes(), forms) << step.What;
    for (const HiiPackage& p : list.Packages) {
      if (!p.Strings) continue;
      const std::vector<std::u16string>& want = p.Strings->Primary() == "en-US"   ? step.English
                                                : p.Strings->Primary() == "fr-FR" ? step.French
                                                                                  : step.German;
      for (size_t i = 0; i < want.size(); ++i) {
        std::u16string t;
        EFI_STATUS s = p.Strings->Get((EFI_STRING_ID)(i + 1), &t, nullptr);
        EXPECT_EQ(s, want[i] == u"-" ? EFI_NOT_FOUND : EFI_SUCCESS) << step.What << " exported " << i + 1;
        if (s == EFI_SUCCESS) {
          EXPECT_EQ(t, want[i]) << step.What << " exported " << i + 1;
        }
      }
    }
    UINTN handles = 0;
    EXPECT_EQ(Db.ListPackageLists(EFI_HII_PACKAGE_STRINGS, nullptr, &handles, nullptr), EFI_BUFFER_TOO_SMALL)
        << step.What << ": the list still holds string packages";
  }
  EXPECT_EQ(Languages(), "en-US;fr-FR;de-DE");
}

// A package may not pass the 24-bit length of a package header: the write
// that would is refused and changes nothing (its ids are not reserved in
// the other languages either); one that fills the package to the last
// byte is taken.
TEST_F(StringServiceTest, AWritePastAPackagesLengthIsRefusedAndChangesNothing) {
  // The duplicate (three bytes) leaves the package room for a last string
  // that fills it to the byte.
  Publish(PackageListBytes(TestGuid(1), {StringPackageBytes("en-US", Cat({Ucs2Block(u"a"), Duplicate(1)})),
                                         StringPackageBytes("fr-FR", Ucs2Block(u"b"))}));
  const std::u16string big((1u << 20) - 1, u'x');  // the longest string a caller may pass
  EFI_STRING_ID id = 0;
  for (int i = 0; i < 7; ++i) ASSERT_EQ(Strings.NewString(H, &id, "en-US", nullptr, big.c_str(), nullptr), EFI_SUCCESS);
  PackageListRecord* r = Db.Find(H);
  ASSERT_NE(r, nullptr);
  auto englishBytes = [&] { return r->List.Packages[0].Bytes().size(); };
  // A UCS-2 block: its type, the characters and the NUL.
  size_t fill = (EFI_HII_PACKAGE_MAX_LENGTH - englishBytes() - 3) / 2;
  ASSERT_LT(fill, big.size());
  ASSERT_EQ((EFI_HII_PACKAGE_MAX_LENGTH - englishBytes() - 3) % 2, 0u) << "the fixture fills the package exactly";
  size_t frenchCount = r->List.Packages[1].Strings->Count();
  UINTN exportSize = 0;
  ASSERT_EQ(Db.ExportPackageLists(H, &exportSize, nullptr), EFI_BUFFER_TOO_SMALL);

  std::u16string over(fill + 1, u'y');
  EXPECT_EQ(Strings.NewString(H, &id, "en-US", nullptr, over.c_str(), nullptr), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(r->List.Packages[1].Strings->Count(), frenchCount) << "no id reserved for the refused string";
  UINTN after = 0;
  EXPECT_EQ(Db.ExportPackageLists(H, &after, nullptr), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(after, exportSize);

  std::u16string exact(fill, u'z');
  ASSERT_EQ(Strings.NewString(H, &id, "en-US", nullptr, exact.c_str(), nullptr), EFI_SUCCESS);
  EXPECT_EQ(id, 10);
  EXPECT_EQ(englishBytes(), EFI_HII_PACKAGE_MAX_LENGTH);
  EXPECT_EQ(r->List.Packages[1].Strings->Count(), 10u);

  // Full: a longer text for a string is refused, one of the same length taken.
  EXPECT_EQ(Strings.SetString(H, 1, "en-US", u"ab", nullptr), EFI_OUT_OF_RESOURCES);
  std::u16string t;
  EXPECT_EQ(Get("en-US", 1, &t), EFI_SUCCESS);
  EXPECT_EQ(t, u"a");
  EXPECT_EQ(Strings.SetString(H, 1, "en-US", u"c", nullptr), EFI_SUCCESS);
  EXPECT_EQ(Get("en-US", 1, &t), EFI_SUCCESS);
  EXPECT_EQ(t, u"c");
  EXPECT_EQ(englishBytes(), EFI_HII_PACKAGE_MAX_LENGTH);
  // A font block would not fit either.
  alignas(8) uint8_t raw[64] = {};
  EFI_FONT_INFO* fi = (EFI_FONT_INFO*)raw;
  fi->FontSize = 19;
  std::memcpy(fi->FontName, u"f", sizeof(u"f"));
  EXPECT_EQ(Strings.SetString(H, 1, "en-US", u"c", fi), EFI_OUT_OF_RESOURCES);
  const StringFontRecord* font = (const StringFontRecord*)1;
  CHAR16 buf[4];
  UINTN size = sizeof buf;
  ASSERT_EQ(Strings.GetString("en-US", H, 1, buf, &size, &font), EFI_SUCCESS);
  EXPECT_EQ(font, nullptr);
  // The export of the full list is one the database takes again.
  ASSERT_NO_FATAL_FAILURE(Republish());
  EXPECT_EQ(Get("en-US", 10, &t), EFI_SUCCESS);
  EXPECT_EQ(t, exact);
}

}  // namespace
}  // namespace emu::hii
