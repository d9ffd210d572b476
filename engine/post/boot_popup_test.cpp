// The boot popup on the started driver: the list of boot devices, the text
// box "BBS MENU" with 12 devices scrolling under Down and both scroll marks,
// names cut to 25 characters and "...", Esc booting every enabled device
// from device 0, and Enter booting the chosen one first.
#include "engine/post/boot_popup.h"

#include "engine/core/engine_hook_handlers.h"
#include "engine/post/testing/boot_popup_test_fixture.h"

namespace postflowtest {
namespace {

// Runs the popup against seeded boot devices and checks the list, the text-screen cells and the
// order of launches. A test seeds devices, builds the list, schedules its keys and only then runs
// ShowTextBootPopup, which takes them until Enter or Esc. Seeded names and files count from 1
// while entries count from 0, so entry i carries OptionName(i + 1). The launch tests call
// LaunchBootPopupSelection in the same run and compare the files it started.
TEST_F(BootPopupTest, TheListHoldsEveryBootDeviceInBootOrder) {
  SeedDevices(3);
  ASSERT_EQ(BuildBootPopupList(), EFI_SUCCESS);
  ASSERT_EQ(gBootPopupCount, 3u);
  for (UINT32 i = 0; i < 3; ++i) {
    EXPECT_EQ(gBootPopupEntries[i].DeviceIndex, i);
    ASSERT_NE(gBootPopupEntries[i].Name, nullptr);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(gBootPopupEntries[i].Name)), OptionName(i + 1));
  }
  Bytes count;
  ASSERT_TRUE(GetVar(u"BootNowCount", gBootNowCountGuid, &count));
  // The count is stored as a 16-bit little-endian number, hence two bytes.
  EXPECT_EQ(count, (Bytes{3, 0}));
  EXPECT_EQ(gTextRows, 31u);
  EXPECT_EQ(gTextColumns, 100u);
}

// The first seven Downs move the highlight from row 0 to row 7 of the window, and the eighth
// scrolls, leaving entries 1 to 8 in view with 8 highlighted on the bottom row.
TEST_F(BootPopupTest, TwelveDevicesScrollAfterEightDownsWithBothMarks) {
  SeedDevices(12);
  ASSERT_EQ(BuildBootPopupList(), EFI_SUCCESS);
  ASSERT_EQ(gBootPopupCount, 12u);
  Keys({{kScanDown, 0}, {kScanDown, 0}, {kScanDown, 0}, {kScanDown, 0}, {kScanDown, 0}, {kScanDown, 0},
        {kScanDown, 0}, {kScanDown, 0}, {0, u'\r'}});
  P_->Run([] { ShowTextBootPopup(); });
  EXPECT_EQ(gBootPopupSelection, 8u);
  EXPECT_EQ(gBootPopupCurrent, 8u);
  EXPECT_EQ(gBootPopupWindowRow, 7u);
  for (UINTN r = 0; r < 8; ++r) {
    SCOPED_TRACE(r);
    // Row r shows entry r + 1 after the one-line scroll, whose seeded name is number r + 2.
    EXPECT_EQ(Row(kBootPopupFirstEntryRow + r).substr(kBootPopupEntryColumn, 14), OptionName((uint16_t)(r + 2)));
    EXPECT_EQ(AttributeAt(kBootPopupEntryColumn, kBootPopupFirstEntryRow + r), r == 7 ? 0x0F : 0x07);
  }
  EXPECT_EQ(At(kBootPopupMarkColumn, 10), 0x25B2) << "entries hidden above";
  // Row 17 is the last entry row, 8 visible + 9; entry 8 is current and 9 to 11 are still hidden.
  EXPECT_EQ(At(kBootPopupMarkColumn, 17), 0x25BC) << "entries hidden below";
  EXPECT_NE(Row(8).find(u"BBS MENU"), std::u16string::npos);
  EXPECT_EQ(At(kBootPopupLeft, 9), 0x251C);
  EXPECT_EQ(At(kBootPopupLeft + kBootPopupWidth - 1, 9), 0x2524);
}

TEST_F(BootPopupTest, UpAtTheTopOfTheWindowScrollsBack) {
  SeedDevices(12);
  ASSERT_EQ(BuildBootPopupList(), EFI_SUCCESS);
  // Down to entry 9 (window 2..9), then up seven rows to the window's top
  // and one more: the window shows 1..8 with 1 highlighted.
  std::vector<std::pair<uint16_t, char16_t>> keys(9, {kScanDown, 0});
  for (int i = 0; i < 8; ++i) keys.push_back({kScanUp, 0});
  keys.push_back({0, u'\r'});
  // The keys are timed to arrive after the popup opens, since it discards those already waiting
  // when it starts.
  uint64_t at = Now() + 100000000;
  for (auto [scan, ch] : keys) {
    KeyAt(at, scan, ch);
    at += 50000000;
  }
  P_->Run([] { ShowTextBootPopup(); });
  EXPECT_EQ(gBootPopupSelection, 1u);
  EXPECT_EQ(gBootPopupWindowRow, 0u);
  EXPECT_EQ(Row(10).substr(kBootPopupEntryColumn, 14), OptionName(2));
  EXPECT_EQ(AttributeAt(kBootPopupEntryColumn, 10), 0x0F);
  EXPECT_EQ(At(kBootPopupMarkColumn, 10), 0x25B2);
  // The lower mark stays because current entry 1 is below 12 - 8 = 4.
  EXPECT_EQ(At(kBootPopupMarkColumn, 17), 0x25BC);
}

TEST_F(BootPopupTest, ALongNameIsCutToTwentyFiveCharactersAndDots) {
  const std::u16string name = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";  // 30 characters
  SeedDevices(2, {}, name);
  ASSERT_EQ(BuildBootPopupList(), EFI_SUCCESS);
  // Called directly, without showing the popup, so the cut strings can be read from the entries
  // themselves. The second name is short and must come through unchanged.
  ShortenBootPopupNames();
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(gBootPopupEntries[0].Name)),
            name.substr(0, 25) + u"...");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(gBootPopupEntries[1].Name)), OptionName(2));
}

TEST_F(BootPopupTest, EscBootsEveryEnabledDeviceFromTheFirst) {
  SeedDevices(4, {3});
  ASSERT_EQ(BuildBootPopupList(), EFI_SUCCESS);
  // The Down moves the highlight to entry 1 first, which shows that Esc resets the selection and
  // does not boot the highlighted entry. Device 3 is seeded as disabled and must be missing from
  // the launches.
  Keys({{kScanDown, 0}, {kScanEsc, 0}});
  P_->Run([] {
    ShowTextBootPopup();
    LaunchBootPopupSelection();
  });
  EXPECT_EQ(gBootPopupSelection, 0u);
  EXPECT_EQ(LaunchedFiles(), (std::vector<std::u16string>{u"\\dev1", u"\\dev2", u"\\dev4"}));
}

TEST_F(BootPopupTest, EnterBootsTheChosenDeviceFirst) {
  SeedDevices(3);
  ASSERT_EQ(BuildBootPopupList(), EFI_SUCCESS);
  // Two Downs reach entry 2, which is dev3; the remaining devices follow in list order without
  // dev3 being started twice.
  Keys({{kScanDown, 0}, {kScanDown, 0}, {0, u'\r'}});
  P_->Run([] {
    ShowTextBootPopup();
    LaunchBootPopupSelection();
  });
  EXPECT_EQ(LaunchedFiles(), (std::vector<std::u16string>{u"\\dev3", u"\\dev1", u"\\dev2"}));
}

}  // namespace
}  // namespace postflowtest
