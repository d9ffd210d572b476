// The Advanced frame on the headless screen: the hardware monitor's rows
// and widths by the group sizes, its readouts drawn only every thirteenth
// timer event (and kept when a provider gives nothing), the buttons'
// tooltips at the edges, F7 by the page shown, the buttons reaching their
// callbacks through the node events, both style sets, the formatted string
// store, and screenshots at 1024 x 768 and 1920 x 1080.
#include "setup/advanced_main_frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "emu/hii/image_source_service.h"
#include "gui/runtime/image/image_cache.h"
#include "gui/runtime/text/tooltip_box.h"
#include "gui/runtime/view/gui_image_package.h"
#include "gui/runtime/view/view_services.h"
#include "gui/runtime/view/cursor_object.h"
#include "gui/widgets/control_event.h"
#include "setup/setup_gui_session.h"
#include "setup/setup_widget_event.h"
#include "setup/system_info.h"
#include "setup/testing/dialog_test_fixture.h"
#include "uefi/protocol/simple_text_input.h"

namespace {

// The readouts the fake provider gives: "<id>:<round>", or nothing while
// gSilent is set.
UINTN gRound = 0;
bool gSilent = false;
UINTN FakeInfo(UINTN Id, CHAR16** Text, UINT64* Value) {
  if (gSilent) return 0;
  PoolFree(*Text);
  std::u16string S = std::u16string(u"") + char16_t(u'A' + Id) + u":" + char16_t(u'0' + gRound);
  *Text = static_cast<CHAR16*>(PoolAllocZeroed((S.size() + 1) * sizeof(CHAR16)));
  std::memcpy(*Text, S.data(), S.size() * sizeof(CHAR16));
  return 0;
}

class Frame : public dialogtest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    Images = std::make_unique<emu::ImageSourceService>(Platform->core(),
                                                       std::string(VELK_BINARY_DIR) + "/boards/reference/images");
    ASSERT_EQ(Images->RegisterSet(&gGuiImagePackageGuid), EFI_SUCCESS) << "the board's images are not rendered";
    InstallImageCache();
    CView* Screen = GetRootWindow()->GetScreenView();
    CTooltipBox* Box = new CTooltipBox(Screen);
    GetRootWindow()->SetTooltip(Box);
    Box->Release();
    CGuiObject* CursorObject = CreateCursorObject(Screen);
    ASSERT_NE(CursorObject, nullptr);
    GetRootWindow()->SetCursor(CursorObject);
    CursorObject->Release();
    Cursor = CursorObject->GetView();
    GetRenderManager()->SetCursorView(Cursor);
    gQuerySystemInfo = &FakeInfo;
    gRound = 0;
    gSilent = false;
    gFrameStyleSet = StyleSet();
    ASSERT_EQ(BuildAdvancedFrame(), EFI_SUCCESS);
    gCurrentPageNode = gAdvancedMainPage;
    SetupNodeShowPage(gAdvancedMainPage, nullptr);
  }
  void TearDown() override {
    ReleaseAdvancedFrame();
    GetRenderManager()->SetCursorView(nullptr);
    ReleaseImageCache();
    SetViewImageSource(nullptr);
    Images.reset();
    gQuerySystemInfo = &QuerySystemInfo;
    gMonitorProcessorRows = 5;
    gMonitorMemoryRows = 4;
    gMonitorVoltageRows = 3;
    gFrameStyleSet = 0;
    DialogTest::TearDown();
  }
  virtual UINT8 StyleSet() const { return 0; }

  static SETUP_NODE* Node(UINT32 Element) { return AdvancedFrameNode(Element); }
  static SETUP_NODE* RowNode(UINT32 RowKey) {
    std::vector<SETUP_NODE*> Stack = {gAdvancedMainPage};
    while (!Stack.empty()) {
      SETUP_NODE* N = Stack.back();
      Stack.pop_back();
      if (N->RowKey == RowKey) return N;
      for (SETUP_NODE* C = N->FirstChild; C != nullptr; C = C->Next) Stack.push_back(C);
    }
    return nullptr;
  }
  // The element ids of the monitor list's children, and of each child's
  // own children in brackets.
  static std::string MonitorLayout() {
    std::string Out;
    SETUP_NODE* List = Node(kFrameElementMonitorList);
    for (SETUP_NODE* C = List != nullptr ? List->FirstChild : nullptr; C != nullptr; C = C->Next) {
      Out += std::to_string(C->ElementId);
      if (C->FirstChild != nullptr) {
        Out += "[";
        for (SETUP_NODE* G = C->FirstChild; G != nullptr; G = G->Next) {
          Out += std::to_string(G->ElementId) + (G->Next != nullptr ? " " : "");
        }
        Out += "]";
      }
      Out += C->Next != nullptr ? " " : "";
    }
    return Out;
  }
  // The value texts the panel's widgets show, in panel order.
  static std::vector<std::u16string> ShownValues() {
    std::vector<std::u16string> Out;
    SETUP_NODE* List = Node(kFrameElementMonitorList);
    for (SETUP_NODE* C = List->FirstChild; C != nullptr; C = C->Next) {
      for (SETUP_NODE* G = C->FirstChild; G != nullptr; G = G->Next) {
        if (G->ElementId == kFrameElementHalfValue || G->ElementId == kFrameElementFullValue) {
          Out.push_back(dialogtest::NodeText(G));
        }
      }
    }
    return Out;
  }
  static VOID Event(SETUP_NODE* N, UINT32 Code, VOID* Data) {
    CONTROL_EVENT E = {Code};
    SetupWidgetEvent(reinterpret_cast<UINT64>(N->Item), &E, Data);
  }
  CView* TooltipView() { return GetRootWindow()->GetTooltip()->GetView(); }
  VOID PointAt(INT32 X, INT32 Y) {
    Cursor->SetX(X);
    Cursor->SetY(Y);
  }

  CView* Cursor = nullptr;
  std::unique_ptr<emu::ImageSourceService> Images;
};

