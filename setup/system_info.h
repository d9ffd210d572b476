// The board's live information for the graphical setup: clocks, memory,
// DIMM slots, drives, voltages, temperatures, fans and pump flow, the
// tuning mode with its link to the overclocking settings, voltage readouts
// beside setup questions and the "Setup" flag of the frame.
//
// Users call through the entry-point variables, so a board can put its
// own provider in their place. Every text is UTF-16 in a fresh pool buffer
// of SYSTEM_INFO_TEXT_CHARS characters (terminator included): a longer text
// is cut there. Texts a provider hands over are bounded and terminated
// before they are formatted or copied, and are never used as a format.
#pragma once

#include "uefi/uefi_base.h"

constexpr UINTN SYSTEM_INFO_TEXT_CHARS = 81;
constexpr UINTN SYSTEM_INFO_DRIVE_SLOTS = 8;
constexpr UINTN SYSTEM_INFO_DIMM_SLOTS = 8;
// Characters the buffer of DriveSlotText must hold.
constexpr UINTN SYSTEM_INFO_DRIVE_TEXT_CHARS = 168;
constexpr UINTN SYSTEM_INFO_DRIVE_NAME_CHARS = 40;
constexpr UINTN SYSTEM_INFO_DRIVE_VALUE_CHARS = 128;

// Value ids of SystemInfoValue.
constexpr UINTN SYSINFO_VALUE_CPU_MHZ = 0;
constexpr UINTN SYSINFO_VALUE_REFERENCE_CLOCK = 1;
constexpr UINTN SYSINFO_VALUE_MULTIPLIER = 2;
constexpr UINTN SYSINFO_VALUE_CPU_CORE_MV = 3;
constexpr UINTN SYSINFO_VALUE_CPU_TEMPERATURE = 4;
constexpr UINTN SYSINFO_VALUE_BOARD_TEMPERATURE = 5;
constexpr UINTN SYSINFO_VALUE_MEMORY_MHZ = 7;
constexpr UINTN SYSINFO_VALUE_DRAM_MV = 8;
constexpr UINTN SYSINFO_VALUE_DRAM_TERM_MV = 9;
constexpr UINTN SYSINFO_VALUE_MEMORY_MB = 10;
constexpr UINTN SYSINFO_VALUE_12V = 11;
constexpr UINTN SYSINFO_VALUE_5V = 12;
constexpr UINTN SYSINFO_VALUE_3V3 = 13;
constexpr UINTN SYSINFO_VALUE_FIRST_FAN = 14;

// Text ids of QuerySystemInfo.
constexpr UINTN SYSINFO_TEXT_BIOS = 0;
constexpr UINTN SYSINFO_TEXT_CPU_NAME = 1;
constexpr UINTN SYSINFO_TEXT_CPU_MHZ = 2;
constexpr UINTN SYSINFO_TEXT_REFERENCE_CLOCK = 3;
constexpr UINTN SYSINFO_TEXT_MULTIPLIER = 4;
constexpr UINTN SYSINFO_TEXT_CPU_CORE_VOLTAGE = 5;
constexpr UINTN SYSINFO_TEXT_CPU_TEMPERATURE = 6;
constexpr UINTN SYSINFO_TEXT_BOARD_TEMPERATURE = 7;
constexpr UINTN SYSINFO_TEXT_MEMORY = 8;
constexpr UINTN SYSINFO_TEXT_MEMORY_MHZ = 9;
constexpr UINTN SYSINFO_TEXT_DRAM_VOLTAGE = 10;
constexpr UINTN SYSINFO_TEXT_DRAM_TERM_VOLTAGE = 11;
constexpr UINTN SYSINFO_TEXT_MEMORY_MB = 12;
constexpr UINTN SYSINFO_TEXT_3V3 = 13;
constexpr UINTN SYSINFO_TEXT_5V = 14;
constexpr UINTN SYSINFO_TEXT_12V = 15;
constexpr UINTN SYSINFO_TEXT_FIRST_FAN = 16;
constexpr UINTN SYSINFO_FAN_COUNT = 20;

// Tuning modes ("Setup" byte 645); 3 is the custom mode.
constexpr UINT8 TUNING_MODE_CUSTOM = 3;
constexpr UINT8 TUNING_MODE_COUNT = 4;

// Readout kinds of QueryQuestionLevel.
constexpr UINT8 READOUT_KIND_DRAM_TIMING = 3;
constexpr UINT8 READOUT_KIND_VOLTAGE = 0xFF;

// The overclocking settings the tuning modes set.
inline constexpr EFI_GUID gOcSettingsVariableGuid = {
    0xC05FBA7D, 0x7A92, 0x49E0, {0xBC, 0xEE, 0x23, 0x3B, 0x14, 0xDC, 0xA8, 0x03}};
inline constexpr CHAR16 kOcSettingsVariableName[] = u"VARSTORE_OCMR_SETTINGS_NAME";
inline constexpr EFI_GUID gMemoryProfileProtocolGuid = {
    0x20E28787, 0xDF32, 0x4BDA, {0xB7, 0xE7, 0xCB, 0xBD, 0xA3, 0x37, 0x1E, 0xF8}};

