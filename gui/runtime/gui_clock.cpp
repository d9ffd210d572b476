// The GUI's millisecond clock: the counter source, the one-time calibration
// against Stall and the conversion of counter ticks into milliseconds.
#include "gui/runtime/gui_clock.h"

#include "engine/core/driver_globals.h"
#include "engine/core/hardware_access.h"

namespace {

UINT64 ReadTimeStampCounter() { return ReadTsc(); }

VOID StallThroughBootServices(UINTN Microseconds) {
  if (gBS != nullptr) {
    gBS->Stall(Microseconds);
  }
}

constexpr GUI_CLOCK_SOURCE kDefaultSource = {ReadTimeStampCounter, StallThroughBootServices};

GUI_CLOCK_SOURCE gSource = kDefaultSource;
UINT64 gTscFrequency = 0;  // 0 until the first calibration
UINTN gCalibrationCount = 0;

constexpr UINT64 kMaxUint64 = ~static_cast<UINT64>(0);

// Index of the highest set bit, -1 for 0.
INT32 HighestSetBit(UINT64 Value) {
  return Value == 0 ? -1 : 63 - __builtin_clzll(Value);
}

// One measurement: the counter difference across the calibration stall.
UINT64 MeasureTicksPerStall() {
  gCalibrationCount++;
  UINT64 Before = gSource.ReadCounter();
  gSource.Stall(kGuiClockCalibrationStallUs);
  UINT64 After = gSource.ReadCounter();
  return After - Before;  // a counter that wrapped in between still gives the distance
}

UINT64 Calibrate() {
  UINT64 Ticks = 0;
  for (UINTN Attempt = 0; Attempt < kGuiClockCalibrationAttempts && Ticks == 0; Attempt++) {
    Ticks = MeasureTicksPerStall();
  }
  if (Ticks == 0) {
    Ticks = 1;  // a counter that never moved: one tick per stall, never a zero divisor
  }
  constexpr UINT64 kStallsPerSecond = 1000000 / kGuiClockCalibrationStallUs;
  return Ticks > kMaxUint64 / kStallsPerSecond ? kMaxUint64 : Ticks * kStallsPerSecond;
}

}  // namespace

VOID SetGuiClockSource(const GUI_CLOCK_SOURCE* Source) {
  if (Source != nullptr && Source->ReadCounter != nullptr && Source->Stall != nullptr) {
    gSource = *Source;
  } else {
    gSource = kDefaultSource;
  }
  gTscFrequency = 0;
}

VOID ResetGuiClockCalibration() { gTscFrequency = 0; }

UINTN GetGuiClockCalibrationCount() { return gCalibrationCount; }

UINT64 GetTscFrequency() {
  if (gTscFrequency == 0) {
    gTscFrequency = Calibrate();
  }
  return gTscFrequency;
}

UINT64 TicksToMilliseconds(UINT64 Ticks) {
  UINT64 Frequency = GetTscFrequency();
  UINT64 Seconds = Ticks / Frequency;
  UINT64 Remainder = Ticks % Frequency;
  // Remainder < Frequency, so after the shift the remainder has at most 34
  // bits (its product with 1000 fits) and the shifted frequency is not 0.
  INT32 Shift = HighestSetBit(Remainder) - 33;
  if (Shift < 0) {
    Shift = 0;
  }
  return Seconds * 1000 + (Remainder >> Shift) * 1000 / (Frequency >> Shift);
}

UINT64 GetMilliseconds() {
  GetTscFrequency();  // a first call calibrates before it reads the counter
  return TicksToMilliseconds(gSource.ReadCounter());
}

UINT64 ReadGuiClockCounter() {
  GetTscFrequency();
  return gSource.ReadCounter();
}
