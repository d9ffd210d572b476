// The NVRAM record reader: acceptance of one record, the walk, matching,
// update chains and the lookup of one variable.
#include "engine/forms/nvar_store.h"

#include "engine/core/pool_memory.h"

namespace {

// Finds a variable in a read-only image of variable-length records and copies out its newest
// value. NvarStoreOpen sets the bounds and the starting record, which the other functions rely on,
// so it has to run first. A lookup steps from record to record by size, compares GUID and name on
// live records, then follows the match's chain offsets to the last valid record and takes the data
// there. NvarRecordIsValid stands before the field reads of matching and data access, because its
// checks are what keep those reads inside the image.
constexpr UINT16 kNvarFreeSize = 0xFFFF;

// Joins single bytes, low byte first, so records may start at odd addresses: bytes 34 12 give
// 0x1234.
UINT16 Read16(const UINT8* P) { return static_cast<UINT16>(P[0] | (P[1] << 8)); }
UINT32 Read24(const UINT8* P) { return P[0] | (P[1] << 8) | (static_cast<UINT32>(P[2]) << 16); }

// Has to hold before any header field is read. The pointer is compared with End before the
// subtraction, so the difference cannot be negative when it is cast to UINTN.
BOOLEAN HeaderFits(const UINT8* Record, const NVAR_STORE* Store) {
  return Record != nullptr && Record >= Store->Base && Record < Store->End &&
         static_cast<UINTN>(Store->End - Record) >= kNvarHeaderSize;
}

BOOLEAN HasSignature(const UINT8* Record) {
  return Record[0] == 'N' && Record[1] == 'V' && Record[2] == 'A' && Record[3] == 'R';
}

UINT16 RecordSize(const UINT8* Record) { return Read16(Record + 4); }
UINT8 RecordFlags(const UINT8* Record) { return Record[9]; }

// Bytes of the extended area at the record's end (0 without one). A size
// that cannot hold its own length word or runs into the header gives
// all ones, which no check accepts.
UINTN ExtendedSize(const UINT8* Record) {
  // The caller must already know that the size exceeds the header and fits the store, since the
  // length word is read from the record's last two bytes. In a record of 20 bytes a length of 2 to
  // 10 is accepted and 11 is not.
  if ((RecordFlags(Record) & NVAR_FLAG_EXTENDED) == 0) return 0;
  UINTN Size = RecordSize(Record);
  UINTN Ext = Read16(Record + Size - 2);
  if (Ext < 2 || Ext > Size - kNvarHeaderSize) return static_cast<UINTN>(-1);
  return Ext;
}

// Adds the size, the flags and everything after the header, and the total must be 0 modulo 256.
// The signature and the chain offset stay out of the sum, so linking an update to a record does
// not break its checksum.
BOOLEAN ChecksumHolds(const UINT8* Record) {
  UINTN Size = RecordSize(Record);
  UINT8 Sum = static_cast<UINT8>(Record[4] + Record[5] + Record[9]);
  for (UINTN I = kNvarHeaderSize; I < Size; I++) Sum = static_cast<UINT8>(Sum + Record[I]);
  return Sum == 0;
}

BOOLEAN IsLiveRecord(const UINT8* Record, const NVAR_STORE* Store) {
  return NvarRecordIsValid(Record, Store) && (RecordFlags(Record) & NVAR_FLAG_VALID) != 0 &&
         (RecordFlags(Record) & NVAR_FLAG_DATA_ONLY) == 0;
}

// The record after P by its size; null when the size ends the walk.
const UINT8* Step(const UINT8* P, const NVAR_STORE* Store) {
  // The signature is not looked at here, so a record with a damaged signature but a usable size is
  // stepped over and the walk goes on behind it.
  if (!HeaderFits(P, Store)) return nullptr;
  UINT16 Size = RecordSize(P);
  // A size of 0 would keep the walk on the same record forever.
  if (Size == kNvarFreeSize || Size <= kNvarHeaderSize) return nullptr;
  if (Size > static_cast<UINTN>(Store->End - P)) return nullptr;
  return P + Size;
}

const UINT8* RecordGuid(const UINT8* Record, const NVAR_STORE* Store) {
  if (RecordFlags(Record) & NVAR_FLAG_GUID_INLINE) return Record + kNvarHeaderSize;
  UINTN Index = Record[kNvarHeaderSize];
  // The table grows down from GuidTable, so index 2 lies 32 bytes below it. An index that would
  // reach below Base is refused.
  if (Store->GuidTable == nullptr || 16 * Index > static_cast<UINTN>(Store->GuidTable - Store->Base)) return nullptr;
  return Store->GuidTable - 16 * Index;
}

}  // namespace

