// The fan hardware's register sequences: see fan_registers.h.
#include "tools/zfan/fan_registers.h"

#include "engine/core/driver_globals.h"
#include "engine/core/hardware_access.h"

// Turns curve points and drive codes into ordered register writes for the board's fans. A curve
// for a fan-controller channel goes one way: compute the slopes, switch the second segment off,
// write the segments, then latch; full speed skips the slopes and the latch. These calls need
// gZfanFanController set beforehand, whereas the hardware-monitor curves and drives look up their
// service on each call and select a channel before touching its registers. Header drive bits need
// neither service, since they are read and written directly. Calls with a missing service simply
// return, so callers get no sign of it.
FAN_CONTROLLER_PROTOCOL* gZfanFanController = nullptr;
HARDWARE_MONITOR_PROTOCOL* gZfanHardwareMonitor = nullptr;

namespace {

// Also serves as the mask of the slope bits: bit 7 of B0+4 belongs to the hardware and is kept,
// and bit 7 of B2+0x11 switches the second segment on.
constexpr UINT8 kSlopeCap = 0x7F;
constexpr UINT8 kBit7 = 0x80;
constexpr UINT8 kCurveLatchRegister = 0x0A;
constexpr UINT8 kM2DriveFunction = 7;
constexpr UINT8 kM2DriveBit = 0x04;
constexpr UINT8 kM2DriveRegisters[] = {0x27, 0xC2, 0xCA};
constexpr UINT8 kM2DriveDcOnlyRegister = 0xBA;
constexpr UINT8 kHwmPageRegister = 0xFF;
constexpr UINT8 kHwmChannelRegister = 0x43;
constexpr UINT8 kHwmExtDriveRegister = 0x80;
constexpr UINT8 kHwmCurveRegisters[] = {0x4A, 0x4C, 0x4E, 0x4B, 0x4D, 0x4F};  // tA tB tC dA dB dC
// Header index 0-4 to its bit in the direct registers.
constexpr UINT8 kHeaderDriveBits[] = {1, 3, 4, 5, 2};
constexpr UINT8 kHeaderWithoutDrive = 5;
constexpr UINT8 kHeaderDefaultBit = 3;

BOOLEAN ValidChannel(UINT8 Channel) { return Channel >= FAN_CHANNEL_FIRST && Channel <= FAN_CHANNEL_LAST; }

VOID WriteBank(UINT8 Bank, UINT8 Register, UINT8 Value) {
  if (gZfanFanController != nullptr) gZfanFanController->WriteBank(gZfanFanController, Bank, Register, Value);
}

UINT8 ReadBank(UINT8 Bank, UINT8 Register) {
  UINT8 Value = 0;
  if (gZfanFanController != nullptr) gZfanFanController->ReadBank(gZfanFanController, Bank, Register, &Value);
  return Value;
}

// Read, keep the bits of Keep, OR in Set, write.
VOID ModifyBank(UINT8 Bank, UINT8 Register, UINT8 Keep, UINT8 Set) {
  if (gZfanFanController == nullptr) return;
  WriteBank(Bank, Register, static_cast<UINT8>((ReadBank(Bank, Register) & Keep) | Set));
}

VOID ModifyConfig(UINT8 Function, UINT8 Register, UINT8 Keep, UINT8 Set) {
  if (gZfanFanController == nullptr) return;
  UINT8 Value = 0;
  gZfanFanController->ReadConfig(gZfanFanController, Function, Register, &Value);
  gZfanFanController->WriteConfig(gZfanFanController, Function, Register, static_cast<UINT8>((Value & Keep) | Set));
}

VOID HwmWrite(UINT8 Register, UINT8 Value) {
  if (gZfanHardwareMonitor != nullptr) gZfanHardwareMonitor->Write(gZfanHardwareMonitor, HWM_FAN_BANK, Register, Value);
}

// The uncapped slope; a span of 0 counts as the cap.
UINT64 SlopeEighths(UINT32 Rise, UINT32 Span) {
  if (Span == 0) return kSlopeCap;
  // 64 bits, because a falling duty arrives as a rise near 2^32 and R * 1000 would overflow 32
  // bits.
  const UINT64 R = Rise;
  // Whole steps times 8, plus the thousandths of the remainder cut to eighths. For 51 over 20: 2 *
  // 8 = 16, 2550 mod 1000 = 550, 550 / 125 = 4, so 20.
  return (R / Span) * 8 + ((R * 1000 / Span) % 1000) / 125;
}

UINT8 Capped(UINT64 Slope) { return Slope > kSlopeCap ? kSlopeCap : static_cast<UINT8>(Slope); }

// B2+0x11, +0x15 and +0x19 to 0: the second segment off.
VOID ClearSecondSegment(UINT8 Channel) {
  const UINT8 B2 = FanChannelBank2Base(Channel);
  WriteBank(2, B2 + 0x11, 0);
  WriteBank(2, B2 + 0x15, 0);
  WriteBank(2, B2 + 0x19, 0);
}

VOID WriteFirstSegment(UINT8 Channel, UINT8 Start, UINT8 FullSpeed, UINT8 StartDuty, UINT8 Slope) {
  const UINT8 B0 = FanChannelBank0Base(Channel);
  WriteBank(0, B0 + 0, FAN_OFF_NEVER);
  WriteBank(0, B0 + 1, Start);
  WriteBank(0, B0 + 2, FullSpeed);
  WriteBank(0, B0 + 3, StartDuty);
  // Only the low seven bits change. A slope of 20 over a register holding 0x9F gives 0x94.
  ModifyBank(0, B0 + 4, kBit7, static_cast<UINT8>(Slope & kSlopeCap));
}

VOID WriteSecondSegment(UINT8 Channel, UINT8 Start, UINT8 Slope) {
  const UINT8 B2 = FanChannelBank2Base(Channel);
  WriteBank(2, B2 + 0x10, Start);
  // Bit 7 switches the segment on, so its start temperature is written first. A slope of 0 still
  // gives 0x80: the segment is on, but flat.
  WriteBank(2, B2 + 0x11, static_cast<UINT8>(Slope | kBit7));
  WriteBank(2, B2 + 0x13, 0);
}

// The channel's control bit 7, then the shared latch pulse.
VOID LatchCurve(UINT8 Channel) {
  ModifyBank(0, FanChannelControlRegister(Channel), 0xFF, kBit7);
  ModifyBank(0, kCurveLatchRegister, 0xFF, kBit7);
  // Ends the pulse begun one line above; the other bits of the register are read again and kept.
  ModifyBank(0, kCurveLatchRegister, static_cast<UINT8>(~kBit7), 0);
}

VOID ModifyDirect(UINT64 Address, UINT32 Bit, BOOLEAN Set) {
  const UINT32 Value = MmioRead32(Address);
  MmioWrite32(Address, Set ? (Value | Bit) : (Value & ~Bit));
}

VOID WriteHwmCurve(UINT8 Channel, UINT8 Ta, UINT8 Tb, UINT8 Tc, UINT8 Da, UINT8 Db, UINT8 Dc) {
  // Looked up afresh for each curve, so a service that has gone leaves a null pointer and nothing
  // is written.
  LocateHardwareMonitor();
  if (gZfanHardwareMonitor == nullptr) return;
  SelectHardwareMonitorChannel(Channel);
  const UINT8 Values[] = {Ta, Tb, Tc, Da, Db, Dc};
  // Values and kHwmCurveRegisters share one order, temperatures first and then duties; reorder
  // both or neither. sizeof counts entries only because each is one byte.
  for (UINTN i = 0; i < sizeof(Values); ++i) HwmWrite(kHwmCurveRegisters[i], Values[i]);
}

}  // namespace

