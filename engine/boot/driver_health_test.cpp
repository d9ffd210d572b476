// Driver health on the test platform with the board's RAID controller,
// whose driver reports one controller and two member disks: the driver and
// controller lists and their texts, the action on a node by its state (the
// first 15 messages, a repair, a reconnect or reboot asked first, the
// configuration form linked) and the repair of a boot device.
#include "engine/boot/driver_health.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "emu/devices/driver_health_device.h"
#include "emu/testing/driver_test_platform.h"
#include "engine/boot/testing/recording_post_manager.h"
#include "engine/core/pool_memory.h"
#include "engine/core/testing/test_case_dir.h"
#include "uefi/protocol/form_browser2.h"

namespace {

using posttest::RecordedBox;
using posttest::RecordingPostManager;

// Nodes keep their state as a UINT32, so the tests cast these enum values when they compare them
// with HealthState.
constexpr EFI_DRIVER_HEALTH_STATUS kHealthy = EfiDriverHealthStatusHealthy;
constexpr EFI_DRIVER_HEALTH_STATUS kRepair = EfiDriverHealthStatusRepairRequired;
constexpr EFI_DRIVER_HEALTH_STATUS kConfig = EfiDriverHealthStatusConfigurationRequired;
constexpr EFI_DRIVER_HEALTH_STATUS kReconnect = EfiDriverHealthStatusReconnectRequired;
constexpr EFI_DRIVER_HEALTH_STATUS kReboot = EfiDriverHealthStatusRebootRequired;

// Takes ownership of Text: the characters are copied before the pool string is freed, so the
// result outlives it. A null pointer gives "(none)", which lets a test expect "no text" with the
// same comparison as a real one.
std::u16string Take(CHAR16* Text) {
  std::u16string s = Text != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(Text)) : u"(none)";
  FreePoolAndClear(&Text);
  return s;
}

class DriverHealthTest : public ::testing::Test {
 protected:
  // The controller list is a global that outlives a fixture, so it is emptied before the test as
  // well as after it. Attributes 7 are non-volatile, boot-service and runtime access together.
  void SetUp() override {
    ReleaseDriverHealthControllers();
    P.SetVariable(u"PlatformLang", gEfiGlobalVariableGuid, 7, {'e', 'n', '-', 'U', 'S', 0});
  }
  // Runs before the fixture's members are destroyed, so the list is released while the platform
  // and the device still exist.
  void TearDown() override { ReleaseDriverHealthControllers(); }

  // States[0] is the controller's state, States[1] and States[2] those of Child(0) and Child(1). A
  // second call builds the new device before the old one is destroyed; call Device.reset() first
  // when the two must not overlap.
  void Start(std::array<EFI_DRIVER_HEALTH_STATUS, 3> States, unsigned Messages = 1, bool RepairFixes = true) {
    emu::DriverHealthConfig config;
    config.States = States;
    config.MessageCount = Messages;
    config.RepairFixes = RepairFixes;
    config.HostDir = Dir.Path("volume");
    Device = std::make_unique<emu::DriverHealthDevice>(P.core(), config);
  }
  // Reads the node count back as it was stored. A missing variable gives all ones, which no
  // expected count equals, so it can't be mistaken for a count of 0.
  UINT64 CountVariable() {
    std::vector<uint8_t> value;
    UINT32 attributes = 0;
    if (!P.GetVariable(u"DrvHealthCtrlCnt", gDriverHealthCountGuid, &value, &attributes)) return ~0ull;
    EXPECT_EQ(attributes, (UINT32)EFI_VARIABLE_BOOTSERVICE_ACCESS);
    EXPECT_EQ(value.size(), 8u);
    UINT64 count = 0;
    // The copy is limited to 8 bytes and to what was read, so a variable of the wrong size fails
    // the check above without overrunning either buffer.
    memcpy(&count, value.data(), value.size() < 8 ? value.size() : 8);
    return count;
  }
  // Whether the driver holds the controller (its BY_DRIVER open).
  bool Connected() {
    EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* entries = nullptr;
    UINTN count = 0;
    if (P.bs()->OpenProtocolInformation(Device->Controller(), GuidPtr(gEfiDevicePathProtocolGuid), &entries,
                                        &count) != EFI_SUCCESS)
      return false;
    bool byDriver = false;
    // The attributes must equal BY_DRIVER exactly: opens by child controller, or by driver with
    // exclusive access, do not count.
    for (UINTN i = 0; i < count; ++i) byDriver |= entries[i].Attributes == EFI_OPEN_PROTOCOL_BY_DRIVER;
    // OpenProtocolInformation allocates the entry array and leaves it to the caller to free.
    P.bs()->FreePool(entries);
    return byDriver;
  }

