// Fixtures of the text tests: a fresh platform (the font engine's memory is
// its pool), the built-in font as a typeface in a text paint, the CJK
// fallback font when it is installed, exact 16.16 widths, and the check that
// every typeface and the font library are gone at the end.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "gui/gfx/gfx_font_library.h"
#include "gui/gfx/gfx_glyph_cache.h"
#include "gui/gfx/gfx_text.h"
#include "gui/gfx/gfx_text_paint.h"
#include "gui/runtime/text/gui_font_table.h"
#include "gui/runtime/text/text_measure.h"
#include "resources/fonts/builtin_font.h"

namespace texttest {

// Where Debian's fonts-droid-fallback puts the font the board's volume
// carries for CJK and Hangul text.
inline const char* kFallbackFontPath = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

inline std::vector<uint8_t> ReadFileBytes(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Frees the font table, the caches and the library; every typeface must
// have been released.
inline ::testing::AssertionResult FinishFonts() {
  ClearGuiFontTable();
  GfxGlyphCache::Purge();
  if (GfxTypeface::LiveCount() != 0) {
    return ::testing::AssertionFailure() << GfxTypeface::LiveCount() << " typefaces left";
  }
  if (GfxGlyphCache::CacheCount() != 0) {
    return ::testing::AssertionFailure() << GfxGlyphCache::CacheCount() << " glyph caches left";
  }
  if (!GfxShutdownFontLibrary()) {
    return ::testing::AssertionFailure() << "the font library did not shut down";
  }
  return ::testing::AssertionSuccess();
}

inline GfxTypeface* LoadBuiltinTypeface() { return GfxTypeface::CreateFromMemory(gBuiltinFontData, gBuiltinFontSize); }
inline GfxTypeface* LoadFallbackTypeface() {
  std::vector<uint8_t> Bytes = ReadFileBytes(kFallbackFontPath);
  return Bytes.empty() ? nullptr : GfxTypeface::CreateFromMemory(Bytes.data(), Bytes.size());
}

// A platform for the font engine (its memory is the platform's pool).
class FontSession {
 public:
  FontSession() : Platform(std::make_unique<emu::DriverTestPlatform>()) {}
  ~FontSession() { Platform.reset(); }

  GfxTypeface* LoadBuiltin() { return LoadBuiltinTypeface(); }
  GfxTypeface* LoadFallback() { return LoadFallbackTypeface(); }
  ::testing::AssertionResult Finish() { return FinishFonts(); }

  std::unique_ptr<emu::DriverTestPlatform> Platform;
};

class TextFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Session = std::make_unique<FontSession>();
    GfxTypeface* Face = Session->LoadBuiltin();
    ASSERT_NE(Face, nullptr);
    Paint.SetTypeface(Face);
    Face->Release();
    Paint.SetTextSize(20);
  }
  void TearDown() override {
    Paint.Reset();
    CjkPaint.Reset();
    EXPECT_TRUE(Session->Finish());
    Session.reset();
  }
  // The CJK paint at the same size; skips the test when the font is absent.
  bool UseCjk() {
    GfxTypeface* Face = Session->LoadFallback();
    if (Face == nullptr) {
      return false;
    }
    CjkPaint.SetTypeface(Face);
    Face->Release();
    CjkPaint.SetTextSize(20);
    return true;
  }
  // Exact width of Text in 16.16 with Which.
  int64_t Width16(const std::u16string& Text, const GfxTextPaint& Which) {
    GfxGlyphCache* Cache = GfxGlyphCache::Acquire(Which.Typeface(), Which.TextSize());
    EXPECT_NE(Cache, nullptr);
    int64_t W = GfxMeasureText16(Cache, reinterpret_cast<const CHAR16*>(Text.data()), Text.size());
    if (Cache != nullptr) {
      Cache->Release();
    }
    return W;
  }
  INT32 Measure(const std::u16string& Text, const GfxTextPaint* Which = nullptr) {
    const CHAR16* P = reinterpret_cast<const CHAR16*>(Text.data());
    return MeasureText(P, P + Text.size(), Which != nullptr ? Which : &Paint);
  }

  std::unique_ptr<FontSession> Session;
  GfxTextPaint Paint;
  GfxTextPaint CjkPaint;
};

inline const CHAR16* Wide(const std::u16string& Text) { return reinterpret_cast<const CHAR16*>(Text.data()); }

}  // namespace texttest
