// Tests of the console protocols as the driver sees them, on a real Core
// with the virtual clock: installation, Graphics Output modes and BLT,
// EDID, the text console's modes and services, keyboard input with events
// and notifications, Console Control, scripts on platform time and
// screenshots.
#include "emu/console/consoles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "emu/console/png_file.h"
#include "emu/font/unifont.h"
#include "uefi/protocol/device_path.h"

namespace emu {
namespace {

// Fixture for the tests below. The clock, recorder and core exist from construction, but Con, Bs
// and St stay null until a test calls Start(), so that a test can adjust the configuration first
// or, as RejectsBadConfigs does, construct Consoles itself.
class ConsolesTest : public ::testing::Test {
 protected:
  ConsolesTest() : Clk(ClockMode::Virtual), TheCore(Clk, Rec) {
    // Process id plus test name keeps test processes running at the same time out of each other's
    // files.
    Dir = std::string(VELK_BINARY_DIR) + "/consoles_test_" + std::to_string(getpid()) + "_" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A process id can recur, so leftovers of an earlier run are cleared before the test looks for
    // files.
    std::filesystem::remove_all(Dir);
  }
  ~ConsolesTest() override {
    // Con must go before the directory: its destructor calls Finish(), which may still write the
    // exit screenshot into Dir and would leave files behind if the removal came first.
    Con.reset();
    std::filesystem::remove_all(Dir);
  }
  // Backend and ScreenshotDir are overwritten whatever the caller passes, so no test opens a
  // window or writes outside Dir. The other fields are kept.
  void Start(ConsoleConfig cfg = {}) {
    cfg.Backend = ConsoleBackend::Headless;
    cfg.ScreenshotDir = Dir;
    Con = std::make_unique<Consoles>(TheCore, cfg);
    Bs = TheCore.BootServices();
    St = TheCore.SystemTable();
  }
  EFI_KEY_DATA Key(UINT16 scan, CHAR16 ch, UINT32 shift = 0) {
    EFI_KEY_DATA k{};
    k.Key.ScanCode = scan;
    k.Key.UnicodeChar = ch;
    k.KeyState.KeyShiftState = shift;
    return k;
  }
  // A parse error fails the test with the parser's message but does not stop it, because a fatal
  // assertion cannot be used in a function that returns a value.
  Script Parse(const std::string& text) {
    Script s;
    std::string error;
    EXPECT_TRUE(Script::Parse(text, "test", &s, &error)) << error;
    return s;
  }

