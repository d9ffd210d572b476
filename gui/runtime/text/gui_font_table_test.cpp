// The font table: entries from the board's firmware volume (the CJK font
// file) or the built-in font, the lookup by GUID with its fall-back to the
// first entry, the three-entry limit and the typefaces given back.
#include "gui/runtime/text/gui_font_table.h"

#include "gui/runtime/text/testing/text_test_support.h"

namespace {

using texttest::Wide;

// Drives the table through its public functions on a fresh platform for each test, comparing
// returned pointers with the entries and data sizes with the known font files. The GUIDs here
// serve as keys that the first tests expect in no volume, and kDriverFile also names the file
// loaded from the board image. Teardown checks for leaks, so each test must release what it
// acquires outside the table.
constexpr EFI_GUID kDriverFile = {0x5B5C8C0A, 0x3E61, 0x4F2A, {0x9D, 0x0B, 0x6C, 0x1F, 0x0E, 0x2A, 0x7B, 0x41}};
constexpr EFI_GUID kOther = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
constexpr EFI_GUID kThird = {0x66666666, 0x7777, 0x8888, {0x99, 0x99, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}};

class GuiFontTableTest : public ::testing::Test {
 protected:
  // Runs before Session is destroyed, so the fonts are freed while the platform whose pool holds
  // them still exists.
  void TearDown() override { EXPECT_TRUE(texttest::FinishFonts()); }
  texttest::FontSession Session;
};

TEST_F(GuiFontTableTest, AnEmptyTableHasNoTypeface) {
  EXPECT_EQ(FindGuiFont(nullptr), nullptr);
  EXPECT_EQ(FindGuiFont(&kOther), nullptr);
  EXPECT_EQ(AddGuiFont(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(GuiFontTable.Count, 0);
}

TEST_F(GuiFontTableTest, FontsMissingFromTheVolumesAreTheBuiltInOne) {
  ASSERT_EQ(AddGuiFont(&kOther), EFI_SUCCESS);
  ASSERT_EQ(AddGuiFont(&kThird), EFI_SUCCESS);
  ASSERT_EQ(GuiFontTable.Count, 2);
  EXPECT_EQ(GuiFontTable.Entries[0].DataSize, gBuiltinFontSize);
  EXPECT_EQ(FindGuiFont(&kThird), GuiFontTable.Entries[1].Typeface);
  EXPECT_EQ(FindGuiFont(&kOther), GuiFontTable.Entries[0].Typeface);
  EXPECT_EQ(FindGuiFont(&kDriverFile), GuiFontTable.Entries[0].Typeface) << "no match: the first entry";
  EXPECT_EQ(FindGuiFont(nullptr), GuiFontTable.Entries[0].Typeface);
  ASSERT_EQ(AddGuiFont(&kDriverFile), EFI_SUCCESS);
  // The refusal comes from the full table, not from the repeated GUID.
  EXPECT_EQ(AddGuiFont(&kDriverFile), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(GuiFontTable.Count, kGuiFontTableSize);
  ClearGuiFontTable();
  EXPECT_EQ(GuiFontTable.Count, 0);
  // Each of the three entries had its own typeface, so zero shows that clearing released them all.
  EXPECT_EQ(GfxTypeface::LiveCount(), 0u);
}

TEST_F(GuiFontTableTest, TheBoardVolumeCarriesTheCjkFont) {
  std::vector<uint8_t> Fd = texttest::ReadFileBytes(std::string(VELK_BINARY_DIR) + "/boards/reference/reference.fd");
  ASSERT_FALSE(Fd.empty()) << "reference.fd not built";
  ASSERT_TRUE(Session.Platform->LoadDriverFile(Fd, kDriverFile));
  ASSERT_EQ(AddGuiFont(&gGuiFallbackFontFileGuid), EFI_SUCCESS);
  std::vector<uint8_t> Installed = texttest::ReadFileBytes(texttest::kFallbackFontPath);
  // AddGuiFont would also succeed with the built-in font; the size shows that the volume's file
  // was used.
  EXPECT_EQ(GuiFontTable.Entries[0].DataSize, Installed.size());
  GfxTextPaint Paint;
  Paint.SetTypeface(FindGuiFont(&gGuiFallbackFontFileGuid));
  std::u16string Text = u"日本語";
  // Two full 12-pixel cells make 24, so a larger width needs an advance from the third ideograph
  // too.
  EXPECT_GT(MeasureText(Wide(Text), Wide(Text) + Text.size(), &Paint), 24) << "three ideographs at 12 pixels";
  GfxGlyphCache* Cache = GfxGlyphCache::Acquire(Paint.Typeface(), 12);
  ASSERT_NE(Cache, nullptr);
  GfxGlyphMetrics M;
  // 0x65E5 is the first character of Text. Glyph index 0 is a font's missing-glyph entry, hence
  // the check for another value.
  ASSERT_TRUE(Cache->GetMetrics(0x65E5, &M));
  EXPECT_NE(M.GlyphIndex, 0u) << "the ideograph is in the font";
  // The cache and the paint let go here, because teardown fails on typefaces or glyph caches still
  // alive.
  Cache->Release();
  Paint.Reset();
}

TEST_F(GuiFontTableTest, LoadsFontFilesThroughTheFileStreams) {
  EXPECT_EQ(LoadTypefaceFile("no-such-font.ttf"), nullptr);
  EXPECT_EQ(LoadTypefaceFile(nullptr), nullptr);
  ASSERT_EQ(AddGuiFont(&kOther), EFI_SUCCESS);  // registers the built-in file
  GfxTypeface* Face = LoadTypefaceFile("DroidSans.ttf");
  ASSERT_NE(Face, nullptr);
  EXPECT_EQ(Face->DataSize(), gBuiltinFontSize);
  // This reference belongs to the test and not to the table, so clearing the table would not free
  // it.
  Face->Release();
}

}  // namespace
