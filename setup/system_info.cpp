/*
 * Reads clocks, voltages, temperatures, fans, memory and drives from firmware protocols, a
 * processor register and PCI configuration space, and turns them into text. QuerySystemInfo
 * formats the numbers that SystemInfoValue reads, while the drive texts come from a table that
 * SystemInfoInit builds once and DriveSlotText reads. SystemInfoInit also reads the multiplier,
 * and the CPU clock has no value until that has happened. QueryQuestionLevel must run before
 * QuestionReadoutText shows a DRAM timing, because it records which channels have memory. The
 * tuning mode functions change the engine's cached variables in place and remember two bytes, so
 * that a later change made elsewhere can be noticed.
 */
#include "setup/system_info.h"

#include "engine/core/driver_globals.h"
#include "engine/core/firmware_support.h"
#include "engine/core/hardware_access.h"
#include "engine/core/pool_memory.h"
#include "engine/core/processor_platform.h"
#include "engine/core/wide_format.h"
#include "engine/core/wide_string.h"
#include "engine/forms/setup_extension_protocol.h"
#include "engine/forms/setup_session_flags.h"
#include "tools/zfan/zfan_fan_records.h"
#include "tools/zfan/zfan_variables.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/dimm_info.h"
#include "uefi/protocol/disk_info.h"
#include "uefi/protocol/pci_io.h"
#include "uefi/protocol/pci_root_bridge_io.h"
#include "uefi/protocol/platform_info.h"
#include "uefi/protocol/processor_name.h"
#include "uefi/protocol/sensor.h"
#include "uefi/protocol/voltage_reader.h"

// Plain variables, so another function can be put in their place at run time. The code below calls
// the functions directly and is not affected by such a change.
SYSTEM_INFO_VALUE gSystemInfoValue = &SystemInfoValue;
DIMM_SLOT_TEXT gDimmSlotText = &DimmSlotText;
QUERY_SYSTEM_INFO gQuerySystemInfo = &QuerySystemInfo;
GET_TUNING_MODE gGetTuningMode = &GetTuningMode;
SET_TUNING_MODE gSetTuningMode = &SetTuningMode;
DRIVE_SLOT_TEXT gDriveSlotText = &DriveSlotText;
QUERY_QUESTION_LEVEL gQueryQuestionLevel = &QueryQuestionLevel;
QUESTION_READOUT_TEXT gQuestionReadoutText = &QuestionReadoutText;
UINTN gMonitorProcessorRows = 5;
UINTN gMonitorMemoryRows = 4;
UINTN gMonitorVoltageRows = 3;

