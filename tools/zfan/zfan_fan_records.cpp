// The fan records: load, apply and drive switch. See zfan_fan_records.h.
#include "tools/zfan/zfan_fan_records.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "tools/zfan/fan_registers.h"
#include "tools/zfan/zfan_duty.h"
#include "tools/zfan/zfan_fan_program.h"
#include "tools/zfan/zfan_fan_table.h"
#include "tools/zfan/zfan_templates.h"
#include "tools/zfan/zfan_variables.h"

// One slot per fan id, counted from ZFAN_FIRST_FAN_ID. The published protocol interface is this
// array itself, so what an apply or a drive switch changes here is visible to its users without a
// new install.
ZFAN_FAN_RECORD ZfanFanRecords[ZFAN_FAN_RECORD_SLOTS];
UINTN gZfanRecordsInstallCount = 0;

namespace {

constexpr UINT8 kHwmExtDriveRegister = 0x80;
constexpr UINT32 kManualTopDutyRaw = 255;
constexpr UINT32 kMaxPercent = 100;

// What one load reads, bounded by each variable's size.
struct LOAD_INPUT {
  ZFAN_BYTES Zfan;
  ZFAN_BYTES Config;
  ZFAN_BYTES Calibrate;
  ZFAN_BYTES HwmFeatures;
};

BOOLEAN IsExtension(const ZFAN_FAN_LAYOUT& L) { return L.Hardware == ZfanHardware::Extension; }
BOOLEAN IsCov(const ZFAN_FAN_LAYOUT& L) { return L.FanId == ZFAN_FAN_COV; }

// Each fan owns two neighbouring template rows, DC first and PWM right after it.
ZFAN_FAN_RECORD* DcRow(const ZFAN_FAN_LAYOUT& L) { return &ZfanTemplates[L.TemplateRow]; }
ZFAN_FAN_RECORD* PwmRow(const ZFAN_FAN_LAYOUT& L) { return &ZfanTemplates[L.TemplateRow + 1]; }
ZFAN_FAN_RECORD* LiveSlot(const ZFAN_FAN_LAYOUT& L) { return &ZfanFanRecords[L.FanId - ZFAN_FIRST_FAN_ID]; }

// The fan's "Zfan" block, or null when the variable does not hold it whole.
UINT8* ZfanBlock(const ZFAN_BYTES& Zfan, const ZFAN_FAN_LAYOUT& L) {
  return ZfanHasBytes(Zfan, L.ZfanOffset, ZFAN_BLOCK_SIZE) ? Zfan.Data + L.ZfanOffset : nullptr;
}

// Control byte of a block; a missing block counts as "detect".
UINT8 ControlOf(const UINT8* Block) { return Block != nullptr ? Block[ZFAN_BLOCK_CONTROL] : ZFAN_CONTROL_DETECT; }

// Step 5.1: PWM for control 2, or for 0 and 1 when the header's feature
// byte says PWM.
BOOLEAN DecidesPwm(const LOAD_INPUT& In, const ZFAN_FAN_LAYOUT& L, UINT8 Control) {
  if (IsCov(L)) return TRUE;
  if (Control == ZFAN_CONTROL_PWM) return TRUE;
  if (Control != ZFAN_CONTROL_FULL_SPEED && Control != ZFAN_CONTROL_DETECT) return FALSE;
  UINT8 Feature = 0;
  return ZfanReadByte(In.HwmFeatures, L.HwmFeaturesByte, &Feature) && Feature == 1;
}

// Step 5.5: the calibrated minimum duty.
VOID RebuildMinimumDuty(const LOAD_INPUT& In, const ZFAN_FAN_LAYOUT& L, UINT8 Control, BOOLEAN Pwm) {
  // The water pump and the COV fan keep the minimum duty of their template rows.
  if (L.FanId == ZFAN_FAN_W_PUMP || IsCov(L)) return;
  UINT8 Percent = 0;
  const BOOLEAN Calibrated = ZfanReadByte(In.Calibrate, L.CalibrateByte, &Percent);
  if (L.Hardware == ZfanHardware::Channel) {
    ZFAN_FAN_RECORD* Row = Pwm ? PwmRow(L) : DcRow(L);
    // An uncalibrated channel fan falls back to 153 (60 percent) for PWM or 51 (20 percent) for
    // DC.
    Row->MinimumDuty = Calibrated ? ZfanPercentToRaw(Percent) : (Pwm ? 153u : 51u);
  } else if (Calibrated) {
    // Here only an explicit PWM control selects the PWM row; detect and full speed update the DC
    // row. Without calibration the row keeps the minimum it has.
    ZFAN_FAN_RECORD* Row = Control == ZFAN_CONTROL_PWM ? PwmRow(L) : DcRow(L);
    Row->MinimumDuty = ZfanPercentToRaw(Percent);
  }
}

// Step 5.6: curves 0-2 of one row from its half of the fan's "ZfanConfig"
// block (Half 0 DC, 1 PWM). Temperatures stay within 0..100.
VOID RebuildConfigCurves(const ZFAN_BYTES& Config, const ZFAN_FAN_LAYOUT& L, UINTN Half, ZFAN_FAN_RECORD* Row) {
  // Each half takes nine bytes: five temperatures, then the duties of the first four points. The
  // PWM half therefore starts nine bytes after the DC half.
  const UINTN Base = static_cast<UINTN>(L.ConfigBase) + Half * 9;
  // Both the fan's half and the shared offsets must be present in full. Otherwise the row keeps
  // its present curves, and no curve is left half rebuilt.
  if (L.ConfigBase == ZFAN_NO_BYTE || !ZfanHasBytes(Config, Base, 9) ||
      !ZfanHasBytes(Config, ZFAN_CONFIG_OFFSETS_START, ZFAN_CONFIG_OFFSETS_END - ZFAN_CONFIG_OFFSETS_START)) {
    return;
  }
  const UINT8* Stored = Config.Data + Base;
  // The offsets are shared by the fans and lie in groups of five: Turbo DC, Turbo PWM, Silent DC,
  // Silent PWM. For the PWM half, Turbo starts at byte 5 and Silent at byte 15 of the area.
  const UINT8* Turbo = Config.Data + ZFAN_CONFIG_OFFSETS_START + Half * 5;
  const UINT8* Silent = Config.Data + ZFAN_CONFIG_OFFSETS_START + 10 + Half * 5;
  ZFAN_CURVE* Standard = &Row->Curves[ZFAN_CURVE_STANDARD];
  ZFAN_CURVE* Fast = &Row->Curves[ZFAN_CURVE_TURBO];
  ZFAN_CURVE* Quiet = &Row->Curves[ZFAN_CURVE_SILENT];
  for (UINTN i = 0; i < ZFAN_CURVE_POINTS; ++i) {
    const UINT32 T = Stored[i];
    const UINT32 D = i < 4 ? Stored[5 + i] : kManualTopDutyRaw;
    // A zero offset changes nothing but still applies the upper limit of 100.
    Standard->Temperature[i] = ZfanOffsetTemperature(T, 0, FALSE);
    // The three curves share their duties and differ only in temperature. With a stored 40 and
    // offsets of 5, Turbo reaches the duty at 35 and Silent at 45.
    Fast->Temperature[i] = ZfanOffsetTemperature(T, Turbo[i], TRUE);
    Quiet->Temperature[i] = ZfanOffsetTemperature(T, Silent[i], FALSE);
    Standard->Duty[i] = Fast->Duty[i] = Quiet->Duty[i] = D;
  }
}

// The manual curve's first point (the row's minimum) and last point (the
// manual top temperature at full duty).
VOID SetManualEnds(const ZFAN_FAN_LAYOUT& L, ZFAN_FAN_RECORD* Row) {
  ZFAN_CURVE* Manual = &Row->Curves[ZFAN_CURVE_MANUAL];
  Manual->Temperature[0] = IsExtension(L) ? 0 : Row->MinimumTemperature;
  // Copies the row's minimum as it is now, so the calibrated value has to be in the row before
  // this runs.
  Manual->Duty[0] = Row->MinimumDuty;
  Manual->Temperature[4] = L.ManualTop;
  Manual->Duty[4] = kManualTopDutyRaw;
}

// Step 5.7: the manual curve of one row from its positions of the block
// (Half 0 DC, 1 PWM).
VOID RebuildManualCurve(const UINT8* Block, const ZFAN_FAN_LAYOUT& L, UINTN Half, ZFAN_FAN_RECORD* Row) {
  ZFAN_CURVE* Manual = &Row->Curves[ZFAN_CURVE_MANUAL];
  SetManualEnds(L, Row);
  // The DC and PWM values of a point lie side by side in the block, so Half picks the byte.
  // Temperatures are taken as stored and are limited later by ClampManualCurve.
  Manual->Temperature[1] = Block[ZFAN_BLOCK_T1 + Half];
  Manual->Temperature[2] = Block[ZFAN_BLOCK_T2 + Half];
  Manual->Temperature[3] = Block[ZFAN_BLOCK_T3 + Half];
  Manual->Duty[1] = ZfanPercentToRaw(Block[ZFAN_BLOCK_D1 + Half]);
  Manual->Duty[2] = ZfanPercentToRaw(Block[ZFAN_BLOCK_D2 + Half]);
  Manual->Duty[3] = ZfanPercentToRaw(Block[ZFAN_BLOCK_D3 + Half]);
}

// Step 5 for one fan.
VOID RebuildTemplateRows(const LOAD_INPUT& In, const ZFAN_FAN_LAYOUT& L) {
  const UINT8* Block = ZfanBlock(In.Zfan, L);
  // Without a whole block only the ends of the manual curves are refreshed; profile, fan-off and
  // the inner points stay as the rows have them.
  if (Block == nullptr) {
    SetManualEnds(L, DcRow(L));
    SetManualEnds(L, PwmRow(L));
    return;
  }
  const UINT8 Control = ControlOf(Block);
  const BOOLEAN Pwm = DecidesPwm(In, L, Control);
  ZFAN_FAN_RECORD* Dc = DcRow(L);
  ZFAN_FAN_RECORD* PwmR = PwmRow(L);
  // Full speed is kept in the control byte, not in the profile byte, so the control byte is looked
  // at first.
  Dc->Profile = PwmR->Profile = Control == ZFAN_CONTROL_FULL_SPEED ? ZFAN_PROFILE_FULL_SPEED : Block[ZFAN_BLOCK_PROFILE];
  Dc->FanOff = 0;
  // Fan-off goes with the PWM row only, and the CPU fan never takes it from the block.
  PwmR->FanOff = L.FanId == ZFAN_FAN_CPU ? 0 : Block[ZFAN_BLOCK_FAN_OFF];
  if (IsCov(L)) Dc->Mode = PwmR->Mode = ZFAN_MODE_PWM_ONLY;
  // Must come before the manual curves, whose first duty is this minimum.
  RebuildMinimumDuty(In, L, Control, Pwm);
  if (L.Hardware == ZfanHardware::Channel) {
    RebuildConfigCurves(In.Config, L, 0, Dc);
    RebuildConfigCurves(In.Config, L, 1, PwmR);
  }
  // Both rows are rebuilt whichever drive is in use, so that ZfanSetFanMode can later switch to
  // the other row by a plain copy.
  RebuildManualCurve(Block, L, 0, Dc);
  RebuildManualCurve(Block, L, 1, PwmR);
}

// Step 6's choice of the row that goes live.
const ZFAN_FAN_RECORD* ChosenRow(const LOAD_INPUT& In, const ZFAN_FAN_LAYOUT& L) {
  const UINT8 Control = ControlOf(ZfanBlock(In.Zfan, L));
  // The other fans follow the same decision as the rebuild. An extension fan on detect or full
  // speed is instead judged by the drive its hardware is set to.
  if (!IsExtension(L)) return DecidesPwm(In, L, Control) ? PwmRow(L) : DcRow(L);
  if (Control == ZFAN_CONTROL_PWM) return PwmRow(L);
  if (Control == ZFAN_CONTROL_DC) return DcRow(L);
  UINT8 Drive = 0;
  if (gZfanHardwareMonitor != nullptr) {
    gZfanHardwareMonitor->Read(gZfanHardwareMonitor, HWM_FAN_BANK, kHwmExtDriveRegister, &Drive);
  }
  // A set bit means DC, for example 0x20 for index 1. When no monitor was found, Drive is still 0
  // and the PWM row is chosen.
  return (Drive & (0x10 << L.HardwareIndex)) != 0 ? DcRow(L) : PwmRow(L);
}

VOID ClampManualCurve(const ZFAN_FAN_LAYOUT& L, ZFAN_FAN_RECORD* Row) {
  // The same lower end as in SetManualEnds; the clamp writes it into point 0, so the two must
  // agree.
  const UINT32 Minimum = IsExtension(L) ? 0 : Row->MinimumTemperature;
  ZfanClampManualTemps(Row->Curves[ZFAN_CURVE_MANUAL].Temperature, L.ManualTop, static_cast<UINT8>(Minimum));
}

VOID PublishRecords() {
  if (gBS == nullptr) return;
  EFI_HANDLE Handle = nullptr;
  // The handle starts out null, so each load installs the array on a new handle. The counter moves
  // only when the install succeeds.
  if (!EFI_ERROR(gBS->InstallProtocolInterface(&Handle, GuidPtr(gZfanFanRecordsProtocolGuid), EFI_NATIVE_INTERFACE,
                                               ZfanFanRecords))) {
    ++gZfanRecordsInstallCount;
  }
}

UINT8 PercentByte(UINT32 Raw) {
  const UINT32 Percent = ZfanRawToPercent(Raw);
  // The cap matters for raw duties above 255: 300 would come out as 118 percent.
  return static_cast<UINT8>(Percent > kMaxPercent ? kMaxPercent : Percent);
}

// Apply step 6.4: the manual points into the mode's byte positions.
VOID StoreManualPoints(UINT8* Block, const ZFAN_FAN_LAYOUT& L, UINTN Half, const ZFAN_CURVE& Manual,
                       UINT32 MinimumDuty) {
  const UINT32* T = Manual.Temperature;
  const UINT32* D = Manual.Duty;
  Block[ZFAN_BLOCK_T1 + Half] = static_cast<UINT8>(T[1]);
  Block[ZFAN_BLOCK_T2 + Half] = static_cast<UINT8>(T[2]);
  Block[ZFAN_BLOCK_T3 + Half] = static_cast<UINT8>(T[3] > L.ManualTop ? L.ManualTop : T[3]);
  // The first duty is raised to the minimum, while a third duty below the minimum is stored as 100
  // percent. With a minimum of 51, a first duty of 40 is stored as 20 and a third duty of 40 as
  // 100.
  Block[ZFAN_BLOCK_D1 + Half] = PercentByte(D[1] > MinimumDuty ? D[1] : MinimumDuty);
  Block[ZFAN_BLOCK_D2 + Half] = PercentByte(D[2]);
  Block[ZFAN_BLOCK_D3 + Half] = D[3] < MinimumDuty ? static_cast<UINT8>(kMaxPercent) : PercentByte(D[3]);
}

VOID LocateFanController() {
  // Cleared first, so a failed lookup leaves null, which ZfanProgramChannel tests, and not a
  // pointer from an earlier call.
  gZfanFanController = nullptr;
  if (gBS == nullptr) return;
  VOID* Interface = nullptr;
  if (!EFI_ERROR(gBS->LocateProtocol(GuidPtr(gFanControllerProtocolGuid), nullptr, &Interface))) {
    gZfanFanController = static_cast<FAN_CONTROLLER_PROTOCOL*>(Interface);
  }
}

}  // namespace

