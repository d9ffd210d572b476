// Fan duty and manual-curve arithmetic: percent (the "Zfan" variable) to
// raw duty 0-255 (the records) and back, and the clamping of a manual
// curve's temperatures.
#pragma once

#include "uefi/uefi_base.h"

// percent x 255 / 100 + 0.5 and raw x 100 / 255 + 0.5 in single precision,
// truncated.
UINT32 ZfanPercentToRaw(UINT32 Percent);
UINT32 ZfanRawToPercent(UINT32 Raw);

// Clamps the five temperatures of a manual curve in place (unsigned
// comparisons): t0 = Minimum; each ti is at least Minimum + 5 x (i - 1); t4
// at most Maximum, t3 at most t4, t2 at most t3 - 5, t1 at most t2 - 5.
VOID ZfanClampManualTemps(UINT32 Temperatures[5], UINT8 Maximum, UINT8 Minimum);

// Highest temperature a computed curve point may take (and 0 the lowest).
constexpr UINT32 ZFAN_CURVE_TEMPERATURE_MAX = 100;
// Base - Offset and Base + Offset limited to 0..ZFAN_CURVE_TEMPERATURE_MAX,
// so that an offset larger than the base cannot wrap to a huge start
// temperature.
UINT32 ZfanOffsetTemperature(UINT32 Base, UINT32 Offset, BOOLEAN Subtract);
