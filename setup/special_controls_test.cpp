// Special controls over hand-made records: which launch or engine routine
// runs with which value, the pending-reset box and the no-launch flag
// instead of a launch, the pointer driver suspended and stopped before and
// set up again after a launch, the page shown again, and the warning box
// with result 1 when every launch failed; the file names of a record's
// device list split at '|' and bounded by the record's field.
#include "setup/special_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/boot_option_record.h"
#include "engine/forms/current_legacy_group.h"
#include "engine/post/hdd_security.h"
#include "engine/post/testing/launch_test_fixture.h"
#include "engine/post/post_and_boot_flow.h"
#include "setup/question_list_rows.h"
#include "setup/setup_gui_session.h"
#include "setup/testing/dialog_test_fixture.h"

namespace dialogtest {
namespace {

// What the fake pointer driver and the fake launchers saw, in order.
std::vector<std::string> gLog;
EFI_STATUS gBootResult = EFI_SUCCESS;
EFI_STATUS gVolumeResult = EFI_SUCCESS;
std::u16string gStartingName;  // the one file name that starts; any other fails

EFI_STATUS EFIAPI PointerSuspend(POINTER_DRIVER_PROTOCOL*) { return gLog.push_back("suspend"), EFI_SUCCESS; }
EFI_STATUS EFIAPI PointerStop(POINTER_DRIVER_PROTOCOL*) { return gLog.push_back("stop"), EFI_SUCCESS; }
EFI_STATUS EFIAPI PointerResume(POINTER_DRIVER_PROTOCOL*) { return gLog.push_back("resume"), EFI_SUCCESS; }
EFI_STATUS EFIAPI PointerMode(POINTER_DRIVER_PROTOCOL*, UINT32 Mode) {
  return gLog.push_back("mode " + std::to_string(Mode)), EFI_SUCCESS;
}

// Each launcher draws over the setup: the page shown is forgotten.
EFI_STATUS BootDevice(UINTN Index) {
  gLog.push_back("boot " + std::to_string(Index));
  gLastShownPage = nullptr;
  return gBootResult;
}
// What a launched image does to the machine besides (mode, screen).
void (*gWhileLaunched)() = nullptr;
EFI_STATUS FirmwareFile(const EFI_GUID* Guid) {
  gLog.push_back("volume " + std::to_string(Guid->Data1));
  gLastShownPage = nullptr;
  if (gWhileLaunched != nullptr) gWhileLaunched();
  return gVolumeResult;
}
EFI_STATUS FromDeviceList(const CHAR16* Name) {
  std::u16string Text(reinterpret_cast<const char16_t*>(Name));
  gLog.push_back("file " + std::string(Text.begin(), Text.end()));
  gLastShownPage = nullptr;
  return Text == gStartingName ? EFI_SUCCESS : EFI_NOT_FOUND;
}

constexpr UINT8 kByKind = SPECIAL_CONTROL_RUN_KIND_ACTION;
constexpr UINT8 kVolume = SPECIAL_CONTROL_LAUNCH_FV_FILE;
constexpr UINT8 kList = SPECIAL_CONTROL_LAUNCH_FROM_LIST;
constexpr UINT32 kNoBox = 0;

struct SpecialCase {
  const char* Name;
  UINT8 Flags;
  UINT32 Kind;
  UINT16 Value;
  const char16_t* FileNames;
  bool ResetPending;
  bool NoLaunch;
  EFI_STATUS BootResult;
  EFI_STATUS VolumeResult;
  const char16_t* Starting;
  std::vector<std::string> Log;
  UINT32 Box;  // the message box's action code, kNoBox for none
  UINT8 Result;
};

#define AROUND(...) {"suspend", "stop", __VA_ARGS__, "mode 3", "resume"}

const SpecialCase kCases[] = {
    {"a boot device", kByKind, kSpecialBootDevices, 3, u"", false, false, EFI_SUCCESS, EFI_SUCCESS, u"",
     AROUND("boot 3"), kNoBox, 0},
    {"a boot device that fails is not reported", kByKind, kSpecialBootDevices, 0, u"", false, false, EFI_NOT_FOUND,
     EFI_SUCCESS, u"", AROUND("boot 0"), kNoBox, 0},
    {"a boot device with a reset pending", kByKind, kSpecialBootDevices, 3, u"", true, false, EFI_SUCCESS, EFI_SUCCESS,
     u"", {}, kActionSaveWithChangeList, 1},
    {"a boot device while launches are forbidden", kByKind, kSpecialBootDevices, 3, u"", false, true, EFI_SUCCESS,
     EFI_SUCCESS, u"", {}, kNoBox, 0},
    {"a kind without an action", kByKind, 5, 3, u"A", false, false, EFI_SUCCESS, EFI_SUCCESS, u"A", {}, kNoBox, 0},
    {"the kind flag wins over the launch flags", kByKind | kVolume | kList, 5, 3, u"A", false, false, EFI_SUCCESS,
     EFI_SUCCESS, u"A", {}, kNoBox, 0},
    {"a record without flags", 0, kSpecialBootDevices, 3, u"A", false, false, EFI_SUCCESS, EFI_SUCCESS, u"A", {},
     kNoBox, 0},
    {"a volume application", kVolume, 0, 3, u"A", false, false, EFI_SUCCESS, EFI_SUCCESS, u"A",
     AROUND("volume 4660"), kNoBox, 0},
    {"a volume application started skips the list", kVolume | kList, 0, 3, u"A", false, false, EFI_SUCCESS,
     EFI_SUCCESS, u"A", AROUND("volume 4660"), kNoBox, 0},
    {"a failed volume application goes on to the list", kVolume | kList, 0, 3, u"A|B|C", false, false, EFI_SUCCESS,
     EFI_NOT_FOUND, u"B", AROUND("volume 4660", "file A", "file B"), kNoBox, 0},
    {"a failed volume application without a list", kVolume, 0, 3, u"A", false, false, EFI_SUCCESS, EFI_NOT_FOUND, u"A",
     AROUND("volume 4660"), kActionHelp, 1},
    {"every name of the list fails", kList, 0, 3, u"A||B|", false, false, EFI_SUCCESS, EFI_SUCCESS, u"C",
     AROUND("file A", "file B"), kActionHelp, 1},
    {"an empty list", kList, 0, 3, u"", false, false, EFI_SUCCESS, EFI_SUCCESS, u"", {"suspend", "stop", "mode 3",
     "resume"}, kActionHelp, 1},
    {"a launch with a reset pending", kVolume | kList, 0, 3, u"A", true, false, EFI_SUCCESS, EFI_SUCCESS, u"A", {},
     kActionSaveWithChangeList, 1},
    {"a launch while launches are forbidden", kVolume | kList, 0, 3, u"A", false, true, EFI_SUCCESS, EFI_SUCCESS,
     u"A", {}, kNoBox, 0},
};

#undef AROUND

class SpecialControls : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    Pointer.Suspend = PointerSuspend;
    Pointer.Stop = PointerStop;
    Pointer.Resume = PointerResume;
    Pointer.SetPointerMode = PointerMode;
    gSetupPointerDriver = &Pointer;
    gSpecialControlLaunchers = {&BootDevice, &FirmwareFile, &FromDeviceList};
    gLog.clear();
    gBootResult = gVolumeResult = EFI_SUCCESS;
    gStartingName.clear();
    gStayInSetup = 0;
  }
  void TearDown() override {
    gWhileLaunched = nullptr;
    ResetSpecialControlLaunchers();
    gSetupPointerDriver = nullptr;
    gStayInSetup = 0;
    gCurrentLegacyGroup = nullptr;
    DialogTest::TearDown();
  }
  static SPECIAL_CONTROL_RECORD Record(UINT8 Flags, UINT32 Kind, const char16_t* Names) {
    SPECIAL_CONTROL_RECORD R = {};
    R.Guid.Data1 = 0x1234;
    R.Flags = Flags;
    R.Kind = Kind;
    for (UINTN I = 0; I < kSpecialControlFileNameChars && Names[I] != 0; I++) R.FileNames[I] = Names[I];
    return R;
  }
  POINTER_DRIVER_PROTOCOL Pointer = {};
  CONTROL_RECORD Control = {};
};

