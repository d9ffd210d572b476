// The power-on screen on the test platform: the text POST screen and the
// logo screen chosen by the quiet-boot byte, the text geometry against the
// console's mode, the image above the message area, the booting state, the
// start of the POST input with its 0.5 s hot-key timer, and the boot-logo
// ACPI table.
#include "engine/post/power_on_screen.h"

#include <deque>
#include <vector>

#include "engine/boot/key_options.h"
#include "engine/core/driver_start.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/firmware_support.h"
#include "engine/core/hook_placeholders.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/post/boot_logo_table.h"
#include "engine/post/hdd_security.h"
#include "engine/post/post_logo_screen.h"
#include "engine/boot/platform_languages.h"
#include "engine/post/testing/acpi_table_test_support.h"
#include "engine/post/testing/engine_variable_test_support.h"
#include "engine/post/testing/key_code_test_support.h"
#include "engine/post/testing/text_screen_test_fixture.h"
#include "uefi/protocol/firmware_volume2.h"

namespace {

using posttest::PostScreenTest;

class PowerOnScreenTest : public PostScreenTest {
 protected:
  void SetUp() override {
    PostScreenTest::SetUp();
    ASSERT_EQ(posttest::BindEngineVariableList(), EFI_SUCCESS);
    for (CONSOLE_NOTIFY_RECORD& record : gConsoleNotifyRecords) record.Interface = nullptr;
    gPostInputStarted = 0;
    gHotKeyTimer = nullptr;
    EnterSetupFlag = 0;
    BootFlowValue = 0;
    EngineLanguageList = nullptr;  // an earlier platform's, if any
    EngineLanguageCount = 0;
    HookPlaceholderResetRuns();
    gLogoScreenWidth = gLogoScreenHeight = 0;
  }
  void TearDown() override {
    CloseEventAndClear(&gHotKeyTimer);
    ClearKeyOptions();
    FreePlatformLanguages();
    gPostInputStarted = 0;
    EnterSetupFlag = 0;
    BootFlowValue = 0;
    gConsoleControl = nullptr;
    FreePoolAndClear(&gBootLogoTable);
    // The security check of the POST input watches for drives with an event
    // of this platform: the next test's platform must not signal it.
    HddReleaseDrives();
    HddForgetState();
    posttest::ReleaseEngineVariableList();
    PostScreenTest::TearDown();
  }
  // Stores VIRERIDivev (Size bytes) with the quiet-boot byte 80 when it has one.
  void QuietBoot(UINT8 Byte, size_t Size = 81) {
    std::vector<UINT8> state(Size, 0);
    if (Size > 80) state[80] = Byte;
    ASSERT_EQ(P.SetVariable(u"VIRERIDivev", gEngineStateVariableGuid,
                            EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, state),
              EFI_SUCCESS);
  }
  // The logo hook ran: the logo screen's handler took the screen's size
  // (SetUp clears it).
  bool LogoComposed() { return gLogoScreenWidth == 1024 && gLogoScreenHeight == 768; }
  EFI_CONSOLE_CONTROL_SCREEN_MODE ConsoleMode() {
    EFI_CONSOLE_CONTROL_SCREEN_MODE mode = EfiConsoleControlScreenMaxValue;
    EFI_CONSOLE_CONTROL_PROTOCOL* control = P.consoles().ConsoleControl();
    control->GetMode(control, &mode, nullptr, nullptr);
    return mode;
  }
  INT32 TextMode() { return P.st()->ConOut->Mode->Mode; }
};

TEST_F(PowerOnScreenTest, PlainBootDrawsTheTextPostScreen) {
  PostMessageWrite(u"Early message", TRUE);
  InitPostScreen();
  EXPECT_EQ(gConsoleControl, P.consoles().ConsoleControl());
  ASSERT_GT(EngineLanguageCount, 0u) << "the platform's languages are loaded";
  EXPECT_NE(EngineLanguageList[0].WideCode, nullptr);
  EXPECT_EQ(gLogoScreenShown, 0);
  EXPECT_EQ(PostState, 1u);
  EXPECT_FALSE(LogoComposed());
  EXPECT_EQ(ConsoleMode(), EfiConsoleControlScreenText);
  EXPECT_TRUE(gMessageAreaPlaced);
  EXPECT_EQ(gMsgTop, 0u);  // no image above the messages
  EXPECT_EQ(Screen()[0], "Early message");
  EXPECT_EQ(gPowerOnScreenWidth, 1024u);
  EXPECT_EQ(gPowerOnScreenHeight, 768u);
}

TEST_F(PowerOnScreenTest, QuietBootWithADisplayDrawsTheLogoScreenOnly) {
  QuietBoot(1);
  gPostProgressBar.Active = 1;
  gPostProgressBar.Step = 5;
  InitPostScreen();
  EXPECT_EQ(gLogoScreenShown, 1);
  EXPECT_EQ(PostState, 2u);
  EXPECT_TRUE(LogoComposed());
  EXPECT_EQ(ConsoleMode(), EfiConsoleControlScreenGraphics);
  EXPECT_EQ(gPostProgressBar.LogoDrawn, 1);
  EXPECT_EQ(gPostProgressBar.Current, 5u);  // advanced once
  EXPECT_FALSE(gMessageAreaPlaced);         // no text POST screen
}

TEST_F(PowerOnScreenTest, QuietBootWithoutADisplayDrawsTheTextPostScreen) {
  QuietBoot(1);
  gGraphicsOutput = nullptr;  // no Graphics Output with a device path
  InitPostScreen();
  EXPECT_FALSE(LogoComposed());
  EXPECT_EQ(PostState, 1u);
  EXPECT_TRUE(gMessageAreaPlaced);
}

TEST_F(PowerOnScreenTest, AShortOrMissingEngineStateMeansNoQuietBoot) {
  for (size_t size : {80, 0}) {  // byte 80 missing; no variable at all
    SCOPED_TRACE(size);
    if (size != 0) QuietBoot(1, size);
    else ASSERT_EQ(P.SetVariable(u"VIRERIDivev", gEngineStateVariableGuid, 0, {}), EFI_SUCCESS);
    gLogoScreenShown = 1;
    InitPostScreen();
    EXPECT_EQ(gLogoScreenShown, 0);
    EXPECT_EQ(PostState, 1u);
    EXPECT_FALSE(LogoComposed());
  }
}

TEST_F(PowerOnScreenTest, ASmallerConsoleModeNarrowsTheGeometryAndTheMessages) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = P.st()->ConOut;
  ASSERT_EQ(out->SetMode(out, 0), EFI_SUCCESS);  // 80 x 25
  std::u16string line(90, u'x');
  line[80] = u'Y';
  PostMessageWrite(line.c_str(), TRUE);
  InitPostScreen();
  EXPECT_EQ(gTextColumns, 80u);
  EXPECT_EQ(gTextRows, 25u);
  EXPECT_EQ(gPostManager.TextColumns, 80u) << "the POST manager's geometry follows";
  EXPECT_EQ(gPostManager.TextRows, 25u);
  EXPECT_EQ(TextMode(), 0);
  std::vector<std::string> screen = Screen();
  EXPECT_EQ(screen[0], std::string(80, 'x'));
  EXPECT_EQ(screen[1].substr(0, 1), "Y");  // the cut part follows on the next row
}

