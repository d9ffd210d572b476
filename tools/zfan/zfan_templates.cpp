// The built-in fan record rows: see zfan_templates.h.
#include "tools/zfan/zfan_templates.h"

#include "engine/core/pool_memory.h"
#include "tools/zfan/zfan_fan_table.h"

// Fills the writable table of fan records with its starting values. ZfanEnsureTemplates checks a
// flag and runs ZfanResetTemplates only on first use. The reset clears the table, then walks
// ZfanLoadOrder and fills two adjacent rows per fan, DC then PWM. Channel fans get limits only and
// monitor fans also get four curves; both kinds then receive the full-speed curve.
ZFAN_FAN_RECORD ZfanTemplates[ZFAN_TEMPLATE_ROWS];

namespace {
BOOLEAN gTemplatesSet = FALSE;
}  // namespace

namespace {

// The array references fix the length at compile time: a braced list that is too long is rejected,
// a short one is padded with zeros.
VOID SetCurve(ZFAN_CURVE* Curve, const UINT32 (&T)[ZFAN_CURVE_POINTS], const UINT32 (&D)[ZFAN_CURVE_POINTS]) {
  for (UINTN i = 0; i < ZFAN_CURVE_POINTS; ++i) {
    Curve->Temperature[i] = T[i];
    Curve->Duty[i] = D[i];
  }
}

constexpr UINT32 kFullSpeedT[ZFAN_CURVE_POINTS] = {0, 100, 100, 100, 100};
constexpr UINT32 kFullSpeedD[ZFAN_CURVE_POINTS] = {255, 255, 255, 255, 255};

// Fans whose curves 0-2 and manual curve are built at load.
VOID InitChannelRows(ZFAN_FAN_RECORD* Dc, ZFAN_FAN_RECORD* Pwm, UINT32 FanId) {
  const BOOLEAN Cov = FanId == ZFAN_FAN_COV;
  Dc->Mode = ZFAN_MODE_DC;
  Dc->MinimumTemperature = Cov ? 20 : 10;
  Dc->MinimumDuty = 51;
  Pwm->Mode = ZFAN_MODE_PWM;
  Pwm->MinimumTemperature = Cov ? 20 : 10;
  // As shares of 255, 153 is 60% and the DC floor of 51 is 20%.
  Pwm->MinimumDuty = Cov ? 0 : 153;
  Pwm->FanOffSupported = FanId == ZFAN_FAN_CPU ? 0 : 1;
}

// The hardware-monitor fans, which keep their built-in curves 0-2.
VOID InitMonitorRows(ZFAN_FAN_RECORD* Dc, ZFAN_FAN_RECORD* Pwm) {
  Dc->Mode = ZFAN_MODE_DC;
  // Each temperature pairs with the duty at the same index: 10 gives 51, 55 gives 178, 60 gives
  // 255. Turbo reaches 255 at 50, silent at 65.
  SetCurve(&Dc->Curves[ZFAN_CURVE_STANDARD], {10, 55, 60, 60, 100}, {51, 178, 255, 255, 255});
  SetCurve(&Dc->Curves[ZFAN_CURVE_TURBO], {10, 45, 50, 50, 100}, {51, 178, 255, 255, 255});
  SetCurve(&Dc->Curves[ZFAN_CURVE_SILENT], {10, 60, 65, 65, 100}, {51, 178, 255, 255, 255});
  SetCurve(&Dc->Curves[ZFAN_CURVE_MANUAL], {0, 55, 60, 60, 100}, {0, 178, 255, 255, 255});
  Dc->MinimumTemperature = 20;
  Dc->MinimumDuty = 51;
  Pwm->Mode = ZFAN_MODE_PWM;
  SetCurve(&Pwm->Curves[ZFAN_CURVE_STANDARD], {20, 60, 60, 60, 100}, {153, 255, 255, 255, 255});
  SetCurve(&Pwm->Curves[ZFAN_CURVE_TURBO], {20, 50, 50, 50, 100}, {153, 255, 255, 255, 255});
  SetCurve(&Pwm->Curves[ZFAN_CURVE_SILENT], {20, 65, 65, 65, 100}, {153, 255, 255, 255, 255});
  SetCurve(&Pwm->Curves[ZFAN_CURVE_MANUAL], {0, 60, 60, 60, 100}, {0, 255, 255, 255, 255});
  Pwm->MinimumTemperature = 20;
  Pwm->MinimumDuty = 153;
  Pwm->FanOffSupported = 1;
}

}  // namespace

VOID ZfanEnsureTemplates() {
  if (!gTemplatesSet) ZfanResetTemplates();
}

VOID ZfanResetTemplates() {
  // Set here, so a direct reset also counts as first use and a later ZfanEnsureTemplates keeps any
  // edits.
  gTemplatesSet = TRUE;
  // Must precede the loop: fields the helpers skip, such as the DC row's FanOffSupported, rely on
  // this zero.
  MemZero(ZfanTemplates, sizeof(ZfanTemplates));
  for (const ZFAN_FAN_LAYOUT& Layout : ZfanLoadOrder) {
    ZFAN_FAN_RECORD* Dc = &ZfanTemplates[Layout.TemplateRow];
    // The PWM row directly follows, so TemplateRow may be at most 18 of the 20 rows.
    ZFAN_FAN_RECORD* Pwm = Dc + 1;
    Dc->FanId = Pwm->FanId = Layout.FanId;
    if (Layout.Hardware == ZfanHardware::Channel) {
      InitChannelRows(Dc, Pwm, Layout.FanId);
    } else {
      InitMonitorRows(Dc, Pwm);
    }
    SetCurve(&Dc->Curves[ZFAN_CURVE_FULL_SPEED], kFullSpeedT, kFullSpeedD);
    SetCurve(&Pwm->Curves[ZFAN_CURVE_FULL_SPEED], kFullSpeedT, kFullSpeedD);
  }
}
