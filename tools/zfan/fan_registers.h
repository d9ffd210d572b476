// The register sequences that put a fan curve, a drive mode or full speed
// into the board's fan hardware: the six fan-controller channels, the
// hardware monitor's extension and M.2 channels, and the direct drive
// registers. Values are plain bytes (degrees Celsius, raw duty 0-255); no
// operation reports a result.
#pragma once

#include "uefi/protocol/fan_controller.h"
#include "uefi/protocol/hardware_monitor.h"

// The located services (null until found). The fan-controller pointer is
// set by ZfanApplyFanSettings, the hardware-monitor pointer by
// LocateHardwareMonitor; without them the operations that need them write
// nothing.
extern FAN_CONTROLLER_PROTOCOL* gZfanFanController;
extern HARDWARE_MONITOR_PROTOCOL* gZfanHardwareMonitor;

// Drive codes.
constexpr UINT8 FAN_DRIVE_PWM = 2;
constexpr UINT8 FAN_DRIVE_DC = 3;

// Fan-controller channels: 1 CPU FAN, 2-4 CHA1-3 FAN, 5 COV FAN, 6 W_PUMP+.
constexpr UINT8 FAN_CHANNEL_FIRST = 1;
constexpr UINT8 FAN_CHANNEL_LAST = 6;
// The bank 0 block of a channel (fan-off temperature at +0, start
// temperature +1, full-speed temperature +2, start duty +3, first slope
// +4), its bank 2 block and its control register; 0 for a channel out of
// range.
UINT8 FanChannelBank0Base(UINT8 Channel);
UINT8 FanChannelBank2Base(UINT8 Channel);
UINT8 FanChannelControlRegister(UINT8 Channel);
// B0+0 value that keeps a fan turning at any temperature.
constexpr UINT8 FAN_OFF_NEVER = 0x80;

// Hardware-monitor channels of the extension fans (10 + index) and of the
// M.2 FAN.
constexpr UINT8 HWM_FAN_BANK = 5;
constexpr UINT8 HWM_EXT_FAN_CHANNEL_FIRST = 10;
constexpr UINT8 HWM_M2_FAN_CHANNEL = 13;

// Direct registers: the header drive bits at these two 32-bit registers,
// the M.2 FAN's drive in bit 2 of the port.
constexpr UINT64 FAN_DRIVE_SELECT_REGISTER = 0xFEC30000;
constexpr UINT64 FAN_DRIVE_DC_REGISTER = 0xFEC30008;
constexpr UINT16 M2_FAN_DRIVE_PORT = 0x2A2;

// Locates HARDWARE_MONITOR_PROTOCOL into gZfanHardwareMonitor (cleared
// when it is absent).
// @retval EFI_SUCCESS  Found.
// @retval other        LocateProtocol's status.
EFI_STATUS LocateHardwareMonitor();

// The slope of a curve segment in duty steps per degree with three
// fraction bits, (rise / span) x 8 + ((rise x 1000 / span) mod 1000) / 125,
// capped at 0x7F; a span of 0 gives 0x7F. Rise and span are taken as
// unsigned 32-bit numbers, so a falling duty gives 0x7F.
UINT8 FanSlopeEighths(UINT32 Rise, UINT32 Span);

// Full duty, curve hardware off. Touches only B2+0x11, +0x15, +0x19, B0+0
// and B0+3.
VOID FanChannelFullSpeed(UINT8 Channel);
// The curve (t0, d0) to (t1, d1) to (t2, 255).
VOID FanChannelTwoSlope(UINT8 Channel, UINT8 T0, UINT8 T1, UINT8 T2, UINT8 D0, UINT8 D1);
// The curve (t0, d0) to (t1, 255).
VOID FanChannelOneSlope(UINT8 Channel, UINT8 T0, UINT8 T1, UINT8 D0);
// The curve through (t1, d1), (t2, d2) and (t3, d3); the caller writes the
// fan-off register afterwards.
VOID FanChannelManual(UINT8 Channel, UINT8 T1, UINT8 D1, UINT8 T2, UINT8 D2, UINT8 T3, UINT8 D3);

// The DC/PWM drive of header 0-4 (fan ids 14-18) in the direct registers;
// index 5 does nothing, any other index drives bit 3; codes other than 2
// and 3 do nothing.
VOID SetHeaderDriveMode(UINT8 Index, UINT8 Code);
// The drive of extension fan 0-2 in hardware-monitor register 0x80.
VOID SetExtFanDriveMode(UINT8 Index, UINT8 Code);
// The drive of the M.2 FAN: configuration function 7 and the port.
VOID SetM2FanDriveMode(UINT8 Code);

// Three points of a hardware-monitor channel.
VOID WriteExtFanCurve(UINT8 Index, UINT8 Ta, UINT8 Tb, UINT8 Tc, UINT8 Da, UINT8 Db, UINT8 Dc);
VOID WriteM2FanCurve(UINT8 Ta, UINT8 Tb, UINT8 Tc, UINT8 Da, UINT8 Db, UINT8 Dc);

// Writes 0 to bank 5 register 0xFF and Channel to register 0x43, which
// selects the channel for the registers that follow. Nothing without the
// hardware monitor.
VOID SelectHardwareMonitorChannel(UINT8 Channel);