namespace {

// The board model and the two parts of the firmware version.
constexpr CHAR8 kBoardModel[] = "VELK REFERENCE";
constexpr CHAR8 kBiosVersionMajor[] = "0101";
constexpr CHAR8 kBiosVersionMinor[] = "";

// These sequences become part of the text and take up room in its fixed buffer.
constexpr CHAR16 kNameColour[] = u"\x1B[;37;m";
constexpr CHAR16 kValueColour[] = u"\x1B[;45;m";
constexpr CHAR16 kWarnColour[] = u"\x1B[;42;m";

// Byte offsets into the "Setup" variable. Lookups ask for the offset plus one, so that the byte
// itself lies inside the copy.
constexpr UINTN kSetupTuningModeOffset = 645;
constexpr UINTN kSetupFlagOffset = 646;
constexpr UINTN kOcByte54 = 54;
constexpr UINTN kOcByte60 = 60;
constexpr UINT32 kMsrHwPStateStatus = 0xC0010293;
constexpr UINT32 kStatusCodeProgress = 4;  // progress code type

struct FAN_ROW {
  UINT32 ProviderId;
  UINT32 LimitOffset;  // in "Zfan"; 0 = no lower limit
  UINT32 Channel;
};
// The position of a row is the fan's number: text ids and value ids both become an index by
// subtracting their first fan id. Moving a row changes which fan an id shows.
constexpr FAN_ROW kFanTable[SYSINFO_FAN_COUNT] = {
    {16, 8, 904},   {17, 32, 905},  {18, 56, 906},  {19, 80, 907},  {20, 0, 908},
    {21, 8, 909},   {22, 128, 910}, {23, 152, 911}, {24, 176, 912}, {25, 0, 913},
    {26, 0, 914},   {27, 0, 915},   {28, 0, 916},   {29, 0, 917},   {30, 0, 918},
    {31, 0, 919},   {32, 0, 920},   {33, 0, 921},   {34, 0, 2625},  {35, 0, 2627}};
// Compared with text ids in FanText, not with channels or row positions.
constexpr UINTN kFirstPumpId = 32;
constexpr UINTN kLastPumpId = 33;

// A voltage question: the rail's name (a string of the engine's package),
// the question's prompt and the reader of its rail. The table ends with a
// row whose prompt id is 0.
struct VOLTAGE_ROW {
  UINT32 Kind;  // 1
  UINT8 Reserved[12];
  UINT16 StringId;
  UINT16 PromptId;
  EFI_GUID Reader;
  UINT8 Reserved2[4];
};
static_assert(sizeof(VOLTAGE_ROW) == 40, "voltage row");
constexpr VOLTAGE_ROW kVoltageTable[] = {
    {1, {}, VOLTAGE_STRING_SOC, 0x7AE, gVoltageReaderRailAGuid, {}},
    {1, {}, VOLTAGE_STRING_VDDP, 0x7BA, gVoltageReaderRailBGuid, {}},
    {1, {}, VOLTAGE_STRING_DRAM, 0x861, gVoltageReaderDramGuid, {}},
    {1, {}, VOLTAGE_STRING_DRAM_TERMINATION, 0x863, gVoltageReaderDramTermGuid, {}},
    {1, {}, VOLTAGE_STRING_VDDG, 0x7C6, gVoltageReaderRailCGuid, {}},
    {1, {}, VOLTAGE_STRING_STANDBY, 0x7D6, gVoltageReaderRailDGuid, {}},
    {0, {}, 0, 0, {}, {}},
};

// A DRAM timing question: where its value sits in the memory controller's
// registers (the offset within a channel's block, then mask and shift).
struct DRAM_TIMING_ROW {
  UINT16 PromptId;
  UINT16 Reserved;
  UINT32 Offset;
  // Applied after the shift, so it starts at bit 0 wherever the field lies in the register.
  UINT32 Mask;
  UINT32 Shift;
};
static_assert(sizeof(DRAM_TIMING_ROW) == 16, "DRAM timing row");
// Rows are taken by position: QueryQuestionLevel treats the first 24 and the last 7 as two lists
// for package type 1, so a row put in the middle moves the border. Several rows share a register,
// for example the four at 0x200, each with its own shift.
constexpr DRAM_TIMING_ROW kDramTimingTable[] = {
    {0x88B, 0, 0x204, 0x3F, 0},   // tRP
    {0x88D, 0, 0x200, 0x3F, 0},   // tCL
    {0x88F, 0, 0x200, 0x3F, 16},  // tRCDRD
    {0x891, 0, 0x200, 0x3F, 24},  // tRCDWR
    {0x893, 0, 0x200, 0x7F, 8},   // tRAS
    {0x895, 0, 0x204, 0xFF, 8},   // tRC
    {0x897, 0, 0x204, 0x1F, 24},  // tRTP
    {0x899, 0, 0x208, 0x1F, 0},   // tRRDS
    {0x89B, 0, 0x208, 0x1F, 8},   // tRRDL
    {0x89D, 0, 0x208, 0xFF, 16},  // tFAW
    {0x89F, 0, 0x208, 0x1F, 24},  // tWTRS
    {0x8A1, 0, 0x20C, 0x7F, 0},   // tWTRL
    {0x8A3, 0, 0x20C, 0x7F, 8},   // tWR
    {0x8A5, 0, 0x20C, 0x3F, 16},  // tCWL
    {0x8A7, 0, 0x20C, 0x1F, 24},  // tCKE
    {0x8A9, 0, 0x210, 0x3F, 0},   // tRDRDSCL
    {0x8AB, 0, 0x210, 0x3F, 8},   // tWRWRSCL
    {0x8AD, 0, 0x210, 0x0F, 16},  // tRDRDSC
    {0x8AF, 0, 0x210, 0x0F, 24},  // tRDRDSD
    {0x8B1, 0, 0x214, 0x0F, 0},   // tRDRDDD
    {0x8B3, 0, 0x214, 0x0F, 8},   // tWRWRSC
    {0x8B5, 0, 0x214, 0x0F, 16},  // tWRWRSD
    {0x8B7, 0, 0x214, 0x0F, 24},  // tWRWRDD
    {0x8B9, 0, 0x218, 0x3F, 0},   // tRDWR
    {0x8BB, 0, 0x218, 0x0F, 8},   // tWRRD
    {0x8BD, 0, 0x21C, 0x7FF, 0},  // tRFC
    {0x8BF, 0, 0x21C, 0x7FF, 16}, // tRFC2
    {0x8C1, 0, 0x220, 0x7FF, 0},  // tRFC4
    {0x8C3, 0, 0x224, 0xFFFF, 0}, // tREFI
    {0x8C5, 0, 0x228, 0xFF, 0},   // tSTAG
    {0x8C7, 0, 0x228, 0x3F, 8},   // tMOD
};
static_assert(sizeof(kDramTimingTable) / sizeof(kDramTimingTable[0]) == 31, "DRAM timing rows");
// The DRAM timing questions of package type 1, in its two key lists: the
// primary timings (24) and the refresh and command timings (7).
constexpr UINTN kPackageOnePrimaryKeys = 24;
constexpr UINTN kPackageOneKeyCount = 31;

// The blocks are added to a row's offset: tRP of channel B is read at 0x150204, and the presence
// register of channel A at 0x50104.
constexpr UINT32 kChannelABlock = 0x50000;
constexpr UINT32 kChannelBBlock = 0x150000;
constexpr UINT32 kChannelPresence = 0x104;

constexpr const CHAR16* kDimmSlotNames[SYSTEM_INFO_DIMM_SLOTS] = {
    u"DIMM_A1", u"DIMM_A2", u"DIMM_B1", u"DIMM_B2", u"DIMM_C1", u"DIMM_C2", u"DIMM_D1", u"DIMM_D2"};

// Name is set when the table is built. Value starts as N/A and is replaced when a drive is found,
// and DriveSlotText joins the two.
struct DRIVE_SLOT {
  CHAR16 Name[SYSTEM_INFO_DRIVE_NAME_CHARS];
  CHAR16 Value[SYSTEM_INFO_DRIVE_VALUE_CHARS];
};
static_assert(sizeof(DRIVE_SLOT) == 336, "drive slot entry");

// The last multiplier read, in hundredths (3600 is 36.0); 0 means that none is known.
UINT64 gCachedMultiplier = 0;
// Owned here: allocated by BuildDriveSlotTable, freed by SystemInfoReset, and null in between.
DRIVE_SLOT* gDriveSlots = nullptr;
// 0xFF marks a byte that has not been remembered yet; SyncTuningMode then takes the current value.
UINT8 gRememberedOc60 = 0xFF;
UINT8 gRememberedOc54 = 0xFF;
SETUP_EXTENSION_PROTOCOL* gInfoExtension = nullptr;
VOID* gMemoryProfile = nullptr;
// Die 0 channel A, die 0 channel B, die 1 channel A, die 1 channel B.
UINT8 gChannelPresent[4] = {0, 0, 0, 0};

// Looks the protocol up anew on each call, so one that is installed later is still found. No boot
// services and no such protocol both give null.
template <typename T>
T* Locate(const EFI_GUID& Guid) {
  VOID* Interface = nullptr;
  if (gBS == nullptr || EFI_ERROR(gBS->LocateProtocol(GuidPtr(Guid), nullptr, &Interface))) return nullptr;
  return static_cast<T*>(Interface);
}

// The engine's cached copy of a setup variable, at least MinSize bytes.
UINT8* FindCachedVariable(const CHAR16* Name, const EFI_GUID& Guid, UINTN MinSize) {
  SETUP_EXTENSION_PROTOCOL* Extension = Locate<SETUP_EXTENSION_PROTOCOL>(gSetupExtensionProtocolGuid);
  if (Extension == nullptr || Extension->FindVariable == nullptr) return nullptr;
  VOID* Buffer = nullptr;
  UINTN Size = 0;
  // A copy that is too short counts as missing, so a caller may index up to MinSize - 1 without a
  // check of its own. The pointer leads into the cached copy itself, and writing through it
  // changes the variable the engine holds.
  if (EFI_ERROR(Extension->FindVariable(Name, &Guid, &Buffer, &Size)) || Buffer == nullptr || Size < MinSize) {
    return nullptr;
  }
  return static_cast<UINT8*>(Buffer);
}
UINT8* FindSetup(UINTN MinSize) { return FindCachedVariable(u"Setup", gZfanSetupVariableGuid, MinSize); }
// 60 is the larger of the two offsets, so this size covers byte 54 as well.
UINT8* FindOcSettings() { return FindCachedVariable(kOcSettingsVariableName, gOcSettingsVariableGuid, kOcByte60 + 1); }

// Which is 0 for a temperature, 1 for a voltage and anything else for a fan. A missing protocol or
// reader gives 0, which callers cannot tell from a real 0.
UINT64 SensorValue(UINTN Which, UINT32 Id) {
  SENSOR_PROTOCOL* Sensor = Locate<SENSOR_PROTOCOL>(gSensorProtocolGuid);
  if (Sensor == nullptr) return 0;
  SENSOR_READ Read = Which == 0 ? Sensor->ReadTemperature : Which == 1 ? Sensor->ReadVoltage : Sensor->ReadFan;
  if (Read == nullptr) return 0;
  // A temperature is widened with its sign, so -50 comes back as -50 once the caller casts the
  // result to INT64. The cast has to come before any division.
  const INT32 Raw = Read(Id);
  // Temperatures keep their sign; a negative voltage or fan count reads as 0.
  if (Which == 0) return (UINT64)(INT64)Raw;
  return Raw < 0 ? 0 : (UINT64)Raw;
}

// Each rail has a reader under a GUID of its own. A missing or failing reader gives 0.
UINT64 ReaderMillivolts(const EFI_GUID& Guid) {
  VOLTAGE_READER_PROTOCOL* Reader = Locate<VOLTAGE_READER_PROTOCOL>(Guid);
  UINT64 Mv = 0;
  if (Reader == nullptr || Reader->Read == nullptr || EFI_ERROR(Reader->Read(&Mv))) return 0;
  return Mv;
}

// A fresh text buffer in place of *Text.
CHAR16* NewText(CHAR16** Text) {
  // Frees first, so *Text must be null or a pool buffer. Without memory it is left null, and the
  // earlier text is gone.
  FreePoolAndClear(Text);
  *Text = static_cast<CHAR16*>(PoolAllocZeroed(SYSTEM_INFO_TEXT_CHARS * sizeof(CHAR16)));
  return *Text;
}

// Value / 10^Digits with its fraction, trailing zeros of the fraction
// dropped but one digit kept: 1000500 with 4 digits is "100.05", 3400 with
// 2 digits "34.0".
VOID FormatFixed(CHAR16* Out, UINTN Count, UINT64 Value, UINTN Digits) {
  UINT64 Scale = 1;
  for (UINTN i = 0; i < Digits; ++i) Scale *= 10;
  UINT64 Fraction = Value % Scale;
  UINTN Shown = Digits;
  // For 1000500 with 4 digits the fraction is 500. Two zeros are dropped, which leaves 5 with
  // Shown at 2, and the padding to that width prints "05" instead of "5". A fraction of 0 stops at
  // one digit.
  while (Shown > 1 && Fraction % 10 == 0) {
    Fraction /= 10;
    --Shown;
  }
  FormatWideString(Out, Count, u"%lu.%0*lu", Value / Scale, (int)Shown, Fraction);
}

// Millivolts as volts with three decimals.
VOID FormatVolts(CHAR16* Out, UINTN Count, UINT64 Mv, const CHAR16* Unit) {
  // The padding to three digits keeps the place value: 1050 gives "1.050".
  FormatWideString(Out, Count, u"%lu.%03lu%s", Mv / 1000, Mv % 1000, Unit);
}

// Copies at most Max characters of an ASCII text that may lack its
// terminator into Out (Max + 1 bytes), terminated.
VOID BoundedAscii(CHAR8* Out, const CHAR8* Text, UINTN Max) {
  UINTN i = 0;
  // A null text gives an empty string. The loop leaves i at Max at most, which is the last byte of
  // Out.
  for (; Text != nullptr && i < Max && Text[i] != 0; ++i) Out[i] = Text[i];
  Out[i] = 0;
}

// The voltage text of QuerySystemInfo, with the warning colour when the
// value is outside [Low, High].
VOID VoltageText(CHAR16* Out, UINT64 Mv, UINT64 Low, UINT64 High) {
  CHAR16 Volts[32];
  FormatVolts(Volts, 32, Mv, u" V");
  // Both bounds belong to the good range: with 4500 to 5500, 5500 stays plain and 5501 gets the
  // colour. A reading that failed is 0, so it gets the colour wherever Low is above 0.
  FormatWideString(Out, SYSTEM_INFO_TEXT_CHARS, u"%s%s", (Mv < Low || Mv > High) ? kWarnColour : u"", Volts);
}

VOID TemperatureText(CHAR16* Out, UINT64 Value, INT64 WarnAt) {
  const INT64 Celsius = (INT64)Value;
  // The literal is split after the degree sign because C is a hexadecimal digit and would
  // otherwise be read as part of the escape. WarnAt itself already gets the warning colour.
  FormatWideString(Out, SYSTEM_INFO_TEXT_CHARS, u"%s%ld\x00B0" u"C", Celsius >= WarnAt ? kWarnColour : u"", Celsius);
}

VOID FanText(CHAR16* Out, UINTN Id, UINT64 V, const UINT8* Zfan) {
  const FAN_ROW& Row = kFanTable[Id - SYSINFO_TEXT_FIRST_FAN];
  UINT64 Limit = 0;
  // The stored byte counts steps of 100 and starts at 100: 3 means a limit of 400. Offset 0 stands
  // for no limit, so byte 0 of the variable is never read as one.
  if (Row.LimitOffset != 0) Limit = ((UINT64)Zfan[Row.LimitOffset] + 1) * 100;
  // Tested before the limit, since 0 is never above it and a stopped fan would otherwise be shown
  // as a slow one, even in a row without a limit.
  if (V == 0) {
    FormatWideString(Out, SYSTEM_INFO_TEXT_CHARS, u"%sN/A", kNameColour);
    return;
  }
  const CHAR16* Warn = V <= Limit ? kWarnColour : u"";
  if (Id >= kFirstPumpId && Id <= kLastPumpId) {
    // The limit was compared with the raw reading; just the number shown is converted. 500 gives
    // 500 x 24 / 1000, so 12 L/M.
    FormatWideString(Out, SYSTEM_INFO_TEXT_CHARS, u"%s%lu L/M", Warn, V * 24 / 1000);
  } else {
    FormatWideString(Out, SYSTEM_INFO_TEXT_CHARS, u"%s%lu RPM", Warn, V);
  }
}

UINT64 Value(UINTN Id) {
  // Starts at 0 because SystemInfoValue leaves its output alone when the CPU clock is asked for
  // and no multiplier is cached.
  UINT64 V = 0;
  SystemInfoValue(Id, &V);
  return V;
}

}  // namespace

