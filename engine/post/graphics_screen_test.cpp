// Tests of the graphics screen routines with pixel probes: placements,
// cutting at the edges, the bounding box, mode choice, scaling, logo
// decoding, the progress bar, the BMP capture, the boot-logo table and the
// shift-state matcher.
#include "engine/post/graphics_screen.h"

#include <cstring>
#include <vector>

#include "engine/forms/saved_variable_image.h"
#include "engine/post/testing/text_screen_test_fixture.h"
#include "uefi/protocol/edid_active.h"

namespace {

using posttest::PostScreenTest;

class GraphicsScreenTest : public PostScreenTest {
 protected:
  // An image whose pixel (x, y) has blue x, green y and red 0x80.
  static std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> Pattern(UINTN W, UINTN H) {
    std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> image(W * H);
    for (UINTN y = 0; y < H; ++y)
      for (UINTN x = 0; x < W; ++x) image[y * W + x] = {(UINT8)x, (UINT8)y, 0x80, 0};
    return image;
  }
  static std::vector<UINT8> Bmp(UINT32 W, UINT32 H, UINT8 R, UINT8 G, UINT8 B) {
    return posttest::SolidBmp(W, H, R, G, B);
  }
};

UINT32 Le32(const UINT8* At) {
  UINT32 v = 0;
  memcpy(&v, At, 4);
  return v;
}

struct PlacementCase {
  UINTN Placement;
  UINT32 Dx, Dy;
};

class PlacementTest : public GraphicsScreenTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, TopLeftPixelLandsAtThePlacement) {
  const PlacementCase& c = GetParam();
  auto image = Pattern(10, 6);
  ASSERT_EQ(P.consoles().Fb().Width(), 1024u);
  ASSERT_EQ(DrawImageAt(image.data(), c.Placement, 10, 6, 5, 7, 10), EFI_SUCCESS);
  EXPECT_EQ(Rgb(Pixel(c.Dx, c.Dy)), 0x800000u);
  EXPECT_EQ(Rgb(Pixel(c.Dx + 9, c.Dy + 5)), 0x800509u);
  if (c.Dx > 0) {
    EXPECT_EQ(Rgb(Pixel(c.Dx - 1, c.Dy)), 0u);
  }
  if (c.Dy > 0) {
    EXPECT_EQ(Rgb(Pixel(c.Dx, c.Dy - 1)), 0u);
  }
}

// Screen 1024 x 768, image 10 x 6 at x 5, y 7.
INSTANTIATE_TEST_SUITE_P(Table, PlacementTest,
                         ::testing::Values(PlacementCase{0, 5, 7}, PlacementCase{1, 507, 7}, PlacementCase{2, 1009, 7},
                                           PlacementCase{3, 1009, 381}, PlacementCase{4, 1009, 755},
                                           PlacementCase{5, 507, 755}, PlacementCase{6, 5, 755},
                                           PlacementCase{7, 5, 381}, PlacementCase{8, 507, 290},
                                           PlacementCase{9, 5, 7}, PlacementCase{200, 5, 7}));

TEST_F(GraphicsScreenTest, CentredLogoAt382PerMilleOnlyUpTo40Percent) {
  auto fits = Pattern(409, 307);  // 40 % of 1024 x 768
  DrawImageAt(fits.data(), 8, 409, 307, 0, 0, 409);
  EXPECT_EQ(Rgb(Pixel(307, 140)), 0x800000u);
  EXPECT_EQ(Rgb(Pixel(307, 139)), 0u);
  ClearGraphicsScreen();
  auto wider = Pattern(410, 307);
  DrawImageAt(wider.data(), 8, 410, 307, 0, 0, 410);
  EXPECT_EQ(Rgb(Pixel(307, 230)), 0x800000u);
  EXPECT_EQ(Rgb(Pixel(307, 229)), 0u);
}