TEST_F(PowerOnScreenTest, ALargerConsoleModeIsSetToTheGeometryUnlessTheLogoIsShown) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = P.st()->ConOut;
  ASSERT_EQ(out->SetMode(out, 3), EFI_SUCCESS);  // the whole screen: 128 x 40
  InitPostScreen();
  EXPECT_EQ(TextMode(), 2);  // 100 x 31
  EXPECT_EQ(gTextColumns, 100u);

  ASSERT_EQ(out->SetMode(out, 3), EFI_SUCCESS);
  gConsoleControl = nullptr;
  QuietBoot(1);
  InitPostScreen();
  EXPECT_EQ(TextMode(), 3);
}

TEST_F(PowerOnScreenTest, SelectTextModeFallsBackTo80By24AndModeZero) {
  gTextColumns = 90;  // no console mode has 90 columns
  EXPECT_EQ(SelectTextMode(), EFI_SUCCESS);
  EXPECT_EQ(gTextColumns, 80u);
  EXPECT_EQ(gTextRows, 24u);
  EXPECT_EQ(gPostManager.TextColumns, 80u);
  EXPECT_EQ(gPostManager.TextRows, 24u);
  EXPECT_EQ(TextMode(), 0);
}

// A Firmware Volume 2 instance that only reads the raw section of one file.
struct OneFileVolume {
  EFI_FIRMWARE_VOLUME2_PROTOCOL Protocol = {};
  EFI_HANDLE Handle = nullptr;
  static inline std::vector<UINT8> Data;

