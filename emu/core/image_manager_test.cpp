// Tests of the images: the ELF test image loaded from a buffer, a firmware
// volume and a file system; Loaded Image fields and the package list from
// ".hii"; StartImage, Exit() from inside, failures, UnloadImage; malformed
// ELF files; simulated images.
#include <elf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "emu/core/core_test_support.h"
#include "emu/core/device_path_text.h"
#include "emu/core/image_manager.h"
#include "emu/core/test_image/test_image_protocol.h"
#include "uefi/protocol/firmware_volume2.h"
#include "uefi/protocol/hii_package_list.h"
#include "uefi/protocol/loaded_image.h"
#include "uefi/protocol/simple_file_system.h"

namespace emu {
namespace {

using testing_support::AsPath;
using testing_support::CoreTest;
using testing_support::PathBuilder;
using testing_support::TestGuid;

// An unopenable path gives an empty vector, not an error, because the stream iterator is at its
// end at once. The stream-buffer iterators copy raw bytes, with no whitespace skipped.
std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The image bytes the fake volume and file system hand out.
const std::vector<uint8_t>* gServedImage = nullptr;

// Every test gets a fresh fixture, so each one starts with its own Elf bytes. Load() and Loaded()
// go through the boot services table like a real caller; the recorder lines and pool counts then
// show side effects the status codes cannot.
class ImageTest : public CoreTest {
 protected:
  ImageTest() : Elf(ReadFile(VELK_CORE_TEST_IMAGE)) {}
  // The size check sits here because ASSERT needs a function returning void, which a constructor
  // is not. A missing or empty test image then fails with its path, and the test body, which reads
  // ELF headers straight out of Elf, is not run.
  void SetUp() override { ASSERT_GT(Elf.size(), 1000u) << VELK_CORE_TEST_IMAGE; }

  // Loads from memory with the platform image as parent. The optional path only describes where
  // the bytes came from; with a source buffer given, no volume or file protocol has to exist
  // behind it.
  EFI_STATUS Load(std::vector<uint8_t>& bytes, EFI_HANDLE* image, EFI_DEVICE_PATH_PROTOCOL* path = nullptr) {
    return Bs()->LoadImage(FALSE, Platform.PlatformImageHandle(), path, bytes.data(), bytes.size(), image);
  }
  // A failed lookup is recorded but does not stop the test, as ASSERT cannot be used in a function
  // that returns a value. Callers that dereference the result at once rely on the handle being a
  // live image.
  EFI_LOADED_IMAGE_PROTOCOL* Loaded(EFI_HANDLE image) {
    VOID* i = nullptr;
    EXPECT_EQ(Bs()->HandleProtocol(image, GuidPtr(gEfiLoadedImageProtocolGuid), &i), EFI_SUCCESS);
    return static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(i);
  }
  // Absence is reported as null instead of a test failure, so that callers decide whether the
  // protocol has to be there.
  VELK_TEST_IMAGE_PROTOCOL* TestProtocol(EFI_HANDLE image) {
    VOID* i = nullptr;
    if (Bs()->HandleProtocol(image, GuidPtr(gVelkTestImageProtocolGuid), &i) != EFI_SUCCESS) return nullptr;
    return static_cast<VELK_TEST_IMAGE_PROTOCOL*>(i);
  }
  // Asks the handle database whether the handle is still known, which is how the tests see that an
  // image is gone. The GUID array is allocated for the caller, so it is freed here; otherwise it
  // would remain in the pool.
  bool IsHandle(EFI_HANDLE h) {
    EFI_GUID** guids = nullptr;
    UINTN n = 0;
    if (Bs()->ProtocolsPerHandle(h, &guids, &n) != EFI_SUCCESS) return false;
    Bs()->FreePool(guids);
    return true;
  }
  // Only the pointer is stored, so the text must live until the image has run; callers pass static
  // arrays. The chars argument counts UTF-16 units, and the caller chooses whether the terminator
  // is among them: u"exit" with 5 gives 10 bytes, with 4 gives 8.
  void SetOptions(EFI_HANDLE image, const char16_t* text, size_t chars) {
    EFI_LOADED_IMAGE_PROTOCOL* li = Loaded(image);
    li->LoadOptions = const_cast<char16_t*>(text);
    li->LoadOptionsSize = (UINT32)(chars * sizeof(char16_t));
  }