TEST_F(GraphicsScreenTest, ImagesPastTheEdgesAreCut) {
  auto image = Pattern(10, 6);
  // Negative positions cut the left and top of the image.
  ASSERT_EQ(DrawImageAt(image.data(), 0, 10, 6, -4, -2, 10), EFI_SUCCESS);
  EXPECT_EQ(Rgb(Pixel(0, 0)), 0x800204u);
  EXPECT_EQ(Rgb(Pixel(5, 3)), 0x800509u);
  EXPECT_EQ(Rgb(Pixel(6, 0)), 0u);
  // Past the right and bottom edges: the part on the screen.
  ASSERT_EQ(DrawImageAt(image.data(), 0, 10, 6, 1020, 765, 10), EFI_SUCCESS);
  EXPECT_EQ(Rgb(Pixel(1023, 767)), 0x800203u);
  // Entirely outside: nothing, no error.
  EXPECT_EQ(DrawImageAt(image.data(), 0, 10, 6, 5000, 5000, 10), EFI_SUCCESS);
  EXPECT_EQ(DrawImageAt(image.data(), 0, 10, 6, -50, 0, 10), EFI_SUCCESS);
}

TEST_F(GraphicsScreenTest, DrawImageChecksItsArguments) {
  auto image = Pattern(10, 6);
  EXPECT_EQ(DrawImageAt(nullptr, 0, 10, 6, 0, 0, 10), EFI_INVALID_PARAMETER);
  EXPECT_EQ(DrawImageAt(image.data(), 0, 10, 6, 0, 0, 9), EFI_INVALID_PARAMETER);
  EXPECT_EQ(DrawImageAt(image.data(), 0, ~(UINTN)0, 6, 0, 0, ~(UINTN)0), EFI_INVALID_PARAMETER);
  gGraphicsOutput = nullptr;
  EXPECT_EQ(DrawImageAt(image.data(), 0, 10, 6, 0, 0, 10), EFI_UNSUPPORTED);
}

TEST_F(GraphicsScreenTest, RowLengthSelectsTheSourceRows) {
  auto image = Pattern(16, 4);  // draw 8 of the 16 columns
  DrawImageAt(image.data(), 0, 8, 4, 100, 100, 16);
  EXPECT_EQ(Rgb(Pixel(100, 103)), 0x800300u);
  EXPECT_EQ(Rgb(Pixel(107, 103)), 0x800307u);
  EXPECT_EQ(Rgb(Pixel(108, 103)), 0u);
}

TEST_F(GraphicsScreenTest, DrawPassesGrowTheBoundingBox) {
  auto image = Pattern(10, 6);
  LogoDrawPass = 1;
  DrawImageAt(image.data(), 0, 10, 6, 100, 50, 10);
  DrawImageAt(image.data(), 0, 10, 6, 20, 300, 10);
  EXPECT_EQ(LogoDrawPass, 3);
  INT64 x = 0, y = 0, w = 0, h = 0;
  LogoBoundingBox(&x, &y, &w, &h, FALSE);
  EXPECT_EQ(x, 20);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(w, 90);
  EXPECT_EQ(h, 256);
  LogoDrawPass = 0;  // outside a composition nothing is recorded
  DrawImageAt(image.data(), 0, 10, 6, 900, 700, 10);
  LogoBoundingBox(&x, &y, &w, &h, FALSE);
  EXPECT_EQ(w, 90);
}

TEST_F(GraphicsScreenTest, NearestModeTakesTheLaterOnATie) {
  // 1152 x 896 is 256 away from both 1024 x 768 and 1280 x 1024.
  ASSERT_EQ(SetNearestGraphicsMode(1152, 896), EFI_SUCCESS);
  EXPECT_EQ(P.consoles().Display().CurrentMode(), 2u);
  ASSERT_EQ(SetNearestGraphicsMode(790, 610), EFI_SUCCESS);
  EXPECT_EQ(P.consoles().Display().CurrentMode(), 0u);
  UINT32 w = 0, h = 0;
  ASSERT_EQ(GetScreenResolution(&w, &h), EFI_SUCCESS);
  EXPECT_EQ(w, 800u);
  EXPECT_EQ(h, 600u);
}