VOID ZfanLoadFanRecords() {
  ZfanEnsureTemplates();
  // Has to come before the rows are chosen, since ChosenRow may read an extension fan's drive from
  // the monitor.
  LocateHardwareMonitor();
  LOAD_INPUT In = {};
  UINT8* Calibrate = static_cast<UINT8*>(PoolAllocZeroed(FAN_CALIBRATE_DATA_SIZE));
  // If the allocation fails, the calibration input stays empty and the load goes on with the
  // uncalibrated minimums.
  if (Calibrate != nullptr) {
    ZfanReadPlatformVariable(kFanCalibrateDataName, &gFanCalibrateDataGuid, Calibrate, FAN_CALIBRATE_DATA_SIZE,
                             &In.Calibrate);
  }
  ZfanFindCachedVariable(kZfanVariableName, &In.Zfan);
  ZfanFindCachedVariable(kZfanConfigVariableName, &In.Config);
  UINT8 Features[SETUP_HWM_FEATURES_SIZE] = {};
  ZfanReadPlatformVariable(kSetupHwmFeaturesName, &gZfanSetupVariableGuid, Features, sizeof(Features),
                           &In.HwmFeatures);

  for (const ZFAN_FAN_LAYOUT& L : ZfanLoadOrder) RebuildTemplateRows(In, L);
  for (const ZFAN_FAN_LAYOUT& L : ZfanLoadOrder) {
    // The clamp needs the points and minimums set by the first loop, and it runs before the copy
    // so that the live slot gets the limited curve.
    ClampManualCurve(L, DcRow(L));
    ClampManualCurve(L, PwmRow(L));
    MemCopy(LiveSlot(L), ChosenRow(In, L), sizeof(ZFAN_FAN_RECORD));
  }
  // The loops above still read the calibration bytes, so the buffer is released only after them.
  FreePoolAndClear(&Calibrate);
  PublishRecords();
}

