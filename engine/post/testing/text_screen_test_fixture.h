// Test fixture of the text screen routines: a fresh platform whose console
// is in its 100 x 31 mode, fresh text buffers and message area, and a count
// of the console calls the flush makes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/forms/saved_variable_image.h"
#include "engine/post/graphics_screen.h"
#include "engine/post/post_display_override.h"
#include "engine/post/post_message_area.h"
#include "engine/post/power_on_screen.h"
#include "engine/post/text_screen_buffer.h"
#include "uefi/protocol/hii_database.h"

namespace posttest {

// Puts counting functions into the console's output protocol and gives each test freshly set
// globals to draw with. The base SetUp selects the mode, saves the three real function pointers,
// swaps in the counting ones and rebuilds the text buffers. A counting function notes its call in
// one shared record and then forwards it, so the emulated console still shows the text. TearDown
// puts the pointers back and frees the buffers. A second fixture adds the POST, logo and graphics
// globals, with helpers that register strings, store engine state and read pixels.
struct CONSOLE_CALLS {
  int OutputString = 0;
  int SetCursorPosition = 0;
  int SetAttribute = 0;
  std::vector<std::u16string> Strings;
  std::vector<std::pair<UINTN, UINTN>> Positions;
};
inline CONSOLE_CALLS gCalls;
// The protocol's own functions, kept while the counting ones stand in their place. The counters
// forward through these pointers, so they must be set before the first counted call.
inline EFI_TEXT_STRING gRealOutputString = nullptr;
inline EFI_TEXT_SET_CURSOR_POSITION gRealSetCursor = nullptr;
inline EFI_TEXT_SET_ATTRIBUTE gRealSetAttribute = nullptr;

inline EFI_STATUS EFIAPI CountOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, CHAR16* Text) {
  ++gCalls.OutputString;
  // Stores a copy of the text, because the flush reuses its line buffer for the next run and frees
  // it at the end.
  gCalls.Strings.push_back(Text);
  return gRealOutputString(This, Text);
}
inline EFI_STATUS EFIAPI CountSetCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Column, UINTN Row) {
  ++gCalls.SetCursorPosition;
  gCalls.Positions.push_back({Column, Row});
  return gRealSetCursor(This, Column, Row);
}
inline EFI_STATUS EFIAPI CountSetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute) {
  ++gCalls.SetAttribute;
  return gRealSetAttribute(This, Attribute);
}

// A 24-bit bottom-up BMP of W x H pixels, every pixel the given colour.
inline std::vector<UINT8> SolidBmp(UINT32 W, UINT32 H, UINT8 R, UINT8 G, UINT8 B) {
  // BMP rows are padded to a multiple of 4 bytes: for W = 3 the 9 bytes of pixels become 12.
  UINT32 row = (W * 3 + 3) & ~3u;
  // 54 bytes of headers (14 for the file, 40 for the bitmap) come before the pixels. The zero fill
  // also supplies the row padding and the header fields not set below.
  std::vector<UINT8> f(54 + row * H, 0);
  auto put32 = [&](size_t at, UINT32 v) { memcpy(&f[at], &v, 4); };
  f[0] = 'B', f[1] = 'M';
  put32(2, (UINT32)f.size());
  put32(10, 54);
  put32(14, 40);
  put32(18, W);
  // A positive height is what marks the rows as stored bottom first.
  put32(22, H);
  f[26] = 1;
  f[28] = 24;
  put32(34, row * H);
  for (UINT32 y = 0; y < H; ++y)
    for (UINT32 x = 0; x < W; ++x) {
      // BMP keeps blue in the first byte of a pixel and red in the last.
      f[54 + y * row + x * 3] = B, f[54 + y * row + x * 3 + 1] = G, f[54 + y * row + x * 3 + 2] = R;
    }
  return f;
}

// P is a member, so each test gets a new platform, but the buffers, geometry, dirty range and
// counters are globals that outlive it. That is why SetUp sets them all again.
class TextScreenTest : public ::testing::Test {
 protected:
  TextScreenTest() = default;
  explicit TextScreenTest(const emu::DriverTestOptions& Options) : P(Options) {}
  emu::DriverTestPlatform P;

