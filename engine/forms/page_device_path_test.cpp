// Tests of the device paths behind pages: the text of a page's driver, and
// cross-formset references that name their target's driver by a device
// path string, with formsets published by the platform's form drivers.
#include "engine/forms/page_device_path.h"

#include "emu/forms/form_drivers.h"
#include "emu/hii/hii_test_util.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/testing/ifr_test_support.h"

namespace ifrtest {
namespace {

namespace ht = emu::hii::test;

// Each GUID exists twice, as a value for page lookups and as text for the form source; the two
// spellings must change together.
constexpr EFI_GUID kTargetFormset = {0x5B1E0C77, 0x2A44, 0x4C1D, {0x8E, 0x21, 0x90, 0x3A, 0x61, 0x0F, 0x44, 0xD2}};
constexpr const char* kTargetText = "{0x5B1E0C77, 0x2A44, 0x4C1D, {0x8E, 0x21, 0x90, 0x3A, 0x61, 0x0F, 0x44, 0xD2}}";
constexpr EFI_GUID kSourceFormset = {0x6C2F1D88, 0x3B55, 0x4D2E, {0x9F, 0x32, 0xA1, 0x4B, 0x72, 0x10, 0x55, 0xE3}};
constexpr const char* kSourceText = "{0x6C2F1D88, 0x3B55, 0x4D2E, {0x9F, 0x32, 0xA1, 0x4B, 0x72, 0x10, 0x55, 0xE3}}";

// Publishes two formsets through two drivers, so that each has a device path of its own.
// PublishBoth must run before SetupDataLoad, which turns the published formsets into pages.
class DevicePathRefTest : public PublishingTest {
 protected:
  void TearDown() override {
    // The drivers were built on the platform's core, so they go before the base class tears down,
    // the referring one first.
    ResetParser();
    Source_.reset();
    Target_.reset();
    PublishingTest::TearDown();
  }
  // A package list of a forms package and strings 1.. in en-US.
  static emu::FormPackageList List(const char* name, uint8_t guidByte, const Bytes& forms,
                                   const std::vector<std::u16string>& strings) {
    // String ids follow the order of the vector from 1: in {T, H, F, P, Q}, STRING_TOKEN(4) is "P"
    // and STRING_TOKEN(5) is "Q".
    return {name, ht::PackageListBytes(ht::TestGuid(guidByte),
                                       {forms, ht::StringPackageBytes("en-US", ht::Ucs2Strings(strings))})};
  }
  // Takes ownership of the buffer and frees it. Null becomes an empty string, so tests that expect
  // null compare the pointer itself instead.
  static std::u16string Text(CHAR16* text) {
    std::u16string s = text == nullptr ? u"" : std::u16string(reinterpret_cast<const char16_t*>(text));
    PoolFree(text);
    return s;
  }
  // The target formset's driver first (its device path names it), then the
  // formset that refers to it by that path.
  void PublishBoth() {
    // The order matters: the source formset carries the target's path as a string, and that text
    // exists only once the target's driver does.
    std::vector<emu::FormPackageList> target;
    target.push_back(List("target", 0x71,
                          FormsWith("checkbox varid = S.Flag, questionid = 0x77, prompt = STRING_TOKEN(4), "
                                    "help = STRING_TOKEN(5), endcheckbox;",
                                    kTargetText),
                          {u"T", u"H", u"F", u"P", u"Q"}));
    Target_ = std::make_unique<emu::FormDrivers>(Platform_->core(), std::move(target));
    ASSERT_EQ(Target_->Drivers().size(), 1u);
    const std::vector<uint8_t>& path = Target_->Drivers()[0]->DevicePath();
    // Converted by the engine's own function, so the expected text has the same form as the one
    // the page lookup will compare with.
    TargetPath_ = Text(DevicePathToTextAlloc(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path.data())));
    ASSERT_FALSE(TargetPath_.empty());
    // The two references differ only in their device path: string 6 is the target's real path,
    // string 7 a vendor path that neither driver has. Formset, form and question are the same, so
    // a different destination can come only from the path.
    std::string goTo = std::string("goto formsetguid = ") + kTargetText +
                       ", formid = 1, question = 0x77, devicepath = STRING_TOKEN(6), prompt = STRING_TOKEN(4), "
                       "help = STRING_TOKEN(5);\n"
                       "goto formsetguid = " + kTargetText +
                       ", formid = 1, question = 0x77, devicepath = STRING_TOKEN(7), prompt = STRING_TOKEN(4), "
                       "help = STRING_TOKEN(5);";
    std::vector<emu::FormPackageList> source;
    source.push_back(List("source", 0x72, FormsWith(goTo, kSourceText),
                          {u"S", u"H", u"F", u"P", u"Q", TargetPath_, u"VenHw(99999999-9999-9999-9999-999999999999)"}));
    Source_ = std::make_unique<emu::FormDrivers>(Platform_->core(), std::move(source));
    ASSERT_EQ(Source_->Drivers().size(), 1u);
  }
  std::unique_ptr<emu::FormDrivers> Target_, Source_;
  // Text of the target driver's path, set by PublishBoth; used both as string 6 of the source and
  // as the expected value.
  std::u16string TargetPath_;
};

TEST_F(DevicePathRefTest, ReferenceByDevicePathFindsThePageOfThatDriver) {
  // Selects en-US, the language both package lists publish their strings in, before the formsets
  // are loaded.
  SetVar(u"PlatformLang", formstest::kGlobalGuid, {'e', 'n', '-', 'U', 'S', 0},
         EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS);
  PublishBoth();
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  UINT16 target = FindPageByFormsetForm(&kTargetFormset, 1), source = FindPageByFormsetForm(&kSourceFormset, 1);
  ASSERT_NE(target, 0);
  ASSERT_NE(source, 0);
  EXPECT_EQ(Text(PageDriverDevicePathText(target)), TargetPath_);
  EXPECT_NE(Text(PageDriverDevicePathText(source)), TargetPath_) << "each driver has a path of its own";
  EXPECT_EQ(PageDriverDevicePathText(0), nullptr) << "the root page has no driver";
  // An id past the page table fails the record lookup and gives null, like the root page.
  EXPECT_EQ(PageDriverDevicePathText(999), nullptr);
  UINTN count = 0;
  ASSERT_EQ(GetPageControlCount(source, &count), EFI_SUCCESS);
  // Gathered in page order, so refs[0] is the reference with the real path and refs[1] the one
  // with the unknown path.
  std::vector<const CONTROL_RECORD*> refs;
  for (UINTN i = 0; i < count; i++) {
    CONTROL_RECORD* c = nullptr;
    ASSERT_EQ(GetPageControl(source, i, &c), EFI_SUCCESS);
    if (ControlTypeOf(c) == ControlType::Goto) refs.push_back(c);
  }
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0]->DestinationPageId, target) << "the driver the path names";
  EXPECT_EQ(refs[0]->TargetQuestionId, 0x77);
  EXPECT_EQ(refs[1]->DestinationPageId, source) << "no driver has that path: the REF stays on its page";
  // With Preferred 0 the result comes from the scan alone.
  EXPECT_EQ(FindPageByDriverDevicePath(reinterpret_cast<const CHAR16*>(TargetPath_.c_str()), 0), target);
  EXPECT_EQ(FindPageByDriverDevicePath(u"", 0), 0);
  EXPECT_EQ(FindPageByDriverDevicePath(nullptr, 0), 0);
}

}  // namespace
}  // namespace ifrtest