  // Tests that damage the image work on a copy and leave this one whole.
  std::vector<uint8_t> Elf;
};

TEST_F(ImageTest, ElfImageGetsLoadedImageAndPackageList) {
  EFI_GUID volume = TestGuid(70), file = TestGuid(71);
  std::vector<uint8_t> volumePath = PathBuilder().Fv(volume).End();
  EFI_HANDLE device = nullptr;
  // Starting from a null handle makes the database create one. It carries nothing but a device
  // path, which is enough for the loader to match it as the image's device.
  ASSERT_EQ(Bs()->InstallProtocolInterface(&device, GuidPtr(gEfiDevicePathProtocolGuid), EFI_NATIVE_INTERFACE,
                                           volumePath.data()),
            EFI_SUCCESS);
  std::vector<uint8_t> path = PathBuilder().Fv(volume).FvFile(file).End();
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(Load(Elf, &image, AsPath(path)), EFI_SUCCESS);
  EFI_LOADED_IMAGE_PROTOCOL* li = Loaded(image);
  ASSERT_NE(li, nullptr);
  EXPECT_EQ(li->Revision, EFI_LOADED_IMAGE_PROTOCOL_REVISION);
  EXPECT_EQ(li->ParentHandle, Platform.PlatformImageHandle());
  EXPECT_EQ(li->SystemTable, St());
  EXPECT_EQ(li->DeviceHandle, device);
  // FilePath holds just the part of the path behind the device's own: Fv(volume) is used up by
  // finding the device and FvFile(file) is left.
  EXPECT_EQ(DevicePathToText(li->FilePath, 64), "FvFile(" + GuidToString(file) + ")");
  EXPECT_EQ(li->LoadOptionsSize, 0u);
  EXPECT_EQ(li->LoadOptions, nullptr);
  EXPECT_NE(li->ImageBase, nullptr);
  EXPECT_GT(li->ImageSize, 0u);
  EXPECT_EQ(li->ImageCodeType, EfiBootServicesCode);
  // Unlike FilePath, the Loaded Image Device Path protocol has to give the whole path. The
  // comparison covers path.size() bytes, so the end node is checked too.
  VOID* full = nullptr;
  ASSERT_EQ(Bs()->HandleProtocol(image, GuidPtr(gEfiLoadedImageDevicePathProtocolGuid), &full), EFI_SUCCESS);
  EXPECT_EQ(memcmp(full, path.data(), path.size()), 0);
  VOID* hii = nullptr;
  ASSERT_EQ(Bs()->HandleProtocol(image, GuidPtr(gEfiHiiPackageListProtocolGuid), &hii), EFI_SUCCESS);
  EFI_GUID listGuid;
  UINT32 listLength = 0;
  // A package list starts with a 16-byte GUID followed by a 32-bit length that counts the header
  // as well. The 24 bytes expected here are that 20-byte header plus 4 bytes, the size of a single
  // package header.
  memcpy(&listGuid, hii, 16);
  memcpy(&listLength, static_cast<uint8_t*>(hii) + 16, 4);
  EXPECT_EQ(listGuid, gVelkTestImagePackageListGuid);
  EXPECT_EQ(listLength, 24u);
  auto loaded = Rec.LinesOf("image_loaded");
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_NE(loaded[0].find("Fv(" + GuidToString(volume) + ")/FvFile(" + GuidToString(file) + ")"),
            std::string::npos);

  ASSERT_EQ(Bs()->StartImage(image, nullptr, nullptr), EFI_SUCCESS);
  VELK_TEST_IMAGE_PROTOCOL* p = TestProtocol(image);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->StartCount, 1u);
  EXPECT_EQ(p->ImageHandle, image);
  EXPECT_EQ(p->SystemTable, St());
  EXPECT_EQ(p->GetStartCount(), 1u);
  EXPECT_EQ(Bs()->StartImage(image, nullptr, nullptr), EFI_INVALID_PARAMETER);  // only once
  // Taken after the refused second start, so a single line also proves that the refusal was not
  // recorded as a start.
  auto started = Rec.LinesOf("image_started");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_NE(started[0].find("\"status\":0"), std::string::npos);

  ASSERT_EQ(Bs()->UnloadImage(image), EFI_SUCCESS);  // runs the image's Unload
  EXPECT_FALSE(IsHandle(image));
}

// Loading the same bytes twice must give two separate mappings. If they shared their data, the
// second start would count on in the same variable and StartCount would read 2 instead of 1 in
// both.
TEST_F(ImageTest, EachLoadGetsItsOwnGlobals) {
  EFI_HANDLE first = nullptr, second = nullptr;
  ASSERT_EQ(Load(Elf, &first), EFI_SUCCESS);
  ASSERT_EQ(Load(Elf, &second), EFI_SUCCESS);
  ASSERT_EQ(Bs()->StartImage(first, nullptr, nullptr), EFI_SUCCESS);
  ASSERT_EQ(Bs()->StartImage(second, nullptr, nullptr), EFI_SUCCESS);
  VELK_TEST_IMAGE_PROTOCOL* a = TestProtocol(first);
  VELK_TEST_IMAGE_PROTOCOL* b = TestProtocol(second);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->StartCount, 1u);
  EXPECT_EQ(b->StartCount, 1u);
  EXPECT_NE(Loaded(first)->ImageBase, Loaded(second)->ImageBase);
  // No device path was passed to Load(), so there is no device to name.
  EXPECT_EQ(Loaded(first)->DeviceHandle, nullptr);
}

