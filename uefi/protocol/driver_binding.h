// EFI_DRIVER_BINDING_PROTOCOL: how a UEFI driver model driver tells the
// platform which controllers it manages (Supported), and starts and stops
// managing them. ConnectController and DisconnectController call these.
#pragma once

#include "uefi/uefi_base.h"
#include "uefi/protocol/device_path.h"

// Declares the table through which the platform offers a controller to a driver. Supported is
// asked first, Start follows if it succeeds, and Stop undoes Start.
inline constexpr EFI_GUID gEfiDriverBindingProtocolGuid = {
    0x18A031AB, 0xB443, 0x4D1A, {0xA5, 0xC0, 0x0C, 0x09, 0x26, 0x1E, 0x9F, 0x71}};

struct EFI_DRIVER_BINDING_PROTOCOL;

// A probe only: it must leave the controller as it found it, since it may be called many times
// without a Start.
typedef EFI_STATUS(EFIAPI* EFI_DRIVER_BINDING_SUPPORTED)(IN EFI_DRIVER_BINDING_PROTOCOL* This,
                                                         IN EFI_HANDLE ControllerHandle,
                                                         IN EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath OPTIONAL);
typedef EFI_STATUS(EFIAPI* EFI_DRIVER_BINDING_START)(IN EFI_DRIVER_BINDING_PROTOCOL* This,
                                                     IN EFI_HANDLE ControllerHandle,
                                                     IN EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath OPTIONAL);
// With NumberOfChildren 0 the driver lets go of the controller itself; otherwise only the children
// listed in ChildHandleBuffer are stopped.
typedef EFI_STATUS(EFIAPI* EFI_DRIVER_BINDING_STOP)(IN EFI_DRIVER_BINDING_PROTOCOL* This,
                                                    IN EFI_HANDLE ControllerHandle, IN UINTN NumberOfChildren,
                                                    IN EFI_HANDLE* ChildHandleBuffer OPTIONAL);

struct EFI_DRIVER_BINDING_PROTOCOL {
  EFI_DRIVER_BINDING_SUPPORTED Supported;
  EFI_DRIVER_BINDING_START Start;
  EFI_DRIVER_BINDING_STOP Stop;
  // Ranks drivers competing for one controller; higher versions are tried first.
  UINT32 Version;
  EFI_HANDLE ImageHandle;
  EFI_HANDLE DriverBindingHandle;
};
// Three 8-byte pointers put Version at 0x18. Four bytes of padding follow it, so ImageHandle
// starts at 0x20.
static_assert(offsetof(EFI_DRIVER_BINDING_PROTOCOL, Version) == 0x18, "driver binding layout");
static_assert(offsetof(EFI_DRIVER_BINDING_PROTOCOL, DriverBindingHandle) == 0x28, "driver binding layout");
static_assert(sizeof(EFI_DRIVER_BINDING_PROTOCOL) == 0x30, "driver binding size");
