// EFI_DRIVER_HEALTH_PROTOCOL: a driver reports the health of the controllers
// it manages, with messages and an optional repair or configuration form.
#pragma once

#include "uefi/uefi_base.h"
#include "uefi/hii/hii_types.h"

inline constexpr EFI_GUID gEfiDriverHealthProtocolGuid = {
    0x2A534210, 0x9280, 0x41D8, {0xAE, 0x79, 0xCA, 0xDA, 0x01, 0xA2, 0xB1, 0x27}};

enum EFI_DRIVER_HEALTH_STATUS : UINT32 {
  EfiDriverHealthStatusHealthy,
  EfiDriverHealthStatusRepairRequired,
  EfiDriverHealthStatusConfigurationRequired,
  EfiDriverHealthStatusFailed,
  EfiDriverHealthStatusReconnectRequired,
  EfiDriverHealthStatusRebootRequired
};

// One message; a list ends with an entry whose HiiHandle is NULL.
struct EFI_DRIVER_HEALTH_HII_MESSAGE {
  EFI_HII_HANDLE HiiHandle;
  EFI_STRING_ID StringId;
  UINT64 MessageCode;
};

struct EFI_DRIVER_HEALTH_PROTOCOL;

// Progress of a repair: Value out of Limit.
typedef EFI_STATUS(EFIAPI* EFI_DRIVER_HEALTH_REPAIR_NOTIFY)(IN UINTN Value, IN UINTN Limit);

// @retval EFI_SUCCESS            *HealthStatus (and the optional outputs) were returned
// @retval EFI_UNSUPPORTED        the driver does not manage the controller
// @retval EFI_INVALID_PARAMETER  HealthStatus is NULL
// @retval EFI_OUT_OF_RESOURCES   the message list could not be allocated
typedef EFI_STATUS(EFIAPI* EFI_DRIVER_HEALTH_GET_HEALTH_STATUS)(
    IN EFI_DRIVER_HEALTH_PROTOCOL* This, IN EFI_HANDLE ControllerHandle OPTIONAL,
    IN EFI_HANDLE ChildHandle OPTIONAL, OUT EFI_DRIVER_HEALTH_STATUS* HealthStatus,
    OUT EFI_DRIVER_HEALTH_HII_MESSAGE** MessageList OPTIONAL, OUT EFI_HII_HANDLE* FormHiiHandle OPTIONAL);
// @retval EFI_SUCCESS           the repair ran (check the status again)
// @retval EFI_UNSUPPORTED       the driver does not manage the controller
// @retval EFI_OUT_OF_RESOURCES  the repair could not run
typedef EFI_STATUS(EFIAPI* EFI_DRIVER_HEALTH_REPAIR)(IN EFI_DRIVER_HEALTH_PROTOCOL* This,
                                                     IN EFI_HANDLE ControllerHandle,
                                                     IN EFI_HANDLE ChildHandle OPTIONAL,
                                                     IN EFI_DRIVER_HEALTH_REPAIR_NOTIFY RepairNotify OPTIONAL);

struct EFI_DRIVER_HEALTH_PROTOCOL {
  EFI_DRIVER_HEALTH_GET_HEALTH_STATUS GetHealthStatus;
  EFI_DRIVER_HEALTH_REPAIR Repair;
};

static_assert(sizeof(EFI_DRIVER_HEALTH_HII_MESSAGE) == 24, "driver health message size");
static_assert(sizeof(EFI_DRIVER_HEALTH_PROTOCOL) == 16, "driver health size");