UINT8 FanChannelBank0Base(UINT8 Channel) {
  if (!ValidChannel(Channel)) return 0;
  // The blocks are 8 registers apart but not contiguous: channels 1-4 take 0x60-0x78, and channel
  // 5 jumps to 0x60 + 8 * 8 = 0xA0.
  return static_cast<UINT8>(Channel <= 4 ? 0x60 + 8 * (Channel - 1) : 0x60 + 8 * (Channel + 3));
}

UINT8 FanChannelBank2Base(UINT8 Channel) {
  // Channel 1 also gives 0, so the result cannot tell a bad channel; the curve operations check
  // ValidChannel before they use it.
  return ValidChannel(Channel) ? static_cast<UINT8>(16 * (Channel - 1)) : 0;
}

UINT8 FanChannelControlRegister(UINT8 Channel) {
  if (!ValidChannel(Channel)) return 0;
  if (Channel <= 3) return static_cast<UINT8>(Channel + 0x14);
  if (Channel <= 5) return static_cast<UINT8>(Channel + 0x1A);
  return 0x92;
}

EFI_STATUS LocateHardwareMonitor() {
  // Cleared before the lookup, so that no failure leaves an old pointer in use.
  gZfanHardwareMonitor = nullptr;
  if (gBS == nullptr) return EFI_NOT_READY;
  VOID* Interface = nullptr;
  const EFI_STATUS Status = gBS->LocateProtocol(GuidPtr(gHardwareMonitorProtocolGuid), nullptr, &Interface);
  if (EFI_ERROR(Status)) return Status;
  gZfanHardwareMonitor = static_cast<HARDWARE_MONITOR_PROTOCOL*>(Interface);
  return EFI_SUCCESS;
}

