// What the view keeps for drawing: surfaces made at the view's size and
// given back by resizing and culling, the off-screen test at the screen's
// edges, images from the image source and the colour matrix.
#include <gtest/gtest.h>

#include "gui/gfx/gfx_bitmap.h"
#include "gui/gfx/gfx_canvas.h"
#include "gui/runtime/view/testing/view_test_support.h"

namespace {

using namespace viewtest;

TEST(ViewSurfaceTest, EnsureSurfaceMakesOneAtTheViewsSize) {
  Log L;
  CView* V = MakeView(&L, "V", nullptr, 0, 0, 30, 20);
  EXPECT_EQ(V->GetSurface(), nullptr);
  VOID* Pixels = V->EnsureSurface();
  ASSERT_NE(Pixels, nullptr);
  EXPECT_TRUE(V->GetHasContent());
  ASSERT_NE(V->GetSurface(), nullptr);
  EXPECT_EQ(V->GetSurface()->Width(), 30);
  EXPECT_EQ(V->GetSurface()->Height(), 20);
  ASSERT_NE(V->GetSurfaceCanvas(), nullptr);
  EXPECT_EQ(V->GetSurfaceCanvas()->Target(), V->GetSurface());
  // The same pointer back shows that a second call keeps the pixel buffer instead of allocating
  // again, so callers may call EnsureSurface before each use.
  EXPECT_EQ(V->EnsureSurface(), Pixels) << "the same surface while the size stays";
  // A size setter frees an existing surface at once, through AfterSizeChanged, and makes no new
  // one. The getter is therefore null until EnsureSurface runs again and allocates at height 25.
  V->SetHeight(25);
  EXPECT_EQ(V->GetSurface(), nullptr);
  ASSERT_NE(V->EnsureSurface(), nullptr);
  EXPECT_EQ(V->GetSurface()->Height(), 25);
  V->Release();
}

TEST(ViewSurfaceTest, AViewWithoutAreaGetsNoSurface) {
  Log L;
  // One zero side is enough: the height is 20, but a width of 0 leaves no area to allocate.
  CView* V = MakeView(&L, "V", nullptr, 0, 0, 0, 20);
  EXPECT_EQ(V->EnsureSurface(), nullptr);
  EXPECT_EQ(V->GetSurface(), nullptr);
  V->Release();
}

TEST(ViewSurfaceTest, ReleaseSurfacesWalksTheSubtree) {
  Log L;
  CView* A = MakeView(&L, "A", nullptr, 0, 0, 10, 10);
  CView* B = MakeView(&L, "B", A, 0, 0, 10, 10);
  ASSERT_NE(A->EnsureSurface(), nullptr);
  ASSERT_NE(B->EnsureSurface(), nullptr);
  A->ReleaseSurfaces();
  EXPECT_EQ(A->GetSurface(), nullptr);
  EXPECT_EQ(B->GetSurface(), nullptr);
  EXPECT_TRUE(B->IsLayoutPending()) << "the next render pass makes it again";
  A->Release();
}

// X and Y are relative to a root at 0,0, so they are also the absolute position. Culled is
// expected both as the return value and as the surface being gone.
struct CullCase {
  INT32 X, Y;
  BOOLEAN Culled;
};

// Touching an edge still counts as on the screen. At x = -20 the view spans -20 to 0 and stays, at
// -21 it ends at -1 and is culled. On the far side 640 stays and 641 goes.
TEST(ViewSurfaceTest, CullingAtTheScreenEdges) {
  // A 20 x 10 view on a 640 x 480 root.
  const CullCase Cases[] = {
      {0, 0, FALSE},   {-20, 0, FALSE}, {-21, 0, TRUE},  {640, 0, FALSE},
      {641, 0, TRUE},  {0, -10, FALSE}, {0, -11, TRUE},  {0, 480, FALSE},
      {0, 481, TRUE},  {-21, -11, TRUE},
  };
  Log L;
  RecordingHost Host(&L);
  Host.RecordInvalidate = FALSE;
  Host.RecordLayout = FALSE;
  HostScope Scope(&Host);
  CView* Root = MakeView(&L, "Root", nullptr, 0, 0, 640, 480);
  Host.Root = Root;
  for (const CullCase& Case : Cases) {
    CView* V = MakeView(&L, "V", Root, Case.X, Case.Y, 20, 10);
    // The surface has to exist before the cull, or the null check below would pass for the culled
    // cases without showing that anything was dropped.
    ASSERT_NE(V->EnsureSurface(), nullptr);
    EXPECT_EQ(V->CullIfOffScreen(), Case.Culled) << Case.X << "," << Case.Y;
    EXPECT_EQ(V->GetSurface() == nullptr, Case.Culled) << Case.X << "," << Case.Y;
    Root->RemoveChild(V);
  }
  CView* Hidden = MakeView(&L, "H", Root, 0, 0, 20, 10);
  // This view lies fully inside the root, so its visibility is the only thing that can cull it.
  Hidden->SetVisible(FALSE);
  EXPECT_TRUE(Hidden->CullIfOffScreen());
  // With no root there is no screen to compare with. Far, at 5000,5000, would be off a 640 x 480
  // root, yet it now stays.
  Host.Root = nullptr;
  CView* Far = MakeView(&L, "F", Root, 5000, 5000, 20, 10);
  EXPECT_FALSE(Far->CullIfOffScreen()) << "without a root view only invisibility culls";
  EXPECT_TRUE(Hidden->CullIfOffScreen());
  Root->Release();
}

// Hands out one shared bitmap for every lookup except id 0, and logs each call with its arguments.
// The fake owns the bitmap and deletes it, so views must not use it after the fake is gone.
class FakeImages : public CViewImageSource {
 public:
  // 12 x 7 differs from the 40 x 30 view in the test, so an image size taken from the view by
  // mistake would show.
  FakeImages() { Bitmap = GfxBitmap::Create(GfxPixelFormat::Argb8888, 12, 7); }
  ~FakeImages() { delete Bitmap; }
  GfxBitmap* FindImageByName(const CHAR8* Name) override {
    Calls.push_back(std::string("name ") + Name);
    return Bitmap;
  }
  GfxBitmap* FindImageById(const EFI_GUID* Guid, UINT16 Id) override {
    Calls.push_back("id " + std::to_string(Id));
    // Id 0 plays the failed lookup.
    return Id == 0 ? nullptr : Bitmap;
  }
  GfxBitmap* LoadImageFromMemory(const VOID* Data, UINTN Size, INT32 W, INT32 H, const EFI_GUID* Key) override {
    Calls.push_back("memory " + std::to_string(Size) + " " + std::to_string(W) + "x" + std::to_string(H));
    return Bitmap;
  }
  GfxBitmap* Bitmap = nullptr;
  std::vector<std::string> Calls;
};

TEST(ViewImageTest, ImagesComeFromTheImageSource) {
  Log L;
  RecordingHost Host(&L);
  Host.RecordInvalidate = FALSE;
  HostScope Scope(&Host);
  FakeImages Images;
  ASSERT_NE(Images.Bitmap, nullptr);
  SetViewImageSource(&Images);
  CView* V = MakeView(&L, "V", nullptr, 0, 0, 40, 30);
  // Drops what MakeView logged, so that the list checked below holds only the entries of the image
  // setters.
  L.Clear();
  V->SetImageByName("file://logo.png");
  EXPECT_EQ(V->GetImage(), Images.Bitmap);
  EXPECT_EQ(V->GetImageWidth(), 12u);
  EXPECT_EQ(V->GetImageHeight(), 7u);
  EFI_GUID Guid = {};
  // A failed lookup does not keep the former image: the pointer becomes null and the reported size
  // falls back to 0.
  V->SetImageById(&Guid, 0);
  EXPECT_EQ(V->GetImage(), nullptr);
  EXPECT_EQ(V->GetImageWidth(), 0u);
  UINT8 Pixels[16] = {};
  // The caller passes only the data, its size and the key. The 40x30 in the logged call is the
  // view's own size, which the view adds.
  V->SetImageFromMemory(Pixels, sizeof(Pixels), &Guid);
  EXPECT_EQ(V->GetImage(), Images.Bitmap);
  EXPECT_EQ(Images.Calls, std::vector<std::string>({"name file://logo.png", "id 0", "memory 16 40x30"}));
  // One layout pass for each of the three setters, including the one whose lookup failed.
  EXPECT_EQ(L.Entries, std::vector<std::string>({"layout-pass V", "layout-pass V", "layout-pass V"}));
  // The source is a local object, so it is unregistered before it goes out of scope.
  SetViewImageSource(nullptr);
  V->SetImageByName("x");
  EXPECT_EQ(V->GetImage(), nullptr) << "no image source: no image";
  V->Release();
}

TEST(ViewImageTest, ColourMatrixIsCopied) {
  CView V;
  float Values[20];
  for (int I = 0; I < 20; I++) {
    Values[I] = static_cast<float>(I) * 0.5f;
  }
  V.SetColorMatrix(Values);
  // Changing the caller's array after the call must not reach the view: entry 3 has to stay 1.5,
  // not 99.
  Values[3] = 99.0f;
  for (int I = 0; I < 20; I++) {
    EXPECT_EQ(V.GetColorMatrix()[I], static_cast<float>(I) * 0.5f) << I;
  }
  // Null leaves the stored matrix as it was, so entry 1 is still 0.5.
  V.SetColorMatrix(nullptr);
  EXPECT_EQ(V.GetColorMatrix()[1], 0.5f);
}

}  // namespace
