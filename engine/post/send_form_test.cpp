// Tests of SendForm: the refusal while setup runs, handles without forms,
// the session it enters and leaves, the action request it writes, the
// caller's TPL and the package changes it drops.
#include "engine/post/send_form.h"

#include "engine/forms/formset_loader.h"
#include "engine/forms/package_change_queue.h"
#include "engine/forms/testing/ifr_test_support.h"
#include "engine/post/post_and_boot_flow.h"
#include "engine/post/testing/text_setup_session.h"
#include "engine/post/testing/post_flow_test_fixture.h"

namespace postflowtest {
namespace {

// Each test gets a started driver, plus helpers that publish a package list and call SendForm
// inside the emulated platform.
class SendFormTest : public PostFlowTest {
 protected:
  void SetUp() override {
    PostFlowTest::SetUp();
    SeedBootable(1);
    StartDriver();
  }
  void TearDown() override {
    // The queue and the session flag are globals. One test sets the flag by hand and nothing in
    // SendForm clears it on the refusal path, so it would leak into the next test.
    PackageQueueClear();
    gInSetupSession = 0;
    PostFlowTest::TearDown();
  }
  EFI_HII_DATABASE_PROTOCOL* Db() {
    EFI_HII_DATABASE_PROTOCOL* db = nullptr;
    EXPECT_EQ(P_->bs()->LocateProtocol(GuidPtr(gEfiHiiDatabaseProtocolGuid), nullptr, (VOID**)&db), EFI_SUCCESS);
    return db;
  }
  // A package list of the given packages (and its end).
  EFI_HII_HANDLE Publish(const Bytes& packages, uint32_t tag) {
    EFI_GUID guid = {0x5E0DF011, 0x2D4A, 0x4F3B, {0x91, 0x0C, 0x55, 0x3E, 0x77, 0x21, 0xA0, 0x9B}};
    // The tag gives each list a GUID of its own, so that several lists can be in the database
    // together.
    guid.Data1 += tag;
    // The header is 16 bytes of GUID and 4 bytes of total length. The length is patched in last,
    // once the size is known: with no packages it is 20 + 4 = 24.
    Bytes list(20);
    memcpy(list.data(), &guid, 16);
    list.insert(list.end(), packages.begin(), packages.end());
    // A package header is a 24-bit length followed by the type byte, so the end package is just
    // its own 4 bytes.
    const uint8_t end[4] = {4, 0, 0, EFI_HII_PACKAGE_END};
    list.insert(list.end(), end, end + 4);
    uint32_t length = static_cast<uint32_t>(list.size());
    memcpy(list.data() + 16, &length, 4);
    EFI_HII_HANDLE h = nullptr;
    EXPECT_EQ(Db()->NewPackageList(Db(), (EFI_HII_PACKAGE_LIST_HEADER*)list.data(), nullptr, &h), EFI_SUCCESS);
    return h;
  }
  EFI_STATUS Send(EFI_HII_HANDLE* handles, UINTN count, EFI_BROWSER_ACTION_REQUEST* request, EFI_TPL tpl = TPL_APPLICATION,
                  EFI_TPL* after = nullptr) {
    // A value SendForm does not return on the tested paths, so a run that never gets through the
    // call shows up in the status.
    EFI_STATUS status = EFI_ABORTED;
    P_->Run([&] {
      EFI_TPL old = P_->bs()->RaiseTPL(tpl);
      status = SendForm(nullptr, handles, count, nullptr, 0, nullptr, request);
      // Sampled before the helper restores the old level. Taken later, it would show the helper's
      // work instead of SendForm's.
      if (after != nullptr) *after = P_->core().CurrentTpl();
      P_->bs()->RestoreTPL(old);
    });
    return status;
  }
};

TEST_F(SendFormTest, RefusedWhileSetupRuns) {
  EFI_HII_HANDLE h = Publish(ifrtest::CompileForms(ifrtest::Source("", "subtitle text = STRING_TOKEN(3);")), 1);
  gInSetupSession = 1;
  std::string shown;
  // The screen is captured at 50 ms, while the box still waits for the key that arrives at 100 ms.
  // Both must be scheduled beforehand, because Send does not return until the box is closed.
  P_->core().ScheduleHost(Now() + 50 * kMs, [&] { shown = ScreenText(); });
  KeyAt(Now() + 100 * kMs, 0, u'\r');  // closes the refusal box
  // A marker that differs from EFI_BROWSER_ACTION_REQUEST_NONE, so the later check proves that
  // SendForm wrote the field.
  EFI_BROWSER_ACTION_REQUEST request = 0x55;
  EXPECT_EQ(Send(&h, 1, &request), EFI_UNSUPPORTED);
  EXPECT_EQ(request, EFI_BROWSER_ACTION_REQUEST_NONE);
  EXPECT_NE(shown.find("SendForm Unsupported"), std::string::npos) << "the refusal box\n" << shown;
  EXPECT_EQ(gSetupGuiSessionPlaceholderRuns, 0u);
}

TEST_F(SendFormTest, HandlesThatCarryNoFormsAreNotFound) {
  // These lists hold nothing but the end package, so CollectHandles keeps none of the three.
  EFI_HII_HANDLE h[3] = {Publish({}, 1), Publish({}, 2), Publish({}, 3)};
  EFI_BROWSER_ACTION_REQUEST request = 0x55;
  EXPECT_EQ(Send(h, 3, &request), EFI_NOT_FOUND);
  EXPECT_EQ(request, EFI_BROWSER_ACTION_REQUEST_NONE);
  // A null array with a count and an array with a count of 0 are each enough to be refused.
  EXPECT_EQ(Send(nullptr, 1, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Send(h, 0, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(gSetupGuiSessionPlaceholderRuns, 0u);
  // The array allocated for the three handles has to be freed even though no session ran.
  EXPECT_EQ(gSendFormHandles, nullptr);
}

TEST_F(SendFormTest, EntersTheSessionWithItsOwnFormsAndLeavesTheTablesBehind) {
  EFI_HII_HANDLE forms = Publish(ifrtest::CompileForms(ifrtest::Source("", "subtitle text = STRING_TOKEN(3);")), 1);
  // The handle without forms comes first, so the session is reached only if the collection skips
  // it and goes on.
  EFI_HII_HANDLE handles[2] = {Publish({}, 2), forms};
  // Queued in advance, since the session holds the call until a key ends it.
  KeyAt(Now() + 100 * kMs, 0x17);  // ESC
  EFI_BROWSER_ACTION_REQUEST request = 0x55;
  EXPECT_EQ(Send(handles, 2, &request), EFI_SUCCESS);
  EXPECT_EQ(request, EFI_BROWSER_ACTION_REQUEST_NONE);
  EXPECT_EQ(gSetupGuiSessionPlaceholderRuns, 1u);
  EXPECT_EQ(gInSetupSession, 0);
  EXPECT_EQ(gSendFormHandles, nullptr);
  EXPECT_FALSE(gSendFormRunning);
  EXPECT_EQ(gFormsets, nullptr) << "the tables of SendForm's handles are released";
}

TEST_F(SendFormTest, CallersTplComesBackAndQueuedChangesAreDropped) {
  for (EFI_TPL tpl : {TPL_APPLICATION, TPL_CALLBACK}) {
    SCOPED_TRACE(tpl);
    // Queues a removal so that there is something to drop. The handle value is arbitrary and
    // belongs to no published list.
    ASSERT_EQ(HiiPackageNotify(EFI_HII_PACKAGE_FORMS, nullptr, nullptr, reinterpret_cast<EFI_HII_HANDLE>(0x44),
                               EFI_HII_DATABASE_NOTIFY_REMOVE_PACK),
              EFI_SUCCESS);
    // The level is part of the tag, so the two rounds publish under different GUIDs (tags 14 and
    // 18).
    EFI_HII_HANDLE h = Publish({}, 10 + static_cast<uint32_t>(tpl));
    EFI_TPL after = 0;
    // A call that finds no forms is enough here, because the queue is cleared and the TPL restored
    // after the branches of SendForm join.
    EXPECT_EQ(Send(&h, 1, nullptr, tpl, &after), EFI_NOT_FOUND);
    EXPECT_EQ(after, tpl);
    EXPECT_EQ(gPackageChangeQueue.Count, 0u);
    EXPECT_FALSE(gPackageChangePending);
  }
}

}  // namespace
}  // namespace postflowtest
