// The system table, the boot and runtime services tables it points at, and
// the configuration table: entries added, replaced and deleted by GUID, and
// the header CRCs recomputed whenever a table changes.
#pragma once

#include <vector>

#include "uefi/system_table.h"

namespace emu {

class SystemTables {
 public:
  static constexpr UINT32 kFirmwareRevision = 0x00010000;

  SystemTables();
  SystemTables(const SystemTables&) = delete;
  SystemTables& operator=(const SystemTables&) = delete;

  EFI_SYSTEM_TABLE* System() { return &System_; }
  EFI_BOOT_SERVICES* Boot() { return &Boot_; }
  EFI_RUNTIME_SERVICES* Runtime() { return &Runtime_; }

  /// Adds, replaces (same GUID) or with Table NULL deletes an entry.
  /// @retval EFI_INVALID_PARAMETER  Guid is NULL.
  /// @retval EFI_NOT_FOUND          Delete of a GUID not in the table.
  EFI_STATUS InstallConfigurationTable(const EFI_GUID* guid, VOID* table);
  VOID* FindConfigurationTable(const EFI_GUID& guid) const;
  void UpdateCrcs();

 private:
  EFI_SYSTEM_TABLE System_{};
  EFI_BOOT_SERVICES Boot_{};
  EFI_RUNTIME_SERVICES Runtime_{};
  CHAR16 Vendor_[32] = {};
  std::vector<EFI_CONFIGURATION_TABLE> Config_;
};

// Header CRC of a table: the CRC-32 of HeaderSize bytes with the CRC field zero.
UINT32 TableHeaderCrc(const EFI_TABLE_HEADER* header);

}  // namespace emu
