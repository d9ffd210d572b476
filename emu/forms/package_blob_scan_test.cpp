// Tests of the search for HII package runs in driver images: forms and
// string runs behind their 32-bit lengths among other bytes, decoys that
// look almost right, runs cut by the end of the image, and the package
// list built from the runs.
#include "emu/forms/package_blob_scan.h"

#include <gtest/gtest.h>

#include "emu/hii/hii_test_util.h"
#include "uefi/hii/hii_package.h"
#include "uefi/hii/ifr.h"

namespace emu::forms {
namespace {

namespace ht = emu::hii::test;
using Bytes = std::vector<uint8_t>;

// A forms package: FORM_SET (scope), a FORM with a SUBTITLE, two ENDs.
Bytes FormsPackage() {
  Bytes formSet = {EFI_IFR_FORM_SET_OP, 0x80 | 39};
  formSet.resize(39, 0x11);
  Bytes body = ht::Cat({formSet, {EFI_IFR_FORM_OP, 0x80 | 6, 1, 0, 2, 0}, {EFI_IFR_SUBTITLE_OP, 7, 3, 0, 0, 0, 0},
                        {EFI_IFR_END_OP, 2}, {EFI_IFR_END_OP, 2}});
  return ht::Package(EFI_HII_PACKAGE_FORMS, body);
}
Bytes LengthRun(const Bytes& packages) {
  uint32_t n = uint32_t(packages.size() + 4);
  return ht::Cat({{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)}, packages});
}
Bytes Strings(const char* language) { return ht::StringPackageBytes(language, ht::Ucs2Strings({u"A", u"B"})); }

TEST(PackageBlobScan, FindsFormsAndStringRunsAmongOtherBytes) {
  Bytes forms = FormsPackage();
  Bytes strings = ht::Cat({Strings("en-US"), Strings("fr-FR")});
  Bytes image = ht::Cat({Bytes(37, 0xCC), LengthRun(forms), Bytes(3, 0), LengthRun(strings), Bytes(16, 0xFF)});
  std::vector<PackageBlob> found = FindPackageBlobs(image.data(), image.size());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].Offset, 37u);
  EXPECT_EQ(found[0].Type, EFI_HII_PACKAGE_FORMS);
  EXPECT_EQ(found[0].Packages, forms);
  EXPECT_EQ(found[1].Type, EFI_HII_PACKAGE_STRINGS);
  EXPECT_EQ(found[1].Packages, strings) << "both string packages of the run";
}

TEST(PackageBlobScan, DecoysAreNotTaken) {
  Bytes forms = FormsPackage();
  Bytes badChain = forms;
  badChain[4 + 39 + 1] = 0x80 | 60;  // the FORM's length runs past the package
  Bytes notFormSet = forms;
  notFormSet[4] = EFI_IFR_FORM_OP;
  Bytes wrongLength = LengthRun(forms);
  wrongLength[0] += 2;  // two bytes more than the packages fill
  Bytes mixed = LengthRun(ht::Cat({forms, Strings("en-US")}));
  Bytes badLanguage = Strings("en-US");
  badLanguage[46] = 0x01;
  Bytes cut = LengthRun(forms);
  cut.resize(cut.size() - 3);
  for (const Bytes& decoy : {LengthRun(badChain), LengthRun(notFormSet), wrongLength, mixed, LengthRun(badLanguage), cut}) {
    Bytes image = ht::Cat({Bytes(5, 0), decoy});
    EXPECT_TRUE(FindPackageBlobs(image.data(), image.size()).empty());
  }
  EXPECT_TRUE(FindPackageBlobs(nullptr, 100).empty());
  Bytes tiny = {8, 0, 0, 0};
  EXPECT_TRUE(FindPackageBlobs(tiny.data(), tiny.size()).empty());
}

TEST(PackageBlobScan, PackageListHoldsTheRunsAndItsEnd) {
  Bytes image = ht::Cat({LengthRun(FormsPackage()), LengthRun(Strings("en-US"))});
  std::vector<PackageBlob> found = FindPackageBlobs(image.data(), image.size());
  ASSERT_EQ(found.size(), 2u);
  EFI_GUID g = ht::TestGuid(3);
  Bytes list = BuildPackageList(g, {&found[0], &found[1]});
  EXPECT_EQ(list, ht::PackageListBytes(g, {found[0].Packages, found[1].Packages}));
}

}  // namespace
}  // namespace emu::forms