// Puts the state back to its start. Until SystemInfoInit or BuildDriveSlotTable has run again,
// DriveSlotText gives empty text.
VOID SystemInfoReset() {
  FreePoolAndClear(&gDriveSlots);
  gCachedMultiplier = 0;
  gRememberedOc60 = gRememberedOc54 = 0xFF;
  gInfoExtension = nullptr;
  gMemoryProfile = nullptr;
  MemZero(gChannelPresent, sizeof(gChannelPresent));
}

VOID SystemInfoInit() {
  // Without the extension nothing else is set up, and the next call tries again. A call after a
  // successful one keeps the extension but does the rest anew, drive search included.
  if (gInfoExtension == nullptr) {
    gInfoExtension = Locate<SETUP_EXTENSION_PROTOCOL>(gSetupExtensionProtocolGuid);
    if (gInfoExtension == nullptr) return;
  }
  gMemoryProfile = Locate<VOID>(gMemoryProfileProtocolGuid);
  ZfanLoadFanRecords();
  BuildDriveSlotTable();
  Value(SYSINFO_VALUE_REFERENCE_CLOCK);
  // Called for what it leaves behind: gCachedMultiplier, which the CPU clock needs.
  Value(SYSINFO_VALUE_MULTIPLIER);
}

// Reports success in every case. A reading that is not available, or an unknown id, gives 0,
// except for the CPU clock, which may leave *Out untouched.
EFI_STATUS SystemInfoValue(UINTN Id, UINT64* Out) {
  if (Out == nullptr) return EFI_SUCCESS;
  const PLATFORM_INFO_PROTOCOL* Info = nullptr;
  switch (Id) {
    case SYSINFO_VALUE_CPU_MHZ:
      // The reference clock counts ten-thousandths of a MHz and the multiplier hundredths, so the
      // product is a million times too large: 1000000 x 3600 / 1000000 is 3600 MHz.
      if (gCachedMultiplier != 0) *Out = Value(SYSINFO_VALUE_REFERENCE_CLOCK) * gCachedMultiplier / 1000000;
      return EFI_SUCCESS;
    case SYSINFO_VALUE_REFERENCE_CLOCK:
    case SYSINFO_VALUE_MEMORY_MHZ:
    case SYSINFO_VALUE_MEMORY_MB:
      Info = Locate<PLATFORM_INFO_PROTOCOL>(gPlatformInfoProtocolGuid);
      *Out = Info == nullptr                           ? 0
             : Id == SYSINFO_VALUE_REFERENCE_CLOCK    ? Info->ReferenceClock
             : Id == SYSINFO_VALUE_MEMORY_MHZ         ? Info->MemoryFrequency
                                                      : Info->TotalMemory;
      return EFI_SUCCESS;
    case SYSINFO_VALUE_MULTIPLIER: {
      const UINT64 Msr = ReadMsr(kMsrHwPStateStatus);
      // Bits 8 to 13 divide and bits 0 to 7 multiply; the factor 200 gives hundredths. 144 over 8
      // is 144 x 200 / 8 = 3600, or 36.0. A divisor of 0 gives 0, which also clears the cached
      // multiplier.
      const UINT64 Divisor = (Msr >> 8) & 0x3F;
      *Out = Divisor == 0 ? 0 : (Msr & 0xFF) * 200 / Divisor;
      gCachedMultiplier = *Out;
      return EFI_SUCCESS;
    }
    case SYSINFO_VALUE_CPU_CORE_MV: *Out = SensorValue(1, SENSOR_ID_CPU_CORE_VOLTAGE); return EFI_SUCCESS;
    // The sensor counts tenths of a degree. The cast to INT64 comes before the division, because
    // an unsigned division would turn a negative reading into a huge one.
    case SYSINFO_VALUE_CPU_TEMPERATURE:
      *Out = (UINT64)((INT64)SensorValue(0, SENSOR_ID_CPU_TEMPERATURE) / 10);
      return EFI_SUCCESS;
    case SYSINFO_VALUE_BOARD_TEMPERATURE:
      *Out = (UINT64)((INT64)SensorValue(0, SENSOR_ID_BOARD_TEMPERATURE) / 10);
      return EFI_SUCCESS;
    case SYSINFO_VALUE_DRAM_MV: *Out = ReaderMillivolts(gVoltageReaderDramGuid); return EFI_SUCCESS;
    case SYSINFO_VALUE_DRAM_TERM_MV: *Out = ReaderMillivolts(gVoltageReaderDramTermGuid); return EFI_SUCCESS;
    case SYSINFO_VALUE_12V: *Out = SensorValue(1, SENSOR_ID_12V); return EFI_SUCCESS;
    case SYSINFO_VALUE_5V: *Out = SensorValue(1, SENSOR_ID_5V); return EFI_SUCCESS;
    case SYSINFO_VALUE_3V3: *Out = SensorValue(1, SENSOR_ID_3V3); return EFI_SUCCESS;
    default:
      // The upper bound keeps the index inside kFanTable; ids beyond it read as 0.
      if (Id >= SYSINFO_VALUE_FIRST_FAN && Id < SYSINFO_VALUE_FIRST_FAN + SYSINFO_FAN_COUNT) {
        *Out = SensorValue(2, kFanTable[Id - SYSINFO_VALUE_FIRST_FAN].Channel);
      } else {
        *Out = 0;
      }
      return EFI_SUCCESS;
  }
}

