// The formset-class record: one per formset the engine knows, giving its
// GUID with the class and subclass of its extension opcodes.
#pragma once

#include "uefi/uefi_base.h"

#pragma pack(push, 1)
struct FORMSET_CLASS_RECORD {
  EFI_GUID FormsetGuid;
  UINT16 Class;     // from the class extension opcode; 0 when none
  UINT16 Subclass;  // from the subclass extension opcode; 0 when none
};
#pragma pack(pop)
static_assert(sizeof(FORMSET_CLASS_RECORD) == 20, "FORMSET_CLASS_RECORD is 20 bytes");
static_assert(offsetof(FORMSET_CLASS_RECORD, Class) == 16, "class at 16");
static_assert(offsetof(FORMSET_CLASS_RECORD, Subclass) == 18, "subclass at 18");

// A copy of a class record's GUID. The records are packed and may lie at
// any offset of a database, so their GUID is copied byte by byte rather
// than read or referred to in place.
inline EFI_GUID ClassRecordGuid(const FORMSET_CLASS_RECORD* Record) {
  EFI_GUID Guid;
  __builtin_memcpy(&Guid, reinterpret_cast<const UINT8*>(Record) + offsetof(FORMSET_CLASS_RECORD, FormsetGuid),
                   sizeof Guid);
  return Guid;
}
