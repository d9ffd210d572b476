// CMiniChart: the chart's properties and its two drawings.
#include "gui/widgets/mini_chart.h"

#include "engine/core/pool_memory.h"
#include "gui/gfx/gfx_canvas.h"
#include "gui/gfx/gfx_paint.h"
#include "gui/gfx/gfx_path.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/image/image_cache.h"
#include "gui/runtime/view/view.h"

namespace {

// Draws one of two charts from data that arrives through a property list. SetProperties hands each
// entry to ApplyChartProperty, which stores the offsets and colour, copies the fan record and
// setup block, and allocates the sample buffer. The first setup byte then decides in OnDraw
// between the fan curve and the samples. The owner fills the sample buffer directly, so the sample
// count has to be applied before any sample is written.
constexpr UINTN kFanCurvePoints = 8;

// The pointer an address tag holds, or null.
const VOID* AddressOf(const PROPERTY_ENTRY* Entry) {
  UINT64 Address = 0;
  // An unreadable entry and a stored address of 0 both end as null, so callers need a single test
  // before copying.
  if (!PropertyReadUnsigned(Entry, sizeof(UINT64), &Address)) return nullptr;
  return reinterpret_cast<const VOID*>(static_cast<UINTN>(Address));
}

}  // namespace

CMiniChart::CMiniChart(CView* Parent) : CControl(Parent) {}

CMiniChart::~CMiniChart() { FreePoolAndClear(&SampleValues); }

CView* CMiniChart::Reserved53() { return View; }

VOID CMiniChart::SetState(UINT32 NewState) { CControl::SetState(NewState); }

VOID CMiniChart::ApplyChartProperty(const PROPERTY_ENTRY* Entry) {
  UINT64 Value = 0;
  switch (Entry->Tag) {
    case kPropSampleCount:
      if (!PropertyReadUnsigned(Entry, 4, &Value)) break;
      Count = Value;
      // A new count discards the earlier samples, even when the count is unchanged. A pointer
      // obtained from Samples before this is no longer valid.
      FreePoolAndClear(&SampleValues);
      if (Count != 0) {
        SampleValues = static_cast<UINT16*>(PoolAllocZeroed(static_cast<UINTN>((Count + 1) * sizeof(UINT16))));
        // Keeps the rule that a nonzero Count comes with a buffer, so a failed allocation looks
        // like an empty chart.
        if (SampleValues == nullptr) Count = 0;
      }
      break;
    case kPropFanRecord:
      // The record is copied whole, so the source must be readable for its full size now but need
      // not outlive this call.
      if (const VOID* Source = AddressOf(Entry)) MemCopy(&Record, Source, sizeof(Record));
      break;
    case kPropOffsetX:
      // The value is read unsigned and reinterpreted, so 0xFFFFFFFF becomes an offset of -1.
      if (PropertyReadUnsigned(Entry, 4, &Value)) OffsetX = static_cast<INT32>(Value);
      break;
    case kPropOffsetY:
      if (PropertyReadUnsigned(Entry, 4, &Value)) OffsetY = static_cast<INT32>(Value);
      break;
    case kPropChartSetup:
      if (const VOID* Source = AddressOf(Entry)) MemCopy(Setup, Source, sizeof(Setup));
      break;
    case kPropLineColour:
      if (PropertyReadUnsigned(Entry, 4, &Value)) LineColour = static_cast<UINT32>(Value);
      break;
    default:
      break;
  }
}

VOID CMiniChart::SetProperties(PROPERTY_ENTRY* List) {
  CControl::SetProperties(List);
  // Entries are applied in list order, so a later entry with the same tag replaces the earlier
  // value.
  for (const PROPERTY_ENTRY* Entry = List; Entry != nullptr; Entry = Entry->Next) ApplyChartProperty(Entry);
  if (View != nullptr) View->SetBackgroundImageEnabled(TRUE);
}

VOID CMiniChart::OnDraw(GfxCanvas* Canvas) {
  CWidget::OnDraw(Canvas);
  // The base drawing has already run here; without a view there are no dimensions to plot against.
  if (Canvas == nullptr || View == nullptr) return;
  if (ChartMode() != 0) {
    DrawFanCurve(Canvas);
  } else {
    DrawSamples(Canvas);
  }
}

