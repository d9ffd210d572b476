// The "Secure Boot Violation" box: shown only for the security refusals,
// with its title, its text and one "Ok" button, while PostState says 5.
#include "engine/post/secure_boot_violation.h"

#include <gtest/gtest.h>

#include "engine/core/post_flow_state.h"
#include "engine/post/testing/message_box_override_test_support.h"
#include "engine/post/testing/post_flow_test_fixture.h"

namespace {

// Sends refusal and ordinary failure codes through the image and legacy entry points and compares
// the boxes that were requested. MessageBoxOverride records each box together with the PostState
// at that moment, so one table can check the filter, the contents and the phase.
class SecureBootViolationTest : public postflowtest::PostFlowTest {};

TEST_F(SecureBootViolationTest, OnlySecurityRefusalsShowTheBox) {
  SeedBootable(1);
  StartDriver();
  overridetest::MessageBoxOverride boxes(P_->bs());
  struct Case {
    const char* Name;
    bool Legacy;
    EFI_STATUS Status;
    bool Shown;
  } cases[] = {
      {"image: security violation", false, EFI_SECURITY_VIOLATION, true},
      {"image: access denied", false, EFI_ACCESS_DENIED, true},
      {"image: not found", false, EFI_NOT_FOUND, false},
      {"image: load error", false, EFI_LOAD_ERROR, false},
      {"legacy: security violation", true, EFI_SECURITY_VIOLATION, true},
      {"legacy: access denied", true, EFI_ACCESS_DENIED, false},
      {"legacy: not found", true, EFI_NOT_FOUND, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The record is static and shared by all rows, so it is emptied to make the size below count
    // this row's call alone.
    overridetest::MessageBoxOverride::Boxes().clear();
    // Phase 3 differs from the box's own 5, so both the change and the restore can be seen.
    PostState = 3;
    if (c.Legacy) {
      ShowLegacyBootViolation(c.Status);
    } else {
      ShowImageLoadViolation(c.Status);
    }
    EXPECT_EQ(PostState, 3u) << "put back after the box";
    const auto& shown = overridetest::MessageBoxOverride::Boxes();
    // A fatal check, because the lines below index the first recorded box.
    ASSERT_EQ(shown.size(), c.Shown ? 1u : 0u);
    if (!c.Shown) continue;
    EXPECT_EQ(shown[0].Title, u"Secure Boot Violation");
    EXPECT_NE(shown[0].Message.find(u"The system found unauthorized changes"), std::u16string::npos);
    EXPECT_EQ(shown[0].TypeFlags, 5u);
    EXPECT_EQ(shown[0].BoxKind, 4);
    EXPECT_EQ(shown[0].Buttons, std::vector<UINT16>({0x38}));
    EXPECT_EQ(shown[0].PostState, c.Legacy ? 3u : 5u) << "an image refusal's box is up in phase 5";
  }
}

}  // namespace
