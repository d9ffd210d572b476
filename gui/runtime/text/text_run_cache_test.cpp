// A label's recorded runs: kept while nothing they were laid out from
// changes, laid out again (and drawn as a fresh label would be) after a
// change of text, font, size, colour, box or layout setting, or a purge of
// the glyph caches.
#include "gui/runtime/text/text_run_cache.h"

#include <functional>
#include <vector>

#include "gui/gfx/gfx_glyph_cache.h"
#include "gui/runtime/draw/testing/render_test_support.h"
#include "gui/runtime/text/gui_font_table.h"
#include "gui/runtime/text/testing/text_test_support.h"
#include "gui/runtime/text/text_label.h"
#include "gui/runtime/view/view.h"

namespace {

using rendertest::MakeView;

constexpr EFI_GUID kFirstFont = {0x4B5C6D7E, 0x8F90, 0x41A2, {0xB3, 0xC4, 0xD5, 0xE6, 0xF7, 0x08, 0x19, 0x2A}};
constexpr EFI_GUID kSecondFont = {0x5C6D7E8F, 0x90A1, 0x42B3, {0xC4, 0xD5, 0xE6, 0xF7, 0x08, 0x19, 0x2A, 0x3B}};

class TextRunCacheTest : public rendertest::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    ASSERT_EQ(AddGuiFont(&kFirstFont), EFI_SUCCESS);
    ASSERT_EQ(AddGuiFont(&kSecondFont), EFI_SUCCESS);
    ASSERT_NE(FindGuiFont(&kFirstFont), FindGuiFont(&kSecondFont)) << "two typefaces of the same font";
  }
  void TearDown() override {
    CView::SetPaintDirect(TRUE);
    if (Root != nullptr) {
      Root->Release();
      Root = nullptr;
    }
    EXPECT_TRUE(texttest::FinishFonts());
    RenderFixture::TearDown();
  }
  // A label of W x H at (20, 20) in light grey, of the first font, on a
  // fresh dark page.
  CTextLabel* LabelOnFreshPage(INT32 W, INT32 H, const CHAR16* Text) {
    while (Root->GetFirstChild() != nullptr) Root->RemoveChild(Root->GetFirstChild());
    CView* Page = MakeView(Root, 0, 0, Width, Height, 0xFF102030);
    CTextLabel* Label = new CTextLabel(Page);
    Label->Release();
    CView* V = Label->GetView();
    V->SetX(20);
    V->SetY(20);
    V->SetWidth(W);
    V->SetHeight(H);
    V->SetForegroundColour(0xFFF0F0F0);
    Label->FontGuid = &kFirstFont;
    EXPECT_EQ(Label->SetText(Text), EFI_SUCCESS);
    return Label;
  }
};