TEST_F(GraphicsScreenTest, PreferredDisplayModeTakesTheNativeModeInFitMode) {
  StoreEngineState(2);
  ApplyPreferredDisplayMode();
  EXPECT_EQ(P.consoles().Display().CurrentMode(), 3u);  // the EDID's 1920 x 1080
}

TEST_F(GraphicsScreenTest, PreferredDisplayModeRefusesAShortEdidBlock) {
  StoreEngineState(2);
  EFI_EDID_ACTIVE_PROTOCOL* edid = P.consoles().Display().EdidActive();
  const UINT32 size = edid->SizeOfEdid;
  UINT8* const block = edid->Edid;
  // The preferred timing sits at bytes 54 to 71 of the 128-byte block: a
  // block that ends before it has no native size, and the display takes
  // 1024 x 768 (mode 1) from 800 x 600, not the EDID's 1920 x 1080.
  struct Case {
    UINT32 Size;
    bool Block;
    UINT32 Mode;
  } cases[] = {{0, false, 1}, {0, true, 1}, {64, true, 1}, {127, true, 1}, {128, true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Size);
    ASSERT_EQ(P.consoles().Gop()->SetMode(P.consoles().Gop(), 0), EFI_SUCCESS);
    edid->SizeOfEdid = c.Size;
    edid->Edid = c.Block ? block : nullptr;
    ApplyPreferredDisplayMode();
    EXPECT_EQ(P.consoles().Display().CurrentMode(), c.Mode);
  }
  edid->SizeOfEdid = size;
  edid->Edid = block;
}

TEST_F(GraphicsScreenTest, PreferredDisplayModeChangesNothingWithoutFitMode) {
  ApplyPreferredDisplayMode();
  EXPECT_EQ(P.consoles().Display().CurrentMode(), 1u);
}

TEST_F(GraphicsScreenTest, BilinearScaleInterpolatesInFixedPoint) {
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL src[4] = {{0, 0, 0, 0}, {200, 100, 40, 0}, {100, 0, 0, 0}, {0, 0, 0, 0}};
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL dst[16];
  memset(dst, 0xEE, sizeof dst);
  BilinearScale(src, 2, 2, dst, 4, 4);
  EXPECT_EQ(dst[0].Blue, 0);
  EXPECT_EQ(dst[1].Blue, 100);   // half way to the right neighbour
  EXPECT_EQ(dst[1].Green, 50);
  EXPECT_EQ(dst[2].Blue, 200);   // the source pixel itself
  EXPECT_EQ(dst[3].Blue, 200);   // the last column has no right neighbour
  EXPECT_EQ(dst[4].Blue, 50);    // half way down to the 100 below
  EXPECT_EQ(dst[8].Blue, 100);
  EXPECT_EQ(dst[5].Blue, 75);    // (0 + 200 + 100 + 0) / 4
  EXPECT_EQ(dst[0].Reserved, 0xEE);  // the reserved byte is not written
}

TEST_F(GraphicsScreenTest, DrawLogoImageDecodesABmp) {
  auto bmp = Bmp(4, 2, 0x11, 0x22, 0x33);
  UINTN w = 0, h = 0;
  ASSERT_EQ(DrawLogoImage(bmp.data(), bmp.size(), 0, 10, 10, FALSE, &w, &h), EFI_SUCCESS);
  EXPECT_EQ(w, 4u);
  EXPECT_EQ(h, 2u);
  EXPECT_EQ(Rgb(Pixel(10, 10)), 0x112233u);
  EXPECT_EQ(Rgb(Pixel(13, 11)), 0x112233u);
  EXPECT_EQ(Rgb(Pixel(14, 11)), 0u);
}

