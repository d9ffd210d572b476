// The engine's setup extension: variables found in the cache by their exact
// name and GUID (a change there is what the next save writes), the engine's
// message box from a message record, the graphical setup's services once
// handed in, and one installation however often the graphical setup starts.
#include "engine/post/setup_extension.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emu/devices/driver_health_device.h"
#include "engine/boot/testing/recording_post_manager.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/platform_variable_guids.h"
#include "engine/core/testing/test_case_dir.h"
#include "engine/core/wide_string.h"
#include "engine/forms/exit_actions.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/variable_cache.h"
#include "engine/post/testing/reference_driver_boot.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Differs from gSetupVariableGuid, so a lookup with the right name must still miss on the GUID
// alone.
constexpr EFI_GUID kOtherGuid = {0x3C1F5A20, 0x7B44, 0x4D0E, {0x9A, 0x61, 0x2E, 0x88, 0x10, 0x47, 0xC5, 0x3B}};
// Position of "Setup" in the cached values, used to check that the lookup hands out that very
// entry.
constexpr UINTN kSetupIndex = 26;

TEST(SetupExtensionTest, FindVariableGivesTheCachedCopyByExactNameAndGuid) {
  refboot::ReferenceDriverBoot boot;
  ASSERT_TRUE(boot.Started);
  SETUP_EXTENSION_PROTOCOL* extension = nullptr;
  // Located through the boot services, as another driver would do it; the comparison below then
  // proves that this is the engine's own interface.
  ASSERT_EQ(boot.P.bs()->LocateProtocol(GuidPtr(gSetupExtensionProtocolGuid), nullptr, (VOID**)&extension),
            EFI_SUCCESS);
  ASSERT_EQ(extension, &gSetupExtension);
  VOID* buffer = nullptr;
  UINTN size = 0;
  ASSERT_EQ(extension->FindVariable(u"Setup", &gSetupVariableGuid, &buffer, &size), EFI_SUCCESS);
  // The pointer is the cache image itself and not a duplicate, which is why the write further down
  // reaches the save.
  EXPECT_EQ(buffer, gCurrentValues[kSetupIndex].Image);
  EXPECT_EQ(size, 673u);
  // Near misses: "Setu" would pass a comparison that stops at the requested length, "SetupX" one
  // that stops at the stored length, and "setup" one that ignores case.
  struct Miss {
    const CHAR16* Name;
    const EFI_GUID* Guid;
  } misses[] = {{u"Setu", &gSetupVariableGuid},
                {u"SetupX", &gSetupVariableGuid},
                {u"setup", &gSetupVariableGuid},
                {u"Setup", &kOtherGuid},
                {u"", &gSetupVariableGuid}};
  for (const Miss& m : misses) {
    SCOPED_TRACE(WideStrLen(m.Name));
    VOID* found = nullptr;
    EXPECT_EQ(extension->FindVariable(m.Name, m.Guid, &found, &size), EFI_NOT_FOUND);
    // A miss leaves the caller's pointer as it was, here null.
    EXPECT_EQ(found, nullptr);
  }
  // The same name under the formset's own GUID is another variable.
  VOID* other = nullptr;
  // Success is not required, because a variable without a cached value also answers EFI_NOT_FOUND;
  // only a hit has to point elsewhere.
  if (extension->FindVariable(u"Setup", &gSecureBootSetupVariableGuid, &other, &size) == EFI_SUCCESS) {
    EXPECT_NE(other, buffer);
  }
  // A byte changed in the copy is what the save writes.
  static_cast<UINT8*>(buffer)[100] = 0x5C;
  // Writing through the pointer sets no flag, so the values are marked as changed by hand before
  // the save.
  gValuesChanged = TRUE;
  EXPECT_TRUE(SaveChanges(nullptr));
  Bytes stored;
  ASSERT_TRUE(boot.P.GetVariable(u"Setup", gSetupVariableGuid, &stored));
  ASSERT_EQ(stored.size(), 673u);
  EXPECT_EQ(stored[100], 0x5C);
}

// Shared with the notify function, which gets no context, so the test sets it back to 0 before
// registering.
int announced = 0;
VOID EFIAPI Announced(EFI_EVENT, VOID*) { ++announced; }

