// Start-up of the driver on an in-process platform: the entry's steps over
// the reference board's firmware file, its failure paths, and the console
// notifications (consoles present before the entry, a display without a
// device path, later arrivals).
#include "engine/core/driver_start.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/driver_globals.h"
#include "engine/core/hii_protocols.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/forms/setup_data_header.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/variable_cache.h"
#include "engine/post/boot_logo_state_protocol.h"
#include "engine/post/post_message_area.h"
#include "engine/post/power_on_screen.h"
#include "engine/post/text_screen_buffer.h"
#include "engine/forms/refresh_events.h"
#include "engine/forms/testing/question_value_test_support.h"
#include "engine/start/testing/driver_start_test_support.h"
#include "gtest/gtest.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/form_browser2.h"
#include "uefi/protocol/graphics_output.h"
#include "uefi/protocol/hii_image.h"
#include "uefi/protocol/hii_package_list.h"
#include "uefi/protocol/simple_text_input.h"
#include "uefi/protocol/simple_text_output.h"

namespace {

constexpr EFI_GUID kDriverFile = {0x5B5C8C0A, 0x3E61, 0x4F2A, {0x9D, 0x0B, 0x6C, 0x1F, 0x0E, 0x2A, 0x7B, 0x41}};

std::vector<uint8_t> ReadBuildFile(const char* relative) {
  std::ifstream f(std::string(VELK_BINARY_DIR) + "/" + relative, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}


// A second display adapter: a copy of the platform's Graphics Output on a
// handle of its own with an ACPI address device path.
struct ExtraDisplay {
  EFI_GRAPHICS_OUTPUT_PROTOCOL Gop;
  struct {
    ACPI_ADR_DEVICE_PATH Adr;
    EFI_DEVICE_PATH_PROTOCOL End;
  } Path;
  EFI_HANDLE Handle = nullptr;

  ExtraDisplay(emu::DriverTestPlatform& p, UINT32 adr)
      : Gop(*p.consoles().Gop()),
        Path{{{ACPI_DEVICE_PATH, ACPI_ADR_DP, {sizeof(ACPI_ADR_DEVICE_PATH), 0}}, adr},
             {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, {4, 0}}} {}
  EFI_STATUS Install(emu::DriverTestPlatform& p) {
    return p.bs()->InstallMultipleProtocolInterfaces(&Handle, GuidPtr(gEfiDevicePathProtocolGuid), &Path,
                                                     GuidPtr(gEfiGraphicsOutputProtocolGuid), &Gop, nullptr);
  }
};

class DriverStartTest : public testing::Test {
 protected:
  void SetUp() override { ResetDriverStartGlobals(); }
  // What the start left points into this test's platform (the display
  // gGraphicsOutput names may even be an extra display on the test's
  // stack): forgotten before a later test can reach it.
  void TearDown() override { ResetDriverStartGlobals(); }

  // The platform with the reference board's volume published and the test
  // image pointing at the driver's file in it, as the loader leaves it.
  void LoadReferenceDriverFile(emu::DriverTestPlatform& p) {
    std::vector<uint8_t> fd = ReadBuildFile("boards/reference/reference.fd");
    ASSERT_FALSE(fd.empty()) << "reference.fd not built";
    ASSERT_TRUE(p.LoadDriverFile(fd, kDriverFile));
  }

  // The driver's strings as its image carries them.
  void InstallPackageList(emu::DriverTestPlatform& p) {
    Packages_ = ReadBuildFile("resources/velk_driver_code_strings.hii");
    ASSERT_FALSE(Packages_.empty());
    EFI_HANDLE image = p.image();
    ASSERT_EQ(p.bs()->InstallProtocolInterface(&image, GuidPtr(gEfiHiiPackageListProtocolGuid), EFI_NATIVE_INTERFACE,
                                               Packages_.data()),
              EFI_SUCCESS);
  }

  std::vector<uint8_t> Packages_;
};

TEST_F(DriverStartTest, EntryInstallsThreeProtocolsOnOneHandleAndBindsTheDatabase) {
  emu::DriverTestPlatform p;
  std::string lang = "en-US";
  ASSERT_EQ(p.SetVariable(u"PlatformLang", gEfiGlobalVariableGuid,
                          EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                          std::vector<uint8_t>(lang.c_str(), lang.c_str() + lang.size() + 1)),
            EFI_SUCCESS);
  LoadReferenceDriverFile(p);
  InstallPackageList(p);
  ASSERT_EQ(DriverEntry(p.image(), p.st()), EFI_SUCCESS);

  EXPECT_NE(EngineHiiHandle, nullptr);
  EXPECT_NE(gSetupPageTable, nullptr);
  EXPECT_GT(GetVariableCount(), 26u);
  ASSERT_NE(gPostManagerHandle, nullptr);
  VOID* iface = nullptr;
  ASSERT_EQ(p.bs()->HandleProtocol(gPostManagerHandle, GuidPtr(gPostManagerProtocolGuid), &iface), EFI_SUCCESS);
  EXPECT_EQ(iface, &gPostManager);
  EXPECT_EQ(p.bs()->HandleProtocol(gPostManagerHandle, GuidPtr(gEfiFormBrowser2ProtocolGuid), &iface), EFI_SUCCESS);
  EXPECT_EQ(p.bs()->HandleProtocol(gPostManagerHandle, GuidPtr(gBootLogoStateProtocolGuid), &iface), EFI_SUCCESS);
  EXPECT_EQ(iface, &gBootLogoState);
  EXPECT_EQ(gPostManager.GetPostState(), 1u);  // the consoles were there: the text POST screen is up
  // The POST screen fitted the geometry to the console; the protocol says so.
  EXPECT_EQ(gPostManager.TextRows, gTextRows);
  EXPECT_EQ(gPostManager.TextColumns, gTextColumns);
  EXPECT_EQ(gTextColumns, 80u) << "the platform's console has 80 columns";

  // The string ids of the screen defaults were set to 3, 4 and 22.
  ASSERT_NE(gSetupDatabase.ScreenDefaults, nullptr);
  EXPECT_EQ(gSetupDatabase.ScreenDefaults->TitleStringId, 3);
  EXPECT_EQ(gSetupDatabase.ScreenDefaults->SubtitleStringId, 4);
  EXPECT_EQ(gSetupDatabase.ScreenDefaults->ThirdLineStringId, 22);
  EXPECT_NE(gPostScreenState, nullptr);

  // The strings are the driver's own, in the platform language.
  CHAR16* disabled = HiiFetchString(EngineHiiHandle, 6, nullptr);
  ASSERT_NE(disabled, nullptr);
  EXPECT_EQ(std::u16string(disabled), u"Disabled");
  p.bs()->FreePool(disabled);
}

TEST_F(DriverStartTest, AnotherDriversFormBrowserIsReplaced) {
  emu::DriverTestPlatform p;
  LoadReferenceDriverFile(p);
  EFI_FORM_BROWSER2_PROTOCOL theirs = {};
  EFI_HANDLE theirHandle = nullptr;
  ASSERT_EQ(p.bs()->InstallProtocolInterface(&theirHandle, GuidPtr(gEfiFormBrowser2ProtocolGuid), EFI_NATIVE_INTERFACE,
                                             &theirs),
            EFI_SUCCESS);
  ASSERT_EQ(DriverEntry(p.image(), p.st()), EFI_SUCCESS);
  VOID* found = nullptr;
  ASSERT_EQ(p.bs()->LocateProtocol(GuidPtr(gEfiFormBrowser2ProtocolGuid), nullptr, &found), EFI_SUCCESS);
  EXPECT_NE(found, &theirs);
  EXPECT_NE(p.bs()->HandleProtocol(theirHandle, GuidPtr(gEfiFormBrowser2ProtocolGuid), &found), EFI_SUCCESS);
}

// Two other drivers' Form Browser 2 instances, and a LocateProtocol that
// answers the second one: the instance taken off the first listed handle
// is that handle's own.
EFI_LOCATE_PROTOCOL gRealLocateProtocol = nullptr;
VOID* gAnsweredBrowser = nullptr;
EFI_STATUS EFIAPI LocateAnsweringTheSecond(EFI_GUID* Protocol, VOID* Registration, VOID** Interface) {
  if (memcmp(Protocol, &gEfiFormBrowser2ProtocolGuid, sizeof(EFI_GUID)) == 0 && gAnsweredBrowser != nullptr) {
    *Interface = gAnsweredBrowser;
    return EFI_SUCCESS;
  }
  return gRealLocateProtocol(Protocol, Registration, Interface);
}

TEST_F(DriverStartTest, TheRemovedBrowserIsTheOneOnTheFirstHandle) {
  emu::DriverTestPlatform p;
  EFI_FORM_BROWSER2_PROTOCOL first = {}, second = {};
  EFI_HANDLE firstHandle = nullptr, secondHandle = nullptr;
  ASSERT_EQ(p.bs()->InstallProtocolInterface(&firstHandle, GuidPtr(gEfiFormBrowser2ProtocolGuid), EFI_NATIVE_INTERFACE,
                                             &first),
            EFI_SUCCESS);
  ASSERT_EQ(p.bs()->InstallProtocolInterface(&secondHandle, GuidPtr(gEfiFormBrowser2ProtocolGuid),
                                             EFI_NATIVE_INTERFACE, &second),
            EFI_SUCCESS);
  EFI_HANDLE listed[2] = {};
  UINTN size = sizeof listed;
  ASSERT_EQ(p.bs()->LocateHandle(ByProtocol, GuidPtr(gEfiFormBrowser2ProtocolGuid), nullptr, &size, listed),
            EFI_SUCCESS);
  EFI_HANDLE other = listed[0] == firstHandle ? secondHandle : firstHandle;
  VOID* otherInterface = listed[0] == firstHandle ? static_cast<VOID*>(&second) : static_cast<VOID*>(&first);
  gRealLocateProtocol = p.bs()->LocateProtocol;
  gAnsweredBrowser = otherInterface;
  p.bs()->LocateProtocol = LocateAnsweringTheSecond;
  FormBrowserRemoveExisting();
  p.bs()->LocateProtocol = gRealLocateProtocol;
  gAnsweredBrowser = nullptr;
  VOID* found = nullptr;
  EXPECT_TRUE(EFI_ERROR(p.bs()->HandleProtocol(listed[0], GuidPtr(gEfiFormBrowser2ProtocolGuid), &found)))
      << "the first listed handle lost its browser (and, with it, its last protocol)";
  EXPECT_EQ(p.bs()->HandleProtocol(other, GuidPtr(gEfiFormBrowser2ProtocolGuid), &found), EFI_SUCCESS);
  EXPECT_EQ(found, otherInterface) << "the other driver keeps its own";
}

TEST_F(DriverStartTest, TheHiiProtocolsIncludeTheImageProtocol) {
  emu::DriverTestPlatform p;
  ASSERT_EQ(HiiLocateProtocols(), EFI_SUCCESS);
  VOID* image = nullptr;
  ASSERT_EQ(p.bs()->LocateProtocol(GuidPtr(gEfiHiiImageProtocolGuid), nullptr, &image), EFI_SUCCESS);
  EXPECT_EQ(HiiImageProtocol(), image);
}

TEST_F(DriverStartTest, MissingOrDamagedDatabaseFailsTheStartAfterTearDown) {
  // A volume whose driver file has no setup database: the entry fails with
  // the load status, tears down (the console is cleared) and installs nothing.
  emu::DriverTestPlatform p;
  std::vector<uint8_t> fd = ReadBuildFile("boards/reference/reference.fd");
  ASSERT_FALSE(fd.empty());
  EFI_GUID other = kDriverFile;
  other.Data1 ^= 1;  // a file the volume does not have
  ASSERT_TRUE(p.LoadDriverFile(fd, other));
  p.st()->ConOut->OutputString(p.st()->ConOut, const_cast<CHAR16*>(u"before"));
  EFI_STATUS status = DriverEntry(p.image(), p.st());
  EXPECT_TRUE(EFI_ERROR(status));
  EXPECT_EQ(gPostManagerHandle, nullptr);
  EXPECT_EQ(p.consoles().ScreenText()[0], "");  // the tear-down ran and cleared the screen
  VOID* found = nullptr;
  EXPECT_EQ(p.bs()->LocateProtocol(GuidPtr(gPostManagerProtocolGuid), nullptr, &found), EFI_NOT_FOUND);
  // The text screen buffers of step 4 stay: the pending one holds blanks in
  // attribute 7, as a cleared screen does.
  ASSERT_NE(gPendingScreen, nullptr);
  for (UINTN cell : {UINTN(0), UINTN(1234), TEXT_SCREEN_MAX_CELLS - 1}) {
    EXPECT_EQ(gPendingScreen->Attributes[cell], TEXT_SCREEN_DEFAULT_ATTRIBUTE) << cell;
    EXPECT_EQ(gPendingScreen->Characters[cell], u' ') << cell;
  }
}

// Boot services that count the events made and closed, and refuse the
// Graphics Output notification (the relocation's, which the entry needs).
struct CountingServices {
  static inline EFI_CREATE_EVENT RealCreate = nullptr;
  static inline EFI_CLOSE_EVENT RealClose = nullptr;
  static inline EFI_REGISTER_PROTOCOL_NOTIFY RealRegister = nullptr;
  static inline int Open = 0;
  static EFI_STATUS EFIAPI Create(UINT32 Type, EFI_TPL Tpl, EFI_EVENT_NOTIFY Fn, VOID* Ctx, EFI_EVENT* Event) {
    EFI_STATUS st = RealCreate(Type, Tpl, Fn, Ctx, Event);
    if (!EFI_ERROR(st)) Open++;
    return st;
  }
  static EFI_STATUS EFIAPI Close(EFI_EVENT Event) {
    EFI_STATUS st = RealClose(Event);
    if (!EFI_ERROR(st)) Open--;
    return st;
  }
  static EFI_STATUS EFIAPI Register(EFI_GUID* Protocol, EFI_EVENT Event, VOID** Registration) {
    if (memcmp(Protocol, &gEfiGraphicsOutputProtocolGuid, sizeof(EFI_GUID)) == 0) return EFI_OUT_OF_RESOURCES;
    return RealRegister(Protocol, Event, Registration);
  }
  explicit CountingServices(EFI_BOOT_SERVICES* Bs) : Bs_(Bs) {
    RealCreate = Bs->CreateEvent;
    RealClose = Bs->CloseEvent;
    RealRegister = Bs->RegisterProtocolNotify;
    Open = 0;
    Bs->CreateEvent = Create;
    Bs->CloseEvent = Close;
    Bs->RegisterProtocolNotify = Register;
  }
  ~CountingServices() {
    Bs_->CreateEvent = RealCreate;
    Bs_->CloseEvent = RealClose;
    Bs_->RegisterProtocolNotify = RealRegister;
  }
  EFI_BOOT_SERVICES* Bs_;
};

TEST_F(DriverStartTest, AFailedNotificationUndoesTheWholeEntry) {
  // No consoles yet: a console that arrives after the failed entry must not
  // call into the driver, and nothing the entry installed may stay.
  emu::DriverTestOptions options;
  options.Consoles = false;
  emu::DriverTestPlatform p(options);
  LoadReferenceDriverFile(p);
  InstallPackageList(p);
  EFI_STATUS status;
  int openEvents;
  {
    CountingServices counting(p.bs());
    status = DriverEntry(p.image(), p.st());
    openEvents = CountingServices::Open;
  }
  EXPECT_EQ(status, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(openEvents, 0) << "every event the entry made is closed, the relocation's included";
  for (const CONSOLE_NOTIFY_RECORD& r : gConsoleNotifyRecords) EXPECT_EQ(r.Event, nullptr);
  VOID* found = nullptr;
  EXPECT_EQ(p.bs()->LocateProtocol(GuidPtr(gPostManagerProtocolGuid), nullptr, &found), EFI_NOT_FOUND);
  EXPECT_EQ(p.bs()->LocateProtocol(GuidPtr(gBootLogoStateProtocolGuid), nullptr, &found), EFI_NOT_FOUND);
  EXPECT_EQ(p.bs()->LocateProtocol(GuidPtr(gEfiFormBrowser2ProtocolGuid), nullptr, &found), EFI_NOT_FOUND);
  // A console that arrives now finds no notification of the driver.
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL out = {};
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(p.bs()->InstallProtocolInterface(&handle, GuidPtr(gEfiSimpleTextOutProtocolGuid), EFI_NATIVE_INTERFACE, &out),
            EFI_SUCCESS);
  EXPECT_EQ(gConsoleArrivalMask, 0u);
}

TEST_F(DriverStartTest, ConsolesPresentBeforeTheEntryAreHandledAtOnce) {
  emu::DriverTestPlatform p;
  LoadReferenceDriverFile(p);
  p.st()->ConsoleInHandle = nullptr;  // the entry makes the input handle the output handle
  ASSERT_EQ(DriverEntry(p.image(), p.st()), EFI_SUCCESS);
  EXPECT_EQ(gConsoleArrivalMask & 0x0F, 0x0Fu);
  EXPECT_EQ(gConsoleArrivalMask & 0x10, 0x10u);  // the platform's pointer driver is there too
  EXPECT_EQ(PostState, 1u);  // the power-on screen is up: the text POST screen
  EXPECT_NE(gHotKeyTimer, nullptr);  // the POST input started
  EXPECT_NE(gConsoleControl, nullptr);
  EXPECT_EQ(gGraphicsOutput, p.consoles().Gop());
  EXPECT_EQ(p.st()->ConsoleInHandle, p.st()->ConsoleOutHandle);
}

TEST_F(DriverStartTest, DisplayWithoutDevicePathDoesNotCountUntilOneWithArrives) {
  emu::DriverTestOptions opt;
  opt.GopDevicePath = false;
  emu::DriverTestPlatform p(opt);
  LoadReferenceDriverFile(p);
  ASSERT_EQ(DriverEntry(p.image(), p.st()), EFI_SUCCESS);
  EXPECT_EQ(gConsoleArrivalMask & 0x01, 0u);
  EXPECT_EQ(gConsoleControl, nullptr);  // the power-on screen is not set up
  EXPECT_EQ(gGraphicsOutput, nullptr);

  // A second display, with a device path, arrives later.
  ExtraDisplay second(p, 0x80010200);
  ASSERT_EQ(second.Install(p), EFI_SUCCESS);
  EXPECT_EQ(gConsoleArrivalMask & 0x01, 0x01u);
  EXPECT_NE(gConsoleControl, nullptr);
  EXPECT_EQ(PostState, 1u);
  EXPECT_EQ(gGraphicsOutput, &second.Gop);
  EXPECT_EQ(gConsoleNotifyRecords[0].Handle, second.Handle);
  PostState = 3;  // a second set-up would draw the text POST screen again

  // A later arrival of a protocol already seen changes only the record.
  ExtraDisplay third(p, 0x80010300);
  ASSERT_EQ(third.Install(p), EFI_SUCCESS);
  EXPECT_EQ(gConsoleNotifyRecords[0].Handle, third.Handle);
  EXPECT_EQ(PostState, 3u);
}

TEST_F(DriverStartTest, TextInputWithoutConInIsNotCountedUntilConInExists) {
  emu::DriverTestPlatform p;
  LoadReferenceDriverFile(p);
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* conIn = p.st()->ConIn;
  p.st()->ConIn = nullptr;
  ASSERT_EQ(DriverEntry(p.image(), p.st()), EFI_SUCCESS);
  EXPECT_EQ(gConsoleArrivalMask & 0x04, 0u);
  EXPECT_EQ(gHotKeyTimer, nullptr);  // no ConIn, no hot keys yet

  // Another keyboard arrives once ConIn is set.
  p.st()->ConIn = conIn;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL keyboard = *conIn;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(p.bs()->InstallProtocolInterface(&handle, GuidPtr(gEfiSimpleTextInProtocolGuid), EFI_NATIVE_INTERFACE,
                                             &keyboard),
            EFI_SUCCESS);
  EXPECT_EQ(gConsoleArrivalMask & 0x04, 0x04u);
  EXPECT_NE(gHotKeyTimer, nullptr);
}

TEST_F(DriverStartTest, ArrivalsAfterSetupHasBegunAreIgnored) {
  emu::DriverTestOptions opt;
  opt.GopDevicePath = false;
  emu::DriverTestPlatform p(opt);
  LoadReferenceDriverFile(p);
  ASSERT_EQ(DriverEntry(p.image(), p.st()), EFI_SUCCESS);
  PostState = 4;
  ExtraDisplay second(p, 0x80010200);
  ASSERT_EQ(second.Install(p), EFI_SUCCESS);
  EXPECT_EQ(gConsoleArrivalMask & 0x01, 0u);
  EXPECT_EQ(gConsoleControl, nullptr);
}

TEST_F(DriverStartTest, RequestSetupFromBootFlowFollowsByte660) {
  emu::DriverTestPlatform p;
  constexpr EFI_GUID kSetup = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
  EXPECT_EQ(RequestSetupFromBootFlow(), EFI_NOT_FOUND);  // no Setup variable
  EXPECT_EQ(PostState, 0u);
  std::vector<uint8_t> setup(673, 0);
  setup[660] = 1;
  ASSERT_EQ(p.SetVariable(u"Setup", kSetup, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, setup),
            EFI_SUCCESS);
  EnterSetupFlag = 0;
  EXPECT_EQ(RequestSetupFromBootFlow(), EFI_SUCCESS);
  EXPECT_EQ(EnterSetupFlag, 0);
  setup[660] = 0;
  ASSERT_EQ(p.SetVariable(u"Setup", kSetup, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, setup),
            EFI_SUCCESS);
  EXPECT_EQ(RequestSetupFromBootFlow(), EFI_SUCCESS);
  EXPECT_EQ(EnterSetupFlag, 1);
  EXPECT_EQ(PostState, 6u);
  EnterSetupFlag = 0;
}

}  // namespace

// The tear-down's order: the refresh events are closed before the
// drivers hear FORM_CLOSE, so that a driver that signals its refresh group
// while it closes its forms reaches no engine code.
namespace qtest {
namespace {

class TearDownOrderTest : public QuestionWorld {};

TEST_F(TearDownOrderTest, RefreshEventsCloseBeforeTheFormCloseCallbacks) {
  Ifr ifr;
  ifr.Op(EFI_IFR_FORM_OP, Le16(1) + Le16(1), true);
  ControlDef c;
  c.Type = ControlType::Numeric;
  c.Opcode = ifr.Number(EFI_IFR_NUMERIC_OP, 1, kVarStoreEfi, 0, EFI_IFR_FLAG_CALLBACK, 1, 0, 1000, 1, false);
  c.QuestionId = 1;
  c.Flags = CONTROL_FLAG_CALLBACK;
  ifr.End();
  Build(ifr, {{c}}, {u"one"});
  CONTROL_RECORD* control = Control(1, 0);
  ASSERT_NE(control, nullptr);
  ASSERT_EQ(ControlRegisterRefreshEvent(control, &kPathGuid), EFI_SUCCESS);
  ASSERT_EQ(gRefreshEventCount, 1u);
  std::vector<UINTN> openRefreshEvents;
  Driver_.OnCallback = [&](const CallRecord& r, EFI_IFR_TYPE_VALUE*, EFI_BROWSER_ACTION_REQUEST*) {
    if (r.Action == EFI_BROWSER_ACTION_FORM_CLOSE) openRefreshEvents.push_back(gRefreshEventCount);
    return EFI_SUCCESS;
  };
  EXPECT_EQ(DriverTearDown(EFI_ABORTED), EFI_ABORTED);
  EXPECT_EQ(openRefreshEvents, (std::vector<UINTN>{0}));
}

}  // namespace
}  // namespace qtest