constexpr UINT32 H = kFrameElementHalfRow, F = kFrameElementFullRow, S = kFrameElementGroupSeparator,
                 G = kFrameElementMonitorHeading;

std::string Rows(std::initializer_list<UINT32> Ids) {
  std::string Out;
  for (UINT32 Id : Ids) {
    if (!Out.empty()) Out += " ";
    Out += std::to_string(Id);
    if (Id == H) Out += "[30762 30764]";
    if (Id == F) Out += "[30763 30765]";
    if (Id == G) Out += "[30759]";
  }
  return Out;
}

TEST_F(Frame, MonitorGroupsTakeHalfRowsAndAFullRowForTheOddLastEntry) {
  const std::string Heading = "30756[30757 30758] ";
  struct Case {
    UINTN Cpu, Memory, Voltage;
    std::string Layout;
  } Cases[] = {
      // The board's groups: five processor entries (the fifth full width),
      // four memory entries (all half), three voltages (the third full).
      {5, 4, 3, Rows({G, H, H, H, H, F, S, G, H, H, H, H, S, G, H, H, F})},
      // No memory: one separator between processor and voltage.
      {5, 0, 3, Rows({G, H, H, H, H, F, S, G, H, H, F})},
      // Voltage alone: no separator at all.
      {0, 0, 3, Rows({G, H, H, F})},
      // Memory alone, and a group without entries has no heading.
      {0, 4, 0, Rows({G, H, H, H, H})},
      {2, 1, 0, Rows({G, H, H, S, G, F})},
      // More rows than a group's table: the table's entries only.
      {9, 9, 9, Rows({G, H, H, H, H, F, S, G, H, H, H, H, S, G, H, H, F})},
      {0, 0, 0, ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Cpu << "/" << C.Memory << "/" << C.Voltage);
    gMonitorProcessorRows = C.Cpu;
    gMonitorMemoryRows = C.Memory;
    gMonitorVoltageRows = C.Voltage;
    BuildHardwareMonitorPanel();
    std::string Want = C.Layout.empty() ? "30756[30757 30758]" : Heading + C.Layout;
    EXPECT_EQ(MonitorLayout(), Want);
  }
}

