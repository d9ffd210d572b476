// Programming one fan from a template row: see zfan_fan_program.h.
#include "tools/zfan/zfan_fan_program.h"

#include "tools/zfan/fan_registers.h"

namespace {

constexpr UINT8 kHwmExtFanOffRegister = 0x86;
constexpr UINT8 kHwmM2FanOffRegister = 0x8A;
constexpr UINT8 kHwmFanEnableRegister = 0x69;
constexpr UINT8 kM2FanOffBit = 0x01;
constexpr UINT8 kM2EnableBit = 0x20;

// Keeps only the low eight bits, so callers pass temperatures and raw duties that are at most 255.
UINT8 Byte(UINT32 Value) { return static_cast<UINT8>(Value); }

// The three points a hardware-monitor channel takes for Profile: points 0-2
// of the profile's curve, points 1-3 of the manual curve. False for an
// unknown profile.
BOOLEAN MonitorPoints(const ZFAN_FAN_RECORD& Row, UINT32 Profile, UINT8 T[3], UINT8 D[3]) {
  const UINTN CurveIndex = ZfanCurveOfProfile(Profile);
  if (CurveIndex >= ZFAN_CURVE_COUNT) return FALSE;
  const ZFAN_CURVE& Curve = Row.Curves[CurveIndex];
  // Point 0 of a manual curve is only the row's minimum, so the three points that can be chosen
  // start at index 1.
  const UINTN First = Profile == ZFAN_PROFILE_MANUAL ? 1 : 0;
  for (UINTN i = 0; i < 3; ++i) {
    T[i] = Byte(Curve.Temperature[First + i]);
    D[i] = Byte(Curve.Duty[First + i]);
  }
  return TRUE;
}

// Reads, changes one bit and writes back, because the enable register holds the bits of several
// fans. It uses the monitor pointer unchecked, so callers test it for null first.
VOID HwmSetBit(UINT8 Register, UINT8 Bit, BOOLEAN Set) {
  UINT8 Value = 0;
  gZfanHardwareMonitor->Read(gZfanHardwareMonitor, HWM_FAN_BANK, Register, &Value);
  Value = Set ? static_cast<UINT8>(Value | Bit) : static_cast<UINT8>(Value & ~Bit);
  gZfanHardwareMonitor->Write(gZfanHardwareMonitor, HWM_FAN_BANK, Register, Value);
}

}  // namespace

VOID ZfanProgramChannel(const ZFAN_FAN_RECORD& Row, UINT32 Profile, UINT8 FanOff, UINT8 Channel) {
  // Full speed needs no curve and is handled before the curve lookup, which turns away unknown
  // profiles.
  if (Profile == ZFAN_PROFILE_FULL_SPEED) {
    FanChannelFullSpeed(Channel);
    return;
  }
  const UINTN CurveIndex = ZfanCurveOfProfile(Profile);
  if (CurveIndex >= ZFAN_CURVE_COUNT) return;
  const ZFAN_CURVE& C = Row.Curves[CurveIndex];
  const UINT32* T = C.Temperature;
  const UINT32* D = C.Duty;
  if (Profile == ZFAN_PROFILE_MANUAL) {
    FanChannelManual(Channel, Byte(T[1]), Byte(D[1]), Byte(T[2]), Byte(D[2]), Byte(T[3]), Byte(D[3]));
    // Fan-off starts below the first manual point, and channel 1 never gets it. The manual
    // sequence has already written this register, so this write has to follow it: for channel 2
    // with T[1] = 40 the register goes from 128 to 40.
    const UINT8 FanOffTemperature = (FanOff == 1 && Channel != 1) ? Byte(T[1]) : FAN_OFF_NEVER;
    if (gZfanFanController != nullptr) {
      gZfanFanController->WriteBank(gZfanFanController, 0, FanChannelBank0Base(Channel), FanOffTemperature);
    }
  } else if (Row.Mode == ZFAN_MODE_DC) {
    // The row's own Mode decides here, not the applied one: a DC row takes three temperatures and
    // two duties, other rows a single slope from points 0 and 1.
    FanChannelTwoSlope(Channel, Byte(T[0]), Byte(T[1]), Byte(T[2]), Byte(D[0]), Byte(D[1]));
  } else {
    FanChannelOneSlope(Channel, Byte(T[0]), Byte(T[1]), Byte(D[0]));
  }
}