// The result is 0 on every path, so a caller has to look at *Text. When a variable is missing, the
// text passed in stays as it was; after that point it is replaced, and an unknown id leaves an
// empty string.
UINTN QuerySystemInfo(UINTN Id, CHAR16** Text, UINT64* Raw) {
  if (Text == nullptr) return 0;
  // Only tests that the variable is there; its contents are not used.
  if (FindSetup(1) == nullptr) return 0;
  // Asks for the full size because FanText reads limit bytes at offsets up to 176 without a check.
  const UINT8* Zfan = FindCachedVariable(kZfanVariableName, gZfanSetupVariableGuid, ZFAN_VARIABLE_SIZE);
  if (Zfan == nullptr) return 0;
  CHAR16* Out = NewText(Text);
  if (Out == nullptr) return 0;
  const UINTN N = SYSTEM_INFO_TEXT_CHARS;
  CHAR16 Number[40];
  switch (Id) {
    case SYSINFO_TEXT_BIOS:
      FormatWideString(Out, N, u"%a BIOS Ver. %a%a", kBoardModel, kBiosVersionMajor, kBiosVersionMinor);
      break;
    case SYSINFO_TEXT_CPU_NAME: {
      PROCESSOR_NAME_PROTOCOL* Names = Locate<PROCESSOR_NAME_PROTOCOL>(gProcessorNameProtocolGuid);
      PROCESSOR_NAME_RECORD* Record = nullptr;
      CHAR8 Name[PROCESSOR_NAME_LENGTH + 1];
      if (Names == nullptr || Names->GetRecord == nullptr || EFI_ERROR(Names->GetRecord(Names, 0, &Record)) ||
          Record == nullptr) {
        // A processor without a name record gives one space and not an empty string.
        FormatWideString(Out, N, u" ");
        break;
      }
      BoundedAscii(Name, Record->Name, PROCESSOR_NAME_LENGTH);
      FormatWideString(Out, N, u"%a", Name);
      break;
    }
    case SYSINFO_TEXT_CPU_MHZ: FormatWideString(Out, N, u"%lu MHz", Value(SYSINFO_VALUE_CPU_MHZ)); break;
    case SYSINFO_TEXT_REFERENCE_CLOCK:
      FormatFixed(Number, 40, Value(SYSINFO_VALUE_REFERENCE_CLOCK), 4);
      FormatWideString(Out, N, u"%s MHz", Number);
      break;
    case SYSINFO_TEXT_MULTIPLIER:
      FormatFixed(Number, 40, Value(SYSINFO_VALUE_MULTIPLIER), 2);
      FormatWideString(Out, N, u"%s x", Number);
      break;
    case SYSINFO_TEXT_CPU_CORE_VOLTAGE: VoltageText(Out, Value(SYSINFO_VALUE_CPU_CORE_MV), 0, 1700); break;
    case SYSINFO_TEXT_CPU_TEMPERATURE: TemperatureText(Out, Value(SYSINFO_VALUE_CPU_TEMPERATURE), 85); break;
    case SYSINFO_TEXT_BOARD_TEMPERATURE: TemperatureText(Out, Value(SYSINFO_VALUE_BOARD_TEMPERATURE), 60); break;
    case SYSINFO_TEXT_MEMORY:
      FormatWideString(Out, N, u"%lu MB (DDR4 %luMHz)", Value(SYSINFO_VALUE_MEMORY_MB), Value(SYSINFO_VALUE_MEMORY_MHZ));
      break;
    case SYSINFO_TEXT_MEMORY_MHZ: FormatWideString(Out, N, u"%lu MHz", Value(SYSINFO_VALUE_MEMORY_MHZ)); break;
    case SYSINFO_TEXT_DRAM_VOLTAGE: VoltageText(Out, Value(SYSINFO_VALUE_DRAM_MV), 0, 2000); break;
    // With 0 and the largest number as bounds this voltage never gets the warning colour.
    case SYSINFO_TEXT_DRAM_TERM_VOLTAGE: VoltageText(Out, Value(SYSINFO_VALUE_DRAM_TERM_MV), 0, ~0ULL); break;
    case SYSINFO_TEXT_MEMORY_MB: FormatWideString(Out, N, u"%lu MB", Value(SYSINFO_VALUE_MEMORY_MB)); break;
    // The bounds of this and the next two rails lie ten percent on either side: 3300 - 330 is 2970
    // and 3300 + 330 is 3630.
    case SYSINFO_TEXT_3V3: VoltageText(Out, Value(SYSINFO_VALUE_3V3), 2970, 3630); break;
    case SYSINFO_TEXT_5V: VoltageText(Out, Value(SYSINFO_VALUE_5V), 4500, 5500); break;
    case SYSINFO_TEXT_12V: VoltageText(Out, Value(SYSINFO_VALUE_12V), 10800, 13200); break;
    default:
      if (Id >= SYSINFO_TEXT_FIRST_FAN && Id < SYSINFO_TEXT_FIRST_FAN + SYSINFO_FAN_COUNT) {
        const UINT64 V = Value(Id - SYSINFO_TEXT_FIRST_FAN + SYSINFO_VALUE_FIRST_FAN);
        // Written for fans alone. Other ids leave it as it was, so a caller should set it
        // beforehand.
        if (Raw != nullptr) *Raw = V;
        FanText(Out, Id, V, Zfan);
      }
      break;
  }
  return 0;
}