// Two rounds of load, start and unload on the same bytes. Data surviving the first unload would
// make StartCount 2 in the second round, which is why the count is checked each time and not just
// at the end.
TEST_F(ImageTest, ImageTheLoaderKeepsMappedStillReloadsFresh) {
  std::vector<uint8_t> unique = ReadFile(VELK_CORE_TEST_IMAGE_UNIQUE);
  for (int round = 0; round < 2; ++round) {
    EFI_HANDLE image = nullptr;
    ASSERT_EQ(Load(unique, &image), EFI_SUCCESS);
    ASSERT_EQ(Bs()->StartImage(image, nullptr, nullptr), EFI_SUCCESS);
    VELK_TEST_IMAGE_PROTOCOL* p = TestProtocol(image);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->StartCount, 1u) << "round " << round;
    ASSERT_EQ(Bs()->UnloadImage(image), EFI_SUCCESS);
  }
}

TEST_F(ImageTest, ExitFromInsideReturnsFromStartImage) {
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(Load(Elf, &image), EFI_SUCCESS);
  static const char16_t kExit[] = u"exit";
  // The count of 5 includes the terminator, yet the record further down must show the options as
  // plain "exit".
  SetOptions(image, kExit, 5);
  UINTN size = 0;
  CHAR16* data = nullptr;
  EXPECT_EQ(Bs()->StartImage(image, &size, &data), EFI_ABORTED);
  // Exit data is measured in bytes: "bye" and its terminator are 4 units of 2 bytes each, hence 8.
  // The buffer belongs to the caller of StartImage, who frees it with FreePool.
  ASSERT_EQ(size, 8u);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::u16string(data), u"bye");
  EXPECT_EQ(Bs()->FreePool(data), EFI_SUCCESS);
  EXPECT_FALSE(IsHandle(image));  // an error from the entry point unloads the image
  auto started = Rec.LinesOf("image_started");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_NE(started[0].find("\"load_options\":\"exit\""), std::string::npos) << started[0];
  // The status is recorded as an unsigned decimal. Error codes have the top bit set, so a signed
  // conversion would print a negative number and not match.
  EXPECT_NE(started[0].find("\"status\":" + std::to_string(EFI_ABORTED)), std::string::npos);
  // Exit leaves the image by a jump that skips whatever the image would still have done on its way
  // out, so the task priority level has to be back where it was before the start.
  EXPECT_EQ(Platform.CurrentTpl(), TPL_APPLICATION);
}

TEST_F(ImageTest, FailingEntryPointUnloadsTheImage) {
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(Load(Elf, &image), EFI_SUCCESS);
  static const char16_t kFail[] = u"fail";
  // Passed without the terminator, so these options are 8 bytes long and end right after the last
  // letter.
  SetOptions(image, kFail, 4);
  EXPECT_EQ(Bs()->StartImage(image, nullptr, nullptr), EFI_DEVICE_ERROR);
  EXPECT_FALSE(IsHandle(image));
  // Exactly one record means the failed start unloaded the image once, not twice.
  EXPECT_EQ(CountLines("image_unloaded"), 1u);
}

// The reset has to leave both the image and the lambda and come out of RunBoot. The lambda
// captures plain pointers and keeps trivially destructible locals, because a longjmp past a frame
// with destructors still to run is undefined in C++.
TEST_F(ImageTest, ResetFromInsideTheImageEndsTheBoot) {
  EFI_BOOT_SERVICES* bs = Bs();
  EFI_HANDLE parent = Platform.PlatformImageHandle();
  std::vector<uint8_t>* bytes = &Elf;
  BootEnd end = Platform.RunBoot([bs, parent, bytes]() {
    EFI_HANDLE image = nullptr;
    if (bs->LoadImage(FALSE, parent, nullptr, bytes->data(), bytes->size(), &image) != EFI_SUCCESS) return;
    // Static, as the image reads the options through this pointer. The size set below is the whole
    // array: 6 units with the terminator, 12 bytes.
    static const char16_t kReset[] = u"reset";
    VOID* li = nullptr;
    bs->HandleProtocol(image, GuidPtr(gEfiLoadedImageProtocolGuid), &li);
    static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(li)->LoadOptions = const_cast<char16_t*>(kReset);
    static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(li)->LoadOptionsSize = sizeof kReset;
    bs->StartImage(image, nullptr, nullptr);
    // Reached only if the reset came back into the caller, which is a failure even when the end
    // reason is right.
    ADD_FAILURE() << "StartImage returned";
  });
  EXPECT_EQ(end.Reason, BootEndReason::Reset);
  EXPECT_EQ(end.ResetType, EfiResetWarm);
  // The platform goes on: another image loads, starts and exits normally.
  EFI_HANDLE next = nullptr;
  ASSERT_EQ(Load(Elf, &next), EFI_SUCCESS);
  static const char16_t kExit[] = u"exit";
  SetOptions(next, kExit, 4);
  EXPECT_EQ(Bs()->StartImage(next, nullptr, nullptr), EFI_ABORTED);
}