TEST_F(SpecialControls, EachRecordRunsItsLaunchOrShowsWhyNot) {
  for (const SpecialCase& C : kCases) {
    SCOPED_TRACE(C.Name);
    gLog.clear();
    gResetOnExit = C.ResetPending;
    gStayInSetup = C.NoLaunch ? 1 : 0;
    gBootResult = C.BootResult;
    gVolumeResult = C.VolumeResult;
    gStartingName = C.Starting;
    SetupNodeShowPage(Page, nullptr);
    SETUP_NODE* Ok = MessageBoxRow(kMessageRowOk);
    ASSERT_NE(Ok, nullptr);
    static_cast<SETUP_ROW_PAYLOAD*>(Ok->Item->Data)->ActionCode = kNoBox;
    SPECIAL_CONTROL_RECORD R = Record(C.Flags, C.Kind, C.FileNames);
    EXPECT_EQ(SetupRunSpecialRecord(&Control, C.Value, &R), C.Result);
    EXPECT_EQ(gLog, C.Log);
    EXPECT_EQ(ShownActionCode(), C.Box);
    // After a launch the page comes back; a box stays over it.
    EXPECT_EQ(gLastShownPage, C.Box == kNoBox ? Page : gMessagePage);
  }
  gResetOnExit = FALSE;
}

