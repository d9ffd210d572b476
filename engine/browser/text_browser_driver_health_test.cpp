// A controller whose driver asks for configuration, acted on from the
// driver-health page while the text-mode browser runs: the control links
// the driver's form page, which shows again (no longer hidden, under the
// control's page) and opens; without the browser only the link is made.
#include <cstddef>
#include <cstring>
#include <memory>

#include "emu/devices/driver_health_device.h"
#include "engine/boot/driver_health.h"
#include "engine/browser/testing/text_browser_fixture.h"

namespace textbrowsertest {
namespace {

constexpr EFI_GUID kRaidFormsGuid = {0x6D2E1B94, 0x5C3A, 0x4E07, {0x8B, 0x61, 0x2F, 0x93, 0x0A, 0xC4, 0x7E, 0x18}};

// The RAID driver's configuration form.
TestForms RaidForms() {
  TestForms f;
  f.Name = "raid_config_forms";
  f.Guid = kRaidFormsGuid;
  f.Vfr = R"(#define RAID_GUID {0x6D2E1B94, 0x5C3A, 0x4E07, {0x8B, 0x61, 0x2F, 0x93, 0x0A, 0xC4, 0x7E, 0x18}}
formset guid = RAID_GUID, title = STRING_TOKEN(STR_RAID_TITLE), help = STRING_TOKEN(STR_RAID_HELP),
  form formid = 1, title = STRING_TOKEN(STR_RAID_TITLE);
    subtitle text = STRING_TOKEN(STR_RAID_SUBTITLE);
  endform;
endformset;
)";
  f.Uni = "#langdef en-US \"English\"\n"
          "#string STR_RAID_TITLE #language en-US \"RAID Configuration\"\n"
          "#string STR_RAID_HELP #language en-US \"The volume's settings\"\n"
          "#string STR_RAID_SUBTITLE #language en-US \"Member disks\"\n";
  return f;
}

class DriverHealthConfigPage : public ::testing::Test {
 protected:
  void SetUp() override {
    M_ = std::make_unique<Machine>(Dir_.Dir() + "/nvram.vars", true, 100, std::vector<TestForms>{RaidForms()});
    RaidPage_ = M_->PageTitled(u"RAID Configuration");
    ASSERT_NE(RaidPage_, 0u);
    ASSERT_FALSE(EFI_ERROR(GetPageRecord(RaidPage_, &Record_)));
    MainPage_ = M_->PageTitled(u"Main");
    ASSERT_NE(MainPage_, 0u);
    ASSERT_NE(MainPage_, RaidPage_);
    // Hidden until a driver asks for it, and under no page yet.
    Record_->Flags |= kPageHiddenFlag;
    Record_->ParentPageId = RaidPage_;
    emu::DriverHealthConfig config;
    config.States = {EfiDriverHealthStatusConfigurationRequired, EfiDriverHealthStatusHealthy,
                     EfiDriverHealthStatusHealthy};
    config.MessageCount = 0;  // no box to answer
    config.HostDir = Dir_.Path("volume");
    Device_ = std::make_unique<emu::DriverHealthDevice>(M_->Platform().core(), config);
    Device_->SetForm(reinterpret_cast<EFI_HII_HANDLE>(Record_->HiiHandle));
    ReleaseDriverHealthControllers();
    ASSERT_EQ(LoadDriverHealthControllers(0), EFI_SUCCESS);
    ASSERT_NE(DriverHealthControllerAt(0), nullptr);
    ASSERT_EQ(DriverHealthControllerAt(0)->ChildHandle, nullptr) << "node 0 is the controller";
    Control_.PageId = static_cast<UINT16>(MainPage_);
    Control_.DestinationPageId = 0xFFFF;
  }
  void TearDown() override {
    ReleaseDriverHealthControllers();
    Device_.reset();
    M_.reset();
  }
  // The page object's copy of the record's flags and parent.
  struct Header {
    UINT32 Flags;
    UINT16 Parent;
  };
  Header ObjectHeader() {
    PAGE_OBJECT* page = M_->App()->Pages[RaidPage_];
    EXPECT_NE(page, nullptr);
    if (page == nullptr) return {0, 0};
    Header h = {};
    memcpy(&h.Flags, page->Header + offsetof(PAGE_RECORD, Flags), sizeof h.Flags);
    memcpy(&h.Parent, page->Header + offsetof(PAGE_RECORD, ParentPageId), sizeof h.Parent);
    return h;
  }

  testdir::TestCaseDir Dir_;
  std::unique_ptr<Machine> M_;
  std::unique_ptr<emu::DriverHealthDevice> Device_;
  UINTN RaidPage_ = 0;
  UINTN MainPage_ = 0;
  PAGE_RECORD* Record_ = nullptr;
  CONTROL_RECORD Control_ = {};
};

TEST_F(DriverHealthConfigPage, TheFormPageIsRebuiltVisibleAndOpened) {
  M_->Open(MainPage_);
  ASSERT_NE(ObjectHeader().Flags & kPageHiddenFlag, 0u) << "the object was built from the hidden record";
  DriverHealthHandleStatus(&Control_, 0);
  EXPECT_EQ(Control_.DestinationPageId, RaidPage_);
  EXPECT_EQ(Record_->Flags & kPageHiddenFlag, 0u);
  EXPECT_EQ(Record_->ParentPageId, MainPage_);
  // The page object shows the record as it is now.
  EXPECT_EQ(ObjectHeader().Flags & kPageHiddenFlag, 0u);
  EXPECT_EQ(ObjectHeader().Parent, MainPage_);
  EXPECT_EQ(M_->App()->CurrentPage, RaidPage_);
  ApplicationDraw(M_->App());
  EXPECT_NE(M_->ScreenText().find("Member disks"), std::string::npos) << M_->ScreenText();
}

TEST_F(DriverHealthConfigPage, AFormNoPageHasLinksNothingAndOpensNothing) {
  M_->Open(MainPage_);
  Device_->SetForm(Device_->Strings());  // a string package: no page
  DriverHealthHandleStatus(&Control_, 0);
  EXPECT_EQ(Control_.DestinationPageId, 0xFFFF);
  EXPECT_EQ(M_->App()->CurrentPage, MainPage_);
  EXPECT_NE(Record_->Flags & kPageHiddenFlag, 0u);
}

TEST_F(DriverHealthConfigPage, WithoutTheBrowserOnlyTheLinkIsMade) {
  M_->Open(MainPage_);
  VOID* application = gEngineApplication;
  gEngineApplication = nullptr;  // as in the running system
  DriverHealthHandleStatus(&Control_, 0);
  gEngineApplication = application;
  EXPECT_EQ(Control_.DestinationPageId, RaidPage_);
  EXPECT_EQ(Record_->Flags & kPageHiddenFlag, 0u);
  EXPECT_EQ(M_->App()->CurrentPage, MainPage_);
  EXPECT_NE(ObjectHeader().Flags & kPageHiddenFlag, 0u) << "no page object was rebuilt";
}

}  // namespace
}  // namespace textbrowsertest
