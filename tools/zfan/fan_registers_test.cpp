// The fan hardware's register sequences against the board's fan hardware:
// the slope arithmetic, the exact access order of the channel curves, full
// speed, the manual curve's slope rules, the direct drive registers, the
// M.2 drive and the hardware monitor's channels; nothing without the
// services.
#include "tools/zfan/fan_registers.h"

#include <string>
#include <vector>

#include "tools/zfan/testing/fan_test_fixture.h"

namespace {

using Texts = std::vector<std::string>;

// Lower case and without leading zeros, to match the register values in the fixture's access
// texts.
std::string Hex(unsigned v) {
  char text[16];
  snprintf(text, sizeof text, "0x%x", v);
  return text;
}

struct SlopeCase {
  UINT32 Rise;
  UINT32 Span;
  UINT8 Slope;
};

// The expected values are worked by hand from the formula, so a change in rounding shows up. Two
// routes lead to the cap besides a steep slope: a span of 0, and a falling duty, where 100 - 150
// wraps to 4294967246.
TEST(FanSlopeEighths, FollowsTheEighthsRuleAndCapsAt7F) {
  const SlopeCase cases[] = {
      {127, 45, 22},          // 2 x 8 + (2822 mod 1000) / 125
      {204, 40, 40},          // 5 x 8 + 100 / 125
      {51, 20, 20},           // 2 x 8 + 550 / 125
      {255, 10, 0x7F},        // 204 before the cap
      {0, 30, 0},             // flat
      {100, 0, 0x7F},         // no span
      {static_cast<UINT32>(100 - 150), 20, 0x7F},  // a falling duty
  };
  for (const SlopeCase& c : cases) {
    EXPECT_EQ(FanSlopeEighths(c.Rise, c.Span), c.Slope) << c.Rise << " over " << c.Span;
  }
}

struct ChannelCase {
  UINT8 Channel;
  UINT8 Bank0;
  UINT8 Bank2;
  UINT8 Control;
};

// The table pins the breaks in the numbering: bank 0 jumps from 0x78 to 0xA0 after channel 4, and
// the control registers jump after channels 3 and 5.
TEST(FanChannelRegisters, BlocksAndControlRegisterOfEachChannel) {
  const ChannelCase cases[] = {{1, 0x60, 0x00, 0x15}, {2, 0x68, 0x10, 0x16}, {3, 0x70, 0x20, 0x17},
                               {4, 0x78, 0x30, 0x1E}, {5, 0xA0, 0x40, 0x1F}, {6, 0xA8, 0x50, 0x92}};
  for (const ChannelCase& c : cases) {
    EXPECT_EQ(FanChannelBank0Base(c.Channel), c.Bank0) << unsigned(c.Channel);
    EXPECT_EQ(FanChannelBank2Base(c.Channel), c.Bank2) << unsigned(c.Channel);
    EXPECT_EQ(FanChannelControlRegister(c.Channel), c.Control) << unsigned(c.Channel);
  }
}

TEST_F(FanTest, TwoSlopeCurveWritesInOrderAndKeepsTheHardwareBitOfTheSlope) {
  UseFanController();
  // First slope: 128 - 77 = 51 over 20 degrees gives 20 (0x14), or 0x94 with the kept bit 7.
  // Second: 255 - 128 = 127 over 10 gives 12 * 8 + 700 / 125 = 101 (0x65), or 0xE5 with the
  // enabling bit.
  FanChannelTwoSlope(1, 30, 50, 60, 77, 128);
  const Texts expected = {
      "b2[0x11]=0x0", "b2[0x15]=0x0", "b2[0x19]=0x0",                                    // second segment off
      "b0[0x60]=0x80", "b0[0x61]=0x1e", "b0[0x62]=0x3c", "b0[0x63]=0x4d", "b0[0x64]?",  // first segment
      "b0[0x64]=0x94", "b0[0x65]=0x0",                                                   // slope 20, bit 7 kept
      "b2[0x10]=0x32", "b2[0x11]=0xe5", "b2[0x13]=0x0",                                  // (50) slope 101, on
      "b0[0x15]?", "b0[0x15]=0x80", "b0[0xa]?", "b0[0xa]=0x80", "b0[0xa]?", "b0[0xa]=0x0"};
  // Accesses lists reads too, marked with a question mark, so this also checks that the latch
  // register is read anew for each half of its pulse.
  EXPECT_EQ(Accesses(), expected);
}

TEST_F(FanTest, OneSlopeCurveOnTheLastChannelLeavesTheSecondSegmentOff) {
  UseFanController();
  // The counterpart of the two-slope test: with bit 7 clear beforehand the slope is written as
  // plain 0x14, which shows that the bit is kept and not forced on.
  Fans.Registers().SetBank(0, 0xAC, 0x05);  // bit 7 clear in the hardware
  FanChannelOneSlope(6, 20, 60, 153);
  const Texts expected = {"b2[0x61]=0x0",  "b2[0x65]=0x0",  "b2[0x69]=0x0",  "b0[0xa8]=0x80",
                          "b0[0xa9]=0x14", "b0[0xaa]=0x3c", "b0[0xab]=0x99", "b0[0xac]=0x14",
                          "b0[0xad]=0x0",  "b0[0x92]=0x80", "b0[0xa]=0x80",  "b0[0xa]=0x0"};
  EXPECT_EQ(Writes(), expected);  // slope (102, 40) = 20
}

TEST_F(FanTest, FullSpeedTouchesOnlyTheStartDutyTheFanOffAndTheSecondSegment) {
  UseFanController();
  FanChannelFullSpeed(3);
  const Texts expected = {"b2[0x31]=0x0", "b2[0x35]=0x0", "b2[0x39]=0x0", "b0[0x70]=0x80", "b0[0x73]=0xff"};
  EXPECT_EQ(Accesses(), expected);  // no read: R and 0x0A untouched
  // The start and full-speed temperatures and the slope still hold what they had before the call,
  // so full speed leaves the rest of the curve in place.
  EXPECT_EQ(Fans.Registers().Bank(0, 0x71), 30);
  EXPECT_EQ(Fans.Registers().Bank(0, 0x72), 70);
  EXPECT_EQ(Fans.Registers().Bank(0, 0x74), 0x9F);
}

// One manual curve and the two slope registers it must produce; the other writes follow from the
// points themselves.
struct ManualCase {
  const char* Name;
  UINT8 T1, D1, T2, D2, T3, D3;
  UINT8 FirstSlopeRegister;  // B0+4 as written (bit 7 of the hardware set)
  UINT8 SecondSegment;       // B2+0x11 as written
};

// Each case takes one branch of the slope choice. In the first, equal temperatures skip the
// division and leave 0x7F, while the second segment is still computed: 105 over 30 gives 28. In
// the third, 408 is past the cap, so the second slope is 0x7F although its duty does not rise. In
// the fourth the first slope is 0, and 155 over 15 gives 82.
TEST_F(FanTest, ManualCurveSlopeRules) {
  const ManualCase cases[] = {
      {"t2 = t1 gives the capped first slope", 40, 100, 40, 150, 70, 255, 0xFF, 0x80 | 28},
      {"d3 below d2 turns the second slope off", 40, 100, 55, 150, 70, 120, 0x80 | 26, 0x80},
      {"a first slope past the cap caps the second", 40, 0, 45, 255, 70, 255, 0xFF, 0xFF},
      {"d2 below d1 gives a flat first segment", 40, 200, 55, 100, 70, 255, 0x80, 0x80 | 82},
  };
  UseFanController();
  for (const ManualCase& c : cases) {
    Fans.Registers().ClearAccesses();
    FanChannelManual(2, c.T1, c.D1, c.T2, c.D2, c.T3, c.D3);
    const Texts w = Writes();
    // There is no write to 0x6D (B0+5) here, unlike in the one- and two-slope curves. The first
    // value of 0x21 switches the segment off and the later one switches it on again.
    const Texts expected = {"b2[0x21]=0x0", "b2[0x25]=0x0", "b2[0x29]=0x0",
                            "b0[0x68]=0x80", "b0[0x69]=" + Hex(c.T1), "b0[0x6a]=" + Hex(c.T3),
                            "b0[0x6b]=" + Hex(c.D1), "b0[0x6c]=" + Hex(c.FirstSlopeRegister),
                            "b2[0x20]=" + Hex(c.T2), "b2[0x21]=" + Hex(c.SecondSegment), "b2[0x23]=0x0",
                            "b0[0x16]=0x80", "b0[0xa]=0x80", "b0[0xa]=0x0"};
    EXPECT_EQ(w, expected) << c.Name;
    // Puts the slope register back, so that each case starts from the same value with bit 7 set.
    Fans.Registers().SetBank(0, 0x6C, 0x9F);
  }
}

// UseFanController is left out on purpose. The M.2 drive belongs here as well: it returns before
// its port access, although the port itself does not go through the service.
TEST_F(FanTest, ChannelOperationsWriteNothingWithoutTheFanController) {
  FanChannelTwoSlope(1, 30, 50, 60, 77, 128);
  FanChannelOneSlope(2, 30, 50, 77);
  FanChannelManual(3, 30, 77, 50, 128, 70, 255);
  FanChannelFullSpeed(4);
  SetM2FanDriveMode(FAN_DRIVE_DC);
  EXPECT_TRUE(Accesses().empty());
}

// Register contents before and after one call; Touched is false where the call must return before
// even reading.
struct HeaderDriveCase {
  UINT8 Index;
  UINT8 Code;
  UINT32 SelectBefore, DcBefore;
  UINT32 SelectAfter, DcAfter;
  bool Touched;
};

// Neither service is set up, because header drives go straight to the two registers. For index 1
// with PWM, bit 3 is set in the select register (0x08) and cleared in the DC register (0xFF to
// 0xF7).
TEST_F(FanTest, HeaderDriveModeBitsInTheDirectRegisters) {
  const HeaderDriveCase cases[] = {
      {0, FAN_DRIVE_DC, 0, 0, 0x02, 0x02, true},         // CPU FAN, bit 1 in both
      {1, FAN_DRIVE_PWM, 0, 0xFF, 0x08, 0xF7, true},     // CHA1 FAN: set, cleared
      {4, FAN_DRIVE_DC, 0, 0, 0x04, 0x04, true},         // W_PUMP+ is bit 2
      {3, FAN_DRIVE_DC, 0x1, 0x1, 0x21, 0x21, true},     // other bits kept
      {5, FAN_DRIVE_DC, 0, 0, 0, 0, false},              // index 5 does nothing
      {9, FAN_DRIVE_DC, 0, 0, 0x08, 0x08, true},         // any other index: bit 3
      {0, 1, 0, 0, 0, 0, false},                         // unknown code
  };
  for (const HeaderDriveCase& c : cases) {
    P.board().MmioWrite(FAN_DRIVE_SELECT_REGISTER, 4, c.SelectBefore);
    P.board().MmioWrite(FAN_DRIVE_DC_REGISTER, 4, c.DcBefore);
    // Drops the accesses made by the preparation, so that Touched reflects SetHeaderDriveMode
    // alone.
    Fans.Registers().ClearAccesses();
    SetHeaderDriveMode(c.Index, c.Code);
    EXPECT_EQ(Fans.Registers().Drive(0), c.SelectAfter) << unsigned(c.Index) << "/" << unsigned(c.Code);
    // The DC register lies 8 bytes after the select register, which makes it the 32-bit word with
    // index 2.
    EXPECT_EQ(Fans.Registers().Drive(2), c.DcAfter) << unsigned(c.Index) << "/" << unsigned(c.Code);
    EXPECT_EQ(!Accesses().empty(), c.Touched) << unsigned(c.Index) << "/" << unsigned(c.Code);
  }
  P.board().MmioWrite(FAN_DRIVE_SELECT_REGISTER, 4, 0);
  P.board().MmioWrite(FAN_DRIVE_DC_REGISTER, 4, 0);
  Fans.Registers().ClearAccesses();
  SetHeaderDriveMode(2, FAN_DRIVE_DC);
  const Texts expected = {"mmio[0xfec30000]?", "mmio[0xfec30000]=0x10", "mmio[0xfec30008]?",
                          "mmio[0xfec30008]=0x10"};
  EXPECT_EQ(Accesses(), expected);  // two 32-bit read-modify-writes
}

TEST_F(FanTest, M2DriveThroughFunctionSevenAndThePort) {
  UseFanController();
  SetM2FanDriveMode(FAN_DRIVE_DC);
  const Texts dc = {"f7[0x27]=0x4", "f7[0xc2]=0x4", "f7[0xca]=0x4", "f7[0xba]=0x4", "io[0x2a2]=0x4"};
  EXPECT_EQ(Writes(), dc);
  // All bits set beforehand: PWM must then clear bit 2 in 0xBA and the port only, giving 0xFB, and
  // write the other three back as 0xFF. Starting from 0 would not show a missing clear.
  for (UINT8 r : {0x27, 0xC2, 0xCA, 0xBA}) Fans.Registers().WriteConfig(7, r, 0xFF);
  P.board().IoWrite(M2_FAN_DRIVE_PORT, 1, 0xFF);
  Fans.Registers().ClearAccesses();
  SetM2FanDriveMode(FAN_DRIVE_PWM);
  const Texts pwm = {"f7[0x27]=0xff", "f7[0xc2]=0xff", "f7[0xca]=0xff", "f7[0xba]=0xfb", "io[0x2a2]=0xfb"};
  EXPECT_EQ(Writes(), pwm);
}

TEST_F(FanTest, ExtensionDriveAndCurveThroughTheSelectedChannel) {
  // Index 1 selects channel 10 + 1 = 0xB and uses bit 0x10 << 1 = 0x20. No preparation is needed,
  // as the call locates the monitor itself.
  SetExtFanDriveMode(1, FAN_DRIVE_DC);
  const Texts dc = {"m5[0xff]=0x0", "m5[0x43]=0xb", "m5[0x80]?", "m5[0x80]=0x20"};
  EXPECT_EQ(Accesses(), dc);
  Fans.Registers().ClearAccesses();
  SetExtFanDriveMode(1, 7);  // other codes write nothing back
  const Texts other = {"m5[0xff]=0x0", "m5[0x43]=0xb", "m5[0x80]?"};
  EXPECT_EQ(Accesses(), other);

  Fans.Registers().ClearAccesses();
  WriteExtFanCurve(2, 20, 50, 60, 153, 200, 255);
  const Texts curve = {"m5[0xff]=0x0",  "m5[0x43]=0xc",  "m5[0x4a]=0x14", "m5[0x4c]=0x32",
                       "m5[0x4e]=0x3c", "m5[0x4b]=0x99", "m5[0x4d]=0xc8", "m5[0x4f]=0xff"};
  EXPECT_EQ(Accesses(), curve);
  // The points must land in channel 12 alone, which proves that the channel was selected before
  // the curve registers were written.
  EXPECT_EQ(Fans.Registers().MonitorChannel(12, 0x4A), 20);
  EXPECT_EQ(Fans.Registers().MonitorChannel(12, 0x4F), 255);
  EXPECT_EQ(Fans.Registers().MonitorChannel(10, 0x4A), 30);  // other channels keep theirs

  Fans.Registers().ClearAccesses();
  WriteM2FanCurve(25, 45, 65, 100, 180, 255);
  // The second access is the channel selection, after the page register: 0xD is channel 13.
  EXPECT_EQ(Accesses()[1], "m5[0x43]=0xd");
  EXPECT_EQ(Fans.Registers().MonitorChannel(13, 0x4C), 45);
}

TEST_F(FanTest, HardwareMonitorOperationsWriteNothingWithoutTheService) {
  // A local copy, because InstallProtocolInterface takes the handle by address; passing the
  // existing one puts the interface back on it instead of creating a new handle.
  EFI_HANDLE handle = Fans.Handle();
  ASSERT_EQ(P.bs()->UninstallProtocolInterface(handle, GuidPtr(gHardwareMonitorProtocolGuid), Fans.Monitor()),
            EFI_SUCCESS);
  // The failed lookup must also clear the pointer, since the operations below test the pointer and
  // not the status.
  EXPECT_NE(LocateHardwareMonitor(), EFI_SUCCESS);
  EXPECT_EQ(gZfanHardwareMonitor, nullptr);
  SetExtFanDriveMode(0, FAN_DRIVE_PWM);
  WriteExtFanCurve(0, 1, 2, 3, 4, 5, 6);
  WriteM2FanCurve(1, 2, 3, 4, 5, 6);
  EXPECT_TRUE(Accesses().empty());
  // Restores the service removed above, after the last check has run without it.
  P.bs()->InstallProtocolInterface(&handle, GuidPtr(gHardwareMonitorProtocolGuid), EFI_NATIVE_INTERFACE,
                                   Fans.Monitor());
}

}  // namespace