VOID CMiniChart::DrawFanCurve(GfxCanvas* Canvas) {
  const UINTN CurveIndex = ZfanCurveOfProfile(Record.Profile);
  if (CurveIndex >= ZFAN_CURVE_COUNT) return;
  // A local copy, so levelling the manual curve below leaves the stored record unchanged.
  ZFAN_CURVE Curve = Record.Curves[CurveIndex];
  if (Record.Profile == ZFAN_PROFILE_MANUAL) Curve.Duty[0] = Curve.Duty[1];  // the manual curve starts level
  const float Xo = static_cast<float>(OffsetX);
  const float Yo = static_cast<float>(OffsetY);
  const INT32 ContentHeight = ContentView != nullptr ? ContentView->GetHeight() : View->GetHeight();
  // Points 0 and 1 form the vertical start at the left offset, the curve's own points follow from
  // index 2, and point 7 carries the last duty to the right edge. A change in the number of curve
  // points must also change the array size and that last index.
  GfxPoint Points[kFanCurvePoints];
  Points[0] = {Xo, static_cast<float>(ContentHeight) - Yo};
  Points[1] = {Xo, static_cast<float>(Curve.Duty[0]) + Yo};
  for (UINTN k = 0; k < ZFAN_CURVE_POINTS; ++k) {
    // Temperature and duty are used directly as coordinates, with the offsets added and no scaling
    // to the view's size.
    Points[2 + k] = {static_cast<float>(Curve.Temperature[k]) + Xo, static_cast<float>(Curve.Duty[k]) + Yo};
  }
  Points[7] = {static_cast<float>(View->GetWidth()) - Xo, static_cast<float>(Curve.Duty[4]) + Yo};
  GfxPaint Paint;
  Paint.SetAntiAlias(TRUE);
  Paint.SetColor(LineColour);
  Canvas->DrawPoints(GfxPointMode::Polygon, kFanCurvePoints, Points, Paint);
}

VOID CMiniChart::DrawSamples(GfxCanvas* Canvas) {
  const INT64 Scale = FullScale();
  // The full scale is the divisor below, so 0 has to stop here.
  if (Scale == 0 || Count == 0 || SampleValues == nullptr) return;
  const INT64 W = View->GetWidth();
  const INT64 H = View->GetHeight();
  GfxBitmap* Texture = LoadImageById(&TextureSlot, Images[0].Guid, kTextureImageId);
  GfxPoint* Points = static_cast<GfxPoint*>(PoolAlloc(static_cast<UINTN>(Count * sizeof(GfxPoint))));
  if (Points == nullptr) return;
  GfxPath Area;
  Area.MoveTo(0, static_cast<float>(H));
  for (UINT64 i = 0; i < Count; ++i) {
    // Larger samples lie higher. With H 100, a full scale of 200 and a sample of 50, Y is 100 -
    // 5000 / 200 = 75. A sample above the full scale gives a negative Y, above the top of the
    // view.
    const INT64 Y = H - (H * SampleValues[i]) / Scale;
    // One sample takes one unit of width, so the horizontal extent follows the count and not W.
    Points[i] = {static_cast<float>(i), static_cast<float>(Y)};
    Area.LineTo(Points[i].X, Points[i].Y);
  }
  // Drops from the last sample to the bottom edge and returns along it, making the curve a closed
  // area that can serve as a clip.
  Area.LineTo(static_cast<float>(Count - 1), static_cast<float>(H));
  Area.LineTo(0, static_cast<float>(H));
  Area.Close();
  if (Texture != nullptr) {
    Canvas->Save();
    // The texture is drawn over the full view but shows just inside the area under the samples.
    // Restore ends the clip before the line is drawn, so the stroke is not cut at the area's edge.
    Canvas->ClipPath(Area, TRUE);
    GfxPaint ImagePaint;
    ImagePaint.SetFilterBitmap(TRUE);
    Canvas->DrawBitmapRect(*Texture, nullptr, GfxRect{0, 0, static_cast<float>(W), static_cast<float>(H)},
                           &ImagePaint);
    Canvas->Restore();
  }
  // The line does not depend on the texture, so the samples still appear when the image could not
  // be loaded.
  GfxPaint Line;
  Line.SetAntiAlias(TRUE);
  Line.SetColor(kSampleLineColour);
  Canvas->DrawPoints(GfxPointMode::Polygon, static_cast<UINTN>(Count), Points, Line);
  PoolFree(Points);
}
