// EFI_OEM_BADGING_PROTOCOL: the board maker's badge images for the
// power-on screen, handed out one instance at a time with where to draw
// each one.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gEfiOemBadgingProtocolGuid = {
    0x170E13C0, 0xBF1B, 0x4218, {0x87, 0x1D, 0x2A, 0xBD, 0xC6, 0xF8, 0x87, 0xBC}};

typedef enum {
  EfiBadgingFormatBMP,
  EfiBadgingFormatJPEG,
  EfiBadgingFormatTIFF,
  EfiBadgingFormatGIF,
  EfiBadgingFormatUnknown
} EFI_BADGING_FORMAT;

// Where an image goes on the screen; Custom places it at the returned
// coordinates. The values match the logo drawer's placements 0 to 9.
typedef enum {
  EfiBadgingDisplayAttributeLeftTop,
  EfiBadgingDisplayAttributeCenterTop,
  EfiBadgingDisplayAttributeRightTop,
  EfiBadgingDisplayAttributeCenterRight,
  EfiBadgingDisplayAttributeRightBottom,
  EfiBadgingDisplayAttributeCenterBottom,
  EfiBadgingDisplayAttributeLeftBottom,
  EfiBadgingDisplayAttributeCenterLeft,
  EfiBadgingDisplayAttributeCenter,
  EfiBadgingDisplayAttributeCustomized
} EFI_BADGING_DISPLAY_ATTRIBUTE;

struct EFI_OEM_BADGING_PROTOCOL;

/**
  Hands out the badge image *Instance and moves *Instance to the next one.
  ImageData is a new pool buffer of *ImageSize bytes that the caller frees.

  @retval EFI_SUCCESS            The image and its place were written.
  @retval EFI_NOT_FOUND          No image at *Instance (the end of the list).
  @retval EFI_INVALID_PARAMETER  An argument is NULL.
  @retval EFI_OUT_OF_RESOURCES   No pool for the copy.
**/
typedef EFI_STATUS(EFIAPI* EFI_BADGING_GET_IMAGE)(IN EFI_OEM_BADGING_PROTOCOL* This, IN OUT UINT32* Instance,
                                                  OUT EFI_BADGING_FORMAT* Format, OUT UINT8** ImageData,
                                                  OUT UINTN* ImageSize, OUT EFI_BADGING_DISPLAY_ATTRIBUTE* Attribute,
                                                  OUT UINTN* CoordinateX, OUT UINTN* CoordinateY);

struct EFI_OEM_BADGING_PROTOCOL {
  EFI_BADGING_GET_IMAGE GetImage;
};
