// Tests of the engine's object model: construction over an existing
// record, the slots a derived class keeps, and release without freeing.
#include "engine/browser/object_model.h"

#include <gtest/gtest.h>

#include "emu/testing/driver_test_platform.h"
#include "engine/browser/control_base.h"
#include "engine/browser/message_box.h"
#include "engine/browser/popup_list.h"

namespace {

TEST(ObjectModelTest, CreateOnAnExistingRecordReinstallsTheTable) {
  emu::DriverTestPlatform platform;
  CONTROL_OBJECT record = {};
  record.Width = 17;
  CONTROL_OBJECT* control = &record;
  ASSERT_EQ(ControlBaseCreate(&control), EFI_SUCCESS);
  EXPECT_EQ(control, &record) << "no allocation";
  EXPECT_EQ(control->Methods, &gControlBaseMethods);
  EXPECT_EQ(record.Width, 17) << "the fields stay";
  ROOT_OBJECT* root = (ROOT_OBJECT*)&record;
  ASSERT_EQ(RootObjectCreate(&root), EFI_SUCCESS);
  EXPECT_EQ(root->Methods, &gRootObjectMethods);
  ASSERT_EQ(ControlBaseCreate(&control), EFI_SUCCESS);
  EXPECT_EQ(control->Methods, &gControlBaseMethods) << "the class's table again";
  EXPECT_EQ(ControlBaseDestroy(control, FALSE), EFI_SUCCESS) << "the record is the caller's";
  EXPECT_EQ(ControlBaseDestroy(nullptr, TRUE), EFI_SUCCESS);
}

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
  box->Methods->SetAttributes(box, 0x0F, 0);
  EXPECT_EQ(box->Foreground, 0x0F);
  EXPECT_EQ(box->Background, 0) << "a 0 colour changes nothing";
  box->Methods->SetAttributes(box, 0, 0x40);
  EXPECT_EQ(box->Foreground, 0x0F);
  EXPECT_EQ(box->Background, 0x40);
  UINT16 height = 0;
  EXPECT_EQ(box->Methods->GetControlHeight(box, nullptr, &height), EFI_UNSUPPORTED);
  EXPECT_EQ(gControlBaseMethods.GetControlHeight(box, nullptr, &height), EFI_SUCCESS);
  EXPECT_EQ(height, 1);
  // Initialize refuses a record without its opcode or parsed flag.
  CONTROL_RECORD record = {};
  record.Flags = CONTROL_FLAG_PARSED;
  EXPECT_EQ(box->Methods->Initialize(box, &record), EFI_UNSUPPORTED);
  record.Opcode = 1;
  record.Flags = 0;
  EXPECT_EQ(ControlBaseInitialize(box, &record), EFI_UNSUPPORTED);
  box->Methods->Destroy(box, TRUE);
  list->Methods->Destroy(list, TRUE);
}

}  // namespace