TEST_F(GraphicsScreenTest, DrawLogoImageRefusesOtherFormatsAndBadFiles) {
  const UINT8 gif[] = {'G', 'I', 'F', '8', '9', 'a'};
  UINTN w = 0, h = 0;
  EXPECT_EQ(DrawLogoImage(gif, sizeof gif, 0, 0, 0, FALSE, &w, &h), EFI_UNSUPPORTED);
  auto bmp = Bmp(4, 2, 1, 2, 3);
  EXPECT_TRUE(EFI_ERROR(DrawLogoImage(bmp.data(), 20, 0, 0, 0, FALSE, &w, &h)));  // cut short
  EXPECT_EQ(DrawLogoImage(bmp.data(), 1, 0, 0, 0, FALSE, &w, &h), EFI_UNSUPPORTED);
}

TEST_F(GraphicsScreenTest, DrawLogoImageScalesTo40PercentInFitMode) {
  auto bmp = Bmp(100, 50, 0x40, 0x80, 0xC0);
  LogoFitMode = 1;
  LogoDrawPass = 1;
  UINTN w = 0, h = 0;
  ASSERT_EQ(DrawLogoImage(bmp.data(), bmp.size(), 1, 0, 0, FALSE, &w, &h), EFI_SUCCESS);
  EXPECT_EQ(w, 100u);  // the decoded size
  // Scaled to 409 x 204, centred, its middle at 38.2 % of the height.
  EXPECT_EQ(Rgb(Pixel(307, 191)), 0x4080C0u);
  EXPECT_EQ(Rgb(Pixel(306, 191)), 0u);
  EXPECT_EQ(Rgb(Pixel(715, 394)), 0x4080C0u);
  EXPECT_EQ(Rgb(Pixel(716, 394)), 0u);
  EXPECT_EQ(Rgb(Pixel(715, 395)), 0u);
}

TEST_F(GraphicsScreenTest, LogoLargerThanTheScreenIsNotDrawnWithoutModeSwitch) {
  auto bmp = Bmp(1250, 1000, 0xFF, 0xFF, 0xFF);
  UINTN w = 0, h = 0;
  EXPECT_EQ(DrawLogoImage(bmp.data(), bmp.size(), 0, 0, 0, FALSE, &w, &h), EFI_SUCCESS);
  EXPECT_EQ(Rgb(Pixel(0, 0)), 0u);
  // With the switch allowed the nearest mode that holds it comes first.
  EXPECT_EQ(DrawLogoImage(bmp.data(), bmp.size(), 0, 0, 0, TRUE, &w, &h), EFI_SUCCESS);
  EXPECT_EQ(P.consoles().Fb().Width(), 1280u);
  EXPECT_EQ(Rgb(Pixel(1249, 999)), 0xFFFFFFu);
  EXPECT_EQ(Rgb(Pixel(1250, 999)), 0u);
}

TEST_F(GraphicsScreenTest, ProgressBarRedrawsFrameBarAndBackground) {
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL background = {0x10, 0x10, 0x10, 0}, frame = {0xFF, 0, 0, 0}, bar = {0, 0xFF, 0, 0};
  gLogoScreenShown = 1;
  gPostProgressBar = {100, 200, 99, 20, &background, &frame, &bar, 33, 0, 1, 1};
  ProgressBarRedraw();
  EXPECT_EQ(gPostProgressBar.Current, 33u);
  EXPECT_EQ(Rgb(Pixel(110, 210)), 0x00FF00u);   // the bar
  EXPECT_EQ(Rgb(Pixel(140, 210)), 0x101010u);   // the background
  EXPECT_EQ(Rgb(Pixel(150, 200)), 0x0000FFu);   // the frame's top line
  EXPECT_EQ(Rgb(Pixel(150, 219)), 0x0000FFu);   // the bottom line
  EXPECT_EQ(Rgb(Pixel(198, 210)), 0x0000FFu);   // the right line
  EXPECT_EQ(Rgb(Pixel(199, 210)), 0u);          // outside
  gPostProgressBar.Current = 99;
  ProgressBarRedraw();  // past the width: nothing more is drawn
  EXPECT_EQ(Rgb(Pixel(140, 210)), 0x101010u);
}