TEST_F(Frame, MonitorRowsAreSizedByTheirWidth) {
  SetupNodeCreateWidgets(gAdvancedMainPage);
  SetupNodeBindWidgets(gAdvancedMainPage, 1);
  SetupNodeApplyDirty(gAdvancedMainPage);
  Draw();
  SETUP_NODE* List = Node(kFrameElementMonitorList);
  int Half = 0, Full = 0;
  for (SETUP_NODE* C = List->FirstChild; C != nullptr; C = C->Next) {
    CView* V = SetupNodeView(C);
    ASSERT_NE(V, nullptr);
    if (C->ElementId == H) {
      EXPECT_EQ(V->GetWidth(), 78);
      EXPECT_EQ(V->GetHeight(), 40);
      Half++;
    }
    if (C->ElementId == F) {
      EXPECT_EQ(V->GetWidth(), 156);
      Full++;
    }
  }
  EXPECT_EQ(Half, 10);
  EXPECT_EQ(Full, 2);
}

TEST_F(Frame, ReadoutsAreDrawnTogetherOnEveryThirteenthTimerEvent) {
  const std::vector<std::u16string> Start(12, u"N/A");
  EXPECT_EQ(ShownValues(), Start);
  SETUP_NODE* Monitor = Node(kFrameElementMonitor);
  ASSERT_NE(Monitor, nullptr);
  ASSERT_EQ(Monitor->Item->ItemKind, static_cast<UINT32>(kItemFramePanel));
  for (int Event = 1; Event <= 12; Event++) {
    Frame::Event(Monitor, kEventPageTick, nullptr);
    EXPECT_EQ(ShownValues(), Start) << "event " << Event;
  }
  EXPECT_EQ(gMonitorRefreshPosition, kMonitorRefreshRows);
  Frame::Event(Monitor, kEventPageTick, nullptr);
  // Panel order: frequency, temperature, BCLK, core voltage, ratio; memory
  // frequency, CHAB, capacity, CHCD; +12 V, +5 V, +3.3 V.
  const std::vector<std::u16string> First = {u"C:0", u"G:0", u"D:0", u"F:0", u"E:0", u"J:0",
                                             u"K:0", u"M:0", u"L:0", u"P:0", u"O:0", u"N:0"};
  EXPECT_EQ(ShownValues(), First);
  // The next cycle: the first readout gets no text and keeps its value.
  gRound = 1;
  gSilent = true;
  Frame::Event(Monitor, kEventPageTick, nullptr);
  gSilent = false;
  for (int Event = 15; Event <= 25; Event++) {
    Frame::Event(Monitor, kEventPageTick, nullptr);
    EXPECT_EQ(ShownValues(), First) << "event " << Event;
  }
  Frame::Event(Monitor, kEventPageTick, nullptr);
  std::vector<std::u16string> Second = {u"C:1", u"G:0", u"D:1", u"F:1", u"E:1", u"J:1",
                                        u"K:1", u"M:1", u"L:1", u"P:1", u"O:1", u"N:1"};
  EXPECT_EQ(ShownValues(), Second);
}

TEST_F(Frame, TheMonitorFollowsTheTimerOnlyOnTheFrame) {
  SETUP_NODE* Monitor = Node(kFrameElementMonitor);
  SetupNodeShowPage(gMessagePage, nullptr);
  Event(Monitor, kEventPageTick, nullptr);
  EXPECT_EQ(gMonitorRefreshPosition, 0u);
  SetupNodeShowPage(gAdvancedMainPage, nullptr);
  Event(Monitor, kEventPageTick, nullptr);
  EXPECT_EQ(gMonitorRefreshPosition, 1u);
}

UINT8 EFIAPI Busy(VOID*) { return 1; }