// Each case makes one change to a good image and names the status it must give. Files that are
// well formed but meant for another machine, class or type give EFI_UNSUPPORTED; broken ones give
// EFI_LOAD_ERROR.
TEST_F(ImageTest, MalformedElfFilesAreRefused) {
  // The pointer leads into the vector's storage and is valid only until the vector is resized, so
  // the cases fetch it anew instead of keeping it.
  auto header = [](std::vector<uint8_t>& b) { return reinterpret_cast<Elf64_Ehdr*>(b.data()); };
  // Finds ".hii" by name: e_shstrndx selects the section holding the names, and each sh_name is an
  // offset into it. The cases dereference the result unchecked, so this works only on an image
  // that has the section.
  auto hiiSection = [&](std::vector<uint8_t>& b) -> Elf64_Shdr* {
    Elf64_Ehdr* eh = header(b);
    auto* sections = reinterpret_cast<Elf64_Shdr*>(b.data() + eh->e_shoff);
    const char* names = reinterpret_cast<const char*>(b.data() + sections[eh->e_shstrndx].sh_offset);
    for (unsigned i = 0; i < eh->e_shnum; ++i)
      if (strcmp(names + sections[i].sh_name, ".hii") == 0) return &sections[i];
    return nullptr;
  };
  // PT_LOAD marks the segments that get mapped; changing another kind might leave the load
  // unaffected.
  auto firstLoad = [&](std::vector<uint8_t>& b) -> Elf64_Phdr* {
    auto* ph = reinterpret_cast<Elf64_Phdr*>(b.data() + header(b)->e_phoff);
    for (unsigned i = 0; i < header(b)->e_phnum; ++i)
      if (ph[i].p_type == PT_LOAD) return &ph[i];
    return nullptr;
  };
  // Several values sit right at a limit. 63 bytes is one short of the 64-byte ELF header, and 120
  // is that header plus one 56-byte program header. An e_shoff of ~0 - 8 wraps around once the
  // table size is added. An e_shstrndx equal to e_shnum is one past the last section. Byte 16 of
  // ".hii" is the low byte of the list length, turning 24 into 200.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    EFI_STATUS expected;
  } cases[] = {
      {"truncated to the magic", [](std::vector<uint8_t>& b) { b.resize(6); }, EFI_LOAD_ERROR},
      {"truncated header", [](std::vector<uint8_t>& b) { b.resize(63); }, EFI_LOAD_ERROR},
      {"truncated program headers", [](std::vector<uint8_t>& b) { b.resize(120); }, EFI_LOAD_ERROR},
      {"truncated to half", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }, EFI_LOAD_ERROR},
      {"program headers far away", [&](std::vector<uint8_t>& b) { header(b)->e_phoff = 1ull << 40; }, EFI_LOAD_ERROR},
      {"program header size", [&](std::vector<uint8_t>& b) { header(b)->e_phentsize = 12; }, EFI_LOAD_ERROR},
      {"section headers far away", [&](std::vector<uint8_t>& b) { header(b)->e_shoff = ~0ull - 8; }, EFI_LOAD_ERROR},
      {"section name table index", [&](std::vector<uint8_t>& b) { header(b)->e_shstrndx = header(b)->e_shnum; },
       EFI_LOAD_ERROR},
      {"other machine", [&](std::vector<uint8_t>& b) { header(b)->e_machine = EM_AARCH64; }, EFI_UNSUPPORTED},
      {"32-bit class", [&](std::vector<uint8_t>& b) { header(b)->e_ident[EI_CLASS] = ELFCLASS32; }, EFI_UNSUPPORTED},
      {"executable type", [&](std::vector<uint8_t>& b) { header(b)->e_type = ET_EXEC; }, EFI_UNSUPPORTED},
      {"no entry point", [&](std::vector<uint8_t>& b) { header(b)->e_entry = 0; }, EFI_LOAD_ERROR},
      {"entry outside code", [&](std::vector<uint8_t>& b) { header(b)->e_entry = 0x7FFFFFF0; }, EFI_LOAD_ERROR},
      {"segment beyond the file", [&](std::vector<uint8_t>& b) { firstLoad(b)->p_offset = b.size(); },
       EFI_LOAD_ERROR},
      {"segment file size over memory size",
       [&](std::vector<uint8_t>& b) { firstLoad(b)->p_filesz = firstLoad(b)->p_memsz + 1; }, EFI_LOAD_ERROR},
      {".hii beyond the file", [&](std::vector<uint8_t>& b) { hiiSection(b)->sh_offset = b.size() - 4; },
       EFI_LOAD_ERROR},
      {".hii list length", [&](std::vector<uint8_t>& b) { b[hiiSection(b)->sh_offset + 16] = 200; }, EFI_LOAD_ERROR},
      {"not an image at all", [](std::vector<uint8_t>& b) { b.assign(64, 0x90); }, EFI_LOAD_ERROR},
  };
  // Without a buffer LocateHandle stores the size needed, in bytes, and its error status is
  // expected and ignored. Equal sizes before and after the loop mean that no refused load left a
  // handle behind.
  size_t handles = 0;
  Bs()->LocateHandle(AllHandles, nullptr, nullptr, &handles, nullptr);
  for (const Case& c : cases) {
    // A new copy for each case keeps the damages from adding up.
    std::vector<uint8_t> bytes = Elf;
    c.damage(bytes);
    EFI_HANDLE image = nullptr;
    EXPECT_EQ(Load(bytes, &image), c.expected) << c.what;
    // The output handle must stay untouched when a load fails.
    EXPECT_EQ(image, nullptr) << c.what;
  }
  size_t after = 0;
  Bs()->LocateHandle(AllHandles, nullptr, nullptr, &after, nullptr);
  EXPECT_EQ(after, handles);
  EXPECT_EQ(Platform.LivePoolAllocations(), 0u);
}

