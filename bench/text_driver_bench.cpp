// Text benchmarks of the driver code: a page of 250 labels repainted whole
// on the headless screen (render pass and paint pass) beside the same 250
// texts drawn straight with FreeType and Cairo's cairo_show_glyphs (same font,
// size and places) as the peer of its ratio line, and measuring and breaking
// at words per 1,000 characters of text.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"

#include "emu/testing/driver_test_platform.h"
#include "gui/gfx/gfx_font_library.h"
#include "gui/gfx/gfx_glyph_cache.h"
#include "gui/runtime/draw/render_manager.h"
#include "gui/runtime/draw/screen_buffer.h"
#include "gui/runtime/draw/update_queue.h"
#include "gui/runtime/text/gui_font_table.h"
#include "gui/runtime/text/text_label.h"
#include "gui/runtime/text/text_measure.h"
#include "gui/runtime/view/view.h"
#include "gui/runtime/view/view_services.h"
#include "resources/fonts/builtin_font.h"

namespace {

constexpr EFI_GUID kBenchFont = {0x3C4D5E6F, 0x7081, 0x492A, {0xB3, 0xC4, 0xD5, 0xE6, 0xF7, 0x08, 0x19, 0x2A}};

// About 1,000 characters of setup-page prose.
std::u16string Prose() {
  std::u16string Sentence = u"The boot order lists the devices the firmware tries, from the first to the last. ";
  std::u16string Text;
  while (Text.size() < 1000) Text += Sentence;
  Text.resize(1000);
  return Text;
}

// A platform, the built-in font in the font table, and the fonts freed at
// the end.
class FontBench {
 public:
  FontBench() : Platform(std::make_unique<emu::DriverTestPlatform>()) { AddGuiFont(&kBenchFont); }
  ~FontBench() {
    ClearGuiFontTable();
    GfxGlyphCache::Purge();
    GfxShutdownFontLibrary();
  }
  std::unique_ptr<emu::DriverTestPlatform> Platform;
};

// The built-in font at 18 pixels.
GfxTextPaint BenchPaint() {
  GfxTextPaint Paint;
  Paint.SetTypeface(FindGuiFont(nullptr));
  Paint.SetTextSize(18);
  return Paint;
}

void BM_MeasureText1000(benchmark::State& State) {
  FontBench Fonts;
  GfxTextPaint Paint = BenchPaint();
  std::u16string Text = Prose();
  for (auto _ : State) {
    benchmark::DoNotOptimize(MeasureText(Text.data(), Text.data() + Text.size(), &Paint));
  }
  State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(Text.size()));
  Paint.Reset();
}
BENCHMARK(BM_MeasureText1000);

// Breaks the whole text into lines of 400 pixels.
void BM_BreakTextWords1000(benchmark::State& State) {
  FontBench Fonts;
  GfxTextPaint Paint = BenchPaint();
  std::u16string Text = Prose();
  for (auto _ : State) {
    const CHAR16* P = Text.data();
    const CHAR16* End = P + Text.size();
    size_t Lines = 0;
    while (P < End) {
      P += BreakTextWords(P, End, &Paint, 400);
      Lines++;
    }
    benchmark::DoNotOptimize(Lines);
  }
  State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(Text.size()));
  Paint.Reset();
}
BENCHMARK(BM_BreakTextWords1000);

constexpr int kLabels = 250;

// 250 labels in a grid of 5 columns on the screen, all redrawn each frame.
void BM_LabelPageRepaint(benchmark::State& State) {
  FontBench Fonts;
  GetRenderManager()->Reset();
  GetUpdateQueue()->Reset();
  if (GetScreenBuffer()->Open(Fonts.Platform->consoles().Gop()) != EFI_SUCCESS) {
    State.SkipWithError("no screen");
    return;
  }
  INT32 Width = static_cast<INT32>(GetScreenBuffer()->GetScreenWidth());
  INT32 Height = static_cast<INT32>(GetScreenBuffer()->GetScreenHeight());
  CView* Root = new CView(nullptr);
  Root->SetWidth(Width);
  Root->SetHeight(Height);
  Root->SetBackgroundColour(0xFF202830);
  GetRenderManager()->InstallRootView(Root);
  CTextLabel* Labels[kLabels];
  INT32 CellW = Width / 5;
  INT32 CellH = Height / 50;
  for (int I = 0; I < kLabels; I++) {
    Labels[I] = new CTextLabel(Root);
    Labels[I]->Release();
    CView* V = Labels[I]->GetView();
    V->SetX((I % 5) * CellW);
    V->SetY((I / 5) * CellH);
    V->SetWidth(CellW);
    V->SetHeight(CellH);
    V->SetForegroundColour(0xFFE0E0E0);
    Labels[I]->TextSize = 12;
    Labels[I]->SetText(I % 2 ? u"Boot Option #1" : u"Processor Core Speed");
  }
  for (auto _ : State) {
    for (CTextLabel* Label : Labels) Label->GetView()->RequestLayout();
    GetRenderManager()->OnEvent(kRenderEventLayout, 0);
    GetRenderManager()->OnEvent(kRenderEventPaint, 1);
  }
  State.SetItemsProcessed(State.iterations() * 250);
  Root->Release();
  GetRenderManager()->Reset();
  GetScreenBuffer()->Close();
  GetUpdateQueue()->Reset();
  SetViewRenderHost(nullptr);
}
BENCHMARK(BM_LabelPageRepaint)->Unit(benchmark::kMillisecond);

