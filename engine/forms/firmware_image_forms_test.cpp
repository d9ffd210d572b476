// The parser over real forms from outside: the forms packages of the
// distribution's x86-64 firmware image (installed by scripts/install-deps),
// found in its drivers' data when the test runs, published to the engine
// and loaded. Formsets of an accepted class must become pages and
// controls; the others must be refused; nothing may read outside the
// packages (AddressSanitizer watches).
#include <cstdio>
#include <fstream>
#include <iterator>

#include "emu/forms/package_blob_scan.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/testing/ifr_test_support.h"
#include "uefi/hii/ifr.h"
#include "uefi/pi/firmware_section.h"

namespace ifrtest {
namespace {

const char* const kImagePaths[] = {"/usr/share/ovmf/OVMF.fd", "/usr/share/OVMF/OVMF_CODE_4M.fd",
                                   "/usr/share/OVMF/OVMF_CODE.fd"};

struct ImageFormset {
  EFI_HII_HANDLE Handle = nullptr;
  bool Accepted = false;  // by its first class GUID
  size_t Size = 0;
};

class FirmwareImageFormsTest : public PublishingTest {
 protected:
  // The image's bytes; empty when no image is installed.
  static Bytes ReadImage(std::string* path) {
    for (const char* p : kImagePaths) {
      std::ifstream in(p, std::ios::binary);
      if (!in) continue;
      *path = p;
      return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return {};
  }
  static bool AcceptedClass(const std::vector<uint8_t>& forms) {
    // Forms package header, then FORM_SET: its first class GUID at 23.
    if (forms.size() < 4 + 23 + 16 || (forms[5] & 0x7F) < 23 + 16) return false;
    EFI_GUID g;
    memcpy(&g, forms.data() + 4 + 23, 16);
    return memcmp(&g, &gEfiHiiPlatformSetupFormsetGuid, 16) == 0 ||
           memcmp(&g, &gEfiHiiDriverHealthFormsetGuid, 16) == 0;
  }
  // Every forms package of every driver's PE32 image, published as a list
  // with the driver's string packages. Returns the formsets published.
  std::vector<ImageFormset> PublishImageForms(const Bytes& image) {
    std::vector<ImageFormset> out;
    EFI_HANDLE first = nullptr;
    EXPECT_EQ(Platform_->volumes().Publish(image, &first), EFI_SUCCESS);
    uint32_t serial = 0;
    for (EFI_HANDLE fv : Platform_->volumes().Volumes()) {
      for (const emu::FvFileInfo& file : Platform_->volumes().Files(fv)) {
        Bytes pe;
        if (Platform_->volumes().ReadSection(fv, file.Name, EFI_SECTION_PE32, 0, &pe) != EFI_SUCCESS) continue;
        std::vector<emu::forms::PackageBlob> blobs = emu::forms::FindPackageBlobs(pe.data(), pe.size());
        std::vector<const emu::forms::PackageBlob*> strings;
        for (const auto& b : blobs)
          if (b.Type == EFI_HII_PACKAGE_STRINGS) strings.push_back(&b);
        for (const auto& b : blobs) {
          if (b.Type != EFI_HII_PACKAGE_FORMS) continue;
          std::vector<const emu::forms::PackageBlob*> parts = {&b};
          parts.insert(parts.end(), strings.begin(), strings.end());
          EFI_GUID listGuid = file.Name;
          listGuid.Data1 += ++serial;
          Bytes list = emu::forms::BuildPackageList(listGuid, parts);
          EFI_HII_HANDLE h = nullptr;
          if (EFI_ERROR(Db()->NewPackageList(Db(), (EFI_HII_PACKAGE_LIST_HEADER*)list.data(), nullptr, &h))) continue;
          out.push_back({h, AcceptedClass(b.Packages), b.Packages.size()});
        }
      }
    }
    return out;
  }
  static size_t PagesOf(EFI_HII_HANDLE h, size_t* controls) {
    size_t pages = 0;
    for (UINTN id = 1; id < gSetupPageTable->Count; id++) {
      PAGE_RECORD* page = nullptr;
      if (EFI_ERROR(GetPageRecord(id, &page)) || page->HiiHandle != reinterpret_cast<UINT64>(h)) continue;
      pages++;
      *controls += page->ControlCount;
    }
    return pages;
  }
};

TEST_F(FirmwareImageFormsTest, AcceptedFormsetsBecomePagesAndTheOthersAreRefused) {
  std::string path;
  Bytes image = ReadImage(&path);
  if (image.empty()) GTEST_SKIP() << "no firmware image installed (scripts/install-deps installs the ovmf package)";
  ASSERT_EQ(LoadDescription(formstest::Description(formstest::VariableLines(30, 4))), EFI_SUCCESS);
  std::vector<ImageFormset> formsets = PublishImageForms(image);
  ASSERT_FALSE(formsets.empty()) << path << ": no forms package found in its drivers";
  ASSERT_EQ(SetupDataLoad(), EFI_SUCCESS);
  size_t accepted = 0;
  for (const ImageFormset& f : formsets) {
    size_t controls = 0;
    size_t pages = PagesOf(f.Handle, &controls);
    if (f.Accepted) {
      accepted++;
      EXPECT_GT(pages, 0u) << "an accepted formset of " << f.Size << " bytes has no page";
      EXPECT_GT(controls, 0u) << "an accepted formset of " << f.Size << " bytes has no control";
    } else {
      EXPECT_EQ(pages, 0u) << "a formset of another class made pages";
    }
  }
  EXPECT_EQ(gDynamicPageCount, accepted) << "every accepted formset parses, the others are refused";
  EXPECT_GT(accepted, 0u);
  printf("%s: %zu formsets, %zu accepted\n", path.c_str(), formsets.size(), accepted);
}

// The same packages cut short inside their opcodes: the parser stays in
// the bytes it is given.
TEST_F(FirmwareImageFormsTest, ShortenedPackagesParseWithinTheirBytes) {
  std::string path;
  Bytes image = ReadImage(&path);
  if (image.empty()) GTEST_SKIP() << "no firmware image installed (scripts/install-deps installs the ovmf package)";
  std::vector<ImageFormset> formsets = PublishImageForms(image);
  ASSERT_FALSE(formsets.empty());
  size_t tried = 0;
  for (const ImageFormset& f : formsets) {
    UINT64 size = 0;
    UINT8* forms = FormsetExportForms(f.Handle, &size);
    ASSERT_NE(forms, nullptr);
    uint32_t length = forms[0] | forms[1] << 8 | forms[2] << 16;
    Bytes whole(forms, forms + length);
    PoolFree(forms);
    for (size_t cut : {length / 4, length / 2, length - 3}) {
      Bytes part(whole.begin(), whole.begin() + cut);
      uint32_t header = uint32_t(cut) | uint32_t{EFI_HII_PACKAGE_FORMS} << 24;
      memcpy(part.data(), &header, 4);
      ResetParser();
      Parse(part, 0x7000 + tried++);
    }
  }
  EXPECT_GT(tried, 0u);
}

}  // namespace
}  // namespace ifrtest
