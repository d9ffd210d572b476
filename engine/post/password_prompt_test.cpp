// The password prompt's box on a console it cannot ask for its size: the
// 80 x 24 it falls back to is the geometry the POST manager reports too.
#include "engine/post/password_prompt.h"

#include <gtest/gtest.h>

#include "engine/core/post_manager_protocol.h"
#include "engine/post/testing/post_flow_test_fixture.h"

namespace {

EFI_STATUS EFIAPI FailingQueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, UINTN, UINTN*, UINTN*) {
  return EFI_DEVICE_ERROR;
}

class PasswordPromptTest : public postflowtest::PostFlowTest {};

TEST_F(PasswordPromptTest, TheFallbackGeometryReachesThePostManager) {
  SeedBootable(1);
  StartDriver();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = P_->st()->ConOut;
  ASSERT_NE(out, nullptr);
  auto saved = out->QueryMode;
  out->QueryMode = &FailingQueryMode;
  SetTextGeometry(31, 100);
  UINTN column = 0, row = 0;
  EXPECT_EQ(DrawPasswordPromptBox(kPasswordNoTitle, 20, &column, &row), EFI_SUCCESS);
  out->QueryMode = saved;
  EXPECT_EQ(gTextColumns, 80u);
  EXPECT_EQ(gTextRows, 24u);
  EXPECT_EQ(gPostManager.TextColumns, 80u) << "the protocol reads the geometry in use";
  EXPECT_EQ(gPostManager.TextRows, 24u);
  EXPECT_EQ(row, (24u - 5) / 2 + 2) << "the box is centred on 24 rows";
}

}  // namespace