EFI_STATUS DimmSlotText(UINTN Slot, CHAR16** Text) {
  if (Text == nullptr || Slot >= SYSTEM_INFO_DIMM_SLOTS) return EFI_INVALID_PARAMETER;
  // A text that is already there is kept and not read again. To refresh it, the caller has to free
  // it and set the pointer to null.
  if (*Text != nullptr) return EFI_SUCCESS;
  CHAR16* Out = NewText(Text);
  if (Out == nullptr) return EFI_OUT_OF_RESOURCES;
  DIMM_INFO_PROTOCOL* Dimms = Locate<DIMM_INFO_PROTOCOL>(gDimmInfoProtocolGuid);
  DIMM_INFO_RECORD Record;
  MemZero(&Record, sizeof(Record));
  // A slot that cannot be read is still a success, with N/A as its text, so callers see an error
  // just for a bad argument or a lack of memory.
  if (Dimms == nullptr || Dimms->GetSlot == nullptr || EFI_ERROR(Dimms->GetSlot(Slot, &Record))) {
    FormatWideString(Out, SYSTEM_INFO_TEXT_CHARS, u"%s%s: %sN/A", kNameColour, kDimmSlotNames[Slot], kValueColour);
    return EFI_SUCCESS;
  }
  // Ends the module text before it is formatted, as it may fill its whole array.
  Record.ModuleText[DIMM_INFO_TEXT_LENGTH - 1] = 0;
  FormatWideString(Out, SYSTEM_INFO_TEXT_CHARS, u"%s%s: %s%s %luMB %luMHz", kNameColour, kDimmSlotNames[Slot],
                   kValueColour, Record.ModuleText, Record.SizeMb, Record.SpeedMhz);
  return EFI_SUCCESS;
}

EFI_STATUS OccupiedDimmSlotsText(CHAR16** Text) {
  if (Text == nullptr) return EFI_INVALID_PARAMETER;
  // Freed before the first check that can fail, so every later error leaves *Text null and never
  // an outdated list.
  FreePoolAndClear(Text);
  DIMM_INFO_PROTOCOL* Dimms = Locate<DIMM_INFO_PROTOCOL>(gDimmInfoProtocolGuid);
  if (Dimms == nullptr || Dimms->GetSlot == nullptr) return EFI_NOT_FOUND;
  CHAR16* Out = NewText(Text);
  if (Out == nullptr) return EFI_OUT_OF_RESOURCES;
  UINTN Used = 0;
  for (UINTN Slot = 0; Slot < SYSTEM_INFO_DIMM_SLOTS; Slot++) {
    DIMM_INFO_RECORD Record;
    MemZero(&Record, sizeof(Record));
    // A slot counts as occupied when it answers and reports a size other than 0.
    if (EFI_ERROR(Dimms->GetSlot(Slot, &Record)) || Record.SizeMb == 0) continue;
    // Finds the end of what is written so far and appends there with the room that remains. The
    // first name has no comma: A2 and B2 give "DIMM_A2, DIMM_B2".
    UINTN Length = WideStrLen(Out);
    FormatWideString(Out + Length, SYSTEM_INFO_TEXT_CHARS - Length, Used == 0 ? u"%s" : u", %s", kDimmSlotNames[Slot]);
    Used++;
  }
  if (Used == 0) {
    FreePoolAndClear(Text);
    return EFI_NOT_FOUND;
  }
  return EFI_SUCCESS;
}

// May be called again: the array is reused and each value goes back to N/A first, so a drive that
// is gone does not stay listed.
EFI_STATUS BuildDriveSlotTable() {
  if (gDriveSlots == nullptr) {
    gDriveSlots = static_cast<DRIVE_SLOT*>(PoolAllocZeroed(sizeof(DRIVE_SLOT) * SYSTEM_INFO_DRIVE_SLOTS));
    if (gDriveSlots == nullptr) return EFI_OUT_OF_RESOURCES;
  }
  for (UINTN i = 0; i < SYSTEM_INFO_DRIVE_SLOTS; ++i) {
    DRIVE_SLOT& S = gDriveSlots[i];
    // Slots 0 to 5 become SATA6G_1 to SATA6G_6. From 6 on the number restarts, so 6 - 5 makes slot
    // 6 M.2_1 and slot 7 M.2_2, which is what DriveSlotFor relies on.
    if (i < 6) {
      FormatWideString(S.Name, SYSTEM_INFO_DRIVE_NAME_CHARS, u"%sSATA6G_%lu: ", kNameColour, (UINT64)(i + 1));
    } else {
      FormatWideString(S.Name, SYSTEM_INFO_DRIVE_NAME_CHARS, u"%sM.2_%lu: ", kNameColour, (UINT64)(i - 5));
    }
    FormatWideString(S.Value, SYSTEM_INFO_DRIVE_VALUE_CHARS, u"%sN/A", kValueColour);
  }
  // Must follow the loop, which would otherwise overwrite the drives found with N/A.
  DiscoverDrives();
  return EFI_SUCCESS;
}