UINT8 FanSlopeEighths(UINT32 Rise, UINT32 Span) { return Capped(SlopeEighths(Rise, Span)); }

VOID FanChannelFullSpeed(UINT8 Channel) {
  if (gZfanFanController == nullptr || !ValidChannel(Channel)) return;
  // Without this an earlier curve's second segment would stay on beside the full start duty.
  ClearSecondSegment(Channel);
  const UINT8 B0 = FanChannelBank0Base(Channel);
  WriteBank(0, B0 + 0, FAN_OFF_NEVER);
  WriteBank(0, B0 + 3, 0xFF);
}

VOID FanChannelTwoSlope(UINT8 Channel, UINT8 T0, UINT8 T1, UINT8 T2, UINT8 D0, UINT8 D1) {
  if (gZfanFanController == nullptr || !ValidChannel(Channel)) return;
  // The differences wrap as unsigned numbers: D1 below D0 becomes a huge rise and gives the cap,
  // while T1 below T0 with a rising duty becomes a huge span and gives slope 0.
  const UINT8 S1 = FanSlopeEighths(static_cast<UINT32>(D1) - D0, static_cast<UINT32>(T1) - T0);
  const UINT8 S2 = FanSlopeEighths(255u - D1, static_cast<UINT32>(T2) - T1);
  ClearSecondSegment(Channel);
  WriteFirstSegment(Channel, T0, T2, D0, S1);
  WriteBank(0, FanChannelBank0Base(Channel) + 5, 0);
  // Comes after ClearSecondSegment, which zeroed B2+0x11; the other order would switch the segment
  // off again.
  WriteSecondSegment(Channel, T1, S2);
  LatchCurve(Channel);
}

VOID FanChannelOneSlope(UINT8 Channel, UINT8 T0, UINT8 T1, UINT8 D0) {
  if (gZfanFanController == nullptr || !ValidChannel(Channel)) return;
  const UINT8 S = FanSlopeEighths(255u - D0, static_cast<UINT32>(T1) - T0);
  ClearSecondSegment(Channel);
  WriteFirstSegment(Channel, T0, T1, D0, S);
  WriteBank(0, FanChannelBank0Base(Channel) + 5, 0);
  LatchCurve(Channel);
}

// Unlike the one- and two-slope curves, this treats a falling duty as a flat segment instead of
// letting it wrap to the cap, and it leaves B0+5 alone.
VOID FanChannelManual(UINT8 Channel, UINT8 T1, UINT8 D1, UINT8 T2, UINT8 D2, UINT8 T3, UINT8 D3) {
  if (gZfanFanController == nullptr || !ValidChannel(Channel)) return;
  UINT8 S1 = kSlopeCap;
  BOOLEAN FirstBeyondCap = FALSE;
  if (T2 > T1) {
    const UINT64 Raw = SlopeEighths(static_cast<UINT32>(D2) - D1, static_cast<UINT32>(T2) - T1);
    // The test on D2 keeps a wrapped, falling duty from counting as too steep. Rising from 0 to
    // 255 over 5 degrees gives 408, which is beyond the cap.
    FirstBeyondCap = D2 >= D1 && Raw > kSlopeCap;
    S1 = Capped(Raw);
  }
  if (D2 < D1) S1 = 0;
  UINT8 S2 = kSlopeCap;
  // After a first segment steeper than the cap the second stays at 0x7F whatever its points say,
  // even when D3 equals D2 and its own slope would be 0.
  if (!FirstBeyondCap) {
    if (T3 > T2) S2 = FanSlopeEighths(static_cast<UINT32>(D3) - D2, static_cast<UINT32>(T3) - T2);
    if (D3 < D2) S2 = 0;
  }
  ClearSecondSegment(Channel);
  WriteFirstSegment(Channel, T1, T3, D1, S1);
  WriteSecondSegment(Channel, T2, S2);
  LatchCurve(Channel);
}

