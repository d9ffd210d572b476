// The variable record: one per variable store the engine reads and writes,
// with its vendor GUID, name, attributes, varstore id, flags and size.
#pragma once

#include "uefi/uefi_base.h"

// Variable flags.
constexpr UINT32 VARIABLE_FLAG_NOT_STORED = 0x2;     // never written to NVRAM
constexpr UINT32 VARIABLE_FLAG_MEMORY_ONLY = 0x4;    // held in memory only
constexpr UINT32 VARIABLE_FLAG_EFI_VARSTORE = 0x1000;  // GetVariable / SetVariable
constexpr UINT32 VARIABLE_FLAG_NAME_VALUE = 0x2000;  // name/value varstore
// None of the store bits: a buffer varstore, reached through HII
// configuration routing.

// Characters of the name field, its NUL included.
constexpr UINTN kVariableNameChars = 40;

#pragma pack(push, 1)
struct VARIABLE_RECORD {
  EFI_GUID VendorGuid;
  CHAR16 Name[kVariableNameChars];  // at most 39 characters and a NUL
  UINT32 Attributes;                // 0 means 7 (NV, BS, RT)
  UINT32 VarStoreId;
  UINT32 Flags;
  UINT16 VarStoreInfo;  // of the last question the parser bound to the store
  UINT16 Reserved1;
  UINT64 HiiHandle;  // the formset that owns the store; 0 = not bound yet
  UINT16 Size;
  UINT8 Reserved2[6];
};
#pragma pack(pop)
static_assert(sizeof(VARIABLE_RECORD) == 128, "VARIABLE_RECORD is 128 bytes");
static_assert(offsetof(VARIABLE_RECORD, Name) == 16, "name at 16");
static_assert(offsetof(VARIABLE_RECORD, Attributes) == 96, "attributes at 96");
static_assert(offsetof(VARIABLE_RECORD, VarStoreId) == 100, "varstore id at 100");
static_assert(offsetof(VARIABLE_RECORD, Flags) == 104, "flags at 104");
static_assert(offsetof(VARIABLE_RECORD, VarStoreInfo) == 108, "varstore info at 108");
static_assert(offsetof(VARIABLE_RECORD, HiiHandle) == 112, "handle at 112");
static_assert(offsetof(VARIABLE_RECORD, Size) == 120, "size at 120");
