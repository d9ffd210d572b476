// Tests of saving, discarding and leaving without saving: the boot and
// driver orders with their options' attributes, the change signal, the
// legacy device order with its disabled devices, the reset flag, a store
// that fails, the confirmation answered by a test box, and what a discard
// keeps.
#include "emu/devices/legacy_bios_device.h"
#include "engine/forms/current_legacy_group.h"
#include "engine/forms/exit_actions.h"
#include "engine/forms/testing/forms_test_fixture.h"
#include "engine/forms/testing/signal_counter_test_support.h"
#include "engine/forms/variable_slice.h"
#include "uefi/load_option.h"
#include "uefi/protocol/device_path.h"

namespace formstest {
namespace {

// Runs the save, discard and exit actions on an emulated platform and then compares the stored
// variables, the cached copies and the number of signals raised. The fixture loads a 31-variable
// description and fills the stores. A typical test then sets its option records, calls
// LoadVariableCache, edits the cache through WriteVariableSlice and runs an action. Cache and
// store can differ by design: a cached order holds placeholders where the stored order holds
// option numbers. Option records and their placeholder number therefore have to be in the globals
// before the cache is loaded, since loading is what swaps inactive options for placeholders.
constexpr size_t kCount = 31;
// Has to stay equal to the guid written as text for LegacyDevOrder in SaveDescription, or the test
// would fill one variable while the engine reads another.
const EFI_GUID kLegacyGuid = {0xA56074DB, 0x65FE, 0x45F7, {0xBD, 0x21, 0x2D, 0x2B, 0xDD, 0x8E, 0x96, 0x52}};
const EFI_GUID kDisabledGuid = {0xB4909CF3, 0x7B93, 0x4751, {0x9B, 0xD8, 0x5B, 0xA8, 0x22, 0x0B, 0x9B, 0xB2}};
constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// Every variable is read and written directly, so that each save reaches
// the store.
std::string Direct(std::string lines) {
  // The newline belongs to the pattern, so "nv|bs|rt" lines do not match and stay as they are. The
  // pattern is 17 characters and its replacement 27, so the search resumes just behind the
  // inserted text.
  for (size_t at = lines.find("attributes=nv|bs\n"); at != std::string::npos; at = lines.find("attributes=nv|bs\n", at))
    lines.replace(at, 17, "attributes=nv|bs flags=efi\n"), at += 27;
  return lines;
}

// Builds 31 variables of 4 bytes by default and overrides five of them. The four with size=0 take
// whatever length the store holds, which the order and language tests need. Direct runs over the
// finished text, so it reaches the default lines; number 30 carries its own flag.
std::string SaveDescription() {
  return Description(Direct(VariableLines(
      kCount, 4,
      {{1, "name=PlatformLang guid=8BE4DF61-93CA-11D2-AA0D-00E098032B8C size=0 attributes=nv|bs|rt"},
       {7, "name=BootOrder guid=8BE4DF61-93CA-11D2-AA0D-00E098032B8C size=0 attributes=nv|bs|rt"},
       {8, "name=LegacyDevOrder guid=A56074DB-65FE-45F7-BD21-2D2BDD8E9652 size=0 attributes=nv|bs|rt"},
       {23, "name=DriverOrder guid=8BE4DF61-93CA-11D2-AA0D-00E098032B8C size=0 attributes=nv|bs|rt"},
       {30, "name=Var30 guid=3C1F5A20-7B44-4D0E-9A61-2E881047C53B size=4 varstore=0xF017 flags=efi"}})));
}

// A load option: attributes, path length, description "O", path.
Bytes LoadOption(uint32_t attributes, const Bytes& path) {
  // The path length is little-endian and counts the path bytes alone. The description is "O" plus
  // its 16-bit NUL, so the fixed part is 10 bytes and an option with kEndPath is 14.
  Bytes b = {uint8_t(attributes), uint8_t(attributes >> 8), uint8_t(attributes >> 16), uint8_t(attributes >> 24),
             uint8_t(path.size()), uint8_t(path.size() >> 8), 'O', 0, 0, 0};
  b.insert(b.end(), path.begin(), path.end());
  return b;
}
const Bytes kEndPath = {0x7F, 0xFF, 4, 0};
// A BBS node of a device type, then the end node.
Bytes BbsPath(uint16_t type) { return {5, 1, 8, 0, uint8_t(type), uint8_t(type >> 8), 0, 0, 0x7F, 0xFF, 4, 0}; }

// Reads the little-endian attributes from the front of a load option. Fewer than 4 bytes give ~0,
// so the one-byte marker that Stored returns for a missing variable cannot pass for attributes 0.
uint32_t Attributes(const Bytes& option) {
  return option.size() < 4 ? ~0u : uint32_t(option[0] | option[1] << 8 | option[2] << 16 | option[3] << 24);
}

// A store that refuses one variable name.
const char16_t* gRefusedName = nullptr;
EFI_SET_VARIABLE gRealSetVariable = nullptr;
// Stands in for the runtime service once RefuseStore has installed it. It compares the name alone,
// not the guid, and forwards every other write unchanged, so gRealSetVariable must be set first.
EFI_STATUS EFIAPI RefusingSetVariable(CHAR16* Name, EFI_GUID* Guid, UINT32 Attributes, UINTN Size, VOID* Data) {
  if (gRefusedName != nullptr && std::u16string(reinterpret_cast<const char16_t*>(Name)) == gRefusedName)
    return EFI_DEVICE_ERROR;
  return gRealSetVariable(Name, Guid, Attributes, Size, Data);
}

// The confirmation box of the tests: answers what it is told and keeps
// what it was asked.
UINT8 gAnswer = 0;
std::vector<MESSAGE_TEMPLATE> gAsked;
// Has the signature of gExitActionMessageBox. It copies the template, so a test can check which
// question was asked after the action has returned. Answer 0 means yes; the tests use 1 for no and
// 255 for escape.
UINT8 AnsweringBox(const MESSAGE_TEMPLATE* Template, UINT8 BoxType) {
  EXPECT_EQ(BoxType, kMessageBoxYesNo);
  gAsked.push_back(*Template);
  return gAnswer;
}

// Holds what the tests share: the signal counters and the option records that gBootOptions points
// into. Boot_ also owns the LegacyMembers arrays of its records, which TearDown deletes.
class SaveChangesTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    ASSERT_EQ(LoadDescription(SaveDescription()), EFI_SUCCESS);
    for (size_t i = 0; i < kCount; i++) {
      // Variable i starts as {i, 0, 0, 0}, so Var9 holds 9 and Var10 holds 10, and the tests rely
      // on these values. The four size=0 variables are left unset for the tests that need them.
      if (i != 1 && i != 7 && i != 8 && i != 23) SetVar(VarName(i), kTestGuid, {uint8_t(i), 0, 0, 0});
    }
    for (const EFI_GUID& g : {gSaveStartingSignalGuid, gBootOrderChangedSignalGuid, gSaveFinishedSignalGuid,
                              gChangesDiscardedSignalGuid, gDefaultsLoadedSignalGuid})
      Signals_.Watch(g);
    gAsked.clear();
    gAnswer = 0;
    gCurrentLegacyGroup = nullptr;
  }
  void TearDown() override {
    gExitActionMessageBox = &ExitConfirmNotShown;
    // The real service goes back before the base class tears the platform down. The null check
    // covers tests that did not call RefuseStore.
    if (gRealSetVariable != nullptr) gRT->SetVariable = gRealSetVariable;
    gRealSetVariable = nullptr;
    gRefusedName = nullptr;
    gCurrentLegacyGroup = nullptr;
    // A record without members has a null pointer here, which delete[] accepts.
    for (BOOT_OPTION_RECORD& r : Boot_) delete[] r.LegacyMembers;
    Signals_.Close();
    FormsTest::TearDown();
  }
  // Boot options 1-4 active, 5 inactive, 6 hidden, stored with those
  // attributes; placeholder 7; BootOrder 1..6.
  void SetUpBootOptions() {
    // Only option 5 is both inactive and visible, so it alone becomes a placeholder on load: the
    // order 1,2,3,4,5,6 is cached as 1,2,3,4,7,6.
    for (uint16_t n = 1; n <= 6; n++) {
      BOOT_OPTION_RECORD r{};
      r.OptionNumber = n;
      r.Attributes = n <= 4 ? LOAD_OPTION_ACTIVE : n == 5 ? 0 : LOAD_OPTION_HIDDEN;
      Boot_.push_back(r);
      SetVar(BootName(n), kGlobalGuid, LoadOption(r.Attributes, kEndPath), kNvBsRt);
    }
    // The pointer is taken after the last push_back, because growing the vector can move its
    // records.
    gBootOptions = Boot_.data();
    gBootOptionCount = Boot_.size();
    gNextFreeBootOptionNumber = 7;
    SetVar(u"BootOrder", kGlobalGuid, U16s({1, 2, 3, 4, 5, 6}), kNvBsRt);
  }
  static std::u16string BootName(uint16_t n) {
    char buf[16];
    // Four upper-case hexadecimal digits, as the UEFI specification names its options: 2 gives
    // Boot0002. The text is ASCII, so widening each character is enough.
    snprintf(buf, sizeof buf, "Boot%04X", n);
    std::string s(buf);
    return std::u16string(s.begin(), s.end());
  }
  // Returns the store's bytes, not the cached ones. A missing variable gives the single byte 0xEE,
  // so a comparison fails with a readable value instead of matching an empty one.
  Bytes Stored(const std::u16string& name, const EFI_GUID& guid = kGlobalGuid) {
    Bytes b;
    if (!GetVar(name, guid, &b)) b = {0xEE};
    return b;
  }
  void RefuseStore(const char16_t* name) {
    // Keeps the current service for forwarding. Calling this twice without restoring
    // gRT->SetVariable in between would save RefusingSetVariable itself, which would then call
    // itself without end.
    gRealSetVariable = gRT->SetVariable;
    gRefusedName = name;
    gRT->SetVariable = &RefusingSetVariable;
  }