TEST_F(GraphicsScreenTest, FillRectActsOnlyOnTheLogoScreenAndClips) {
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL red = {0, 0, 0xFF, 0};
  FillRect(0, 0, 10, 10, &red);
  EXPECT_EQ(Rgb(Pixel(0, 0)), 0u);
  gLogoScreenShown = 1;
  FillRect(1020, 760, 100, 100, &red);
  EXPECT_EQ(Rgb(Pixel(1023, 767)), 0xFF0000u);
  EXPECT_EQ(Rgb(Pixel(1019, 767)), 0u);
}

TEST_F(GraphicsScreenTest, SaveAndRestoreTheGraphicsScreen) {
  UINT32 w = 0, h = 0;
  EXPECT_EQ(SaveGraphicsScreen(&w, &h), nullptr);  // no logo screen
  gLogoScreenShown = 1;
  auto image = Pattern(10, 6);
  DrawImageAt(image.data(), 0, 10, 6, 0, 0, 10);
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* saved = SaveGraphicsScreen(&w, &h);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(w, 1024u);
  EXPECT_EQ(h, 768u);
  ClearGraphicsScreen();
  EXPECT_EQ(Rgb(Pixel(9, 5)), 0u);
  RestoreGraphicsScreen(saved, w, h);
  EXPECT_EQ(Rgb(Pixel(9, 5)), 0x800509u);
  EXPECT_EQ(PostState, 0u);  // the text POST screen was not drawn
  // Without the logo screen the text POST screen is drawn again.
  gLogoScreenShown = 0;
  RestoreGraphicsScreen(nullptr, 0, 0);
  EXPECT_EQ(PostState, 1u);  // DrawTextPostScreen ran
  EXPECT_EQ(Rgb(Pixel(9, 5)), 0u);
}

TEST_F(GraphicsScreenTest, CaptureBuildsABottomUpBmpWithPaddedRows) {
  auto image = Pattern(5, 3);
  LogoDrawPass = 1;
  DrawImageAt(image.data(), 0, 5, 3, 40, 30, 5);
  LogoDrawPass = 0;
  UINTN size = 0;
  UINT8* bmp = (UINT8*)CaptureLogoAsBmp(&size);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(Le32(bmp + 2), 54u + 48u);
  EXPECT_EQ(size, 102u);
  EXPECT_EQ(Le32(bmp + 10), 54u);
  EXPECT_EQ(Le32(bmp + 18), 5u);
  EXPECT_EQ(Le32(bmp + 22), 3u);
  EXPECT_EQ(bmp[28], 24);
  EXPECT_EQ(Le32(bmp + 34), 48u);  // rows of 16 bytes
  // The first row of the file is the bottom row of the image.
  EXPECT_EQ(bmp[54], 0);     // blue = x 0
  EXPECT_EQ(bmp[55], 2);     // green = y 2
  EXPECT_EQ(bmp[56], 0x80);
  EXPECT_EQ(bmp[54 + 16 + 3 * 4], 4);  // second row, x 4
  EXPECT_EQ(bmp[54 + 15], 0);          // padding
  EXPECT_EQ(bmp[0x400000 - 1], 0);     // at least 4 MiB
  PoolFree(bmp);
}

