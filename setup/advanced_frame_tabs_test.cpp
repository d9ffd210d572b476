// The tabs and form pages inside the real Advanced frame over the reference
// board's forms: the frame built at entry finds its tab bar filled with
// the board's tabs and its form-page container holding the pages it builds
// ahead (a frame built again frees the old ones); the end of a session
// leaves none of a visit's pages in the pool, visit after visit; the first
// tab's page is drawn in the frame's form area with the
// help line, at 1024 x 768 and scaled at 1920 x 1080 (screenshots).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "emu/hii/image_source_service.h"
#include "gui/runtime/image/image_cache.h"
#include "gui/runtime/text/tooltip_box.h"
#include "gui/runtime/view/cursor_object.h"
#include "gui/runtime/view/gui_image_package.h"
#include "gui/runtime/view/view_services.h"
#include "setup/advanced_main_frame.h"
#include "setup/form_help_line.h"
#include "setup/setup_gui_session.h"
#include "setup/testing/form_area_fixture.h"

namespace {

using formareatest::NodeText;

class FrameTabs : public formareatest::FormAreaTest {
 protected:
  void SetUp() override {
    FormAreaTest::SetUp();
    // The stand-in frame makes way for the real one.
    ReleaseFormArea();
    Images = std::make_unique<emu::ImageSourceService>(Platform->core(),
                                                       std::string(VELK_BINARY_DIR) + "/boards/reference/images");
    ASSERT_EQ(Images->RegisterSet(&gGuiImagePackageGuid), EFI_SUCCESS);
    InstallImageCache();
    CView* Screen = GetRootWindow()->GetScreenView();
    CTooltipBox* Box = new CTooltipBox(Screen);
    GetRootWindow()->SetTooltip(Box);
    Box->Release();
    ASSERT_EQ(BuildAdvancedFrame(), EFI_SUCCESS);
    gCurrentPageNode = gAdvancedMainPage;
    SetupNodeShowPage(gAdvancedMainPage, nullptr);
    OnTabSelected(FindTabByForm(10003)->Item);
    Settle();
  }
  void TearDown() override {
    ReleaseFormArea();
    ReleaseAdvancedFrame();
    ReleaseImageCache();
    SetViewImageSource(nullptr);
    Images.reset();
    FormAreaTest::TearDown();
  }
  std::unique_ptr<emu::ImageSourceService> Images;
};

TEST_F(FrameTabs, TheFrameShowsTheBoardsTabsAndTheFirstTabsPage) {
  EXPECT_EQ(AdvancedTabBar(), AdvancedFrameNode(kFrameElementTabBar));
  EXPECT_EQ(AdvancedTabCount(), 8u);
  EXPECT_EQ(NodeText(AdvancedTabBar()->FirstChild), u"My Favorite");
  // Built ahead by the frame: the tabs' pages (not the sub-forms).
  EXPECT_NE(FindPageNodeByIndex(10003), nullptr);
  EXPECT_NE(FindPageNodeByIndex(10017), nullptr);
  EXPECT_EQ(FindPageNodeByIndex(10601), nullptr);
  ASSERT_EQ(FormPageFormId(gCurrentFormPage), 10003);
  EXPECT_EQ(gCurrentFormPage->Parent, AdvancedFrameNode(kFrameElementFormPages));
  EXPECT_EQ(gAdvancedFrameFocusItem, AdvancedTabBar()->FirstChild->Next->Item) << "the Main tab";
  // A sub-form opened in the real frame, and back.
  OnTabSelected(FindTabByForm(10009)->Item);
  ASSERT_NE(GoToForm(PageIdOf(10601)), nullptr);
  EXPECT_EQ(gCurrentFormPage->Parent, AdvancedFrameNode(kFrameElementFormPages));
  Settle();
  Screenshot("frame_cpu_1024");
  LeaveCurrentForm();
  EXPECT_EQ(FormPageFormId(gCurrentFormPage), 10009);
}

TEST_F(FrameTabs, AFrameBuiltAgainFreesTheOldFormAreaAndBuildsANewOne) {
  SETUP_NODE* OldMain = FindPageNodeByIndex(10003);
  ASSERT_NE(OldMain, nullptr);
  PushHistory(PageIdOf(10009), PageIdOf(10601));
  // The frame unlinks the old tabs and pages and hands them to the
  // navigation's reset, which frees them (the sanitizer sees any slip).
  ASSERT_EQ(BuildAdvancedFrame(), EFI_SUCCESS);
  EXPECT_EQ(FormHistoryHead(), nullptr);
  EXPECT_EQ(gCurrentFormPage, nullptr);
  EXPECT_EQ(AdvancedTabCount(), 8u);
  ASSERT_NE(FindPageNodeByIndex(10003), nullptr);
  gCurrentPageNode = gAdvancedMainPage;
  SetupNodeShowPage(gAdvancedMainPage, nullptr);
  OnTabSelected(FindTabByForm(10003)->Item);
  EXPECT_EQ(FormPageFormId(gCurrentFormPage), 10003);
  EXPECT_EQ(gCurrentFormPage->Parent, AdvancedFrameNode(kFrameElementFormPages));
}

// Two setup visits of one POST: each ends as the session ends (the frame
// with the screens, then the pages before the engine's teardown) and gives
// back every block its pages took.
TEST_F(FrameTabs, EachVisitGivesBackWhatItsPagesTook) {
  ReleaseAdvancedFrame();
  ReleaseAdvancedPages();
  const size_t Before = Platform->core().LivePoolAllocations();
  for (int Visit = 0; Visit < 2; Visit++) {
    ASSERT_EQ(BuildAdvancedFrame(), EFI_SUCCESS);
    gCurrentPageNode = gAdvancedMainPage;
    SetupNodeShowPage(gAdvancedMainPage, nullptr);
    OnTabSelected(FindTabByForm(10003)->Item);
    // Pages beyond those built ahead, and a step in the history.
    OnTabSelected(FindTabByForm(10009)->Item);
    ASSERT_NE(GoToForm(PageIdOf(10601)), nullptr);
    PushHistory(PageIdOf(10009), PageIdOf(10601));
    OnTabSelected(FindTabByForm(10016)->Item);
    Settle();
    EXPECT_GT(Platform->core().LivePoolAllocations(), Before) << "visit " << Visit;
    ReleaseAdvancedFrame();
    ReleaseAdvancedPages();
    EXPECT_EQ(Platform->core().LivePoolAllocations(), Before) << "after visit " << Visit;
    EXPECT_EQ(FindPageNodeByIndex(10003), nullptr) << "visit " << Visit;
    EXPECT_EQ(FormHistoryHead(), nullptr) << "visit " << Visit;
  }
}

TEST_F(FrameTabs, ScreenshotAt1024x768) {
  Screenshot("frame_main_1024");
  CView* Page = SetupNodeView(gCurrentFormPage);
  ASSERT_NE(Page, nullptr);
  EXPECT_TRUE(Page->GetVisible());
  EXPECT_FALSE(NodeText(FormHelpLine()).empty()) << "the focused row's help";
}

class FrameTabs1080 : public FrameTabs {
  UINT32 ScreenMode() const override { return 3; }
};

TEST_F(FrameTabs1080, TheFormAreaScalesWithTheScreen) {
  Screenshot("frame_main_1920");
  CView* Page = SetupNodeView(gCurrentFormPage);
  ASSERT_NE(Page, nullptr);
  EXPECT_EQ(Page->GetWidth(), static_cast<INT32>(837.0f * 1920 / 1024));
  OnTabSelected(FindTabByForm(10009)->Item);
  Settle();
  Screenshot("frame_advanced_1920");
}

}  // namespace