  static EFI_STATUS EFIAPI ReadSection(CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This, CONST EFI_GUID* NameGuid,
                                       EFI_SECTION_TYPE SectionType, UINTN SectionInstance, VOID** Buffer,
                                       UINTN* BufferSize, UINT32* AuthenticationStatus) {
    if (memcmp(NameGuid, &gPostTextScreenImageFileGuid, sizeof(EFI_GUID)) != 0 || SectionInstance != 0)
      return EFI_NOT_FOUND;
    if (*Buffer == nullptr) *Buffer = PoolAlloc(Data.size());
    memcpy(*Buffer, Data.data(), Data.size());
    *BufferSize = Data.size();
    *AuthenticationStatus = 0;
    return EFI_SUCCESS;
  }
  explicit OneFileVolume(EFI_BOOT_SERVICES* Bs, std::vector<UINT8> Bytes) {
    Data = std::move(Bytes);
    Protocol.ReadSection = ReadSection;
    Bs->InstallProtocolInterface(&Handle, GuidPtr(gEfiFirmwareVolume2ProtocolGuid), EFI_NATIVE_INTERFACE, &Protocol);
  }
};

TEST_F(PowerOnScreenTest, TheImageAboveTheMessagesPushesTheAreaDown) {
  OneFileVolume volume(P.bs(), posttest::SolidBmp(16, 40, 0xC0, 0, 0));
  PostMessageWrite(u"After the image", TRUE);
  InitPostScreen();
  EXPECT_EQ(gMsgTop, 3u);  // 40 pixels cover three 19-pixel rows
  EXPECT_EQ(Screen()[3], "After the image");
  // The image stays on the screen at the top left of the centred 100 x 31
  // text area: the console was cleared before it was drawn.
  const UINT32 x = (1024 - 100 * 8) / 2, y = (768 - 31 * 19) / 2;
  EXPECT_EQ(Rgb(Pixel(x, y)), 0xC00000u);
  EXPECT_EQ(Rgb(Pixel(x + 15, y + 39)), 0xC00000u);
  EXPECT_EQ(Rgb(Pixel(x + 16, y)), 0u);
  EXPECT_EQ(Rgb(Pixel(x, y + 40)), 0u);
}

TEST_F(PowerOnScreenTest, DrawingWhileBootingOnlyClearsTheConsole) {
  P.st()->ConOut->OutputString(P.st()->ConOut, const_cast<CHAR16*>(u"left over"));
  gBootLogoTable = (EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE*)PoolAllocZeroed(sizeof *gBootLogoTable);
  gBootLogoTable->Status = 1;
  PostState = 7;
  DrawTextPostScreen();
  EXPECT_EQ(PostState, 7u);
  EXPECT_EQ(Screen()[0], "");
  EXPECT_FALSE(gMessageAreaPlaced);
  EXPECT_EQ(gBootLogoTable->Status, 0);  // marked as no longer shown
}

// The writes of "IDESecDev", which the drive part of the POST security
// check makes when it runs.
size_t CountIdeSecDevWrites(emu::DriverTestPlatform& P) {
  size_t n = 0;
  for (const std::string& line : P.recorder().LinesOf("variable_set")) n += line.find("\"IDESecDev\"") != std::string::npos;
  return n;
}

