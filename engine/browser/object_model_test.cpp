// Tests of the engine's object model: construction over an existing
// record, the slots a derived class keeps, and release without freeing.
#include "engine/browser/object_model.h"

#include <gtest/gtest.h>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/post_flow_state.h"
#include "engine/browser/control_base.h"
#include "engine/browser/message_box.h"
#include "engine/browser/popup_list.h"

namespace {

// Checks the rules that text-mode classes share: Create works on a record supplied by the caller
// and replaces only its table, derived classes inherit or override single slots, and focus depends
// on the access bits in the control's flags. Records are either local variables, which must not be
// freed, or objects made by a Create and released through their own Destroy. The platform object
// is set up first in each test.
TEST(ObjectModelTest, CreateOnAnExistingRecordReinstallsTheTable) {
  emu::DriverTestPlatform platform;
  CONTROL_OBJECT record = {};
  // A marker value: it would be lost if Create cleared or replaced an existing record.
  record.Width = 17;
  CONTROL_OBJECT* control = &record;
  ASSERT_EQ(ControlBaseCreate(&control), EFI_SUCCESS);
  EXPECT_EQ(control, &record) << "no allocation";
  EXPECT_EQ(control->Methods, &gControlBaseMethods);
  EXPECT_EQ(record.Width, 17) << "the fields stay";
  ROOT_OBJECT* root = (ROOT_OBJECT*)&record;
  // Puts the root table into the control's record, as happens midway through a derived Create, so
  // the next ControlBaseCreate has a foreign table to replace.
  ASSERT_EQ(RootObjectCreate(&root), EFI_SUCCESS);
  EXPECT_EQ(root->Methods, &gRootObjectMethods);
  ASSERT_EQ(ControlBaseCreate(&control), EFI_SUCCESS);
  EXPECT_EQ(control->Methods, &gControlBaseMethods) << "the class's table again";
  EXPECT_EQ(ControlBaseDestroy(control, FALSE), EFI_SUCCESS) << "the record is the caller's";
  EXPECT_EQ(ControlBaseDestroy(nullptr, TRUE), EFI_SUCCESS);
}

// Compares slot addresses to tell inherited operations from overridden ones, then calls the shared
// ones through a message box.
TEST(ObjectModelTest, DerivedClassesKeepTheirBaseSlots) {
  emu::DriverTestPlatform platform;
  CONTROL_OBJECT* box = nullptr;
  CONTROL_OBJECT* list = nullptr;
  ASSERT_EQ(MessageBoxCreate(&box), EFI_SUCCESS);
  ASSERT_EQ(PopupListCreate(&list), EFI_SUCCESS);
  EXPECT_EQ(box->Methods->SetCallback, &ControlBaseSetCallback);
  EXPECT_EQ(list->Methods->SetPosition, &ControlBaseSetPosition);
  EXPECT_NE(box->Methods->Draw, list->Methods->Draw);
  // The shared slots of the control base.
  EXPECT_EQ(box->Methods->SetAttributes(box, 0, 0), EFI_SUCCESS);
  EXPECT_EQ(box->Foreground, 0);
  // Each colour is set on its own with 0 for the other, which shows that 0 leaves the earlier
  // value alone in both positions.
  box->Methods->SetAttributes(box, 0x0F, 0);
  EXPECT_EQ(box->Foreground, 0x0F);
  EXPECT_EQ(box->Background, 0) << "a 0 colour changes nothing";
  box->Methods->SetAttributes(box, 0, 0x40);
  EXPECT_EQ(box->Foreground, 0x0F);
  EXPECT_EQ(box->Background, 0x40);
  UINT16 height = 0;
  // The message box overrides this slot and refuses, while the control base answers one row for
  // the same object.
  EXPECT_EQ(box->Methods->GetControlHeight(box, nullptr, &height), EFI_UNSUPPORTED);
  EXPECT_EQ(gControlBaseMethods.GetControlHeight(box, nullptr, &height), EFI_SUCCESS);
  EXPECT_EQ(height, 1);
  // Initialize refuses a record without its opcode or parsed flag.
  CONTROL_RECORD record = {};
  record.Flags = CONTROL_FLAG_PARSED;
  EXPECT_EQ(box->Methods->Initialize(box, &record), EFI_UNSUPPORTED);
  // Now the opcode is present and the parsed flag is missing, so each refusal has a single cause.
  record.Opcode = 1;
  record.Flags = 0;
  EXPECT_EQ(ControlBaseInitialize(box, &record), EFI_UNSUPPORTED);
  box->Methods->Destroy(box, TRUE);
  list->Methods->Destroy(list, TRUE);
}

TEST(ObjectModelTest, AControlThatCannotBeUsedRefusesTheFocus) {
  emu::DriverTestPlatform platform;
  AccessLevel = 1;  // the user level: access attributes apply
  struct Case {
    const char* Name;
    UINT32 Access;
    UINT8 FocusedBefore;
    EFI_STATUS Status;
    UINT8 FocusedAfter;
  } cases[] = {
      {"shown", 0, 0, EFI_SUCCESS, 1},
      {"already focused keeps its byte", 0, 1, EFI_SUCCESS, 1},
      {"grayed out", 2u << CONTROL_FLAG_ACCESS_SHIFT, 0, EFI_UNSUPPORTED, 0},
      {"hidden", 3u << CONTROL_FLAG_ACCESS_SHIFT, 0, EFI_UNSUPPORTED, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    CONTROL_OBJECT control = {};
    control.ControlData.Flags = CONTROL_FLAG_PARSED | c.Access;
    control.Focused = c.FocusedBefore;
    EXPECT_EQ(ControlBaseSetFocus(&control, TRUE), c.Status);
    EXPECT_EQ(control.Focused, c.FocusedAfter);
  }
  CONTROL_OBJECT grayed = {};
  grayed.ControlData.Flags = CONTROL_FLAG_PARSED | (2u << CONTROL_FLAG_ACCESS_SHIFT);
  // Set by hand, because ControlBaseSetFocus would refuse to give a grayed control the focus.
  grayed.Focused = 1;
  EXPECT_EQ(ControlBaseSetFocus(&grayed, FALSE), EFI_SUCCESS) << "giving the focus up is always allowed";
  EXPECT_EQ(grayed.Focused, 0);
  // AccessLevel is global, so it is put back for the tests that run afterwards.
  AccessLevel = 0;
}

}  // namespace