typedef EFI_STATUS (*SYSTEM_INFO_VALUE)(UINTN Id, UINT64* Value);
typedef EFI_STATUS (*DIMM_SLOT_TEXT)(UINTN Slot, CHAR16** Text);
typedef UINTN (*QUERY_SYSTEM_INFO)(UINTN Id, CHAR16** Text, UINT64* Value);
typedef EFI_STATUS (*GET_TUNING_MODE)(UINT8* Mode, UINT8* Count);
typedef VOID (*SET_TUNING_MODE)(UINT8 Mode);
typedef VOID (*DRIVE_SLOT_TEXT)(UINTN Slot, CHAR16* Buffer);
typedef UINTN (*QUERY_QUESTION_LEVEL)(UINT16 PromptId, UINT8* Kind);
typedef VOID (*QUESTION_READOUT_TEXT)(UINT16 PromptId, UINT8 Type, CHAR16** Text);

// The entry points (initialised to the routines below).
extern SYSTEM_INFO_VALUE gSystemInfoValue;
extern DIMM_SLOT_TEXT gDimmSlotText;
extern QUERY_SYSTEM_INFO gQuerySystemInfo;
extern GET_TUNING_MODE gGetTuningMode;
extern SET_TUNING_MODE gSetTuningMode;
extern DRIVE_SLOT_TEXT gDriveSlotText;
extern QUERY_QUESTION_LEVEL gQueryQuestionLevel;
extern QUESTION_READOUT_TEXT gQuestionReadoutText;
// Row counts of the hardware-monitor panel's three groups.
extern UINTN gMonitorProcessorRows;
extern UINTN gMonitorMemoryRows;
extern UINTN gMonitorVoltageRows;

// At Advanced-mode entry: finds the setup extension and the memory-profile
// provider, rebuilds the fan records, builds the drive slot table and
// caches the reference clock and multiplier.
VOID SystemInfoInit();
// Frees the drive slot table and forgets the cached multiplier and the
// remembered overclocking pair (end of the driver, or a fresh platform).
VOID SystemInfoReset();

// The value of Id in *Value (0 when its provider is missing); always
// EFI_SUCCESS. Id 0 leaves *Value as it was until the multiplier is cached.
EFI_STATUS SystemInfoValue(UINTN Id, UINT64* Value);
// Replaces *Text (the old text is freed) by the display text of Id and
// returns 0. Without "Setup" or "Zfan" *Text is left as it was; an unknown
// id gives no text. For the fan ids *Value receives the raw reading.
UINTN QuerySystemInfo(UINTN Id, CHAR16** Text, UINT64* Value);
// Builds *Text for DIMM slot Slot once; an existing text is kept.
EFI_STATUS DimmSlotText(UINTN Slot, CHAR16** Text);
// The names of the slots that hold a module ("DIMM_A2, DIMM_B2") in a new
// *Text (the old one freed). EFI_NOT_FOUND, and no text, without the
// provider or when every slot is empty.
EFI_STATUS OccupiedDimmSlotsText(CHAR16** Text);
// The drive slot's name and value into Buffer (SYSTEM_INFO_DRIVE_TEXT_CHARS).
VOID DriveSlotText(UINTN Slot, CHAR16* Buffer);

// The drive slot table (allocated once): every slot "N/A", then the drives
// DiscoverDrives finds.
EFI_STATUS BuildDriveSlotTable();
// Fills the slots of the drives behind the board's three storage
// controllers: the processor's SATA controller (function 2 of device 0
// behind the bridge at 00:08.1: port 4 is M.2_1, other ports by their
// device number), the second die's storage device (its port 0 is M.2_2) and
// the chipset's SATA controller (function 1 of device 0 behind the bridge
// at 00:01.1: SATA6G_1 to SATA6G_6 by port). Drives of an IDE-mode
// controller, drives whose port is unknown and slots past 7 are left out;
// NVMe drives are read in the NVMe identify layout.
VOID DiscoverDrives();
// Sets the value part of drive slot Slot from the drive's IDENTIFY data
// (WordCount 16-bit words; fewer than 256 words are refused).
EFI_STATUS SetDriveSlotFromIdentify(UINTN Slot, const UINT16* Identify, UINTN WordCount);

EFI_STATUS GetTuningMode(UINT8* Mode, UINT8* Count);
VOID SetTuningMode(UINT8 Mode);
VOID ApplyTuningMode(UINT8 Mode);
VOID RememberTuningMode();
VOID SyncTuningMode();

// 1 when the question with PromptId has live readouts: *Kind 3 for a DRAM
// timing (one readout per memory channel), 0xFF for a voltage. Refreshes
// which memory channels are present.
UINTN QueryQuestionLevel(UINT16 PromptId, UINT8* Kind);
// The readout of type Type (0-3 the DRAM timing of that channel, 4 "  0",
// 255 the question's voltage) in a new *Text.
VOID QuestionReadoutText(UINT16 PromptId, UINT8 Type, CHAR16** Text);
// The string (engine package) naming the rail of a voltage question; 0
// when PromptId is not one.
UINT16 VoltageRowStringId(UINT16 PromptId);

// The rails' names in the engine's string package.
constexpr UINT16 VOLTAGE_STRING_SOC = 0x0300;
constexpr UINT16 VOLTAGE_STRING_VDDP = 0x0301;
constexpr UINT16 VOLTAGE_STRING_DRAM = 0x0302;
constexpr UINT16 VOLTAGE_STRING_DRAM_TERMINATION = 0x0303;
constexpr UINT16 VOLTAGE_STRING_VDDG = 0x0304;
constexpr UINT16 VOLTAGE_STRING_STANDBY = 0x0305;

BOOLEAN SetupFlagIsClear();
