// The boot popup as the POST manager's menu: disabled devices without a
// row, "Enter Setup" last and booting nothing, Esc and a failed menu
// booting from the first device.
#include "engine/browser/boot_popup_menu.h"

#include "engine/core/engine_hook_handlers.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/post/post_popup_records.h"
#include "engine/post/testing/boot_popup_test_fixture.h"

namespace postflowtest {
namespace {

// A POST manager whose menu records the items and answers with a choice.
struct MenuAnswer {
  static std::vector<UINT16>& Prompts() {
    static std::vector<UINT16> prompts;
    return prompts;
  }
  static EFI_STATUS& Status() {
    static EFI_STATUS status = EFI_SUCCESS;
    return status;
  }
  static UINT16& Choice() {
    static UINT16 choice = 0;
    return choice;
  }
  static EFI_STATUS EFIAPI Menu(EFI_HII_HANDLE, EFI_STRING_ID, EFI_STRING_ID, VOID* Items, UINT16 Count,
                                UINT16* Selection) {
    Prompts().clear();
    for (UINT16 i = 0; i < Count; ++i) Prompts().push_back(static_cast<POPUP_MENU_ITEM*>(Items)[i].PromptId);
    *Selection = Choice();
    return Status();
  }
};

TEST_F(BootPopupTest, TheMenuHidesDisabledDevicesAndEnterSetupBootsNothing) {
  SeedDevices(3, {2});
  ASSERT_EQ(BuildBootPopupList(), EFI_SUCCESS);
  POST_MANAGER_PROTOCOL* post = nullptr;
  ASSERT_EQ(P_->bs()->LocateProtocol(GuidPtr(gPostManagerProtocolGuid), nullptr, (VOID**)&post), EFI_SUCCESS);
  // The driver's own protocol record: its entry is put back however the
  // test ends.
  struct Restore {
    POST_MANAGER_PROTOCOL* Post;
    POST_MENU Menu;
    ~Restore() { Post->PostMenu = Menu; }
  } restore{post, post->PostMenu};
  post->PostMenu = &MenuAnswer::Menu;
  struct Case {
    const char* Name;
    EFI_STATUS Status;
    UINT16 Choice;
    UINT16 Selection;
    UINT8 Setup;
    std::vector<std::u16string> Launched;
  } cases[] = {
      {"the second device", EFI_SUCCESS, 1, 1, 0, {u"\\dev3", u"\\dev1"}},
      {"Enter Setup", EFI_SUCCESS, 3, 0, 1, {}},
      {"Esc: from the first", EFI_ABORTED, 1, 0, 0, {u"\\dev1", u"\\dev3"}},
      {"a failed menu is Esc", EFI_DEVICE_ERROR, 1, 0, 0, {u"\\dev1", u"\\dev3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EnterSetupFlag = 0;
    Launches().clear();
    MenuAnswer::Status() = c.Status;
    MenuAnswer::Choice() = c.Choice;
    EXPECT_EQ(ShowGraphicalBootPopup(), EFI_SUCCESS);
    ASSERT_EQ(MenuAnswer::Prompts().size(), 4u);
    // The inactive option comes last in the cached BootOrder.
    EXPECT_GT(MenuAnswer::Prompts()[0], kBootPopupHiddenItemId);
    EXPECT_NE(MenuAnswer::Prompts()[0], 0xFFFF);
    EXPECT_GT(MenuAnswer::Prompts()[1], kBootPopupHiddenItemId);
    EXPECT_EQ(MenuAnswer::Prompts()[2], kBootPopupHiddenItemId) << "the inactive device has no row";
    EXPECT_EQ(MenuAnswer::Prompts()[3], kBootPopupEnterSetupId);
    EXPECT_EQ(gBootPopupSelection, c.Selection);
    EXPECT_EQ(EnterSetupFlag, c.Setup);
    EXPECT_EQ(BootFlowValue, 0u);
    P_->Run([] { LaunchBootPopupSelection(); });
    EXPECT_EQ(LaunchedFiles(), c.Launched);
  }
}

}  // namespace
}  // namespace postflowtest