// A fake ACPI Table protocol that records its calls.
struct FakeAcpi {
  EFI_ACPI_TABLE_PROTOCOL Proto;
  std::vector<UINTN> Uninstalled;
  std::vector<std::vector<UINT8>> Installed;
  EFI_STATUS UninstallStatus = EFI_SUCCESS;
};
FakeAcpi* gFake = nullptr;
EFI_STATUS EFIAPI FakeInstall(EFI_ACPI_TABLE_PROTOCOL*, VOID* Table, UINTN Size, UINTN* Key) {
  gFake->Installed.emplace_back((UINT8*)Table, (UINT8*)Table + Size);
  *Key = 100 + gFake->Installed.size();
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FakeUninstall(EFI_ACPI_TABLE_PROTOCOL*, UINTN Key) {
  gFake->Uninstalled.push_back(Key);
  return gFake->UninstallStatus;
}

class BootLogoTableTest : public GraphicsScreenTest {
 protected:
  FakeAcpi Fake;
  EFI_HANDLE Handle = nullptr;
  void SetUp() override {
    GraphicsScreenTest::SetUp();
    Fake.Proto = {FakeInstall, FakeUninstall};
    gFake = &Fake;
    ASSERT_EQ(P.bs()->InstallProtocolInterface(&Handle, GuidPtr(gEfiAcpiTableProtocolGuid), EFI_NATIVE_INTERFACE,
                                               &Fake.Proto),
              EFI_SUCCESS);
    auto* table = (EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE*)PoolAllocZeroed(sizeof(EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE));
    table->Header.Signature = EFI_ACPI_BGRT_SIGNATURE;
    table->Header.Length = 56;
    table->Header.Revision = 1;
    table->Version = 1;
    table->Status = 1;
    table->ImageAddress = (UINT64)(UINTN)PoolAllocZeroed(64);
    table->Header.Checksum = AcpiChecksum(table, 56);
    gBootLogoTable = table;
    gBootLogoTableKey = 7;
  }
  void TearDown() override {
    if (gBootLogoTable != nullptr) {
      PoolFree((VOID*)(UINTN)gBootLogoTable->ImageAddress);
      FreePoolAndClear(&gBootLogoTable);
    }
    gFake = nullptr;
    GraphicsScreenTest::TearDown();
  }
};

TEST_F(BootLogoTableTest, InvalidateClearsTheStatusKeepsTheSumAndReinstalls) {
  InvalidateBootLogoTable();
  EXPECT_EQ(gBootLogoTable->Status, 0);
  ASSERT_EQ(Fake.Uninstalled, std::vector<UINTN>{7});
  ASSERT_EQ(Fake.Installed.size(), 1u);
  EXPECT_EQ(Fake.Installed[0].size(), 56u);
  UINT8 sum = 0;
  for (UINT8 b : Fake.Installed[0]) sum = (UINT8)(sum + b);
  EXPECT_EQ(sum, 0);
  EXPECT_EQ(gBootLogoTableKey, 101u);
  InvalidateBootLogoTable();  // already invalid: the sum stays right
  EXPECT_EQ(AcpiChecksum(gBootLogoTable, 56), 0);
}

TEST_F(BootLogoTableTest, AFailedUninstallKeepsTheKey) {
  Fake.UninstallStatus = EFI_NOT_FOUND;
  InvalidateBootLogoTable();
  EXPECT_TRUE(Fake.Installed.empty());
  EXPECT_EQ(gBootLogoTableKey, 7u);
}

TEST_F(BootLogoTableTest, RemoveUninstallsAndForgetsTheTable) {
  RemoveBootLogoTable();
  EXPECT_EQ(gBootLogoTable, nullptr);
  EXPECT_EQ(Fake.Uninstalled, std::vector<UINTN>{7});
}

struct ShiftCase {
  UINT32 Actual, Wanted;
  UINT8 Match;
};

class ShiftStateTest : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftStateTest, MatchesThePattern) {
  EXPECT_EQ(KeyShiftStateMatch(GetParam().Actual, GetParam().Wanted), GetParam().Match);
}

INSTANTIATE_TEST_SUITE_P(Table, ShiftStateTest,
                         ::testing::Values(ShiftCase{0x80000008, 0x8000000C, 1},   // left control for either
                                           ShiftCase{0x80000000, 0x8000000C, 0},   // no control at all
                                           ShiftCase{0x80000004, 0x8000000C, 1},   // right control
                                           ShiftCase{0x00000002, 0x80000002, 1},   // bit 31 ignored
                                           ShiftCase{0x80000001, 0x80000002, 0},   // the other shift
                                           ShiftCase{0x80000012, 0x80000033, 1},   // right alt, left shift
                                           ShiftCase{0x8000000A, 0x80000002, 0},   // an extra control
                                           ShiftCase{0x80000040, 0x800000C0, 1},   // either logo key
                                           ShiftCase{0x80000041, 0x800000C0, 0},   // logo and an extra shift
                                           ShiftCase{0x80000000, 0x800000C0, 0})); // no logo key

}  // namespace