VOID NvarStoreOpen(NVAR_STORE* Store, const UINT8* Base, UINTN Size, UINTN StartOffset) {
  if (Store == nullptr) return;
  Store->Base = Base;
  Store->Size = Size;
  // Size is compared with 16 before 16 is subtracted, which keeps the unsigned difference from
  // wrapping.
  if (Base == nullptr || Size < 16 || StartOffset > Size - 16) {
    Store->GuidTable = nullptr;
    Store->End = Store->Current = Base;
    return;
  }
  Store->GuidTable = Base + Size - 16;
  Store->End = Base + Size;
  Store->Current = Base + StartOffset;
  // Base, End and Current must be set by now, because the search reads all three.
  const UINT8* First = NvarFirstRecord(Store);
  if (First != nullptr) {
    Store->Current = First;
  } else if (!NvarRecordIsValid(Store->Current, Store)) {
    // With End equal to Current no header fits any more, so every later walk ends at once.
    Store->End = Store->Current;
  }
}

BOOLEAN NvarRecordIsValid(const UINT8* Record, const NVAR_STORE* Store) {
  if (Store == nullptr || !HeaderFits(Record, Store) || !HasSignature(Record)) return FALSE;
  UINT8 Flags = RecordFlags(Record);
  UINT16 Size = RecordSize(Record);
  if (Flags == 0xFF || Size == kNvarFreeSize || Size <= kNvarHeaderSize) return FALSE;
  UINTN Room = static_cast<UINTN>(Store->End - Record);
  if (Size > Room) return FALSE;
  UINT32 Next = Read24(Record + 6);
  // The offset counts from this record's start and must lead past it but stay inside the store.
  // With a size of 20 and 100 bytes of room, 20 to 99 are accepted.
  if (Next != kNvarChainEnd && (Next < Size || Next >= Room)) return FALSE;
  UINTN Ext = ExtendedSize(Record);
  if (Ext == static_cast<UINTN>(-1)) return FALSE;
  // The first byte of the extended area holds its flags. The sum is checked only for records
  // marked valid that ask for it.
  if ((Flags & NVAR_FLAG_VALID) && Ext != 0 && (Record[Size - Ext] & NVAR_EXT_FLAG_CHECKSUM)) {
    return ChecksumHolds(Record);
  }
  return TRUE;
}

const UINT8* NvarFirstRecord(const NVAR_STORE* Store) {
  if (Store == nullptr) return nullptr;
  // The current record is tested on its own, since NvarNextRecord begins with the one after it.
  if (IsLiveRecord(Store->Current, Store)) return Store->Current;
  return NvarNextRecord(Store->Current, Store);
}

const UINT8* NvarNextRecord(const UINT8* Record, const NVAR_STORE* Store) {
  if (Store == nullptr) return nullptr;
  for (const UINT8* P = Step(Record, Store); HeaderFits(P, Store); P = Step(P, Store)) {
    if (IsLiveRecord(P, Store)) return P;
  }
  return nullptr;
}

