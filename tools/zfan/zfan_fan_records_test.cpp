// The fan records over the board's fan hardware and a stand-in for the
// engine's variable cache: the load's drive, profile, minimum-duty and
// curve rules, the clamping of manual and computed curves, the apply's
// stores into "Zfan" and the records, fan-off rules, Full Speed, short and
// missing variables, the published array, and the drive switch.
#include "tools/zfan/zfan_fan_records.h"

#include <vector>

#include "engine/forms/setup_extension_protocol.h"
#include "tools/zfan/testing/fan_test_fixture.h"
#include "tools/zfan/zfan_duty.h"
#include "tools/zfan/zfan_fan_table.h"
#include "tools/zfan/zfan_templates.h"
#include "tools/zfan/zfan_variables.h"

namespace {

// The cached "Zfan" and "ZfanConfig" the stand-in hands out.
std::vector<uint8_t>* gCachedZfan = nullptr;
// Both pointers are null outside a running test. SetUp points them at the fixture's vectors and
// TearDown clears them before those vectors are destroyed.
std::vector<uint8_t>* gCachedConfig = nullptr;

// Hands out the vector's own storage rather than a copy, so what an apply writes through the
// returned pointer lands in the fixture's Zfan and can be checked there. Address and size are
// taken afresh on each call, which is why a test may resize a vector before a load.
EFI_STATUS EFIAPI FindCached(const CHAR16* Name, const EFI_GUID* Guid, VOID** Buffer, UINTN* Size) {
  std::vector<uint8_t>* v = nullptr;
  if (std::u16string(Name) == u"Zfan") v = gCachedZfan;
  if (std::u16string(Name) == u"ZfanConfig") v = gCachedConfig;
  // An unknown name, an emptied vector and a foreign GUID all look like a missing variable. Buffer
  // and Size are then left untouched.
  if (v == nullptr || v->empty() || memcmp(Guid, &gZfanSetupVariableGuid, sizeof(EFI_GUID)) != 0) {
    return EFI_NOT_FOUND;
  }
  *Buffer = v->data();
  *Size = v->size();
  return EFI_SUCCESS;
}

// In each pair index 0 is the DC value and index 1 the PWM value; duties are in percent. Block{2,
// 1} sets only Control and Profile and keeps the other defaults. The tests use control 0 for Full
// Speed, 1 for a detected drive, 2 for PWM and 3 for DC.
struct Block {
  UINT8 Control = 1, Profile = 0;
  UINT8 T1[2] = {40, 45}, T2[2] = {55, 55}, T3[2] = {70, 70};  // DC, PWM
  UINT8 D1[2] = {30, 60}, D2[2] = {60, 80}, D3[2] = {100, 100};
  UINT8 FanOff = 0;
};

// The id must be a fan header, since the layout is used without a null check, and the vector must
// reach the end of that fan's block. Points lie top first, temperature pair before duty pair: the
// PWM t1 of CHA1 goes to 24 + 17 + 1 = 42. Bytes 2 to 8 and those after 21 keep their values.
void PutBlock(std::vector<uint8_t>* zfan, UINT32 fanId, const Block& b) {
  UINT8* p = zfan->data() + ZfanFindFanLayout(fanId)->ZfanOffset;
  p[0] = b.Control;
  p[1] = b.Profile;
  for (int h = 0; h < 2; ++h) {
    p[9 + h] = b.T3[h];
    p[11 + h] = b.D3[h];
    p[13 + h] = b.T2[h];
    p[15 + h] = b.D2[h];
    p[17 + h] = b.T1[h];
    p[19 + h] = b.D1[h];
  }
  p[21] = b.FanOff;
}

class ZfanRecordsTest : public FanTest {
 protected:
  // The base SetUp runs first because the steps below use P. Each test starts from ten default
  // blocks, a full configuration and an installed extension protocol, and changes these before its
  // first load.
  void SetUp() override {
    FanTest::SetUp();
    Zfan.assign(ZFAN_VARIABLE_SIZE, 0);
    for (const ZFAN_FAN_LAYOUT& l : ZfanLoadOrder) PutBlock(&Zfan, l.FanId, Block{});
    // Six blocks of 18 bytes fill 0 to 107, and the Turbo and Silent offsets start at 180. With
    // every offset at 5, Turbo lies 5 degrees below Standard and Silent 5 above.
    Config.assign(200, 0);
    // Five temperatures, then four raw duties. The fifth duty has no byte here; the loaded curves
    // end at 255.
    const UINT8 dc[9] = {30, 50, 60, 70, 80, 77, 128, 178, 230};
    const UINT8 pwm[9] = {30, 50, 60, 70, 80, 102, 153, 204, 230};
    for (UINTN base = 0; base < 108; base += 18) {
      memcpy(&Config[base], dc, 9);
      memcpy(&Config[base + 9], pwm, 9);
    }
    for (UINTN i = 180; i < 200; ++i) Config[i] = 5;
    gCachedZfan = &Zfan;
    gCachedConfig = &Config;
    Extension.FindVariable = &FindCached;
    // The null handle makes the firmware create a new one, which is kept because RemoveExtension
    // needs it.
    ASSERT_EQ(P.bs()->InstallProtocolInterface(&ExtensionHandle, GuidPtr(gSetupExtensionProtocolGuid),
                                               EFI_NATIVE_INTERFACE, &Extension),
              EFI_SUCCESS);
    SetCalibration({20, 20, 20, 20, 20, 20, 20, 20, 0});
    // The layout's byte numbers apply, not the fan order: CPU reads byte 0, CHA1 byte 2, CHA2 byte
    // 3, CHA3 byte 4, W_PUMP+ byte 5 and M.2 byte 7. By default CHA2 and M.2 are therefore
    // detected as DC and the others as PWM.
    SetFeatures({1, 0, 1, 0, 1, 1, 0, 0});
  }
  void TearDown() override {
    gCachedZfan = gCachedConfig = nullptr;
    FanTest::TearDown();
  }