VOID SetHeaderDriveMode(UINT8 Index, UINT8 Code) {
  if (Index == kHeaderWithoutDrive || (Code != FAN_DRIVE_PWM && Code != FAN_DRIVE_DC)) return;
  const UINT8 BitNumber = Index < sizeof(kHeaderDriveBits) ? kHeaderDriveBits[Index] : kHeaderDefaultBit;
  const UINT32 Bit = 1u << BitNumber;
  // The select bit is set for both codes; only the DC register's bit tells DC from PWM.
  ModifyDirect(FAN_DRIVE_SELECT_REGISTER, Bit, TRUE);
  ModifyDirect(FAN_DRIVE_DC_REGISTER, Bit, Code == FAN_DRIVE_DC);
}

VOID SelectHardwareMonitorChannel(UINT8 Channel) {
  HwmWrite(kHwmPageRegister, 0);
  HwmWrite(kHwmChannelRegister, Channel);
}

VOID SetExtFanDriveMode(UINT8 Index, UINT8 Code) {
  LocateHardwareMonitor();
  if (gZfanHardwareMonitor == nullptr || Index > 2) return;
  SelectHardwareMonitorChannel(static_cast<UINT8>(HWM_EXT_FAN_CHANNEL_FIRST + Index));
  UINT8 Value = 0;
  gZfanHardwareMonitor->Read(gZfanHardwareMonitor, HWM_FAN_BANK, kHwmExtDriveRegister, &Value);
  // The three fans share one register, with bits 0x10, 0x20 and 0x40, hence the read before the
  // write.
  const UINT8 Bit = static_cast<UINT8>(0x10 << Index);
  if (Code == FAN_DRIVE_PWM) {
    HwmWrite(kHwmExtDriveRegister, static_cast<UINT8>(Value & ~Bit));
  } else if (Code == FAN_DRIVE_DC) {
    HwmWrite(kHwmExtDriveRegister, static_cast<UINT8>(Value | Bit));
  }
}

VOID SetM2FanDriveMode(UINT8 Code) {
  if (gZfanFanController == nullptr || (Code != FAN_DRIVE_PWM && Code != FAN_DRIVE_DC)) return;
  for (UINT8 Register : kM2DriveRegisters) ModifyConfig(kM2DriveFunction, Register, 0xFF, kM2DriveBit);
  const BOOLEAN Dc = Code == FAN_DRIVE_DC;
  // The three registers above get the bit in either mode; this one and the port carry the choice.
  // Keep clears the bit first, so PWM leaves it 0.
  ModifyConfig(kM2DriveFunction, kM2DriveDcOnlyRegister, static_cast<UINT8>(~kM2DriveBit), Dc ? kM2DriveBit : 0);
  const UINT8 Port = IoRead8(M2_FAN_DRIVE_PORT);
  IoWrite8(M2_FAN_DRIVE_PORT, Dc ? static_cast<UINT8>(Port | kM2DriveBit) : static_cast<UINT8>(Port & ~kM2DriveBit));
}

VOID WriteExtFanCurve(UINT8 Index, UINT8 Ta, UINT8 Tb, UINT8 Tc, UINT8 Da, UINT8 Db, UINT8 Dc) {
  // Index has to be 0-2: 3 would give channel 13, which is the M.2 FAN's.
  WriteHwmCurve(static_cast<UINT8>(HWM_EXT_FAN_CHANNEL_FIRST + Index), Ta, Tb, Tc, Da, Db, Dc);
}

VOID WriteM2FanCurve(UINT8 Ta, UINT8 Tb, UINT8 Tc, UINT8 Da, UINT8 Db, UINT8 Dc) {
  WriteHwmCurve(HWM_M2_FAN_CHANNEL, Ta, Tb, Tc, Da, Db, Dc);
}
