// The "Unrecoverable Error" box of the setup tables' limits: an
// information box of the POST manager that closes itself after 20 seconds,
// and the console text when no box can be shown.
#include <algorithm>

#include "engine/browser/testing/popup_test_fixture.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/forms/setup_tables.h"
#include "engine/post/post_popups.h"

namespace {

// Drives ReportFatalSetupError down its two paths and checks what the user gets to see. A test
// that calls Install publishes gPostManager on Handle, and the report then becomes an information
// box; without that call the text has to turn up among the recorded console strings. TearDown
// takes the protocol off again before the base fixture is torn down, and a null Handle tells it
// that Install never ran.
class FatalSetupErrorTest : public popuptest::PopupTest {
 protected:
  EFI_HANDLE Handle = nullptr;
  void Install() {
    ASSERT_EQ(P.bs()->InstallProtocolInterface(&Handle, GuidPtr(gPostManagerProtocolGuid), EFI_NATIVE_INTERFACE,
                                               &gPostManager),
              EFI_SUCCESS);
  }
  void TearDown() override {
    if (Handle != nullptr) P.bs()->UninstallProtocolInterface(Handle, GuidPtr(gPostManagerProtocolGuid), &gPostManager);
    PopupTest::TearDown();
  }
};

TEST_F(FatalSetupErrorTest, ShowsAnInformationBoxForTwentySeconds) {
  Install();
  gFatalSetupErrorCount = 0;
  ReportFatalSetupError(u"Reached ORU Maximum supported Controls");
  EXPECT_EQ(gFatalSetupErrorCount, 1u);
  EXPECT_TRUE(PostInfoBoxShown());
  EXPECT_GE(FindRow("Unrecoverable Error"), 0);
  EXPECT_GE(FindRow("Reached ORU Maximum supported Controls"), 0);
  // Compares whole strings, so this only rules out a console string equal to the message.
  EXPECT_TRUE(posttest::gCalls.Strings.empty() ||
              std::find(posttest::gCalls.Strings.begin(), posttest::gCalls.Strings.end(),
                        u"Reached ORU Maximum supported Controls") == posttest::gCalls.Strings.end())
      << "not as a console line";
  // Stall counts microseconds: after 19 s the box is still up, and 2 s more make 21 s, past the
  // limit of 20 s.
  P.bs()->Stall(19000000);
  EXPECT_TRUE(PostInfoBoxShown());
  P.bs()->Stall(2000000);
  EXPECT_FALSE(PostInfoBoxShown()) << "closed after 20 s";
}

TEST_F(FatalSetupErrorTest, WithoutThePostManagerTheConsoleGetsTheText) {
  gFatalSetupErrorCount = 0;
  ResetCalls();
  ReportFatalSetupError(u"Reached ORU Maximum supported variables");
  EXPECT_EQ(gFatalSetupErrorCount, 1u);
  EXPECT_FALSE(PostInfoBoxShown());
  bool written = false;
  // Searches for a part of the message, so a longer line that contains it counts too.
  for (const std::u16string& s : posttest::gCalls.Strings) written |= s.find(u"Reached ORU Maximum") != std::u16string::npos;
  EXPECT_TRUE(written);
}

}  // namespace
