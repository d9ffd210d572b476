// The GUI's millisecond clock: the processor's time-stamp counter, with its
// frequency measured once against the boot services' Stall, and the
// conversion of counter readings into milliseconds. Users keep the low 32
// bits of a reading and compare readings by 32-bit differences.
#pragma once

#include "uefi/uefi_base.h"

// Where the clock reads its counter and how it waits during calibration.
// The driver reads the time-stamp counter and stalls through the boot
// services; tests and bring-up code may install their own pair.
struct GUI_CLOCK_SOURCE {
  UINT64 (*ReadCounter)(VOID);
  VOID (*Stall)(UINTN Microseconds);
};

// The calibration stalls this long between its two counter readings.
constexpr UINTN kGuiClockCalibrationStallUs = 1000;
// A calibration that sees the counter stand still is repeated this many
// times in all; when it never moves the frequency is taken as one tick per
// calibration stall (the clock then stands still too, but nothing divides
// by zero).
constexpr UINTN kGuiClockCalibrationAttempts = 4;

// Installs the counter source (null: the time-stamp counter and Stall) and
// forgets the calibration, so that the next reading measures again.
VOID SetGuiClockSource(const GUI_CLOCK_SOURCE* Source);

// Forgets the calibration; the next reading measures again. The driver
// itself measures once per lifetime; tests use this between platforms.
VOID ResetGuiClockCalibration();

// How many counter readings and stalls the calibrations so far used.
UINTN GetGuiClockCalibrationCount();

// Counter ticks per second, measured on the first call and cached: the
// counter difference across a Stall of kGuiClockCalibrationStallUs, times
// 1000. Never 0.
UINT64 GetTscFrequency();

// Counter ticks to milliseconds without 128-bit arithmetic: whole seconds
// times 1000 plus the remainder scaled by 1000, with the remainder and the
// frequency shifted right together just enough that the product stays in 64
// bits. A value of exactly k times the frequency gives k x 1000.
UINT64 TicksToMilliseconds(UINT64 Ticks);
// The same conversion to nanoseconds.
UINT64 TicksToNanoseconds(UINT64 Ticks);

// The GUI clock: milliseconds of the current counter reading.
UINT64 GetMilliseconds();

// The current counter reading itself (calibrating first, as GetMilliseconds
// does), for measurements finer than a millisecond.
UINT64 ReadGuiClockCounter();

// Milliseconds from From to To on the 32-bit clock (wraps as it does).
inline UINT32 ElapsedMilliseconds(UINT32 From, UINT32 To) { return To - From; }
