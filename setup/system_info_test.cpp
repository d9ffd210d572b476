// The system-information providers over test doubles of the board's
// providers and of the engine's variable cache: the clock, multiplier,
// voltage, temperature, fan and pump texts with their warning marks and
// limits, fixed-point digits, bounded provider texts, DIMM and drive slot
// texts from IDENTIFY data, question voltage readouts, the tuning mode and
// its overclocking link, and the "Setup" flag.
#include "setup/system_info.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "emu/board/board.h"
#include "emu/board/cpu_model.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/setup_extension_protocol.h"
#include "engine/forms/setup_session_flags.h"
#include "setup/testing/setup_test_support.h"
#include "tools/zfan/zfan_variables.h"
#include "uefi/protocol/dimm_info.h"
#include "uefi/protocol/platform_info.h"
#include "uefi/protocol/processor_name.h"
#include "uefi/protocol/sensor.h"
#include "uefi/protocol/voltage_reader.h"

namespace {

// The expected texts put these marks in front of a value and add no closing mark after it.
const std::u16string kEsc = u"\x1B";
const std::u16string kWarn = kEsc + u"[;42;m";
const std::u16string kName = kEsc + u"[;37;m";
const std::u16string kValue = kEsc + u"[;45;m";

// Provider doubles: what each reading returns.
std::map<UINT32, INT32> gTemperatures, gVoltages, gFans;
// Stands for the engine's cached variables by name. The code under test gets pointers into these
// vectors, so a test can change a byte in place and can see bytes the code wrote. Erasing a name
// makes the variable missing.
std::map<std::u16string, std::vector<uint8_t>> gCached;
PROCESSOR_NAME_RECORD gCpuRecord;
std::map<UINTN, DIMM_INFO_RECORD> gDimms;
UINT64 gDramMv = 0;

// An id no test has set reads as 0, because operator[] inserts a zero entry. For a voltage that
// means "0.000 V" rather than an error.
INT32 EFIAPI ReadTemperature(UINT32 Id) { return gTemperatures[Id]; }
INT32 EFIAPI ReadVoltage(UINT32 Id) { return gVoltages[Id]; }
INT32 EFIAPI ReadFan(UINT32 Id) { return gFans[Id]; }
// Hands out a pointer to the one global record, so a test can change the name after the provider
// is installed and the next query sees it.
EFI_STATUS EFIAPI GetCpuRecord(PROCESSOR_NAME_PROTOCOL*, UINTN Index, PROCESSOR_NAME_RECORD** Record) {
  if (Index != 0) return EFI_NOT_FOUND;
  *Record = &gCpuRecord;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI GetDimm(UINTN Slot, DIMM_INFO_RECORD* Record) {
  auto it = gDimms.find(Slot);
  if (it == gDimms.end()) return EFI_NOT_FOUND;
  *Record = it->second;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ReadDram(UINT64* Mv) {
  *Mv = gDramMv;
  return EFI_SUCCESS;
}
// Looks up by name alone and ignores the GUID. The buffer stays owned by gCached and must not be
// freed by the caller.
EFI_STATUS EFIAPI FindCached(const CHAR16* Name, const EFI_GUID*, VOID** Buffer, UINTN* Size) {
  auto it = gCached.find(Name);
  if (it == gCached.end()) return EFI_NOT_FOUND;
  *Buffer = it->second.data();
  *Size = it->second.size();
  return EFI_SUCCESS;
}

// A null text becomes "(none)", so a text that was never made differs from an empty one in a
// comparison.
std::u16string Text(const CHAR16* t) { return t == nullptr ? u"(none)" : std::u16string(t); }

class SystemInfoTest : public setuptest::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // The providers keep state between calls, such as the last multiplier and the last
    // overclocking pair. Without this reset a test would start from what the previous one left.
    SystemInfoReset();
    gTemperatures.clear();
    gVoltages.clear();
    gFans.clear();
    gDimms.clear();
    gCached.clear();
    // The sizes must cover the bytes the tests touch: 645 and 646 here, 54 and 60 in the
    // overclocking settings.
    gCached[u"Setup"].assign(673, 0);
    gCached[u"Zfan"].assign(ZFAN_VARIABLE_SIZE, 0);
    gCached[kOcSettingsVariableName].assign(128, 0);
    memset(&gCpuRecord, 0, sizeof(gCpuRecord));
    gDramMv = 0;
    gResetOnExit = FALSE;
    Extension.FindVariable = &FindCached;
    Install(gSetupExtensionProtocolGuid, &Extension);
    Sensor = {&ReadTemperature, &ReadVoltage, &ReadFan};
    Install(gSensorProtocolGuid, &Sensor);
    Info = {1, 1000000, 0, 3200, 16384};
    Install(gPlatformInfoProtocolGuid, &Info);
  }
  void TearDown() override {
    // Out is pool memory, so it is freed before the base class takes the platform down.
    FreePoolAndClear(&Out);
    SystemInfoReset();
    PlatformTest::TearDown();
  }
  // A null handle makes the firmware create a new one, so each interface sits on its own handle.
  // Only the pointer is registered, so later changes to the interface's fields take effect without
  // a new install.
  void Install(const EFI_GUID& Guid, VOID* Interface) {
    EFI_HANDLE h = nullptr;
    ASSERT_EQ(Platform->bs()->InstallProtocolInterface(&h, GuidPtr(Guid), EFI_NATIVE_INTERFACE, Interface),
              EFI_SUCCESS);
  }
  // Makes the board's current P-state run at Fid / Did x 200 MHz.
  void SetPState(uint8_t Fid, uint8_t Did) {
    emu::CpuModel& cpu = Platform->board().Cpu();
    // The definition registers follow each other, one per P-state, so the current index is added
    // to the first. Fid 136 with Did 8 gives 136 / 8 x 200 = 3400 MHz.
    ASSERT_TRUE(cpu.WriteMsr(emu::kMsrPStateDef0 + cpu.CurrentPState(), emu::PStateDef(Fid, Did, 0x48)));
  }
  // Out goes in and comes back on every call, so one buffer pointer serves a whole test. The
  // returned string is a copy that a later query cannot change.
  std::u16string Query(UINTN Id, UINT64* Raw = nullptr) {
    EXPECT_EQ(QuerySystemInfo(Id, &Out, Raw), 0u);
    return Text(Out);
  }

  SETUP_EXTENSION_PROTOCOL Extension{};
  SENSOR_PROTOCOL Sensor{};
  PLATFORM_INFO_PROTOCOL Info{};
  CHAR16* Out = nullptr;
};

// The reference clock counts in units of 100 Hz, so 1000500 is 100.05 MHz. The multiplier is the
// core clock over a fixed 100 MHz, cut to two decimals, and the processor clock is that cut value
// times the reference. In the last case 145 / 24 x 200 = 1208.33 gives 12.08, and 12.08 x 99.9 =
// 1206.79 prints as 1206; the uncut quotient would give 1207.
TEST_F(SystemInfoTest, ClockTextsPrintTheirFractionDigits) {
  struct Case {
    UINT32 RefClock;
    uint8_t Fid, Did;
    const char16_t *Mhz, *Ref, *Mult;
  } cases[] = {
      {1000000, 136, 8, u"3400 MHz", u"100.0 MHz", u"34.0 x"},
      {1000500, 136, 8, u"3401 MHz", u"100.05 MHz", u"34.0 x"},   // 100.05 MHz, not 100.500
      {1000001, 137, 8, u"3425 MHz", u"100.0001 MHz", u"34.25 x"},
      {999000, 145, 24, u"1206 MHz", u"99.9 MHz", u"12.08 x"},   // 1208.33 -> 12.08, not 12.8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.RefClock) + " " + std::to_string(c.Fid) + "/" + std::to_string(c.Did));
    Info.ReferenceClock = c.RefClock;
    SetPState(c.Fid, c.Did);
    UINT64 mult = 0;
    // The processor clock is worked out from the multiplier read last, so each case reads it again
    // after changing the P-state and before asking for the clock text.
    EXPECT_EQ(SystemInfoValue(SYSINFO_VALUE_MULTIPLIER, &mult), EFI_SUCCESS);
    EXPECT_EQ(Query(SYSINFO_TEXT_CPU_MHZ), c.Mhz);
    EXPECT_EQ(Query(SYSINFO_TEXT_REFERENCE_CLOCK), c.Ref);
    EXPECT_EQ(Query(SYSINFO_TEXT_MULTIPLIER), c.Mult);
  }
}

// Until a multiplier has been read, the clock query reports success but leaves the caller's value
// alone, so the status does not tell whether a value was written.
TEST_F(SystemInfoTest, ProcessorFrequencyWaitsForTheMultiplier) {
  UINT64 v = 77;
  EXPECT_EQ(SystemInfoValue(SYSINFO_VALUE_CPU_MHZ, &v), EFI_SUCCESS);
  EXPECT_EQ(v, 77u);
  SetPState(136, 8);
  SystemInfoValue(SYSINFO_VALUE_MULTIPLIER, &v);
  // The multiplier's raw value is in hundredths: 3400 means 34.00. The clock below is the same
  // number only because the reference is exactly 100 MHz.
  EXPECT_EQ(v, 3400u);
  SystemInfoValue(SYSINFO_VALUE_CPU_MHZ, &v);
  EXPECT_EQ(v, 3400u);
}

// Voltages are in millivolts and their limits are still good values: 10800 and 13200 pass, 10799
// and 13201 are marked. Temperatures are in tenths of a degree and the limit itself is marked: 849
// prints as 84 unmarked, 850 as a marked 85. Fractions are cut toward zero, so -75 prints as -7,
// while a negative voltage prints as zero.
TEST_F(SystemInfoTest, VoltageAndTemperatureWarningBounds) {
  struct Case {
    UINTN Id;
    UINT32 Sensor;
    INT32 Reading;
    std::u16string Want;
  } cases[] = {
      {SYSINFO_TEXT_CPU_CORE_VOLTAGE, SENSOR_ID_CPU_CORE_VOLTAGE, 1701, kWarn + u"1.701 V"},
      {SYSINFO_TEXT_CPU_CORE_VOLTAGE, SENSOR_ID_CPU_CORE_VOLTAGE, 1700, u"1.700 V"},
      {SYSINFO_TEXT_CPU_CORE_VOLTAGE, SENSOR_ID_CPU_CORE_VOLTAGE, 1005, u"1.005 V"},
      {SYSINFO_TEXT_12V, SENSOR_ID_12V, 10799, kWarn + u"10.799 V"},
      {SYSINFO_TEXT_12V, SENSOR_ID_12V, 10800, u"10.800 V"},
      {SYSINFO_TEXT_12V, SENSOR_ID_12V, 13200, u"13.200 V"},
      {SYSINFO_TEXT_12V, SENSOR_ID_12V, 13201, kWarn + u"13.201 V"},
      {SYSINFO_TEXT_5V, SENSOR_ID_5V, 4499, kWarn + u"4.499 V"},
      {SYSINFO_TEXT_5V, SENSOR_ID_5V, 5500, u"5.500 V"},
      {SYSINFO_TEXT_3V3, SENSOR_ID_3V3, 2970, u"2.970 V"},
      {SYSINFO_TEXT_3V3, SENSOR_ID_3V3, 3631, kWarn + u"3.631 V"},
      {SYSINFO_TEXT_3V3, SENSOR_ID_3V3, -5, kWarn + u"0.000 V"},
      {SYSINFO_TEXT_CPU_TEMPERATURE, SENSOR_ID_CPU_TEMPERATURE, 849, u"84\u00B0C"},
      {SYSINFO_TEXT_CPU_TEMPERATURE, SENSOR_ID_CPU_TEMPERATURE, 850, kWarn + u"85\u00B0C"},
      {SYSINFO_TEXT_BOARD_TEMPERATURE, SENSOR_ID_BOARD_TEMPERATURE, 599, u"59\u00B0C"},
      {SYSINFO_TEXT_BOARD_TEMPERATURE, SENSOR_ID_BOARD_TEMPERATURE, 600, kWarn + u"60\u00B0C"},
      {SYSINFO_TEXT_BOARD_TEMPERATURE, SENSOR_ID_BOARD_TEMPERATURE, -75, u"-7\u00B0C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Id) + " at " + std::to_string(c.Reading));
    // The reading goes into both maps, so a case need not say whether its sensor is a voltage or a
    // temperature.
    gTemperatures[c.Sensor] = c.Reading;
    gVoltages[c.Sensor] = c.Reading;
    EXPECT_EQ(Query(c.Id), c.Want);
  }
}

// A reading equal to the lower limit is still marked, so 300 warns and 301 does not. A reading of
// 0 on fan 16 prints N/A in place of a warning. Pump flow is cut to whole litres: at 24 per 1000,
// a reading of 41 comes to 0.98 and prints as 0.
TEST_F(SystemInfoTest, FanTextsNotAvailableLimitAndPumpFlow) {
  gCached[u"Zfan"][8] = 2;  // fan 16's lower limit: (2 + 1) x 100 RPM
  struct Case {
    UINTN Id;
    UINT32 Channel;
    INT32 Reading;
    std::u16string Want;
  } cases[] = {
      {16, 904, 0, kName + u"N/A"},
      {16, 904, 300, kWarn + u"300 RPM"},
      {16, 904, 301, u"301 RPM"},
      {20, 908, 1, u"1 RPM"},  // no limit
      {32, 920, 1000, u"24 L/M"},
      {33, 921, 41, u"0 L/M"},  // no limit
      {35, 2627, 1200, u"1200 RPM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Id) + " at " + std::to_string(c.Reading));
    gFans[c.Channel] = c.Reading;
    // The start value shows that the query really writes raw. It gets the sensor's own reading, so
    // a pump at 1000 returns 1000 and not the 24 of its text.
    UINT64 raw = 12345;
    EXPECT_EQ(Query(c.Id, &raw), c.Want);
    EXPECT_EQ(raw, (UINT64)c.Reading);
  }
}

// Both variables are needed before a text is built. With either one missing the query still
// returns 0 and keeps the caller's buffer, pointer and content alike.
TEST_F(SystemInfoTest, WithoutSetupOrZfanTheTextStays) {
  for (const char16_t* missing : {u"Setup", u"Zfan"}) {
    SCOPED_TRACE(std::u16string(missing) == u"Setup" ? "Setup" : "Zfan");
    // The bytes are put back at the end of the round, so each round lacks just one variable and
    // the last query has both.
    std::vector<uint8_t> kept = gCached[missing];
    gCached.erase(missing);
    FreePoolAndClear(&Out);
    Out = static_cast<CHAR16*>(PoolAllocZeroed(8));
    Out[0] = u'x';
    CHAR16* before = Out;
    EXPECT_EQ(QuerySystemInfo(SYSINFO_TEXT_12V, &Out, nullptr), 0u);
    EXPECT_EQ(Out, before);
    EXPECT_EQ(Text(Out), u"x");
    gCached[missing] = kept;
  }
  EXPECT_EQ(Query(SYSINFO_TEXT_12V), kWarn + u"0.000 V");
}

TEST_F(SystemInfoTest, ProviderTextsAreBoundedAndNeverAFormat) {
  // No processor-name provider: one space.
  EXPECT_EQ(Query(SYSINFO_TEXT_CPU_NAME), u" ");
  PROCESSOR_NAME_PROTOCOL names = {&GetCpuRecord};
  Install(gProcessorNameProtocolGuid, &names);
  // 19 bytes are the 18 characters and the terminator. The percent signs must come out unchanged;
  // used as a format string, the name would make the printer fetch arguments that do not exist.
  memcpy(gCpuRecord.Name, "Velk %s%n%d 8-Core", 19);
  EXPECT_EQ(Query(SYSINFO_TEXT_CPU_NAME), u"Velk %s%n%d 8-Core");
  // An unterminated name is cut at its field; the text stays in its buffer.
  memset(gCpuRecord.Name, 'A', sizeof(gCpuRecord.Name));
  EXPECT_EQ(Query(SYSINFO_TEXT_CPU_NAME), std::u16string(PROCESSOR_NAME_LENGTH, u'A'));

  DIMM_INFO_PROTOCOL dimms = {&GetDimm};
  DIMM_INFO_RECORD r{};
  for (UINTN i = 0; i < DIMM_INFO_TEXT_LENGTH; ++i) r.ModuleText[i] = u'%';  // unterminated, all '%'
  r.SizeMb = 8192;
  r.SpeedMhz = 3200;
  gDimms[1] = r;
  CHAR16* dimm = nullptr;
  EXPECT_EQ(DimmSlotText(1, &dimm), EFI_SUCCESS);  // no provider yet
  EXPECT_EQ(Text(dimm), kName + u"DIMM_A2: " + kValue + u"N/A");
  // A slot text is built only while the pointer is null, so it has to be freed before the newly
  // installed provider can show.
  FreePoolAndClear(&dimm);
  Install(gDimmInfoProtocolGuid, &dimms);
  EXPECT_EQ(DimmSlotText(1, &dimm), EFI_SUCCESS);
  const std::u16string full =
      kName + u"DIMM_A2: " + kValue + std::u16string(DIMM_INFO_TEXT_LENGTH - 1, u'%') + u" 8192MB 3200MHz";
  // The module text gives up its last character to a terminator, then the whole line is cut to the
  // text buffer, again with one place kept for the terminator.
  EXPECT_EQ(Text(dimm), full.substr(0, SYSTEM_INFO_TEXT_CHARS - 1));
  // Built once: a later call keeps the text.
  CHAR16* before = dimm;
  gDimms.erase(1);
  // The module is gone by now, so a rebuilt text would read N/A. The unchanged pointer shows that
  // the first text was kept.
  EXPECT_EQ(DimmSlotText(1, &dimm), EFI_SUCCESS);
  EXPECT_EQ(dimm, before);
  FreePoolAndClear(&dimm);
  EXPECT_EQ(DimmSlotText(2, &dimm), EFI_SUCCESS);
  EXPECT_EQ(Text(dimm), kName + u"DIMM_B1: " + kValue + u"N/A");
  FreePoolAndClear(&dimm);
  EXPECT_EQ(DimmSlotText(8, &dimm), EFI_INVALID_PARAMETER);
  EXPECT_EQ(dimm, nullptr);
}

// IDENTIFY data with Model (padded with spaces) and the given words.
std::vector<UINT16> Identify(const std::string& model, std::map<UINTN, UINT16> words) {
  std::vector<UINT16> id(256, 0);
  std::string m = model + std::string(40 - model.size(), ' ');
  // ATA strings hold the first character of each pair in the high byte, so "VE" is stored as
  // 0x5645 in word 27.
  for (UINTN w = 0; w < 20; ++w) id[27 + w] = (UINT16)(((UINT8)m[2 * w] << 8) | (UINT8)m[2 * w + 1]);
  for (auto& [k, v] : words) id[k] = v;
  return id;
}

TEST_F(SystemInfoTest, DriveSlotTextsFromIdentifyData) {
  ASSERT_EQ(BuildDriveSlotTable(), EFI_SUCCESS);
  // The count is 3907029168, or 0xE8E088B0, split over words 100 to 102 from the low word up.
  // Sizes are in decimal gigabytes cut to one digit: 2000.398 prints as 2000.3, and 1,000,000
  // sectors of 4096 bytes, 4.096, print as 4.0.
  const UINT64 big = 2000398934016ULL / 512;  // 48-bit sector count
  struct Case {
    UINTN Slot;
    std::vector<UINT16> Id;
    std::u16string Want;
  } cases[] = {
      {0,
       Identify("VELK SSD 2TB",
                {{83, 1 << 10}, {100, (UINT16)big}, {101, (UINT16)(big >> 16)}, {102, (UINT16)(big >> 32)}}),
       kName + u"SATA6G_1: " + kValue + u"VELK SSD 2TB (2000.3GB)"},
      {5, Identify("VELK DVD", {{0, 0x8580}}), kName + u"SATA6G_6: " + kValue + u"VELK DVD ATAPI"},
      // 28-bit count: 0x00100000 sectors x 512
      {6, Identify("SMALL", {{60, 0}, {61, 0x10}}), kName + u"M.2_1: " + kValue + u"SMALL (0.5GB)"},
      // 4096-byte logical sectors (2048 words): 1,000,000 sectors
      {7, Identify("%s%n", {{83, 1 << 10}, {100, 0x4240}, {101, 0x000F}, {106, 0x5000}, {117, 2048}}),
       kName + u"M.2_2: " + kValue + u"%s%n (4.0GB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Slot);
    ASSERT_EQ(SetDriveSlotFromIdentify(c.Slot, c.Id.data(), c.Id.size()), EFI_SUCCESS);
    CHAR16 buf[SYSTEM_INFO_DRIVE_TEXT_CHARS];
    DriveSlotText(c.Slot, buf);
    EXPECT_EQ(Text(buf), c.Want);
  }
  CHAR16 buf[SYSTEM_INFO_DRIVE_TEXT_CHARS];
  DriveSlotText(1, buf);
  EXPECT_EQ(Text(buf), kName + u"SATA6G_2: " + kValue + u"N/A");
  std::vector<UINT16> shortId(255, 0);
  EXPECT_EQ(SetDriveSlotFromIdentify(1, shortId.data(), shortId.size()), EFI_INVALID_PARAMETER);
  // The data here is valid, so only the slot number, one past the last, can cause the refusal.
  EXPECT_EQ(SetDriveSlotFromIdentify(8, cases[0].Id.data(), 256), EFI_INVALID_PARAMETER);
}

TEST_F(SystemInfoTest, QuestionVoltageReadouts) {
  VOLTAGE_READER_PROTOCOL reader = {&ReadDram};
  UINT8 kind = 0;
  EXPECT_EQ(QueryQuestionLevel(0x861, &kind), 1u);
  EXPECT_EQ(kind, READOUT_KIND_VOLTAGE);
  EXPECT_EQ(QueryQuestionLevel(0x862, &kind), 0u);
  QuestionReadoutText(0x861, 255, &Out);
  EXPECT_EQ(Text(Out), u"0.000V");  // no reader yet
  // The reader is looked up again after a call that found none, so one installed later is used by
  // the next readout.
  Install(gVoltageReaderDramGuid, &reader);
  struct Case {
    UINT64 Mv;
    const char16_t* Want;
  } cases[] = {{1234, u"1.234V"}, {1005, u"1.005V"}, {1050, u"1.050V"}, {0, u"0.000V"}};
  for (const Case& c : cases) {
    gDramMv = c.Mv;
    QuestionReadoutText(0x861, 255, &Out);
    EXPECT_EQ(Text(Out), c.Want) << c.Mv;
  }
  QuestionReadoutText(0x7AE, 255, &Out);
  EXPECT_EQ(Text(Out), u"0.000V");  // another rail, no reader
  QuestionReadoutText(0x861, 4, &Out);
  // The reading is still 0 from the last case. This third argument gives a number padded to three
  // characters without a unit, and the 9 below gives an empty text, not a null one.
  EXPECT_EQ(Text(Out), u"  0");
  QuestionReadoutText(0x861, 9, &Out);
  EXPECT_EQ(Text(Out), u"");
}

TEST_F(SystemInfoTest, TuningModeAndTheOverclockingLink) {
  std::vector<uint8_t>& setup = gCached[u"Setup"];
  std::vector<uint8_t>& oc = gCached[kOcSettingsVariableName];
  setup[645] = 1;
  UINT8 mode = 9, count = 9;
  ASSERT_EQ(GetTuningMode(&mode, &count), EFI_SUCCESS);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(count, 4);

  // The current mode: nothing changes, no reset on exit.
  oc[60] = 7;
  SetTuningMode(1);
  // Choosing the mode already in force returns before writing, so the odd value 7 survives.
  EXPECT_EQ(oc[60], 7);
  EXPECT_FALSE(gResetOnExit);

  struct Case {
    UINT8 Mode, Oc60, Oc54;
  } cases[] = {{0, 1, 0}, {2, 0, 1}, {1, 0, 0}};
  // The test starts in mode 1, so every case is a real change. Both bytes are first set to 9,
  // which no mode writes, to prove that each was written.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode);
    gResetOnExit = FALSE;
    oc[60] = oc[54] = 9;
    SetTuningMode(c.Mode);
    EXPECT_EQ(setup[645], c.Mode);
    EXPECT_EQ(oc[60], c.Oc60);
    EXPECT_EQ(oc[54], c.Oc54);
    EXPECT_TRUE(gResetOnExit);
    SyncTuningMode();
    EXPECT_EQ(setup[645], c.Mode);  // nothing changed outside the mode
  }
  // An outside change of byte 54 shows as the custom mode.
  oc[54] = 1;
  SyncTuningMode();
  ASSERT_EQ(GetTuningMode(&mode, &count), EFI_SUCCESS);
  // The pair is now 0 and 1, the same as mode 2 writes, yet the result is custom: the sync
  // compares with the pair it remembers and does not work a mode out of the bytes.
  EXPECT_EQ(mode, 3);

  gCached.erase(u"Setup");
  mode = count = 9;
  EXPECT_NE(GetTuningMode(&mode, &count), EFI_SUCCESS);
  EXPECT_EQ(mode, 9);
  EXPECT_EQ(count, 9);
}

// The first sync only remembers the pair and leaves the mode at 0, although mode 0 itself would
// write 1 and 0. The second sees byte 60 differ from the remembered pair and sets mode 3.
TEST_F(SystemInfoTest, SyncWithNothingRememberedTakesTheCurrentPair) {
  gCached[u"Setup"][645] = 0;
  gCached[kOcSettingsVariableName][54] = 1;
  SyncTuningMode();
  EXPECT_EQ(gCached[u"Setup"][645], 0);
  gCached[kOcSettingsVariableName][60] = 1;
  SyncTuningMode();
  EXPECT_EQ(gCached[u"Setup"][645], 3);
}

TEST_F(SystemInfoTest, SetupFlag) {
  EXPECT_TRUE(SetupFlagIsClear());
  gCached[u"Setup"][646] = 1;
  EXPECT_FALSE(SetupFlagIsClear());
  gCached.erase(u"Setup");
  // A missing variable counts as not clear, so false does not prove that the byte is set.
  EXPECT_FALSE(SetupFlagIsClear());
}

}  // namespace