  // Declaration order matters: TheCore is built from Clk and Rec, and Con refers to TheCore.
  // Members are destroyed in reverse, so each outlives its users.
  Clock Clk;
  Recorder Rec;
  Core TheCore;
  std::unique_ptr<Consoles> Con;
  EFI_BOOT_SERVICES* Bs = nullptr;
  EFI_SYSTEM_TABLE* St = nullptr;
  std::string Dir;
};

TEST_F(ConsolesTest, InstallsProtocolsAndFillsTheSystemTable) {
  Start();
  // ConOut and StdErr are one and the same text console, so error output lands on the same screen.
  EXPECT_EQ(St->ConOut, Con->TextOut());
  EXPECT_EQ(St->StdErr, Con->TextOut());
  EXPECT_EQ(St->ConIn, Con->TextIn());
  EXPECT_EQ(St->ConsoleOutHandle, Con->ConsoleOutHandle());
  EXPECT_EQ(St->ConsoleInHandle, Con->ConsoleInHandle());
  EXPECT_NE(St->ConsoleInHandle, St->ConsoleOutHandle);
  void* p = nullptr;
  ASSERT_EQ(Bs->LocateProtocol(GuidPtr(gEfiGraphicsOutputProtocolGuid), nullptr, &p), EFI_SUCCESS);
  EXPECT_EQ(p, Con->Gop());
  ASSERT_EQ(Bs->HandleProtocol(St->ConsoleInHandle, GuidPtr(gEfiSimpleTextInputExProtocolGuid), &p), EFI_SUCCESS);
  EXPECT_EQ(p, Con->TextInEx());
  ASSERT_EQ(Bs->LocateProtocol(GuidPtr(gEfiConsoleControlProtocolGuid), nullptr, &p), EFI_SUCCESS);
  EXPECT_EQ(p, Con->ConsoleControl());
  // The adapter's handle: device path, EDID.
  ASSERT_EQ(Bs->HandleProtocol(Con->GopHandle(), GuidPtr(gEfiDevicePathProtocolGuid), &p), EFI_SUCCESS);
  auto* dp = (EFI_DEVICE_PATH_PROTOCOL*)p;
  EXPECT_EQ(dp->Type, ACPI_DEVICE_PATH);
  dp = NextDevicePathNode(dp);
  EXPECT_EQ(dp->Type, HARDWARE_DEVICE_PATH);
  EXPECT_EQ(((PCI_DEVICE_PATH*)dp)->Device, 1);  // the graphics adapter, 00:01.0
  dp = NextDevicePathNode(dp);
  EXPECT_EQ(dp->SubType, ACPI_ADR_DP);
  EXPECT_TRUE(IsDevicePathEnd(NextDevicePathNode(dp)));
  ASSERT_EQ(Bs->HandleProtocol(Con->GopHandle(), GuidPtr(gEfiEdidActiveProtocolGuid), &p), EFI_SUCCESS);
  auto* edid = (EFI_EDID_ACTIVE_PROTOCOL*)p;
  // 128 bytes is a single base block; BuildEdid writes an extension count of 0.
  ASSERT_EQ(edid->SizeOfEdid, 128u);
  EXPECT_TRUE(EdidValid(edid->Edid));
  uint32_t w, h;
  ASSERT_TRUE(EdidPreferredResolution(edid->Edid, &w, &h));
  // The width is split in the timing descriptor: 1920 is 0x780, stored as low byte 0x80 and high
  // nibble 7. Likewise 1080 is 0x438, stored as 0x38 and 4.
  EXPECT_EQ(w, 1920u);
  EXPECT_EQ(h, 1080u);
  ASSERT_EQ(Bs->HandleProtocol(Con->GopHandle(), GuidPtr(gEfiEdidDiscoveredProtocolGuid), &p), EFI_SUCCESS);
  EXPECT_EQ(Rec.LinesOf("consoles").size(), 1u);
}

TEST_F(ConsolesTest, GopWithoutDevicePathAndOtherEdidWhenConfigured) {
  ConsoleConfig cfg;
  cfg.GopDevicePath = false;
  cfg.EdidPreferred = {1280, 1024};
  Start(cfg);
  void* p = nullptr;
  // EFI_UNSUPPORTED means that the handle is valid but lacks this protocol; the next two lookups
  // show that the rest of the adapter is still installed on it.
  EXPECT_EQ(Bs->HandleProtocol(Con->GopHandle(), GuidPtr(gEfiDevicePathProtocolGuid), &p), EFI_UNSUPPORTED);
  ASSERT_EQ(Bs->HandleProtocol(Con->GopHandle(), GuidPtr(gEfiGraphicsOutputProtocolGuid), &p), EFI_SUCCESS);
  ASSERT_EQ(Bs->HandleProtocol(Con->GopHandle(), GuidPtr(gEfiEdidDiscoveredProtocolGuid), &p), EFI_SUCCESS);
  uint32_t w, h;
  ASSERT_TRUE(EdidPreferredResolution(((EFI_EDID_DISCOVERED_PROTOCOL*)p)->Edid, &w, &h));
  EXPECT_EQ(w, 1280u);
}

TEST_F(ConsolesTest, RejectsBadConfigs) {
  struct Case {
    const char* Name;
    ConsoleConfig Cfg;
  } cases[4];
  // Each case spoils one aspect of a default configuration, so a refusal can be traced to that
  // aspect.
  cases[0].Name = "no modes";
  cases[0].Cfg.Modes.clear();
  cases[1].Name = "start mode";
  // The default list has four modes, so 3 is the last valid index and 4 is the first one past it.
  cases[1].Cfg.StartMode = 4;
  cases[2].Name = "tiny mode";
  cases[2].Cfg.Modes = {{320, 200}};
  // The list now has one entry; without this the default StartMode of 1 would be out of range too,
  // and the case would no longer test the size alone.
  cases[2].Cfg.StartMode = 0;
  cases[3].Name = "edid";
  // A detailed timing holds the active width in 12 bits, at most 4095, so 5000 cannot be
  // represented.
  cases[3].Cfg.EdidPreferred = {5000, 1000};
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Consoles::ValidateConfig(c.Cfg, &error)) << c.Name;
    EXPECT_FALSE(error.empty());
    // The constructor has to refuse the same configurations by itself, since a caller may skip
    // ValidateConfig.
    EXPECT_THROW(Consoles(TheCore, c.Cfg), std::invalid_argument) << c.Name;
  }
  // The error pointer is optional: null is accepted here with a valid configuration.
  EXPECT_TRUE(Consoles::ValidateConfig(ConsoleConfig{}, nullptr));
}