  // An empty vector deletes the variable, as a zero size does in SetVariable. Attribute 7 is
  // non-volatile with boot and runtime access.
  void SetCalibration(const std::vector<uint8_t>& bytes) {
    P.SetVariable(u"FanCalibrateData", gFanCalibrateDataGuid, 7, bytes);
  }
  void SetFeatures(const std::vector<uint8_t>& bytes) {
    P.SetVariable(u"SetupHWMFeatures", gZfanSetupVariableGuid, 7, bytes);
  }
  void RemoveExtension() {
    P.bs()->UninstallProtocolInterface(ExtensionHandle, GuidPtr(gSetupExtensionProtocolGuid), &Extension);
  }
  // The id is not checked: it must lie within the slots that start at id 14.
  const ZFAN_FAN_RECORD& Live(UINT32 fanId) const { return ZfanFanRecords[fanId - ZFAN_FIRST_FAN_ID]; }
  UINT8 ZfanByte(UINT32 fanId, UINTN offset) const { return Zfan[ZfanFindFanLayout(fanId)->ZfanOffset + offset]; }
  // Rows come in DC, PWM pairs, so the PWM row of CHA1 is 2 + 1 = 3. This is the template, which
  // can differ from the live record.
  const ZFAN_FAN_RECORD& Row(UINT32 fanId, bool pwm) const {
    return ZfanTemplates[ZfanFindFanLayout(fanId)->TemplateRow + (pwm ? 1 : 0)];
  }
  std::vector<UINT32> Temps(const ZFAN_CURVE& c) const { return {c.Temperature, c.Temperature + 5}; }
  std::vector<UINT32> Duties(const ZFAN_CURVE& c) const { return {c.Duty, c.Duty + 5}; }

