// Text benchmarks of the driver code: a page of 250 labels repainted whole
// on the headless screen (render pass and paint pass), and measuring and
// breaking at words per 1,000 characters of text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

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
  CTextLabel* Labels[250];
  INT32 CellW = Width / 5;
  INT32 CellH = Height / 50;
  for (int I = 0; I < 250; I++) {
    Labels[I] = new CTextLabel(Root);
    Labels[I]->Release();
    CView* V = Labels[I]->GetView();
    V->SetX((I % 5) * CellW);
    V->SetY((I / 5) * CellH);
    V->SetWidth(CellW);
    V->SetHeight(CellH);
    V->SetForegroundColour(0xFFE0E0E0);
    Labels[I]->TextSize = 12;
    Labels[I]->SetText(I % 2 ? u"Boot Option #1" : u"Intel(R) Core(TM) CPU");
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

}  // namespace