  signaltest::SignalCounter Signals_;
  std::vector<BOOT_OPTION_RECORD> Boot_;
};

TEST_F(SaveChangesTest, DisabledBootOptionTakesThePlaceholderPositionWithoutTheActiveBit) {
  SetUpBootOptions();
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  ASSERT_EQ(Cached(7), U16s({1, 2, 3, 4, 7, 6}));
  uint16_t disabled = 7;
  // Byte offset 2 is the second entry of the order. Overwriting option 2 there gives 1,7,3,4,7,6,
  // and the write then moves the new placeholder behind the active options, giving 1,3,4,7,7,6.
  // Hidden option 6 keeps the last place.
  ASSERT_EQ(WriteVariableSlice(7, 2, 2, &disabled), EFI_SUCCESS);  // option 2 off
  ASSERT_EQ(Cached(7), U16s({1, 3, 4, 7, 7, 6}));
  // Starts as an error that no check expects, so the later comparison also proves that SaveChanges
  // filled it in.
  EFI_STATUS stores = EFI_ABORTED;
  EXPECT_TRUE(SaveChanges(nullptr, &stores));
  EXPECT_EQ(stores, EFI_SUCCESS);
  // Placeholders take the inactive options in record order: 2, then 5.
  EXPECT_EQ(Stored(u"BootOrder"), U16s({1, 3, 4, 2, 5, 6}));
  EXPECT_EQ(Attributes(Stored(BootName(2))), 0u) << "the disabled option loses its active bit";
  EXPECT_EQ(Attributes(Stored(BootName(1))), LOAD_OPTION_ACTIVE);
  EXPECT_EQ(Attributes(Stored(BootName(5))), 0u);
  EXPECT_EQ(Attributes(Stored(BootName(6))), LOAD_OPTION_HIDDEN) << "a hidden option keeps its attributes";
  EXPECT_EQ(Stored(BootName(2)).size(), LoadOption(0, kEndPath).size()) << "rewritten with its own size";
  EXPECT_EQ(Cached(7), U16s({1, 3, 4, 7, 7, 6})) << "the cache keeps its placeholders";
  EXPECT_EQ(Signals_.Runs(gBootOrderChangedSignalGuid), 1u);
  EXPECT_EQ(Signals_.Runs(gSaveStartingSignalGuid), 1u);
  EXPECT_EQ(Signals_.Runs(gSaveFinishedSignalGuid), 1u);
}

