// The graphical power-on screen as the logo hook composes it on the test
// platform, with the board's own pictures (the BMPs the build renders):
// the logo at its place, the hint text or the 4K hint image by the screen
// and "Setup" byte 666, the boot-logo table in fit mode, the board maker's
// badges, the overclocking badge under the logo and the console signal.
#include "engine/post/post_logo_screen.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/platform_variable_guids.h"
#include "engine/core/stub_routines.h"
#include "engine/post/overclocking_badge.h"
#include "engine/post/testing/acpi_table_test_support.h"
#include "engine/post/testing/engine_variable_test_support.h"
#include "engine/post/testing/text_screen_test_fixture.h"
#include "uefi/protocol/firmware_volume2.h"
#include "uefi/protocol/oem_badging.h"
#include "uefi/protocol/platform_register.h"
#include "uefi/protocol/simple_text_input.h"

namespace {

using posttest::PostScreenTest;
using posttest::RecordingAcpi;
using Bytes = std::vector<UINT8>;

// A decoded 24-bit BMP: Width x Height pixels as 0xRRGGBB, top row first.
struct Picture {
  UINT32 Width = 0, Height = 0;
  std::vector<UINT32> Pixels;
  UINT32 At(UINT32 X, UINT32 Y) const { return Pixels[(size_t)Y * Width + X]; }
};

UINT32 Le32(const Bytes& B, size_t At) { return B[At] | B[At + 1] << 8 | B[At + 2] << 16 | (UINT32)B[At + 3] << 24; }

bool DecodeBmp24(const Bytes& B, Picture* Out) {
  if (B.size() < 54 || B[0] != 'B' || B[1] != 'M' || B[28] != 24) return false;
  UINT32 offset = Le32(B, 10), w = Le32(B, 18), h = Le32(B, 22);
  size_t row = ((size_t)w * 3 + 3) & ~(size_t)3;
  if (w == 0 || h == 0 || offset > B.size() || (B.size() - offset) / row < h) return false;
  Out->Width = w;
  Out->Height = h;
  Out->Pixels.resize((size_t)w * h);
  for (UINT32 y = 0; y < h; ++y)
    for (UINT32 x = 0; x < w; ++x) {
      const UINT8* p = &B[offset + (size_t)(h - 1 - y) * row + x * 3];
      Out->Pixels[(size_t)y * w + x] = (UINT32)p[2] << 16 | p[1] << 8 | p[0];
    }
  return true;
}

// The board's pictures as the build converted them.
Bytes BoardPicture(const std::string& Name) {
  std::ifstream f(std::string(VELK_BINARY_DIR) + "/boards/reference/images/logo_screen/" + Name + ".bmp",
                  std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A Firmware Volume 2 instance that reads the raw sections of its files.
struct PictureVolume {
  EFI_FIRMWARE_VOLUME2_PROTOCOL Protocol = {};
  EFI_HANDLE Handle = nullptr;
  static inline std::map<std::string, Bytes> Files;

  static std::string Key(const EFI_GUID& G) { return std::string((const char*)&G, sizeof G); }
  static EFI_STATUS EFIAPI ReadSection(CONST EFI_FIRMWARE_VOLUME2_PROTOCOL*, CONST EFI_GUID* NameGuid,
                                       EFI_SECTION_TYPE, UINTN SectionInstance, VOID** Buffer, UINTN* BufferSize,
                                       UINT32* AuthenticationStatus) {
    auto it = Files.find(Key(*NameGuid));
    if (it == Files.end() || SectionInstance != 0) return EFI_NOT_FOUND;
    if (*Buffer == nullptr) *Buffer = PoolAlloc(it->second.size());
    memcpy(*Buffer, it->second.data(), it->second.size());
    *BufferSize = it->second.size();
    *AuthenticationStatus = 0;
    return EFI_SUCCESS;
  }
  explicit PictureVolume(EFI_BOOT_SERVICES* Bs) {
    Files.clear();
    Protocol.ReadSection = ReadSection;
    Bs->InstallProtocolInterface(&Handle, GuidPtr(gEfiFirmwareVolume2ProtocolGuid), EFI_NATIVE_INTERFACE, &Protocol);
  }
  static void Put(const EFI_GUID& G, Bytes B) { Files[Key(G)] = std::move(B); }
  static void Remove(const EFI_GUID& G) { Files.erase(Key(G)); }
};

constexpr EFI_GUID kOcBadgeFile = {0x214CF916, 0xE34D, 0x4A0A, {0xA6, 0x7D, 0x98, 0x25, 0x09, 0x78, 0x3C, 0x14}};
constexpr EFI_GUID kOcPercentFile = {0x64319970, 0x9EDB, 0x49BC, {0xA7, 0xD0, 0xF0, 0x8C, 0x60, 0x56, 0xA3, 0xB2}};

// The display modes of the tests: the usual four and a 4K one (mode 4).
emu::DriverTestOptions WithUhdMode() {
  emu::DriverTestOptions options;
  options.DisplayModes = {{800, 600}, {1024, 768}, {1280, 1024}, {1920, 1080}, {3840, 2160}};
  options.StartMode = 1;
  return options;
}

class PostLogoScreenTest : public PostScreenTest {
 protected:
  PostLogoScreenTest() : PostScreenTest(WithUhdMode()) {}
  void SetUp() override {
    PostScreenTest::SetUp();
    ASSERT_EQ(posttest::BindEngineVariableList(), EFI_SUCCESS);
    gLogoScreenShown = 1;
    gLastLogoWidth = gLastLogoHeight = 0;
    Volume = std::make_unique<PictureVolume>(P.bs());
    ASSERT_TRUE(DecodeBmp24(BoardPicture("logo"), &Logo)) << "the board's logo was not built";
    PictureVolume::Put(gPostLogoFileGuid, BoardPicture("logo"));
    PictureVolume::Put(gUhdHintImageFileGuid, BoardPicture("uhd_hint"));
    PictureVolume::Put(kOcBadgeFile, BoardPicture("oc_badge"));
    PictureVolume::Put(kOcPercentFile, BoardPicture("oc_percent"));
    for (UINTN digit = 0; digit < 10; ++digit)
      PictureVolume::Put(*OcDigitImageGuid(digit), BoardPicture("oc_digit_" + std::to_string(digit)));
    StoreEngineState(1);
  }
  void TearDown() override {
    StopConsoleInputWatch();
    FreePoolAndClear(&gBootLogoTable);
    posttest::ReleaseEngineVariableList();
    PostScreenTest::TearDown();
  }
  // "Setup" of Size bytes (0: none) whose byte 666, when it has one, is Hint.
  void SetupVariable(size_t Size, UINT8 Hint) {
    Bytes setup(Size, 0);
    if (Size > kPowerOnHintSetupByte) setup[kPowerOnHintSetupByte] = Hint;
    ASSERT_EQ(P.SetVariable(u"Setup", gSetupVariableGuid, Size == 0 ? 0 : 7, setup), EFI_SUCCESS);
  }
  void Mode(UINT32 Index) {
    ASSERT_EQ(P.consoles().Gop()->SetMode(P.consoles().Gop(), Index), EFI_SUCCESS);  // also clears it
  }
  UINT32 ScreenWidth() { return P.consoles().Gop()->Mode->Info->HorizontalResolution; }
  UINT32 ScreenHeight() { return P.consoles().Gop()->Mode->Info->VerticalResolution; }
  UINT32 At(UINT32 X, UINT32 Y) { return Rgb(Pixel(X, Y)); }
  void RunLogoHook() { CallHook(ENGINE_HOOK_DRAW_POST_LOGO, static_cast<ENGINE_HOOK_PLAIN>(&DoNothing)); }
  // Pixels of Want's columns [FromX, ToX) that differ from the screen at (X, Y).
  size_t Differing(const Picture& Want, UINT32 X, UINT32 Y, UINT32 FromX = 0, UINT32 ToX = 0) {
    if (ToX == 0) ToX = Want.Width;
    size_t differing = 0;
    for (UINT32 y = 0; y < Want.Height; ++y)
      for (UINT32 x = FromX; x < ToX; ++x) differing += Want.At(x, y) != At(X + x, Y + y);
    return differing;
  }
  // Pixels of the hint text's colour in the band of the text, 60 pixels
  // above the bottom edge and 19 rows high.
  size_t HintTextPixels() {
    size_t grey = 0;
    for (UINT32 y = ScreenHeight() - 79; y < ScreenHeight() - 60; ++y)
      for (UINT32 x = 0; x < ScreenWidth(); ++x) grey += At(x, y) == kPowerOnHintColor;
    return grey;
  }
  // The logo where the centred placement puts it: at 38.2 % of the height
  // when it fits in 40 % of the screen, else in the middle.
  void LogoPlace(UINT32* X, UINT32* Y) {
    UINT32 w = ScreenWidth(), h = ScreenHeight();
    *X = (w - Logo.Width) / 2;
    bool small = Logo.Width <= w * 40 / 100 && Logo.Height <= h * 40 / 100;
    *Y = small ? h * 382 / 1000 - Logo.Height / 2 : (h - Logo.Height) / 2;
  }

  std::unique_ptr<PictureVolume> Volume;
  Picture Logo;
};

TEST_F(PostLogoScreenTest, TheHintFollowsTheScreenSizeAndSetupByte666) {
  Picture uhd;
  ASSERT_TRUE(DecodeBmp24(BoardPicture("uhd_hint"), &uhd));
  struct Case {
    UINT32 Mode;
    size_t SetupSize;  // 0: no "Setup"
    UINT8 Byte666;
    bool Text, Image;
  } cases[] = {
      {1, 673, 1, true, false},   // 1024 x 768: the text
      {3, 673, 1, true, false},   // 1920 x 1080
      {3, 673, 2, false, false},  // the text needs 1, the image a 4K screen
      {3, 673, 0, false, false},
      {4, 673, 1, false, true},   // 3840 x 2160: the image in place of the text
      {4, 673, 2, false, true},   // any byte but 0
      {4, 673, 0, false, false},
      {3, 666, 1, false, false},  // a "Setup" that ends before byte 666
      {4, 666, 1, false, false},
      {3, 0, 1, false, false},    // no "Setup" at all
      {3, 700, 1, true, false},   // a longer "Setup" still holds the byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.Mode << ", Setup " << c.SetupSize << " bytes, byte 666 = "
                                    << (int)c.Byte666);
    Mode(c.Mode);
    SetupVariable(c.SetupSize, c.Byte666);
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL white = {0xFF, 0xFF, 0xFF, 0};
    P.consoles().Gop()->Blt(P.consoles().Gop(), &white, EfiBltVideoFill, 0, 0, 192, 163, 8, 2, 0);  // a cursor
    RunLogoHook();
    EXPECT_EQ(At(192, 163), 0u) << "the screen is cleared before the logo";
    UINT32 x = 0, y = 0;
    LogoPlace(&x, &y);
    EXPECT_EQ(Differing(Logo, x, y), 0u) << "the logo at (" << x << ", " << y << ")";
    EXPECT_EQ(HintTextPixels() > 100, c.Text) << HintTextPixels() << " grey pixels in the text's band";
    if (ScreenWidth() >= uhd.Width) {
      UINT32 ux = (ScreenWidth() - uhd.Width) / 2, uy = ScreenHeight() - uhd.Height;
      size_t imageDiffers = Differing(uhd, ux, uy);
      if (c.Image) {
        EXPECT_EQ(imageDiffers, 0u) << "the 4K hint image at the bottom centre";
      } else {
        EXPECT_GT(imageDiffers, 1000u) << "no 4K hint image";
      }
    }
    EXPECT_EQ(gLastLogoWidth, Logo.Width);
    EXPECT_EQ(gLastLogoHeight, Logo.Height);
    EXPECT_EQ(gLogoScreenWidth, ScreenWidth());
    EXPECT_EQ(LogoDrawPass, 0);
  }
}

TEST_F(PostLogoScreenTest, ABrokenLogoDrawSkipsTheHintAndAMissingLogoDoesNot) {
  SetupVariable(673, 1);
  RecordingAcpi acpi(P.bs());
  StoreEngineState(2);  // fit mode: a complete screen writes the boot-logo table
  struct Case {
    const char* What;
    bool Present;
    Bytes File;
    bool Hint;
  } cases[] = {
      {"a logo that does not decode", true, Bytes{'B', 'M', 1, 2, 3}, false},
      {"no logo file", false, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Mode(1);
    RecordingAcpi::Installed.clear();
    if (c.Present) PictureVolume::Put(gPostLogoFileGuid, c.File);
    else PictureVolume::Remove(gPostLogoFileGuid);
    UINTN status = DrawPostLogoScreen();
    EXPECT_EQ(EFI_ERROR(status), c.Present) << status;
    EXPECT_EQ(HintTextPixels() > 100, c.Hint);
    // Nothing was drawn either way: no area to hand to the boot-logo table.
    EXPECT_TRUE(RecordingAcpi::Installed.empty());
    EXPECT_EQ(gLastLogoWidth, 0u);
  }
}

TEST_F(PostLogoScreenTest, FitModeScalesTheLogoAndWritesTheBootLogoTable) {
  RecordingAcpi acpi(P.bs());
  SetupVariable(673, 0);
  StoreEngineState(2);
  Mode(1);
  RunLogoHook();
  // Fit mode takes the display's native mode (1920 x 1080 from its EDID)
  // and scales the 400 x 300 logo into 40 % of it: 576 x 432, its middle
  // at 38.2 % of the height.
  ASSERT_EQ(ScreenWidth(), 1920u);
  const UINT32 w = 1080 * Logo.Width * 4 / 10 / Logo.Height, h = 1080 * 4 / 10;
  const UINT32 x = (1920 - w) / 2, y = 1080 * 382 / 1000 - h / 2;
  ASSERT_EQ(RecordingAcpi::Installed.size(), 1u);
  const Bytes& table = RecordingAcpi::Installed[0];
  EXPECT_EQ(Le32(table, 48), x);
  EXPECT_EQ(Le32(table, 52), y);
  EXPECT_EQ(table[38], 1) << "displayed";
  ASSERT_NE(gBootLogoTable, nullptr);
  const UINT8* bmp = (const UINT8*)(UINTN)gBootLogoTable->ImageAddress;
  ASSERT_NE(bmp, nullptr);
  UINT32 bmpWidth = 0, bmpHeight = 0;
  memcpy(&bmpWidth, bmp + 18, 4);
  memcpy(&bmpHeight, bmp + 22, 4);
  EXPECT_EQ(bmpWidth, w);
  EXPECT_EQ(bmpHeight, h);
  // The scaled logo is on the screen: its emblem's colour at the top, black
  // in the band under the artwork.
  EXPECT_NE(At(x + w / 2, y + h / 10), 0u);
  EXPECT_EQ(At(x + w / 2, y + h - 20), 0u);
  // The badge handlers place themselves under the logo's own size.
  EXPECT_EQ(gLastLogoWidth, Logo.Width);
  EXPECT_EQ(gLastLogoHeight, Logo.Height);
  PoolFree((VOID*)bmp);
}

// A badging service with a list of images; Stuck keeps the instance where
// it is, Endless never reports the end.
struct FakeBadging {
  EFI_OEM_BADGING_PROTOCOL Protocol = {};
  EFI_HANDLE Handle = nullptr;
  struct Image {
    Bytes File;
    EFI_BADGING_DISPLAY_ATTRIBUTE Attribute;
    UINTN X, Y;
  };
  static inline std::vector<Image> Images;
  static inline bool Stuck = false, Endless = false;
  static inline int Calls = 0;
  static EFI_STATUS EFIAPI GetImage(EFI_OEM_BADGING_PROTOCOL*, UINT32* Instance, EFI_BADGING_FORMAT* Format,
                                    UINT8** Data, UINTN* Size, EFI_BADGING_DISPLAY_ATTRIBUTE* Attribute, UINTN* X,
                                    UINTN* Y) {
    ++Calls;
    size_t index = Endless ? 0 : *Instance;
    if (index >= Images.size()) return EFI_NOT_FOUND;
    const Image& image = Images[index];
    *Data = (UINT8*)PoolAlloc(image.File.size());
    memcpy(*Data, image.File.data(), image.File.size());
    *Size = image.File.size();
    *Format = EfiBadgingFormatBMP;
    *Attribute = image.Attribute;
    *X = image.X;
    *Y = image.Y;
    if (!Stuck) ++*Instance;
    return EFI_SUCCESS;
  }
  explicit FakeBadging(EFI_BOOT_SERVICES* Bs) {
    Images.clear();
    Stuck = Endless = false;
    Calls = 0;
    Protocol.GetImage = GetImage;
    Bs->InstallProtocolInterface(&Handle, GuidPtr(gEfiOemBadgingProtocolGuid), EFI_NATIVE_INTERFACE, &Protocol);
  }
};

TEST_F(PostLogoScreenTest, BadgesAreDrawnAtTheirPlacesAndTheOcBadgeStaysUnderTheLogo) {
  SetupVariable(673, 0);
  FakeBadging badging(P.bs());
  FakeBadging::Images = {
      {posttest::SolidBmp(40, 20, 0x10, 0x80, 0x20), EfiBadgingDisplayAttributeRightBottom, 24, 24},
      {posttest::SolidBmp(30, 10, 0x90, 0x10, 0x10), EfiBadgingDisplayAttributeCustomized, 100, 50},
      {posttest::SolidBmp(30, 10, 0x20, 0x20, 0xF0), EfiBadgingDisplayAttributeCustomized, 0x10000, 50},
  };
  Mode(1);
  DrawPostLogoScreen();
  EXPECT_EQ(At(1024 - 24 - 40, 768 - 24 - 20), 0x108020u) << "right bottom, 24 pixels in";
  EXPECT_EQ(At(1024 - 24 - 1, 768 - 24 - 1), 0x108020u);
  EXPECT_EQ(At(100, 50), 0x901010u) << "at its own coordinates";
  EXPECT_EQ(FakeBadging::Calls, 4) << "three images, then the end of the list";
  for (UINT32 x = 0; x < 1024; ++x) ASSERT_NE(At(x, 50), 0x2020F0u) << "a badge far off every screen is left out";
  // The logo came first; the badges after it do not move the overclocking
  // badge, which places itself under the logo.
  EXPECT_EQ(gLastLogoWidth, Logo.Width);
  EXPECT_EQ(gLastLogoHeight, Logo.Height);
  EXPECT_EQ(LogoDrawPass, 0);
}

TEST_F(PostLogoScreenTest, FitModeScalesTheLogoButNotTheBadges) {
  SetupVariable(673, 0);
  RecordingAcpi acpi(P.bs());
  FakeBadging badging(P.bs());
  FakeBadging::Images = {
      {posttest::SolidBmp(40, 20, 0x10, 0x80, 0x20), EfiBadgingDisplayAttributeRightBottom, 24, 24}};
  StoreEngineState(2);
  Mode(1);
  DrawPostLogoScreen();
  ASSERT_EQ(ScreenWidth(), 1920u) << "the native mode of fit mode";
  EXPECT_EQ(At(1920 - 24 - 40, 1080 - 24 - 20), 0x108020u) << "the badge at its own size, 24 pixels in";
  EXPECT_EQ(At(1920 - 24 - 1, 1080 - 24 - 1), 0x108020u);
  EXPECT_EQ(At(1920 - 24 - 41, 1080 - 24 - 1), 0u) << "not scaled into 40 % of the screen";
  EXPECT_EQ(At(1920 - 24 - 40, 1080 - 24 - 21), 0u);
  EXPECT_EQ(LogoFitMode, 1) << "the logo screen stays in fit mode";
  // The badge joins the drawn area the boot-logo table describes.
  ASSERT_EQ(RecordingAcpi::Installed.size(), 1u);
  ASSERT_NE(gBootLogoTable, nullptr);
  const UINT8* bmp = (const UINT8*)(UINTN)gBootLogoTable->ImageAddress;
  UINT32 bmpWidth = 0;
  memcpy(&bmpWidth, bmp + 18, 4);
  EXPECT_EQ(bmpWidth, 1920u - 24 - Le32(RecordingAcpi::Installed[0], 48));
  PoolFree((VOID*)bmp);
}

TEST_F(PostLogoScreenTest, ABadgeListThatDoesNotEndIsCut) {
  SetupVariable(673, 0);
  FakeBadging badging(P.bs());
  FakeBadging::Images = {{posttest::SolidBmp(8, 8, 0x80, 0x80, 0x80), EfiBadgingDisplayAttributeLeftTop, 0, 0}};
  struct Case {
    bool Stuck, Endless;
    int Calls;
  } cases[] = {
      {true, false, 1},                                      // the instance never moves: the first image only
      {false, true, (int)kMaxOemBadgesPerService},           // it moves, but the list never ends
  };
  for (const Case& c : cases) {
    FakeBadging::Calls = 0;
    FakeBadging::Stuck = c.Stuck;
    FakeBadging::Endless = c.Endless;
    DrawPostLogoScreen();
    EXPECT_EQ(FakeBadging::Calls, c.Calls) << "stuck " << c.Stuck;
    EXPECT_EQ(At(0, 0), 0x808080u);
  }
}

TEST_F(PostLogoScreenTest, OnlyTheFirstImageOfTheScreenMaySwitchTheMode) {
  SetupVariable(673, 0);
  FakeBadging badging(P.bs());
  FakeBadging::Images = {{posttest::SolidBmp(1200, 1000, 0x30, 0x30, 0x30), EfiBadgingDisplayAttributeLeftTop, 0, 0}};
  Mode(1);
  DrawPostLogoScreen();
  EXPECT_EQ(ScreenWidth(), 1024u) << "after the logo a badge larger than the screen is not drawn";
  EXPECT_EQ(At(0, 0), 0u);
  PictureVolume::Remove(gPostLogoFileGuid);
  DrawPostLogoScreen();
  EXPECT_EQ(ScreenWidth(), 1280u) << "without a logo the first badge takes the nearest mode that holds it";
  EXPECT_EQ(At(0, 0), 0x303030u);
  EXPECT_EQ(gLastLogoWidth, 1200u) << "without a logo the badge places itself under the last image";
}

// The overclocking badge on the reference board's processor (3600 MHz at
// P-state 0, package type 2) against the stock ratio in CMOS.
TEST_F(PostLogoScreenTest, TheOverclockingBadgeShowsItsDigitsUnderTheLogo) {
  Picture plate, percent, digits[10];
  ASSERT_TRUE(DecodeBmp24(BoardPicture("oc_badge"), &plate));
  ASSERT_TRUE(DecodeBmp24(BoardPicture("oc_percent"), &percent));
  for (int d = 0; d < 10; ++d) ASSERT_TRUE(DecodeBmp24(BoardPicture("oc_digit_" + std::to_string(d)), &digits[d]));
  ASSERT_EQ(plate.Width, kOcBadgeWidth);
  ASSERT_EQ(digits[0].Width, 231u - 206u);
  ASSERT_EQ(percent.Width, kOcBadgeWidth - 256);
  SetupVariable(673, 0);
  P.board().Registers().Set(PLATFORM_REGISTER_NO_BADGE, 0);
  Bytes settings(kOcSettingsBufferSize, 0);
  settings[54] = 1;
  ASSERT_EQ(P.SetVariable(kOcSettingsVariableName, gOcSettingsVariableGuid, 7, settings), EFI_SUCCESS);
  struct Case {
    UINT8 Cmos65, Cmos66;  // stock = 66 x 200 / 65 MHz
    UINT8 QuietBoot;
    UINT32 Mode;
    int Tens, Ones;  // -1: not drawn
  } cases[] = {
      {4, 67, 1, 1, 0, 7},    // 3350 MHz: 7 %, the tens digit "0" drawn too
      {1, 16, 1, 3, 1, 2},    // 3200 MHz: 12 %
      {4, 67, 2, 1, 0, 7},    // fit mode: 40 pixels above the scaled logo's bottom
      {1, 9, 1, 1, -1, 0},    // 1800 MHz: 100 %, no image for its tens
      {1, 18, 1, 1, -1, -1},  // at stock: no badge
      {0, 67, 1, 1, -1, -1},  // no stock ratio: no badge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "CMOS " << (int)c.Cmos65 << "/" << (int)c.Cmos66 << " quiet boot "
                                    << (int)c.QuietBoot);
    P.board().CmosRam().Write(0x65, c.Cmos65);
    P.board().CmosRam().Write(0x66, c.Cmos66);
    StoreEngineState(c.QuietBoot);
    Mode(c.Mode);
    RunLogoHook();
    UINT32 w = ScreenWidth(), h = ScreenHeight();
    INT64 top = 0;
    ASSERT_TRUE(OcBadgeTop(w, h, Logo.Width, Logo.Height, c.QuietBoot == 2, &top));
    if (c.QuietBoot == 2) {
      UINT32 scaled = h * 4 / 10;
      EXPECT_EQ(top, (INT64)(h * 382 / 1000 - scaled / 2 + scaled - 40)) << "40 pixels above the scaled logo";
    } else {
      EXPECT_EQ(top, (INT64)(Logo.Height + (h - Logo.Height) / 2 - 100));
    }
    const UINT32 y = (UINT32)top, base = (w - kOcBadgeWidth) / 2;
    if (c.Ones < 0) {
      EXPECT_GT(Differing(plate, base, y, 0, 206), 1000u) << "no plate";
      continue;
    }
    EXPECT_EQ(Differing(plate, base, y, 0, 206), 0u) << "the plate at (" << base << ", " << y << ")";
    if (c.Tens >= 0) {
      EXPECT_EQ(Differing(digits[c.Tens], base + 206, y), 0u) << "tens digit " << c.Tens;
    } else {
      EXPECT_EQ(Differing(plate, base, y, 206, 231), 0u) << "the plate shows where the tens would be";
    }
    EXPECT_EQ(Differing(digits[c.Ones], base + 231, y), 0u) << "ones digit " << c.Ones;
    EXPECT_EQ(Differing(percent, base + 256, y), 0u) << "the percent sign";
  }
}

// A notification in the console-ready group that counts its signals.
struct ReadyCounter {
  EFI_EVENT Event = nullptr;
  static inline int Signals = 0;
  static VOID EFIAPI Count(EFI_EVENT, VOID*) { ++Signals; }
  explicit ReadyCounter(EFI_BOOT_SERVICES* Bs) : Bs_(Bs) {
    Signals = 0;
    Bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Count, nullptr, GuidPtr(gConsoleReadyEventGroupGuid), &Event);
  }
  ~ReadyCounter() { Bs_->CloseEvent(Event); }
  EFI_BOOT_SERVICES* Bs_;
};

TEST_F(PostLogoScreenTest, TheConsoleReadySignalWaitsForTheConsoleInput) {
  ReadyCounter ready(P.bs());
  SignalConsoleReady();
  EXPECT_EQ(ReadyCounter::Signals, 1) << "a console input: the group at once";
  SignalConsoleReady();
  EXPECT_EQ(ReadyCounter::Signals, 2) << "each run with a console input signals";

  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* conIn = P.st()->ConIn;
  P.st()->ConIn = nullptr;
  SignalConsoleReady();
  SignalConsoleReady();  // one watch, not two
  EXPECT_EQ(ReadyCounter::Signals, 2) << "no console input yet";
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL input = {};
  EFI_HANDLE first = nullptr, second = nullptr;
  ASSERT_EQ(P.bs()->InstallProtocolInterface(&first, GuidPtr(gEfiSimpleTextInProtocolGuid), EFI_NATIVE_INTERFACE,
                                             &input),
            EFI_SUCCESS);
  EXPECT_EQ(ReadyCounter::Signals, 2) << "an input arrived, but the system table has none";
  P.st()->ConIn = conIn;
  ASSERT_EQ(P.bs()->InstallProtocolInterface(&second, GuidPtr(gEfiSimpleTextInProtocolGuid), EFI_NATIVE_INTERFACE,
                                             &input),
            EFI_SUCCESS);
  EXPECT_EQ(ReadyCounter::Signals, 3) << "the console input is there: signalled once";
  EFI_HANDLE third = nullptr;
  ASSERT_EQ(P.bs()->InstallProtocolInterface(&third, GuidPtr(gEfiSimpleTextInProtocolGuid), EFI_NATIVE_INTERFACE,
                                             &input),
            EFI_SUCCESS);
  EXPECT_EQ(ReadyCounter::Signals, 3) << "never twice";
}

TEST(PostLogoScreenWithoutPlatform, TheHandlersReturnAtOnce) {
  EFI_BOOT_SERVICES* bs = gBS;
  gBS = nullptr;
  EXPECT_EQ(DrawPostLogoScreen(), (UINTN)EFI_SUCCESS);
  EXPECT_EQ(DrawUhdHintImage(), (UINTN)EFI_SUCCESS);
  EXPECT_EQ(SignalConsoleReady(), (UINTN)EFI_SUCCESS);
  gBS = bs;
}

}  // namespace
