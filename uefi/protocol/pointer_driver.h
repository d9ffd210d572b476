// POINTER_DRIVER_PROTOCOL: the platform's pointing-device driver as the
// graphical setup reads it: an absolute position in screen pixels and one
// button code per read, plus a service the GUI main loop calls once per
// pass. Twenty-one function pointers; entries 3 to 19 are reserved.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gPointerDriverProtocolGuid = {
    0xC7A7030C, 0xC3D8, 0x45EE, {0xBE, 0xD9, 0x5D, 0x9E, 0x76, 0x76, 0x29, 0x53}};

// Button codes of GetButtonCode. At most one is reported per read; any
// other value means no button.
enum : UINT32 {
  kPointerButtonNone = 0,
  kPointerButtonRight = 1,
  kPointerButtonThird = 4,
  kPointerButtonLeft = 6,
  kPointerButtonWheelUp = 7,
  kPointerButtonWheelDown = 10,
};

constexpr UINTN kPointerDriverReservedEntries = 17;

struct POINTER_DRIVER_PROTOCOL;

/**
  Forgets pending wheel movement; position and buttons stay as the device has them.

  @retval EFI_SUCCESS            The driver state was reset.
  @retval EFI_INVALID_PARAMETER  This is NULL.
**/
typedef EFI_STATUS(EFIAPI* POINTER_DRIVER_RESET)(IN POINTER_DRIVER_PROTOCOL* This);

/**
  Reads the pointer position in screen pixels (0,0 top left).

  @retval EFI_SUCCESS            *X and *Y hold the position.
  @retval EFI_INVALID_PARAMETER  This, X or Y is NULL.
  @retval EFI_DEVICE_ERROR       The device cannot be read.
**/
typedef EFI_STATUS(EFIAPI* POINTER_DRIVER_GET_POSITION)(IN POINTER_DRIVER_PROTOCOL* This, OUT UINT32* X,
                                                        OUT UINT32* Y);

/**
  Reads one button code: left, right or third button held, or one wheel
  notch (a notch is reported by one read only, and a read that reports a
  notch is followed by one that reports the buttons again).

  @retval EFI_SUCCESS            *Code holds a kPointerButton value.
  @retval EFI_INVALID_PARAMETER  This or Code is NULL.
  @retval EFI_DEVICE_ERROR       The device cannot be read.
**/
typedef EFI_STATUS(EFIAPI* POINTER_DRIVER_GET_BUTTON_CODE)(IN POINTER_DRIVER_PROTOCOL* This, OUT UINT32* Code);

/**
  A reserved entry.

  @retval EFI_UNSUPPORTED  Always.
**/
typedef EFI_STATUS(EFIAPI* POINTER_DRIVER_RESERVED)(IN POINTER_DRIVER_PROTOCOL* This);

/**
  Called by the GUI main loop once per pass (never by a modal loop): the
  driver may do its periodic work here. The caller ignores the result.

  @retval EFI_SUCCESS            The pass was taken.
  @retval EFI_INVALID_PARAMETER  This is NULL.
**/
typedef EFI_STATUS(EFIAPI* POINTER_DRIVER_PASS_NOTIFY)(IN POINTER_DRIVER_PROTOCOL* This);

struct POINTER_DRIVER_PROTOCOL {
  POINTER_DRIVER_RESET Reset;
  POINTER_DRIVER_GET_POSITION GetPosition;
  POINTER_DRIVER_GET_BUTTON_CODE GetButtonCode;
  POINTER_DRIVER_RESERVED Reserved[kPointerDriverReservedEntries];
  POINTER_DRIVER_PASS_NOTIFY PassNotify;
};

static_assert(offsetof(POINTER_DRIVER_PROTOCOL, GetButtonCode) == 16, "pointer driver order");
static_assert(offsetof(POINTER_DRIVER_PROTOCOL, PassNotify) == 160, "the main loop's entry is the 21st");
static_assert(sizeof(POINTER_DRIVER_PROTOCOL) == 168, "twenty-one entries");
