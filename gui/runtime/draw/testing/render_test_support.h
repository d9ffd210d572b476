// A test fixture for the render manager and the drawing passes: a fresh
// platform with its headless Graphics Output, the screen buffer open on it,
// a screen-sized root view installed in the render manager, and probes of
// the framebuffer. The singletons are reset before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "gui/runtime/draw/render_manager.h"
#include "gui/runtime/draw/screen_buffer.h"
#include "gui/runtime/draw/update_queue.h"
#include "gui/runtime/view/view.h"

namespace rendertest {

inline CView* MakeView(CView* Parent, INT32 X, INT32 Y, INT32 W, INT32 H, UINT32 Colour = 0) {
  CView* V = new CView(Parent);
  V->SetX(X);
  V->SetY(Y);
  V->SetWidth(W);
  V->SetHeight(H);
  if (Colour != 0) {
    V->SetBackgroundColour(Colour);
  }
  return V;
}

class RenderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform = std::make_unique<emu::DriverTestPlatform>();
    GetRenderManager()->Reset();
    GetUpdateQueue()->Reset();
    ASSERT_EQ(GetScreenBuffer()->Open(Platform->consoles().Gop()), EFI_SUCCESS);
    Width = static_cast<INT32>(GetScreenBuffer()->GetScreenWidth());
    Height = static_cast<INT32>(GetScreenBuffer()->GetScreenHeight());
    Root = MakeView(nullptr, 0, 0, Width, Height);
    ASSERT_EQ(GetRenderManager()->InstallRootView(Root), EFI_SUCCESS);
  }
  void TearDown() override {
    if (Root != nullptr) {
      Root->Release();
    }
    GetRenderManager()->Reset();
    GetScreenBuffer()->Close();
    GetUpdateQueue()->Reset();
    SetViewRenderHost(nullptr);
    Platform.reset();
  }
  // One frame: the render pass, then the paint pass and the copy.
  void Frame() {
    GetRenderManager()->OnEvent(kRenderEventLayout, 0);
    GetRenderManager()->OnEvent(kRenderEventPaint, 1);
  }
  // The framebuffer pixel as 0xRRGGBB.
  uint32_t Fb(uint32_t X, uint32_t Y) const {
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL P = Platform->consoles().Fb().At(X, Y);
    return (uint32_t{P.Red} << 16) | (uint32_t{P.Green} << 8) | P.Blue;
  }
  // Every framebuffer pixel as 0xRRGGBB, row by row.
  std::vector<uint32_t> Screen() const {
    std::vector<uint32_t> Out;
    for (INT32 Y = 0; Y < Height; Y++) {
      for (INT32 X = 0; X < Width; X++) Out.push_back(Fb(X, Y));
    }
    return Out;
  }
  void FillScreen(uint32_t Rgb) {
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL P = {static_cast<UINT8>(Rgb), static_cast<UINT8>(Rgb >> 8),
                                       static_cast<UINT8>(Rgb >> 16), 0};
    EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop = Platform->consoles().Gop();
    ASSERT_EQ(Gop->Blt(Gop, &P, EfiBltVideoFill, 0, 0, 0, 0, Width, Height, 0), EFI_SUCCESS);
  }

  std::unique_ptr<emu::DriverTestPlatform> Platform;
  CView* Root = nullptr;
  INT32 Width = 0;
  INT32 Height = 0;
};

// Channels within Tolerance of each other.
inline ::testing::AssertionResult Near(uint32_t Got, uint32_t Want, int Tolerance = 2) {
  for (int Shift = 0; Shift < 24; Shift += 8) {
    int A = static_cast<int>((Got >> Shift) & 0xFF);
    int B = static_cast<int>((Want >> Shift) & 0xFF);
    if (A - B > Tolerance || B - A > Tolerance) {
      char Text[64];
      snprintf(Text, sizeof(Text), "got %06X, want %06X", Got, Want);
      return ::testing::AssertionFailure() << Text;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace rendertest