// The peer: the same texts in the same grid drawn on one image surface of
// the screen's size by FreeType and Cairo, each frame the background painted
// and every label's glyph run shown with cairo_show_glyphs (light hinting,
// grey antialiasing, like the driver's text).
void BM_CairoShowGlyphsLabels(benchmark::State& State) {
  FontBench Fonts;
  EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop = Fonts.Platform->consoles().Gop();
  int Width = static_cast<int>(Gop->Mode->Info->HorizontalResolution);
  int Height = static_cast<int>(Gop->Mode->Info->VerticalResolution);
  FT_Library Library = nullptr;
  FT_Face Face = nullptr;
  if (FT_Init_FreeType(&Library) != 0 ||
      FT_New_Memory_Face(Library, gBuiltinFontData, static_cast<FT_Long>(gBuiltinFontSize), 0, &Face) != 0) {
    State.SkipWithError("FreeType cannot open the built-in font");
    return;
  }
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, Width, Height);
  cairo_t* Cr = cairo_create(Surface);
  cairo_font_face_t* FontFace = cairo_ft_font_face_create_for_ft_face(Face, 0);
  cairo_set_font_face(Cr, FontFace);
  cairo_set_font_size(Cr, 12);
  cairo_font_options_t* Options = cairo_font_options_create();
  cairo_font_options_set_hint_style(Options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_antialias(Options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(Cr, Options);
  cairo_scaled_font_t* Font = cairo_get_scaled_font(Cr);
  cairo_font_extents_t Extents;
  cairo_scaled_font_extents(Font, &Extents);
  int CellW = Width / 5;
  int CellH = Height / 50;
  std::vector<std::vector<cairo_glyph_t>> Runs(kLabels);
  for (int I = 0; I < kLabels; I++) {
    cairo_glyph_t* Glyphs = nullptr;
    int Count = 0;
    const char* Text = I % 2 ? "Boot Option #1" : "Processor Core Speed";
    if (cairo_scaled_font_text_to_glyphs(Font, (I % 5) * CellW, (I / 5) * CellH + Extents.ascent, Text, -1,
                                         &Glyphs, &Count, nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS) {
      Runs[I].assign(Glyphs, Glyphs + Count);
    }
    cairo_glyph_free(Glyphs);
  }
  for (auto _ : State) {
    cairo_set_source_rgb(Cr, 0x20 / 255.0, 0x28 / 255.0, 0x30 / 255.0);
    cairo_paint(Cr);
    cairo_set_source_rgb(Cr, 0xE0 / 255.0, 0xE0 / 255.0, 0xE0 / 255.0);
    for (const std::vector<cairo_glyph_t>& Run : Runs) {
      cairo_show_glyphs(Cr, Run.data(), static_cast<int>(Run.size()));
    }
    cairo_surface_flush(Surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(Surface));
  }
  State.SetItemsProcessed(State.iterations() * kLabels);
  cairo_font_options_destroy(Options);
  cairo_destroy(Cr);
  cairo_font_face_destroy(FontFace);
  cairo_surface_destroy(Surface);
  FT_Done_Face(Face);
  FT_Done_FreeType(Library);
}
BENCHMARK(BM_CairoShowGlyphsLabels)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(
      argc, argv, {{"250 labels repainted / FreeType + Cairo cairo_show_glyphs", {"BM_LabelPageRepaint"},
                    {"BM_CairoShowGlyphsLabels"}}});
}