namespace {

// The drive's IDENTIFY data in a pool buffer (*Size bytes); a provider
// that asks for more than 512 bytes gets what it asks, up to 64 KiB.
VOID* ReadIdentify(EFI_DISK_INFO_PROTOCOL* Info, UINT32* Size) {
  constexpr UINT32 kLargest = 64 * 1024;
  UINT32 Want = 512;
  // Two tries: 512 bytes first, then the size the provider asked for, such as 4096. The caller
  // frees the buffer that is returned.
  for (int Attempt = 0; Attempt < 2; ++Attempt) {
    VOID* Buffer = PoolAllocZeroed(Want);
    if (Buffer == nullptr) return nullptr;
    UINT32 Got = Want;
    const EFI_STATUS Status = Info->Identify(Info, Buffer, &Got);
    // A success that reports more bytes than the buffer has is not believed, since callers would
    // read past its end.
    if (!EFI_ERROR(Status) && Got <= Want) {
      *Size = Got;
      return Buffer;
    }
    FreePoolAndClear(&Buffer);
    // Another try makes sense just when the buffer was too small and a larger size was named;
    // anything else would fail in the same way again.
    if (Status != EFI_BUFFER_TOO_SMALL || Got <= Want || Got > kLargest) return nullptr;
    Want = Got;
  }
  return nullptr;
}

// An NVMe drive's Identify Controller data: the model is bytes 24-63 as
// they stand and the capacity the NVM capacity at byte 280 (its low 64 bits;
// a larger one is held at the largest value).
VOID SetDriveSlotFromNvmeIdentify(UINTN Slot, const UINT8* Data, UINT32 Size) {
  // The capacity field takes 16 bytes from 280, so byte 295 is the last one read and 296 bytes are
  // needed.
  if (Size < 296 || Slot >= SYSTEM_INFO_DRIVE_SLOTS || gDriveSlots == nullptr) return;
  CHAR8 Model[41];
  for (UINTN i = 0; i < 40; ++i) Model[i] = (CHAR8)Data[24 + i];
  Model[40] = 0;
  // The field is padded, so spaces and zeros are removed from its end until a real character is
  // met. A model of nothing but padding becomes empty.
  for (INTN i = 39; i >= 0 && (Model[i] == ' ' || Model[i] == 0); --i) Model[i] = 0;
  UINT64 Bytes = 0, High = 0;
  // Both halves of the capacity are walked together. The low one is assembled low byte first,
  // while of the high one it matters just whether any bit is set.
  for (UINTN i = 0; i < 8; ++i) {
    Bytes |= (UINT64)Data[280 + i] << (8 * i);
    High |= Data[288 + i];
  }
  if (High != 0) Bytes = ~0ULL;
  // Decimal gigabytes with one digit, cut and not rounded: 500107862016 bytes give "500.1GB".
  FormatWideString(gDriveSlots[Slot].Value, SYSTEM_INFO_DRIVE_VALUE_CHARS, u"%s%a (%lu.%luGB)", kValueColour, Model,
                   Bytes / 1000000000ULL, (Bytes % 1000000000ULL) / 100000000ULL);
}

BOOLEAN SameGuid(const EFI_GUID& A, const EFI_GUID& B) { return MemCompare(&A, &B, sizeof(EFI_GUID)) == 0; }

// The three controllers whose drives have slots.
enum STORAGE_CONTROLLER { NotAStorageController, ProcessorSata, DieStorage, ChipsetSata };

// Device and function are fixed for two of the controllers, but the bus numbers come from the
// caller, because firmware assigns them. The third is compared with the whole address found for
// the die's device.
STORAGE_CONTROLLER ControllerAt(UINTN Bus, UINTN Dev, UINTN Fn, UINT8 ProcessorBus, const DIE_DEVICE_ADDRESS& Die,
                                UINT8 ChipsetBus) {
  if (Bus == ProcessorBus && Dev == 0 && Fn == 2) return ProcessorSata;
  if (Bus == Die.Bus && Dev == Die.Device && Fn == Die.Function) return DieStorage;
  if (Bus == ChipsetBus && Dev == 0 && Fn == 1) return ChipsetSata;
  return NotAStorageController;
}

// The slot of the drive on port (Channel, Device) of a controller;
// SYSTEM_INFO_DRIVE_SLOTS for none.
UINTN DriveSlotFor(STORAGE_CONTROLLER Controller, UINT32 Channel, UINT32 Device) {
  switch (Controller) {
    // Channel 4 is slot 6, the first M.2 entry; on the other channels the device number is the
    // slot. The result may be beyond the table, which the caller has to check.
    case ProcessorSata: return Channel == 4 ? 6 : Device;
    case DieStorage: return Channel == 0 ? 7 : SYSTEM_INFO_DRIVE_SLOTS;
    case ChipsetSata: return Channel;
    default: return SYSTEM_INFO_DRIVE_SLOTS;
  }
}

}  // namespace

VOID DiscoverDrives() {
  // This and the other early returns leave the table as it is, so slots keep their N/A.
  if (gDriveSlots == nullptr || gBS == nullptr) return;
  // Reads the bus behind a bridge, since that number can differ from machine to machine.
  const UINT8 ProcessorBus = PciBridgeSecondaryBus(0, 8, 1);
  DIE_DEVICE_ADDRESS Die = {0, 0, 0, 0};
  if (EFI_ERROR(LocateDieDeviceAddress(&Die))) return;
  const UINT8 ChipsetBus = PciBridgeSecondaryBus(0, 1, 1);
  EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL* Root = Locate<EFI_PCI_ROOT_BRIDGE_IO_PROTOCOL>(gEfiPciRootBridgeIoProtocolGuid);
  if (Root == nullptr || Root->Pci.Read == nullptr) return;
  UINTN Count = 0;
  EFI_HANDLE* Handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, GuidPtr(gEfiDiskInfoProtocolGuid), nullptr, &Count, &Handles))) {
    return;
  }
  for (UINTN i = 0; i < Count; ++i) {
    EFI_DEVICE_PATH_PROTOCOL* Path = nullptr;
    EFI_DISK_INFO_PROTOCOL* Info = nullptr;
    EFI_HANDLE PciHandle = nullptr;
    EFI_PCI_IO_PROTOCOL* PciIo = nullptr;
    // The order counts, as each call needs the result of an earlier one. LocateDevicePath finds
    // the closest device above the disk that has PCI I/O and moves Path past it, so Path no longer
    // describes the disk afterwards.
    if (EFI_ERROR(gBS->HandleProtocol(Handles[i], GuidPtr(gEfiDevicePathProtocolGuid), (VOID**)&Path)) ||
        EFI_ERROR(gBS->HandleProtocol(Handles[i], GuidPtr(gEfiDiskInfoProtocolGuid), (VOID**)&Info)) ||
        Path == nullptr || Info == nullptr ||
        EFI_ERROR(gBS->LocateDevicePath(GuidPtr(gEfiPciIoProtocolGuid), &Path, &PciHandle)) ||
        EFI_ERROR(gBS->HandleProtocol(PciHandle, GuidPtr(gEfiPciIoProtocolGuid), (VOID**)&PciIo)) ||
        PciIo == nullptr || PciIo->GetLocation == nullptr) {
      continue;
    }
    UINTN Segment = 0, Bus = 0, Dev = 0, Fn = 0;
    if (EFI_ERROR(PciIo->GetLocation(PciIo, &Segment, &Bus, &Dev, &Fn))) continue;
    const STORAGE_CONTROLLER Controller = ControllerAt(Bus, Dev, Fn, ProcessorBus, Die, ChipsetBus);
    if (Controller == NotAStorageController) continue;
    UINT8 SubClass = 0xFF;
    // Offset 0x0A of the PCI header is the subclass byte, and 1 stands for IDE.
    if (EFI_ERROR(Root->Pci.Read(Root, EfiPciWidthUint8, EFI_PCI_ADDRESS(Bus, Dev, Fn, 0x0A), 1, &SubClass)) ||
        SubClass == 1) {
      continue;  // an IDE-mode controller has no slot
    }
    UINT32 Channel = 0, Device = 0;
    if (Info->WhichIde == nullptr || EFI_ERROR(Info->WhichIde(Info, &Channel, &Device))) continue;
    const UINTN Slot = DriveSlotFor(Controller, Channel, Device);
    // Both are checked before any memory is taken; ReadIdentify calls Identify without looking
    // whether it is null.
    if (Slot >= SYSTEM_INFO_DRIVE_SLOTS || Info->Identify == nullptr) continue;
    UINT32 Size = 0;
    VOID* Data = ReadIdentify(Info, &Size);
    if (Data == nullptr) continue;
    // The interface GUID tells the layout of the data: bytes for NVMe, 16-bit words for the
    // others, hence the halved size.
    if (SameGuid(Info->Interface, gEfiDiskInfoNvmeInterfaceGuid)) {
      SetDriveSlotFromNvmeIdentify(Slot, static_cast<const UINT8*>(Data), Size);
    } else {
      SetDriveSlotFromIdentify(Slot, static_cast<const UINT16*>(Data), Size / 2);
    }
    FreePoolAndClear(&Data);
  }
  gBS->FreePool(Handles);
}