TEST(SetupExtensionTest, TheExtensionIsInstalledOnceAndAnnouncedAtEveryStart) {
  refboot::ReferenceDriverBoot boot;
  ASSERT_TRUE(boot.Started);
  EFI_EVENT event = nullptr;
  announced = 0;
  ASSERT_EQ(boot.P.bs()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &Announced, nullptr, &event), EFI_SUCCESS);
  VOID* registration = nullptr;
  // Registered after the boot has already installed the extension, so the count covers just the
  // two calls below.
  ASSERT_EQ(boot.P.bs()->RegisterProtocolNotify(GuidPtr(gSetupExtensionReadyGuid), event, &registration), EFI_SUCCESS);
  // Already installed by the boot: both calls still succeed and signal the listeners, giving 2
  // announcements but one handle.
  EXPECT_EQ(InstallSetupExtension(), EFI_SUCCESS);
  EXPECT_EQ(InstallSetupExtension(), EFI_SUCCESS);
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  ASSERT_EQ(boot.P.bs()->LocateHandleBuffer(ByProtocol, GuidPtr(gSetupExtensionProtocolGuid), nullptr, &count, &handles),
            EFI_SUCCESS);
  EXPECT_EQ(count, 1u);
  // LocateHandleBuffer allocates the array from pool and leaves it to the caller to free.
  boot.P.bs()->FreePool(handles);
  EXPECT_EQ(announced, 2);
  boot.P.bs()->CloseEvent(event);
}

TEST(SetupExtensionTest, TheMessageBoxShowsTheRecordsStrings) {
  testdir::TestCaseDir dir;
  emu::DriverTestPlatform p;
  emu::DriverHealthConfig config;
  config.HostDir = dir.Path("volume");
  emu::DriverHealthDevice strings(p.core(), config);  // a package with strings 2 and 3
  SETUP_EXTENSION_MESSAGE message = {0xFFFF, 2, strings.Strings(), 3};
  // This call must come before the recording manager exists. It also must leave no box behind, as
  // the count of 1 below confirms.
  EXPECT_EQ(gSetupExtension.MessageBox(&message, 5), 0xFF) << "no POST manager";
  posttest::RecordingPostManager post(p.bs());
  // The recorder returns this as the chosen button, and the message box has to pass it on
  // unchanged.
  posttest::RecordingPostManager::Answer() = 1;
  EXPECT_EQ(gSetupExtension.MessageBox(&message, 5), 1);
  ASSERT_EQ(posttest::RecordingPostManager::Boxes().size(), 1u);
  EXPECT_EQ(posttest::RecordingPostManager::Boxes()[0].Title, emu::DriverHealthDevice::MessageText(0));
  EXPECT_EQ(posttest::RecordingPostManager::Boxes()[0].Text, emu::DriverHealthDevice::MessageText(1));
  EXPECT_EQ(posttest::RecordingPostManager::Boxes()[0].Type, 5);
}

UINT64 EFIAPI FixedState() { return 0x1234; }

TEST(SetupExtensionTest, TheGraphicalServicesAnswerOnlyWhileHandedIn) {
  EXPECT_EQ(gSetupExtension.GetState(), 0u);
  EXPECT_EQ(gSetupExtension.EditBox(0, 0, 0, 0, 0), EFI_NOT_READY);
  EXPECT_EQ(gSetupExtension.LaunchUserProfile(nullptr), EFI_LOAD_ERROR);
  // Only the state is served; the two null entries show that a record may be handed in partly
  // filled.
  const SETUP_EXTENSION_GUI_SERVICES services = {&FixedState, nullptr, nullptr};
  SetSetupExtensionGuiServices(&services);
  EXPECT_EQ(gSetupExtension.GetState(), 0x1234u);
  EXPECT_EQ(gSetupExtension.ReturnZero(), 0u);
  // Withdraws the services again, which also keeps FixedState from answering in later tests.
  SetSetupExtensionGuiServices(nullptr);
  EXPECT_EQ(gSetupExtension.GetState(), 0u);
}

}  // namespace