  // Members are destroyed in reverse order: Device goes first, while the platform it was built on
  // still exists, and the directory that holds its volume goes last.
  testdir::TestCaseDir Dir;
  emu::DriverTestPlatform P;
  RecordingPostManager Post{P.bs()};
  std::unique_ptr<emu::DriverHealthDevice> Device;
};

TEST_F(DriverHealthTest, OneControllerWithTwoChildrenGivesThreeNodes) {
  Start({kRepair, kHealthy, kConfig});
  ASSERT_EQ(LoadDriverHealthControllers(0), EFI_SUCCESS);
  EXPECT_EQ(CountVariable(), 3u);
  EXPECT_EQ(gDriverHealthCurrent, Device->Protocol());
  std::vector<DRIVER_HEALTH_CONTROLLER*> nodes;
  // The controller itself has to be the first node, with a null ChildHandle; its children follow.
  for (DRIVER_HEALTH_CONTROLLER* n = gDriverHealthControllers; n != nullptr; n = n->Next) nodes.push_back(n);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[0]->ControllerHandle, Device->Controller());
  EXPECT_EQ(nodes[0]->ChildHandle, nullptr);
  EXPECT_EQ(nodes[0]->HealthState, (UINT32)kRepair);
  // The children are compared as a set because their order in the list is not part of what is
  // tested. For the same reason the loop below picks the expected state by handle, not by
  // position.
  std::set<EFI_HANDLE> children = {nodes[1]->ChildHandle, nodes[2]->ChildHandle};
  EXPECT_EQ(children, (std::set<EFI_HANDLE>{Device->Child(0), Device->Child(1)}));
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(nodes[i]->ControllerHandle, Device->Controller());
    EXPECT_EQ(nodes[i]->HealthState, (UINT32)(nodes[i]->ChildHandle == Device->Child(0) ? kHealthy : kConfig));
  }
  // Three nodes have the indexes 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(DriverHealthControllerAt(3), nullptr);
  // No second driver: no nodes, and the count says so.
  ASSERT_EQ(LoadDriverHealthControllers(1), EFI_SUCCESS);
  EXPECT_EQ(gDriverHealthControllers, nullptr);
  EXPECT_EQ(CountVariable(), 0u);
}

TEST_F(DriverHealthTest, TextsNameTheDriverAndTheNodesWithTheirStates) {
  Start({kHealthy, kReconnect, kHealthy});
  // The overall state differs from the controller's own: the controller is Healthy here, but its
  // first child needs a reconnect, and that is what the driver's line shows.
  EXPECT_EQ(Take(GetDriverHealthItemText(0)), u"Velk RAID Driver     Reconnect Required");
  EXPECT_EQ(Take(GetDriverHealthItemText(1)), u"(none)");
  ASSERT_EQ(LoadDriverHealthControllers(0), EFI_SUCCESS);
  EXPECT_EQ(Take(GetDriverHealthControllerText(DriverHealthControllerAt(0))), u"Velk RAID Volume     Healthy");
  Device->SetState(0, kRepair);  // the text reads the state again
  EXPECT_EQ(Take(GetDriverHealthControllerText(DriverHealthControllerAt(0))), u"Velk RAID Volume     Repair Required");
  // Building the text also updated the node, which still held Healthy from the time the list was
  // loaded.
  EXPECT_EQ(DriverHealthControllerAt(0)->HealthState, (UINT32)kRepair);
}

