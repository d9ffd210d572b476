// Programming one fan from a template row: which register sequence of the
// fan hardware a profile's curve takes, and the fan-off, drive and enable
// bits that follow for the hardware monitor's fans.
#pragma once

#include "tools/zfan/zfan_fan_table.h"

// Programs the fan of Layout from Row with Profile (0-4; others program
// nothing). FanOff is the fan-off choice to program (0 or 1); Mode the
// applied drive (0 DC, 1 PWM, 2 PWM only), which the hardware-monitor fans
// use for their drive and fan-off bits.
VOID ZfanProgramFan(const ZFAN_FAN_LAYOUT& Layout, const ZFAN_FAN_RECORD& Row, UINT32 Profile, UINT8 FanOff,
                    UINT32 Mode);

// The three cases, for the fans each serves.
VOID ZfanProgramChannel(const ZFAN_FAN_RECORD& Row, UINT32 Profile, UINT8 FanOff, UINT8 Channel);
VOID ZfanProgramExtFan(const ZFAN_FAN_RECORD& Row, UINT32 Profile, UINT8 FanOff, UINT32 Mode, UINT8 Index);
VOID ZfanProgramM2Fan(const ZFAN_FAN_RECORD& Row, UINT32 Profile, UINT8 FanOff, UINT32 Mode);
