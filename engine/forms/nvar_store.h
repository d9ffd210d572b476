// The reader of variable stores in the firmware's NVRAM record format (the
// "StdDefaults" and "MfgDefaults" images): record checks, the walk over the
// valid records, name and GUID matching, the update chains and a
// GetVariable-like lookup. Every record is checked against the store first.
#pragma once

#include "uefi/uefi_base.h"

// Record flags.
constexpr UINT8 NVAR_FLAG_ASCII_NAME = 0x02;
constexpr UINT8 NVAR_FLAG_GUID_INLINE = 0x04;
constexpr UINT8 NVAR_FLAG_DATA_ONLY = 0x08;
constexpr UINT8 NVAR_FLAG_EXTENDED = 0x10;
constexpr UINT8 NVAR_FLAG_VALID = 0x80;
constexpr UINT8 NVAR_EXT_FLAG_CHECKSUM = 0x01;

constexpr UINTN kNvarHeaderSize = 10;  // signature, size, next, flags
constexpr UINT32 kNvarChainEnd = 0xFFFFFF;

// One store: records from Base on, the GUID table at the end (index 0 in
// the last 16 bytes, growing downward).
struct NVAR_STORE {
  const UINT8* Base;
  UINTN Size;
  const UINT8* GuidTable;  // GUID index 0: Base + Size - 16
  const UINT8* End;        // end of the records
  const UINT8* Current;
};

// Opens Size bytes at Base with the walk at StartOffset (moved to the first
// acceptable record; with none, and an unacceptable start, the store is
// empty). A store too small for its GUID table is empty.
VOID NvarStoreOpen(NVAR_STORE* Store, const UINT8* Base, UINTN Size, UINTN StartOffset);
// True when the record's header, size, chain offset and checksum hold.
BOOLEAN NvarRecordIsValid(const UINT8* Record, const NVAR_STORE* Store);
// The first valid record that is not data-only, from the current one on.
const UINT8* NvarFirstRecord(const NVAR_STORE* Store);
// The next valid record that is not data-only after Record; null at the end.
const UINT8* NvarNextRecord(const UINT8* Record, const NVAR_STORE* Store);
// True when Record carries Guid and Name (an ASCII name compares byte by
// byte with the UTF-16 units); *NameSize is the stored name's bytes with
// its NUL.
BOOLEAN NvarRecordMatches(const UINT8* Record, const CHAR16* Name, const EFI_GUID* Guid, UINTN* NameSize,
                          const NVAR_STORE* Store);
// The first record of the walk that matches; null when none.
const UINT8* NvarFindVariable(const CHAR16* Name, const EFI_GUID* Guid, UINTN* NameSize, const NVAR_STORE* Store);
// The data of the last record of Record's update chain, with *DataSize;
// null when the data does not fit in the record.
const UINT8* NvarRecordData(const UINT8* Record, UINTN NameSize, UINTN* DataSize, const NVAR_STORE* Store);

// Looks a variable up in the store as GetVariable would (the attributes are
// not reported).
// @retval EFI_SUCCESS           *DataSize bytes copied to Data.
// @retval EFI_INVALID_PARAMETER Name, Guid, DataSize or Store null, or Data
//                               null with a non-zero *DataSize.
// @retval EFI_NOT_FOUND         No such variable (or its data is damaged).
// @retval EFI_BUFFER_TOO_SMALL  *DataSize is set to the size needed.
EFI_STATUS NvarStoreGetVariable(const CHAR16* Name, const EFI_GUID* Guid, UINT32* Attributes, UINTN* DataSize,
                                VOID* Data, const NVAR_STORE* Store);