TEST_F(TextRunCacheTest, RunsAreLaidOutAgainOnlyWhenWhatTheyCameFromChanges) {
  struct Case {
    const char* Name;
    std::function<void(CTextLabel*)> Change;
    UINT32 Recordings;   // laid out again: 1, kept: 0
    bool PixelsChange;   // the frame after differs from the one before
  } Cases[] = {
      {"nothing", [](CTextLabel*) {}, 0, false},
      {"moved", [](CTextLabel* L) { L->GetView()->SetX(60); }, 0, true},
      {"new text", [](CTextLabel* L) { L->SetText(u"Boot Option #1 first"); }, 1, true},
      {"size", [](CTextLabel* L) { L->TextSize = 17; }, 1, true},
      {"font", [](CTextLabel* L) { L->FontGuid = &kSecondFont; }, 1, false},
      {"colour", [](CTextLabel* L) { L->GetView()->SetForegroundColour(0xFF40C040); }, 1, true},
      {"width", [](CTextLabel* L) { L->GetView()->SetWidth(90); }, 1, true},
      {"height", [](CTextLabel* L) { L->GetView()->SetHeight(80); }, 1, true},
      {"one line", [](CTextLabel* L) { L->Wrap = FALSE; }, 1, true},
      {"breaks at characters", [](CTextLabel* L) { L->BreakAtWords = FALSE; }, 1, true},
      {"line spacing", [](CTextLabel* L) { L->LineSpacingAdd = 12; }, 1, true},
      {"centred", [](CTextLabel* L) { L->TextHAlign = kLabelAlignCentre; }, 1, true},
      {"at the top", [](CTextLabel* L) { L->TextVAlign = kLabelAlignStart; }, 1, true},
      {"padding", [](CTextLabel* L) { L->PaddingX = 9; }, 1, true},
      {"offset", [](CTextLabel* L) { L->OffsetX = 5; }, 1, true},
      {"inset", [](CTextLabel* L) { L->InsetRight = 60; }, 1, true},
      {"purge", [](CTextLabel*) { GfxGlyphCache::Purge(); }, 1, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    CTextLabel* Label = LabelOnFreshPage(150, 50, u"The boot order lists the devices");
    CView* V = Label->GetView();
    Label->TextSize = 14;
    Frame();
    ASSERT_EQ(V->GetSurface(), nullptr) << "drawn straight";
    std::vector<uint32_t> Before = Screen();
    UINT32 Kept = Label->Runs.KeepCount();
    C.Change(Label);
    V->RequestLayout();
    Frame();
    EXPECT_EQ(Label->Runs.KeepCount() - Kept, C.Recordings);
    std::vector<uint32_t> After = Screen();
    EXPECT_EQ(After != Before, C.PixelsChange);
    // What a label drawn into a surface shows at the same settings.
    CView::SetPaintDirect(FALSE);
    V->RequestLayout();
    Frame();
    CView::SetPaintDirect(TRUE);
    EXPECT_TRUE(Screen() == After) << "the runs drawn are those of the label as it is now";
  }
}

// A label that is hidden, or moved off the screen, gives its runs back as a
// view gives back its surface, and draws the same again once shown.
TEST_F(TextRunCacheTest, AHiddenLabelGivesItsRunsBackAndDrawsAgainWhenShown) {
  struct Case {
    const char* Name;
    std::function<void(CView*)> Hide;
    std::function<void(CView*)> Show;
  } Cases[] = {
      {"hidden", [](CView* V) { V->SetVisible(FALSE); }, [](CView* V) { V->SetVisible(TRUE); }},
      {"off the screen", [](CView* V) { V->SetX(-5000); }, [](CView* V) { V->SetX(20); }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    CTextLabel* Label = LabelOnFreshPage(200, 30, u"Boot Option #1");
    CView* V = Label->GetView();
    Frame();
    std::vector<uint32_t> Shown = Screen();
    ASSERT_EQ(Label->Runs.Runs().Count(), 1u);
    C.Hide(V);
    Frame();
    EXPECT_EQ(Label->Runs.Runs().Count(), 0u) << "the runs are given back";
    EXPECT_TRUE(Screen() != Shown);
    C.Show(V);
    Frame();
    EXPECT_EQ(Label->Runs.Runs().Count(), 1u);
    EXPECT_TRUE(Screen() == Shown);
  }
}

// A cache forgets its runs with Drop, and a purge of the glyph caches makes
// what it holds stale even for the same key.
TEST_F(TextRunCacheTest, DropAndPurgeMakeTheRunsStale) {
  CTextRunCache Cache;
  TEXT_RUN_KEY Key = {};
  Key.TextVersion = 3;
  Key.TextSize = 12;
  EXPECT_FALSE(Cache.Holds(Key)) << "nothing recorded yet";
  ASSERT_NE(Cache.Begin(), nullptr);
  Cache.Keep(Key);
  EXPECT_TRUE(Cache.Holds(Key));
  TEXT_RUN_KEY Other = Key;
  Other.Colour = 0xFF000001;
  EXPECT_FALSE(Cache.Holds(Other));
  GfxGlyphCache::Purge();
  EXPECT_FALSE(Cache.Holds(Key));
  Cache.Keep(Key);
  EXPECT_TRUE(Cache.Holds(Key));
  Cache.Drop();
  EXPECT_FALSE(Cache.Holds(Key));
  EXPECT_EQ(Cache.KeepCount(), 2u);
}

}  // namespace
