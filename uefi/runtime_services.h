// EFI_RUNTIME_SERVICES: time, variables, reset and capsules, members in
// the order of the UEFI specification (checked by the offsets at the end).
#pragma once

#include "uefi/uefi_base.h"

// Describes the table of firmware services that remain callable after boot services have ended.
// Callers reach each service through a fixed slot, so member order is part of the binary contract.
// Most services report an EFI_STATUS, and the variable calls use in-out sizes that let a caller
// ask for the needed buffer size first. An operating system moving to virtual addresses calls
// SetVirtualAddressMap, during which runtime drivers fix up their own pointers with
// ConvertPointer.
constexpr UINT64 EFI_RUNTIME_SERVICES_SIGNATURE = 0x56524553544e5552ULL;  // "RUNTSERV"

enum EFI_RESET_TYPE : UINT32 { EfiResetCold, EfiResetWarm, EfiResetShutdown, EfiResetPlatformSpecific };

struct EFI_CAPSULE_HEADER {
  EFI_GUID CapsuleGuid;
  // The payload starts this many bytes in, which may be more than sizeof(EFI_CAPSULE_HEADER), so
  // never assume the struct size.
  UINT32 HeaderSize;
  UINT32 Flags;
  // Includes the header: with HeaderSize 32 and a 4096-byte payload it is 4128.
  UINT32 CapsuleImageSize;
};

typedef EFI_STATUS(EFIAPI* EFI_GET_TIME)(OUT EFI_TIME* Time, OUT EFI_TIME_CAPABILITIES* Capabilities OPTIONAL);
typedef EFI_STATUS(EFIAPI* EFI_SET_TIME)(IN EFI_TIME* Time);
typedef EFI_STATUS(EFIAPI* EFI_GET_WAKEUP_TIME)(OUT BOOLEAN* Enabled, OUT BOOLEAN* Pending, OUT EFI_TIME* Time);
// Time may be NULL when Enable is FALSE, as disabling needs no date.
typedef EFI_STATUS(EFIAPI* EFI_SET_WAKEUP_TIME)(IN BOOLEAN Enable, IN EFI_TIME* Time OPTIONAL);
// Step through VirtualMap by DescriptorSize, not sizeof, because firmware may use larger
// descriptors.
typedef EFI_STATUS(EFIAPI* EFI_SET_VIRTUAL_ADDRESS_MAP)(IN UINTN MemoryMapSize, IN UINTN DescriptorSize,
                                                        IN UINT32 DescriptorVersion,
                                                        IN EFI_MEMORY_DESCRIPTOR* VirtualMap);
// Address points to the pointer to convert, which is rewritten in place.
typedef EFI_STATUS(EFIAPI* EFI_CONVERT_POINTER)(IN UINTN DebugDisposition, IN OUT VOID** Address);
// DataSize is the capacity on entry. If it is too small the call returns EFI_BUFFER_TOO_SMALL with
// the needed size in it, so callers usually call twice.
typedef EFI_STATUS(EFIAPI* EFI_GET_VARIABLE)(IN CHAR16* VariableName, IN EFI_GUID* VendorGuid,
                                             OUT UINT32* Attributes OPTIONAL, IN OUT UINTN* DataSize,
                                             OUT VOID* Data OPTIONAL);
// Start with an empty name, then pass back the name and GUID just returned, unchanged, until
// EFI_NOT_FOUND. VariableNameSize counts bytes, not characters.
typedef EFI_STATUS(EFIAPI* EFI_GET_NEXT_VARIABLE_NAME)(IN OUT UINTN* VariableNameSize, IN OUT CHAR16* VariableName,
                                                       IN OUT EFI_GUID* VendorGuid);
// A DataSize of zero deletes the variable, unless the append attribute is set.
typedef EFI_STATUS(EFIAPI* EFI_SET_VARIABLE)(IN CHAR16* VariableName, IN EFI_GUID* VendorGuid, IN UINT32 Attributes,
                                             IN UINTN DataSize, IN VOID* Data);
typedef EFI_STATUS(EFIAPI* EFI_GET_NEXT_HIGH_MONO_COUNT)(OUT UINT32* HighCount);
// Does not return to the caller, so finish any pending writes first.
typedef VOID(EFIAPI* EFI_RESET_SYSTEM)(IN EFI_RESET_TYPE ResetType, IN EFI_STATUS ResetStatus, IN UINTN DataSize,
                                       IN VOID* ResetData OPTIONAL);
// ScatterGatherList is a physical address, since the capsule may be read after a reset, when no
// virtual mapping survives.
typedef EFI_STATUS(EFIAPI* EFI_UPDATE_CAPSULE)(IN EFI_CAPSULE_HEADER** CapsuleHeaderArray, IN UINTN CapsuleCount,
                                               IN EFI_PHYSICAL_ADDRESS ScatterGatherList OPTIONAL);
typedef EFI_STATUS(EFIAPI* EFI_QUERY_CAPSULE_CAPABILITIES)(IN EFI_CAPSULE_HEADER** CapsuleHeaderArray,
                                                           IN UINTN CapsuleCount, OUT UINT64* MaximumCapsuleSize,
                                                           OUT EFI_RESET_TYPE* ResetType);
// The answers apply to the kind of storage that Attributes selects, not to all variables.
typedef EFI_STATUS(EFIAPI* EFI_QUERY_VARIABLE_INFO)(IN UINT32 Attributes, OUT UINT64* MaximumVariableStorageSize,
                                                    OUT UINT64* RemainingVariableStorageSize,
                                                    OUT UINT64* MaximumVariableSize);

struct EFI_RUNTIME_SERVICES {
  EFI_TABLE_HEADER Hdr;
  // Time
  EFI_GET_TIME GetTime;
  EFI_SET_TIME SetTime;
  EFI_GET_WAKEUP_TIME GetWakeupTime;
  EFI_SET_WAKEUP_TIME SetWakeupTime;
  // Virtual memory
  EFI_SET_VIRTUAL_ADDRESS_MAP SetVirtualAddressMap;
  EFI_CONVERT_POINTER ConvertPointer;
  // Variables
  EFI_GET_VARIABLE GetVariable;
  EFI_GET_NEXT_VARIABLE_NAME GetNextVariableName;
  EFI_SET_VARIABLE SetVariable;
  // Miscellaneous
  EFI_GET_NEXT_HIGH_MONO_COUNT GetNextHighMonotonicCount;
  EFI_RESET_SYSTEM ResetSystem;
  // Capsules
  EFI_UPDATE_CAPSULE UpdateCapsule;
  EFI_QUERY_CAPSULE_CAPABILITIES QueryCapsuleCapabilities;
  // Variable information
  EFI_QUERY_VARIABLE_INFO QueryVariableInfo;
};

static_assert(offsetof(EFI_RUNTIME_SERVICES, GetTime) == 0x18, "runtime services order");
// 0x18 of header plus six pointers: 0x18 + 6 * 8 = 0x48.
static_assert(offsetof(EFI_RUNTIME_SERVICES, GetVariable) == 0x48, "runtime services order");
static_assert(offsetof(EFI_RUNTIME_SERVICES, SetVariable) == 0x58, "runtime services order");
static_assert(offsetof(EFI_RUNTIME_SERVICES, ResetSystem) == 0x68, "runtime services order");
static_assert(offsetof(EFI_RUNTIME_SERVICES, QueryVariableInfo) == 0x80, "runtime services order");
// 0x18 + 14 * 8 = 0x88, so there is no padding and no extra member.
static_assert(sizeof(EFI_RUNTIME_SERVICES) == 0x88, "runtime services size");