TEST_F(ConsolesTest, GopModesQuerySetAndFramebuffer) {
  Start();
  EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = Con->Gop();
  ASSERT_EQ(gop->Mode->MaxMode, 4u);
  EXPECT_EQ(gop->Mode->Mode, 1u);
  EXPECT_EQ(gop->Mode->Info->HorizontalResolution, 1024u);
  EXPECT_EQ(gop->Mode->Info->PixelFormat, PixelBlueGreenRedReserved8BitPerColor);
  const uint32_t want[4][2] = {{800, 600}, {1024, 768}, {1280, 1024}, {1920, 1080}};
  // Baseline for the leak check: QueryMode allocates the info and the caller frees it, so inside
  // each pass the count is exactly one higher, not growing with m.
  size_t livePool = TheCore.LivePoolAllocations();
  for (UINT32 m = 0; m < 4; ++m) {
    UINTN size = 0;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* info = nullptr;
    ASSERT_EQ(gop->QueryMode(gop, m, &size, &info), EFI_SUCCESS);
    EXPECT_EQ(size, sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION));
    EXPECT_EQ(info->HorizontalResolution, want[m][0]);
    EXPECT_EQ(info->VerticalResolution, want[m][1]);
    EXPECT_EQ(info->PixelsPerScanLine, want[m][0]);
    EXPECT_EQ(TheCore.LivePoolAllocations(), livePool + 1) << "the info comes from pool";
    Bs->FreePool(info);
  }
  UINTN size = 99;
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* info = nullptr;
  EXPECT_EQ(gop->QueryMode(gop, 4, &size, &info), EFI_INVALID_PARAMETER);
  // A refused query leaves the caller's size untouched, hence the marker value 99.
  EXPECT_EQ(size, 99u);
  EXPECT_EQ(gop->QueryMode(gop, 0, nullptr, &info), EFI_INVALID_PARAMETER);
  EXPECT_EQ(gop->QueryMode(nullptr, 0, &size, &info), EFI_INVALID_PARAMETER);
  EXPECT_EQ(gop->SetMode(gop, 4), EFI_UNSUPPORTED);

  // Draw, switch, and the new mode starts black at the same address.
  EFI_PHYSICAL_ADDRESS base = gop->Mode->FrameBufferBase;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL white{0xFF, 0xFF, 0xFF, 0};
  // The fill covers x and y from 10 to 14, so the pixel (12, 12) read below lies inside it.
  ASSERT_EQ(gop->Blt(gop, &white, EfiBltVideoFill, 0, 0, 10, 10, 5, 5, 0), EFI_SUCCESS);
  auto* fb = (EFI_GRAPHICS_OUTPUT_BLT_PIXEL*)(uintptr_t)base;
  // The framebuffer is linear, indexed as row times scan line length plus column; the factor is
  // 1024 here and 800 after the mode switch.
  EXPECT_EQ(fb[12 * 1024 + 12].Red, 0xFF);
  ASSERT_EQ(gop->SetMode(gop, 0), EFI_SUCCESS);
  EXPECT_EQ(gop->Mode->Mode, 0u);
  EXPECT_EQ(gop->Mode->FrameBufferBase, base);
  EXPECT_EQ(gop->Mode->FrameBufferSize, 800u * 600 * 4);
  EXPECT_EQ(gop->Mode->Info->HorizontalResolution, 800u);
  EXPECT_EQ(fb[12 * 800 + 12].Red, 0);
  // A rectangle valid at 1024x768 is outside 800x600.
  EXPECT_EQ(gop->Blt(gop, &white, EfiBltVideoFill, 0, 0, 900, 0, 10, 10, 0), EFI_INVALID_PARAMETER);
  // Exactly touching the edge is allowed: 790 + 10 = 800 and 590 + 10 = 600, so the last pixel
  // filled is (799, 599).
  EXPECT_EQ(gop->Blt(gop, &white, EfiBltVideoFill, 0, 0, 790, 590, 10, 10, 0), EFI_SUCCESS);
  EXPECT_EQ(fb[599 * 800 + 799].Green, 0xFF);
  // Only the successful switch is recorded; neither the start mode nor the refused SetMode(4) adds
  // a line.
  EXPECT_EQ(Rec.LinesOf("gop_set_mode").size(), 1u);
}

