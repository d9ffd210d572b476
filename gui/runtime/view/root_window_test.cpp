// The root window: the singleton's references, the screen and content root
// views of a session, the tooltip and cursor records, and releasing a
// session without losing the singleton.
#include "gui/runtime/view/root_window.h"

#include <gtest/gtest.h>

#include "gui/runtime/view/testing/view_test_support.h"

namespace {

using namespace viewtest;

// Exercises the root window through its public calls, on the one shared object that GetRootWindow
// returns. SetUp drops any installed screen before it records the live view and object counts, and
// TearDown drops the test's own screen before it compares them, so a leaked view or listener fails
// there. The tests therefore need not release their screen themselves.
class RootWindowTest : public ::testing::Test {
 protected:
  VOID SetUp() override {
    Window = GetRootWindow();
    ASSERT_NE(Window, nullptr);
    Window->ReleaseScreen();
    // Counted after the release, or views of an earlier session would sit in the baseline and
    // upset the comparison in TearDown.
    Views = CView::LiveCount();
    Objects = CGuiObject::LiveCount();
  }
  VOID TearDown() override {
    Window->ReleaseScreen();
    EXPECT_EQ(Window->GetRefCount(), 1u);
    EXPECT_EQ(CView::LiveCount(), Views);
    EXPECT_EQ(CGuiObject::LiveCount(), Objects);
  }
  CRootWindow* Window = nullptr;
  UINTN Views = 0;
  UINTN Objects = 0;
};

TEST_F(RootWindowTest, TheSingletonIsKept) {
  EXPECT_EQ(GetRootWindow(), Window);
  EXPECT_EQ(Window->GetRefCount(), 1u);
  EXPECT_EQ(Window->GetClassTag(), nullptr);
  EXPECT_EQ(Window->GetView(), nullptr);
}

TEST_F(RootWindowTest, InstallScreenBuildsBothViews) {
  ASSERT_EQ(Window->InstallScreen(1024, 768), EFI_SUCCESS);
  CView* Screen = Window->GetScreenView();
  CView* Content = Window->GetContentRootView();
  ASSERT_NE(Screen, nullptr);
  ASSERT_NE(Content, nullptr);
  EXPECT_EQ(Window->GetView(), Content);
  EXPECT_EQ(Screen->GetParent(), nullptr);
  EXPECT_EQ(Content->GetParent(), Screen);
  EXPECT_EQ(Screen->GetListener(), nullptr);
  EXPECT_EQ(Content->GetListener(), Window);
  EXPECT_FALSE(Screen->GetHasContent());
  EXPECT_EQ(Screen->GetWidth(), 1024);
  EXPECT_EQ(Content->GetHeight(), 768);
  EXPECT_EQ(Window->GetScreenWidth(), 1024u);
  EXPECT_EQ(Window->GetScreenHeight(), 768u);
  EXPECT_EQ(Window->GetRefCount(), 2u) << "the content root holds its own reference";
}

TEST_F(RootWindowTest, BadSizesAreRefused) {
  // Zero on each axis, then too large on each axis, with the other value good, so each limit is
  // tested alone. 0xFFFFFFFF would become -1 in the INT32 that a view keeps as its height.
  const UINT32 Sizes[][2] = {{0, 768}, {1024, 0}, {0x01000000, 768}, {1024, 0xFFFFFFFF}};
  for (const auto& Size : Sizes) {
    EXPECT_EQ(Window->InstallScreen(Size[0], Size[1]), EFI_INVALID_PARAMETER) << Size[0] << "x" << Size[1];
    EXPECT_EQ(Window->GetScreenView(), nullptr);
  }
}

TEST_F(RootWindowTest, ReleaseScreenDestroysTheSessionsObjects) {
  ASSERT_EQ(Window->InstallScreen(800, 600), EFI_SUCCESS);
  Log L;
  INT32 Destroyed = 0;
  RecordingListener* Tooltip = MakeObject(&L, "tip", Window->GetScreenView());
  RecordingListener* Cursor = MakeObject(&L, "cur", Window->GetScreenView());
  RecordingListener* Page = MakeObject(&L, "page", Window->GetContentRootView());
  // The three destructors add to one counter, so a total of 3 accounts for tooltip, cursor and
  // page.
  Tooltip->Destroyed = Cursor->Destroyed = Page->Destroyed = &Destroyed;
  EXPECT_EQ(Window->SetTooltip(Tooltip), EFI_SUCCESS);
  EXPECT_EQ(Window->SetCursor(Cursor), EFI_SUCCESS);
  EXPECT_EQ(Window->SetCursor(Page), EFI_INVALID_PARAMETER) << "not a child of the screen view";
  EXPECT_EQ(Window->SetTooltip(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Window->GetTooltip(), Tooltip);
  // The views hold the last references on their listeners, so Tooltip, Cursor and Page dangle from
  // here on; only the counter and the window's records are read.
  Window->ReleaseScreen();
  EXPECT_EQ(Destroyed, 3);
  EXPECT_EQ(Window->GetScreenView(), nullptr);
  EXPECT_EQ(Window->GetContentRootView(), nullptr);
  EXPECT_EQ(Window->GetTooltip(), nullptr);
  EXPECT_EQ(Window->GetCursor(), nullptr);
}

TEST_F(RootWindowTest, ANewSessionReplacesTheOldViews) {
  ASSERT_EQ(Window->InstallScreen(800, 600), EFI_SUCCESS);
  ASSERT_EQ(Window->InstallScreen(1024, 768), EFI_SUCCESS);
  EXPECT_EQ(CView::LiveCount(), Views + 2);
  // A reference still held by the first content root would make this 3.
  EXPECT_EQ(Window->GetRefCount(), 2u);
}

TEST_F(RootWindowTest, ContentRootDestroyedElsewhereLeavesTheSingleton) {
  ASSERT_EQ(Window->InstallScreen(640, 480), EFI_SUCCESS);
  Log L;
  RecordingListener* Tooltip = MakeObject(&L, "tip", Window->GetScreenView());
  ASSERT_EQ(Window->SetTooltip(Tooltip), EFI_SUCCESS);
  // The parent holds the only reference on the content root, so RemoveChild destroys it, and its
  // destructor gives up the window as listener.
  Window->GetScreenView()->RemoveChild(Window->GetContentRootView());
  EXPECT_EQ(Window->GetContentRootView(), nullptr);
  EXPECT_EQ(Window->GetRefCount(), 1u) << "the view gave its reference back; the singleton lives";
  Window->GetScreenView()->RemoveChild(Tooltip->GetView());
  EXPECT_EQ(Window->GetTooltip(), nullptr) << "the record of a destroyed tooltip is forgotten";
  EXPECT_EQ(GetRootWindow(), Window);
}

}  // namespace
