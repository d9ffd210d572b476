// CMiniChart: a small chart that draws either the fan curve of one fan
// record (the curve its profile selects) or an area chart of a row of
// samples over a textured background (the Vy-mode dashboard's fan curve
// and history graph).
#pragma once

#include "gui/runtime/control/control.h"
#include "uefi/protocol/zfan_fan_records.h"

class GfxBitmap;

class CMiniChart : public CControl {
 public:
  // Property tags of the chart.
  static constexpr UINT32 kPropSampleCount = 303;  // also the width (base tag)
  static constexpr UINT32 kPropFanRecord = 361;    // address of a ZFAN_FAN_RECORD
  static constexpr UINT32 kPropOffsetX = 364;
  static constexpr UINT32 kPropOffsetY = 365;
  static constexpr UINT32 kPropChartSetup = 387;   // address of a 16-byte chart setup
  static constexpr UINT32 kPropLineColour = 389;
  // The background texture of the samples chart in the normal image set.
  static constexpr UINT16 kTextureImageId = 1838;
  static constexpr UINT32 kSampleLineColour = 0x77FFFFFF;

  explicit CMiniChart(CView* Parent);
  ~CMiniChart() override;

  // The widget's own drawing, then the chart: the fan curve (chart mode
  // not 0) or the samples (mode 0). A record with an unknown profile, a
  // full scale of 0 or no samples draw no curve.
  VOID OnDraw(GfxCanvas* Canvas) override;
  // The base tags, then the chart's; the view's background image on.
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  VOID SetState(UINT32 NewState) override;
  // The control's own view.
  CView* Reserved53() override;

  // The samples (count + 1 entries, null before tag 303), written directly
  // by the chart's owner, which then repaints the view.
  UINT16* Samples() const { return SampleValues; }
  UINT64 SampleCount() const { return Count; }
  UINT8 ChartMode() const { return Setup[0]; }
  UINT16 FullScale() const { return static_cast<UINT16>(Setup[6] | (Setup[7] << 8)); }
  ZFAN_FAN_RECORD& FanRecord() { return Record; }

  INT32 OffsetX = 0;
  INT32 OffsetY = 0;
  UINT32 LineColour = 0xFFF2B700;

 private:
  VOID ApplyChartProperty(const PROPERTY_ENTRY* Entry);
  VOID DrawFanCurve(GfxCanvas* Canvas);
  VOID DrawSamples(GfxCanvas* Canvas);

  UINT16* SampleValues = nullptr;  // owned
  UINT64 Count = 0;
  UINT8 Setup[16] = {};
  ZFAN_FAN_RECORD Record = {};
  GfxBitmap* TextureSlot = nullptr;  // the cache's placeholder slot
};