TEST_F(Frame, NoReadoutWhileThePointerDriverIsBusy) {
  SETUP_NODE* Monitor = Node(kFrameElementMonitor);
  POINTER_DRIVER_PROTOCOL Driver = {};
  Driver.IsBusy = &Busy;
  UINT8 Device = 0;  // stands in for the session's pointer device
  gSetupPointerDriver = &Driver;
  App->PointerDevice = reinterpret_cast<CPointerDevice*>(&Device);
  Event(Monitor, kEventPageTick, nullptr);
  EXPECT_EQ(gMonitorRefreshPosition, 0u);
  // Without a pointer device the driver is not asked.
  App->PointerDevice = nullptr;
  Event(Monitor, kEventPageTick, nullptr);
  EXPECT_EQ(gMonitorRefreshPosition, 1u);
  gSetupPointerDriver = nullptr;
}

TEST_F(Frame, TooltipsFollowThePointerAndKeepToTheScreen) {
  SETUP_NODE* HotKeys = RowNode(kFrameRowHotKeys);
  SETUP_NODE* Language = RowNode(kFrameRowLanguage);
  ASSERT_NE(HotKeys, nullptr);
  ASSERT_NE(Language, nullptr);
  UINT32 Enter = 0, Leave = 1;
  // Away from the edges: 32 below the pointer, 115 x 25, in front.
  PointAt(400, 300);
  Event(Language, kEventHoverEntered, &Enter);
  EXPECT_EQ(TooltipView()->GetX(), 400);
  EXPECT_EQ(TooltipView()->GetY(), 332);
  EXPECT_EQ(TooltipView()->GetWidth(), kTooltipWidth);
  EXPECT_EQ(TooltipView()->GetHeight(), kTooltipHeight);
  EXPECT_EQ(GetRootWindow()->GetScreenView()->GetLastChild(), TooltipView());
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(
                static_cast<CTooltipBox*>(GetRootWindow()->GetTooltip())->GetTextBuffer())),
            u"Select your preferred language");
  Event(Language, kEventHoverLeft, &Leave);
  EXPECT_EQ(GetRootWindow()->GetScreenView()->GetFirstChild(), TooltipView());
  // At the right edge the language button's box stays where it was...
  PointAt(1000, 300);
  Event(Language, kEventHoverEntered, &Enter);
  EXPECT_EQ(TooltipView()->GetX(), 400);
  EXPECT_EQ(TooltipView()->GetY(), 332);
  EXPECT_EQ(GetRootWindow()->GetScreenView()->GetLastChild(), TooltipView());
  // ... and Hot Keys' moves to the screen width - 125, also at the bottom.
  Event(HotKeys, kEventHoverEntered, &Enter);
  EXPECT_EQ(TooltipView()->GetX(), Width - 125);
  EXPECT_EQ(TooltipView()->GetY(), 332);
  PointAt(300, 720);
  Event(HotKeys, kEventHoverEntered, &Enter);
  EXPECT_EQ(TooltipView()->GetX(), Width - 125);
  EXPECT_EQ(TooltipView()->GetY(), 752);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(
                static_cast<CTooltipBox*>(GetRootWindow()->GetTooltip())->GetTextBuffer())),
            u"Display hot keys list");
}

