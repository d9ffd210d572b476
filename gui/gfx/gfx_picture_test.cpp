// One composed picture using every kind of drawing, written as a PNG to the
// test's temporary directory (for a person to look at), with probes of the
// pixels that must hold.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "engine/core/testing/test_case_dir.h"
#include "gui/gfx/gfx_blur.h"
#include "gui/gfx/gfx_canvas.h"
#include "gui/gfx/gfx_canvas_guard.h"
#include "gui/gfx/testing/gfx_test_support.h"

namespace {

// Writes Bitmap (premultiplied) as an RGBA PNG; false on failure.
bool WritePng(const GfxBitmap& Bitmap, const std::string& Path) {
  std::vector<UINT8> Rgba(static_cast<size_t>(Bitmap.Width()) * Bitmap.Height() * 4);
  for (INT32 Y = 0; Y < Bitmap.Height(); Y++) {
    for (INT32 X = 0; X < Bitmap.Width(); X++) {
      GfxColor C = Bitmap.GetColor(X, Y);
      UINT8* Out = &Rgba[(static_cast<size_t>(Y) * Bitmap.Width() + X) * 4];
      Out[0] = GfxColorR(C);
      Out[1] = GfxColorG(C);
      Out[2] = GfxColorB(C);
      Out[3] = GfxColorA(C);
    }
  }
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  Image.width = Bitmap.Width();
  Image.height = Bitmap.Height();
  Image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&Image, Path.c_str(), 0, Rgba.data(), 0, nullptr) != 0;
}

class GfxPictureTest : public GfxSurfaceFixture {};