// A driver-health instance without names of its own, on a handle with or
// without a device path.
struct NamelessDriver {
  EFI_DRIVER_HEALTH_PROTOCOL Protocol;
  // Reports Failed for whatever controller and child it is asked about, and leaves the message
  // list and form handle outputs as the caller set them.
  static EFI_STATUS EFIAPI Status(EFI_DRIVER_HEALTH_PROTOCOL*, EFI_HANDLE, EFI_HANDLE, EFI_DRIVER_HEALTH_STATUS* State,
                                  EFI_DRIVER_HEALTH_HII_MESSAGE**, EFI_HII_HANDLE*) {
    *State = EfiDriverHealthStatusFailed;
    return EFI_SUCCESS;
  }
};

TEST_F(DriverHealthTest, ADriverWithoutNamesIsNamedByItsPathOrItsHandle) {
  // The second member, the repair function, is null, so this instance can be listed but must not
  // be repaired.
  NamelessDriver driver{{&NamelessDriver::Status, nullptr}};
  // ACPI root, PCI 1F.2, then a SATA node without a text of its own.
  std::vector<uint8_t> path = {2, 1, 12, 0, 0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0, 1,    1,   6, 0, 2, 0x1F,
                               3, 0x12, 10, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0x7F, 0xFF, 4, 0};
  // A null handle makes the install call create a new one; the same holds for the bare handle
  // below.
  EFI_HANDLE withPath = nullptr;
  ASSERT_EQ(P.bs()->InstallMultipleProtocolInterfaces(&withPath, GuidPtr(gEfiDevicePathProtocolGuid), path.data(),
                                                      GuidPtr(gEfiDriverHealthProtocolGuid), &driver.Protocol,
                                                      nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(Take(GetDriverHealthItemText(0)), u"PCI(1F|2)\\DevicePath(Type 3, SubType 12)     Failed");
  // The first instance has to go before the second is installed, so that index 0 means the bare
  // handle in the next check. The path and the protocol are also locals, which must not stay
  // installed after the test returns.
  P.bs()->UninstallMultipleProtocolInterfaces(withPath, GuidPtr(gEfiDevicePathProtocolGuid), path.data(),
                                              GuidPtr(gEfiDriverHealthProtocolGuid), &driver.Protocol, nullptr);
  EFI_HANDLE bare = nullptr;
  ASSERT_EQ(P.bs()->InstallProtocolInterface(&bare, GuidPtr(gEfiDriverHealthProtocolGuid), EFI_NATIVE_INTERFACE,
                                             &driver.Protocol),
            EFI_SUCCESS);
  char expected[64];
  // The handle is cut to its low 32 bits to match %x: 0x123456780 would be printed as 23456780.
  snprintf(expected, sizeof expected, "Driver At Handle %x", (unsigned)(uintptr_t)bare);
  const std::string text(expected);
  // Status would report Failed for this driver too, yet the handle form of the name carries no
  // state.
  EXPECT_EQ(Take(GetDriverHealthItemText(0)), std::u16string(text.begin(), text.end())) << "no state text";
  P.bs()->UninstallProtocolInterface(bare, GuidPtr(gEfiDriverHealthProtocolGuid), &driver.Protocol);
}

// The driver list's count follows the drivers that publish the protocol:
// none, the board's RAID driver, and a second one beside it.
TEST_F(DriverHealthTest, TheDriverCountFollowsTheDriversWithTheProtocol) {
  // Returns -1 when the variable is missing and -2 when it has the wrong size, so neither passes
  // for a count. The two bytes are joined low byte first: 2, 0 gives 2.
  auto Stored = [&]() -> int {
    std::vector<uint8_t> value;
    UINT32 attributes = 0;
    if (!P.GetVariable(u"DrvHealthCount", gDriverHealthListGuid, &value, &attributes)) return -1;
    EXPECT_EQ(attributes, (UINT32)EFI_VARIABLE_BOOTSERVICE_ACCESS);
    EXPECT_EQ(value.size(), 2u);
    return value.size() == 2 ? value[0] | value[1] << 8 : -2;
  };
  NamelessDriver second{{&NamelessDriver::Status, nullptr}};
  EFI_HANDLE secondHandle = nullptr;
  // The steps build on each other and must run in this order: each Change leaves its effect in
  // place for the next, which gives the counts 0, 1, 2 and 1.
  struct Step {
    const char* What;
    std::function<void()> Change;
    int Count;
  } steps[] = {
      {"no driver", [] {}, 0},
      {"the RAID driver", [&] { Start({kHealthy, kHealthy, kHealthy}); }, 1},
      {"a second driver",
       [&] {
         // A failed ASSERT_EQ leaves only this lambda, not the test; the count checked after the
         // step would then fail as well.
         ASSERT_EQ(P.bs()->InstallProtocolInterface(&secondHandle, GuidPtr(gEfiDriverHealthProtocolGuid),
                                                    EFI_NATIVE_INTERFACE, &second.Protocol),
                   EFI_SUCCESS);
       },
       2},
      {"the second one gone",
       [&] { P.bs()->UninstallProtocolInterface(secondHandle, GuidPtr(gEfiDriverHealthProtocolGuid), &second.Protocol); },
       1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.What);
    step.Change();
    EXPECT_EQ(CountDriverHealthInstances(), (UINTN)step.Count);
    // The variable is written again after each change. The last step, from 2 back to 1, shows that
    // a smaller count replaces a larger one.
    ASSERT_EQ(SaveDriverHealthInstanceCount(), EFI_SUCCESS);
    EXPECT_EQ(Stored(), step.Count);
  }
}

TEST_F(DriverHealthTest, TwentyMessagesShowOnlyTheFirstFifteen) {
  Start({kHealthy, kHealthy, kHealthy}, 20);
  ASSERT_EQ(LoadDriverHealthControllers(0), EFI_SUCCESS);
  // A healthy node has nothing to repair, but its messages are still shown. No Control is needed,
  // since no configuration form gets linked in this state.
  DriverHealthHandleStatus(nullptr, 0);
  ASSERT_EQ(RecordingPostManager::Boxes().size(), 1u);
  const RecordedBox& box = RecordingPostManager::Boxes()[0];
  EXPECT_EQ(box.Title, u"Driver Health");
  EXPECT_EQ(box.Type, 1);
  std::u16string expected;
  // Messages 0 to 14 are expected, the last one with its newline too; 15 to 19 must be missing.
  for (unsigned i = 0; i < 15; ++i) expected += emu::DriverHealthDevice::MessageText(i) + u"\n";
  EXPECT_EQ(box.Text, expected);
}

TEST_F(DriverHealthTest, ARepairRequiredNodeIsRepairedAndItsMessagesShown) {
  Start({kRepair, kHealthy, kHealthy});
  ASSERT_EQ(LoadDriverHealthControllers(0), EFI_SUCCESS);
  DriverHealthHandleStatus(nullptr, 0);
  EXPECT_EQ(Device->Repairs(), 1u);
  EXPECT_EQ(Device->State(0), kHealthy);
  // The node's own copy of the state has followed the repair, without the list being loaded again.
  EXPECT_EQ(DriverHealthControllerAt(0)->HealthState, (UINT32)kHealthy);
  ASSERT_EQ(RecordingPostManager::Boxes().size(), 1u);
  EXPECT_EQ(RecordingPostManager::Boxes()[0].Text, emu::DriverHealthDevice::MessageText(0) + u"\n");
  // The list ends at index 2, so index 5 finds no node and the repair count stays at 1.
  DriverHealthHandleStatus(nullptr, 5);  // past the list: nothing
  EXPECT_EQ(Device->Repairs(), 1u);
}

TEST_F(DriverHealthTest, AReconnectIsAskedFirstAndACancelLeavesTheControllerConnected) {
  Start({kReconnect, kHealthy, kHealthy});
  // Checked up front, because the later checks for a connected controller would mean little if it
  // had not been connected to begin with.
  ASSERT_TRUE(Connected());
  ASSERT_EQ(LoadDriverHealthControllers(0), EFI_SUCCESS);
  // The answer is set before the call because the box is answered while DriverHealthHandleStatus
  // runs.
  RecordingPostManager::Answer() = 1;  // Cancel
  DriverHealthHandleStatus(nullptr, 0);
  ASSERT_EQ(RecordingPostManager::Boxes().size(), 1u);
  EXPECT_EQ(RecordingPostManager::Boxes()[0].Text, u"Proceed with Reconnecting the Controller");
  // The question is a box of type 2, while the plain message box above has type 1.
  EXPECT_EQ(RecordingPostManager::Boxes()[0].Type, 2);
  EXPECT_TRUE(Connected());
  EXPECT_EQ(Device->State(0), kReconnect);
  RecordingPostManager::Answer() = 0;  // OK: stopped and started again
  DriverHealthHandleStatus(nullptr, 0);
  EXPECT_TRUE(Connected());
  // The state turning healthy shows that the reconnect took place; Connected() alone would also be
  // true if nothing had happened.
  EXPECT_EQ(Device->State(0), kHealthy);
}

TEST_F(DriverHealthTest, ARebootRepairsWhatNeedsRepairThenResets) {
  Start({kReboot, kRepair, kHealthy});
  ASSERT_EQ(LoadDriverHealthControllers(0), EFI_SUCCESS);
  RecordingPostManager::Answer() = 1;
  DriverHealthHandleStatus(nullptr, 0);
  EXPECT_EQ(Device->Repairs(), 0u) << "a cancelled reboot does nothing";
  RecordingPostManager::Answer() = 0;
  // A reset does not return to its caller, so the call is made inside Run, which ends with the
  // reset and reports its reason and type.
  emu::BootEnd end = P.Run([&] { DriverHealthHandleStatus(nullptr, 0); });
  EXPECT_EQ(end.Reason, emu::BootEndReason::Reset);
  EXPECT_EQ(end.ResetType, EfiResetCold);
  // The node acted on is the controller, but the one repair went to its first child, the only node
  // in the Repair Required state.
  EXPECT_EQ(Device->Repairs(), 1u);
  EXPECT_EQ(Device->State(1), kHealthy);
  // The controller list was released before the reset.
  EXPECT_EQ(gDriverHealthControllers, nullptr);
  // One box for the cancelled question and one for the accepted one; the driver's message gets no
  // box of its own here.
  ASSERT_EQ(RecordingPostManager::Boxes().size(), 2u);
  EXPECT_EQ(RecordingPostManager::Boxes()[1].Text, u"Proceed with Sytem Reboot");
}

// Adds a handle with the Form Browser2 protocol to the driver-health fixture. Its interface is a
// single byte without functions, so the code under test may find the protocol but must not call
// through it.
class RepairBootDeviceTest : public DriverHealthTest {
 protected:
  void SetUp() override {
    DriverHealthTest::SetUp();
    P.bs()->InstallProtocolInterface(&Browser, GuidPtr(gEfiFormBrowser2ProtocolGuid), EFI_NATIVE_INTERFACE, &Dummy);
  }
  void TearDown() override {
    P.bs()->UninstallProtocolInterface(Browser, GuidPtr(gEfiFormBrowser2ProtocolGuid), &Dummy);
    DriverHealthTest::TearDown();
  }
  // The controller's path with a file node, as a boot option names it.
  std::vector<uint8_t> BootPath() {
    // The last 4 bytes are the path's end node. They are dropped so that the file node can follow,
    // and an end node is added again after it.
    std::vector<uint8_t> path(Device->ControllerPath().begin(), Device->ControllerPath().end() - 4);
    const std::u16string file = u"\\EFI\\BOOT\\BOOTX64.EFI";
    // The node length covers the 4-byte header and the name with its terminator: 21 characters
    // give 4 + 2 * 22 = 48, stored low byte first as 48, 0.
    const UINT16 length = (UINT16)(4 + 2 * (file.size() + 1));
    path.insert(path.end(), {4, 4, (uint8_t)length, (uint8_t)(length >> 8)});
    for (char16_t c : file) path.insert(path.end(), {(uint8_t)c, (uint8_t)(c >> 8)});
    // The first two zeros terminate the file name and belong to the length above; the other four
    // bytes are the end node.
    path.insert(path.end(), {0, 0, 0x7F, 0xFF, 4, 0});
    return path;
  }
  // Path only has to live for the call, so the temporary that BootPath() returns can be passed
  // directly.
  EFI_STATUS Repair(const std::vector<uint8_t>& Path) {
    return RepairBootDevice(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Path.data()));
  }
  EFI_HANDLE Browser = nullptr;
  UINT8 Dummy = 0;
};

TEST_F(RepairBootDeviceTest, RepairsOnlyWhatNeedsAndCanTakeARepair) {
  // Result and Repairs are checked separately because neither implies the other: a healthy device
  // succeeds without a repair, and a repair that leaves the device unhealthy was run once but
  // still returns EFI_UNSUPPORTED.
  struct Case {
    const char* Name;
    EFI_DRIVER_HEALTH_STATUS State;
    bool RepairFixes;
    EFI_STATUS Result;
    unsigned Repairs;
  } cases[] = {
      {"repair required: repaired", kRepair, true, EFI_SUCCESS, 1},
      {"healthy: nothing to do", kHealthy, true, EFI_SUCCESS, 0},
      {"configuration required: no repair", kConfig, true, EFI_UNSUPPORTED, 0},
      {"a repair that does not help", kRepair, false, EFI_UNSUPPORTED, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The old device is removed before Start builds the next, so there is one driver-health
    // instance at a time and its repair count starts from zero for each case.
    Device.reset();
    Start({c.State, kHealthy, kHealthy}, 1, c.RepairFixes);
    EXPECT_EQ(Repair(BootPath()), c.Result);
    EXPECT_EQ(Device->Repairs(), c.Repairs);
  }
}

TEST_F(RepairBootDeviceTest, ADeviceNoHealthDriverManagesIsNotRepaired) {
  // The RAID controller does need a repair, so the zero count at the end shows that a request for
  // another device did not reach it.
  Start({kRepair, kHealthy, kHealthy});
  // A handle with a path of its own and nothing holding it open.
  std::vector<uint8_t> other = {2, 1, 12, 0, 0xD0, 0x41, 0x03, 0x0A, 0, 0, 0, 0, 1, 1, 6, 0, 0, 0x1E, 0x7F, 0xFF, 4, 0};
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(P.bs()->InstallProtocolInterface(&handle, GuidPtr(gEfiDevicePathProtocolGuid), EFI_NATIVE_INTERFACE,
                                             other.data()),
            EFI_SUCCESS);
  // This path leads to a handle, so the lookup succeeds and the refusal comes from no
  // driver-health instance managing that handle. The next path already fails in the lookup, whose
  // error is returned unchanged.
  EXPECT_EQ(Repair(other), EFI_UNSUPPORTED);
  std::vector<uint8_t> nowhere = {1, 1, 6, 0, 0, 0x1D, 0x7F, 0xFF, 4, 0};
  EXPECT_EQ(Repair(nowhere), EFI_NOT_FOUND) << "no handle has that path";
  EXPECT_EQ(Device->Repairs(), 0u);
  P.bs()->UninstallProtocolInterface(handle, GuidPtr(gEfiDevicePathProtocolGuid), other.data());
}

}  // namespace
