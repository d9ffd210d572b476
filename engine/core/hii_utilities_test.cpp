// Tests of the HII layer against the host platform's HII protocols: string
// fetches through their language fall-backs, the platform-language caches,
// the language matcher, string storage in one and in every language, glyph
// widths and their cache, rendering and the protocol lookups.
#include "engine/core/hii_utilities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/fv/image/fv_test_fixture.h"
#include "emu/hii/hii_test_util.h"
#include "emu/testing/driver_test_platform.h"
#include "engine/core/engine_language_list.h"
#include "engine/core/hii_languages.h"
#include "engine/core/hii_protocols.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"

namespace {

namespace ht = emu::hii::test;

// Base GUID of the test package lists; AddList replaces its last byte with the list's index. The
// last test also uses it as the name of a firmware file that no volume holds.
constexpr EFI_GUID kListGuid = {0x4E5A5D3E, 0x51B2, 0x4D3A, {0x9F, 0x10, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
// One attribute set for every write of "PlatformLang": UEFI refuses a SetVariable that changes the
// attributes of an existing variable.
constexpr UINT32 kLangAttr = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// GoogleTest builds a new fixture, and so a new Platform, for each test, while the caches of the
// HII layer are globals that outlive it. A test that left them filled would hand its language and
// glyph widths to the next one.
class HiiUtilitiesTest : public ::testing::Test {
 protected:
  emu::DriverTestPlatform Platform;

  // Runs before the members are destroyed, so the caches are released while Platform still exists.
  void TearDown() override {
    ReleasePlatformLangCached();
    HiiReleaseGlyphWidthCache();
  }

  // Registers a package list of one string package per language.
  EFI_HII_HANDLE AddList(const std::vector<std::pair<std::string, std::vector<std::u16string>>>& Packages) {
    // The list starts empty: the packages are gathered in Body first, and the header is put in
    // front of them once they are complete.
    ht::Bytes List = ht::Cat({});
    ht::Bytes Body;
    for (const auto& [Language, Strings] : Packages) {
      // A string's id follows from its position in its package, counted from 1, so {"Hello", "Only
      // English"} gives ids 1 and 2. Packages may differ in length, which is how a test makes a
      // string that one language lacks.
      ht::Bytes Package = ht::StringPackageBytes(Language, ht::Ucs2Strings(Strings));
      Body.insert(Body.end(), Package.begin(), Package.end());
    }
    // The end package closes the list and has to follow the last string package.
    ht::Bytes End = ht::EndPackage();
    Body.insert(Body.end(), End.begin(), End.end());
    // Growing the empty list to the header's size also zeroes the header before its fields are
    // set.
    List.resize(sizeof(EFI_HII_PACKAGE_LIST_HEADER));
    auto* Header = reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(List.data());
    Header->PackageListGuid = kListGuid;
    // Lists has not grown yet, so the first list of a test gets 0 here and the second gets 1.
    Header->PackageListGuid.Data4[7] = (UINT8)Lists.size();  // one GUID per list
    List.insert(List.end(), Body.begin(), Body.end());
    // The length covers the header, the packages and the end package, so it is known only now. The
    // pointer is taken from List again because the insert may have moved the bytes, which leaves
    // Header dangling.
    reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(List.data())->PackageLength = (UINT32)List.size();
    Lists.push_back(List);
    EFI_HII_HANDLE Handle = nullptr;
    EFI_HII_DATABASE_PROTOCOL* Db = &Platform.hii().DatabaseProtocol;
    // EXPECT rather than ASSERT: an ASSERT returns without a value, which a function that returns
    // a handle does not allow.
    EXPECT_EQ(Db->NewPackageList(Db, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(Lists.back().data()), nullptr,
                                 &Handle),
              EFI_SUCCESS);
    return Handle;
  }

  // Writes the variable with its closing NUL but leaves the caches alone. Once a fetch has filled
  // them, a test must call RefreshPlatformLangCache to make HiiFetchString see the new value.
  void SetPlatformLang(const std::string& Language) {
    std::vector<uint8_t> Data(Language.begin(), Language.end());
    Data.push_back(0);
    ASSERT_EQ(Platform.SetVariable(u"PlatformLang", gEfiGlobalVariableGuid, kLangAttr, Data), EFI_SUCCESS);
  }

  std::u16string Fetch(EFI_HII_HANDLE Handle, EFI_STRING_ID Id, const CHAR16* Language = nullptr) {
    CHAR16* Text = HiiFetchString(Handle, Id, Language);
    if (Text == nullptr) return u"<none>";
    std::u16string Out(Text);
    // HiiFetchString hands over a new pool copy, which is released only after Out has taken the
    // text.
    FreePoolAndClear(&Text);
    return Out;
  }

  // The bytes of each registered list; the count also supplies the GUID byte of the next list.
  std::vector<ht::Bytes> Lists;
};

// Cuts each UTF-16 unit down to one char, which keeps the text only for ASCII. The expectations
// are therefore plain ASCII strings.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Id 2 exists in English and German but not in French, which separates the steps: with "fr-FR" it
// comes back in English, and German appears only when it is asked for by name. The long tag has 43
// characters and needs 44 bytes with its NUL, more than the 40 of the cache, so the default
// language is used.
TEST_F(HiiUtilitiesTest, FetchFollowsTheLanguageFallBacks) {
  EFI_HII_HANDLE Full = AddList({{"en-US", {u"Hello", u"Only English"}},
                                 {"fr-FR", {u"Bonjour"}},
                                 {"de-DE", {u"Hallo", u"Nur Deutsch"}}});
  // Without an English package the fall-back to the default language finds nothing by name, so
  // this list shows what is used in its place.
  EFI_HII_HANDLE NoEnglish = AddList({{"fr-FR", {u"Oui"}}, {"de-DE", {u"Ja"}}});
  struct Case {
    const char* Name;
    const char* PlatformLang;  // null: the variable is missing
    EFI_HII_HANDLE Handle;
    EFI_STRING_ID Id;
    const CHAR16* Language;
    const char* Expected;
  } cases[] = {
      {"platform language", "fr-FR", Full, 1, nullptr, "Bonjour"},
      {"platform language lacking in the list", "ja-JP", Full, 1, nullptr, "Hello"},
      {"prefix of a listed language", "de", Full, 1, nullptr, "Hallo"},
      {"string missing in the platform language", "fr-FR", Full, 2, nullptr, "Only English"},
      {"explicit language", "fr-FR", Full, 2, u"de-DE", "Nur Deutsch"},
      {"no English: the list's first language", "ja-JP", NoEnglish, 1, nullptr, "Oui"},
      {"unknown id", "en-US", Full, 9, nullptr, "<none>"},
      {"no PlatformLang", nullptr, Full, 1, nullptr, "<none>"},
      {"no PlatformLang, explicit language", nullptr, Full, 1, u"fr-FR", "Bonjour"},
      {"a tag too long for the cache: the default language", "xx-this-tag-is-far-too-long-for-forty-bytes",
       Full, 1, nullptr, "Hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.PlatformLang != nullptr) {
      SetPlatformLang(c.PlatformLang);
    } else {
      // Writing no data deletes the variable. The status is not checked because two rows in a row
      // do this, and the second finds nothing left to delete.
      Platform.SetVariable(u"PlatformLang", gEfiGlobalVariableGuid, kLangAttr, {});
    }
    // The cache still holds the previous row's language. The result is ignored since it is false
    // for the rows without the variable.
    RefreshPlatformLangCache();
    EXPECT_EQ(Narrow(Fetch(c.Handle, c.Id, c.Language)), c.Expected);
  }
}

TEST_F(HiiUtilitiesTest, TheEngineHandleAliasAndAMissingHandle) {
  SetPlatformLang("en-US");
  // The alias is resolved through this global at the time of the fetch, so it has to be set first.
  // Setting it back to null below tests the unregistered state and also leaves no handle behind
  // for later tests.
  EngineHiiHandle = AddList({{"en-US", {u"Engine text"}}});
  EXPECT_EQ(Narrow(Fetch(reinterpret_cast<EFI_HII_HANDLE>(kEngineHiiHandleAlias), 1)), "Engine text");
  EngineHiiHandle = nullptr;
  EXPECT_EQ(Narrow(Fetch(reinterpret_cast<EFI_HII_HANDLE>(kEngineHiiHandleAlias), 1)), "<none>");
  EXPECT_EQ(Narrow(Fetch(nullptr, 1)), "<none>");
}

// No refresh comes before the first fetch, so that fetch itself has to load "fr-FR". This holds
// only if the cache is empty when the test starts.
TEST_F(HiiUtilitiesTest, ThePlatformLanguageCacheKeepsTheFirstValueUntilRefreshed) {
  EFI_HII_HANDLE Handle = AddList({{"en-US", {u"Hello"}}, {"fr-FR", {u"Bonjour"}}});
  SetPlatformLang("fr-FR");
  EXPECT_EQ(Narrow(Fetch(Handle, 1)), "Bonjour");
  EXPECT_STREQ(gPlatformLangCache, "fr-FR");
  SetPlatformLang("en-US");
  EXPECT_EQ(Narrow(Fetch(Handle, 1)), "Bonjour") << "the cache is not read again by itself";
  EXPECT_TRUE(RefreshPlatformLangCache());
  EXPECT_EQ(Narrow(Fetch(Handle, 1)), "Hello");
}

TEST_F(HiiUtilitiesTest, TheCacheHoldsOnlyAWholeTagThatFits) {
  struct Case {
    // The raw bytes of the variable, written without SetPlatformLang because that would append a
    // NUL. With 40 bytes of cache, 39 letters plus the NUL just fit and 40 letters do not.
    std::vector<uint8_t> Value;
    const char* Cached;
  } cases[] = {
      {{'e', 'n', '-', 'U', 'S', 0}, "en-US"},
      {{'f', 'r'}, "fr"},  // no NUL stored: the tag still fits with one
      {std::vector<uint8_t>(39, 'a'), "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
      {std::vector<uint8_t>(40, 'a'), ""},  // no room for the NUL
      {std::vector<uint8_t>(300, 'b'), ""},
      {{0, 'x'}, ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Platform.SetVariable(u"PlatformLang", gEfiGlobalVariableGuid, kLangAttr, c.Value), EFI_SUCCESS);
    // True even for the values that do not fit: the result tells whether the variable exists, not
    // whether the cache holds a tag.
    EXPECT_TRUE(RefreshPlatformLangCache());
    // The length is bounded by the cache size, so a cache without a NUL would fail the comparison
    // instead of being read past its end.
    EXPECT_EQ(std::string(gPlatformLangCache, strnlen(gPlatformLangCache, kPlatformLangCacheSize)), c.Cached);
    EXPECT_EQ(gPlatformLangCache[kPlatformLangCacheSize - 1], 0);
  }
  // Deletes the variable; the refresh must then also clear what the cache held before.
  Platform.SetVariable(u"PlatformLang", gEfiGlobalVariableGuid, kLangAttr, {});
  EXPECT_FALSE(RefreshPlatformLangCache());
  EXPECT_EQ(gPlatformLangCache[0], 0);
}

TEST_F(HiiUtilitiesTest, ReadStringPrefersThePlatformLanguageThenEnglishThenTheFirst) {
  EFI_HII_HANDLE WithEnglish = AddList({{"de-DE", {u"Hallo"}}, {"en-US", {u"Hello"}}});
  EFI_HII_HANDLE WithoutEnglish = AddList({{"de-DE", {u"Hallo"}}, {"fr-FR", {u"Bonjour"}}});
  SetPlatformLang("ja-JP");
  struct Case {
    EFI_HII_HANDLE Handle;
    const char* Expected;
  } cases[] = {{WithEnglish, "Hello"}, {WithoutEnglish, "Hallo"}};
  for (const Case& c : cases) {
    CHAR16 Buffer[32];
    // Size counts bytes, and two bytes hold only the NUL. The call must therefore refuse and
    // report the full need: for "Hello" that is (5 + 1) * 2 = 12.
    UINTN Size = 2;
    ASSERT_EQ(HiiReadString(c.Handle, 1, Buffer, &Size), EFI_BUFFER_TOO_SMALL);
    EXPECT_EQ(Size, (std::strlen(c.Expected) + 1) * 2);
    // Size is both input and output, so the whole buffer size is set again before each read.
    Size = sizeof(Buffer);
    ASSERT_EQ(HiiReadString(c.Handle, 1, Buffer, &Size), EFI_SUCCESS);
    EXPECT_EQ(Narrow(Buffer), c.Expected);
  }
  // No refresh follows this write, unlike in the tests of HiiFetchString, because HiiReadString
  // does not go through the cache.
  SetPlatformLang("fr-FR");
  CHAR16 Buffer[32];
  UINTN Size = sizeof(Buffer);
  ASSERT_EQ(HiiReadString(WithoutEnglish, 1, Buffer, &Size), EFI_SUCCESS);
  EXPECT_EQ(Narrow(Buffer), "Bonjour") << "HiiReadString reads PlatformLang on every call";
  Size = sizeof(Buffer);
  ASSERT_EQ(HiiReadStringLang(WithoutEnglish, 1, "de-DE", Buffer, &Size), EFI_SUCCESS);
  EXPECT_EQ(Narrow(Buffer), "Hallo");
  Size = sizeof(Buffer);
  EXPECT_EQ(HiiReadString(reinterpret_cast<EFI_HII_HANDLE>(0x1234), 1, Buffer, &Size), EFI_NOT_FOUND);
}

// A candidate matches a listed code when it is equal, when it is a prefix ("fr", even "e"), or
// when the parts before the hyphen agree ("en-GB" with "en-US"). Candidates are tried in order, so
// "de-DE" finds nothing and "en-US" after it decides.
TEST_F(HiiUtilitiesTest, MatchBestLanguageTable) {
  struct Case {
    const char* Supported;
    // A null entry is skipped and does not end the list, since the count is passed separately.
    std::vector<const char*> Candidates;
    const char* Expected;  // null: none
  } cases[] = {
      {"en-US;fr-FR", {"fr"}, "fr-FR"},
      {"en-US;fr-FR", {"de-DE", "en-US"}, "en-US"},
      {"en-US;fr-FR", {"en-GB"}, "en-US"},
      {"en;fr", {"en-US"}, "en"},
      {"en-US;en-GB", {"en-AU"}, "en-GB"},  // a later hyphen match replaces an earlier one
      {"en-GB;en", {"en"}, "en-GB"},        // a whole match ends the search at once
      {"en-US;fr-FR", {"de-DE"}, nullptr},
      {"en-US;fr-FR", {"e"}, "en-US"},
      {"", {"en-US"}, nullptr},
      {"zh-Hant;zh-Hans", {nullptr, "zh-Hans"}, "zh-Hans"},
      {"en-US", {"ja-JP", "x"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Supported);
    CHAR8* Best = MatchBestLanguageList(c.Supported, c.Candidates.data(), c.Candidates.size());
    if (c.Expected == nullptr) {
      EXPECT_EQ(Best, nullptr);
    } else {
      ASSERT_NE(Best, nullptr);
      EXPECT_STREQ(Best, c.Expected);
    }
    FreePoolAndClear(&Best);
  }
  // The null pointer ends the variadic list. The cast matters because a bare 0 would be passed as
  // an int, which may be narrower than the pointer the callee reads.
  CHAR8* Variadic = MatchBestLanguage("en-US;fr-FR", "de-DE", "fr", static_cast<const CHAR8*>(nullptr));
  ASSERT_NE(Variadic, nullptr);
  EXPECT_STREQ(Variadic, "fr-FR");
  FreePoolAndClear(&Variadic);
}

// Every code of a list in order, empty ones included, and nothing read past
// the list's end.
TEST(LanguageListWalk, StepsThroughEveryCodeOfTheList) {
  struct Case {
    const char* List;
    std::vector<std::string> Codes;
  } cases[] = {
      {"", {}},
      {"en-US", {"en-US"}},
      {"en-US;fr-FR;de", {"en-US", "fr-FR", "de"}},
      {"en;", {"en"}},
      {";en", {"", "en"}},
      {"en;;fr", {"en", "", "fr"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.List);
    std::vector<std::string> codes;
    const CHAR8* End = c.List + std::string(c.List).size();
    // The bound on the count lets a faulty walk collect at most one code too many, so it ends in a
    // failed comparison and not in an endless loop. In ";en" the first entry starts at the
    // separator, which is not NUL, and so yields an empty code.
    for (const CHAR8* Entry = c.List; *Entry != 0 && codes.size() <= c.Codes.size(); Entry = NextLanguageCode(Entry)) {
      UINTN Length = LanguageCodeLength(Entry);
      // A code may reach up to the list's NUL but not beyond it.
      ASSERT_LE(Entry + Length, End);
      codes.emplace_back(Entry, Length);
    }
    EXPECT_EQ(codes, c.Codes);
  }
}

TEST_F(HiiUtilitiesTest, StoreStringAddsOrReplacesInTheBestLanguage) {
  SetPlatformLang("en-US");
  EFI_HII_HANDLE Handle = AddList({{"en-US", {u"One"}}, {"fr-FR", {u"Un"}}});
  // Id 0 asks for a new string, and "fr" is resolved to the list's "fr-FR", under which the text
  // is then found.
  EFI_STRING_ID Id = HiiStoreString(Handle, 0, u"fr", u"Deux");
  ASSERT_NE(Id, 0xFFFF);
  EXPECT_NE(Id, 1);
  EXPECT_EQ(Narrow(Fetch(Handle, Id, u"fr-FR")), "Deux");
  // A non-zero id replaces the text in the matched language only; the French text of the same id
  // stays "Un".
  EXPECT_EQ(HiiStoreString(Handle, 1, u"en-US", u"First"), 1);
  EXPECT_EQ(Narrow(Fetch(Handle, 1)), "First");
  EXPECT_EQ(Narrow(Fetch(Handle, 1, u"fr-FR")), "Un");
  // A handle the database does not know has no language list, so there is nothing to match
  // against.
  EXPECT_EQ(HiiStoreString(reinterpret_cast<EFI_HII_HANDLE>(0x4321), 0, u"en-US", u"x"), 0xFFFF);
  EXPECT_EQ(HiiStoreString(Handle, 0, u"ja-JP", u"x"), 0xFFFF) << "no language of the list matches";
  EXPECT_EQ(HiiStoreString(Handle, 0, u"en-US", nullptr), 0xFFFF);
}

TEST_F(HiiUtilitiesTest, StringsInEveryLanguage) {
  SetPlatformLang("en-US");
  EFI_HII_HANDLE Handle = AddList({{"en-US", {u"A"}}, {"fr-FR", {u"B"}}, {"de-DE", {u"C"}}});
  const CHAR16* One[] = {u"en-US"};
  // With one language the new string needs no further call for the others; the cases below must
  // keep one id across several languages.
  EFI_STRING_ID Single = AddStringInLanguages(Handle, u"solo", One, 1);
  ASSERT_NE(Single, 0xFFFF);
  EXPECT_EQ(Narrow(Fetch(Handle, Single, u"en-US")), "solo");

  const CHAR16* Three[] = {u"en-US", u"fr-FR", u"de-DE"};
  EFI_STRING_ID All = AddStringInLanguages(Handle, u"everywhere", Three, 3);
  ASSERT_NE(All, 0xFFFF);
  for (const CHAR16* Language : Three) {
    EXPECT_EQ(Narrow(Fetch(Handle, All, Language)), "everywhere");
  }
  // A language the list lacks refuses both the id and a new one: the first id.
  const CHAR16* WithUnknown[] = {u"en-US", u"ja-JP"};
  EFI_STRING_ID Partial = AddStringInLanguages(Handle, u"partial", WithUnknown, 2);
  ASSERT_NE(Partial, 0xFFFF);
  EXPECT_EQ(Narrow(Fetch(Handle, Partial, u"en-US")), "partial");
  // Skipping the first element leaves only "ja-JP", so no language supplies an id and the call
  // fails as a whole.
  EXPECT_EQ(AddStringInLanguages(Handle, u"x", WithUnknown + 1, 1), 0xFFFF);

  // Through EngineLanguageList, and blanking in every language afterwards.
  LANGUAGE_ENTRY Entries[3] = {};
  // Only the wide code is filled in. The cast is needed because the field points to non-const
  // text, while Three holds literals.
  for (int i = 0; i < 3; i++) Entries[i].WideCode = const_cast<CHAR16*>(Three[i]);
  EngineLanguageList = Entries;
  EngineLanguageCount = 3;
  EFI_STRING_ID Secret = AddStringAllLanguages(Handle, u"s3cret");
  ASSERT_NE(Secret, 0xFFFF);
  EXPECT_EQ(Narrow(Fetch(Handle, Secret, u"de-DE")), "s3cret");
  BlankStringAllLanguages(Handle, Secret);
  for (const CHAR16* Language : Three) {
    EXPECT_EQ(Narrow(Fetch(Handle, Secret, Language)), "");
  }
  // Entries lives on this test's stack, so the globals must let go of it before the test returns.
  // The empty list then serves as the failing case.
  EngineLanguageList = nullptr;
  EngineLanguageCount = 0;
  EXPECT_EQ(AddStringAllLanguages(Handle, u"none"), 0xFFFF);
}

TEST_F(HiiUtilitiesTest, WriteStringSetsEveryLanguageOfTheList) {
  EFI_HII_HANDLE Handle = AddList({{"en-US", {u"A"}}, {"fr-FR", {u"B"}}});
  ASSERT_EQ(HiiWriteString(Handle, 1, u"Same"), EFI_SUCCESS);
  EXPECT_EQ(Narrow(Fetch(Handle, 1, u"en-US")), "Same");
  EXPECT_EQ(Narrow(Fetch(Handle, 1, u"fr-FR")), "Same");
  EXPECT_EQ(HiiWriteString(Handle, 7, u"x"), EFI_NOT_FOUND) << "the first failure is returned";
  CHAR8* Languages = HiiGetSupportedLanguages(Handle);
  ASSERT_NE(Languages, nullptr);
  EXPECT_STREQ(Languages, "en-US;fr-FR");
  FreePoolAndClear(&Languages);
}

// Counts the calls that reach the font protocol, which makes the effect of the width cache
// visible.
UINTN gGlyphAsks = 0;
// The platform's own function; it has to be saved before the counting one takes its place, since
// that one forwards to it.
EFI_HII_GET_GLYPH gRealGetGlyph = nullptr;
EFI_STATUS EFIAPI CountingGetGlyph(const EFI_HII_FONT_PROTOCOL* This, CHAR16 Char, const EFI_FONT_DISPLAY_INFO* Info,
                                   EFI_IMAGE_OUTPUT** Blt, UINTN* Baseline) {
  gGlyphAsks++;
  return gRealGetGlyph(This, Char, Info, Blt, Baseline);
}

TEST_F(HiiUtilitiesTest, CellWidthMeasuresEachCharacterOnceAndMissingGlyphsAsSpaces) {
  // Starts from an empty cache, because widths kept from earlier would lower the count of calls.
  HiiReleaseGlyphWidthCache();
  gRealGetGlyph = Platform.hii().FontProtocol.GetGlyph;
  Platform.hii().FontProtocol.GetGlyph = &CountingGetGlyph;
  gGlyphAsks = 0;
  // Four glyphs of 8 pixels are 32 pixels, which is 4 cells and a result of 4 * 19 = 76. The
  // repeated "a" counts again in the width but not in the calls.
  EXPECT_EQ(HiiStringCellWidth(u"abca"), (32u / 8) * 19);
  EXPECT_EQ(gGlyphAsks, 3u) << "three distinct characters";
  EXPECT_EQ(HiiStringCellWidth(u"abca"), (32u / 8) * 19);
  EXPECT_EQ(gGlyphAsks, 3u) << "the second measurement asks nothing";
  EXPECT_EQ(HiiStringCellWidth(u"\xFFFF"), HiiStringCellWidth(u" ")) << "no glyph: the width of a space";
  EXPECT_EQ(HiiStringCellWidth(u""), 0u);
  EXPECT_EQ(HiiStringCellWidth(nullptr), 0u);
  // Puts the platform's function back, then drops the widths measured through the counting one.
  Platform.hii().FontProtocol.GetGlyph = gRealGetGlyph;
  HiiReleaseGlyphWidthCache();
}

TEST_F(HiiUtilitiesTest, RenderStringGivesABitmapOfTheFirstRow) {
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL White = {0xFF, 0xFF, 0xFF, 0};
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL Blue = {0x80, 0, 0, 0};
  UINTN Width = 0;
  UINTN Size = 0;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Bitmap = nullptr;
  ASSERT_EQ(HiiRenderString(u"Hi", White, Blue, &Width, &Bitmap, &Size), EFI_SUCCESS);
  ASSERT_NE(Bitmap, nullptr);
  // Two narrow glyphs of 8 pixels each. Size is the same number because it is the row width in
  // pixels, not the byte size of the bitmap.
  EXPECT_EQ(Width, 16u);
  EXPECT_EQ(Size, Width);
  bool SawWhite = false;
  bool SawBlue = false;
  // A text row is 19 pixels high, so this covers 16 * 19 = 304 pixels. Which pixels are set
  // depends on the font, hence the test only asks that both colours occur.
  for (UINTN i = 0; i < Width * 19; i++) {
    SawWhite |= Bitmap[i].Red == 0xFF && Bitmap[i].Blue == 0xFF;
    SawBlue |= Bitmap[i].Blue == 0x80 && Bitmap[i].Red == 0;
  }
  EXPECT_TRUE(SawWhite);
  EXPECT_TRUE(SawBlue);
  FreePoolAndClear(&Bitmap);
  EXPECT_EQ(HiiRenderString(nullptr, White, Blue, &Width, &Bitmap, &Size), EFI_INVALID_PARAMETER);
}

TEST_F(HiiUtilitiesTest, ProtocolLookups) {
  EXPECT_EQ(HiiLocateProtocols(), EFI_SUCCESS);
  EXPECT_EQ(HiiStringProtocol(), &Platform.hii().StringProtocol);
  EXPECT_EQ(HiiFontProtocol(), &Platform.hii().FontProtocol);
  EXPECT_EQ(HiiDatabaseProtocol(), &Platform.hii().DatabaseProtocol);
  EXPECT_TRUE(HiiConfigRoutingFound());

  // Unicode collation: the second revision first, else the first.
  EFI_UNICODE_COLLATION_PROTOCOL First{};
  EFI_UNICODE_COLLATION_PROTOCOL Second{};
  EFI_UNICODE_COLLATION_PROTOCOL* Found = nullptr;
  EXPECT_EQ(UnicodeCollationLocate(nullptr), EFI_INVALID_PARAMETER);
  // Null makes the first install create a handle; the second install adds the other protocol to
  // that same handle.
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(Platform.bs()->InstallProtocolInterface(&Handle, GuidPtr(gEfiUnicodeCollationProtocolGuid),
                                                    EFI_NATIVE_INTERFACE, &First),
            EFI_SUCCESS);
  ASSERT_EQ(UnicodeCollationLocate(&Found), EFI_SUCCESS);
  EXPECT_EQ(Found, &First);
  // First stays installed, so finding Second afterwards shows the preference and not just the only
  // choice.
  ASSERT_EQ(Platform.bs()->InstallProtocolInterface(&Handle, GuidPtr(gEfiUnicodeCollation2ProtocolGuid),
                                                    EFI_NATIVE_INTERFACE, &Second),
            EFI_SUCCESS);
  ASSERT_EQ(UnicodeCollationLocate(&Found), EFI_SUCCESS);
  EXPECT_EQ(Found, &Second);
}

TEST_F(HiiUtilitiesTest, RawSectionComesFromTheFirstVolumeThatHasIt) {
  namespace tf = emu::testfv;
  // Holds a raw section, but under another file GUID, so the search has to compare the name and go
  // on to the next volume.
  tf::Volume Empty;
  Empty.Name = tf::MakeGuid(0xE1);
  Empty.Files.push_back(tf::File{tf::MakeGuid(2), EFI_FV_FILETYPE_FREEFORM, FFS_ATTRIB_CHECKSUM,
                                 tf::Stream({tf::Section(EFI_SECTION_RAW, tf::Text("other file"))})});
  tf::Volume WithFile;
  WithFile.Name = tf::MakeGuid(0xE2);
  // The user-interface section comes first on purpose: instance 0 counts raw sections only, so
  // "raw data" must be found behind it.
  WithFile.Files.push_back(tf::File{tf::MakeGuid(1), EFI_FV_FILETYPE_FREEFORM, FFS_ATTRIB_CHECKSUM,
                                    tf::Stream({tf::Section(EFI_SECTION_USER_INTERFACE, tf::Bytes{'n', 0, 0, 0}),
                                                tf::Section(EFI_SECTION_RAW, tf::Text("raw data"))})});
  EFI_HANDLE First = nullptr;
  EFI_HANDLE Second = nullptr;
  ASSERT_EQ(Platform.volumes().Publish(tf::Build(Empty), &First), EFI_SUCCESS);
  ASSERT_EQ(Platform.volumes().Publish(tf::Build(WithFile), &Second), EFI_SUCCESS);
  // Has to come from the pool because FvReadRawSection frees the array itself, whatever the
  // outcome; the test must not touch Handles after the call.
  auto* Handles = static_cast<EFI_HANDLE*>(PoolAlloc(3 * sizeof(EFI_HANDLE)));
  ASSERT_NE(Handles, nullptr);
  Handles[0] = Platform.image();  // no volume here: skipped
  Handles[1] = First;             // no such file: the next one is tried
  Handles[2] = Second;
  EFI_GUID File = tf::MakeGuid(1);
  VOID* Buffer = nullptr;
  UINTN Size = 0;
  ASSERT_EQ(FvReadRawSection(&File, &Buffer, &Size, 3, Handles), EFI_SUCCESS);
  ASSERT_NE(Buffer, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(Buffer), Size), "raw data");
  FreePoolAndClear(&Buffer);
}

TEST_F(HiiUtilitiesTest, RawSectionOfHandlesWithoutVolumesIsNotFound) {
  // Again a pool array that the call takes over, even though it finds nothing.
  auto* Handles = static_cast<EFI_HANDLE*>(PoolAlloc(sizeof(EFI_HANDLE)));
  ASSERT_NE(Handles, nullptr);
  Handles[0] = Platform.image();
  VOID* Buffer = nullptr;
  UINTN Size = 0;
  EXPECT_EQ(FvReadRawSection(&kListGuid, &Buffer, &Size, 1, Handles), EFI_NOT_FOUND);
  EXPECT_EQ(Buffer, nullptr);
  // No handles at all gives the same status as handles without a volume, and the array may then be
  // null.
  EXPECT_EQ(FvReadRawSection(&kListGuid, &Buffer, &Size, 0, nullptr), EFI_NOT_FOUND);
}

}  // namespace