// Brings the cached "Zfan" block, the live record and the hardware to the new settings. Without
// the variable, a known fan or a whole block it returns before changing any of the three. It does
// not write the variable to its store; that is left to a later save.
VOID ZfanApplyFanSettings(UINT32 FanId, UINT32 Profile, const UINT32* Points, UINT32 Mode, UINT8 FanOff) {
  ZfanEnsureTemplates();
  LocateFanController();
  ZFAN_BYTES Zfan;
  if (!ZfanFindCachedVariable(kZfanVariableName, &Zfan)) return;
  const ZFAN_FAN_LAYOUT* Layout = ZfanFindFanLayout(FanId);
  if (Layout == nullptr) return;
  const ZFAN_FAN_LAYOUT& L = *Layout;
  UINT8* Block = ZfanBlock(Zfan, L);
  if (Block == nullptr) return;

  // The COV fan's PWM-only mode is applied as plain PWM, so the code below handles two drives for
  // it.
  if (IsCov(L) && Mode == ZFAN_MODE_PWM_ONLY) {
    Mode = ZFAN_MODE_PWM;
    PwmRow(L)->Mode = ZFAN_MODE_PWM;
  }
  // Full speed leaves this byte to its own branch below, which writes the full-speed code.
  if (Profile != ZFAN_PROFILE_FULL_SPEED) Block[ZFAN_BLOCK_CONTROL] = Mode != ZFAN_MODE_DC ? ZFAN_CONTROL_PWM : ZFAN_CONTROL_DC;
  ZFAN_FAN_RECORD* Live = LiveSlot(L);
  Live->Profile = Profile;
  ZFAN_FAN_RECORD* Row = Mode == ZFAN_MODE_DC ? DcRow(L) : PwmRow(L);

  if (Profile == ZFAN_PROFILE_MANUAL) {
    // Fan-off is recorded only for a PWM drive and never for the CPU fan, in line with what a load
    // reads back.
    if (Mode != ZFAN_MODE_DC && FanId != ZFAN_FAN_CPU) {
      Block[ZFAN_BLOCK_FAN_OFF] = FanOff;
      Live->FanOff = FanOff;
    }
    ZFAN_CURVE* Manual = &Row->Curves[ZFAN_CURVE_MANUAL];
    // Points holds five temperatures followed by five raw duties, so entry 1 pairs with entry 6.
    // Null applies the manual curve already in the row.
    if (Points != nullptr) {
      for (UINTN i = 0; i < ZFAN_CURVE_POINTS; ++i) {
        Manual->Temperature[i] = Points[i];
        Manual->Duty[i] = Points[ZFAN_CURVE_POINTS + i];
      }
    }
    MemCopy(&Live->Curves[ZFAN_CURVE_MANUAL], Manual, sizeof(ZFAN_CURVE));
    Block[ZFAN_BLOCK_PROFILE] = ZFAN_PROFILE_MANUAL;
    const UINTN Half = (Mode != ZFAN_MODE_DC || IsCov(L)) ? 1 : 0;
    // The block keeps percent and the row raw duty: 230 is stored as 90, and the next load turns
    // 90 back into 230.
    StoreManualPoints(Block, L, Half, *Manual, Live->MinimumDuty);
  } else if (Profile == ZFAN_PROFILE_FULL_SPEED) {
    // The profile byte is left alone, so the block still holds the profile chosen before full
    // speed.
    Block[ZFAN_BLOCK_CONTROL] = ZFAN_CONTROL_FULL_SPEED;
  } else if (Profile < ZFAN_PROFILE_MANUAL) {
    Block[ZFAN_BLOCK_PROFILE] = static_cast<UINT8>(Profile);
  }
  // The hardware gets the row's raw values, not the rounded percents of the block. A DC drive is
  // programmed without fan-off.
  ZfanProgramFan(L, *Row, Profile, Mode != ZFAN_MODE_DC ? FanOff : 0, Mode);
}

