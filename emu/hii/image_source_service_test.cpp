// Tests of the platform's image service through its protocol: sets read
// from their folders at registration, images by id and by range, the
// reserved entries, release, and the files a set leaves out.
#include "emu/hii/image_source_service.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "emu/core/core.h"

namespace emu {
namespace {

// The tests write small files into set folders below a temporary directory, start a service over
// it and call that service mainly through the protocol's function pointers. The contents are plain
// words, because the service returns bytes without decoding them. Files must be in place before
// RegisterImageSet, which is the step that reads them. The service is a local of each test, so it
// is destroyed before the fixture's core and directory.
constexpr EFI_GUID kSet = {0xCC5840D2, 0xD8EA, 0x459E, {0xBA, 0xF4, 0x34, 0x9A, 0xC7, 0x10, 0xEB, 0xBE}};
constexpr EFI_GUID kOtherSet = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};

class ImageSourceServiceTest : public ::testing::Test {
 protected:
  ImageSourceServiceTest() : Core_(Clock_, Rec_) {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/velk-images-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkdtemp replaces the X characters in place, so it needs a writable buffer with a terminating
    // null.
    name.push_back('\0');
    // On failure Dir_ stays empty, which the tests that write files check before writing.
    if (mkdtemp(name.data()) != nullptr) Dir_ = name.data();
  }
  ~ImageSourceServiceTest() override {
    if (!Dir_.empty()) (void)std::system(("rm -rf '" + Dir_ + "'").c_str());
  }
  void Write(const std::string& relative, const std::string& content) {
    std::string path = Dir_ + "/" + relative;
    // Creates just the last folder of the path. The result is ignored because the folder already
    // exists from the second file of a set on.
    mkdir(path.substr(0, path.find_last_of('/')).c_str(), 0755);
    // The temporary stream closes at the end of this statement, so the content is written out
    // before a later registration reads it.
    std::ofstream(path, std::ios::binary) << content;
  }
  IMAGE_SOURCE_PROTOCOL* Locate() {
    VOID* found = nullptr;
    EXPECT_EQ(Core_.BootServices()->LocateProtocol(GuidPtr(gImageSourceProtocolGuid), nullptr, &found), EFI_SUCCESS);
    return static_cast<IMAGE_SOURCE_PROTOCOL*>(found);
  }
  std::string Image(IMAGE_SOURCE_PROTOCOL* p, const EFI_GUID& set, UINT16 id, EFI_STATUS* status) {
    VOID* data = nullptr;
    UINTN size = 0;
    *status = p->GetImage(p, GuidPtr(set), id, &data, &size);
    // A failed lookup gives "", so the tests look at status where the kind of failure matters.
    return EFI_ERROR(*status) ? "" : std::string(static_cast<char*>(data), size);
  }