TEST_F(Frame, ButtonsReachTheirCallbacksThroughTheNodeEvents) {
  // Hot Keys: the General Help box.
  Event(RowNode(kFrameRowHotKeys), kEventActivate, nullptr);
  EXPECT_EQ(gLastShownPage, gMessagePage);
  EXPECT_EQ(dialogtest::ShownActionCode(), static_cast<UINT32>(kActionHelp));
  SetupNodeShowPage(gAdvancedMainPage, nullptr);
  struct Case {
    UINT32 RowKey;
    UINTN SETUP_PLACEHOLDER_RUNS::*Count;
  } Cases[] = {
      {kFrameRowClock, &SETUP_PLACEHOLDER_RUNS::DateTimeDialog},
      {kFrameRowLanguage, &SETUP_PLACEHOLDER_RUNS::LanguageList},
      {kFrameRowLastModified, &SETUP_PLACEHOLDER_RUNS::LastModifiedDialog},
      {kFrameRowMyFavorite, &SETUP_PLACEHOLDER_RUNS::ToolScreen},
      {kFrameRowZfan, &SETUP_PLACEHOLDER_RUNS::ToolScreen},
      {kFrameRowWizard, &SETUP_PLACEHOLDER_RUNS::ToolScreen},
      {kFrameRowVyMode, &SETUP_PLACEHOLDER_RUNS::ModeSwitch},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.RowKey);
    gSetupPlaceholderRuns = {};
    SETUP_NODE* N = RowNode(C.RowKey);
    ASSERT_NE(N, nullptr);
    EXPECT_EQ(N->HasCallback, 1);
    Event(N, kEventActivate, nullptr);
    EXPECT_EQ(gSetupPlaceholderRuns.*C.Count, 1u);
    SetupNodeShowPage(gAdvancedMainPage, nullptr);
  }
  // The FAQ button brings its panel in front of the frame, and the panel's
  // mark closes it.
  SETUP_NODE* Faq = RowNode(kFrameRowFaq);
  Event(Faq, kEventActivate, nullptr);
  CView* Panel = SetupNodeView(AdvancedFaqPanel());
  ASSERT_NE(Panel, nullptr);
  EXPECT_EQ(GetRootWindow()->GetContentRootView()->GetLastChild(), Panel);
  EXPECT_EQ(dialogtest::NodeText(SetupNodeFindById(AdvancedFaqPanel(), 30778)),
            u"Search for more answers in the FAQ page.");
}

TEST_F(Frame, F7SwitchesModesOnlyFromTheFrameAndTheDashboard) {
  SETUP_NODE Dashboard = {};
  SETUP_NODE ToolPage = {};
  SETUP_NODE_ITEM FocusA = {}, FocusB = {};
  gVyDashboardPage = &Dashboard;
  // On the frame: to the dashboard, remembering the focus.
  gCurrentFocusItem = &FocusA;
  OnModeToggleKey();
  EXPECT_EQ(gSetupPlaceholderRuns.ModeSwitch, 1u);
  EXPECT_EQ(gSetupPlaceholderRuns.ModeTarget, 1);
  EXPECT_EQ(gVyModeReturnItem, &FocusA);
  // On the dashboard: back, with the remembered focus.
  gLastShownPage = &Dashboard;
  gCurrentFocusItem = &FocusB;
  OnModeToggleKey();
  EXPECT_EQ(gSetupPlaceholderRuns.ModeSwitch, 2u);
  EXPECT_EQ(gSetupPlaceholderRuns.ModeTarget, 2);
  EXPECT_EQ(gCurrentFocusItem, &FocusA);
  // On a tool page: nothing.
  gLastShownPage = &ToolPage;
  OnModeToggleKey();
  OnVyModeButton(nullptr, nullptr);
  EXPECT_EQ(gSetupPlaceholderRuns.ModeSwitch, 2u);
  // The hot key reaches it through the table.
  gLastShownPage = gAdvancedMainPage;
  GUI_KEY_RECORD Key = {};
  Key.ScanCode = SCAN_F7;
  MatchSetupHotKey(&Key);
  EXPECT_EQ(gSetupPlaceholderRuns.ModeSwitch, 3u);
  gLastShownPage = nullptr;
}

