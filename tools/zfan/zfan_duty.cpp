// Fan duty and manual-curve arithmetic: see zfan_duty.h.
#include "tools/zfan/zfan_duty.h"

// Adding 0.5 before the cut rounds to the nearest step: 20 percent gives 51, and 50 percent
// (127.5) gives 128.
UINT32 ZfanPercentToRaw(UINT32 Percent) {
  return static_cast<UINT32>(static_cast<float>(Percent) * 255.0f / 100.0f + 0.5f);
}

UINT32 ZfanRawToPercent(UINT32 Raw) {
  return static_cast<UINT32>(static_cast<float>(Raw) * 100.0f / 255.0f + 0.5f);
}

VOID ZfanClampManualTemps(UINT32 Temperatures[5], UINT8 Maximum, UINT8 Minimum) {
  UINT32* T = Temperatures;
  T[0] = Minimum;
  for (UINT32 i = 1; i <= 4; ++i) {
    const UINT32 Floor = static_cast<UINT32>(Minimum) + 5 * (i - 1);
    if (T[i] < Floor) T[i] = Floor;
  }
  // The upper limits run last and top down, so they win over the floors: 0, 90, 90, 90, 90 with
  // Minimum 20 and Maximum 75 ends as 20, 65, 70, 75, 75.
  if (T[4] > Maximum) T[4] = Maximum;
  if (T[3] > T[4]) T[3] = T[4];
  if (T[2] > T[3] - 5) T[2] = T[3] - 5;
  if (T[1] > T[2] - 5) T[1] = T[2] - 5;
}

UINT32 ZfanOffsetTemperature(UINT32 Base, UINT32 Offset, BOOLEAN Subtract) {
  UINT64 Value;
  if (Subtract) {
    Value = Offset >= Base ? 0 : Base - Offset;
  } else {
    // The sum is formed in 64 bits so that it cannot wrap before the limit.
    Value = static_cast<UINT64>(Base) + Offset;
  }
  return Value > ZFAN_CURVE_TEMPERATURE_MAX ? ZFAN_CURVE_TEMPERATURE_MAX : static_cast<UINT32>(Value);
}