VOID ZfanProgramExtFan(const ZFAN_FAN_RECORD& Row, UINT32 Profile, UINT8 FanOff, UINT32 Mode, UINT8 Index) {
  UINT8 T[3];
  UINT8 D[3];
  // Index and profile are checked before the hardware is touched, so a refused call leaves the
  // registers as they were.
  if (Index > 2 || !MonitorPoints(Row, Profile, T, D)) return;
  if (EFI_ERROR(LocateHardwareMonitor())) return;
  const UINT8 Channel = static_cast<UINT8>(HWM_EXT_FAN_CHANNEL_FIRST + Index);
  SelectHardwareMonitorChannel(Channel);
  WriteExtFanCurve(Index, T[0], T[1], T[2], D[0], D[1], D[2]);
  if (gZfanHardwareMonitor == nullptr) return;
  // Mode 2 matches neither branch: the drive and fan-off bits stay as they are, and the fan is
  // still enabled below.
  if (Mode == ZFAN_MODE_PWM) {
    SetExtFanDriveMode(Index, FAN_DRIVE_PWM);
    SelectHardwareMonitorChannel(Channel);
    HwmSetBit(kHwmExtFanOffRegister, static_cast<UINT8>(0x01 << Index), FanOff != 0);
  } else if (Mode == ZFAN_MODE_DC) {
    SetExtFanDriveMode(Index, FAN_DRIVE_DC);
  }
  // Enabling comes last, once curve and drive are set. Index 0 to 2 use bits 0x04, 0x08 and 0x10,
  // and the M.2 fan uses 0x20 of the same register.
  HwmSetBit(kHwmFanEnableRegister, static_cast<UINT8>(0x04 << Index), TRUE);
}

VOID ZfanProgramM2Fan(const ZFAN_FAN_RECORD& Row, UINT32 Profile, UINT8 FanOff, UINT32 Mode) {
  UINT8 T[3];
  UINT8 D[3];
  if (!MonitorPoints(Row, Profile, T, D)) return;
  if (EFI_ERROR(LocateHardwareMonitor())) return;
  SelectHardwareMonitorChannel(HWM_M2_FAN_CHANNEL);
  WriteM2FanCurve(T[0], T[1], T[2], D[0], D[1], D[2]);
  if (gZfanHardwareMonitor == nullptr) return;
  if (Mode == ZFAN_MODE_PWM) {
    SetM2FanDriveMode(FAN_DRIVE_PWM);
    SelectHardwareMonitorChannel(HWM_M2_FAN_CHANNEL);
    // The M.2 fan has a fan-off register of its own, so its bit does not depend on an index.
    HwmSetBit(kHwmM2FanOffRegister, kM2FanOffBit, FanOff != 0);
  } else if (Mode == ZFAN_MODE_DC) {
    SetM2FanDriveMode(FAN_DRIVE_DC);
  }
  HwmSetBit(kHwmFanEnableRegister, kM2EnableBit, TRUE);
}

VOID ZfanProgramFan(const ZFAN_FAN_LAYOUT& Layout, const ZFAN_FAN_RECORD& Row, UINT32 Profile, UINT8 FanOff,
                    UINT32 Mode) {
  switch (Layout.Hardware) {
    case ZfanHardware::Channel:
      // Mode is not handed on for channel fans, because their sequence follows Row.Mode.
      ZfanProgramChannel(Row, Profile, FanOff, Layout.HardwareIndex);
      break;
    case ZfanHardware::Extension:
      ZfanProgramExtFan(Row, Profile, FanOff, Mode, Layout.HardwareIndex);
      break;
    case ZfanHardware::M2:
      ZfanProgramM2Fan(Row, Profile, FanOff, Mode);
      break;
  }
}