TEST_F(Frame, TheRowsGetTheirKindsAndTheFrameIsTheAdvancedMainPage) {
  EXPECT_EQ(gAdvancedMainPage, RowNode(kFrameRowRoot));
  struct Case {
    UINT32 RowKey, ItemKind, Kind;
    UINT8 HasCallback;
  } Cases[] = {
      {kFrameRowRoot, kItemFrameRoot, kKindPageContainer, 1},
      {kFrameRowContent, kItemSearchedPage, kKindSetupPage, 1},
      {kFrameRowTabBar, kItemTabBar, kKindHorizontalList, 0},
      {kFrameRowFormPages, kItemSearchedPage, kKindPageContainer, 0},
      {kFrameRowBanner, kItemTextLabel, kKindStaticText, 0},
      {kFrameRowClock, kItemButtonLabel, kKindClock, 1},
      {kFrameRowHotKeys, kItemToolButton, kKindButton, 1},
      {kFrameRowVyMode, kItemButtonLabel, kKindButton, 1},
      {kFrameRowMonitor, kItemFramePanel, kKindPageContainer, 1},
      {kFrameRowMonitorTitle, kItemTextLabel, kKindStaticText, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.RowKey);
    SETUP_NODE* N = RowNode(C.RowKey);
    ASSERT_NE(N, nullptr);
    EXPECT_EQ(N->Item->ItemKind, C.ItemKind);
    EXPECT_EQ(N->Kind, C.Kind);
    EXPECT_EQ(N->HasCallback, C.HasCallback);
  }
  // The three separators share their key and land between the four
  // buttons of the bottom bar, in table order.
  std::vector<UINT32> Bottom;
  for (SETUP_NODE* C = RowNode(kFrameRowBottomBar)->FirstChild; C != nullptr; C = C->Next) Bottom.push_back(C->RowKey);
  EXPECT_EQ(Bottom, (std::vector<UINT32>{kFrameRowLastModified, kFrameRowSeparator, kFrameRowVyMode,
                                         kFrameRowSeparator, kFrameRowHotKeys, kFrameRowSeparator, kFrameRowFaq}));
}

TEST_F(Frame, FormattedStringsAreCutAtTheBufferEnd) {
  std::u16string Long(2000, u'x');
  ASSERT_EQ(HiiSetStringFormatted(EngineHiiHandle, 205, u"%s!", reinterpret_cast<const CHAR16*>(Long.c_str())),
            EFI_SUCCESS);
  CHAR16* Stored = HiiFetchString(EngineHiiHandle, 205, nullptr);
  ASSERT_NE(Stored, nullptr);
  std::u16string Got(reinterpret_cast<const char16_t*>(Stored));
  PoolFree(Stored);
  EXPECT_EQ(Got, std::u16string(kFormattedStringChars - 1, u'x'));
  EXPECT_EQ(HiiSetStringFormatted(EngineHiiHandle, 205, nullptr), EFI_INVALID_PARAMETER);
}

// The whole frame drawn, for both style sets at both sizes.
class FrameScreen : public Frame, public testing::WithParamInterface<std::pair<UINT32, UINT8>> {
 protected:
  UINT32 ScreenMode() const override { return GetParam().first; }
  UINT8 StyleSet() const override { return GetParam().second; }
};

TEST_P(FrameScreen, DrawsTheFrameScaledToTheScreen) {
  SetupNodeShowPage(gAdvancedMainPage, RowNode(kFrameRowHotKeys)->Item);
  for (int Event = 0; Event < 13; Event++) Frame::Event(Node(kFrameElementMonitor), kEventPageTick, nullptr);
  Draw();
  // The monitor panel at x 844 of 1024, scaled.
  CView* Monitor = SetupNodeView(Node(kFrameElementMonitor));
  EXPECT_EQ(Monitor->GetX(), GuiScaleSigned(844, GuiScaleX));
  EXPECT_EQ(Monitor->GetWidth(), GuiScaleSigned(180, GuiScaleX));
  EXPECT_EQ(SetupNodeView(Node(kFrameElementBottomBar))->GetY(), GuiScaleSigned(708, GuiScaleY));
  EXPECT_EQ(dialogtest::NodeText(Node(kFrameElementTitle)), u"VELK UEFI Utility BIOS - Advanced Mode");
  // The style sets differ in the top bar's colour.
  uint32_t Top = Fb(GuiScaleSigned(600, GuiScaleX), GuiScaleSigned(30, GuiScaleY));
  EXPECT_EQ(Top, GetParam().second == 0 ? 0x121C28u : 0x1E1A16u);
  Screenshot("advanced_frame_" + std::to_string(Width) + "x" + std::to_string(Height) + "_set" +
             std::to_string(GetParam().second));
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrameScreen,
                         testing::Values(std::make_pair(1u, UINT8{0}), std::make_pair(3u, UINT8{0}),
                                         std::make_pair(1u, UINT8{1})));

}  // namespace
