// The engine's language list from "PlatformLangCodes", "PlatformLang" and
// the fall-back, with the names from the engine's own string package.
#include "engine/boot/platform_languages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/hii/hii_test_util.h"
#include "emu/testing/driver_test_platform.h"
#include "engine/core/hii_languages.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"

namespace {

namespace ht = emu::hii::test;

// Each test sets the language variables on an emulated platform, runs the loader and compares the
// global list it leaves with the expected codes and names. A package with English and French
// strings is registered before each test body, because display names come from string 1 of the
// engine's package. Variables keep their values between loads inside one test, so later steps
// build on earlier ones. Teardown frees the list while the platform is still alive.
constexpr UINT32 kVolatile = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// A null pointer reads as an empty string, so a missing name fails a comparison instead of
// crashing the test.
std::u16string Text(const CHAR16* s) {
  std::u16string out;
  while (s != nullptr && *s != 0) out += (char16_t)*s++;
  return out;
}

class PlatformLanguagesTest : public ::testing::Test {
 protected:
  emu::DriverTestPlatform Platform;
  ht::Bytes List;

  void SetUp() override {
    // The engine's package: string 1 is the language's own name.
    List = ht::PackageListBytes(ht::TestGuid(21), {ht::StringPackageBytes("en-US", ht::Ucs2Strings({u"English"})),
                                                   ht::StringPackageBytes("fr-FR", ht::Ucs2Strings({u"Francais"}))});
    EFI_HII_DATABASE_PROTOCOL* db = &Platform.hii().DatabaseProtocol;
    // The handle goes into the global EngineHiiHandle, which the name test also passes to
    // HiiFetchString.
    ASSERT_EQ(db->NewPackageList(db, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(List.data()), nullptr,
                                 &EngineHiiHandle),
              EFI_SUCCESS);
  }
  void TearDown() override {
    // Platform is a member and outlives this body, so the list is released before the platform is
    // destroyed. Clearing the handle afterwards keeps the next test from starting with one that
    // belongs to a destroyed database.
    FreePlatformLanguages();
    ReleasePlatformLangCached();
    EngineHiiHandle = nullptr;
  }
  void SetAscii(const std::u16string& name, const std::string& value) {
    std::vector<uint8_t> data(value.begin(), value.end());
    // The terminator is part of the stored data, so "fr-FR" becomes a 6-byte variable.
    data.push_back(0);
    ASSERT_EQ(Platform.SetVariable(name, gEfiGlobalVariableGuid, kVolatile, data), EFI_SUCCESS);
  }
  std::vector<std::string> Codes() {
    std::vector<std::string> out;
    for (UINTN i = 0; i < EngineLanguageCount; i++) {
      out.push_back(EngineLanguageList[i].AsciiCode);
      // The ASCII code is widened character by character and compared, so every caller also checks
      // that both forms of each entry's code agree.
      EXPECT_EQ(Text(EngineLanguageList[i].WideCode), std::u16string(out.back().begin(), out.back().end()));
    }
    return out;
  }
};

TEST_F(PlatformLanguagesTest, CodesAreSplitAtSeparatorsAndRunsOfThem) {
  struct Case {
    const char* Codes;
    std::vector<std::string> Want;
  } cases[] = {
      {"en-US;fr-FR", {"en-US", "fr-FR"}},
      {"en-US;;fr-FR", {"en-US", "fr-FR"}},
      {";en-US;fr-FR;", {"en-US", "fr-FR"}},
      {"de-DE", {"de-DE"}},
      {"en-US;;;ja-JP;ko-KR", {"en-US", "ja-JP", "ko-KR"}},
  };
  for (const Case& c : cases) {
    // Each case overwrites the variable and loads again without freeing first, so an entry left
    // over from the previous case would show up in the comparison.
    SetAscii(u"PlatformLangCodes", c.Codes);
    LoadPlatformLanguages();
    EXPECT_EQ(Codes(), c.Want) << c.Codes;
  }
}

TEST_F(PlatformLanguagesTest, FallsBackToPlatformLangThenEnglish) {
  LoadPlatformLanguages();
  EXPECT_EQ(Codes(), std::vector<std::string>{"en-US"}) << "neither variable";
  SetAscii(u"PlatformLang", "fr-FR");
  LoadPlatformLanguages();
  EXPECT_EQ(Codes(), std::vector<std::string>{"fr-FR"});
  // PlatformLang still holds "fr-FR" from the step before. A list that yields no code must
  // therefore give that language, not the "en-US" used when both variables are absent.
  SetAscii(u"PlatformLangCodes", ";;");
  LoadPlatformLanguages();
  EXPECT_EQ(Codes(), std::vector<std::string>{"fr-FR"}) << "a list of separators only counts as empty";
}

TEST_F(PlatformLanguagesTest, EachEntryNamesItsLanguageInEveryLanguage) {
  SetAscii(u"PlatformLang", "en-US");
  SetAscii(u"PlatformLangCodes", "en-US;fr-FR");
  LoadPlatformLanguages();
  // Stops the test here if the count is wrong, since the lines below index entries 0 and 1.
  ASSERT_EQ(EngineLanguageCount, 2u);
  EXPECT_EQ(Text(EngineLanguageList[0].DisplayName), u"English");
  EXPECT_EQ(Text(EngineLanguageList[1].DisplayName), u"Francais");
  // The French name's id holds "Francais" in English as well, so a list of
  // languages reads the same whatever the platform language.
  EFI_STRING_ID id = EngineLanguageList[1].NameId;
  ASSERT_NE(id, 0xFFFF);
  for (const CHAR16* language : {u"en-US", u"fr-FR"}) {
    // The fetched string is a pool allocation owned by the caller, hence the PoolFree in each
    // round.
    CHAR16* name = HiiFetchString(EngineHiiHandle, id, language);
    EXPECT_TRUE(Text(name) == u"Francais") << (language[0] == u'e' ? "en-US" : "fr-FR");
    PoolFree(name);
  }
  // A second load replaces the list; the old entries are released.
  SetAscii(u"PlatformLangCodes", "fr-FR");
  LoadPlatformLanguages();
  EXPECT_EQ(Codes(), std::vector<std::string>{"fr-FR"});
}

}  // namespace