// Loading turns option 5 into placeholder 7 and saving turns it back, so the stored order comes
// out equal. The change signal depends on that stored order, while the finished signal runs in
// either case.
TEST_F(SaveChangesTest, UnchangedOrderIsNotSignalled) {
  SetUpBootOptions();
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  EXPECT_TRUE(SaveChanges(nullptr));
  EXPECT_EQ(Stored(u"BootOrder"), U16s({1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Signals_.Runs(gBootOrderChangedSignalGuid), 0u);
  EXPECT_EQ(Signals_.Runs(gSaveFinishedSignalGuid), 1u);
}

TEST_F(SaveChangesTest, ShortOrUnreadableOptionsAreNotRewritten) {
  SetUpBootOptions();
  // Boot0002 too short for its path length; Boot0003 missing.
  SetVar(BootName(2), kGlobalGuid, {1, 0, 0, 0, 4}, kNvBsRt);
  // Writing no data deletes a UEFI variable, so option 3 still has its record and its place in the
  // order but no stored load option.
  ASSERT_EQ(Platform_->SetVariable(BootName(3), kGlobalGuid, kNvBsRt, {}), EFI_SUCCESS);
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  uint16_t disabled = 7;
  ASSERT_EQ(WriteVariableSlice(7, 2, 2, &disabled), EFI_SUCCESS);
  EXPECT_TRUE(SaveChanges(nullptr));
  EXPECT_EQ(Stored(BootName(2)), Bytes({1, 0, 0, 0, 4})) << "left as it was";
  Bytes missing;
  EXPECT_FALSE(GetVar(BootName(3), kGlobalGuid, &missing)) << "not created";
  // The order is resolved from the records in memory, so the damaged option 2 still takes its
  // place before 5.
  EXPECT_EQ(Stored(u"BootOrder"), U16s({1, 3, 4, 2, 5, 6}));
}

// Driver options use their own records, placeholder and variable, number 23. Disabling the first
// entry of 3,1,2 leaves 1,2 and the placeholder 0xFFF0, which the save resolves to 3.
TEST_F(SaveChangesTest, DriverOrderIsSavedWithItsOwnPlaceholderAndNoSignal) {
  std::vector<BOOT_OPTION_RECORD> drivers;
  for (uint16_t n = 1; n <= 3; n++) {
    BOOT_OPTION_RECORD r{};
    r.OptionNumber = n;
    r.Attributes = LOAD_OPTION_ACTIVE;
    drivers.push_back(r);
    char buf[16];
    snprintf(buf, sizeof buf, "Driver%04X", n);
    std::string s(buf);
    SetVar(std::u16string(s.begin(), s.end()), kGlobalGuid, LoadOption(r.Attributes, kEndPath), kNvBsRt);
  }
  gDriverOptions = drivers.data();
  gDriverOptionCount = drivers.size();
  gNextFreeDriverOptionNumber = 0xFFF0;
  SetVar(u"DriverOrder", kGlobalGuid, U16s({3, 1, 2}), kNvBsRt);
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  uint16_t disabled = 0xFFF0;
  ASSERT_EQ(WriteVariableSlice(23, 0, 2, &disabled), EFI_SUCCESS);
  EXPECT_TRUE(SaveChanges(nullptr));
  EXPECT_EQ(Stored(u"DriverOrder"), U16s({1, 2, 3}));
  EXPECT_EQ(Attributes(Stored(u"Driver0003")), 0u);
  EXPECT_EQ(Signals_.Runs(gBootOrderChangedSignalGuid), 0u);
  // The records live in a local vector, so the globals are cleared before it goes out of scope.
  gDriverOptions = nullptr;
  gDriverOptionCount = 0;
}

TEST_F(SaveChangesTest, LegacyOrderMarksDisabledMembersAndListsTheirDevices) {
  // Option 1 is a legacy group of BBS devices 3 and 1 (1 disabled);
  // option 2 an ordinary one.
  Bytes bbs = BbsPath(2);
  BOOT_OPTION_RECORD legacy{};
  legacy.OptionNumber = 1;
  legacy.Attributes = LOAD_OPTION_ACTIVE;
  legacy.DevicePath = bbs.data();
  legacy.LegacyMemberCount = 2;
  legacy.LegacyMembers = new LEGACY_GROUP_MEMBER[2]{};
  legacy.LegacyMembers[0].BbsIndex = 3;
  legacy.LegacyMembers[1].BbsIndex = 1;
  BOOT_OPTION_RECORD plain{};
  plain.OptionNumber = 2;
  plain.Attributes = LOAD_OPTION_ACTIVE;
  // The copied records share the LegacyMembers pointer with the locals. Ownership passes to Boot_,
  // and TearDown frees the array once.
  Boot_ = {legacy, plain};
  gBootOptions = Boot_.data();
  gBootOptionCount = Boot_.size();
  gNextFreeBootOptionNumber = 0x77;
  SetVar(BootName(1), kGlobalGuid, LoadOption(LOAD_OPTION_ACTIVE, bbs), kNvBsRt);
  SetVar(BootName(2), kGlobalGuid, LoadOption(LOAD_OPTION_ACTIVE, kEndPath), kNvBsRt);
  SetVar(u"BootOrder", kGlobalGuid, U16s({2, 1}), kNvBsRt);
  // A device handle for BBS index 1 with a vendor path.
  Bytes devicePath = {0x01, 0x04, 20, 0};
  devicePath.insert(devicePath.end(), reinterpret_cast<const uint8_t*>(&kTestGuid),
                    reinterpret_cast<const uint8_t*>(&kTestGuid) + 16);
  devicePath.insert(devicePath.end(), kEndPath.begin(), kEndPath.end());
  EFI_HANDLE device = nullptr;
  ASSERT_EQ(gBS->InstallMultipleProtocolInterfaces(&device, GuidPtr(gEfiDevicePathProtocolGuid), devicePath.data(),
                                                   nullptr),
            EFI_SUCCESS);
  // The compatibility BIOS keeps it in BBS entry 1 (the first IDE slot).
  emu::LegacyBbsDeviceConfig slot1;
  slot1.IdeSlot = 1;
  // BBS index 1 leads to this handle, and the handle to the path installed above. That is the
  // route from a disabled member to its entry in DisabledDevs.
  slot1.Handle = [device] { return device; };
  emu::LegacyBiosDevice bios(Platform_->core(), &Platform_->board(), emu::LegacyBiosConfig{{slot1}});
  // Device type 2 in four bytes, then length 6, which counts its own two bytes and two 16-bit
  // entries. The entries are device 3 and device 1, the latter marked as disabled by 0xFF in its
  // high byte.
  const Bytes stored = {2, 0, 0, 0, 6, 0, 3, 0, 1, 0xFF};
  struct Case {
    const char* Name;
    bool EnableMember;
    Bytes Expected;
    size_t Signals;
    bool DisabledListed;
  } cases[] = {
      {"as loaded: unchanged, the device listed", false, stored, 0, true},
      {"the member enabled: changed, the list deleted", true, {2, 0, 0, 0, 6, 0, 3, 0, 1, 0}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Signals_.Reset();
    SetVar(u"LegacyDevOrder", kLegacyGuid, stored, kNvBsRt);
    // The old list is neither of the expected results, so the save has to replace it in the first
    // case and delete it in the second.
    SetVar(u"DisabledDevs", kDisabledGuid, {1, 2, 3}, EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS);
    Boot_[0].LegacyGroupOffset = 0;
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    // The disabled entry 0xFF01 is cached as the placeholder 0x77. The device number is then no
    // longer in the cache, so the save has to recover it from the group's members.
    ASSERT_EQ(Cached(8), Bytes({2, 0, 0, 0, 6, 0, 3, 0, 0x77, 0}));
    if (c.EnableMember) {
      uint16_t one = 1;
      // Byte offset 8 is the second entry: 4 bytes of type, 2 of length and 2 for device 3 come
      // before it.
      ASSERT_EQ(WriteVariableSlice(8, 8, 2, &one), EFI_SUCCESS);
    }
    EFI_STATUS stores = EFI_ABORTED;
    EXPECT_TRUE(SaveChanges(nullptr, &stores));
    EXPECT_EQ(stores, EFI_SUCCESS);
    EXPECT_EQ(Stored(u"LegacyDevOrder", kLegacyGuid), c.Expected);
    EXPECT_EQ(Signals_.Runs(gBootOrderChangedSignalGuid), c.Signals);
    Bytes list;
    bool listed = GetVar(u"DisabledDevs", kDisabledGuid, &list);
    EXPECT_EQ(listed, c.DisabledListed);
    if (c.DisabledListed) {
      EXPECT_EQ(list, devicePath);
    }
    EXPECT_EQ(Cached(8).size(), stored.size()) << "the cache keeps its size";
  }
  EXPECT_EQ(Boot_[0].LegacyGroupOffset, 0u);
  Boot_[0].DevicePath = nullptr;  // owned by the test
}

// SaveChanges returns TRUE although a store failed; the failure is reported through the second
// argument alone. Var9 comes before Var10 in index order, so the written Var10 shows that the loop
// goes on after an error.
TEST_F(SaveChangesTest, FailingStoreIsReportedAndTheOthersAreStillWritten) {
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  uint8_t nine = 0x99, ten = 0x10;
  ASSERT_EQ(WriteVariableSlice(9, 1, 1, &nine), EFI_SUCCESS);
  ASSERT_EQ(WriteVariableSlice(10, 1, 1, &ten), EFI_SUCCESS);
  RefuseStore(u"Var9");
  EFI_STATUS stores = EFI_SUCCESS;
  EXPECT_TRUE(SaveChanges(nullptr, &stores));
  EXPECT_EQ(stores, EFI_DEVICE_ERROR) << "the save says that not everything was written";
  EXPECT_EQ(Stored(VarName(9), kTestGuid), Bytes({9, 0, 0, 0}));
  EXPECT_EQ(Stored(VarName(10), kTestGuid), Bytes({10, 0x10, 0, 0})) << "the next variable is still written";
  EXPECT_EQ(Signals_.Runs(gSaveFinishedSignalGuid), 1u) << "the after-save signal still runs";
}

// A refused write counts as a failure only if an edit is lost. In the second pass the cache still
// holds {9, 0, 0, 0} while the store has {9, 0x42, 0, 0}, so comparing cache and store alone would
// report a false failure.
TEST_F(SaveChangesTest, RefusedStoreOfAnUnchangedValueIsNoFailure) {
  // Var9 is not changed in setup: a read-only store refusing it loses
  // nothing, also when its own value moved on since it was read (live
  // readings).
  for (bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "the store moved on" : "the store holds the value");
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    uint8_t ten = 0x10;
    ASSERT_EQ(WriteVariableSlice(10, 1, 1, &ten), EFI_SUCCESS);
    if (moved) SetVar(VarName(9), kTestGuid, {9, 0x42, 0, 0});
    RefuseStore(u"Var9");
    EFI_STATUS stores = EFI_DEVICE_ERROR;
    EXPECT_TRUE(SaveChanges(nullptr, &stores));
    EXPECT_EQ(stores, EFI_SUCCESS);
    EXPECT_EQ(Stored(VarName(10), kTestGuid), Bytes({10, 0x10, 0, 0}));
    // The real service has to be back before the next pass, because RefuseStore saves whatever is
    // installed at that moment.
    gRT->SetVariable = gRealSetVariable;
    SetVar(VarName(9), kTestGuid, {9, 0, 0, 0});
    SetVar(VarName(10), kTestGuid, {10, 0, 0, 0});
  }
}

// Variable 30 is marked only when gResetOnExit is set. Its first byte becomes 1 and the trailing
// 7, 7 must survive, which shows that the rest of the variable is kept.
TEST_F(SaveChangesTest, PendingResetIsMarkedInTheResetFlagVariable) {
  for (bool reset : {false, true}) {
    SCOPED_TRACE(reset);
    SetVar(VarName(30), kTestGuid, {0, 0, 7, 7});
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    gResetOnExit = reset;
    EXPECT_TRUE(SaveChanges(nullptr));
    EXPECT_EQ(Stored(VarName(30), kTestGuid), reset ? Bytes({1, 0, 7, 7}) : Bytes({0, 0, 7, 7}));
  }
}

TEST_F(SaveChangesTest, ConfirmationDecidesWhetherAnythingIsWritten) {
  struct Case {
    const char* Name;
    MESSAGE_BOX_FUNCTION Box;
    UINT8 Answer;
    bool Saved;
  } cases[] = {
      {"no box shown", &ExitConfirmNotShown, 0, false},
      {"answered no", &AnsweringBox, 1, false},
      {"escape", &AnsweringBox, 255, false},
      {"answered yes", &AnsweringBox, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SetVar(VarName(9), kTestGuid, {9, 0, 0, 0});
    // Reloading drops the edit left over from a refused save, so each case starts from 9.
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    uint8_t v = 0x55;
    ASSERT_EQ(WriteVariableSlice(9, 0, 1, &v), EFI_SUCCESS);
    Signals_.Reset();
    gAsked.clear();
    gExitActionMessageBox = c.Box;
    gAnswer = c.Answer;
    EXPECT_EQ(SaveChanges(&kTemplateSave), c.Saved);
    EXPECT_EQ(Stored(VarName(9), kTestGuid)[0], c.Saved ? 0x55 : 9);
    EXPECT_EQ(Signals_.Runs(gSaveStartingSignalGuid), c.Saved ? 1u : 0u);
    if (c.Box == &AnsweringBox) {
      ASSERT_EQ(gAsked.size(), 1u);
      EXPECT_EQ(gAsked[0].MessageStringId, kTemplateSave.MessageStringId);
    }
  }
  // Save and reset: the flags are set only when it saved.
  gExitActionMessageBox = &AnsweringBox;
  gAnswer = 1;
  EXPECT_FALSE(SaveChangesAndReset());
  // Both flags must still be clear here, although the last case above completed a plain save.
  EXPECT_FALSE(gResetOnExit || gChangesSaved);
  gAnswer = 0;
  EXPECT_TRUE(SaveChangesAndReset());
  EXPECT_TRUE(gResetOnExit && gChangesSaved);
  EXPECT_EQ(gAsked.back().TitleStringId, kTemplateSaveAndReset.TitleStringId);
}

// A pending reset is dropped together with the edits, unless an earlier save in the session
// already wrote something that needs it. DiscardChanges(FALSE) asks no question.
TEST_F(SaveChangesTest, DiscardReadsTheStoresAgainAndKeepsTheResetOnlyAfterASave) {
  struct Case {
    bool Saved;
    bool ResetAfter;
  } cases[] = {{false, false}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Saved);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    uint8_t v = 0x55;
    ASSERT_EQ(WriteVariableSlice(9, 0, 1, &v), EFI_SUCCESS);
    gChangesSaved = c.Saved;
    gResetOnExit = TRUE;
    Signals_.Reset();
    EXPECT_EQ(DiscardChanges(FALSE), EFI_SUCCESS);
    EXPECT_EQ(Cached(9), Bytes({9, 0, 0, 0})) << "the edit is gone";
    EXPECT_EQ(gResetOnExit, c.ResetAfter);
    EXPECT_EQ(Signals_.Runs(gChangesDiscardedSignalGuid), 1u);
  }
}

TEST_F(SaveChangesTest, DiscardPutsTheSessionLanguageBackAndKeepsTheLegacyGroup) {
  // The store says fr-FR while the session copy says en-US. The discard must write the copy back,
  // all 6 bytes with the NUL.
  SetVar(u"PlatformLang", kGlobalGuid, {'f', 'r', '-', 'F', 'R', 0}, kNvBsRt);
  gStoredLanguageCopy = PoolAlloc(6);
  memcpy(gStoredLanguageCopy, "en-US", 6);
  gStoredLanguageCopySize = 6;
  BOOT_OPTION_RECORD group{};
  group.OptionNumber = 4;
  group.LegacyMemberCount = 3;
  Boot_ = {BOOT_OPTION_RECORD{}, group};
  gBootOptions = Boot_.data();
  gBootOptionCount = Boot_.size();
  // The group is the second record, so keeping it cannot be confused with falling back to the
  // first one.
  gCurrentLegacyGroup = &Boot_[1];
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  EXPECT_EQ(DiscardChanges(FALSE), EFI_SUCCESS);
  EXPECT_EQ(Stored(u"PlatformLang"), Bytes({'e', 'n', '-', 'U', 'S', 0}));
  EXPECT_EQ(gCurrentLegacyGroup, &Boot_[1]);
  // Variable 15 started as 15 and now begins with the group's member count of 3. The size check
  // avoids indexing an empty cache entry.
  EXPECT_EQ(Cached(15).size() >= 2 ? Cached(15)[0] : 0xEE, 3) << "the group's member count";
  // A group pointer outside the records is not kept.
  BOOT_OPTION_RECORD stray = group;
  gCurrentLegacyGroup = &stray;
  EXPECT_EQ(DiscardChanges(FALSE), EFI_SUCCESS);
  EXPECT_EQ(gCurrentLegacyGroup, nullptr);
}

TEST_F(SaveChangesTest, ConfirmedDiscardAndExitWithoutSaving) {
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  uint8_t v = 0x55;
  ASSERT_EQ(WriteVariableSlice(9, 0, 1, &v), EFI_SUCCESS);
  gExitActionMessageBox = &AnsweringBox;
  gAnswer = 1;
  // With TRUE the box is asked first, and an answer other than yes is returned as the status: 1
  // here, with the edit left in place.
  EXPECT_EQ(DiscardChanges(TRUE), 1u) << "the answer comes back";
  EXPECT_EQ(Cached(9)[0], 0x55);
  EXPECT_EQ(gAsked.back().MessageStringId, kTemplateDiscard.MessageStringId);
  EXPECT_FALSE(ExitWithoutSaving());
  EXPECT_EQ(Cached(9)[0], 0x55);
  gAnswer = 0;
  gChangesSaved = TRUE;
  gResetOnExit = TRUE;
  // Once confirmed, the edit is dropped and gChangesSaved is cleared, but the reset that the
  // earlier save requested stays pending.
  EXPECT_TRUE(ExitWithoutSaving());
  EXPECT_EQ(Cached(9)[0], 9);
  EXPECT_FALSE(gChangesSaved);
  EXPECT_TRUE(gResetOnExit) << "a save earlier in the session still resets";
  EXPECT_EQ(gAsked.back().MessageStringId, kTemplateExitWithoutSaving.MessageStringId);
}

}  // namespace
}  // namespace formstest
