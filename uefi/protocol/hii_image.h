// EFI_HII_IMAGE_PROTOCOL: the images of the image packages in the HII
// database, and drawing them to bitmaps or to a screen.
#pragma once

#include "uefi/hii/hii_image_package.h"
#include "uefi/hii/hii_types.h"
#include "uefi/protocol/hii_font.h"

// Declares the call table for adding, reading, replacing and drawing images held in HII package
// lists. An image is addressed by a package list handle plus an image id: NewImage hands out the
// id, and GetImage, SetImage and DrawImageId take it back. Pixels travel in EFI_IMAGE_INPUT, which
// DrawImage accepts directly, with no database lookup. The header holds declarations only, so
// member order and signatures are a binary contract with whichever driver installs the protocol.
inline constexpr EFI_GUID gEfiHiiImageProtocolGuid = {
    0x31A6406A, 0x6BDF, 0x4E46, {0xB2, 0xA2, 0xEB, 0xAA, 0x89, 0xC4, 0x09, 0x20}};

// EFI_IMAGE_INPUT.Flags.
constexpr UINT32 EFI_IMAGE_TRANSPARENT = 0x00000001;

// Bitmap points to Width * Height pixels, row by row from the top left. At 4 bytes a pixel, a 10
// by 4 image needs 160 bytes.
struct EFI_IMAGE_INPUT {
  UINT32 Flags;
  UINT16 Width;
  UINT16 Height;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* Bitmap;
};

typedef UINT32 EFI_HII_DRAW_FLAGS;
constexpr EFI_HII_DRAW_FLAGS EFI_HII_DRAW_FLAG_CLIP = 0x00000001;
// This is the mask of the two-bit field formed by FORCE_TRANS (0x10) and FORCE_OPAQUE (0x20), not
// a mode of its own. Mask with it, then compare: 0x11 & 0x30 gives 0x10, forced transparency with
// clipping.
constexpr EFI_HII_DRAW_FLAGS EFI_HII_DRAW_FLAG_TRANSPARENT = 0x00000030;
constexpr EFI_HII_DRAW_FLAGS EFI_HII_DRAW_FLAG_DEFAULT = 0x00000000;
constexpr EFI_HII_DRAW_FLAGS EFI_HII_DRAW_FLAG_FORCE_TRANS = 0x00000010;
constexpr EFI_HII_DRAW_FLAGS EFI_HII_DRAW_FLAG_FORCE_OPAQUE = 0x00000020;
// EFI_HII_DIRECT_TO_SCREEN (0x80) is shared with the font protocol.

struct EFI_HII_IMAGE_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_HII_NEW_IMAGE)(IN CONST EFI_HII_IMAGE_PROTOCOL* This, IN EFI_HII_HANDLE PackageList,
                                              OUT EFI_IMAGE_ID* ImageId, IN CONST EFI_IMAGE_INPUT* Image);
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_IMAGE)(IN CONST EFI_HII_IMAGE_PROTOCOL* This, IN EFI_HII_HANDLE PackageList,
                                              IN EFI_IMAGE_ID ImageId, OUT EFI_IMAGE_INPUT* Image);
typedef EFI_STATUS(EFIAPI* EFI_HII_SET_IMAGE)(IN CONST EFI_HII_IMAGE_PROTOCOL* This, IN EFI_HII_HANDLE PackageList,
                                              IN EFI_IMAGE_ID ImageId, IN CONST EFI_IMAGE_INPUT* Image);
typedef EFI_STATUS(EFIAPI* EFI_HII_DRAW_IMAGE)(IN CONST EFI_HII_IMAGE_PROTOCOL* This, IN EFI_HII_DRAW_FLAGS Flags,
                                               IN CONST EFI_IMAGE_INPUT* Image, IN OUT EFI_IMAGE_OUTPUT** Blt,
                                               IN UINTN BltX, IN UINTN BltY);
typedef EFI_STATUS(EFIAPI* EFI_HII_DRAW_IMAGE_ID)(IN CONST EFI_HII_IMAGE_PROTOCOL* This,
                                                  IN EFI_HII_DRAW_FLAGS Flags, IN EFI_HII_HANDLE PackageList,
                                                  IN EFI_IMAGE_ID ImageId, IN OUT EFI_IMAGE_OUTPUT** Blt,
                                                  IN UINTN BltX, IN UINTN BltY);

struct EFI_HII_IMAGE_PROTOCOL {
  EFI_HII_NEW_IMAGE NewImage;
  EFI_HII_GET_IMAGE GetImage;
  EFI_HII_SET_IMAGE SetImage;
  EFI_HII_DRAW_IMAGE DrawImage;
  EFI_HII_DRAW_IMAGE_ID DrawImageId;
};

// 4 + 2 + 2 + 8 bytes, so the 8-byte pointer falls on its natural alignment without padding.
static_assert(sizeof(EFI_IMAGE_INPUT) == 16, "image input layout");
static_assert(offsetof(EFI_HII_IMAGE_PROTOCOL, DrawImageId) == 0x20, "image protocol order");