TEST_F(GfxPictureTest, ComposedPictureLooksRight) {
  Make(320, 200, 0xFF000000);
  GfxCanvas* C = mCanvas.get();

  // Background: a vertical gradient.
  const GfxColor kSky[] = {0xFF20304A, 0xFF6A8CB8};
  GfxRef<GfxShader> Sky(GfxShader::CreateLinear({0, 0}, {0, 200}, kSky, nullptr, 2, GfxTileMode::Clamp));
  GfxPaint Back;
  Back.SetShader(Sky.get());
  ASSERT_EQ(C->DrawPaint(Back), EFI_SUCCESS);

  // Hairline grid.
  GfxPaint Grid;
  Grid.SetColor(0x40FFFFFF);
  Grid.SetStyle(GfxPaintStyle::Stroke);
  for (int X = 0; X <= 320; X += 20) {
    C->DrawLine(static_cast<float>(X), 0, static_cast<float>(X), 200, Grid);
  }
  for (int Y = 0; Y <= 200; Y += 20) {
    C->DrawLine(0, static_cast<float>(Y), 320, static_cast<float>(Y), Grid);
  }

  // A card with a blurred shadow, an anti-aliased rounded body and a frame.
  GfxRef<GfxMaskFilter> Soft(GfxMaskFilter::CreateBlur(6, GfxBlurStyle::Normal));
  GfxPaint Shadow;
  Shadow.SetColor(0xA0000000);
  Shadow.SetMaskFilter(Soft.get());
  C->DrawRoundRect(GfxRect{24, 28, 164, 128}, 12, 12, Shadow);
  GfxPaint Card;
  Card.SetColor(0xFFF4F1EA);
  Card.SetAntiAlias(TRUE);
  C->DrawRoundRect(GfxRect{20, 20, 160, 120}, 12, 12, Card);
  GfxPaint Frame;
  Frame.SetColor(0xFF3060C0);
  Frame.SetStyle(GfxPaintStyle::Stroke);
  Frame.SetStrokeWidth(3);
  Frame.SetAntiAlias(TRUE);
  C->DrawRoundRect(GfxRect{20, 20, 160, 120}, 12, 12, Frame);

  // On the card: a radial ball, a curve and a solid square.
  const GfxColor kBall[] = {0xFFFFFFFF, 0xFFE04020, 0xFF601000};
  GfxRef<GfxShader> Ball(GfxShader::CreateTwoPointRadial({52, 52}, 2, {60, 60}, 26, kBall, nullptr, 3,
                                                         GfxTileMode::Clamp));
  GfxPaint BallPaint;
  BallPaint.SetShader(Ball.get());
  BallPaint.SetAntiAlias(TRUE);
  C->DrawCircle(60, 60, 25, BallPaint);
  GfxPath Wave;
  Wave.MoveTo(30, 105);
  Wave.CubicTo(60, 70, 90, 140, 150, 95);
  GfxPaint WavePaint;
  WavePaint.SetColor(0xFF208040);
  WavePaint.SetStyle(GfxPaintStyle::Stroke);
  WavePaint.SetStrokeWidth(4);
  WavePaint.SetStrokeCap(GfxStrokeCap::Round);
  WavePaint.SetAntiAlias(TRUE);
  C->DrawPath(Wave, WavePaint);
  GfxPaint Square;
  Square.SetColor(0xFF3060C0);
  C->DrawRect(GfxRect{100, 35, 140, 75}, Square);

  // A sweep ring.
  const GfxColor kWheel[] = {0xFFFF0000, 0xFFFFFF00, 0xFF00FF00, 0xFF00FFFF, 0xFF0000FF, 0xFFFF00FF, 0xFFFF0000};
  GfxRef<GfxShader> Wheel(GfxShader::CreateSweep({240, 70}, kWheel, nullptr, 7));
  GfxPaint Ring;
  Ring.SetShader(Wheel.get());
  Ring.SetStyle(GfxPaintStyle::Stroke);
  Ring.SetStrokeWidth(14);
  Ring.SetAntiAlias(TRUE);
  C->DrawCircle(240, 70, 40, Ring);

  // A small bitmap, drawn upright and turned a quarter about its corner.
  GfxBitmapPtr Icon(GfxBitmap::Create(GfxPixelFormat::Argb8888, 16, 8));
  for (INT32 Y = 0; Y < 8; Y++) {
    for (INT32 X = 0; X < 16; X++) {
      Icon->SetPixel(X, Y, ((X / 4 + Y / 4) % 2) ? 0xFFFFD000 : 0xFF202020);
    }
  }
  Icon->NotifyPixelsChanged();
  C->DrawBitmapRect(*Icon, nullptr, GfxRect{190, 140, 222, 156}, nullptr);
  {
    GfxCanvasGuard Turn(C);
    C->RotateAbout(90, 260, 140);
    C->DrawBitmapRect(*Icon, nullptr, GfxRect{260, 140, 292, 156}, nullptr);
  }

  // A translucent layer with two overlapping discs, flattened first.
  C->SaveLayerAlpha(nullptr, 0x90);
  GfxPaint Disc;
  Disc.SetColor(0xFFFFFFFF);
  Disc.SetAntiAlias(TRUE);
  C->DrawCircle(60, 165, 22, Disc);
  C->DrawCircle(90, 165, 22, Disc);
  C->Restore();

  // A frosted stripe: the backdrop blurred, then tinted grey.
  GfxIRect Frost{120, 140, 180, 190};
  ASSERT_EQ(GfxBlur::Backdrop(mBitmap.get(), Frost, 4.0f), EFI_SUCCESS);
  ASSERT_EQ(GfxColorMatrix::Grayscale().ApplyToBitmap(mBitmap.get(), &Frost), EFI_SUCCESS);

  testdir::TestCaseDir Dir;
  std::string Path = Dir.Path("gfx_picture.png");
  ASSERT_TRUE(WritePng(*mBitmap, Path)) << Path;
  std::printf("picture: %s\n", Path.c_str());

  // Probes: the solid square is exact, the card's inside is its colour, the
  // layer's overlap is no brighter than one disc, the stripe is grey.
  EXPECT_EQ(Px(100, 35), 0xFF3060C0u);
  EXPECT_EQ(Px(139, 74), 0xFF3060C0u);
  EXPECT_NE(Px(140, 74), 0xFF3060C0u);
  EXPECT_EQ(Px(40, 115), 0xFFF4F1EAu);
  EXPECT_EQ(Px(75, 165), Px(50, 165));
  UINT32 Grey = Px(150, 165);
  EXPECT_EQ(GfxColorR(Grey), GfxColorG(Grey));
  EXPECT_EQ(GfxColorG(Grey), GfxColorB(Grey));
  // The turned icon: its first pixel column lies along the row under y = 140.
  EXPECT_EQ(Px(259, 140), 0xFF202020u);
  EXPECT_EQ(Px(252, 140), 0xFF202020u);
  EXPECT_EQ(Px(259, 148), 0xFFFFD000u);
}

}  // namespace