  // Clock_ and Rec_ are declared before Core_ because members are built in this order and Core_ is
  // constructed from both.
  Clock Clock_{ClockMode::Virtual};
  Recorder Rec_;
  Core Core_;
  std::string Dir_;
};

TEST_F(ImageSourceServiceTest, RegisteredSetServesItsFilesById) {
  ASSERT_FALSE(Dir_.empty());
  Write("cc5840d2-d8ea-459e-baf4-349ac710ebbe/2560.png", "pointer");
  // The upper-case extension checks that extensions are matched without regard to case.
  Write("cc5840d2-d8ea-459e-baf4-349ac710ebbe/2561.PNG", "hand");
  Write("cc5840d2-d8ea-459e-baf4-349ac710ebbe/2400.bmp", "ranged");
  Write("cc5840d2-d8ea-459e-baf4-349ac710ebbe/readme.txt", "not an image");
  Write("cc5840d2-d8ea-459e-baf4-349ac710ebbe/70000.png", "id out of range");
  Write("cc5840d2-d8ea-459e-baf4-349ac710ebbe/0.png", "id 0 names volume files");
  ImageSourceService service(Core_, Dir_);
  IMAGE_SOURCE_PROTOCOL* p = Locate();
  ASSERT_EQ(p, service.Protocol());
  EFI_STATUS status = EFI_SUCCESS;
  EXPECT_EQ(Image(p, kSet, 2560, &status), "");
  EXPECT_EQ(status, EFI_NOT_READY);  // not registered yet
  ASSERT_EQ(p->RegisterImageSet(p, GuidPtr(kSet)), EFI_SUCCESS);
  // A repeated registration is a success, not an error.
  EXPECT_EQ(p->RegisterImageSet(p, GuidPtr(kSet)), EFI_SUCCESS);
  EXPECT_EQ(Image(p, kSet, 2560, &status), "pointer");
  EXPECT_EQ(Image(p, kSet, 2561, &status), "hand");
  EXPECT_EQ(Image(p, kSet, 2562, &status), "");
  EXPECT_EQ(status, EFI_NOT_FOUND);
  EXPECT_EQ(Image(p, kSet, 0, &status), "");
  EXPECT_EQ(Image(p, kSet, 4464, &status), "");  // 70000 is not 70000 mod 65536
  VOID* data = nullptr;
  UINTN size = 0;
  // Index 15 lies inside the accepted range, and the image returned is simply the one with id
  // 2400.
  ASSERT_EQ(p->GetRangeImage(p, GuidPtr(kSet), 2400, IMAGE_SOURCE_RANGE_KIND, 15, &data, &size), EFI_SUCCESS);
  EXPECT_EQ(std::string(static_cast<char*>(data), size), "ranged");
  EXPECT_EQ(p->GetRangeImage(p, GuidPtr(kSet), 2400, 27, 15, &data, &size), EFI_INVALID_PARAMETER);
  // 30 and the -2 below are the nearest values outside the range of -1 to 29.
  EXPECT_EQ(p->GetRangeImage(p, GuidPtr(kSet), 2400, IMAGE_SOURCE_RANGE_KIND, 30, &data, &size),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(p->GetRangeImage(p, GuidPtr(kSet), 2400, IMAGE_SOURCE_RANGE_KIND, -2, &data, &size),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(p->GetImage(p, GuidPtr(kSet), 2560, nullptr, &size), EFI_INVALID_PARAMETER);
  EXPECT_EQ(p->GetImage(p, nullptr, 2560, &data, &size), EFI_INVALID_PARAMETER);
}

TEST_F(ImageSourceServiceTest, ReleaseForgetsTheSetAndUnknownSetsAreRefused) {
  ASSERT_FALSE(Dir_.empty());
  // The folder name is in upper case here and in lower case in the test above, so both spellings
  // of the GUID are covered.
  Write("CC5840D2-D8EA-459E-BAF4-349AC710EBBE/5.jpg", "jpeg bytes");
  ImageSourceService service(Core_, Dir_);
  IMAGE_SOURCE_PROTOCOL* p = service.Protocol();
  EXPECT_EQ(p->RegisterImageSet(p, GuidPtr(kOtherSet)), EFI_NOT_FOUND);
  EXPECT_EQ(p->RegisterImageSet(p, nullptr), EFI_INVALID_PARAMETER);
  ASSERT_EQ(p->RegisterImageSet(p, GuidPtr(kSet)), EFI_SUCCESS);
  EXPECT_TRUE(service.IsRegistered(kSet));
  EFI_STATUS status = EFI_SUCCESS;
  EXPECT_EQ(Image(p, kSet, 5, &status), "jpeg bytes");
  EXPECT_EQ(p->ReleaseImageSet(p, GuidPtr(kSet)), EFI_SUCCESS);
  // The first release removed the set, so the second has nothing to drop.
  EXPECT_EQ(p->ReleaseImageSet(p, GuidPtr(kSet)), EFI_NOT_FOUND);
  EXPECT_EQ(Image(p, kSet, 5, &status), "");
  // After release the set is unregistered again, which is told apart from a missing image in a
  // registered set.
  EXPECT_EQ(status, EFI_NOT_READY);
  // The reserved entries answer unsupported.
  for (IMAGE_SOURCE_RESERVED entry : p->Reserved) EXPECT_EQ(entry(p), EFI_UNSUPPORTED);
}

TEST_F(ImageSourceServiceTest, MissingDirectoryServesNothingAndTheProtocolGoesWithTheService) {
  {
    // The inner block ends the service's life, so the lookup after it shows whether the destructor
    // withdrew the protocol.
    ImageSourceService service(Core_, Dir_ + "/nowhere");
    IMAGE_SOURCE_PROTOCOL* p = service.Protocol();
    EXPECT_EQ(p->RegisterImageSet(p, GuidPtr(kSet)), EFI_NOT_FOUND);
  }
  VOID* found = nullptr;
  EXPECT_EQ(Core_.BootServices()->LocateProtocol(GuidPtr(gImageSourceProtocolGuid), nullptr, &found), EFI_NOT_FOUND);
  EXPECT_EQ(ImageSourceService::DirectoryBeside("/build/boards/reference/reference.fd"), "/build/boards/reference/images");
  // A name without a slash is taken to lie in the current directory.
  EXPECT_EQ(ImageSourceService::DirectoryBeside("reference.fd"), "./images");
}

}  // namespace
}  // namespace emu