BOOLEAN NvarRecordMatches(const UINT8* Record, const CHAR16* Name, const EFI_GUID* Guid, UINTN* NameSize,
                          const NVAR_STORE* Store) {
  if (Name == nullptr || Guid == nullptr || !NvarRecordIsValid(Record, Store)) return FALSE;
  UINT8 Flags = RecordFlags(Record);
  if (Flags & NVAR_FLAG_DATA_ONLY) return FALSE;
  // The name starts at byte 26 after an inline GUID and at byte 11 after a one-byte index.
  UINTN At = kNvarHeaderSize + ((Flags & NVAR_FLAG_GUID_INLINE) ? 16 : 1);
  UINTN Limit = RecordSize(Record) - ExtendedSize(Record);
  if (At > Limit) return FALSE;  // the GUID runs out of the record
  const UINT8* StoredGuid = RecordGuid(Record, Store);
  if (StoredGuid == nullptr || MemCompare(StoredGuid, Guid, sizeof(EFI_GUID)) != 0) return FALSE;
  UINTN Unit = (Flags & NVAR_FLAG_ASCII_NAME) ? 1 : 2;
  for (UINTN I = 0;; I++) {
    if (At + Unit * (I + 1) > Limit) return FALSE;  // the name runs out of the record
    const UINT8* C = Record + At + Unit * I;
    CHAR16 Stored = Unit == 1 ? C[0] : Read16(C);
    if (Stored != Name[I]) return FALSE;
    // The units are already equal here, so a stored NUL means both names end together. Looking for
    // "Alph" in "Alpha" fails earlier, at the fifth unit. A UTF-16 "Two" gives a NameSize of 8.
    if (Stored == 0) {
      if (NameSize != nullptr) *NameSize = Unit * (I + 1);
      return TRUE;
    }
  }
}

const UINT8* NvarFindVariable(const CHAR16* Name, const EFI_GUID* Guid, UINTN* NameSize, const NVAR_STORE* Store) {
  for (const UINT8* R = NvarFirstRecord(Store); R != nullptr; R = NvarNextRecord(R, Store)) {
    if (NvarRecordMatches(R, Name, Guid, NameSize, Store)) return R;
  }
  return nullptr;
}

const UINT8* NvarRecordData(const UINT8* Record, UINTN NameSize, UINTN* DataSize, const NVAR_STORE* Store) {
  if (DataSize == nullptr || !NvarRecordIsValid(Record, Store)) return nullptr;
  const UINT8* Last = Record;
  // Each chain offset is at least the record's size, so the walk only moves on.
  for (UINT32 Next = Read24(Last + 6); Next != kNvarChainEnd; Next = Read24(Last + 6)) {
    // A bad link ends the chain, and the value of the last good record is returned.
    if (!NvarRecordIsValid(Last + Next, Store)) break;
    Last += Next;
  }
  // The layout is that of the last record, not of the one matched: data-only records carry no GUID
  // or name, so their data begins right after the header.
  UINT8 Flags = RecordFlags(Last);
  UINTN Start = (Flags & NVAR_FLAG_DATA_ONLY) ? kNvarHeaderSize
                                               : kNvarHeaderSize + ((Flags & NVAR_FLAG_GUID_INLINE) ? 16 : 1) + NameSize;
  UINTN Limit = RecordSize(Last) - ExtendedSize(Last);
  if (Start > Limit) return nullptr;
  *DataSize = Limit - Start;
  return Last + Start;
}

EFI_STATUS NvarStoreGetVariable(const CHAR16* Name, const EFI_GUID* Guid, UINT32* Attributes, UINTN* DataSize,
                                VOID* Data, const NVAR_STORE* Store) {
  (VOID) Attributes;
  if (Name == nullptr || Guid == nullptr || DataSize == nullptr || Store == nullptr) return EFI_INVALID_PARAMETER;
  // A null Data with a size of 0 is let through, so a caller can ask for the size first.
  if (Data == nullptr && *DataSize != 0) return EFI_INVALID_PARAMETER;
  UINTN NameSize = 0;
  const UINT8* Record = NvarFindVariable(Name, Guid, &NameSize, Store);
  UINTN Size = 0;
  const UINT8* Value = Record == nullptr ? nullptr : NvarRecordData(Record, NameSize, &Size, Store);
  if (Value == nullptr) return EFI_NOT_FOUND;
  if (*DataSize < Size) {
    *DataSize = Size;
    return EFI_BUFFER_TOO_SMALL;
  }
  MemCopy(Data, Value, Size);
  *DataSize = Size;
  return EFI_SUCCESS;
}