// Switches only the drive and the live record. The "Zfan" block and the curve registers are left
// for an apply.
VOID ZfanSetFanMode(UINT32 FanId, UINT32 Mode) {
  ZfanEnsureTemplates();
  const ZFAN_FAN_LAYOUT* Layout = ZfanFindFanLayout(FanId);
  if (Layout == nullptr) return;
  const UINT8 Code = Mode == ZFAN_MODE_PWM ? FAN_DRIVE_PWM : FAN_DRIVE_DC;
  if (FanId >= ZFAN_FAN_CPU && FanId <= ZFAN_FAN_W_PUMP) {
    // Headers are numbered from the CPU fan, which is header 0.
    SetHeaderDriveMode(static_cast<UINT8>(FanId - ZFAN_FAN_CPU), Code);
  } else if (Layout->Hardware == ZfanHardware::Extension) {
    SetExtFanDriveMode(Layout->HardwareIndex, Code);
  } else if (Layout->Hardware == ZfanHardware::M2) {
    SetM2FanDriveMode(Code);
  }
  const ZFAN_FAN_RECORD* Row = Mode == ZFAN_MODE_PWM ? PwmRow(*Layout) : DcRow(*Layout);
  // The whole row replaces the slot, including Profile and FanOff as the row holds them, not just
  // the curves.
  MemCopy(LiveSlot(*Layout), Row, sizeof(ZFAN_FAN_RECORD));
}
