// The board maker's badging service: its images one instance at a time,
// each a pool copy with its place, and the end of its list.
#include "emu/devices/oem_badging_device.h"

#include <gtest/gtest.h>

#include "emu/devices/devices_test_support.h"

namespace emu {
namespace {

// Uses the badging protocol as a client would: locates it, calls GetImage with a running instance
// and frees each copy. The first test compares two images with a table of expected results, then
// tries the end of the list, a null argument and a foreign protocol structure. The second destroys
// the device at the end of a scope and checks that the protocol can no longer be located.
class OemBadgingDeviceTest : public devices_test::DeviceTest {};

TEST_F(OemBadgingDeviceTest, HandsOutEachImageWithItsPlaceThenTheEnd) {
  // The leading bytes decide the format, so a few bytes are enough; placements 4 and 9 must come
  // back as RightBottom and Customized.
  OemBadgingDevice device(TheCore, {{{'B', 'M', 1, 2}, 4, 24, 24}, {{0xFF, 0xD8, 0xFF}, 9, 100, 7}});
  EFI_OEM_BADGING_PROTOCOL* badging = nullptr;
  ASSERT_EQ(Bs->LocateProtocol(GuidPtr(gEfiOemBadgingProtocolGuid), nullptr, (VOID**)&badging), EFI_SUCCESS);
  ASSERT_EQ(badging, device.Protocol());
  struct Want {
    EFI_BADGING_FORMAT Format;
    std::vector<uint8_t> Bytes;
    EFI_BADGING_DISPLAY_ATTRIBUTE Attribute;
    UINTN X, Y;
  } wants[] = {{EfiBadgingFormatBMP, {'B', 'M', 1, 2}, EfiBadgingDisplayAttributeRightBottom, 24, 24},
               {EfiBadgingFormatJPEG, {0xFF, 0xD8, 0xFF}, EfiBadgingDisplayAttributeCustomized, 100, 7}};
  UINT32 instance = 0;
  for (const Want& want : wants) {
    SCOPED_TRACE(instance);
    // The starting values differ from the wanted ones, so an output that GetImage left unset would
    // fail the comparison.
    EFI_BADGING_FORMAT format = EfiBadgingFormatUnknown;
    UINT8* data = nullptr;
    UINTN size = 0, x = 0, y = 0;
    EFI_BADGING_DISPLAY_ATTRIBUTE attribute = EfiBadgingDisplayAttributeLeftTop;
    // GetImage advances the instance itself, which is why the loop does not; the old value is kept
    // to check the step.
    UINT32 before = instance;
    ASSERT_EQ(badging->GetImage(badging, &instance, &format, &data, &size, &attribute, &x, &y), EFI_SUCCESS);
    EXPECT_EQ(instance, before + 1);
    EXPECT_EQ(format, want.Format);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), want.Bytes);
    EXPECT_EQ(attribute, want.Attribute);
    EXPECT_EQ(x, want.X);
    EXPECT_EQ(y, want.Y);
    EXPECT_EQ(Bs->FreePool(data), EFI_SUCCESS) << "a pool copy the caller frees";
  }
  EFI_BADGING_FORMAT format;
  UINT8* data = nullptr;
  UINTN size = 0, x = 0, y = 0;
  EFI_BADGING_DISPLAY_ATTRIBUTE attribute;
  EXPECT_EQ(badging->GetImage(badging, &instance, &format, &data, &size, &attribute, &x, &y), EFI_NOT_FOUND);
  EXPECT_EQ(instance, 2u) << "the end leaves the instance";
  EXPECT_EQ(badging->GetImage(badging, nullptr, &format, &data, &size, &attribute, &x, &y), EFI_INVALID_PARAMETER);
  EFI_OEM_BADGING_PROTOCOL foreign = {};
  // Back to a valid instance, so that the foreign This is the only reason left to refuse the call.
  instance = 0;
  EXPECT_EQ(badging->GetImage(&foreign, &instance, &format, &data, &size, &attribute, &x, &y), EFI_INVALID_PARAMETER);
  // Only the two successful calls are recorded; the refused ones return before the event.
  EXPECT_EQ(Rec.LinesOf("oem_badge_image").size(), 2u);
}

TEST_F(OemBadgingDeviceTest, LeavesWithItsProtocol) {
  {
    // The protocol is published even with no images.
    OemBadgingDevice device(TheCore, {});
    VOID* found = nullptr;
    EXPECT_EQ(Bs->LocateProtocol(GuidPtr(gEfiOemBadgingProtocolGuid), nullptr, &found), EFI_SUCCESS);
  }
  VOID* found = nullptr;
  EXPECT_EQ(Bs->LocateProtocol(GuidPtr(gEfiOemBadgingProtocolGuid), nullptr, &found), EFI_NOT_FOUND);
}

}  // namespace
}  // namespace emu
