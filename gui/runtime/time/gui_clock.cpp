// The GUI's millisecond clock: the counter source, the one-time calibration
// against Stall and the conversion of counter ticks into milliseconds.
#include "gui/runtime/time/gui_clock.h"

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

// Ticks as UnitsPerSecond units: whole seconds, then the remainder shifted
// down to at most HighBit + 1 bits so that its product with UnitsPerSecond
// fits in 64 bits (the shifted frequency is never 0: Remainder < Frequency).
UINT64 TicksToUnits(UINT64 Ticks, UINT64 UnitsPerSecond, INT32 HighBit) {
  UINT64 Frequency = GetTscFrequency();
  UINT64 Seconds = Ticks / Frequency;
  UINT64 Remainder = Ticks % Frequency;
  INT32 Shift = HighestSetBit(Remainder) - HighBit;
  if (Shift < 0) {
    Shift = 0;
  }
  return Seconds * UnitsPerSecond + (Remainder >> Shift) * UnitsPerSecond / (Frequency >> Shift);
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

// At most 34 bits of remainder times 1000.
UINT64 TicksToMilliseconds(UINT64 Ticks) { return TicksToUnits(Ticks, 1000, 33); }

// At most 33 bits of remainder times 10^9 (under 2^30).
UINT64 TicksToNanoseconds(UINT64 Ticks) { return TicksToUnits(Ticks, 1000000000ULL, 32); }

UINT64 GetMilliseconds() {
  GetTscFrequency();  // a first call calibrates before it reads the counter
  return TicksToMilliseconds(gSource.ReadCounter());
}

UINT64 ReadGuiClockCounter() {
  GetTscFrequency();
  return gSource.ReadCounter();
}