TEST_F(SpecialControls, ALaunchWithoutPointerDriverStillComesBack) {
  gSetupPointerDriver = nullptr;
  gVolumeResult = EFI_NOT_FOUND;
  SPECIAL_CONTROL_RECORD R = Record(kVolume, 0, u"");
  EXPECT_EQ(SetupRunSpecialRecord(&Control, 1, &R), 1);
  EXPECT_EQ(gLog, std::vector<std::string>{"volume 4660"});
  EXPECT_EQ(ShownActionCode(), kActionHelp);
}

// The launched image switches to another mode and paints the screen black:
// afterwards the mode of the old size and the old picture are back.
EFI_GRAPHICS_OUTPUT_PROTOCOL* gLaunchGop = nullptr;
bool gSwitched = false;
void OtherModeInBlack() {
  EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop = gLaunchGop;
  UINT32 Old = Gop->Mode->Mode;
  for (UINT32 M = 0; M < Gop->Mode->MaxMode; M++) {
    UINTN Size = 0;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* Info = nullptr;
    if (M == Old || EFI_ERROR(Gop->QueryMode(Gop, M, &Size, &Info))) continue;
    BOOLEAN OtherSize = Info->HorizontalResolution != Gop->Mode->Info->HorizontalResolution;
    gBS->FreePool(Info);
    if (OtherSize && !EFI_ERROR(Gop->SetMode(Gop, M))) {
      gSwitched = true;
      break;
    }
  }
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL Black = {};
  Gop->Blt(Gop, &Black, EfiBltVideoFill, 0, 0, 0, 0, Gop->Mode->Info->HorizontalResolution,
           Gop->Mode->Info->VerticalResolution, 0);
}

TEST_F(SpecialControls, AfterALaunchTheModeAndTheScreenComeBack) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop = Platform->consoles().Gop();
  gLaunchGop = Gop;
  const UINT32 Mode = Gop->Mode->Mode;
  const UINT32 W = Gop->Mode->Info->HorizontalResolution;
  const UINT32 H = Gop->Mode->Info->VerticalResolution;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL Colour = {0x33, 0x22, 0x11, 0};
  ASSERT_EQ(Gop->Blt(Gop, &Colour, EfiBltVideoFill, 0, 0, 0, 0, W, H, 0), EFI_SUCCESS);
  gWhileLaunched = &OtherModeInBlack;
  SPECIAL_CONTROL_RECORD R = Record(kVolume, 0, u"");
  gSwitched = false;
  EXPECT_EQ(SetupRunSpecialRecord(&Control, 1, &R), 0);
  ASSERT_TRUE(gSwitched) << "the platform offers a mode of another size";
  ASSERT_EQ(gLog.size(), 5u);
  EXPECT_EQ(Gop->Mode->Mode, Mode);
  EXPECT_EQ(Gop->Mode->Info->HorizontalResolution, W);
  EXPECT_EQ(Fb(5, 5), 0x112233u);
  EXPECT_EQ(Fb(static_cast<INT32>(W) - 3, static_cast<INT32>(H) - 3), 0x112233u);
}

