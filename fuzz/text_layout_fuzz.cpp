// Text layout with colour escapes: the input is 8 bytes of box, wrap mode,
// alignment and caret, then UTF-16 text (escapes and all), stripped into
// its plain text, measured and drawn into a bitmap with the built-in font.
#include <cstring>
#include <vector>

#include "gui/gfx/gfx_bitmap.h"
#include "gui/gfx/gfx_canvas.h"
#include "gui/gfx/gfx_glyph_cache.h"
#include "gui/gfx/gfx_text_paint.h"
#include "gui/gfx/gfx_typeface.h"
#include "gui/runtime/text/text_layout.h"
#include "resources/fonts/builtin_font.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Drawing {
  GfxBitmap* Bitmap = nullptr;
  GfxCanvas* Canvas = nullptr;
  GfxTextPaint Paint;
};

Drawing& Target() {
  static Drawing* drawing = [] {
    Drawing* d = new Drawing;
    d->Bitmap = GfxBitmap::Create(GfxPixelFormat::Argb8888, 320, 200);
    d->Canvas = d->Bitmap != nullptr ? GfxCanvas::Create(d->Bitmap) : nullptr;
    GfxTypeface* face = GfxTypeface::CreateFromMemory(gBuiltinFontData, gBuiltinFontSize);
    if (d->Canvas == nullptr || face == nullptr) std::abort();
    d->Paint.SetTypeface(face);
    face->Release();
    d->Paint.SetTextSize(18);
    return d;
  }();
  return *drawing;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Platform();
  Drawing& target = Target();
  if (size < 8) return 0;
  std::vector<CHAR16> text((size - 8) / 2);
  if (!text.empty()) memcpy(text.data(), data + 8, text.size() * 2);
  fuzz::RunInput([&] {
    TEXT_LAYOUT layout;
    InitTextLayout(&layout);
    layout.Bounds = GfxRect::MakeXywh(data[0] % 64, data[1] % 64, 8 + data[2] * 2, 8 + data[3]);
    layout.WrapMode = data[4] % 4;
    layout.VAlign = data[5] % 3;
    layout.CaretVisible = data[6] & 1;
    layout.CaretIndex = data[7];
    SetLayoutText(&layout, text.data(), text.size(), &target.Paint);
    MeasureLayoutHeight(&layout);
    DrawLayout(&layout, target.Canvas, text.data(), text.size(), &target.Paint);
    if (layout.PlainText != nullptr) DrawLayout(&layout, target.Canvas, layout.PlainText, layout.PlainLength, &target.Paint);
    FreeTextLayout(&layout);
    GfxGlyphCache::Purge();  // the glyphs this input drew
  });
  return 0;
}
