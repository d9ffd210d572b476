// An ACPI Table protocol for the tests of the boot-logo table: it keeps
// the bytes of every table installed through it, and can be told to fail.
#pragma once

#include <vector>

#include "uefi/protocol/acpi_table.h"
#include "uefi/boot_services.h"

namespace posttest {

// An ACPI Table protocol that keeps the installed tables' bytes.
struct RecordingAcpi {
  EFI_ACPI_TABLE_PROTOCOL Protocol = {};
  EFI_HANDLE Handle = nullptr;
  static inline std::vector<std::vector<UINT8>> Installed;
  static inline EFI_STATUS Result = EFI_SUCCESS;
  static EFI_STATUS EFIAPI Install(EFI_ACPI_TABLE_PROTOCOL*, VOID* Table, UINTN Size, UINTN* Key) {
    if (EFI_ERROR(Result)) return Result;
    Installed.emplace_back((UINT8*)Table, (UINT8*)Table + Size);
    *Key = 100 + Installed.size();
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Uninstall(EFI_ACPI_TABLE_PROTOCOL*, UINTN) { return EFI_SUCCESS; }
  explicit RecordingAcpi(EFI_BOOT_SERVICES* Bs) {
    Installed.clear();
    Result = EFI_SUCCESS;
    Protocol.InstallAcpiTable = Install;
    Protocol.UninstallAcpiTable = Uninstall;
    Bs->InstallProtocolInterface(&Handle, GuidPtr(gEfiAcpiTableProtocolGuid), EFI_NATIVE_INTERFACE, &Protocol);
  }
};

}  // namespace posttest
