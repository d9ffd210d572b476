// The boot-flow message on the started driver: a row with a message clears
// the text screen and shows the engine's message box without waiting for a
// key; its timer closes it after the row's seconds; a second row's message
// takes the place of the first.
#include "engine/post/boot_flow_message.h"

#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/post/testing/post_flow_test_fixture.h"

namespace postflowtest {
namespace {

class BootFlowMessageTest : public PostFlowTest {
 protected:
  std::string EngineText(EFI_STRING_ID Id) {
    CHAR16* text = HiiFetchString(EngineHiiHandle, Id, u"en-US");
    std::string out;
    for (CHAR16* c = text; c != nullptr && *c != 0; ++c) out += (char)*c;
    FreePoolAndClear(&text);
    return out;
  }
  BOOT_FLOW_ENTRY Row(EFI_STRING_ID Message, UINT16 Seconds) {
    return BOOT_FLOW_ENTRY{0x77, 0, 0, 0, Message, Seconds, 0, 1, 0, 0, 0, nullptr};
  }
};

constexpr EFI_STRING_ID kFirstMessage = 0x17;   // "Entering Boot Menu..."
constexpr EFI_STRING_ID kSecondMessage = 0x53;  // "Enter Setup"

TEST_F(BootFlowMessageTest, TheMessageIsShownAndClosesAfterItsSeconds) {
  SeedBootable(1);
  StartDriver();
  const std::string text = EngineText(kFirstMessage);
  ASSERT_FALSE(text.empty());
  BOOT_FLOW_ENTRY row = Row(kFirstMessage, 3);
  P_->Run([&] {
    EXPECT_EQ(ApplyBootFlowRow(&row), EFI_SUCCESS);
    EXPECT_NE(gBootFlowMessageBox, nullptr);
    EXPECT_NE(gBootFlowMessageTimer, nullptr);
    EXPECT_NE(ScreenText().find(text), std::string::npos) << ScreenText();
    P_->bs()->Stall(2900000);
    EXPECT_NE(gBootFlowMessageBox, nullptr) << "still up before its seconds";
    P_->bs()->Stall(200000);
    EXPECT_EQ(gBootFlowMessageBox, nullptr);
    EXPECT_EQ(gBootFlowMessageTimer, nullptr);
  });
}

TEST_F(BootFlowMessageTest, ASecondMessageTakesThePlaceOfTheFirstAndZeroSecondsStays) {
  SeedBootable(1);
  StartDriver();
  BOOT_FLOW_ENTRY first = Row(kFirstMessage, 5);
  BOOT_FLOW_ENTRY second = Row(kSecondMessage, 0);
  P_->Run([&] {
    ApplyBootFlowRow(&first);
    VOID* firstBox = gBootFlowMessageBox;
    ASSERT_NE(firstBox, nullptr);
    ApplyBootFlowRow(&second);
    EXPECT_NE(gBootFlowMessageBox, nullptr);
    EXPECT_EQ(gBootFlowMessageTimer, nullptr) << "the first box's timer went with it";
    const std::string screen = ScreenText();
    EXPECT_EQ(screen.find(EngineText(kFirstMessage)), std::string::npos) << screen;
    EXPECT_NE(screen.find(EngineText(kSecondMessage)), std::string::npos) << screen;
    P_->bs()->Stall(10000000);
    EXPECT_NE(gBootFlowMessageBox, nullptr) << "no seconds: the box stays";
  });
  CloseBootFlowMessage(nullptr, nullptr);
  EXPECT_EQ(gBootFlowMessageBox, nullptr);
}

}  // namespace
}  // namespace postflowtest
