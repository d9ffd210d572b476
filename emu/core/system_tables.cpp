// The system, boot services, runtime services and configuration tables:
// see system_tables.h. The runtime services start as EFI_UNSUPPORTED
// stand-ins (ResetSystem ends the boot) until the runtime module fills them.
#include "emu/core/system_tables.h"

#include <cstring>
#include <vector>

#include "emu/core/core.h"
#include "emu/core/crc32.h"

namespace emu {

namespace {

// Builds the UEFI system table and the two services tables it points at, and keeps their header
// CRCs and the configuration table consistent. The constructor links the tables by address, gives
// the runtime services their default functions and computes the CRCs. The boot services get only a
// header here, so code that later sets function pointers in either services table must call
// UpdateCrcs afterwards. InstallConfigurationTable edits Config_, then publishes its address and
// count in the system table again.
const char16_t kFirmwareVendor[] = u"Velk Emulated Platform";

EFI_STATUS EFIAPI RtGetTime(EFI_TIME*, EFI_TIME_CAPABILITIES*) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtSetTime(EFI_TIME*) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtGetWakeupTime(BOOLEAN*, BOOLEAN*, EFI_TIME*) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtSetWakeupTime(BOOLEAN, EFI_TIME*) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtSetVirtualAddressMap(UINTN, UINTN, UINT32, EFI_MEMORY_DESCRIPTOR*) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtConvertPointer(UINTN, VOID**) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtGetVariable(CHAR16*, EFI_GUID*, UINT32*, UINTN*, VOID*) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtGetNextVariableName(UINTN*, CHAR16*, EFI_GUID*) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtSetVariable(CHAR16*, EFI_GUID*, UINT32, UINTN, VOID*) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtGetNextHighMonotonicCount(UINT32*) { return EFI_UNSUPPORTED; }
// Only the reset type is passed on; status and data are dropped. EndBoot may leave by longjmp, so
// the destructors of frames in between may not run.
VOID EFIAPI RtResetSystem(EFI_RESET_TYPE type, EFI_STATUS, UINTN, VOID*) {
  CurrentCore().EndBoot(BootEnd{BootEndReason::Reset, type, ""});
}
EFI_STATUS EFIAPI RtUpdateCapsule(EFI_CAPSULE_HEADER**, UINTN, EFI_PHYSICAL_ADDRESS) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI RtQueryCapsuleCapabilities(EFI_CAPSULE_HEADER**, UINTN, UINT64*, EFI_RESET_TYPE*) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI RtQueryVariableInfo(UINT32, UINT64*, UINT64*, UINT64*) { return EFI_UNSUPPORTED; }

// Leaves the CRC unset: it covers the pointers stored here, so UpdateCrcs has to run afterwards.
void FillDefaultRuntimeServices(EFI_RUNTIME_SERVICES* rt) {
  rt->Hdr.Signature = EFI_RUNTIME_SERVICES_SIGNATURE;
  rt->Hdr.Revision = EFI_SPECIFICATION_VERSION;
  rt->Hdr.HeaderSize = sizeof(EFI_RUNTIME_SERVICES);
  rt->GetTime = RtGetTime;
  rt->SetTime = RtSetTime;
  rt->GetWakeupTime = RtGetWakeupTime;
  rt->SetWakeupTime = RtSetWakeupTime;
  rt->SetVirtualAddressMap = RtSetVirtualAddressMap;
  rt->ConvertPointer = RtConvertPointer;
  rt->GetVariable = RtGetVariable;
  rt->GetNextVariableName = RtGetNextVariableName;
  rt->SetVariable = RtSetVariable;
  rt->GetNextHighMonotonicCount = RtGetNextHighMonotonicCount;
  rt->ResetSystem = RtResetSystem;
  rt->UpdateCapsule = RtUpdateCapsule;
  rt->QueryCapsuleCapabilities = RtQueryCapsuleCapabilities;
  rt->QueryVariableInfo = RtQueryVariableInfo;
}

}  // namespace

// Works on a copy, so the live table keeps its CRC field during the calculation. HeaderSize must
// be set first and reach past the CRC32 field, because it decides how many bytes are read.
UINT32 TableHeaderCrc(const EFI_TABLE_HEADER* header) {
  std::vector<uint8_t> copy(header->HeaderSize);
  memcpy(copy.data(), header, header->HeaderSize);
  memset(copy.data() + offsetof(EFI_TABLE_HEADER, CRC32), 0, sizeof(UINT32));
  return Crc32(copy.data(), copy.size());
}

SystemTables::SystemTables() {
  // The name has 22 characters, so with its terminator it fills 23 of the 32 units.
  static_assert(sizeof kFirmwareVendor <= sizeof Vendor_, "vendor name fits");
  memcpy(Vendor_, kFirmwareVendor, sizeof kFirmwareVendor);
  System_.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  System_.Hdr.Revision = EFI_SPECIFICATION_VERSION;
  System_.Hdr.HeaderSize = sizeof(EFI_SYSTEM_TABLE);
  System_.FirmwareVendor = Vendor_;
  System_.FirmwareRevision = kFirmwareRevision;
  // These addresses lie inside this object; a copied SystemTables would still point at the first
  // one, hence the deleted copy operations.
  System_.BootServices = &Boot_;
  System_.RuntimeServices = &Runtime_;
  Boot_.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  Boot_.Hdr.Revision = EFI_SPECIFICATION_VERSION;
  Boot_.Hdr.HeaderSize = sizeof(EFI_BOOT_SERVICES);
  FillDefaultRuntimeServices(&Runtime_);
  UpdateCrcs();
}

EFI_STATUS SystemTables::InstallConfigurationTable(const EFI_GUID* guid, VOID* table) {
  if (!guid) return EFI_INVALID_PARAMETER;
  // Ends equal to Config_.size() when no entry has this GUID; each branch below relies on that.
  size_t i = 0;
  while (i < Config_.size() && Config_[i].VendorGuid != *guid) ++i;
  if (!table) {
    if (i == Config_.size()) return EFI_NOT_FOUND;
    Config_.erase(Config_.begin() + (ptrdiff_t)i);
  } else if (i < Config_.size()) {
    Config_[i].VendorTable = table;
  } else {
    Config_.push_back(EFI_CONFIGURATION_TABLE{*guid, table});
  }
  // Adding an entry can move the vector's storage, so the pointer is published again after every
  // change, and one read earlier may be stale.
  System_.NumberOfTableEntries = Config_.size();
  System_.ConfigurationTable = Config_.empty() ? nullptr : Config_.data();
  UpdateCrcs();
  return EFI_SUCCESS;
}

// Null means the GUID is absent, since InstallConfigurationTable never stores a null table.
VOID* SystemTables::FindConfigurationTable(const EFI_GUID& guid) const {
  for (const EFI_CONFIGURATION_TABLE& entry : Config_)
    if (entry.VendorGuid == guid) return entry.VendorTable;
  return nullptr;
}

// The system table's CRC covers the pointers to the other two tables, not their contents, so the
// order is free.
void SystemTables::UpdateCrcs() {
  Boot_.Hdr.CRC32 = TableHeaderCrc(&Boot_.Hdr);
  Runtime_.Hdr.CRC32 = TableHeaderCrc(&Runtime_.Hdr);
  System_.Hdr.CRC32 = TableHeaderCrc(&System_.Hdr);
}

}  // namespace emu
