// EFI_SERVICE_BINDING_PROTOCOL: the shape every service binding shares
// (each network or service stack publishes it under its own GUID).
#pragma once

#include "uefi/uefi_base.h"

struct EFI_SERVICE_BINDING_PROTOCOL;

// @retval EFI_SUCCESS            a child was created (on *ChildHandle, or a new handle)
// @retval EFI_INVALID_PARAMETER  ChildHandle is NULL
// @retval EFI_OUT_OF_RESOURCES   the child could not be created
typedef EFI_STATUS(EFIAPI* EFI_SERVICE_BINDING_CREATE_CHILD)(IN EFI_SERVICE_BINDING_PROTOCOL* This,
                                                             IN OUT EFI_HANDLE* ChildHandle);
// @retval EFI_SUCCESS            the child was destroyed
// @retval EFI_UNSUPPORTED        ChildHandle is not a child of this service
// @retval EFI_INVALID_PARAMETER  ChildHandle is NULL
// @retval EFI_ACCESS_DENIED      the child is in use
typedef EFI_STATUS(EFIAPI* EFI_SERVICE_BINDING_DESTROY_CHILD)(IN EFI_SERVICE_BINDING_PROTOCOL* This,
                                                              IN EFI_HANDLE ChildHandle);

struct EFI_SERVICE_BINDING_PROTOCOL {
  EFI_SERVICE_BINDING_CREATE_CHILD CreateChild;
  EFI_SERVICE_BINDING_DESTROY_CHILD DestroyChild;
};

static_assert(sizeof(EFI_SERVICE_BINDING_PROTOCOL) == 16, "service binding size");
