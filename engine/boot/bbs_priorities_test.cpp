// The legacy device order kept in line with the compatibility BIOS's BBS
// table at enumeration, the BBS priorities set before a legacy boot, and
// the moves of a priority page, over options enumerated from variables and
// the host platform's compatibility BIOS.
#include "engine/boot/bbs_priorities.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emu/devices/legacy_bios_device.h"
#include "engine/boot/legacy_group_edit.h"
#include "engine/boot/legacy_order_sync.h"
#include "engine/boot/testing/legacy_boot_fixture.h"
#include "engine/core/legacy_dev_order.h"
#include "engine/forms/current_legacy_group.h"

namespace {

using boottest::Bytes;
using boottest::Cat;
using boottest::Put16;
using boottest::Put32;

using boottest::Group;
using boottest::kOrderAttr;
using boottest::LegacyBootTest;

// Runs enumeration, priority numbering and priority page moves against an emulated compatibility
// BIOS whose disks start at BBS index 9. A test first sets up the BIOS, the options and the stored
// order, then enumerates, because enumeration is what ties each option to its group and fills its
// members. Only then does it prepare a boot or edit the order and compare the table or the image.
// In the images an entry such as 0xFF0A is device 10 disabled.
TEST_F(LegacyBootTest, EnumerationMatchesEachLegacyOptionToItsGroup) {
  MakeBios(6);
  LegacyOptions(3);
  SetOrderImage(Cat({Group(2, {9, 10}), Group(2, {11, 12}), Group(2, {13, 14})}));
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  ASSERT_EQ(gBootOptionCount, 3u);
  for (UINTN i = 0; i < 3; i++) {
    const BOOT_OPTION_RECORD* r = FindBootOption((UINT16)i);
    ASSERT_NE(r, nullptr);
    // A group is a 6-byte header and 2 bytes per entry, so two entries make 10 bytes and the
    // groups start at 0, 10 and 20.
    EXPECT_EQ(r->LegacyGroupOffset, 10u * i) << "option " << i;
    ASSERT_EQ(r->LegacyMemberCount, 2u);
    EXPECT_EQ(r->LegacyMembers[0].BbsIndex, 9 + 2 * i);
    // Letters follow the BBS index from 9 as A: for option 1 the second member is index 12, Disk
    // D.
    EXPECT_EQ(MemberName(r, 1), std::u16string(u"Disk ") + (char16_t)(u'B' + 2 * i)) << "the description in low memory";
  }
  EXPECT_EQ(Word(u"LegacyDev"), 3);
  EXPECT_EQ(Word(u"LegacyGroup"), 0);
  EXPECT_EQ(boottest::ToU16(GetBootOptionDisplayName(FindBootOption(1))), u"Disk C");
}

TEST_F(LegacyBootTest, AnOptionWithoutAGroupLeavesBootOrderAndIsHidden) {
  MakeBios(2);
  LegacyOptions(2);
  SetBoot(7, boottest::LoadOption(LOAD_OPTION_ACTIVE, u"Shell", boottest::FilePath(u"\\shell.efi")));
  Bytes raw;
  // Option 1 stands last, behind the shell, so the check below also shows that the entries before
  // it keep their order.
  for (uint16_t o : {0, 7, 1}) Put16(&raw, o);
  SetVar(u"BootOrder", gEfiGlobalVariableGuid, raw);
  // One hard-disk group only, and a CD-ROM group no option asks for.
  SetOrderImage(Cat({Group(3, {10}), Group(2, {9, 0xFF0A})}));
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  EXPECT_EQ(GetOrder(u"BootOrder"), (std::vector<uint16_t>{0, 7}));
  EXPECT_EQ(FindBootOption(1)->Attributes, LOAD_OPTION_HIDDEN) << "hidden and inactive in memory";
  // The unclaimed CD-ROM group is gone too. It took 8 bytes, so the hard-disk group moves from
  // offset 8 to 0, and the option's offset must follow.
  EXPECT_EQ(OrderImage(), Group(2, {9, 0xFF0A})) << "a device without a handle stays disabled";
  EXPECT_EQ(FindBootOption(0)->LegacyGroupOffset, 0u);
  EXPECT_EQ(Word(u"LegacyDev"), 1);
}

TEST_F(LegacyBootTest, AnInvalidGroupWritesNothing) {
  MakeBios(2);
  LegacyOptions(1);
  // The first group is well formed, but the second header announces 0x40 bytes with nothing after
  // it. The CD-ROM group that would otherwise be dropped must stay, which shows that nothing is
  // written back in part.
  Bytes broken = Cat({Group(3, {9}), Bytes{2, 0, 0, 0, 0x40, 0}});
  SetOrderImage(broken);
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  EXPECT_EQ(OrderImage(), broken);
  EXPECT_EQ(Word(u"LegacyDev"), 0xDEAD) << "not written";
}

TEST_F(LegacyBootTest, WithoutTheOrderOnlyTheCountsAreWritten) {
  MakeBios(1);
  LegacyOptions(1);
  // A missing order is no error for enumeration, and none is created from the BIOS's table.
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  EXPECT_EQ(Word(u"LegacyDev"), 0);
  EXPECT_EQ(Word(u"LegacyGroup"), 0);
  EXPECT_TRUE(OrderImage().empty());
}

TEST_F(LegacyBootTest, DisabledEntriesComeBackUnlessListedAndSinkToTheBack) {
  // A network device with a handle and path, and a disk with one that
  // "DisabledDevs" lists.
  Bytes netPath = Cat({boottest::Node(1, 1, {0, 0x1C}), boottest::EndNode()});
  Bytes diskPath = Cat({boottest::Node(1, 1, {0, 0x11}), boottest::EndNode()});
  EFI_HANDLE net = nullptr, disk = nullptr;
  ASSERT_EQ(Platform_->bs()->InstallProtocolInterface(&net, GuidPtr(gEfiDevicePathProtocolGuid), EFI_NATIVE_INTERFACE,
                                                      netPath.data()),
            EFI_SUCCESS);
  ASSERT_EQ(Platform_->bs()->InstallProtocolInterface(&disk, GuidPtr(gEfiDevicePathProtocolGuid), EFI_NATIVE_INTERFACE,
                                                      diskPath.data()),
            EFI_SUCCESS);
  emu::LegacyBbsDeviceConfig n;
  n.Type = BBS_EMBED_NETWORK;
  n.Handle = [net] { return net; };
  emu::LegacyBbsDeviceConfig d;
  d.Type = BBS_HARDDISK;
  d.Handle = [disk] { return disk; };
  // Copied before its own handle is set, so both disks share the type and differ only in the
  // handle given below.
  emu::LegacyBbsDeviceConfig d2 = d;
  EFI_HANDLE other = nullptr;
  Bytes otherPath = Cat({boottest::Node(1, 1, {0, 0x12}), boottest::EndNode()});
  ASSERT_EQ(Platform_->bs()->InstallProtocolInterface(&other, GuidPtr(gEfiDevicePathProtocolGuid), EFI_NATIVE_INTERFACE,
                                                      otherPath.data()),
            EFI_SUCCESS);
  d2.Handle = [other] { return other; };
  MakeBios(0, {n, d, d2});  // indexes 9, 10, 11
  SetBoot(0, boottest::LoadOption(LOAD_OPTION_ACTIVE, u"Net", boottest::BbsPath(BBS_EMBED_NETWORK)));
  SetBoot(1, boottest::LoadOption(LOAD_OPTION_ACTIVE, u"Disks", boottest::BbsPath(BBS_HARDDISK)));
  SetVar(u"BootOrder", gEfiGlobalVariableGuid, boottest::U16s({0, 1}));
  Platform_->SetVariable(u"DisabledDevs", {0xB4909CF3, 0x7B93, 0x4751, {0x9B, 0xD8, 0x5B, 0xA8, 0x22, 0x0B, 0x9B, 0xB2}},
                         kOrderAttr, diskPath);
  // Every entry starts disabled, so any enabled one in the result was brought back by enumeration.
  // Index 10 is the disk whose path is in "DisabledDevs"; index 11 is not listed there.
  SetOrderImage(Cat({Group(6, {0xFF09}), Group(2, {0xFF0A, 0xFF0B})}));
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  // The network entry always comes back; the listed disk stays disabled and
  // goes behind the one that came back.
  EXPECT_EQ(OrderImage(), Cat({Group(6, {9}), Group(2, {11, 0xFF0A})}));
  const BOOT_OPTION_RECORD* disks = FindBootOption(1);
  ASSERT_EQ(disks->LegacyMemberCount, 2u);
  // Members are read after the group was rearranged, so position 0 is now index 11.
  EXPECT_EQ(disks->LegacyMembers[0].BbsIndex, 11);
  EXPECT_EQ(MemberName(disks, 0), u"Unknown HDD") << "no description, no messaging node: the type's text";
}

TEST_F(LegacyBootTest, BootingTheSecondOfThreeOptionsNumbersItAndTheOnesAfterIt) {
  MakeBios(6);
  LegacyOptions(3);
  SetOrderImage(Cat({Group(2, {9, 10}), Group(2, {11, 12}), Group(2, {13, 14})}));
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  std::vector<uint16_t> order = GetOrder(u"BootOrder");
  ASSERT_EQ(order, (std::vector<uint16_t>{0, 1, 2}));
  // The tail starts at the chosen option and holds two entries, options 1 and 2; option 0 is left
  // out.
  ASSERT_EQ(PrepareLegacyBootPriorities(FindBootOption(1), order.data() + 1, 2), EFI_SUCCESS);
  // Devices 11 and 12 get 0 and 1, and the counter runs on to 2 and 3 for 13 and 14. Devices 9 and
  // 10 belong to no option in the tail and stay unprioritized (0xFFFE).
  EXPECT_EQ(Priorities(9, 6), (std::vector<uint16_t>{0xFFFE, 0xFFFE, 0, 1, 2, 3}));
  EXPECT_EQ(Priority(0), 0xFFFF) << "ignored entries stay ignored";
  // Without a tail only the option's own group.
  ASSERT_EQ(PrepareLegacyBootPriorities(FindBootOption(2), nullptr, 0), EFI_SUCCESS);
  // The numbers 0 to 3 of the first call are cleared by the reset, so 11 and 12 are unprioritized
  // again and 13 and 14 start from 0.
  EXPECT_EQ(Priorities(9, 6), (std::vector<uint16_t>{0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0, 1}));
}

TEST_F(LegacyBootTest, AMemberMissingFromItsGroupIsNeverBooted) {
  MakeBios(3);
  LegacyOptions(1);
  SetOrderImage(Group(2, {9, 10, 11}));
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  // The stored group loses device 10 after the members were read, and lists
  // a device past the table's end.
  SetOrderImage(Group(2, {11, 9, 200}));
  // The options are not enumerated again, so the record still holds members 9, 10 and 11 while the
  // variable has changed. The preparation must work from this mismatch.
  ASSERT_EQ(PrepareLegacyBootPriorities(FindBootOption(0), nullptr, 0), EFI_SUCCESS);
  // Device 11 comes first in the group and gets 0, 9 gets 1, and 10 is a member no longer listed.
  // Entry 200 is below the disabled limit but has no table entry, so it is skipped.
  EXPECT_EQ(Priorities(9, 3), (std::vector<uint16_t>{1, BBS_DO_NOT_BOOT_FROM, 0}));
}

TEST_F(LegacyBootTest, AChosenMemberBootsFirstAndTheOthersFollowInBootOrder) {
  MakeBios(4);
  LegacyOptions(2);
  SetOrderImage(Cat({Group(2, {9, 10}), Group(2, {11, 12})}));
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  // Position 1 in the second group is device 12.
  ASSERT_EQ(PrioritizeLegacyMember(FindBootOption(1), 1), EFI_SUCCESS);
  // Device 12 holds 0 before the others are numbered from 1, so 9, 10 and 11 get 1, 2 and 3 and
  // the numbering passes over 12.
  EXPECT_EQ(Priorities(9, 4), (std::vector<uint16_t>{1, 2, 3, 0}));
  EXPECT_EQ(PrioritizeLegacyMember(FindBootOption(1), 2), EFI_INVALID_PARAMETER) << "no third member";
}

TEST_F(LegacyBootTest, WithoutTheCompatibilityBiosNothingIsPrepared) {
  LegacyOptions(1);
  SetOrderImage(Group(2, {9}));
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  EXPECT_EQ(PrepareLegacyBootPriorities(FindBootOption(0), nullptr, 0), EFI_NOT_FOUND);
  // The table is looked up before the member is checked, so the missing BIOS is reported rather
  // than EFI_INVALID_PARAMETER, although the option has no members.
  EXPECT_EQ(PrioritizeLegacyMember(FindBootOption(0), 0), EFI_NOT_FOUND);
  EXPECT_EQ(FindBootOption(0)->LegacyMemberCount, 0u) << "no table, no members";
}

TEST_F(LegacyBootTest, APriorityPageMovesItsEntries) {
  MakeBios(4);
  LegacyOptions(2);
  const uint16_t P = 10, Q = 11, R = 12;
  SetOrderImage(Cat({Group(2, {9}), Group(2, {P, Q, R})}));
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  SelectLegacyGroupByIndex(1);
  ASSERT_EQ(gCurrentLegacyGroup, FindBootOption(1));
  // The next free option number belongs to no option and serves as the placeholder for a disabled
  // position.
  const uint16_t ph = gNextFreeBootOptionNumber;
  // The entries start after the 6-byte header. The first group takes 8 bytes, so base is 14 and
  // position 1 is byte 16.
  const UINTN base = (UINTN)gCurrentLegacyGroup->LegacyGroupOffset + 6;
  SetCached(kVarLegacyDevOrder, OrderImage());
  // Each move works on the cached order, so the result is put back in the cache for the next move
  // to build on. The call replaces offset, size and image: offset comes back as 0 and the image is
  // a new buffer that is freed here.
  auto Move = [&](uint16_t value, UINTN position) {
    UINTN offset = base + 2 * position, size = 0;
    VOID* image = nullptr;
    EXPECT_EQ(OrderedListMove(value, &offset, &size, &image), EFI_SUCCESS);
    EXPECT_EQ(offset, 0u);
    Bytes out((uint8_t*)image, (uint8_t*)image + size);
    PoolFree(image);
    SetCached(kVarLegacyDevOrder, out);
    return out;
  };
  // Q, which stood at position 1, drops out; R moves up and the placeholder goes to the end, so
  // the group keeps its three entries.
  EXPECT_EQ(Move(ph, 1), Cat({Group(2, {9}), Group(2, {P, R, ph})})) << "Disabled at position 1";
  // Q is no longer in the group, so it takes over the placeholder's slot and nothing else moves.
  EXPECT_EQ(Move(Q, 2), Cat({Group(2, {9}), Group(2, {P, R, Q})})) << "Q at the placeholder";
  // R is already in the group, so this is a true move: P and Q keep their order behind it.
  EXPECT_EQ(Move(R, 0), Cat({Group(2, {9}), Group(2, {R, P, Q})})) << "R at position 0";
  // Three entries of 2 bytes end at base + 6, so this is the first offset behind the group, and
  // here also the end of the image.
  UINTN outside = base + 6, size = 0;
  VOID* image = nullptr;
  EXPECT_EQ(OrderedListMove(P, &outside, &size, &image), EFI_INVALID_PARAMETER) << "past the group";
  EXPECT_EQ(image, nullptr);
}

TEST_F(LegacyBootTest, AGroupDisabledFirstIsNamedSo) {
  MakeBios(2);
  LegacyOptions(1);
  SetOrderImage(Group(2, {10, 9}));
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  SetCached(kVarLegacyDevOrder, OrderImage());
  // The name is a new buffer that the caller frees. It comes from the first entry of the cached
  // group, 10, which is the second disk.
  CHAR16* name = GetLegacyGroupDisplayName(FindBootOption(0));
  EXPECT_EQ(boottest::ToU16(name), u"Disk B");
  PoolFree(name);
  // Only the first entry changes to the placeholder; device 9 behind it is still enabled, yet the
  // group takes the disabled text.
  SetCached(kVarLegacyDevOrder, Group(2, {gNextFreeBootOptionNumber, 9}));
  name = GetLegacyGroupDisplayName(FindBootOption(0));
  EXPECT_EQ(boottest::ToU16(name), u"Disabled in BBS Order");
  PoolFree(name);
}

TEST_F(LegacyBootTest, LegacyBootGoesToTheFirstPriority) {
  MakeBios(2);
  LegacyOptions(1);
  SetOrderImage(Group(2, {10, 9}));
  ASSERT_EQ(EnumerateLoadOptions(), EFI_SUCCESS);
  // The group lists 10 before 9, so 10 gets priority 0 although 9 comes first in the table.
  ASSERT_EQ(PrepareLegacyBootPriorities(FindBootOption(0), nullptr, 0), EFI_SUCCESS);
  // EFI_DEVICE_ERROR is the expected result even though the boot was made; the BIOS's own record
  // of boots below tells which device it went to.
  EXPECT_EQ(LegacyBootDevicePath((const EFI_DEVICE_PATH_PROTOCOL*)FindBootOption(0)->DevicePath), EFI_DEVICE_ERROR);
  ASSERT_EQ(Bios_->Boots().size(), 1u);
  EXPECT_EQ(Bios_->Boots()[0], 10);
}

}  // namespace
