// The render and paint passes checked on the screen: solid fills, alpha
// down the tree, a rotated view (whole and partly repainted), clipping of
// children, the colour matrix, the subtree cache, content kept between
// passes, and a test page written as a screenshot.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/testing/test_case_dir.h"
#include "gui/gfx/gfx_bitmap.h"
#include "gui/gfx/gfx_canvas.h"
#include "gui/gfx/gfx_paint.h"
#include "gui/runtime/draw/testing/render_test_support.h"
#include "gui/runtime/view/gui_object.h"
#include "gui/runtime/view/view_direct_paint.h"
#include "gui/runtime/view/view_services.h"

namespace {

using namespace rendertest;

using ViewPaintTest = RenderFixture;

TEST_F(ViewPaintTest, ASolidViewFillsExactlyItsBounds) {
  MakeView(Root, 10, 20, 40, 30, 0xFFFF0000);
  Frame();
  EXPECT_EQ(Fb(10, 20), 0xFF0000u);
  EXPECT_EQ(Fb(49, 49), 0xFF0000u);
  EXPECT_EQ(Fb(9, 20), 0u);
  EXPECT_EQ(Fb(50, 20), 0u);
  EXPECT_EQ(Fb(10, 50), 0u);
}

struct AlphaCase {
  UINT8 ParentAlpha;
  UINT8 ChildAlpha;
  uint32_t Want;  // at a pixel of the child
};

TEST_F(ViewPaintTest, AlphaMultipliesDownTheTree) {
  // A white parent and a red child, each with its alpha, over black.
  const AlphaCase Cases[] = {
      {255, 255, 0xFF0000},
      {255, 128, 0xFF7F7F},  // red half over white
      {128, 255, 0xC04040},  // red at 128 over the grey parent
      {128, 128, 0xA06060},  // child at 64 over the grey parent
  };
  for (const AlphaCase& Case : Cases) {
    CView* P = MakeView(Root, 100, 100, 60, 60, 0xFFFFFFFF);
    CView* C = MakeView(P, 10, 10, 20, 20, 0xFFFF0000);
    P->SetAlpha(Case.ParentAlpha);
    C->SetAlpha(Case.ChildAlpha);
    Frame();
    EXPECT_TRUE(Near(Fb(115, 115), Case.Want, 3)) << int(Case.ParentAlpha) << "/" << int(Case.ChildAlpha);
    uint32_t Grey = (Case.ParentAlpha * 255 / 255) & 0xFF;
    EXPECT_TRUE(Near(Fb(150, 150), Grey * 0x010101u, 2));
    Root->RemoveChild(P);
    Frame();
  }
}

TEST_F(ViewPaintTest, ARotatedViewIsDrawnTurnedAboutItsPivot) {
  CView* V = MakeView(Root, 100, 100, 100, 20, 0xFFFF0000);
  V->SetPivotX(50);
  V->SetPivotY(10);
  V->SetRotation(90);  // now x 140..160, y 60..160
  Frame();
  EXPECT_EQ(Fb(150, 65), 0xFF0000u);
  EXPECT_EQ(Fb(150, 155), 0xFF0000u);
  EXPECT_EQ(Fb(105, 110), 0u) << "the unrotated place stays empty";
  EXPECT_EQ(Fb(165, 110), 0u);
}

TEST_F(ViewPaintTest, ARotatedViewIsRightWhenOnlyPartOfItIsRepainted) {
  CView* Under = MakeView(Root, 145, 62, 10, 10, 0xFF0000FF);
  CView* V = MakeView(Root, 100, 100, 100, 20, 0xFFFF0000);
  V->SetPivotX(50);
  V->SetPivotY(10);
  V->SetRotation(90);
  Frame();
  ASSERT_EQ(Fb(150, 65), 0xFF0000u);
  Under->SetBackgroundColour(0xFF00FF00);  // dirties 145..155 x 62..72 only
  Frame();
  EXPECT_EQ(Fb(150, 65), 0xFF0000u) << "the rotated view still covers the view under it";
  EXPECT_EQ(Fb(146, 63), 0xFF0000u);
}

TEST_F(ViewPaintTest, ClipChildrenCutsChildrenToTheParent) {
  for (BOOLEAN Clip : {FALSE, TRUE}) {
    CView* P = MakeView(Root, 50, 50, 100, 100);
    P->SetClipChildren(Clip);
    MakeView(P, 80, 80, 100, 100, 0xFFFF0000);  // 130..230 on the screen
    Frame();
    EXPECT_EQ(Fb(140, 140), 0xFF0000u);
    EXPECT_EQ(Fb(160, 160), Clip ? 0u : 0xFF0000u) << "clip " << int(Clip);
    Root->RemoveChild(P);
    Frame();
  }
}

TEST_F(ViewPaintTest, TheColourMatrixFiltersTheSurface) {
  CView* V = MakeView(Root, 10, 10, 20, 20, 0xFFFF0000);
  const float Swap[20] = {0, 0, 1, 0, 0,  0, 1, 0, 0, 0,  1, 0, 0, 0, 0,  0, 0, 0, 1, 0};
  V->SetColorMatrix(Swap);
  V->SetUseColorMatrix(TRUE);
  Frame();
  EXPECT_EQ(Fb(15, 15), 0x0000FFu);
}

TEST_F(ViewPaintTest, ACachedSubtreeIsDrawnWithTheCachedViewsAlphaOnce) {
  CView* P = MakeView(Root, 100, 100, 60, 60);
  MakeView(P, 10, 10, 20, 20, 0xFFFFFFFF);
  P->SetCacheEnabled(TRUE);
  P->SetAlpha(128);
  Frame();
  ASSERT_NE(P->GetCacheBitmap(), nullptr);
  EXPECT_TRUE(P->GetCacheValid());
  EXPECT_TRUE(Near(Fb(115, 115), 0x808080, 2));
  // Drawn from the cache: changing the child's pixels behind its back does
  // not show until the child re-renders.
  P->SetAlpha(255);
  Frame();
  EXPECT_EQ(Fb(115, 115), 0xFFFFFFu);
}

// A listener that draws a green stripe 5 x 10 at X.
class Stripe : public CGuiObject {
 public:
  VOID OnDraw(GfxCanvas* Canvas) override {
    GfxPaint Paint;
    Paint.SetColor(0xFF00FF00);
    Canvas->DrawRect(GfxRect::MakeXywh(static_cast<float>(X), 0, 5, 10), Paint);
  }
  INT32 X = 0;
};

TEST_F(ViewPaintTest, KeepContentsLeavesEarlierDrawingUnder) {
  for (BOOLEAN Keep : {FALSE, TRUE}) {
    CView* V = MakeView(Root, 10, 10, 20, 10);
    auto* S = new Stripe();
    V->SetListener(S);
    S->Release();
    V->SetHasContent(TRUE);
    V->SetKeepContents(Keep);
    V->RequestLayout();
    Frame();
    S->X = 10;
    V->RequestLayout();
    Frame();
    EXPECT_EQ(Fb(22, 12), 0x00FF00u);
    EXPECT_EQ(Fb(12, 12), Keep ? 0x00FF00u : 0u) << "keep " << int(Keep);
    Root->RemoveChild(V);
    Frame();
  }
}

// A surface is erased before every render but the first (made clear), also
// after renders that kept their contents; each case renders a stripe at
// x 0, then one at x 10 over a translucent background (or none).
TEST_F(ViewPaintTest, ARenderStartsFromAClearSurfaceUnlessContentsAreKept) {
  struct Case {
    BOOLEAN KeepFirst;
    BOOLEAN KeepThen;
    UINT32 Background;
    uint32_t WantOld;  // where the first stripe was
  } Cases[] = {
      {FALSE, FALSE, 0, 0u},
      {TRUE, FALSE, 0, 0u},
      {FALSE, TRUE, 0, 0x00FF00u},
      {TRUE, TRUE, 0, 0x00FF00u},
      {FALSE, FALSE, 0x80FF0000, 0x800000u},
      {TRUE, FALSE, 0x80FF0000, 0x800000u},
  };
  for (const Case& C : Cases) {
    CView* V = MakeView(Root, 10, 10, 20, 10, C.Background);
    auto* S = new Stripe();
    V->SetListener(S);
    S->Release();
    V->SetHasContent(TRUE);
    V->SetKeepContents(C.KeepFirst);
    V->RequestLayout();
    Frame();
    ASSERT_EQ(Fb(12, 12), 0x00FF00u);
    EXPECT_TRUE(Near(Fb(27, 12), C.Background == 0 ? 0u : 0x800000u, 1)) << "a new surface starts clear";
    S->X = 10;
    V->SetKeepContents(C.KeepThen);
    V->RequestLayout();
    Frame();
    EXPECT_EQ(Fb(22, 12), 0x00FF00u);
    EXPECT_TRUE(Near(Fb(12, 12), C.WantOld, 1))
        << "keep " << int(C.KeepFirst) << " then " << int(C.KeepThen) << " background " << std::hex << C.Background;
    Root->RemoveChild(V);
    Frame();
  }
}

class CountingDraw : public CGuiObject {
 public:
  VOID OnDraw(GfxCanvas* Canvas) override {
    Draws++;
    Canvas->DrawColor(0xFFFFFFFF);
  }
  int Draws = 0;
};

TEST_F(ViewPaintTest, AlphaOnlyRepaintsAndColourRerenders) {
  CView* V = MakeView(Root, 10, 10, 20, 20);
  auto* D = new CountingDraw();
  V->SetListener(D);
  D->Release();
  V->SetHasContent(TRUE);
  V->RequestLayout();
  Frame();
  ASSERT_EQ(D->Draws, 1);
  V->SetAlpha(128);
  EXPECT_FALSE(V->IsLayoutPending());
  Frame();
  EXPECT_EQ(D->Draws, 1) << "the surface is reused";
  EXPECT_TRUE(Near(Fb(15, 15), 0x808080, 2));
  V->SetBackgroundColour(0xFF00FF00);
  Frame();
  EXPECT_EQ(D->Draws, 2);
}

// A view of an opaque background colour alone, or of nothing visible,
// keeps no surface: the paint pass fills its colour. A translucent colour
// or a listener's drawing keeps one; so does a faded colour view, made when
// it is painted.
TEST_F(ViewPaintTest, OnlyViewsWithMoreThanAnOpaqueColourKeepASurface) {
  struct Case {
    const char* Name;
    UINT32 Colour;
    bool Listener;
    UINT8 Alpha;
    bool WantSurface;
    uint32_t Want;  // inside the view, over black
  } Cases[] = {
      {"opaque colour", 0xFF3060A0, false, 255, false, 0x3060A0},
      {"nothing visible", 0x00000000, false, 255, false, 0x000000},
      {"translucent colour", 0x80FFFFFF, false, 255, true, 0x808080},
      {"faded opaque colour", 0xFFFFFFFF, false, 128, true, 0x808080},
      {"listener", 0xFF3060A0, true, 255, true, 0xFFFFFF},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    CView* V = MakeView(Root, 10, 10, 20, 20, C.Colour);
    V->SetAlpha(C.Alpha);
    if (C.Listener) {
      auto* D = new CountingDraw();
      V->SetListener(D);
      D->Release();
    }
    V->SetHasContent(TRUE);
    V->RequestLayout();
    Frame();
    EXPECT_EQ(V->GetSurface() != nullptr, C.WantSurface);
    EXPECT_TRUE(Near(Fb(20, 20), C.Want, 2));
    EXPECT_EQ(Fb(31, 20), 0u);
    Root->RemoveChild(V);
    Frame();
  }
}

// A view no dirty rectangle meets is passed over, its unclipped children
// still painted where a dirty rectangle meets them; a clipping view's
// children are passed over with it.
TEST_F(ViewPaintTest, ViewsOutsideTheDirtyRectanglesPaintOnlyChildrenReachingThem) {
  GetRenderManager()->OnEvent(kRenderEventLayout, 0);
  for (BOOLEAN Clips : {FALSE, TRUE}) {
    CView* Parent = MakeView(Root, 10, 10, 20, 20, 0xFF0000FF);
    Parent->SetClipChildren(Clips);
    MakeView(Parent, 40, 0, 10, 10, 0xFFFF0000);  // at 50..60, 10..20, outside the parent
    GetRenderManager()->OnEvent(kRenderEventLayout, 0);
    GfxBitmap* Back = GetRenderManager()->GetBackBuffer();
    Back->Erase(0xFF000000);
    GUI_RECT Rects[] = {{45, 5, 70, 30}};
    GUI_RECT Clip = {0, 0, static_cast<float>(Width), static_cast<float>(Height)};
    Root->Paint(GetRenderManager()->GetCanvas(), 1, Rects, &Clip, 0, 0);
    EXPECT_EQ(Back->GetPixel(55, 15), Clips ? 0xFF000000u : 0xFFFF0000u) << "clips " << int(Clips);
    EXPECT_EQ(Back->GetPixel(20, 20), 0xFF000000u) << "the parent lies outside the dirty rectangle";
    Root->RemoveChild(Parent);
  }
}

TEST_F(ViewPaintTest, ADirtyRectangleOfNoWidthPaintsNothing) {
  MakeView(Root, 0, 0, 50, 50, 0xFFFF0000);
  GetRenderManager()->OnEvent(kRenderEventLayout, 0);
  GfxBitmap* Back = GetRenderManager()->GetBackBuffer();
  Back->Erase(0xFF000000);
  GUI_RECT Rects[] = {{10, 10, 10, 40}, {-5, 20, -10, 30}};
  GUI_RECT Clip = {0, 0, static_cast<float>(Width), static_cast<float>(Height)};
  Root->Paint(GetRenderManager()->GetCanvas(), 2, Rects, &Clip, 0, 0);
  EXPECT_EQ(Back->GetPixel(10, 20), 0xFF000000u);
  EXPECT_EQ(Back->GetPixel(9, 20), 0xFF000000u);
  GUI_RECT One[] = {{10, 10, 11, 40}};
  Root->Paint(GetRenderManager()->GetCanvas(), 1, One, &Clip, 0, 0);
  EXPECT_EQ(Back->GetPixel(10, 20), 0xFFFF0000u);
  EXPECT_EQ(Back->GetPixel(11, 20), 0xFF000000u);
}

// Images from memory for the test page: raw unpremultiplied ARGB pixels.
class MemoryImages : public CViewImageSource {
 public:
  ~MemoryImages() {
    for (GfxBitmap* B : Bitmaps) delete B;
  }
  GfxBitmap* FindImageByName(const CHAR8*) override { return nullptr; }
  GfxBitmap* FindImageById(const EFI_GUID*, UINT16) override { return nullptr; }
  GfxBitmap* LoadImageFromMemory(const VOID* Data, UINTN Size, INT32 W, INT32 H, const EFI_GUID*) override {
    if (Size < static_cast<UINTN>(W) * H * 4) return nullptr;
    GfxBitmap* B = GfxBitmap::Create(GfxPixelFormat::Argb8888, W, H);
    const UINT32* P = static_cast<const UINT32*>(Data);
    for (INT32 Y = 0; Y < H; Y++)
      for (INT32 X = 0; X < W; X++) B->SetPixel(X, Y, GfxPremultiply(P[Y * W + X]));
    B->NotifyPixelsChanged();
    Bitmaps.push_back(B);
    return B;
  }
  std::vector<GfxBitmap*> Bitmaps;
};

TEST_F(ViewPaintTest, TestPageScreenshot) {
  MemoryImages Images;
  SetViewImageSource(&Images);
  CView* Page = MakeView(Root, 0, 0, Width, Height, 0xFF203040);
  CView* Bar = MakeView(Page, 0, 0, Width, 60, 0xFF8A1020);
  MakeView(Bar, 20, 15, 200, 30, 0xFFE0E0E0);
  CView* Panel = MakeView(Page, 60, 120, 400, 300, 0xFF406080);
  MakeView(Panel, 20, 20, 160, 100, 0xFFFFC000);
  CView* Glass = MakeView(Panel, 120, 80, 200, 150, 0xFFFFFFFF);
  Glass->SetAlpha(96);
  // A 128 x 128 gradient image (images from memory have the view's size).
  std::vector<UINT32> Pixels(128 * 128);
  for (int Y = 0; Y < 128; Y++)
    for (int X = 0; X < 128; X++) Pixels[Y * 128 + X] = 0xFF000000u | (X * 2) << 16 | (Y * 2) << 8 | 0x80;
  CView* Picture = MakeView(Page, 520, 120, 128, 128);
  Picture->SetImageFromMemory(Pixels.data(), Pixels.size() * 4, &gEfiGraphicsOutputProtocolGuid);
  Picture->SetBackgroundImageEnabled(TRUE);
  Picture->SetHasContent(TRUE);
  CView* Turned = MakeView(Page, 560, 400, 200, 60, 0xFF30C060);
  Turned->SetPivotX(100);
  Turned->SetPivotY(30);
  Turned->SetRotation(30);
  Frame();

  EXPECT_EQ(Fb(5, 5), 0x8A1020u);
  EXPECT_EQ(Fb(30, 20), 0xE0E0E0u);
  EXPECT_EQ(Fb(100, 160), 0xFFC000u);
  EXPECT_TRUE(Near(Fb(300, 300), 0x889CB0, 3)) << "white at 96 over the panel";
  EXPECT_TRUE(Near(Fb(520 + 64, 120 + 64), 0x808080, 4)) << "the middle of the gradient";
  EXPECT_EQ(Fb(660, 430), 0x30C060u);
  EXPECT_EQ(Fb(561, 430), 0x203040u) << "the left end turned away";

  testdir::TestCaseDir Dir;
  std::string Path = Dir.Path("render_test_page.png");
  std::string Error;
  ASSERT_TRUE(Platform->consoles().Screenshot(Path, &Error)) << Error;
  FILE* F = std::fopen(Path.c_str(), "rb");
  ASSERT_NE(F, nullptr);
  std::fclose(F);
  std::printf("test page: %s\n", Path.c_str());
  Root->RemoveChild(Page);
  SetViewImageSource(nullptr);
}

// --- Views under an opaque colour are not painted first. -----------------

class CoveredPaintTest : public RenderFixture {
 protected:
  void TearDown() override {
    CView::SetSkipCoveredPaint(TRUE);
    RenderFixture::TearDown();
  }
  void ClearRoot() {
    while (Root->GetFirstChild() != nullptr) Root->RemoveChild(Root->GetFirstChild());
  }
  // A first frame of stripes in every colour, so that whatever a later
  // frame leaves unpainted shows; then the scene, framed, and Change (if
  // any) framed after it: the screen in the end.
  template <typename Scene, typename Change>
  std::vector<uint32_t> Paint(BOOLEAN Skip, Scene Build, Change After) {
    CView::SetSkipCoveredPaint(Skip);
    ClearRoot();
    Root->SetBackgroundColour(0);
    for (INT32 X = 0; X < Width; X += 8) {
      MakeView(Root, X, 0, 8, Height, 0xFF000000u | static_cast<UINT32>(X * 2654435761u >> 8));
    }
    Frame();
    ClearRoot();
    Build();
    Frame();
    After();
    Frame();
    return Screen();
  }
  template <typename Scene, typename Change>
  void ExpectSameBothWays(const char* What, Scene Build, Change After) {
    std::vector<uint32_t> Full = Paint(FALSE, Build, After);
    std::vector<uint32_t> Skipped = Paint(TRUE, Build, After);
    ASSERT_EQ(Full.size(), Skipped.size());
    size_t Differ = 0;
    size_t First = 0;
    for (size_t I = 0; I < Full.size(); I++) {
      if (Full[I] != Skipped[I] && Differ++ == 0) First = I;
    }
    EXPECT_EQ(Differ, 0u) << What << ": first at x " << First % Width << " y " << First / Width;
  }
};

// A listener that draws only an anti-aliased frame and a dot beside the
// centre: a surface mostly clear inside.
class FrameOnly : public CGuiObject {
 public:
  VOID OnDraw(GfxCanvas* Canvas) override {
    GfxPaint Paint;
    Paint.SetAntiAlias(TRUE);
    Paint.SetColor(0xC0E0F0FF);
    Paint.SetStyle(GfxPaintStyle::Stroke);
    Paint.SetStrokeWidth(1.5f);
    Canvas->DrawRect(GfxRect::Make(3.5f, 3.25f, static_cast<float>(W) - 3.0f, static_cast<float>(H) - 3.5f), Paint);
    Paint.SetStyle(GfxPaintStyle::Fill);
    Paint.SetColor(0xFFFF4000);
    Canvas->DrawRect(GfxRect::MakeXywh(static_cast<float>(W) * 0.7f, static_cast<float>(H) * 0.4f, 3.3f, 2.6f), Paint);
  }
  INT32 W = 0;
  INT32 H = 0;
};

CView* MakeFramed(CView* Parent, INT32 X, INT32 Y, INT32 W, INT32 H) {
  CView* V = MakeView(Parent, X, Y, W, H);
  auto* F = new FrameOnly();
  F->W = W;
  F->H = H;
  V->SetListener(F);
  F->Release();
  V->SetHasContent(TRUE);
  V->RequestLayout();
  return V;
}

// A page of opaque cells under an opaque root, with every kind of child
// that must not count as covering: faded, half transparent, turned,
// filtered, cached, with a surface of its own, nested, clipping.
void BuildPage(CView* Root, INT32 Width, INT32 Height) {
  Root->SetBackgroundColour(0xFF182028);
  INT32 CellW = Width / 8, CellH = Height / 8;
  for (INT32 I = 0; I < 64; I++) {
    CView* Cell = MakeView(Root, (I % 8) * CellW + 2, (I / 8) * CellH + 2, CellW - 4, CellH - 4,
                           0xFF203040 + static_cast<UINT32>(I % 7) * 0x000A0A0Au);
    switch (I % 9) {
      case 1:
        Cell->SetAlpha(128);
        break;
      case 2:
        Cell->SetBackgroundColour(0x80FF8000);
        break;
      case 3:
        Cell->SetRotation(30);
        Cell->SetPivotX(CellW / 2);
        Cell->SetPivotY(CellH / 2);
        break;
      case 4: {
        float Grey[kViewColorMatrixSize] = {0.3f, 0.6f, 0.1f, 0, 0, 0.3f, 0.6f, 0.1f, 0, 0,
                                            0.3f, 0.6f, 0.1f, 0, 0, 0,    0,    0,    1, 0};
        Cell->SetColorMatrix(Grey);
        Cell->SetUseColorMatrix(TRUE);
        break;
      }
      case 5:
        Cell->SetCacheEnabled(TRUE);
        MakeView(Cell, 3, 3, 10, 10, 0xFFFFFF00);
        break;
      case 6: {
        // Opaque grandchildren in an opaque cell that clips them, one
        // reaching out of it.
        Cell->SetClipChildren(TRUE);
        MakeView(Cell, 4, 4, 12, 12, 0xFF00FF00);
        MakeView(Cell, CellW - 10, 4, 20, 12, 0xFF0000FF);
        break;
      }
      case 7:
        Cell->SetVisible(FALSE);
        break;
      default:
        break;
    }
  }
  // A plain view drawn over the cells and a surface view (an image of its
  // own content) half over two of them.
  MakeView(Root, CellW / 2, CellH / 2, CellW * 2, CellH / 3, 0x60FFFFFF);
  CView* Boxed = MakeView(Root, CellW * 3 - 5, CellH * 3 - 5, CellW, CellH, 0x00000000);
  Boxed->SetKeepContents(TRUE);
  // Framed views (copied around their clear middle) over the cells: plain,
  // faded, under a colour matrix that lends clear pixels some alpha,
  // turned, marked opaque, and too small to look for a clear part.
  for (INT32 I = 0; I < 6; I++) {
    CView* F = MakeFramed(Root, CellW * (I % 3) * 2 + 7, CellH * (4 + I / 3) + 5, CellW * 2 - 20, CellH - 6);
    switch (I) {
      case 1:
        F->SetAlpha(150);
        break;
      case 2: {
        float Lift[kViewColorMatrixSize] = {1, 0, 0, 0, 40, 0, 1, 0, 0, 40, 0, 0, 1, 0, 40, 0, 0, 0, 1, 90};
        F->SetColorMatrix(Lift);
        F->SetUseColorMatrix(TRUE);
        break;
      }
      case 3:
        F->SetRotation(10);
        F->SetPivotX(20);
        F->SetPivotY(5);
        break;
      case 4:
        F->SetOpaque(TRUE);
        break;
      default:
        break;
    }
  }
  MakeFramed(Root, 5, Height - 30, 40, 20);
}

TEST_F(CoveredPaintTest, AFrameIsTheSameWithAndWithoutTheShortcut) {
  ExpectSameBothWays("whole page", [&] { BuildPage(Root, Width, Height); }, [] {});
}

TEST_F(CoveredPaintTest, PartRepaintsAreTheSame) {
  struct Case {
    const char* What;
    INT32 Cell;
    UINT32 Colour;
    UINT8 Alpha;
  } Cases[] = {
      {"an opaque cell changes colour", 0, 0xFFFF0000, 255},
      {"a cell turns half transparent", 8, 0x80FF0000, 255},
      {"a cell fades", 16, 0xFF00FF00, 100},
      {"a clipping cell changes", 6, 0xFF0000FF, 255},
      {"a cell under a framed view changes", 33, 0xFF00FFFF, 255},
  };
  for (const Case& C : Cases) {
    ExpectSameBothWays(
        C.What, [&] { BuildPage(Root, Width, Height); },
        [&] {
          CView* Cell = Root->GetFirstChild();
          for (INT32 I = 0; I < C.Cell && Cell != nullptr; I++) Cell = Cell->GetNextSibling();
          ASSERT_NE(Cell, nullptr);
          Cell->SetBackgroundColour(C.Colour);
          Cell->SetAlpha(C.Alpha);
        });
  }
}

TEST_F(CoveredPaintTest, RootsThatCoverNothingAreTheSame) {
  struct Case {
    const char* What;
    UINT32 Colour;
    UINT8 Alpha;
  } Cases[] = {{"transparent root", 0x00000000, 255}, {"half transparent root", 0x80406080, 255},
               {"faded root", 0xFF406080, 200}};
  for (const Case& C : Cases) {
    ExpectSameBothWays(
        C.What,
        [&] {
          BuildPage(Root, Width, Height);
          Root->SetBackgroundColour(C.Colour);
          Root->SetAlpha(C.Alpha);
        },
        [] {});
    Root->SetAlpha(255);
  }
}

TEST_F(CoveredPaintTest, ABlurredBackdropSeesWhatLiesUnderTheCells) {
  ExpectSameBothWays(
      "blur over the page",
      [&] {
        BuildPage(Root, Width, Height);
        CView* Glass = MakeView(Root, Width / 4, Height / 4, Width / 2, Height / 2, 0x40FFFFFF);
        Glass->SetBlurBackdrop(TRUE);
        MakeView(Root, 10, 10, 40, 40, 0xFFFF00FF);
      },
      [] {});
}

// --- Views under an opaque view painted later are left out. -------------

// A listener that lays a colour straight into the target and counts the
// parts it is asked to paint.
class CountedFill : public CGuiObject, public CViewDirectPaint {
 public:
  VOID OnDraw(GfxCanvas* Canvas) override { Canvas->DrawColor(Colour); }
  BOOLEAN RenderDirect() override { return TRUE; }
  VOID PaintDirect(GfxCanvas* Canvas, INT32 Dx, INT32 Dy, const GfxIRect& Within) override {
    Parts++;
    GfxPaint Paint;
    Paint.SetColor(Colour);
    Canvas->DrawRect(GfxRect{static_cast<float>(Within.Left), static_cast<float>(Within.Top),
                             static_cast<float>(Within.Right), static_cast<float>(Within.Bottom)},
                     Paint);
    (void)Dx;
    (void)Dy;
  }
  VOID ReleaseDirect() override {}
  UINT32 Colour = 0xFF00C000;
  UINT32 Parts = 0;
};

// A listener that fills its surface with a colour, one pixel (if Spot is
// not 0) set apart in another.
class SpotFill : public CGuiObject {
 public:
  VOID OnDraw(GfxCanvas* Canvas) override {
    Canvas->DrawColor(Colour);
    if (Spot != 0) {
      GfxPaint Paint;
      Paint.SetColor(Spot);
      Paint.SetTransferMode(GfxTransferMode::Src);
      Canvas->DrawRect(GfxRect{5, 5, 6, 6}, Paint);
    }
  }
  UINT32 Colour = 0xFF3050A0;
  UINT32 Spot = 0;
};

enum class CoverKind { Colour, Surface };

struct CoverCase {
  const char* What;
  CoverKind Kind;
  UINT32 Colour;     // of the cover (its fill or its listener's)
  UINT32 Spot;       // a pixel of a surface cover set apart (0: none)
  INT32 DX;          // the cover's shift from the place it covers the view
  UINT8 Alpha;
  BOOLEAN Matrix;    // under a colour matrix
  BOOLEAN Before;    // painted before the view, not after
  BOOLEAN Clipping;  // inside a transparent parent that clips its children
  BOOLEAN Skipped;   // the view under it is not painted
};

class CoveredViewTest : public CoveredPaintTest {
 protected:
  // The counted view at 40,40 (60 x 50) over a stripe of the root, and a
  // cover of 100 x 80 at 20 + DX, 30 laid over it as the case says.
  CountedFill* Build(const CoverCase& C) {
    Root->SetBackgroundColour(0xFF202830);
    CView* Cover = nullptr;
    auto MakeCover = [&] {
      // The cover's place on the screen either way (the parent at 10,20).
      CView* Parent = Root;
      INT32 X = 20 + C.DX, Y = 30;
      if (C.Clipping) {
        Parent = MakeView(Root, 10, 20, 200, 120);
        Parent->SetClipChildren(TRUE);
        X -= 10;
        Y -= 20;
      }
      if (C.Kind == CoverKind::Colour) {
        Cover = MakeView(Parent, X, Y, 100, 80, C.Colour);
      } else {
        Cover = MakeView(Parent, X, Y, 100, 80);
        auto* Fill = new SpotFill();
        Fill->Colour = C.Colour;
        Fill->Spot = C.Spot;
        Cover->SetListener(Fill);
        Fill->Release();
        Cover->SetHasContent(TRUE);
        Cover->RequestLayout();
      }
      Cover->SetAlpha(C.Alpha);
      if (C.Matrix) {
        const float Swap[kViewColorMatrixSize] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
        Cover->SetColorMatrix(Swap);
        Cover->SetUseColorMatrix(TRUE);
      }
    };
    if (C.Before) MakeCover();
    CView* Under = MakeView(Root, 40, 40, 60, 50);
    auto* Counted = new CountedFill();
    Under->SetListener(Counted);
    Under->SetDirectPaint(Counted, Counted);
    Counted->Release();
    Under->SetHasContent(TRUE);
    Under->RequestLayout();
    if (!C.Before) MakeCover();
    UnderView = Under;
    return Counted;
  }
  CView* UnderView = nullptr;
};

const CoverCase kCoverCases[] = {
    {"under an opaque colour", CoverKind::Colour, 0xFF804020, 0, 0, 255, FALSE, FALSE, FALSE, TRUE},
    {"under an opaque surface", CoverKind::Surface, 0xFF3050A0, 0, 0, 255, FALSE, FALSE, FALSE, TRUE},
    {"under an opaque colour in a clipping parent", CoverKind::Colour, 0xFF804020, 0, 0, 255, FALSE, FALSE, TRUE,
     TRUE},
    {"under an opaque surface in a clipping parent", CoverKind::Surface, 0xFF3050A0, 0, 0, 255, FALSE, FALSE, TRUE,
     TRUE},
    {"under a translucent colour", CoverKind::Colour, 0xC0804020, 0, 0, 255, FALSE, FALSE, FALSE, FALSE},
    {"under a surface with one pixel at half alpha", CoverKind::Surface, 0xFF3050A0, 0x80FF0000, 0, 255, FALSE,
     FALSE, FALSE, FALSE},
    {"under a faded colour", CoverKind::Colour, 0xFF804020, 0, 0, 200, FALSE, FALSE, FALSE, FALSE},
    {"under a faded surface", CoverKind::Surface, 0xFF3050A0, 0, 0, 200, FALSE, FALSE, FALSE, FALSE},
    {"under a filtered surface", CoverKind::Surface, 0xFF3050A0, 0, 0, 255, TRUE, FALSE, FALSE, FALSE},
    {"partly under an opaque colour", CoverKind::Colour, 0xFF804020, 0, 30, 255, FALSE, FALSE, FALSE, FALSE},
    {"partly under an opaque surface", CoverKind::Surface, 0xFF3050A0, 0, 30, 255, FALSE, FALSE, FALSE, FALSE},
    {"over an opaque colour painted first", CoverKind::Colour, 0xFF804020, 0, 0, 255, FALSE, TRUE, FALSE, FALSE},
};

TEST_F(CoveredViewTest, AViewUnderAnOpaqueViewIsNotPainted) {
  for (const CoverCase& C : kCoverCases) {
    CView::SetSkipCoveredPaint(TRUE);
    ClearRoot();
    CountedFill* Counted = Build(C);
    Frame();
    // Only the counted view's place is repainted.
    Counted->Parts = 0;
    UnderView->Invalidate();
    Frame();
    EXPECT_EQ(Counted->Parts, C.Skipped ? 0u : 1u) << C.What;
  }
}

TEST_F(CoveredViewTest, AFrameIsTheSameWhetherCoveredViewsArePaintedOrNot) {
  for (const CoverCase& C : kCoverCases) {
    ExpectSameBothWays(
        C.What, [&] { Build(C); }, [&] { UnderView->Invalidate(); });
    // A repaint of the cover's place and more, reaching out of the cover.
    ExpectSameBothWays(
        C.What, [&] { Build(C); },
        [&] {
          UnderView->Invalidate();
          UnderView->SetBackgroundColour(0);
          CView* Wide = MakeView(Root, 0, 100, 300, 40);
          Wide->Invalidate();
        });
  }
}

}  // namespace
