// The variable store records of the UEFI Platform Initialization layout:
// the store header that follows the firmware volume header of an NV data
// volume, and the per-variable records (authenticated and plain).
#pragma once

#include "uefi/uefi_base.h"

// File system GUID of a firmware volume holding non-volatile variables.
inline constexpr EFI_GUID gEfiSystemNvDataFvGuid = {
    0xFFF12B8D, 0x7696, 0x4C8B, {0xA9, 0x85, 0x27, 0x47, 0x07, 0x5B, 0x4F, 0x50}};
// Store signature: records are AUTHENTICATED_VARIABLE_HEADER.
inline constexpr EFI_GUID gEfiAuthenticatedVariableGuid = {
    0xAAF32C78, 0x947B, 0x439A, {0xA1, 0x80, 0x2E, 0x14, 0x4E, 0xC3, 0x77, 0x92}};
// Store signature: records are VARIABLE_HEADER.
inline constexpr EFI_GUID gEfiVariableGuid = {
    0xDDCF3616, 0x3275, 0x4164, {0x98, 0xB6, 0xFE, 0x85, 0x70, 0x7F, 0xFE, 0x7D}};

// VARIABLE_STORE_HEADER.Format and .State.
constexpr UINT8 VARIABLE_STORE_FORMATTED = 0x5A;
constexpr UINT8 VARIABLE_STORE_HEALTHY = 0xFE;

// Variable record StartId and State bits. A state bit is "set" by clearing
// it (flash programs 1 -> 0): a live record has State == VAR_ADDED; a record
// being replaced has VAR_IN_DELETED_TRANSITION cleared as well.
constexpr UINT16 VARIABLE_DATA = 0x55AA;
constexpr UINT8 VAR_IN_DELETED_TRANSITION = 0xFE;
constexpr UINT8 VAR_DELETED = 0xFD;
constexpr UINT8 VAR_HEADER_VALID_ONLY = 0x7F;
constexpr UINT8 VAR_ADDED = 0x3F;

// Records start on this alignment within the store.
constexpr UINT32 VARIABLE_HEADER_ALIGNMENT = 4;

#pragma pack(push, 1)
struct VARIABLE_STORE_HEADER {
  EFI_GUID Signature;
  UINT32 Size;  // of the store, this header included
  UINT8 Format;
  UINT8 State;
  UINT16 Reserved;
  UINT32 Reserved1;
};

struct VARIABLE_HEADER {
  UINT16 StartId;
  UINT8 State;
  UINT8 Reserved;
  UINT32 Attributes;
  UINT32 NameSize;  // bytes, terminating NUL included
  UINT32 DataSize;
  EFI_GUID VendorGuid;
};

struct AUTHENTICATED_VARIABLE_HEADER {
  UINT16 StartId;
  UINT8 State;
  UINT8 Reserved;
  UINT32 Attributes;
  UINT64 MonotonicCount;
  EFI_TIME TimeStamp;
  UINT32 PubKeyIndex;
  UINT32 NameSize;  // bytes, terminating NUL included
  UINT32 DataSize;
  EFI_GUID VendorGuid;
};
#pragma pack(pop)

static_assert(sizeof(VARIABLE_STORE_HEADER) == 28, "VARIABLE_STORE_HEADER size");
static_assert(sizeof(VARIABLE_HEADER) == 32, "VARIABLE_HEADER size");
static_assert(sizeof(AUTHENTICATED_VARIABLE_HEADER) == 60, "AUTHENTICATED_VARIABLE_HEADER size");
static_assert(offsetof(AUTHENTICATED_VARIABLE_HEADER, TimeStamp) == 16, "TimeStamp offset");
static_assert(offsetof(AUTHENTICATED_VARIABLE_HEADER, NameSize) == 36, "NameSize offset");
static_assert(offsetof(AUTHENTICATED_VARIABLE_HEADER, VendorGuid) == 44, "VendorGuid offset");