  void SetUp() override {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = P.st()->ConOut;
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->SetMode(out, 2), EFI_SUCCESS);  // 100 x 31
    // Saved before the hooks go in; read afterwards, these would be the counting functions, which
    // would then call themselves without end.
    gRealOutputString = out->OutputString;
    gRealSetCursor = out->SetCursorPosition;
    gRealSetAttribute = out->SetAttribute;
    out->OutputString = CountOutputString;
    out->SetCursorPosition = CountSetCursor;
    out->SetAttribute = CountSetAttribute;
    gTextRows = 31;
    gTextColumns = 100;
    // AllocateScreenBuffers frees both pointers first, so they must not still hold memory of an
    // earlier platform.
    gPendingScreen = gShownScreen = nullptr;
    ASSERT_EQ(AllocateScreenBuffers(0), EFI_SUCCESS);
    // Allocating and clearing the buffers leave the dirty range alone; a range left by an earlier
    // test would make the first flush send rows this test never marked.
    gDirtyFirstRow = gDirtyLastRow = TEXT_SCREEN_NO_DIRTY_ROW;
    ResetMessageArea();
    gPostTextAttribute = 0x07;
    // Comes last so that the counts start at zero when the test body runs.
    ResetCalls();
  }
  void TearDown() override {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = P.st()->ConOut;
    // gtest runs TearDown even after an ASSERT failed in SetUp, so ConOut can be null here.
    if (out != nullptr && gRealOutputString != nullptr) {
      out->OutputString = gRealOutputString;
      out->SetCursorPosition = gRealSetCursor;
      out->SetAttribute = gRealSetAttribute;
    }
    FreePoolAndClear(&gPendingScreen);
    FreePoolAndClear(&gShownScreen);
    HiiReleaseGlyphWidthCache();
    gTextRows = 31;
    gTextColumns = 100;
  }
  static void ResetCalls() { gCalls = CONSOLE_CALLS(); }

  // The pending buffer's row as text (blanks kept).
  static std::u16string PendingRow(UINTN Row, UINTN From = 0, UINTN Count = 0) {
    // Count 0 stands for the rest of the row: From 5 gives 95 cells at 100 columns. Any other
    // Count is taken as it is, so the caller keeps it within the row.
    if (Count == 0) Count = gTextColumns - From;
    return std::u16string(gPendingScreen->Characters + Row * gTextColumns + From, Count);
  }
  // Takes the column first, while PendingRow takes the row first.
  static UINT8 PendingAttribute(UINTN Column, UINTN Row) {
    return gPendingScreen->Attributes[Row * gTextColumns + Column];
  }
  std::vector<std::string> Screen() { return P.consoles().ScreenText(); }
};

// The text screen plus the POST and graphics state: no logo screen, no
// override, no progress bar, no boot-logo table, the display located.
class PostScreenTest : public TextScreenTest {
 protected:
  PostScreenTest() = default;
  explicit PostScreenTest(const emu::DriverTestOptions& Options) : TextScreenTest(Options) {}
  void SetUp() override {
    TextScreenTest::SetUp();
    PostState = 0;
    gPostMessagesEnabled = 1;
    gLogoScreenShown = 0;
    gConsoleControl = nullptr;
    gPostDisplayOverride = nullptr;
    gPostProgressBar = {};
    gBootLogoTable = nullptr;
    gBootLogoTableKey = 0;
    LogoFitMode = LogoDrawPass = 0;
    gLogoBoxLeft = gLogoBoxTop = gLogoBoxRight = gLogoBoxBottom = 0;
    RelocateGraphicsOutput();
    ASSERT_EQ(gGraphicsOutput, P.consoles().Gop());
  }
  void TearDown() override {
    // Cleared because these globals outlive the platform and data of this test.
    gGraphicsOutput = nullptr;
    gPostDisplayOverride = nullptr;
    gBootLogoTable = nullptr;
    TextScreenTest::TearDown();
  }
  // The driver's own strings, as start-up registers them, in "en-US".
  void RegisterEngineStrings() {
    std::ifstream f(std::string(VELK_BINARY_DIR) + "/resources/velk_driver_code_strings.hii", std::ios::binary);
    EngineStrings_.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    // A file that could not be opened raises no error above; it only shows as an empty vector.
    ASSERT_FALSE(EngineStrings_.empty());
    EFI_HII_DATABASE_PROTOCOL* database = nullptr;
    ASSERT_EQ(P.bs()->LocateProtocol(GuidPtr(gEfiHiiDatabaseProtocolGuid), nullptr, (VOID**)&database), EFI_SUCCESS);
    EFI_HII_HANDLE handle = nullptr;
    ASSERT_EQ(database->NewPackageList(database, (EFI_HII_PACKAGE_LIST_HEADER*)EngineStrings_.data(), nullptr, &handle),
              EFI_SUCCESS);
    EngineHiiHandle = handle;
    const char lang[] = "en-US";
    // Attributes 6 are boot-service (2) and runtime (4) access. The 6 bytes of data are the five
    // letters and their closing NUL.
    ASSERT_EQ(P.SetVariable(u"PlatformLang", gEfiGlobalVariableGuid, 6, std::vector<uint8_t>(lang, lang + 6)),
              EFI_SUCCESS);
    RefreshPlatformLangCache();
  }
  // Stores VIRERIDivev, the engine's state, of Size bytes with the
  // quiet-boot byte 80 (1 the logo screen, 2 its fit mode) when it has one.
  void StoreEngineState(UINT8 QuietBoot, size_t Size = 81) {
    std::vector<UINT8> state(Size, 0);
    // The default size of 81 just reaches byte 80; with 80 or less QuietBoot is left out, which
    // gives a state too short to hold it.
    if (Size > 80) state[80] = QuietBoot;
    ASSERT_EQ(P.SetVariable(kEngineStateVariableName, gEngineStateVariableGuid,
                            EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, state),
              EFI_SUCCESS);
  }
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL Pixel(UINT32 X, UINT32 Y) { return P.consoles().Fb().At(X, Y); }
  // Packs the colour as 0xRRGGBB: red 0x12, green 0x34, blue 0x56 give 0x123456.
  static UINT32 Rgb(EFI_GRAPHICS_OUTPUT_BLT_PIXEL p) { return (UINT32)p.Red << 16 | (UINT32)p.Green << 8 | p.Blue; }

 private:
  std::vector<char> EngineStrings_;
};

}  // namespace posttest