// The ".hii" section is optional: without it the handle lacks the package list protocol, but the
// image still loads and starts.
TEST_F(ImageTest, ImageWithoutHiiSectionHasNoPackageList) {
  std::vector<uint8_t> plain = ReadFile(VELK_CORE_TEST_IMAGE_PLAIN);
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(Load(plain, &image), EFI_SUCCESS);
  VOID* hii = nullptr;
  EXPECT_EQ(Bs()->HandleProtocol(image, GuidPtr(gEfiHiiPackageListProtocolGuid), &hii), EFI_UNSUPPORTED);
  EXPECT_EQ(Bs()->StartImage(image, nullptr, nullptr), EFI_SUCCESS);
}

TEST_F(ImageTest, LoadImageArgumentRules) {
  EFI_HANDLE image = nullptr;
  // With neither a buffer nor a path there is nothing to load, which counts as not found and not
  // as a bad argument.
  EXPECT_EQ(Bs()->LoadImage(FALSE, Platform.PlatformImageHandle(), nullptr, nullptr, 0, &image), EFI_NOT_FOUND);
  EXPECT_EQ(Bs()->LoadImage(FALSE, nullptr, nullptr, Elf.data(), Elf.size(), &image), EFI_INVALID_PARAMETER);
  // A live handle that is not an image, as opposed to null. Load, Start and Unload must all look
  // for an image and not just for a known handle.
  EFI_HANDLE notAnImage = NewHandle(72);
  EXPECT_EQ(Bs()->LoadImage(FALSE, notAnImage, nullptr, Elf.data(), Elf.size(), &image), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->LoadImage(FALSE, Platform.PlatformImageHandle(), nullptr, Elf.data(), Elf.size(), nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->StartImage(notAnImage, nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Bs()->UnloadImage(notAnImage), EFI_INVALID_PARAMETER);
  ASSERT_EQ(Load(Elf, &image), EFI_SUCCESS);
  EXPECT_EQ(Bs()->Exit(image, EFI_SUCCESS, 0, nullptr), EFI_SUCCESS);  // loaded, not started: unloaded
  EXPECT_FALSE(IsHandle(image));
}

// Serves gServedImage as the first matching section of one file. A non-null *buffer is refused, so
// the loader has to ask for an allocated copy, which it then owns and must free.
EFI_STATUS EFIAPI ServeSection(CONST EFI_FIRMWARE_VOLUME2_PROTOCOL*, CONST EFI_GUID* name, EFI_SECTION_TYPE type,
                               UINTN instance, VOID** buffer, UINTN* size, UINT32* authentication) {
  if (*name != TestGuid(81) || type != 0x10 || instance != 0 || *buffer != nullptr) return EFI_NOT_FOUND;
  // Allocated from the platform's own pool, so that a copy the loader forgets shows up in
  // LivePoolAllocations().
  EFI_STATUS status = CurrentCore().BootServices()->AllocatePool(EfiBootServicesData, gServedImage->size(), buffer);
  if (EFI_ERROR(status)) return status;
  memcpy(*buffer, gServedImage->data(), gServedImage->size());
  *size = gServedImage->size();
  *authentication = 0;
  return EFI_SUCCESS;
}

TEST_F(ImageTest, LoadsFromAFirmwareVolumeByDevicePath) {
  gServedImage = &Elf;
  EFI_FIRMWARE_VOLUME2_PROTOCOL fv{};
  // The remaining function pointers are null, so ReadSection is the one call the loader can make
  // on this volume.
  fv.ReadSection = ServeSection;
  std::vector<uint8_t> fvPath = PathBuilder().Fv(TestGuid(80)).End();
  EFI_HANDLE volume = nullptr;
  ASSERT_EQ(Bs()->InstallMultipleProtocolInterfaces(&volume, &gEfiFirmwareVolume2ProtocolGuid, &fv,
                                                    &gEfiDevicePathProtocolGuid, fvPath.data(), nullptr),
            EFI_SUCCESS);
  // Counted after the protocols are installed, so that the later comparison covers the load alone.
  size_t pool = Platform.LivePoolAllocations();
  std::vector<uint8_t> path = PathBuilder().Fv(TestGuid(80)).FvFile(TestGuid(81)).End();
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(Bs()->LoadImage(TRUE, Platform.PlatformImageHandle(), AsPath(path), nullptr, 0, &image), EFI_SUCCESS);
  EXPECT_EQ(Platform.LivePoolAllocations(), pool);  // the section copy was freed
  EXPECT_EQ(Loaded(image)->DeviceHandle, volume);
  EXPECT_EQ(DevicePathToText(Loaded(image)->FilePath, 64), "FvFile(" + GuidToString(TestGuid(81)) + ")");
  ASSERT_EQ(Bs()->StartImage(image, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_NE(TestProtocol(image), nullptr);
  // The volume exists but ServeSection refuses this file name.
  std::vector<uint8_t> missing = PathBuilder().Fv(TestGuid(80)).FvFile(TestGuid(82)).End();
  EXPECT_EQ(Bs()->LoadImage(TRUE, Platform.PlatformImageHandle(), AsPath(missing), nullptr, 0, &image),
            EFI_NOT_FOUND);
  // Here the file name is the good one, but no handle has a device path for volume 83.
  std::vector<uint8_t> nowhere = PathBuilder().Fv(TestGuid(83)).FvFile(TestGuid(81)).End();
  EXPECT_EQ(Bs()->LoadImage(TRUE, Platform.PlatformImageHandle(), AsPath(nowhere), nullptr, 0, &image),
            EFI_NOT_FOUND);
}

// A file system with one file, \EFI\BOOT\DRIVER.EFI, holding gServedImage.
struct FakeFile {
  // Must stay the first member: Of() turns a pointer to it back into the FakeFile around it.
  EFI_FILE_PROTOCOL Protocol;
  bool Root;
  // Offset of the next byte to read. FileRead never moves it past the end of the image, so the
  // subtraction there cannot wrap.
  size_t Position = 0;
};
// Valid only for protocols made by NewFile().
FakeFile* Of(EFI_FILE_PROTOCOL* p) { return reinterpret_cast<FakeFile*>(p); }
// Name from the latest open, kept even when the open fails, so a test can see how the loader
// joined the path nodes.
std::u16string gOpenedName;

// Frees the file itself, so the protocol pointer is dead afterwards and must not be closed a
// second time.
EFI_STATUS EFIAPI FileClose(EFI_FILE_PROTOCOL* This) {
  delete Of(This);
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FileRead(EFI_FILE_PROTOCOL* This, UINTN* size, VOID* buffer) {
  FakeFile* f = Of(This);
  // Hands out at most 4096 bytes a call, which forces the loader to read in a loop: a 10000-byte
  // image comes as 4096, 4096 and 1808. At the end n is 0 and the call still succeeds, the usual
  // sign of end of file.
  UINTN n = std::min<UINTN>(*size, std::min<UINTN>(4096, gServedImage->size() - f->Position));
  memcpy(buffer, gServedImage->data() + f->Position, n);
  f->Position += n;
  *size = n;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI FileGetInfo(EFI_FILE_PROTOCOL*, EFI_GUID* type, UINTN* size, VOID* buffer) {
  if (*type != gEfiFileInfoGuid) return EFI_UNSUPPORTED;
  // The fixed part of the structure plus one UTF-16 terminator for an empty file name. A caller
  // whose buffer is too small learns this size and asks again.
  UINTN needed = SIZE_OF_EFI_FILE_INFO + 2;
  if (*size < needed) {
    *size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  EFI_FILE_INFO* info = static_cast<EFI_FILE_INFO*>(buffer);
  // Zeroing leaves the file name empty and the attributes clear, so the file is not marked as a
  // directory.
  memset(info, 0, needed);
  info->Size = needed;
  info->FileSize = gServedImage->size();
  return EFI_SUCCESS;
}
// Declared ahead because FileOpen creates files and NewFile in turn stores FileOpen in them.
FakeFile* NewFile(bool root);
// Matches only the full path as one string, and ignores which directory it was opened from as well
// as the mode and attributes.
EFI_STATUS EFIAPI FileOpen(EFI_FILE_PROTOCOL*, EFI_FILE_PROTOCOL** out, CHAR16* name, UINT64, UINT64) {
  gOpenedName = name;
  if (gOpenedName != u"\\EFI\\BOOT\\DRIVER.EFI") return EFI_NOT_FOUND;
  *out = &NewFile(false)->Protocol;
  return EFI_SUCCESS;
}
FakeFile* NewFile(bool root) {
  // Value-initialised, so operations not set below are null pointers. The caller owns the object
  // until FileClose deletes it.
  FakeFile* f = new FakeFile{};
  f->Protocol.Revision = EFI_FILE_PROTOCOL_REVISION;
  f->Protocol.Open = FileOpen;
  f->Protocol.Close = FileClose;
  f->Protocol.Read = FileRead;
  f->Protocol.GetInfo = FileGetInfo;
  f->Root = root;
  return f;
}
EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL*, EFI_FILE_PROTOCOL** root) {
  *root = &NewFile(true)->Protocol;
  return EFI_SUCCESS;
}

TEST_F(ImageTest, LoadsFromAFileSystemByDevicePath) {
  gServedImage = &Elf;
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL fs{EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION, OpenVolume};
  std::vector<uint8_t> diskPath = PathBuilder().PciRoot(0).Pci(1, 0).End();
  EFI_HANDLE disk = nullptr;
  ASSERT_EQ(Bs()->InstallMultipleProtocolInterfaces(&disk, &gEfiSimpleFileSystemProtocolGuid, &fs,
                                                    &gEfiDevicePathProtocolGuid, diskPath.data(), nullptr),
            EFI_SUCCESS);
  // The file path is split over two nodes, neither with a backslash at the join. The loader has to
  // add one before opening, while the text form of FilePath keeps the nodes apart with "/".
  std::vector<uint8_t> path = PathBuilder().PciRoot(0).Pci(1, 0).File(u"\\EFI\\BOOT").File(u"DRIVER.EFI").End();
  EFI_HANDLE image = nullptr;
  size_t pool = Platform.LivePoolAllocations();
  ASSERT_EQ(Bs()->LoadImage(TRUE, Platform.PlatformImageHandle(), AsPath(path), nullptr, 0, &image), EFI_SUCCESS);
  EXPECT_EQ(gOpenedName, u"\\EFI\\BOOT\\DRIVER.EFI");
  // Buffers taken from the pool for the file's information and contents must be back by now.
  EXPECT_EQ(Platform.LivePoolAllocations(), pool);
  EXPECT_EQ(Loaded(image)->DeviceHandle, disk);
  EXPECT_EQ(DevicePathToText(Loaded(image)->FilePath, 256), "\\EFI\\BOOT/DRIVER.EFI");
  ASSERT_EQ(Bs()->StartImage(image, nullptr, nullptr), EFI_SUCCESS);
  std::vector<uint8_t> other = PathBuilder().PciRoot(0).Pci(1, 0).File(u"\\OTHER.EFI").End();
  EXPECT_EQ(Bs()->LoadImage(TRUE, Platform.PlatformImageHandle(), AsPath(other), nullptr, 0, &image), EFI_NOT_FOUND);
}

// Builds the binary form: the magic, the name, then a zero byte. Leaving out the zero gives an
// image whose name runs to the end of the data.
std::vector<uint8_t> SimulatedBytes(const std::string& name, bool terminate = true) {
  std::vector<uint8_t> bytes(kSimulatedImageMagic, kSimulatedImageMagic + sizeof kSimulatedImageMagic);
  bytes.insert(bytes.end(), name.begin(), name.end());
  if (terminate) bytes.push_back(0);
  return bytes;
}

TEST_F(ImageTest, SimulatedImagesRunTheirHostEntry) {
  EFI_HANDLE seenHandle = nullptr;
  EFI_SYSTEM_TABLE* seenTable = nullptr;
  // Captures by reference, so this entry may run only while the test body's locals exist.
  Platform.RegisterSimulatedImage("hello", [&](EFI_HANDLE image, EFI_SYSTEM_TABLE* st) {
    seenHandle = image;
    seenTable = st;
    return EFI_SUCCESS;
  });
  Platform.RegisterSimulatedImage("quits", [](EFI_HANDLE image, EFI_SYSTEM_TABLE* st) {
    // Exit does not come back here, so the EFI_SUCCESS below is never returned; StartImage giving
    // EFI_NOT_READY proves it.
    st->BootServices->Exit(image, EFI_NOT_READY, 0, nullptr);
    return EFI_SUCCESS;
  });
  std::vector<uint8_t> hello = SimulatedBytes("hello");
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(Load(hello, &image), EFI_SUCCESS);
  // For a simulated image the size is that of the source bytes, with magic and terminator.
  EXPECT_EQ(Loaded(image)->ImageSize, hello.size());
  ASSERT_EQ(Bs()->StartImage(image, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(seenHandle, image);
  EXPECT_EQ(seenTable, St());
  EXPECT_EQ(Bs()->UnloadImage(image), EFI_UNSUPPORTED);  // started, and no Unload function
  std::vector<uint8_t> quits = SimulatedBytes("quits");
  ASSERT_EQ(Load(quits, &image), EFI_SUCCESS);
  EXPECT_EQ(Bs()->StartImage(image, nullptr, nullptr), EFI_NOT_READY);
  // An unregistered name is refused by the load already, not first by the start.
  std::vector<uint8_t> unknown = SimulatedBytes("nobody");
  EXPECT_EQ(Load(unknown, &image), EFI_LOAD_ERROR);
  std::vector<uint8_t> unterminated = SimulatedBytes("hello", false);
  EXPECT_EQ(Load(unterminated, &image), EFI_LOAD_ERROR);
}

TEST_F(ImageTest, SimulatedImagesByTheirTextMarker) {
  Platform.RegisterSimulatedImage("os-loader", [](EFI_HANDLE, EFI_SYSTEM_TABLE*) { return EFI_SUCCESS; });
  // One line end after the name, "\n" or "\r\n", is accepted, but a second one is not. Spaces and
  // an empty name are refused, the marker is case sensitive, and 65 letters is one more than
  // kMaxSimulatedNameLength allows.
  struct Case {
    std::string Text;
    EFI_STATUS Want;
  } cases[] = {
      {"VELKSIM:os-loader", EFI_SUCCESS},       {"VELKSIM:os-loader\n", EFI_SUCCESS},
      {"VELKSIM:os-loader\r\n", EFI_SUCCESS},   {"VELKSIM:os-loader\n\n", EFI_LOAD_ERROR},
      {"VELKSIM:os loader", EFI_LOAD_ERROR},    {"VELKSIM:", EFI_LOAD_ERROR},
      {"VELKSIM:" + std::string(65, 'a'), EFI_LOAD_ERROR}, {"VELKSIM:other", EFI_LOAD_ERROR},
      {"velksim:os-loader", EFI_LOAD_ERROR},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(c.Text.begin(), c.Text.end());
    EFI_HANDLE image = nullptr;
    EXPECT_EQ(Load(bytes, &image), c.Want) << c.Text;
    // Refused texts leave the handle null, so only the accepted ones are started.
    if (image) { EXPECT_EQ(Bs()->StartImage(image, nullptr, nullptr), EFI_SUCCESS); }
  }
}

TEST(LoadOptionsTextTest, TextOrHex) {
  const char16_t text[] = u"-v fast";
  // The array is 16 bytes, 7 letters and a terminator; the terminator is dropped from the text.
  EXPECT_EQ(LoadOptionsText(text, sizeof text), "-v fast");
  // 4 bytes are 2 units, so the text is cut by its size and needs no terminator.
  EXPECT_EQ(LoadOptionsText(text, 4), "-v");
  const uint8_t binary[] = {0x01, 0x02, 0xFF};
  // Three bytes cannot be whole UTF-16 units, so the result is lower-case hex.
  EXPECT_EQ(LoadOptionsText(binary, sizeof binary), "0102ff");
  const char16_t trailing[] = {u'a', 0, u'x'};
  // A zero unit with more text behind it does not pass as text. The hex shows the bytes in
  // little-endian order: 6100 for 'a', 0000, then 7800 for 'x'.
  EXPECT_EQ(LoadOptionsText(trailing, sizeof trailing), "610000007800");
  EXPECT_EQ(LoadOptionsText(nullptr, 0), "");
}

}  // namespace
}  // namespace emu