// The device list over the platform's disks: a name no disk has fails, the
// next one starts the image the disk holds, and the page comes back.
TEST_F(SpecialControls, ADeviceListStartsTheFirstNameADiskHolds) {
  ResetSpecialControlLaunchers();
  gImageHandle = Platform->core().PlatformImageHandle();
  int Runs = 0;
  Platform->core().RegisterSimulatedImage("tool", [&Runs](EFI_HANDLE, EFI_SYSTEM_TABLE*) {
    Runs++;
    return EFI_SUCCESS;
  });
  launchtest::Disk Holder(Platform->bs(), launchtest::Cat({launchtest::PciNode(2), launchtest::EndNode()}), false);
  Holder.Fs.Add("\\EFI\\tool.efi", launchtest::SimulatedImage("tool"));
  SPECIAL_CONTROL_RECORD R = Record(kList, 0, u"\\EFI\\absent.efi|\\EFI\\tool.efi");
  EXPECT_EQ(SetupRunSpecialRecord(&Control, 3, &R), 0);
  EXPECT_EQ(Runs, 1);
  EXPECT_EQ(gLog, (std::vector<std::string>{"suspend", "stop", "mode 3", "resume"}));
  EXPECT_EQ(gLastShownPage, Page);
  SPECIAL_CONTROL_RECORD Absent = Record(kList, 0, u"\\EFI\\absent.efi");
  EXPECT_EQ(SetupRunSpecialRecord(&Control, 3, &Absent), 1);
  EXPECT_EQ(Runs, 1);
  EXPECT_EQ(ShownActionCode(), kActionHelp);
}

TEST_F(SpecialControls, ALegacyGroupIsChosenByItsPlaceAmongTheVisibleLegacyOptions) {
  UINT8 Bbs[] = {0x05, 0x01, 0x06, 0x00, 0, 0};  // a BBS node of 6 bytes
  UINT8 File[] = {0x04, 0x04, 0x04, 0x00};
  BOOT_OPTION_RECORD Options[4] = {};
  Options[0].DevicePath = Bbs;  // legacy, first
  Options[1].DevicePath = File;  // not legacy
  Options[2].DevicePath = Bbs;  // legacy but hidden
  Options[2].Attributes = LOAD_OPTION_HIDDEN;
  Options[3].DevicePath = Bbs;  // legacy, second
  gBootOptions = Options;
  gBootOptionCount = 4;
  SPECIAL_CONTROL_RECORD R = Record(kByKind, kSpecialLegacyGroups, u"");
  EXPECT_EQ(SetupRunSpecialRecord(&Control, 1, &R), 0);
  EXPECT_EQ(gCurrentLegacyGroup, &Options[3]);
  EXPECT_EQ(SetupRunSpecialRecord(&Control, 0, &R), 0);
  EXPECT_EQ(gCurrentLegacyGroup, &Options[0]);
  EXPECT_EQ(SetupRunSpecialRecord(&Control, 2, &R), 0) << "no third one: the group stays";
  EXPECT_EQ(gCurrentLegacyGroup, &Options[0]);
  EXPECT_TRUE(gLog.empty());
  gBootOptions = nullptr;
  gBootOptionCount = 0;
}

TEST_F(SpecialControls, ADriveSecurityRecordNeedsTheDriveVariable) {
  // The fixture's variable list has four variables: no drive variable.
  HddSelectedDrive = 7;
  SPECIAL_CONTROL_RECORD R = Record(kByKind, kSpecialDiskSecurity, u"");
  EXPECT_EQ(SetupRunSpecialRecord(&Control, 2, &R), 0);
  EXPECT_EQ(HddSelectedDrive, 7u);
  EXPECT_TRUE(gLog.empty());
}

struct NamesCase {
  const char* Name;
  std::u16string Field;  // up to 40 characters; the rest of the field is 0
  bool FillWith;         // fill the whole field with 'X' after Field (no terminator)
  std::vector<std::u16string> Names;
};

std::vector<std::u16string> gNames;
BOOLEAN Collect(const CHAR16* Name, VOID*) {
  gNames.emplace_back(reinterpret_cast<const char16_t*>(Name));
  return FALSE;
}

TEST(SpecialFileNames, SplitAtBarsWithinTheField) {
  const NamesCase Cases[] = {
      {"one name", u"\\EFI\\shell.efi", false, {u"\\EFI\\shell.efi"}},
      {"empty names skipped", u"|A||B|", false, {u"A", u"B"}},
      {"nothing", u"", false, {}},
      {"a field without its end", u"A|", true, {u"A", std::u16string(38, u'X')}},
  };
  for (const NamesCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    CHAR16 Field[kSpecialControlFileNameChars + 4] = {};
    for (size_t I = 0; I < C.Field.size(); I++) Field[I] = C.Field[I];
    if (C.FillWith) {
      for (size_t I = C.Field.size(); I < kSpecialControlFileNameChars; I++) Field[I] = u'X';
      Field[kSpecialControlFileNameChars] = u'Y';  // past the field: never read into a name
    }
    gNames.clear();
    EXPECT_FALSE(ForEachSpecialFileName(Field, &Collect, nullptr));
    EXPECT_EQ(gNames, C.Names);
  }
}

}  // namespace
}  // namespace dialogtest