  std::vector<uint8_t> Zfan;
  std::vector<uint8_t> Config;
  SETUP_EXTENSION_PROTOCOL Extension{};
  EFI_HANDLE ExtensionHandle = nullptr;
};

// The half case is 50 percent: 127.5 becomes 128. In the other direction 200 is 78.4 percent and
// becomes 78.
TEST(ZfanDuty, PercentAndRawConversionsRoundHalfUp) {
  const UINT32 percent[][2] = {{0, 0}, {20, 51}, {60, 153}, {100, 255}, {50, 128}};
  for (const auto& c : percent) EXPECT_EQ(ZfanPercentToRaw(c[0]), c[1]) << c[0];
  const UINT32 raw[][2] = {{0, 0}, {51, 20}, {153, 60}, {255, 100}, {128, 50}, {200, 78}};
  for (const auto& c : raw) EXPECT_EQ(ZfanRawToPercent(c[0]), c[1]) << c[0];
}

struct ClampCase {
  const char* Name;
  UINT32 In[5];
  UINT8 Max, Min;
  UINT32 Out[5];
};

// The cases expect t0 to end at the minimum even when it was higher (33 becomes 0), and the lower
// limits to rise as minimum, +5, +10, +15 from t1 to t4. From above, with 95 as the top, t3 may
// reach 95, t2 90 and t1 85.
TEST(ZfanClampManualTemps, KeepsFivePointsInOrderAndInRange) {
  const ClampCase cases[] = {
      {"raised to the minimum steps", {0, 5, 12, 40, 75}, 75, 10, {10, 10, 15, 40, 75}},
      {"t3 above t4", {10, 50, 70, 80, 75}, 75, 10, {10, 50, 70, 75, 75}},
      {"t2 kept 5 below t3", {10, 60, 74, 75, 75}, 75, 10, {10, 60, 70, 75, 75}},
      {"t4 above the maximum pulls the rest", {10, 90, 95, 99, 120}, 95, 20, {20, 85, 90, 95, 95}},
      {"extension minimum 0", {33, 0, 0, 0, 0}, 75, 0, {0, 0, 5, 10, 15}},
  };
  for (const ClampCase& c : cases) {
    UINT32 t[5];
    memcpy(t, c.In, sizeof t);
    ZfanClampManualTemps(t, c.Max, c.Min);
    EXPECT_EQ(std::vector<UINT32>(t, t + 5), std::vector<UINT32>(c.Out, c.Out + 5)) << c.Name;
  }
}

// Control bytes 2 and 3 win over detection: CHA2 is PWM although its feature byte is 0. Control 0
// gives Full Speed whatever the profile byte holds, here 2 for CHA3.
TEST_F(ZfanRecordsTest, LoadDecidesDriveProfileAndCalibratedMinimumPerFan) {
  PutBlock(&Zfan, ZFAN_FAN_CHA2, Block{2, 1});  // PWM by control, Silent
  PutBlock(&Zfan, ZFAN_FAN_CHA3, Block{0, 2});  // Full Speed, feature byte says PWM
  PutBlock(&Zfan, ZFAN_FAN_EXT2, Block{3, 0});  // DC by control
  ZfanLoadFanRecords();
  EXPECT_EQ(Live(ZFAN_FAN_CPU).Mode, ZFAN_MODE_PWM);  // feature byte 0 is 1
  EXPECT_EQ(Live(ZFAN_FAN_CPU).MinimumDuty, 51u);     // 20 % calibrated
  EXPECT_EQ(Live(ZFAN_FAN_CHA1).Mode, ZFAN_MODE_PWM);
  EXPECT_EQ(Live(ZFAN_FAN_CHA2).Mode, ZFAN_MODE_PWM);
  EXPECT_EQ(Live(ZFAN_FAN_CHA2).Profile, ZFAN_PROFILE_SILENT);
  EXPECT_EQ(Live(ZFAN_FAN_CHA3).Profile, ZFAN_PROFILE_FULL_SPEED);
  EXPECT_EQ(Live(ZFAN_FAN_M2).Mode, ZFAN_MODE_DC);  // feature byte 7 is 0
  EXPECT_EQ(Live(ZFAN_FAN_COV).Mode, ZFAN_MODE_PWM_ONLY);
  EXPECT_EQ(Live(ZFAN_FAN_COV).MinimumDuty, 0u);  // keeps its own
  // The pump has no calibration byte, so this is its own 60 percent and not the calibrated 20.
  EXPECT_EQ(Live(ZFAN_FAN_W_PUMP).MinimumDuty, 153u);
  EXPECT_EQ(Live(ZFAN_FAN_EXT2).Mode, ZFAN_MODE_DC);
  EXPECT_EQ(Live(ZFAN_FAN_EXT1).Mode, ZFAN_MODE_PWM);  // register 0x80 bit clear
  // Ten of these twenty ids are no fan header, such as 19 and 30, and their slots must stay all
  // zero.
  for (UINT32 id = 14; id < 34; ++id) {
    if (ZfanFindFanLayout(id) != nullptr) {
      EXPECT_EQ(Live(id).FanId, id);
    } else {
      const ZFAN_FAN_RECORD zero{};
      EXPECT_EQ(memcmp(&Live(id), &zero, sizeof zero), 0) << "slot of id " << id;
    }
  }
}

// A set bit means DC, and the bit is 0x10 shifted by the extension index: 0x40 is index 2, while
// EXT FAN1 at 0x10 stays PWM.
TEST_F(ZfanRecordsTest, ExtensionFanWithDetectedDriveFollowsTheMonitorRegister) {
  Fans.Registers().WriteMonitor(5, 0x80, 0x40);  // EXT FAN3 runs DC
  ZfanLoadFanRecords();
  EXPECT_EQ(Live(ZFAN_FAN_EXT3).Mode, ZFAN_MODE_DC);
  EXPECT_EQ(Live(ZFAN_FAN_EXT1).Mode, ZFAN_MODE_PWM);
}

// Turbo subtracts its offsets and Silent adds them, temperatures only. 10 - 20 must stop at 0
// instead of wrapping as unsigned, and 98 + 10 must stop at 100. Both profiles use the Standard
// duties.
TEST_F(ZfanRecordsTest, StandardTurboAndSilentCurvesFromTheConfigurationClampedToItsRange) {
  Config[0] = 10;    // DC Standard t0 of the CPU FAN
  Config[180] = 20;  // DC Turbo offset of t0: larger than t0
  Config[4] = 98;    // DC Standard t4
  Config[194] = 10;  // DC Silent offset of t4
  SetFeatures({0, 0, 1, 0, 1, 1, 0, 0});  // the CPU FAN runs DC
  ZfanLoadFanRecords();
  const ZFAN_FAN_RECORD& cpu = Live(ZFAN_FAN_CPU);
  ASSERT_EQ(cpu.Mode, ZFAN_MODE_DC);
  EXPECT_EQ(Temps(cpu.Curves[ZFAN_CURVE_STANDARD]), (std::vector<UINT32>{10, 50, 60, 70, 98}));
  EXPECT_EQ(Duties(cpu.Curves[ZFAN_CURVE_STANDARD]), (std::vector<UINT32>{77, 128, 178, 230, 255}));
  EXPECT_EQ(Temps(cpu.Curves[ZFAN_CURVE_TURBO]), (std::vector<UINT32>{0, 45, 55, 65, 93}));  // not wrapped
  EXPECT_EQ(Temps(cpu.Curves[ZFAN_CURVE_SILENT]), (std::vector<UINT32>{15, 55, 65, 75, 100}));
  EXPECT_EQ(Duties(cpu.Curves[ZFAN_CURVE_SILENT]), Duties(cpu.Curves[ZFAN_CURVE_STANDARD]));
  // Extension fans keep their built-in curves.
  EXPECT_EQ(Temps(Live(ZFAN_FAN_EXT1).Curves[ZFAN_CURVE_TURBO]), (std::vector<UINT32>{20, 50, 50, 50, 100}));
}

TEST_F(ZfanRecordsTest, ManualCurveOfTheLoadIsClampedAndEndsAtItsTopPoint) {
  Block b;
  b.T1[1] = 5, b.T2[1] = 12, b.T3[1] = 40;  // PWM positions
  PutBlock(&Zfan, ZFAN_FAN_CHA1, b);
  // The same three temperatures go to two fans with different tops. 96, 97, 99 become 85, 90, 95
  // under COV's 95 and 65, 70, 75 under CHA3's 75.
  Block high;
  high.T3[1] = 99, high.T2[1] = 97, high.T1[1] = 96;
  PutBlock(&Zfan, ZFAN_FAN_COV, high);
  PutBlock(&Zfan, ZFAN_FAN_CHA3, high);
  ZfanLoadFanRecords();
  const ZFAN_CURVE& cha1 = Live(ZFAN_FAN_CHA1).Curves[ZFAN_CURVE_MANUAL];
  EXPECT_EQ(Temps(cha1), (std::vector<UINT32>{10, 10, 15, 40, 75}));
  EXPECT_EQ(Duties(cha1), (std::vector<UINT32>{51, 153, 204, 255, 255}));  // d0 the calibrated minimum
  EXPECT_EQ(Temps(Live(ZFAN_FAN_COV).Curves[ZFAN_CURVE_MANUAL]), (std::vector<UINT32>{20, 85, 90, 95, 95}));
  EXPECT_EQ(Temps(Live(ZFAN_FAN_CHA3).Curves[ZFAN_CURVE_MANUAL]), (std::vector<UINT32>{10, 65, 70, 75, 75}));
  // Extension fans have a minimum of 0, so their t0 is not raised to 10.
  EXPECT_EQ(Live(ZFAN_FAN_EXT1).Curves[ZFAN_CURVE_MANUAL].Temperature[0], 0u);
}

TEST_F(ZfanRecordsTest, ShortAndMissingVariablesLeaveTheTemplateValues) {
  // The CPU block takes bytes 0 to 23; CHA1's would need 24 to 47 and is cut off at 30.
  Zfan.resize(30);    // only the CPU FAN's block is whole
  Config.resize(20);  // no offsets: curves 0-2 are not rebuilt
  SetCalibration({});  // deleted
  P.SetVariable(u"FanCalibrateData", gFanCalibrateDataGuid, 7, {});
  P.SetVariable(u"SetupHWMFeatures", gZfanSetupVariableGuid, 7, {});
  // Byte 0 serves the CPU FAN, where 90 percent is 229.5 and rounds to 230. CHA3 reads byte 3,
  // which is past the end.
  P.SetVariable(u"FanCalibrateData", gFanCalibrateDataGuid, 7, {90, 90});  // two bytes only
  ZfanLoadFanRecords();
  EXPECT_EQ(Live(ZFAN_FAN_CPU).Mode, ZFAN_MODE_DC);  // no features: detected as DC
  EXPECT_EQ(Live(ZFAN_FAN_CPU).MinimumDuty, 230u);   // 90 %
  EXPECT_EQ(Live(ZFAN_FAN_CHA3).MinimumDuty, 51u);   // past the end: the template's
  EXPECT_EQ(Temps(Live(ZFAN_FAN_CPU).Curves[ZFAN_CURVE_STANDARD]), (std::vector<UINT32>(5, 0)));
  EXPECT_EQ(Temps(Live(ZFAN_FAN_CHA1).Curves[ZFAN_CURVE_MANUAL]), (std::vector<UINT32>{10, 10, 15, 20, 75}));
  EXPECT_EQ(Live(ZFAN_FAN_CHA1).Profile, ZFAN_PROFILE_STANDARD);
}

// Every load makes another handle, but all of them carry the one static array, so a client that
// found an earlier handle sees the rebuilt records too.
TEST_F(ZfanRecordsTest, LoadingTwicePublishesTheSameArrayOnTwoHandles) {
  ZfanLoadFanRecords();
  ZfanLoadFanRecords();
  EXPECT_EQ(gZfanRecordsInstallCount, 2u);
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  ASSERT_EQ(P.bs()->LocateHandleBuffer(ByProtocol, GuidPtr(gZfanFanRecordsProtocolGuid), nullptr, &count, &handles),
            EFI_SUCCESS);
  ASSERT_EQ(count, 2u);
  for (UINTN i = 0; i < count; ++i) {
    VOID* iface = nullptr;
    P.bs()->HandleProtocol(handles[i], GuidPtr(gZfanFanRecordsProtocolGuid), &iface);
    EXPECT_EQ(iface, static_cast<VOID*>(ZfanFanRecords));
  }
  // LocateHandleBuffer allocates the list and leaves it to the caller to free.
  P.bs()->FreePool(handles);
}

// T and D are the inputs, with raw duties. The last six fields are the bytes expected in "Zfan",
// with duties in percent. The end points t0, t4, d0 and d4 are not among the stored bytes checked.
struct ManualStoreCase {
  const char* Name;
  UINT32 FanId;
  UINT32 Mode;
  UINT32 T[5], D[5];
  UINT8 T1, T2, T3, D1, D2, D3;  // stored
};

// A d1 under the minimum is raised to it (30 to 51, stored as 20), but a d3 under the minimum is
// stored as 100. Rounding applies as well: 160 is 62.7 percent and is stored as 63.
TEST_F(ZfanRecordsTest, ApplyStoresManualPointsWithTheirLimits) {
  const ManualStoreCase cases[] = {
      {"d1 and d3 below the minimum duty (51)", ZFAN_FAN_CHA1, 1, {10, 40, 55, 70, 75}, {51, 30, 200, 40, 255},
       40, 55, 70, 20, 78, 100},
      {"t3 above 75, d3 above full duty", ZFAN_FAN_CHA1, 1, {10, 40, 55, 80, 75}, {153, 160, 200, 300, 255},
       40, 55, 75, 63, 78, 100},
      {"DC positions", ZFAN_FAN_CHA2, 0, {10, 35, 50, 65, 75}, {51, 77, 128, 204, 255}, 35, 50, 65, 30, 50, 80},
      {"COV FAN up to 95, PWM positions", ZFAN_FAN_COV, 2, {20, 60, 80, 99, 95}, {0, 128, 200, 255, 255},
       60, 80, 95, 50, 78, 100},
  };
  ZfanLoadFanRecords();
  for (const ManualStoreCase& c : cases) {
    UINT32 points[10];
    memcpy(points, c.T, sizeof c.T);
    memcpy(points + 5, c.D, sizeof c.D);
    ZfanApplyFanSettings(c.FanId, ZFAN_PROFILE_MANUAL, points, c.Mode, 0);
    // PWM and PWM only share the second position of each pair, and both store control byte 2.
    const UINTN h = (c.Mode != 0) ? 1 : 0;
    EXPECT_EQ(ZfanByte(c.FanId, 17 + h), c.T1) << c.Name;
    EXPECT_EQ(ZfanByte(c.FanId, 13 + h), c.T2) << c.Name;
    EXPECT_EQ(ZfanByte(c.FanId, 9 + h), c.T3) << c.Name;
    EXPECT_EQ(ZfanByte(c.FanId, 19 + h), c.D1) << c.Name;
    EXPECT_EQ(ZfanByte(c.FanId, 15 + h), c.D2) << c.Name;
    EXPECT_EQ(ZfanByte(c.FanId, 11 + h), c.D3) << c.Name;
    EXPECT_EQ(ZfanByte(c.FanId, 1), ZFAN_PROFILE_MANUAL) << c.Name;
    EXPECT_EQ(ZfanByte(c.FanId, 0), c.Mode != 0 ? 2 : 3) << c.Name;
    // The limits touch only the stored bytes. The live curve keeps the points as given, for
    // example t3 at 80 while 75 is stored, until the next load.
    EXPECT_EQ(Temps(Live(c.FanId).Curves[ZFAN_CURVE_MANUAL]), std::vector<UINT32>(c.T, c.T + 5)) << c.Name;
  }
  // The next load rebuilds the manual curves from what was stored.
  ZfanLoadFanRecords();
  EXPECT_EQ(Temps(Live(ZFAN_FAN_COV).Curves[ZFAN_CURVE_MANUAL]), (std::vector<UINT32>{20, 60, 80, 95, 95}));
  EXPECT_EQ(Live(ZFAN_FAN_COV).Mode, ZFAN_MODE_PWM_ONLY);
}

// Control 0 alone marks Full Speed, so the Silent profile byte survives and the second load must
// still report Full Speed.
TEST_F(ZfanRecordsTest, FullSpeedWritesControlZeroAndKeepsTheProfileByte) {
  PutBlock(&Zfan, ZFAN_FAN_CHA1, Block{2, 1});
  ZfanLoadFanRecords();
  ZfanApplyFanSettings(ZFAN_FAN_CHA1, ZFAN_PROFILE_FULL_SPEED, nullptr, 1, 0);
  EXPECT_EQ(ZfanByte(ZFAN_FAN_CHA1, 0), 0);
  EXPECT_EQ(ZfanByte(ZFAN_FAN_CHA1, 1), 1);
  EXPECT_EQ(Fans.Registers().Bank(0, 0x6B), 0xFF);  // channel 2 start duty
  ZfanLoadFanRecords();
  EXPECT_EQ(Live(ZFAN_FAN_CHA1).Profile, ZFAN_PROFILE_FULL_SPEED);
}

TEST_F(ZfanRecordsTest, FanOffReachesNeitherTheCpuFanNorAFanInDcMode) {
  Block cpu;
  cpu.FanOff = 1;
  PutBlock(&Zfan, ZFAN_FAN_CPU, cpu);
  ZfanLoadFanRecords();
  EXPECT_EQ(Live(ZFAN_FAN_CPU).FanOff, 0);
  UINT32 points[10] = {10, 40, 55, 70, 75, 51, 153, 204, 255, 255};
  // Clears the CPU block's fan-off byte, which the test set to 1 above, so the check after the
  // apply shows whether the apply itself wrote it.
  Zfan[21] = 0;
  ZfanApplyFanSettings(ZFAN_FAN_CPU, ZFAN_PROFILE_MANUAL, points, 1, 1);
  EXPECT_EQ(ZfanByte(ZFAN_FAN_CPU, 21), 0);
  EXPECT_EQ(Live(ZFAN_FAN_CPU).FanOff, 0);
  EXPECT_EQ(Fans.Registers().Bank(0, 0x60), 0x80);

  // The fan-off request is dropped because the mode is DC: neither the block, the record nor the
  // channel's register takes it.
  ZfanApplyFanSettings(ZFAN_FAN_CHA2, ZFAN_PROFILE_MANUAL, points, 0, 1);  // DC
  EXPECT_EQ(ZfanByte(ZFAN_FAN_CHA2, 21), 0);
  EXPECT_EQ(Live(ZFAN_FAN_CHA2).FanOff, 0);
  EXPECT_EQ(Fans.Registers().Bank(0, 0x70), 0x80);

  ZfanApplyFanSettings(ZFAN_FAN_CHA3, ZFAN_PROFILE_MANUAL, points, 1, 1);  // PWM: the fan may stop
  EXPECT_EQ(ZfanByte(ZFAN_FAN_CHA3, 21), 1);
  EXPECT_EQ(Live(ZFAN_FAN_CHA3).FanOff, 1);
  EXPECT_EQ(Fans.Registers().Bank(0, 0x78), 40);  // below t1
}

// With null points the curve comes from the row of the requested mode, and it is also stored and
// programmed. Byte 18 is the PWM position of t1.
TEST_F(ZfanRecordsTest, ManualWithoutPointsKeepsTheRowsCurve) {
  ZfanLoadFanRecords();
  const std::vector<UINT32> before = Temps(Row(ZFAN_FAN_CHA1, true).Curves[ZFAN_CURVE_MANUAL]);
  ZfanApplyFanSettings(ZFAN_FAN_CHA1, ZFAN_PROFILE_MANUAL, nullptr, 1, 0);
  EXPECT_EQ(Temps(Live(ZFAN_FAN_CHA1).Curves[ZFAN_CURVE_MANUAL]), before);
  EXPECT_EQ(ZfanByte(ZFAN_FAN_CHA1, 18), before[1]);
  EXPECT_EQ(Fans.Registers().Bank(0, 0x69), before[1]);  // programmed from it
}

TEST_F(ZfanRecordsTest, ApplyChangesNothingWithoutTheExtensionOrForAnUnknownFan) {
  ZfanLoadFanRecords();
  const std::vector<uint8_t> before = Zfan;
  // Forgets the register accesses made so far, so that Writes() shows only those of the two
  // applies.
  Fans.Registers().ClearAccesses();
  // Runs while the extension is still installed, so only the unknown id can stop this apply.
  ZfanApplyFanSettings(19, ZFAN_PROFILE_TURBO, nullptr, 1, 0);
  RemoveExtension();
  ZfanApplyFanSettings(ZFAN_FAN_CHA1, ZFAN_PROFILE_TURBO, nullptr, 1, 0);
  EXPECT_EQ(Zfan, before);
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(Live(ZFAN_FAN_CHA1).Profile, ZFAN_PROFILE_STANDARD);
}

// The apply leaves COV's row as plain PWM, yet the hardware is programmed for PWM only, with 30
// and 50 from the configuration's PWM half. The next load puts the row's mode back.
TEST_F(ZfanRecordsTest, CovFanAppliedAsPwmOnlyIsProgrammedWithOneSlope) {
  ZfanLoadFanRecords();
  ZfanApplyFanSettings(ZFAN_FAN_COV, ZFAN_PROFILE_STANDARD, nullptr, 2, 0);
  EXPECT_EQ(Row(ZFAN_FAN_COV, true).Mode, ZFAN_MODE_PWM);  // until the next load
  EXPECT_EQ(ZfanByte(ZFAN_FAN_COV, 0), 2);
  EXPECT_EQ(Fans.Registers().Bank(0, 0xA1), 30);  // start at t0
  EXPECT_EQ(Fans.Registers().Bank(0, 0xA2), 50);  // full speed at t1: one slope
  EXPECT_EQ(Fans.Registers().Bank(2, 0x41), 0);   // no second segment
  ZfanLoadFanRecords();
  EXPECT_EQ(Row(ZFAN_FAN_COV, true).Mode, ZFAN_MODE_PWM_ONLY);
}

TEST_F(ZfanRecordsTest, SetFanModeSwitchesTheDriveAndTakesTheTemplateRow) {
  ZfanLoadFanRecords();
  // CHA2 starts as DC because its feature byte is 0, so the change to PWM is visible.
  ZfanSetFanMode(ZFAN_FAN_CHA2, 1);
  EXPECT_EQ(Live(ZFAN_FAN_CHA2).Mode, ZFAN_MODE_PWM);
  EXPECT_EQ(Fans.Registers().Drive(0) & 0x10, 0x10u);
  EXPECT_EQ(Fans.Registers().Drive(2) & 0x10, 0u);
  ZfanSetFanMode(ZFAN_FAN_EXT1, 0);
  EXPECT_EQ(Live(ZFAN_FAN_EXT1).Mode, ZFAN_MODE_DC);
  EXPECT_EQ(Fans.Registers().Monitor(5, 0x80) & 0x10, 0x10);
  // A copy is needed: Live returns a reference, which would compare the record with itself.
  const ZFAN_FAN_RECORD before = Live(ZFAN_FAN_CHA1);
  ZfanSetFanMode(30, 1);
  EXPECT_EQ(memcmp(&before, &Live(ZFAN_FAN_CHA1), sizeof before), 0);
}

}  // namespace
