// IMAGE_SOURCE_PROTOCOL: the platform's image service. It hands out encoded
// images (PNG, BMP or JPEG files) by image-set GUID and 16-bit image id; a
// program registers its image set before it asks for its images and
// releases it afterwards. Entries 0 to 15 are reserved and answer
// EFI_UNSUPPORTED. The service owns the data it returns: the data stays
// valid until the image set is released, and callers never free it.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gImageSourceProtocolGuid = {
    0xDE97C321, 0x8C29, 0x4AA7, {0x85, 0x43, 0x18, 0xF4, 0xC3, 0x94, 0x9A, 0x18}};

// The Kind value of the ranged lookup for the images of an id range.
constexpr UINT32 IMAGE_SOURCE_RANGE_KIND = 28;

struct IMAGE_SOURCE_PROTOCOL;

typedef EFI_STATUS(EFIAPI* IMAGE_SOURCE_RESERVED)(IN IMAGE_SOURCE_PROTOCOL* This);

/**
  Makes the images of ImageSet available.

  @retval EFI_SUCCESS            The set is registered (or already was).
  @retval EFI_INVALID_PARAMETER  ImageSet is null.
  @retval EFI_NOT_FOUND          The platform has no images for the set.
**/
typedef EFI_STATUS(EFIAPI* IMAGE_SOURCE_REGISTER_SET)(IN IMAGE_SOURCE_PROTOCOL* This, IN EFI_GUID* ImageSet);

/**
  The encoded image ImageId of ImageSet.

  @param Data  Out: the encoded file; the service keeps it.
  @param Size  Out: its size in bytes.

  @retval EFI_SUCCESS            *Data and *Size describe the image.
  @retval EFI_INVALID_PARAMETER  A pointer is null.
  @retval EFI_NOT_READY          The set is not registered.
  @retval EFI_NOT_FOUND          The set has no image of that id.
**/
typedef EFI_STATUS(EFIAPI* IMAGE_SOURCE_GET_IMAGE)(IN IMAGE_SOURCE_PROTOCOL* This, IN EFI_GUID* ImageSet,
                                                   IN UINT16 ImageId, OUT VOID** Data, OUT UINTN* Size);

/**
  Forgets a registered image set; the data handed out for it is released.

  @retval EFI_SUCCESS            The set is released.
  @retval EFI_INVALID_PARAMETER  ImageSet is null.
  @retval EFI_NOT_FOUND          The set was not registered.
**/
typedef EFI_STATUS(EFIAPI* IMAGE_SOURCE_RELEASE_SET)(IN IMAGE_SOURCE_PROTOCOL* This, IN EFI_GUID* ImageSet);

/**
  The encoded image ImageId of ImageSet that belongs to an id range, with
  the range's Kind (IMAGE_SOURCE_RANGE_KIND) and the image's Index in the
  range (which may be -1 for the first id of a range).

  @retval EFI_SUCCESS            *Data and *Size describe the image.
  @retval EFI_INVALID_PARAMETER  A pointer is null, or Kind or Index is out of range.
  @retval EFI_NOT_READY          The set is not registered.
  @retval EFI_NOT_FOUND          The set has no such image.
**/
typedef EFI_STATUS(EFIAPI* IMAGE_SOURCE_GET_RANGE_IMAGE)(IN IMAGE_SOURCE_PROTOCOL* This, IN EFI_GUID* ImageSet,
                                                         IN UINT16 ImageId, IN UINT32 Kind, IN INT32 Index,
                                                         OUT VOID** Data, OUT UINTN* Size);

struct IMAGE_SOURCE_PROTOCOL {
  IMAGE_SOURCE_RESERVED Reserved[16];            // entries 0 to 15
  IMAGE_SOURCE_REGISTER_SET RegisterImageSet;    // entry 16
  IMAGE_SOURCE_GET_IMAGE GetImage;               // entry 17
  IMAGE_SOURCE_RELEASE_SET ReleaseImageSet;      // entry 18
  IMAGE_SOURCE_GET_RANGE_IMAGE GetRangeImage;    // entry 19
};

static_assert(offsetof(IMAGE_SOURCE_PROTOCOL, RegisterImageSet) == 128, "entry 16");
static_assert(offsetof(IMAGE_SOURCE_PROTOCOL, GetImage) == 136, "entry 17");
static_assert(offsetof(IMAGE_SOURCE_PROTOCOL, ReleaseImageSet) == 144, "entry 18");
static_assert(offsetof(IMAGE_SOURCE_PROTOCOL, GetRangeImage) == 152, "entry 19");
static_assert(sizeof(IMAGE_SOURCE_PROTOCOL) == 160, "twenty entries");
