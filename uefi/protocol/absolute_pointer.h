// EFI_ABSOLUTE_POINTER_PROTOCOL: a touch screen or tablet reporting
// absolute coordinates and active buttons.
#pragma once

#include "uefi/uefi_base.h"

// Defines the binary interface to such a device: Mode gives the range of each axis, WaitForInput
// can be waited on for input, and GetState fills the caller's record with coordinates to be read
// against those ranges.
inline constexpr EFI_GUID gEfiAbsolutePointerProtocolGuid = {
    0x8D59D32B, 0xC655, 0x4AE9, {0x9B, 0x15, 0xF2, 0x59, 0x04, 0x99, 0x2A, 0x43}};

// An axis whose minimum and maximum are both 0 is not supported by the device.
struct EFI_ABSOLUTE_POINTER_MODE {
  UINT64 AbsoluteMinX;
  UINT64 AbsoluteMinY;
  UINT64 AbsoluteMinZ;
  UINT64 AbsoluteMaxX;
  UINT64 AbsoluteMaxY;
  UINT64 AbsoluteMaxZ;
  UINT32 Attributes;
};

// Attributes.
constexpr UINT32 EFI_ABSP_SupportsAltActive = 0x00000001;
constexpr UINT32 EFI_ABSP_SupportsPressureAsZ = 0x00000002;

struct EFI_ABSOLUTE_POINTER_STATE {
  UINT64 CurrentX;
  UINT64 CurrentY;
  UINT64 CurrentZ;
  UINT32 ActiveButtons;
};

// ActiveButtons bits.
constexpr UINT32 EFI_ABSP_TouchActive = 0x00000001;
constexpr UINT32 EFI_ABS_AltActive = 0x00000002;

// Declared early because the function types below take a pointer to the struct that holds them.
struct EFI_ABSOLUTE_POINTER_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_ABSOLUTE_POINTER_RESET)(IN EFI_ABSOLUTE_POINTER_PROTOCOL* This,
                                                       IN BOOLEAN ExtendedVerification);
typedef EFI_STATUS(EFIAPI* EFI_ABSOLUTE_POINTER_GET_STATE)(IN EFI_ABSOLUTE_POINTER_PROTOCOL* This,
                                                           OUT EFI_ABSOLUTE_POINTER_STATE* State);

struct EFI_ABSOLUTE_POINTER_PROTOCOL {
  EFI_ABSOLUTE_POINTER_RESET Reset;
  EFI_ABSOLUTE_POINTER_GET_STATE GetState;
  EFI_EVENT WaitForInput;
  EFI_ABSOLUTE_POINTER_MODE* Mode;
};

// Six UINT64s and a UINT32 take 52 bytes; 8-byte alignment pads them to 56.
static_assert(sizeof(EFI_ABSOLUTE_POINTER_MODE) == 56, "absolute pointer mode size");
static_assert(offsetof(EFI_ABSOLUTE_POINTER_STATE, ActiveButtons) == 24, "absolute pointer state order");
// Three 8-byte pointers precede Mode, so this holds only in 64-bit builds.
static_assert(offsetof(EFI_ABSOLUTE_POINTER_PROTOCOL, Mode) == 24, "protocol order");
