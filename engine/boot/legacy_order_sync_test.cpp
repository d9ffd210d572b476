// The cached legacy device order rebuilt from a default image in the order
// of BootOrder, over legacy options enumerated on the host platform's
// compatibility BIOS: groups taken once each in BootOrder's order, an
// option without a group left pointing at no group, an invalid default
// group or a number without a record changing nothing, and the listeners
// told only when the stored order differs from what was built; and a
// member disabled by a save kept disabled by the next enumeration.
#include "engine/boot/legacy_order_sync.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/boot/testing/legacy_boot_fixture.h"
#include "engine/forms/exit_actions.h"
#include "engine/forms/testing/signal_counter_test_support.h"

namespace {

using boottest::Bytes;
using boottest::Cat;
using boottest::Group;

class LegacyOrderRebuildTest : public boottest::LegacyBootTest {
 protected:
  void SetUp() override {
    LegacyBootTest::SetUp();
    // Disks A-E at BBS 9-13, a USB stick at 14.
    emu::LegacyBbsDeviceConfig usb;
    usb.Type = BBS_USB;
    usb.Description = "Stick";
    MakeBios(5, {usb});
    SetBoot(0, boottest::LoadOption(LOAD_OPTION_ACTIVE, u"Disks", boottest::BbsPath(BBS_HARDDISK)));
    SetBoot(1, boottest::LoadOption(LOAD_OPTION_ACTIVE, u"More disks", boottest::BbsPath(BBS_HARDDISK)));
    SetBoot(2, boottest::LoadOption(LOAD_OPTION_ACTIVE, u"Sticks", boottest::BbsPath(BBS_USB)));
    SetBoot(5, boottest::LoadOption(LOAD_OPTION_ACTIVE, u"Shell", boottest::FilePath(u"\\shell.efi")));
  }
  void TearDown() override {
    Signals_.Close();
    PoolFree(Target_.Image);
    Target_ = {};
    LegacyBootTest::TearDown();
  }

  // Enumerates with the stored image; the target holds a copy of it, as the
  // cache would.
  void Enumerate() {
    SetVar(u"BootOrder", gEfiGlobalVariableGuid, boottest::U16s({0, 5, 1, 2}));
    SetOrderImage(Stored());
    ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
    ASSERT_EQ(OrderImage(), Stored()) << "already in BootOrder's order";
    ASSERT_EQ(Offsets(), (std::vector<UINT64>{0, 10, 22}));
    PoolFree(Target_.Image);
    Target_.Image = PoolAlloc(Stored().size());
    ASSERT_NE(Target_.Image, nullptr);
    memcpy(Target_.Image, Stored().data(), Stored().size());
    Target_.Size = Stored().size();
  }
  static Bytes Stored() { return Cat({Group(2, {9, 10}), Group(2, {11, 12, 13}), Group(5, {14})}); }
  // The group offsets of options 0, 1 and 2.
  std::vector<UINT64> Offsets() {
    std::vector<UINT64> out;
    for (UINT16 n : {0, 1, 2}) out.push_back(FindBootOption(n)->LegacyGroupOffset);
    return out;
  }
  Bytes TargetBytes() const { return Bytes((uint8_t*)Target_.Image, (uint8_t*)Target_.Image + Target_.Size); }

