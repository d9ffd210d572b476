// Tests of the image cache: hits by name, by GUID and by image set and id,
// the placeholder for failed loads, the calls to the image service for its
// id ranges, firmware-volume images, images from pixels, and the view
// tree's image source.
#include "gui/runtime/image/image_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "emu/devices/host_directory_fs.h"
#include "emu/fv/image/fv_test_fixture.h"
#include "emu/hii/image_source_service.h"
#include "emu/testing/driver_test_platform.h"
#include "gui/gfx/gfx_bitmap.h"
#include "gui/runtime/image/image_decoder.h"
#include "gui/runtime/image/testing/image_test_support.h"
#include "gui/runtime/image/testing/memory_file_system_test_support.h"
#include "gui/runtime/view/view.h"
#include "uefi/protocol/image_source.h"

namespace {

using imagetest::Bytes;
using imagetest::Rgba;

// The two sets differ only in their first field, so a lookup that ignored part of the GUID would
// mix them up.
constexpr EFI_GUID kSetA = {0xA0A0A0A0, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
constexpr EFI_GUID kSetB = {0xB0B0B0B0, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};

// An image service that serves the PNGs it was given and records its calls.
class FakeImageSource {
 public:
  // GetImage takes neither a kind nor an index, so calls recorded with Entry 17 hold 0 in both.
  struct Call {
    int Entry;  // 17 or 19
    EFI_GUID Set;
    UINT16 Id;
    UINT32 Kind;
    INT32 Index;
  };

  // Handle_ starts null, so the boot services create a new handle for the protocol. The installed
  // interface points into this object, which therefore has to stay at its address until the
  // destructor runs.
  explicit FakeImageSource(EFI_BOOT_SERVICES* Bs) : Bs_(Bs) {
    Protocol_.Protocol.GetImage = GetImage;
    Protocol_.Protocol.GetRangeImage = GetRangeImage;
    Protocol_.Self = this;
    Bs_->InstallProtocolInterface(&Handle_, GuidPtr(gImageSourceProtocolGuid), EFI_NATIVE_INTERFACE,
                                  &Protocol_.Protocol);
  }
  // Withdraws the interface while Protocol_ still exists; otherwise the handle database would keep
  // a pointer into a dead object.
  ~FakeImageSource() {
    Bs_->UninstallProtocolInterface(Handle_, GuidPtr(gImageSourceProtocolGuid), &Protocol_.Protocol);
  }

  // A second Serve for the same set and id replaces the earlier bytes, which ends the life of any
  // pointer Answer gave out for them.
  void Serve(const EFI_GUID& Set, UINT16 Id, Bytes Data) { Images_[Key(Set, Id)] = std::move(Data); }
  std::vector<Call> Calls;
  EFI_STATUS Status = EFI_SUCCESS;  // answered instead of the image when not success
  bool NullData = false;

 private:
  // Protocol has to stay the first member: Of casts the protocol pointer straight to a Wrapper to
  // find Self.
  struct Wrapper {
    IMAGE_SOURCE_PROTOCOL Protocol;
    FakeImageSource* Self;
  };
  // The explicit length keeps GUID bytes that are zero from ending the string. The prefix has a
  // fixed 16 bytes, so set and id cannot run together: kSetA with id 5 gives 17 characters.
  static std::string Key(const EFI_GUID& Set, UINT16 Id) {
    return std::string(reinterpret_cast<const char*>(&Set), sizeof Set) + std::to_string(Id);
  }
  static FakeImageSource* Of(IMAGE_SOURCE_PROTOCOL* This) { return reinterpret_cast<Wrapper*>(This)->Self; }
  // A forced Status wins over NullData, and both win over the stored images, so a test can break
  // an id that is otherwise served. The data returned stays owned by Images_.
  EFI_STATUS Answer(EFI_GUID* Set, UINT16 Id, VOID** Data, UINTN* Size) {
    if (Status != EFI_SUCCESS) return Status;
    // Reports success with no bytes, the case a caller misses if it looks at the status alone.
    if (NullData) {
      *Data = nullptr;
      *Size = 0;
      return EFI_SUCCESS;
    }
    auto It = Images_.find(Key(*Set, Id));
    if (It == Images_.end()) return EFI_NOT_FOUND;
    *Data = It->second.data();
    *Size = It->second.size();
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI GetImage(IMAGE_SOURCE_PROTOCOL* This, EFI_GUID* Set, UINT16 Id, VOID** Data,
                                    UINTN* Size) {
    // Recorded before the answer is worked out, so refused requests count as calls too.
    Of(This)->Calls.push_back(Call{17, *Set, Id, 0, 0});
    return Of(This)->Answer(Set, Id, Data, Size);
  }
  static EFI_STATUS EFIAPI GetRangeImage(IMAGE_SOURCE_PROTOCOL* This, EFI_GUID* Set, UINT16 Id, UINT32 Kind,
                                         INT32 Index, VOID** Data, UINTN* Size) {
    Of(This)->Calls.push_back(Call{19, *Set, Id, Kind, Index});
    return Of(This)->Answer(Set, Id, Data, Size);
  }

  EFI_BOOT_SERVICES* Bs_;
  EFI_HANDLE Handle_ = nullptr;
  // Value initialization leaves every protocol entry null apart from the two the constructor fills
  // in.
  Wrapper Protocol_{};
  std::map<std::string, Bytes> Images_;
};

class ImageCacheTest : public ::testing::Test {
 protected:
  // The cache is global and outlives a fixture, so it is emptied before the drive is filled.
  // Nothing here loads the placeholder; the first GetInvalidImage of a test does, which lets a
  // test change invalid.png beforehand.
  void SetUp() override {
    ReleaseImageCache();
    Drive.Add("invalid.png", imagetest::SolidPng(2, 2, Rgba{255, 0, 255, 255}));
    Drive.Add("red.png", imagetest::SolidPng(4, 3, Rgba{255, 0, 0, 255}));
    Drive.Add("blue.bmp", imagetest::MakeBmp24(5, 5, std::vector<Rgba>(25, Rgba{0, 0, 255, 255})));
    Bytes Corrupt = imagetest::SolidPng(4, 4, Rgba{1, 1, 1, 255});
    // A PNG ends with a 12-byte IEND chunk, so cutting 20 bytes also takes 8 from the chunk before
    // it. The signature at the front survives, so the PNG decoder still accepts the file and the
    // failure comes from the decode.
    Corrupt.resize(Corrupt.size() - 20);
    Drive.Add("corrupt.png", Corrupt);
  }
  // Runs before the members are destroyed, so the cached bitmaps are freed while the platform is
  // still up.
  void TearDown() override { ReleaseImageCache(); }

  GfxBitmap* Placeholder() { return *GetInvalidImage(); }

  // Platform has to be declared before Drive, which takes its boot services on construction and is
  // destroyed first.
  emu::DriverTestPlatform Platform;
  memfstest::MemoryFileSystem Drive{Platform.bs()};
};

TEST_F(ImageCacheTest, PlaceholderComesFromInvalidPngOnce) {
  GfxBitmap** Slot = GetInvalidImage();
  ASSERT_NE(*Slot, nullptr);
  EXPECT_EQ((*Slot)->Width(), 2);
  // Pixels read back as ARGB, so the RGBA bytes 255, 0, 255, 255 become 0xFFFF00FF.
  EXPECT_EQ((*Slot)->GetPixel(1, 1), 0xFFFF00FFu);
  Drive.Remove("invalid.png");
  EXPECT_EQ(GetInvalidImage(), Slot);
  EXPECT_NE(*GetInvalidImage(), nullptr);  // not loaded again
  // Without the file the slot holds null, and callers get null.
  ReleaseImageCache();
  // The release forgot the earlier load, so this call tries the file again and finds it gone.
  EXPECT_EQ(*GetInvalidImage(), nullptr);
  EXPECT_EQ(LoadImageByName(GetInvalidImage(), "file://missing.png"), nullptr);
}

TEST_F(ImageCacheTest, SameNameDecodesOnceAndReturnsTheSameBitmap) {
  GfxBitmap* First = LoadImageByName(GetInvalidImage(), "file://red.png");
  ASSERT_NE(First, nullptr);
  EXPECT_NE(First, Placeholder());
  EXPECT_EQ(First->Width(), 4);
  EXPECT_EQ(First->GetPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(GetImageCacheNameCount(), 1u);
  Drive.Remove("red.png");  // a second decode would fail now
  EXPECT_EQ(LoadImageByName(GetInvalidImage(), "file://red.png"), First);
  EXPECT_EQ(GetImageCacheNameCount(), 1u);
  // Names are keyed by their bytes: another spelling is another entry.
  GfxBitmap* Bmp = LoadImageByName(GetInvalidImage(), "file://blue.bmp");
  ASSERT_NE(Bmp, nullptr);
  EXPECT_EQ(Bmp->GetPixel(4, 4), 0xFF0000FFu);
  EXPECT_NE(LoadImageByName(GetInvalidImage(), "FILE://blue.bmp"), Bmp);
  // Failures add no entry, so a count of 3 proves that the upper-case spelling was decoded and did
  // not just fall back to the placeholder.
  EXPECT_EQ(GetImageCacheNameCount(), 3u);
}

TEST_F(ImageCacheTest, FailedNamesGiveTheDefaultAndCacheNothing) {
  GfxBitmap* Default = Placeholder();
  ASSERT_NE(Default, nullptr);
  // The prefix adds 7 characters to the 255, giving a name of 262, over the limit.
  std::string Long = "file://" + std::string(kImageCacheMaxName, 'x');
  // The file exists under the name without its prefix, so the refusal below can only come from the
  // length.
  Drive.Add(Long.substr(7), imagetest::SolidPng(1, 1, Rgba{}));
  for (const char* Name : {"file://missing.png", "file://corrupt.png", "missing.png", "", Long.c_str()}) {
    EXPECT_EQ(LoadImageByName(GetInvalidImage(), Name), Default) << Name;
    // Asked twice because a failure that had been cached would show up on the second request.
    EXPECT_EQ(LoadImageByName(GetInvalidImage(), Name), Default) << Name;
  }
  EXPECT_EQ(LoadImageByName(GetInvalidImage(), nullptr), Default);
  // Without a default slot a failure gives null even though the placeholder is loaded.
  EXPECT_EQ(LoadImageByName(nullptr, "file://missing.png"), nullptr);
  EXPECT_EQ(GetImageCacheNameCount(), 0u);
  // A later request tries again.
  Drive.Add("missing.png", imagetest::SolidPng(1, 1, Rgba{0, 255, 0, 255}));
  GfxBitmap* Found = LoadImageByName(GetInvalidImage(), "file://missing.png");
  ASSERT_NE(Found, Default);
  EXPECT_EQ(Found->GetPixel(0, 0), 0xFF00FF00u);
}

TEST_F(ImageCacheTest, IdCacheIsKeyedByImageSetAndId) {
  FakeImageSource Service(Platform.bs());
  Service.Serve(kSetA, 5, imagetest::SolidPng(1, 1, Rgba{255, 0, 0, 255}));
  Service.Serve(kSetB, 5, imagetest::SolidPng(1, 1, Rgba{0, 255, 0, 255}));
  GfxBitmap* A = LoadImageById(GetInvalidImage(), &kSetA, 5);
  GfxBitmap* B = LoadImageById(GetInvalidImage(), &kSetB, 5);
  ASSERT_NE(A, Placeholder());
  ASSERT_NE(B, Placeholder());
  EXPECT_NE(A, B);
  EXPECT_EQ(A->GetPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(B->GetPixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(LoadImageById(GetInvalidImage(), &kSetA, 5), A);
  EXPECT_EQ(LoadImageById(GetInvalidImage(), &kSetB, 5), B);
  EXPECT_EQ(Service.Calls.size(), 2u);  // the hits asked nothing
  EXPECT_EQ(GetImageCacheIdCount(), 2u);
  // Nonzero ids stay out of the GUID table, which serves id 0 and images from memory.
  EXPECT_EQ(GetImageCacheGuidCount(), 0u);
}

TEST_F(ImageCacheTest, ImageServiceIsAskedThroughTheEntryOfTheIdRange) {
  FakeImageSource Service(Platform.bs());
  struct Case {
    UINT16 Id;
    int Entry;
    // The expected index is the id less 2385 in the first range and less 2415 in the second: 2400
    // gives 15, 2384 gives -1, and 2414 and 2444 both give 29. Ids 2383 and 2445 lie just outside
    // the ranges and take the plain entry, where the index is not compared.
    INT32 Index;
  } Cases[] = {{2400, 19, 15}, {2384, 19, -1}, {2414, 19, 29}, {2415, 19, 0}, {2444, 19, 29},
               {2383, 17, 0},  {2445, 17, 0},  {2500, 17, 0},  {2560, 17, 0}, {1, 17, 0}};
  for (const Case& C : Cases) {
    Service.Serve(kSetA, C.Id, imagetest::SolidPng(1, 1, Rgba{9, 9, 9, 255}));
    // Dropping the earlier records makes the count of 1 below speak for this id alone.
    Service.Calls.clear();
    EXPECT_NE(LoadImageById(GetInvalidImage(), &kSetA, C.Id), Placeholder()) << C.Id;
    ASSERT_EQ(Service.Calls.size(), 1u) << C.Id;
    const FakeImageSource::Call& Call = Service.Calls[0];
    EXPECT_EQ(Call.Entry, C.Entry) << C.Id;
    EXPECT_EQ(Call.Id, C.Id);
    EXPECT_EQ(std::memcmp(&Call.Set, &kSetA, sizeof(EFI_GUID)), 0);
    if (C.Entry == 19) {
      EXPECT_EQ(Call.Kind, 28u) << C.Id;
      EXPECT_EQ(Call.Index, C.Index) << C.Id;
    }
  }
}

TEST_F(ImageCacheTest, ImageServiceFailuresGiveTheDefaultAndCacheNothing) {
  GfxBitmap* Default = Placeholder();
  // This has to come before the fake is constructed, since its constructor installs the service.
  EXPECT_EQ(LoadImageById(GetInvalidImage(), &kSetA, 7), Default);  // no service at all
  FakeImageSource Service(Platform.bs());
  Service.Serve(kSetA, 7, imagetest::SolidPng(1, 1, Rgba{1, 2, 3, 255}));
  Service.Serve(kSetA, 8, Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  EXPECT_EQ(LoadImageById(GetInvalidImage(), &kSetA, 9), Default);  // not served
  EXPECT_EQ(LoadImageById(GetInvalidImage(), &kSetA, 8), Default);  // undecodable
  Service.Status = EFI_DEVICE_ERROR;
  EXPECT_EQ(LoadImageById(GetInvalidImage(), &kSetA, 7), Default);
  Service.Status = EFI_WARN_UNKNOWN_GLYPH;  // a warning is not success either
  EXPECT_EQ(LoadImageById(GetInvalidImage(), &kSetA, 7), Default);
  Service.Status = EFI_SUCCESS;
  Service.NullData = true;
  EXPECT_EQ(LoadImageById(GetInvalidImage(), &kSetA, 7), Default);
  EXPECT_EQ(GetImageCacheIdCount(), 0u);
  Service.NullData = false;
  // The same request succeeds once the faults are switched off, so none of the failures above left
  // anything behind under this key.
  EXPECT_NE(LoadImageById(GetInvalidImage(), &kSetA, 7), Default);
  EXPECT_EQ(LoadImageById(GetInvalidImage(), nullptr, 7), Default);
}

TEST_F(ImageCacheTest, IdZeroLoadsTheFirmwareVolumeFileAndFreesItsBytes) {
  namespace tf = emu::testfv;
  tf::Volume Volume;
  Volume.Name = tf::MakeGuid(0x60);
  Volume.Files.push_back(tf::File{tf::MakeGuid(0x61), EFI_FV_FILETYPE_FREEFORM, FFS_ATTRIB_CHECKSUM,
                                  tf::Stream({tf::Section(EFI_SECTION_RAW, imagetest::SolidPng(6, 2, Rgba{0, 0, 0, 255}))})});
  // The text begins with "BM", so the BMP decoder accepts it and fails only while decoding, after
  // the section has been read into the pool.
  Volume.Files.push_back(tf::File{tf::MakeGuid(0x62), EFI_FV_FILETYPE_FREEFORM, FFS_ATTRIB_CHECKSUM,
                                  tf::Stream({tf::Section(EFI_SECTION_RAW, tf::Text("BM but not a bitmap"))})});
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(Platform.volumes().Publish(tf::Build(Volume), &Handle), EFI_SUCCESS);
  GfxBitmap* Default = Placeholder();
  EFI_GUID Good = tf::MakeGuid(0x61);
  EFI_GUID Bad = tf::MakeGuid(0x62);
  EFI_GUID Missing = tf::MakeGuid(0x63);
  // Counted after the placeholder was loaded above; its own allocations would otherwise look like
  // a leak.
  size_t PoolBefore = Platform.core().LivePoolAllocations();
  EXPECT_EQ(LoadImageById(GetInvalidImage(), &Bad, 0), Default);
  EXPECT_EQ(LoadImageById(GetInvalidImage(), &Missing, 0), Default);
  EXPECT_EQ(Platform.core().LivePoolAllocations(), PoolBefore);  // the section read for the failure is freed
  GfxBitmap* Image = LoadImageById(GetInvalidImage(), &Good, 0);
  ASSERT_NE(Image, Default);
  EXPECT_EQ(Image->Width(), 6);
  EXPECT_EQ(LoadImageById(GetInvalidImage(), &Good, 0), Image);
  // Id 0 is keyed by GUID alone, so the image lands in this table and the id table stays empty.
  EXPECT_EQ(GetImageCacheGuidCount(), 1u);
  EXPECT_EQ(GetImageCacheIdCount(), 0u);
}

TEST_F(ImageCacheTest, PixelsFromMemoryAreKeptUnderTheirKey) {
  // Rows follow each other: at a width of 3, pixel (1, 0) is element 1 and pixel (2, 1) is element
  // 1 x 3 + 2 = 5, the last one.
  std::vector<uint32_t> Pixels = {0xFF112233, 0x80402010, 0x00000000, 0xFFFFFFFF, 0xFF000001, 0xFF000002};
  GfxBitmap* Default = Placeholder();
  GfxBitmap* Image = LoadImageFromMemory(GetInvalidImage(), Pixels.data(), Pixels.size() * 4, 3, 2, &kSetA);
  ASSERT_NE(Image, Default);
  EXPECT_EQ(Image->GetPixel(0, 0), 0xFF112233u);
  EXPECT_EQ(Image->GetPixel(1, 0), 0x80402010u);
  EXPECT_EQ(Image->GetPixel(2, 1), 0xFF000002u);
  EXPECT_EQ(GetImageCacheGuidCount(), 1u);
  // The same key and size: the bitmap is refilled in place.
  std::vector<uint32_t> Other(6, 0xFF00FF00);
  // Getting the same pointer back matters because a view that already holds it then shows the new
  // pixels.
  EXPECT_EQ(LoadImageFromMemory(GetInvalidImage(), Other.data(), Other.size() * 4, 3, 2, &kSetA), Image);
  EXPECT_EQ(Image->GetPixel(0, 0), 0xFF00FF00u);
  // Another size: a new bitmap; the old one stays valid for views showing it.
  GfxBitmap* Wider = LoadImageFromMemory(GetInvalidImage(), Other.data(), Other.size() * 4, 6, 1, &kSetA);
  ASSERT_NE(Wider, Image);
  EXPECT_EQ(Image->GetPixel(2, 1), 0xFF00FF00u);
  EXPECT_EQ(LoadImageById(GetInvalidImage(), &kSetA, 0), Wider);  // the GUID table serves it
  EXPECT_EQ(GetImageCacheGuidCount(), 1u);
  // Too few bytes: the bitmap stays clear.
  GfxBitmap* Clear = LoadImageFromMemory(GetInvalidImage(), Other.data(), 8, 3, 2, &kSetB);
  ASSERT_NE(Clear, Default);
  EXPECT_EQ(Clear->GetPixel(0, 0), 0u);
  EXPECT_EQ(GetImageCacheGuidCount(), 2u);
}

TEST_F(ImageCacheTest, PixelsFromMemoryWithBadArgumentsGiveTheDefault) {
  std::vector<uint32_t> Pixels(16, 0xFFFFFFFF);
  GfxBitmap* Default = Placeholder();
  // The 64 bytes fit 4 x 4 exactly, so the first five rows are each wrong in one argument only.
  // 16385 x 1 breaks the side cap alone, while 16384 x 16384 keeps both sides legal and breaks the
  // pixel cap. Too few bytes would not explain those two refusals, since a short buffer still
  // yields a clear bitmap.
  struct Case {
    const char* What;
    const VOID* Data;
    UINTN Count;
    INT32 Width, Height;
    const EFI_GUID* Key;
  } Cases[] = {
      {"no pixels", nullptr, 64, 4, 4, &kSetA},
      {"no bytes", Pixels.data(), 0, 4, 4, &kSetA},
      {"no key", Pixels.data(), 64, 4, 4, nullptr},
      {"zero width", Pixels.data(), 64, 0, 4, &kSetA},
      {"negative height", Pixels.data(), 64, 4, -4, &kSetA},
      {"side over the cap", Pixels.data(), 64, (INT32)kImageMaxSide + 1, 1, &kSetA},
      {"pixels over the cap", Pixels.data(), 64, (INT32)kImageMaxSide, (INT32)kImageMaxSide, &kSetA},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(LoadImageFromMemory(GetInvalidImage(), C.Data, C.Count, C.Width, C.Height, C.Key), Default) << C.What;
  }
  EXPECT_EQ(GetImageCacheGuidCount(), 0u);
}

TEST_F(ImageCacheTest, FilesComeFromAHostDirectoryDrive) {
  decoder_testdata::TempDir Dir;
  ASSERT_TRUE(Dir.Ok());
  ASSERT_EQ(system(("mkdir -p '" + Dir.File("Images") + "'").c_str()), 0);
  ASSERT_TRUE(decoder_testdata::WriteFile(Dir.File("Images/Logo.png"), imagetest::SolidPng(9, 4, Rgba{0, 128, 0, 255})));
  emu::HostDirectoryFs Stick(Dir.File(""), 1 << 20, u"STICK");
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(Platform.bs()->InstallProtocolInterface(&Handle, GuidPtr(gEfiSimpleFileSystemProtocolGuid),
                                                    EFI_NATIVE_INTERFACE, Stick.Protocol()),
            EFI_SUCCESS);
  // The memory drive is fs0, the stick fs1: a name on it is found by the
  // search and by its file system alike.
  GfxBitmap* Logo = LoadImageByName(GetInvalidImage(), "file://images/logo.png");
  ASSERT_NE(Logo, Placeholder());
  EXPECT_EQ(Logo->Width(), 9);
  EXPECT_EQ(Logo->GetPixel(8, 3), 0xFF008000u);
  GfxBitmap* Named = LoadImageByName(GetInvalidImage(), "file://fs1:\\IMAGES\\LOGO.PNG");
  ASSERT_NE(Named, Placeholder());
  EXPECT_NE(Named, Logo);  // another name, another entry
  // Naming a file system limits the lookup to it: fs0 has no such file, and the stick is not
  // tried.
  EXPECT_EQ(LoadImageByName(GetInvalidImage(), "file://fs0:\\images\\logo.png"), Placeholder());
  EXPECT_EQ(Stick.OpenFiles(), 0u);  // every stream was closed
  // Stick is a local, so its interface has to be withdrawn before the test returns.
  Platform.bs()->UninstallProtocolInterface(Handle, GuidPtr(gEfiSimpleFileSystemProtocolGuid), Stick.Protocol());
}

TEST_F(ImageCacheTest, BoardImagesComeThroughThePlatformsImageService) {
  // The reference board's pictures as the build renders them.
  std::string Images = std::string(VELK_BINARY_DIR) + "/boards/reference/images";
  // The pictures are a product of the build, so a tree without them skips the test.
  if (decoder_testdata::ReadFile(Images + "/invalid.png").empty()) GTEST_SKIP() << "the board's images are not rendered";
  constexpr EFI_GUID kProgramSet = {0xCC5840D2, 0xD8EA, 0x459E, {0xBA, 0xF4, 0x34, 0x9A, 0xC7, 0x10, 0xEB, 0xBE}};
  emu::ImageSourceService Service(Platform.core(), Images);
  // The same folder is published as a drive as well, because the placeholder is loaded by file
  // name and not through the image service.
  emu::HostDirectoryFs Folder(Images, 1 << 20, u"IMAGES");
  EFI_HANDLE Handle = nullptr;
  ASSERT_EQ(Platform.bs()->InstallProtocolInterface(&Handle, GuidPtr(gEfiSimpleFileSystemProtocolGuid),
                                                    EFI_NATIVE_INTERFACE, Folder.Protocol()),
            EFI_SUCCESS);
  // This works only because nothing in this test has loaded the placeholder yet; once loaded, it
  // would stay the fixture's 2 x 2 image.
  Drive.Remove("invalid.png");  // the placeholder comes from the board's folder now
  // The local variable hides the fixture's Placeholder method for the rest of the test.
  GfxBitmap* Placeholder = *GetInvalidImage();
  ASSERT_NE(Placeholder, nullptr);
  EXPECT_EQ(Placeholder->Width(), 32);
  // The shift leaves only the alpha byte, so the check is that the centre is opaque, whatever its
  // colour.
  EXPECT_EQ(Placeholder->GetPixel(16, 16) >> 24, 0xFFu);
  // Before the set is registered the service refuses; then the pointers load.
  EXPECT_EQ(LoadImageById(GetInvalidImage(), &kProgramSet, 2560), Placeholder);
  IMAGE_SOURCE_PROTOCOL* P = Service.Protocol();
  ASSERT_EQ(P->RegisterImageSet(P, GuidPtr(kProgramSet)), EFI_SUCCESS);
  for (UINT16 Id : {2560, 2561}) {
    GfxBitmap* Pointer = LoadImageById(GetInvalidImage(), &kProgramSet, Id);
    ASSERT_NE(Pointer, Placeholder) << Id;
    EXPECT_EQ(Pointer->Width(), 24) << Id;
    EXPECT_EQ(Pointer->Height(), 32) << Id;
    EXPECT_EQ(Pointer->GetPixel(23, 0), 0u) << Id;  // transparent around the shape
  }
  EXPECT_NE(LoadImageById(GetInvalidImage(), &kProgramSet, 2560), LoadImageById(GetInvalidImage(), &kProgramSet, 2561));
  EXPECT_EQ(P->ReleaseImageSet(P, GuidPtr(kProgramSet)), EFI_SUCCESS);
  Platform.bs()->UninstallProtocolInterface(Handle, GuidPtr(gEfiSimpleFileSystemProtocolGuid), Folder.Protocol());
}

TEST_F(ImageCacheTest, ViewsTakeTheirImagesFromTheCache) {
  // The view's setters reach the cache through the installed source, so this has to come before
  // the first of them.
  InstallImageCache();
  FakeImageSource Service(Platform.bs());
  Service.Serve(kSetA, 2561, imagetest::SolidPng(3, 7, Rgba{0, 0, 0, 255}));
  CView* View = new CView();
  View->SetImageByName("file://red.png");
  // With a null default the lookup cannot return the placeholder, so a match means the view holds
  // the cached bitmap itself.
  EXPECT_EQ(View->GetImage(), LoadImageByName(nullptr, "file://red.png"));
  EXPECT_EQ(View->GetImageWidth(), 4u);
  View->SetImageByName("file://missing.png");
  // The view passes no default of its own; CImageCache supplies the placeholder.
  EXPECT_EQ(View->GetImage(), Placeholder());
  View->SetImageById(&kSetA, 2561);
  EXPECT_EQ(View->GetImageHeight(), 7u);
  // The view goes before TearDown frees the bitmaps it shows.
  View->Release();
  // The image source is global, so it is cleared to keep later tests from reaching the cache
  // through their views.
  SetViewImageSource(nullptr);
}

}  // namespace