TEST_F(PowerOnScreenTest, HotKeyTimerPollsAtOnceThenEveryHalfSecond) {
  auto IdeSecDevWrites = [this] { return CountIdeSecDevWrites(P); };
  keytest::FakeKeyCode keys(P.bs(), P.st());
  StartPostInput();
  ASSERT_NE(gHotKeyTimer, nullptr);
  EXPECT_EQ(gPostInputStarted, 1);
  EXPECT_EQ(IdeSecDevWrites(), 1u);  // the security check ran: the drive check wrote its variable
  EXPECT_EQ(keys.Reads, 1);  // signalled once at the start
  P.bs()->Stall(490000);
  EXPECT_EQ(keys.Reads, 1);
  P.bs()->Stall(20000);  // 0.51 s
  EXPECT_EQ(keys.Reads, 2);
  P.bs()->Stall(500000);
  EXPECT_EQ(keys.Reads, 3);
  keys.Push(keytest::Key(0x0C, 0));  // F2
  P.bs()->Stall(500000);
  EXPECT_EQ(EnterSetupFlag, 1);
  int reads = keys.Reads;
  P.bs()->Stall(1000000);
  EXPECT_EQ(keys.Reads, reads);  // a request is pending: no more reads

  EFI_EVENT timer = gHotKeyTimer;
  StartPostInput();  // runs once
  StartHotKeyTimer();
  EXPECT_EQ(gHotKeyTimer, timer);
  EXPECT_EQ(IdeSecDevWrites(), 1u);  // the security check ran: the drive check wrote its variable
}

TEST(BootLogoTableBuildTest, TheTableHoldsTheImageAndSumsToZero) {
  static const UINT8 image[4] = {'B', 'M', 0, 0};
  EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE table;
  for (BOOLEAN displayed : {FALSE, TRUE}) {
    BuildBootLogoTable(&table, image, 12, 34, displayed);
    const UINT8* bytes = (const UINT8*)&table;
    UINT8 sum = 0;
    for (UINTN i = 0; i < sizeof table; ++i) sum = (UINT8)(sum + bytes[i]);
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(memcmp(bytes, "BGRT", 4), 0);
    EXPECT_EQ(table.Header.Length, 56u);
    EXPECT_EQ(table.Header.Revision, 1);
    EXPECT_EQ(memcmp(bytes + 10, "AMD\0\0\0", 6), 0);
    EXPECT_EQ(memcmp(bytes + 16, "Q e l \0\0", 8), 0);
    EXPECT_EQ(table.Header.OemRevision, 0x03242016u);
    EXPECT_EQ(memcmp(bytes + 28, "Qel ", 4), 0);
    EXPECT_EQ(table.Header.CreatorRevision, 0x00010013u);
    EXPECT_EQ(table.Version, 1);
    EXPECT_EQ(table.Status, displayed ? 1 : 0);
    EXPECT_EQ(table.ImageType, 0);
    EXPECT_EQ(table.ImageAddress, (UINT64)(UINTN)image);
    EXPECT_EQ(table.ImageOffsetX, 12u);
    EXPECT_EQ(table.ImageOffsetY, 34u);
  }
}

using posttest::RecordingAcpi;

TEST_F(PowerOnScreenTest, PublishKeepsTheNewTableOnlyWhenInstalled) {
  static const UINT8 image[2] = {'B', 'M'};
  PublishBootLogoTable(image, 1, 2, TRUE);  // no ACPI Table protocol: nothing
  EXPECT_EQ(gBootLogoTable, nullptr);
  RecordingAcpi acpi(P.bs());
  PublishBootLogoTable(image, 1, 2, TRUE);
  ASSERT_NE(gBootLogoTable, nullptr);
  EXPECT_EQ(gBootLogoTableKey, 101u);
  ASSERT_EQ(RecordingAcpi::Installed.size(), 1u);
  EXPECT_EQ(RecordingAcpi::Installed[0][38], 1);  // displayed
  EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE* kept = gBootLogoTable;
  RecordingAcpi::Result = EFI_OUT_OF_RESOURCES;
  PublishBootLogoTable(image, 5, 6, FALSE);
  EXPECT_EQ(gBootLogoTable, kept);
  EXPECT_EQ(gBootLogoTableKey, 101u);
  EXPECT_EQ(gBootLogoTable->ImageOffsetX, 1u);
}

}  // namespace