  VARIABLE_CACHE_ENTRY Target_ = {};
  signaltest::SignalCounter Signals_;
};

TEST_F(LegacyOrderRebuildTest, ADefaultImageIsRebuiltInBootOrdersOrder) {
  const Bytes reordered = Cat({Group(5, {14}), Group(2, {12, 11, 13}), Group(2, {10, 9})});
  struct Case {
    const char* Name;
    Bytes Source;
    std::optional<std::vector<uint16_t>> Order;  // BootOrder after enumeration
    std::optional<Bytes> Image;                  // none: the target is left in place
    std::vector<UINT64> Offsets;
    size_t Signals;
  } cases[] = {
      {"reordered default", reordered, {}, Cat({Group(2, {10, 9}), Group(2, {12, 11, 13}), Group(5, {14})}),
       {0, 10, 22}, 1},
      {"default as stored", Stored(), {}, Stored(), {0, 10, 22}, 0},
      {"an option listed twice keeps its group", reordered, std::vector<uint16_t>{0, 0, 5, 1, 2},
       Cat({Group(2, {10, 9}), Group(2, {12, 11, 13}), Group(5, {14})}), {0, 10, 22}, 1},
      // Option 1's first device (BBS 11) is in no hard-disk group: it points
      // past the image, not at the USB group appended after it.
      {"a group with no match", Cat({Group(2, {10, 9}), Group(3, {11}), Group(5, {14})}), {},
       Cat({Group(2, {10, 9}), Group(5, {14})}), {0, 18, 10}, 1},
      {"two options, one group: the first takes it", Cat({Group(2, {9, 10, 11}), Group(5, {14})}), {},
       Cat({Group(2, {9, 10, 11}), Group(5, {14})}), {0, 20, 12}, 1},
      {"an invalid group changes nothing", Cat({Group(2, {10, 9}), Bytes{2, 0, 0, 0, 0x40, 0}, Group(5, {14})}), {},
       {}, {0, 10, 22}, 0},
      // The walk ends at 7: only the first group was built, which differs
      // from the stored image; then again with the whole image built first.
      {"a number without a record ends the walk", reordered, std::vector<uint16_t>{0, 7, 1, 2}, {}, {0, 10, 22}, 1},
      {"a number without a record after the image", Stored(), std::vector<uint16_t>{0, 1, 2, 7}, {}, {0, 10, 22}, 0},
      {"an empty BootOrder", reordered, std::vector<uint16_t>{}, {}, {0, 10, 22}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Enumerate();
    if (c.Order.has_value()) {
      Bytes raw;
      for (uint16_t n : *c.Order) boottest::Put16(&raw, n);
      SetVar(u"BootOrder", gEfiGlobalVariableGuid, raw);
    }
    Signals_.Close();
    Signals_.Watch(gBootOrderChangedSignalGuid);
    VOID* before = Target_.Image;
    const VARIABLE_CACHE_ENTRY source = {const_cast<uint8_t*>(c.Source.data()), c.Source.size()};
    RebuildLegacyDevOrder(&Target_, &source);
    if (c.Image.has_value()) {
      EXPECT_EQ(TargetBytes(), *c.Image);
    } else {
      EXPECT_EQ(Target_.Image, before) << "the buffer stays in place";
      EXPECT_EQ(TargetBytes(), Stored());
    }
    EXPECT_EQ(Offsets(), c.Offsets);
    EXPECT_EQ(FindBootOption(5)->LegacyGroupOffset, 0u) << "not a legacy option";
    EXPECT_EQ(Signals_.Runs(gBootOrderChangedSignalGuid), c.Signals);
    EXPECT_EQ(OrderImage(), Stored()) << "the stored order is the save's to write";
  }
}

TEST_F(LegacyOrderRebuildTest, NoGroupTakenLeavesZerosOfTheDefaultsSize) {
  Enumerate();
  // Only a CD-ROM group: no option has that type.
  const Bytes source = Group(3, {9, 10});
  const VARIABLE_CACHE_ENTRY entry = {const_cast<uint8_t*>(source.data()), source.size()};
  RebuildLegacyDevOrder(&Target_, &entry);
  EXPECT_EQ(TargetBytes(), Bytes(source.size(), 0)) << "an empty entry would read as not loaded";
  EXPECT_EQ(Offsets(), (std::vector<UINT64>{source.size(), source.size(), source.size()}));
}

TEST_F(LegacyOrderRebuildTest, WithoutTheCompatibilityBiosOrBootOrderNothingHappens) {
  const Bytes source = Cat({Group(5, {14}), Group(2, {12, 11, 13}), Group(2, {10, 9})});
  const VARIABLE_CACHE_ENTRY entry = {const_cast<uint8_t*>(source.data()), source.size()};
  for (const char* missing : {"BootOrder", "compatibility BIOS"}) {
    SCOPED_TRACE(missing);
    Enumerate();
    if (std::string(missing) == "BootOrder") {
      ASSERT_EQ(Platform_->SetVariable(u"BootOrder", gEfiGlobalVariableGuid, 0, {}), EFI_SUCCESS);
    } else {
      ForgetLegacyBios();
      LegacyBios_.reset();
    }
    Signals_.Close();
    Signals_.Watch(gBootOrderChangedSignalGuid);
    VOID* before = Target_.Image;
    RebuildLegacyDevOrder(&Target_, &entry);
    EXPECT_EQ(Target_.Image, before);
    EXPECT_EQ(TargetBytes(), Stored());
    EXPECT_EQ(Offsets(), (std::vector<UINT64>{0, 10, 22}));
    EXPECT_EQ(Signals_.Runs(gBootOrderChangedSignalGuid), 0u);
  }
}

// A member disabled on a priority page and saved stays disabled at the next
// enumeration: the save lists its device in "DisabledDevs", which the
// enumeration reads; enabled again and saved, it comes back.
class DisabledMemberRoundTrip : public boottest::LegacyBootTest {};

TEST_F(DisabledMemberRoundTrip, ASavedDisabledMemberStaysDisabledUntilItIsEnabledAgain) {
  const Bytes paths[2] = {Cat({boottest::Node(1, 1, {0, 0x11}), boottest::EndNode()}),
                          Cat({boottest::Node(1, 1, {0, 0x12}), boottest::EndNode()})};
  std::vector<emu::LegacyBbsDeviceConfig> disks;
  for (const Bytes& path : paths) {
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(Platform_->bs()->InstallProtocolInterface(&handle, GuidPtr(gEfiDevicePathProtocolGuid),
                                                        EFI_NATIVE_INTERFACE, const_cast<uint8_t*>(path.data())),
              EFI_SUCCESS);
    emu::LegacyBbsDeviceConfig disk;
    disk.Type = BBS_HARDDISK;
    disk.Handle = [handle] { return handle; };
    disks.push_back(disk);
  }
  MakeBios(0, disks);  // BBS 9 and 10
  SetBoot(0, boottest::LoadOption(LOAD_OPTION_ACTIVE, u"Disks", boottest::BbsPath(BBS_HARDDISK)));
  SetVar(u"BootOrder", gEfiGlobalVariableGuid, boottest::U16s({0}));
  SetOrderImage(Group(2, {9, 10}));
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  const EFI_GUID listGuid = {0xB4909CF3, 0x7B93, 0x4751, {0x9B, 0xD8, 0x5B, 0xA8, 0x22, 0x0B, 0x9B, 0xB2}};
  struct Step {
    const char* Name;
    std::vector<uint16_t> Cached;  // the page's group; 0xFFFF the placeholder
    Bytes Stored;
    std::optional<Bytes> Listed;  // "DisabledDevs", none when deleted
  } steps[] = {
      {"the second disk disabled", {9, 0xFFFF}, Group(2, {9, 0xFF0A}), paths[1]},
      {"enabled again", {9, 10}, Group(2, {9, 10}), std::nullopt},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Name);
    ASSERT_EQ(gNextFreeBootOptionNumber, 0xFFFF);
    const Bytes cached = Group(2, step.Cached);
    VARIABLE_CACHE_ENTRY entry = {PoolAlloc(cached.size()), cached.size()};
    ASSERT_NE(entry.Image, nullptr);
    memcpy(entry.Image, cached.data(), cached.size());
    EXPECT_EQ(SaveLegacyDevOrder(&entry), EFI_SUCCESS);
    PoolFree(entry.Image);
    EXPECT_EQ(OrderImage(), step.Stored);
    Bytes listed;
    const bool present = GetVar(u"DisabledDevs", listGuid, &listed);
    EXPECT_EQ(present, step.Listed.has_value());
    if (present && step.Listed.has_value()) EXPECT_EQ(listed, *step.Listed);
    ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
    EXPECT_EQ(OrderImage(), step.Stored) << "as saved, after the next enumeration";
  }
}

}  // namespace
