// Boot-flow row 0xB: the image of another driver's boot-flow image service
// is drawn where it says when it is a BMP, and released in every case.
#include "engine/post/boot_flow_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/post/testing/text_screen_test_fixture.h"

namespace {

// Protocol must stay the first member: the callbacks receive only a protocol pointer, and Of casts
// that address back to the whole object.
struct FakeImageService {
  BOOT_FLOW_IMAGE_PROTOCOL Protocol{};
  std::vector<uint8_t> Image;
  UINTN X = 0, Y = 0;
  EFI_STATUS GetResult = EFI_SUCCESS;
  int Releases = 0;
  static FakeImageService* Of(BOOT_FLOW_IMAGE_PROTOCOL* This) { return reinterpret_cast<FakeImageService*>(This); }
  static EFI_STATUS EFIAPI Release(BOOT_FLOW_IMAGE_PROTOCOL* This) {
    ++Of(This)->Releases;
    return EFI_SUCCESS;
  }
  // The outputs are filled in even when GetResult is an error, so the caller has to decide by the
  // status and not by the pointer. The image bytes stay owned by this object.
  static EFI_STATUS EFIAPI Get(BOOT_FLOW_IMAGE_PROTOCOL* This, UINTN* X, UINTN* Y, VOID** Image) {
    FakeImageService* s = Of(This);
    *X = s->X;
    *Y = s->Y;
    *Image = s->Image.data();
    return s->GetResult;
  }
  FakeImageService() {
    Protocol.Release = &Release;
    Protocol.GetImage = &Get;
  }
};

class BootFlowImageTest : public posttest::PostScreenTest {};

TEST_F(BootFlowImageTest, ABmpIsDrawnAtItsPositionAndEveryImageIsReleased) {
  // The row may be null here because the handler never reads it.
  EXPECT_EQ(ShowBootFlowImage(nullptr), EFI_NOT_FOUND) << "no service";
  FakeImageService service;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(P.bs()->InstallProtocolInterface(&handle, GuidPtr(gBootFlowImageProtocolGuid), EFI_NATIVE_INTERFACE,
                                             &service.Protocol),
            EFI_SUCCESS);
  struct Case {
    const char* Name;
    std::vector<uint8_t> Image;
    EFI_STATUS Get;
    bool Drawn;
    int Releases;
  } cases[] = {
      {"a BMP", posttest::SolidBmp(4, 3, 0xF0, 0x20, 0x10), EFI_SUCCESS, true, 1},
      {"not a BMP", {'P', 'N', 'G', 0, 0, 0, 0, 0}, EFI_SUCCESS, false, 1},
      {"a BMP whose size field lies beyond what is drawn", [] {
         std::vector<uint8_t> b = posttest::SolidBmp(4, 3, 0xF0, 0x20, 0x10);
         // Byte 5 is the top byte of the little-endian size field, so the size becomes at least
         // 0x7F000000, far above the 32 MiB limit (0x2000000). The image is skipped but must still
         // be released.
         b[5] = 0x7F;
         return b;
       }(), EFI_SUCCESS, false, 1},
      {"the service fails", posttest::SolidBmp(4, 3, 1, 2, 3), EFI_DEVICE_ERROR, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Wipes the pixels of the previous case, which would otherwise pass for a drawn image.
    ClearGraphicsScreen();
    service.Image = c.Image;
    service.X = 100;
    service.Y = 50;
    service.GetResult = c.Get;
    service.Releases = 0;
    EXPECT_EQ(ShowBootFlowImage(nullptr), c.Get);
    EXPECT_EQ(service.Releases, c.Releases);
    // The 4 x 3 image at (100, 50) covers x 100 to 103 and y 50 to 52, so (101, 51) lies inside it
    // and (99, 51) just outside its left edge.
    EXPECT_EQ(Rgb(Pixel(101, 51)) == 0xF02010u, c.Drawn) << std::hex << Rgb(Pixel(101, 51));
    EXPECT_EQ(Rgb(Pixel(99, 51)), 0u) << "nothing left of the image's position";
  }
}

}  // namespace