EFI_STATUS SetDriveSlotFromIdentify(UINTN Slot, const UINT16* Id, UINTN WordCount) {
  // 256 words are the 512 bytes of a full IDENTIFY block; a shorter one is refused before any
  // field is read.
  if (Slot >= SYSTEM_INFO_DRIVE_SLOTS || Id == nullptr || WordCount < 256) return EFI_INVALID_PARAMETER;
  if (gDriveSlots == nullptr) return EFI_NOT_READY;
  // Words 27-46: the model, two characters a word, high byte first.
  CHAR8 Model[41];
  for (UINTN w = 0; w < 20; ++w) {
    Model[2 * w] = (CHAR8)(Id[27 + w] >> 8);
    Model[2 * w + 1] = (CHAR8)(Id[27 + w] & 0xFF);
  }
  Model[40] = 0;
  for (INTN i = 39; i >= 0 && (Model[i] == ' ' || Model[i] == 0); --i) Model[i] = 0;
  CHAR16* Out = gDriveSlots[Slot].Value;
  // Bit 15 of word 0 marks a packet device, such as an optical drive. It gets its name alone, with
  // no capacity.
  if ((Id[0] & 0x8000) != 0) {
    FormatWideString(Out, SYSTEM_INFO_DRIVE_VALUE_CHARS, u"%s%a ATAPI", kValueColour, Model);
    return EFI_SUCCESS;
  }
  UINT64 Sectors = 0;
  // Bit 10 of word 83 announces 48-bit addressing, and the sector count is then in words 100 to
  // 103. Older drives have it in words 60 and 61, which cannot count beyond 32 bits.
  if ((Id[83] & (1u << 10)) != 0) {
    Sectors = (UINT64)Id[100] | ((UINT64)Id[101] << 16) | ((UINT64)Id[102] << 32) | ((UINT64)Id[103] << 48);
  } else {
    Sectors = (UINT64)Id[60] | ((UINT64)Id[61] << 16);
  }
  UINT64 SectorSize = 512;
  // Word 106 counts when its top bits are 01, and bit 12 then says that sectors are larger than
  // 512 bytes. Words 117 and 118 give the size in words, so 2048 means 4096 bytes.
  if ((Id[106] & 0xC000) == 0x4000 && (Id[106] & (1u << 12)) != 0) {
    SectorSize = ((UINT64)Id[117] | ((UINT64)Id[118] << 16)) * 2;
  }
  // A product past 64 bits is held at the largest value.
  const UINT64 Bytes = (SectorSize != 0 && Sectors > ~0ULL / SectorSize) ? ~0ULL : Sectors * SectorSize;
  FormatWideString(Out, SYSTEM_INFO_DRIVE_VALUE_CHARS, u"%s%a (%lu.%luGB)", kValueColour, Model,
                   Bytes / 1000000000ULL, (Bytes % 1000000000ULL) / 100000000ULL);
  return EFI_SUCCESS;
}

// Buffer must have room for SYSTEM_INFO_DRIVE_TEXT_CHARS characters. A slot that does not exist,
// or a table not built yet, gives an empty string.
VOID DriveSlotText(UINTN Slot, CHAR16* Buffer) {
  if (Buffer == nullptr) return;
  if (Slot >= SYSTEM_INFO_DRIVE_SLOTS || gDriveSlots == nullptr) {
    Buffer[0] = 0;
    return;
  }
  FormatWideString(Buffer, SYSTEM_INFO_DRIVE_TEXT_CHARS, u"%s%s", gDriveSlots[Slot].Name, gDriveSlots[Slot].Value);
}

// Hands out the stored byte without a range check. On an error neither output is written.
EFI_STATUS GetTuningMode(UINT8* Mode, UINT8* Count) {
  if (Mode == nullptr || Count == nullptr) return EFI_INVALID_PARAMETER;
  const UINT8* Setup = FindSetup(kSetupTuningModeOffset + 1);
  if (Setup == nullptr) return EFI_NOT_FOUND;
  *Mode = Setup[kSetupTuningModeOffset];
  *Count = TUNING_MODE_COUNT;
  return EFI_SUCCESS;
}

VOID ApplyTuningMode(UINT8 Mode) {
  // Custom has no settings of its own, so the two bytes stay as they are.
  if (Mode >= TUNING_MODE_CUSTOM) return;
  UINT8* Oc = FindOcSettings();
  if (Oc == nullptr) return;
  // Mode 0 sets byte 60, mode 2 sets byte 54 and mode 1 clears both, so the two are never set
  // together here.
  Oc[kOcByte60] = Mode == 0 ? 1 : 0;
  Oc[kOcByte54] = Mode == 2 ? 1 : 0;
  // Records the bytes just written. Without this SyncTuningMode would take them for a change made
  // elsewhere and switch the mode to custom.
  RememberTuningMode();
  if (Mode == 0) ReportStatusCodeValue(kStatusCodeProgress, 0x0302908E);
  if (Mode == 2) ReportStatusCodeValue(kStatusCodeProgress, 0x0302908D);
}

VOID SetTuningMode(UINT8 Mode) {
  UINT8* Setup = FindSetup(kSetupTuningModeOffset + 1);
  // Choosing the current mode again does nothing, so it does not ask for a reset either.
  if (Setup == nullptr || Setup[kSetupTuningModeOffset] == Mode) return;
  Setup[kSetupTuningModeOffset] = Mode;
  ApplyTuningMode(Mode);
  // Reached for every real change of the mode, even when the second variable was not found and
  // ApplyTuningMode had no effect.
  gResetOnExit = TRUE;
}

// Makes the current two bytes the ones SyncTuningMode compares with; without the variable the
// older ones stay.
VOID RememberTuningMode() {
  const UINT8* Oc = FindOcSettings();
  if (Oc == nullptr) return;
  gRememberedOc60 = Oc[kOcByte60];
  gRememberedOc54 = Oc[kOcByte54];
}

VOID SyncTuningMode() {
  const UINT8* Oc = FindOcSettings();
  UINT8* Setup = FindSetup(kSetupTuningModeOffset + 1);
  if (Oc == nullptr || Setup == nullptr) return;
  // On the first call the present bytes become the reference, so a difference can show on a later
  // call at the earliest.
  if (gRememberedOc60 == 0xFF) gRememberedOc60 = Oc[kOcByte60];
  if (gRememberedOc54 == 0xFF) gRememberedOc54 = Oc[kOcByte54];
  // The remembered bytes are not updated here, so the mode is set to custom on each call until the
  // bytes match again or RememberTuningMode is called.
  if (Oc[kOcByte60] != gRememberedOc60 || Oc[kOcByte54] != gRememberedOc54) {
    Setup[kSetupTuningModeOffset] = TUNING_MODE_CUSTOM;
  }
}

