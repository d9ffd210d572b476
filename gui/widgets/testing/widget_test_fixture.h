// The fixture of the widget tests and the widget gallery: a fresh platform
// on the virtual clock, the application with its dispatcher and focus
// manager, the render manager over the headless screen with a root view,
// the built-in font in the font table, clean animation and timer managers;
// an event callback that logs what the controls raise; property lists
// built from a short table; framebuffer probes and PNG screenshots in the
// test's own folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/pool_memory.h"
#include "engine/core/testing/test_case_dir.h"
#include "gui/runtime/time/animation_manager.h"
#include "gui/runtime/app/testing/gui_application_test_support.h"
#include "gui/runtime/text/gui_font_table.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/draw/render_manager.h"
#include "gui/runtime/draw/screen_buffer.h"
#include "gui/runtime/text/testing/text_test_support.h"
#include "gui/runtime/time/timer_manager.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/control_event.h"

namespace widgettest {

// What the controls raised: "context code" or "context code extra".
inline std::vector<std::string> gEvents;
// Run by the callback after it logged (null: nothing): a test's reaction,
// such as destroying the control.
inline void (*gEventReaction)(UINT64 Context, UINT32 Code) = nullptr;

inline VOID RecordEvent(UINT64 Context, CONTROL_EVENT* Event, VOID* Extra) {
  std::string Entry = std::to_string(Context) + " " + std::to_string(Event->Code);
  if (Extra != nullptr) {
    UINT32 Value;
    std::memcpy(&Value, Extra, sizeof(Value));
    Entry += " " + std::to_string(Value);
  }
  gEvents.push_back(Entry);
  if (gEventReaction != nullptr) {
    gEventReaction(Context, Event->Code);
  }
}

// One property: a tag and its little-endian value of Size bytes.
struct PROP {
  UINT32 Tag;
  UINT16 Size;
  UINT64 Value;
};

constexpr EFI_GUID kWidgetTestFont = {0x51A0C2D3, 0x4E5F, 0x4061, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};

class WidgetFixture : public guiapptest::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    gEvents.clear();
    gEventReaction = nullptr;
    EFI_GRAPHICS_OUTPUT_PROTOCOL* Gop = Platform->consoles().Gop();
    if (ScreenMode() != Gop->Mode->Mode) {
      ASSERT_EQ(Gop->SetMode(Gop, ScreenMode()), EFI_SUCCESS);
    }
    ASSERT_EQ(GetScreenBuffer()->Open(Gop), EFI_SUCCESS);
    GetAnimationManager()->Reset();
    GetTimerManager()->Reset();
    ASSERT_EQ(AddGuiFont(&kWidgetTestFont), EFI_SUCCESS);
    Width = static_cast<INT32>(GetScreenBuffer()->GetScreenWidth());
    Height = static_cast<INT32>(GetScreenBuffer()->GetScreenHeight());
    SetGuiScale(static_cast<UINT32>(Width), static_cast<UINT32>(Height));
    Root = new CView(nullptr);
    Root->SetWidth(Width);
    Root->SetHeight(Height);
    Root->SetBackgroundColour(0xFF203040);
    ASSERT_EQ(GetRenderManager()->InstallRootView(Root), EFI_SUCCESS);
    Dispatcher->SetRootView(Root);
    OutDir = Case.Dir() + "/";
  }
  void TearDown() override {
    gEventReaction = nullptr;
    Dispatcher->ResetState();
    App->ClearFocusLists();
    GetAnimationManager()->Reset();
    GetTimerManager()->Reset();
    if (Root != nullptr) {
      Root->Release();
      Root = nullptr;
    }
    for (PROPERTY_ENTRY* List : Lists) FreePropertyList(List);
    Lists.clear();
    GetScreenBuffer()->Close();
    EXPECT_TRUE(texttest::FinishFonts());
    SetGuiScale(kGuiDesignWidth, kGuiDesignHeight);
    AppFixture::TearDown();
  }

  // The Graphics Output mode of the screen: 1 is 1024 x 768, 3 1920 x 1080.
  virtual UINT32 ScreenMode() const { return 1; }

  // A control of type T under Parent (the root by default); the tree owns it.
  template <typename T, typename... ARGS>
  T* Make(CView* Parent, ARGS... Args) {
    T* Control = new T(Parent != nullptr ? Parent : Root, Args...);
    Control->Release();
    return Control;
  }
  // Sets context and the logging callback.
  template <typename T>
  T* Report(T* Control, UINT64 Context) {
    Control->SetEventContext(Context);
    Control->SetEventCallback(RecordEvent);
    return Control;
  }
  // A property list kept until the end of the test.
  PROPERTY_ENTRY* Props(const std::vector<PROP>& Entries) {
    PROPERTY_ENTRY* List = nullptr;
    for (const PROP& P : Entries) {
      EXPECT_EQ(PropertyListAppend(&List, P.Tag, P.Size, &P.Value), EFI_SUCCESS) << P.Tag;
    }
    Lists.push_back(List);
    return List;
  }
  // A pool copy of a UTF-16 text for SetValueData, with its size.
  static VOID* Text(const char16_t* Source, UINTN* Size) {
    UINTN Length = 0;
    while (Source[Length] != 0) Length++;
    *Size = (Length + 1) * sizeof(CHAR16);
    VOID* Copy = PoolAllocZeroed(*Size);
    std::memcpy(Copy, Source, *Size);
    return Copy;
  }
  template <typename T>
  static VOID SetText(T* Control, const char16_t* Source) {
    UINTN Size = 0;
    VOID* Data = Text(Source, &Size);
    Control->SetValueKind(105);
    Control->SetValueData(Data, Size);
  }
  // Platform time moves on; the animations advance.
  VOID Advance(UINT64 Ms) {
    Clock->AdvanceMs(Ms);
    GetAnimationManager()->Tick();
  }
  // The render pass, then the paint pass and the copy to the screen.
  VOID Frame() {
    FlushUpdateQueue();
    GetRenderManager()->OnEvent(kRenderEventLayout, 0);
    GetRenderManager()->OnEvent(kRenderEventPaint, 1);
  }
  // The framebuffer pixel as 0xRRGGBB.
  uint32_t Fb(INT32 X, INT32 Y) const {
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL P = Platform->consoles().Fb().At(static_cast<uint32_t>(X), static_cast<uint32_t>(Y));
    return (uint32_t{P.Red} << 16) | (uint32_t{P.Green} << 8) | P.Blue;
  }
  // Writes the screen as NAME.png into the test's folder.
  VOID Screenshot(const std::string& Name) {
    std::string Error;
    std::string Path = OutDir + Name + ".png";
    ASSERT_TRUE(Platform->consoles().Screenshot(Path, &Error)) << Error;
    std::printf("screenshot: %s\n", Path.c_str());
  }

  CView* Root = nullptr;
  INT32 Width = 0;
  INT32 Height = 0;
  testdir::TestCaseDir Case;  // the screenshots, kept when the test fails
  std::string OutDir;
  std::vector<PROPERTY_ENTRY*> Lists;
};

}  // namespace widgettest
