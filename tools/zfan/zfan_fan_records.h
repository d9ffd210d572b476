// The fan tuning's records: the live array of ZFAN_FAN_RECORDs published
// as ZFAN_FAN_RECORDS_PROTOCOL, rebuilt from the fan variables by a load,
// and one fan's settings applied to "Zfan" (in the engine's cache), to the
// records and to the fan hardware.
#pragma once

#include "uefi/protocol/zfan_fan_records.h"

// Slot fan id - 14; only the slots of the ten fans are ever written.
extern ZFAN_FAN_RECORD ZfanFanRecords[ZFAN_FAN_RECORD_SLOTS];

// Rebuilds the template rows and the live array from "Zfan", "ZfanConfig",
// "FanCalibrateData" and "SetupHWMFeatures", and installs
// ZFAN_FAN_RECORDS_PROTOCOL (the live array) on a new handle. A fan whose
// "Zfan" block the cached variable does not hold whole keeps its template
// rows (its drive detected as for control byte 1); curve temperatures
// computed from "ZfanConfig" stay within 0..100.
VOID ZfanLoadFanRecords();

// Stores one fan's settings in its "Zfan" block, in the records and in the
// hardware. Points (t0-t4 then d0-d4, degrees and raw duty) are read only
// for profile 3; without them profile 3 keeps the row's manual curve. Mode:
// 0 DC, 1 PWM, 2 PWM only. Nothing changes without
// SETUP_EXTENSION_PROTOCOL, without a whole "Zfan" block for the fan, or
// for an id that is no fan header.
VOID ZfanApplyFanSettings(UINT32 FanId, UINT32 Profile, const UINT32* Points, UINT32 Mode, UINT8 FanOff);

// Switches the header's drive (mode 1 PWM, otherwise DC) and replaces the
// live record by the template row of that mode. Other ids change nothing.
VOID ZfanSetFanMode(UINT32 FanId, UINT32 Mode);

// Handles on which the load installed the protocol (tests).
extern UINTN gZfanRecordsInstallCount;