namespace {

constexpr UINT8 kSmnIndexRegister = 0xB8;
constexpr UINT8 kSmnDataRegister = 0xBC;

// A register of a die's system-management network, through the index/data
// pair of its root complex (die 0 on bus 0, die 1 on bus 0x40).
UINT32 ReadSmn(UINTN Die, UINT32 Address) {
  const UINT8 Bus = Die == 0 ? 0 : 0x40;
  // The address has to be written first, as the data register shows whatever the index register
  // selects at that moment.
  PciExpressWrite32(Bus, 0, 0, kSmnIndexRegister, Address);
  return PciExpressRead32(Bus, 0, 0, kSmnDataRegister);
}

// Package type 1: a channel has memory when one of the two base registers
// of the fabric instance selected for it is not 0.
BOOLEAN FabricInstanceHasMemory(UINT32 Instance) {
  const UINT32 Select = PciExpressRead32(0, 0x18, 1, 0x10C);
  // Replaces the low three bits and keeps the others: 0x35 with instance 1 becomes 0x31. The reads
  // below depend on this selection, so it has to come before them.
  PciExpressWrite32(0, 0x18, 1, 0x10C, (Select & ~7u) | (Instance & 7u));
  return PciExpressRead32(0, 0x18, 2, 0x40) != 0 || PciExpressRead32(0, 0x18, 2, 0x48) != 0;
}

// First is included and End is not, so two neighbouring ranges can share a border.
BOOLEAN InDramTimingTable(UINT16 PromptId, UINTN First, UINTN End) {
  for (UINTN i = First; i < End; ++i) {
    if (kDramTimingTable[i].PromptId == PromptId) return TRUE;
  }
  return FALSE;
}

const VOLTAGE_ROW* FindVoltageRow(UINT16 PromptId) {
  for (const VOLTAGE_ROW& Row : kVoltageTable) {
    // Stops before the end row is compared, so a prompt id of 0 finds nothing.
    if (Row.PromptId == 0) break;
    if (Row.PromptId == PromptId) return &Row;
  }
  return nullptr;
}

}  // namespace

// Gives 1 when the question has a live readout and 0 otherwise. Kind may be null and is written
// just along with a 1. Each call also refreshes the channel flags for the package types handled
// here.
UINTN QueryQuestionLevel(UINT16 PromptId, UINT8* Kind) {
  UINT8 PackageType = 0;
  QueryCpuPackageInfo(&PackageType, nullptr, nullptr);
  UINTN Live = 0;
  if (PackageType == 1) {
    // This type fills the first two flags alone; clearing keeps older values out of the two of die
    // 1.
    MemZero(gChannelPresent, sizeof(gChannelPresent));
    gChannelPresent[0] = FabricInstanceHasMemory(0) ? 1 : 0;
    gChannelPresent[1] = FabricInstanceHasMemory(1) ? 1 : 0;
    // The two key lists of this package type.
    if (InDramTimingTable(PromptId, 0, kPackageOnePrimaryKeys) ||
        InDramTimingTable(PromptId, kPackageOnePrimaryKeys, kPackageOneKeyCount)) {
      if (Kind != nullptr) *Kind = READOUT_KIND_DRAM_TIMING;
      Live = 1;
    }
  } else if (PackageType == 2 || PackageType == 5) {
    for (UINTN Die = 0; Die < 2; ++Die) {
      // The top bit of the presence register says whether the channel is in use. The index is die
      // x 2 plus channel, so die 1 channel B is 3, the number QuestionReadoutText takes as its
      // Type.
      gChannelPresent[Die * 2] = (ReadSmn(Die, kChannelABlock + kChannelPresence) & 0x80000000u) != 0 ? 1 : 0;
      gChannelPresent[Die * 2 + 1] = (ReadSmn(Die, kChannelBBlock + kChannelPresence) & 0x80000000u) != 0 ? 1 : 0;
    }
    if (InDramTimingTable(PromptId, 0, sizeof(kDramTimingTable) / sizeof(kDramTimingTable[0]))) {
      if (Kind != nullptr) *Kind = READOUT_KIND_DRAM_TIMING;
      Live = 1;
    }
  }
  // Done for every package type, because voltages come from reader protocols and not from the
  // memory controller.
  if (FindVoltageRow(PromptId) != nullptr) {
    if (Kind != nullptr) *Kind = READOUT_KIND_VOLTAGE;
    Live = 1;
  }
  return Live;
}

// Types 0 to 3 pick a memory channel and 255 a voltage. Wherever the function returns early after
// this allocation, or the type is another one, the text is an empty string and not null.
VOID QuestionReadoutText(UINT16 PromptId, UINT8 Type, CHAR16** Text) {
  if (Text == nullptr) return;
  CHAR16* Out = NewText(Text);
  if (Out == nullptr) return;
  if (Type < 4) {
    UINT8 PackageType = 0;
    QueryCpuPackageInfo(&PackageType, nullptr, nullptr);
    // Package type 1 has timing questions as well, but no value is read for it here, so its text
    // stays empty.
    if (PackageType != 2 && PackageType != 5) return;
    const DRAM_TIMING_ROW* Row = nullptr;
    for (const DRAM_TIMING_ROW& R : kDramTimingTable) {
      if (R.PromptId == PromptId) Row = &R;  // the last match wins
    }
    // The flag was set by QueryQuestionLevel; without an earlier call it is 0 and the text stays
    // empty.
    if (Row == nullptr || gChannelPresent[Type] == 0) return;
    // An even type is channel A, an odd one channel B, and half the type is the die: 3 reads
    // channel B of die 1.
    const UINT32 Block = (Type % 2 == 0) ? kChannelABlock : kChannelBBlock;
    const UINT32 Data = ReadSmn(Type / 2, Row->Offset + Block);
    // With 0x0E0E2010 at offset 0x200, tRAS is (Data >> 8) & 0x7F, so 32, and tCL is Data & 0x3F,
    // so 16. The test of the shift avoids one of 32 or more, which is undefined for a 32-bit
    // number.
    const UINT32 Value = Row->Shift < 32 ? (Data >> Row->Shift) & Row->Mask : 0;
    FormatWideString(Out, SYSTEM_INFO_TEXT_CHARS, u"%5u", Value);
  } else if (Type == 4) {
    FormatWideString(Out, SYSTEM_INFO_TEXT_CHARS, u"%3d", 0);
  } else if (Type == 255) {
    const VOLTAGE_ROW* Row = FindVoltageRow(PromptId);
    // An id without a row and a reader that fails both end up as "0.000V".
    const UINT64 Mv = Row == nullptr ? 0 : ReaderMillivolts(Row->Reader);
    FormatVolts(Out, SYSTEM_INFO_TEXT_CHARS, Mv, u"V");
  }
}

UINT16 VoltageRowStringId(UINT16 PromptId) {
  const VOLTAGE_ROW* Row = FindVoltageRow(PromptId);
  // 0 stands for a prompt that has no voltage row.
  return Row == nullptr ? 0 : Row->StringId;
}

BOOLEAN SetupFlagIsClear() {
  const UINT8* Setup = FindSetup(kSetupFlagOffset + 1);
  // A variable that is missing or too short gives FALSE, so TRUE means that the byte was really
  // read and is 0.
  return Setup != nullptr && Setup[kSetupFlagOffset] == 0;
}