TEST_F(ConsolesTest, TextModesFollowTheGopResolution) {
  Start();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = Con->TextOut();
  // The expected sizes follow from a cell of 8 by 19 pixels, rounded down. At 1024x768 the full
  // screen gives 1024 / 8 = 128 columns and 768 / 19 = 40 rows. 80x50 needs 50 * 19 = 950 lines,
  // so it appears only from 1280x1024 up. At 800x600 the full screen is already 100x31, so there
  // is no fourth mode.
  struct Case {
    UINT32 GopMode;
    INT32 MaxMode;
    int Modes[4][2];  // 0,0: unsupported
  } cases[] = {
      {0, 3, {{80, 25}, {0, 0}, {100, 31}, {0, 0}}},
      {1, 4, {{80, 25}, {0, 0}, {100, 31}, {128, 40}}},
      {2, 4, {{80, 25}, {80, 50}, {100, 31}, {160, 53}}},
      {3, 4, {{80, 25}, {80, 50}, {100, 31}, {240, 56}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Con->Gop()->SetMode(Con->Gop(), c.GopMode), EFI_SUCCESS);
    EXPECT_EQ(out->Mode->MaxMode, c.MaxMode) << c.GopMode;
    // The loop runs to 4 even where MaxMode is 3, so it also checks a number past the end. An
    // unsupported mode 1 still counts towards MaxMode, which is why callers must check the status
    // of each query.
    for (int m = 0; m < 4; ++m) {
      UINTN cols = 0, rows = 0;
      EFI_STATUS s = out->QueryMode(out, m, &cols, &rows);
      if (c.Modes[m][0] == 0) {
        EXPECT_EQ(s, EFI_UNSUPPORTED) << c.GopMode << "/" << m;
        EXPECT_EQ(out->SetMode(out, m), EFI_UNSUPPORTED) << c.GopMode << "/" << m;
        continue;
      }
      ASSERT_EQ(s, EFI_SUCCESS) << c.GopMode << "/" << m;
      EXPECT_EQ(cols, (UINTN)c.Modes[m][0]);
      EXPECT_EQ(rows, (UINTN)c.Modes[m][1]);
      ASSERT_EQ(out->SetMode(out, m), EFI_SUCCESS);
      EXPECT_EQ(out->Mode->Mode, m);
      EXPECT_EQ(Con->ScreenText().size(), (size_t)c.Modes[m][1]);
    }
  }
  UINTN cols, rows;
  EXPECT_EQ(out->QueryMode(out, 7, &cols, &rows), EFI_UNSUPPORTED);
}

TEST_F(ConsolesTest, TextOutputServices) {
  Start();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = Con->TextOut();
  ASSERT_EQ(out->Reset(out, FALSE), EFI_SUCCESS);
  EXPECT_EQ(out->Mode->Attribute, 0x07);
  ASSERT_EQ(out->SetAttribute(out, EFI_TEXT_ATTR(EFI_WHITE, EFI_BLUE)), EFI_SUCCESS);
  // The foreground is in the low four bits and the background is shifted left by four: 0x0F | 0x10
  // = 0x1F.
  EXPECT_EQ(out->Mode->Attribute, 0x1F);
  // Backgrounds have only three bits, so bit 7 is not a valid attribute. The refusal must leave
  // the current attribute in place.
  EXPECT_EQ(out->SetAttribute(out, 0x80), EFI_UNSUPPORTED);
  EXPECT_EQ(out->Mode->Attribute, 0x1F);
  ASSERT_EQ(out->OutputString(out, (CHAR16*)u"Main  Advanced\r\nBoot"), EFI_SUCCESS);
  // The carriage return and line feed move to column 0 of row 1, and the four letters of "Boot"
  // then leave the cursor at column 4.
  EXPECT_EQ(out->Mode->CursorColumn, 4);
  EXPECT_EQ(out->Mode->CursorRow, 1);
  auto text = Con->ScreenText();
  EXPECT_EQ(text[0], "Main  Advanced");
  EXPECT_EQ(text[1], "Boot");
  // Positions count from zero: in the 80x25 mode, column 79 and row 24 are the last valid ones, as
  // the accepted call below shows.
  EXPECT_EQ(out->SetCursorPosition(out, 80, 0), EFI_UNSUPPORTED);
  EXPECT_EQ(out->SetCursorPosition(out, 0, 25), EFI_UNSUPPORTED);
  ASSERT_EQ(out->SetCursorPosition(out, 79, 24), EFI_SUCCESS);
  EXPECT_EQ(out->Mode->CursorColumn, 79);
  EXPECT_EQ(out->Mode->CursorRow, 24);
  ASSERT_EQ(out->EnableCursor(out, FALSE), EFI_SUCCESS);
  EXPECT_FALSE(out->Mode->CursorVisible);
  // The box line and the CJK character have glyphs; U+E000 is a private use code point without
  // one.
  EXPECT_EQ(out->TestString(out, (CHAR16*)u"\u2500\u4E2D ok"), EFI_SUCCESS);
  EXPECT_EQ(out->TestString(out, (CHAR16*)u"\uE000"), EFI_UNSUPPORTED);
  ASSERT_EQ(out->SetCursorPosition(out, 0, 3), EFI_SUCCESS);
  // A missing glyph gives a warning status, not an error. The cursor was moved to row 3 first,
  // because output at the bottom right cell would wrap and scroll.
  EXPECT_EQ(out->OutputString(out, (CHAR16*)u"?\uE000"), EFI_WARN_UNKNOWN_GLYPH);
  EXPECT_EQ(out->OutputString(out, nullptr), EFI_INVALID_PARAMETER);
  ASSERT_EQ(out->ClearScreen(out), EFI_SUCCESS);
  EXPECT_EQ(out->Mode->CursorColumn, 0);
  EXPECT_EQ(Con->ScreenText()[0], "");
  // The cleared screen carries the blue background.
  const Framebuffer& fb = Con->Fb();
  // (512, 384) is the middle of the 1024x768 screen and lies inside the centred 640x475 text area,
  // so it shows the text background and not the border.
  EXPECT_EQ(fb.At(512, 384).Blue, 0x98);
  EXPECT_EQ(fb.At(512, 384).Red, 0x00);
}

// The notification function receives only the key, with no context pointer, so its results have to
// go through globals. The test resets the counter before use.
EFI_KEY_DATA gNotified{};
int gNotifyCount = 0;
EFI_STATUS EFIAPI OnF2(EFI_KEY_DATA* key) {
  gNotified = *key;
  ++gNotifyCount;
  return EFI_SUCCESS;
}

TEST_F(ConsolesTest, KeyboardReadWaitAndNotify) {
  Start();
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* in = Con->TextIn();
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL* ex = Con->TextInEx();
  EFI_INPUT_KEY k{};
  EXPECT_EQ(in->ReadKeyStroke(in, &k), EFI_NOT_READY);
  EXPECT_EQ(Bs->CheckEvent(in->WaitForKey), EFI_NOT_READY);
  EXPECT_EQ(in->ReadKeyStroke(in, nullptr), EFI_INVALID_PARAMETER);

  gNotifyCount = 0;
  EFI_KEY_DATA f2 = Key(SCAN_F2, 0);
  VOID* handle = nullptr;
  ASSERT_EQ(ex->RegisterKeyNotify(ex, &f2, OnF2, &handle), EFI_SUCCESS);
  VOID* again = nullptr;
  ASSERT_EQ(ex->RegisterKeyNotify(ex, &f2, OnF2, &again), EFI_SUCCESS);
  // Registering the same key and function again returns the existing handle and adds no second
  // entry, so the single F2 below is reported once.
  EXPECT_EQ(again, handle);
  EXPECT_EQ(ex->RegisterKeyNotify(ex, &f2, nullptr, &again), EFI_INVALID_PARAMETER);

  Con->PushKey(Key(0, u'x', EFI_LEFT_CONTROL_PRESSED));
  Con->PushKey(Key(SCAN_F2, 0));
  Bs->Stall(10);  // lets the TPL_CALLBACK notification run
  EXPECT_EQ(gNotifyCount, 1);
  EXPECT_EQ(gNotified.Key.ScanCode, SCAN_F2);
  EXPECT_EQ(Bs->CheckEvent(in->WaitForKey), EFI_SUCCESS);
  // Both protocols read from one queue in order of arrival: the simple one takes Ctrl+X here, and
  // the extended one then gets F2.
  ASSERT_EQ(in->ReadKeyStroke(in, &k), EFI_SUCCESS);
  // 'x' is the 24th letter, and 24 is 0x18. The simple protocol has no shift state, so Ctrl can
  // only show in the character itself.
  EXPECT_EQ(k.UnicodeChar, 0x18) << "Ctrl+X as a control character";
  EFI_KEY_DATA kd{};
  ASSERT_EQ(ex->ReadKeyStrokeEx(ex, &kd), EFI_SUCCESS);
  EXPECT_EQ(kd.Key.ScanCode, SCAN_F2);
  // The key was pushed with a shift state of 0; the valid bit is added on the way to the reader.
  EXPECT_TRUE(kd.KeyState.KeyShiftState & EFI_SHIFT_STATE_VALID);
  EXPECT_EQ(Bs->CheckEvent(ex->WaitForKeyEx), EFI_NOT_READY);

  // Ex keeps the letter and the Ctrl state.
  Con->PushKey(Key(0, u'x', EFI_LEFT_CONTROL_PRESSED));
  ASSERT_EQ(ex->ReadKeyStrokeEx(ex, &kd), EFI_SUCCESS);
  EXPECT_EQ(kd.Key.UnicodeChar, u'x');
  EXPECT_EQ(kd.KeyState.KeyShiftState, EFI_SHIFT_STATE_VALID | EFI_LEFT_CONTROL_PRESSED);

  // One unregistration is enough despite the two registrations, and the handle is invalid
  // afterwards.
  ASSERT_EQ(ex->UnregisterKeyNotify(ex, handle), EFI_SUCCESS);
  EXPECT_EQ(ex->UnregisterKeyNotify(ex, handle), EFI_INVALID_PARAMETER);
  Con->PushKey(Key(SCAN_F2, 0));
  Bs->Stall(10);
  EXPECT_EQ(gNotifyCount, 1);
  // The F2 pushed above was never read, so the empty queue afterwards is the work of Reset.
  ASSERT_EQ(in->Reset(in, FALSE), EFI_SUCCESS);
  EXPECT_EQ(in->ReadKeyStroke(in, &k), EFI_NOT_READY);

  // Toggle state.
  EFI_KEY_TOGGLE_STATE t = EFI_TOGGLE_STATE_VALID | EFI_NUM_LOCK_ACTIVE;
  ASSERT_EQ(ex->SetState(ex, &t), EFI_SUCCESS);
  EFI_KEY_TOGGLE_STATE bad = EFI_NUM_LOCK_ACTIVE;
  // Without the valid bit the toggle state is refused, and the earlier one stays in force for the
  // next key.
  EXPECT_EQ(ex->SetState(ex, &bad), EFI_UNSUPPORTED);
  Con->PushKey(Key(0, u'1'));
  ASSERT_EQ(ex->ReadKeyStrokeEx(ex, &kd), EFI_SUCCESS);
  EXPECT_EQ(kd.KeyState.KeyToggleState, t);
}

TEST_F(ConsolesTest, ConsoleControlModesAndLock) {
  Start();
  EFI_CONSOLE_CONTROL_PROTOCOL* cc = Con->ConsoleControl();
  EFI_CONSOLE_CONTROL_SCREEN_MODE mode;
  // The starting values are the opposite of the expected ones, so the checks fail if GetMode does
  // not write them.
  BOOLEAN gop = FALSE, locked = TRUE;
  ASSERT_EQ(cc->GetMode(cc, &mode, &gop, &locked), EFI_SUCCESS);
  EXPECT_EQ(mode, EfiConsoleControlScreenText);
  EXPECT_TRUE(gop);
  EXPECT_FALSE(locked);
  EXPECT_EQ(cc->SetMode(cc, EfiConsoleControlScreenMaxValue), EFI_INVALID_PARAMETER);
  ASSERT_EQ(cc->SetMode(cc, EfiConsoleControlScreenGraphics), EFI_SUCCESS);
  // Text written in graphics mode is kept but not drawn until text mode.
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = Con->TextOut();
  out->SetAttribute(out, EFI_TEXT_ATTR(EFI_WHITE, EFI_RED));
  out->ClearScreen(out);
  EXPECT_EQ(Con->Fb().At(512, 384).Red, 0);
  ASSERT_EQ(cc->SetMode(cc, EfiConsoleControlScreenText), EFI_SUCCESS);
  // The switch back to text repaints from the kept cells: the red background set during graphics
  // mode appears only now.
  EXPECT_EQ(Con->Fb().At(512, 384).Red, 0x98);

  // Locked input: keys do not reach readers; the password typed unlocks.
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* in = Con->TextIn();
  ASSERT_EQ(cc->LockStdIn(cc, (CHAR16*)u"pw"), EFI_SUCCESS);
  ASSERT_EQ(cc->GetMode(cc, &mode, nullptr, &locked), EFI_SUCCESS);
  EXPECT_TRUE(locked);
  // The backspace removes the mistyped x, so the line entered is "pw", and the carriage return
  // submits it.
  for (char16_t c : std::u16string(u"px\bw\r")) Con->PushKey(Key(0, c));
  EFI_INPUT_KEY k;
  // The keys typed into the lock are consumed by it, including the ones that complete the
  // password; none is left for the reader.
  EXPECT_EQ(in->ReadKeyStroke(in, &k), EFI_NOT_READY);
  EXPECT_FALSE(cc->GetMode(cc, &mode, nullptr, &locked) != EFI_SUCCESS || locked);
  Con->PushKey(Key(0, u'a'));
  ASSERT_EQ(in->ReadKeyStroke(in, &k), EFI_SUCCESS);
  EXPECT_EQ(k.UnicodeChar, u'a');
  // Locking again, a wrong password is refused, the right one unlocks.
  ASSERT_EQ(cc->LockStdIn(cc, (CHAR16*)u"pw"), EFI_SUCCESS);
  // While input is locked, LockStdIn takes its argument as an attempt to unlock and does not set a
  // new password.
  EXPECT_EQ(cc->LockStdIn(cc, (CHAR16*)u"nope"), EFI_DEVICE_ERROR);
  EXPECT_EQ(cc->LockStdIn(cc, (CHAR16*)u"pw"), EFI_SUCCESS);
  EXPECT_EQ(cc->LockStdIn(cc, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(ConsolesTest, ScriptKeysArriveAtTheirPlatformTimes) {
  Start();
  Con->RunScript(Parse("wait 100\nkey a\nwait 50\ntype \"bc\"\nwait 1000\nstop\n"));
  std::vector<std::pair<char16_t, uint64_t>> got;
  // The body loops forever, so the script's stop is what ends the boot, and RunBoot reports that
  // as the reason.
  BootEnd end = TheCore.RunBoot([&] {
    EFI_SIMPLE_TEXT_INPUT_PROTOCOL* in = St->ConIn;
    for (;;) {
      UINTN index;
      Bs->WaitForEvent(1, &in->WaitForKey, &index);
      EFI_INPUT_KEY k;
      while (in->ReadKeyStroke(in, &k) == EFI_SUCCESS) got.push_back({k.UnicodeChar, Clk.NowNs()});
    }
  });
  EXPECT_EQ(end.Reason, BootEndReason::ScriptStop);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].first, u'a');
  // Script waits are in milliseconds and the clock in nanoseconds: 100 ms is 100000000. The waits
  // add up, so b and c are due at 150 ms and the stop at 1150 ms. The upper bounds allow 1 ms of
  // delay.
  EXPECT_GE(got[0].second, 100000000u);
  EXPECT_LT(got[0].second, 101000000u);
  EXPECT_EQ(got[1].first, u'b');
  EXPECT_GE(got[1].second, 150000000u);
  EXPECT_LT(got[1].second, 151000000u);
  EXPECT_EQ(got[2].first, u'c');
  EXPECT_GE(Clk.NowNs(), 1150000000u);
  // Typed text is recorded per character: one line for a and two for "bc".
  EXPECT_EQ(Rec.LinesOf("script_key").size(), 3u);
}

TEST_F(ConsolesTest, ScreenshotsAndScreenDumpsFromAScript) {
  ConsoleConfig cfg;
  cfg.ExitScreenshot = "exit.png";
  Start(cfg);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = Con->TextOut();
  out->SetAttribute(out, EFI_TEXT_ATTR(EFI_YELLOW, EFI_BLACK));
  out->OutputString(out, (CHAR16*)u"Exit Setup");
  Con->RunScript(Parse("wait 5\nscreenshot shots/one.png\ndump screen\nstop\n"));
  BootEnd end = TheCore.RunBoot([&] {
    for (;;) Bs->Stall(1000);
  });
  EXPECT_EQ(end.Reason, BootEndReason::ScriptStop);
  auto shots = Rec.LinesOf("screenshot");
  // Only the script's picture exists so far; the exit screenshot is not written until Finish().
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_NE(shots[0].find("shots/one.png"), std::string::npos);
  EXPECT_NE(shots[0].find("\"width\":1024"), std::string::npos);
  auto dumps = Rec.LinesOf("screen_text");
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_NE(dumps[0].find("\"Exit Setup\""), std::string::npos);

  uint32_t w, h;
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> px;
  std::string error;
  ASSERT_TRUE(ReadPng(Dir + "/shots/one.png", &w, &h, &px, &error)) << error;
  ASSERT_EQ(w, 1024u);
  ASSERT_EQ(h, 768u);
  // The glyph of 'E' in the first cell, in yellow, where the text console
  // put it (80x25 centred on 1024x768).
  int ox = (1024 - 640) / 2, oy = (768 - 475) / 2;
  UnifontGlyph g;
  ASSERT_TRUE(GetUnifontGlyph(u'E', &g));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) {
      // The glyph has 16 rows in a cell of 19 lines, so it starts kGlyphTop lines below the top of
      // the cell.
      const auto& p = px[(size_t)(oy + TextScreen::kGlyphTop + y) * w + ox + x];
      // Bit 7 of a glyph row is the leftmost pixel.
      bool on = (g.Rows[y] >> (7 - x)) & 1;
      ASSERT_EQ(p.Red, on ? 0xFF : 0x00) << x << "," << y;
      // Yellow and black both have no blue, so this holds for lit and unlit pixels alike.
      ASSERT_EQ(p.Blue, 0x00);
    }
  // Finish() is called directly so that the file can be checked before the fixture deletes Dir. It
  // writes only once, so the later destructor adds no further picture.
  Con->Finish();
  EXPECT_TRUE(std::filesystem::exists(Dir + "/exit.png"));
  EXPECT_EQ(Rec.LinesOf("screenshot").size(), 2u);
}

TEST_F(ConsolesTest, PointerStateFromScriptAndHost) {
  Start();
  int changes = 0;
  Con->SetPointerListener([&] { ++changes; });
  Con->RunScript(Parse("pointer click 100 200\npointer move 5000 10\npointer down right\nstop\n"));
  TheCore.RunBoot([&] {
    for (;;) Bs->Stall(1000);
  });
  const PointerState& p = Con->Pointer();
  EXPECT_EQ(p.X, 1023) << "clamped to the framebuffer";
  EXPECT_EQ(p.Y, 10);
  EXPECT_FALSE(p.LeftButton);
  EXPECT_TRUE(p.RightButton);
  PointerState taken = Con->TakePointerMovement();
  // Movement is counted after clamping: 100 for the click, then 923 up to the edge, 1023 in all
  // and not 5000. Vertically, 200 down and 190 back up leave 10.
  EXPECT_EQ(taken.MovedX, 1023);
  EXPECT_EQ(taken.MovedY, 10);
  // Taking the movement clears the accumulated distance, while the position stays as it was.
  EXPECT_EQ(Con->Pointer().MovedX, 0);
  EXPECT_EQ(taken.Changes, 5u);  // move, down, up, move, down
  EXPECT_EQ(changes, 5);
}

TEST_F(ConsolesTest, UnreadWheelMovementSaturates) {
  Start();
  // The second step already exceeds the 32-bit range, so the sum must stop at the limit instead of
  // wrapping to a negative value.
  for (int i = 0; i < 3; ++i) Con->ScrollPointer(INT32_MAX);
  EXPECT_EQ(Con->TakePointerMovement().MovedZ, INT32_MAX);
  // The call above cleared the sum, so the negative run starts from zero.
  for (int i = 0; i < 3; ++i) Con->ScrollPointer(INT32_MIN);
  EXPECT_EQ(Con->TakePointerMovement().MovedZ, INT32_MIN);
}

TEST_F(ConsolesTest, DestructionRemovesProtocolsAndTableEntries) {
  Start();
  // The handle is saved because Con no longer exists when it is looked up again.
  EFI_HANDLE gopHandle = Con->GopHandle();
  Con->RunScript(Parse("wait 100\nkey a\n"));
  Con.reset();
  EXPECT_EQ(St->ConOut, nullptr);
  EXPECT_EQ(St->ConIn, nullptr);
  void* p;
  // Any failure will do: a handle ceases to exist when its last protocol is removed, so the exact
  // status is left open.
  EXPECT_NE(Bs->HandleProtocol(gopHandle, GuidPtr(gEfiGraphicsOutputProtocolGuid), &p), EFI_SUCCESS);
  // The script's pending timer went with it.
  Bs->Stall(200000);
}

}  // namespace
}  // namespace emu
