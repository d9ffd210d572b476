// Varstores of the formset being parsed: finding or creating the variable
// record of a VARSTORE, VARSTORE_NAME_VALUE or VARSTORE_EFI, the bindings
// of varstore ids to variable indices, and a question's store lookup.
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/ifr_parse_state.h"
#include "engine/forms/ifr_walk.h"
#include "engine/forms/setup_tables.h"
#include "engine/forms/variable_store.h"

namespace {

// Turns the varstore opcodes of a formset into variable records and lets its questions find them
// again. VarstoreRegister decodes a store, reuses a matching record or appends one, and binds the
// store id to the record's index in the shared gIfrParse state. VarstoreLookup later follows that
// binding, so a store has to be registered before its questions are looked up, under the same
// HiiHandle. For name/value stores the lookup also creates records, one for each name.
// VarstoreBindingsFree drops the bindings and leaves the records alone.
VARIABLE_RECORD* VariableAt(UINTN Index) {
  if (Index >= SetupTableListCount(gVariableList)) return nullptr;
  UINT32 Offset;
  // The list holds a 4-byte count and then 4-byte offsets, so index 3 is read at byte 16. The
  // offset counts from the base of gVariableBlock, not from the list.
  MemCopy(&Offset, gVariableList.Base + 4 + 4 * Index, sizeof Offset);
  // Comparing Offset with Used first keeps the subtraction from wrapping: with Used 100 and Offset
  // 120 it would give a huge remainder and let the record through.
  if (Offset > gVariableBlock.Used || gVariableBlock.Used - Offset < sizeof(VARIABLE_RECORD)) return nullptr;
  return reinterpret_cast<VARIABLE_RECORD*>(gVariableBlock.Base + Offset);
}

// Widens the ASCII name at Op + Offset (up to the opcode's end or its NUL)
// into Name, at most 39 characters.
VOID WidenName(const UINT8* Op, UINTN Offset, CHAR16* Name) {
  MemZero(Name, kVariableNameChars * sizeof(CHAR16));
  UINTN Length = IfrOpLength(Op);
  // I + 1 leaves the last element at the zero set above, so a name cut short still ends in NUL.
  for (UINTN I = 0; I + 1 < kVariableNameChars && Offset + I < Length && Op[Offset + I] != 0; I++) {
    Name[I] = Op[Offset + I];
  }
}

BOOLEAN NamesEqual(const CHAR16* A, const CHAR16* B) {
  for (UINTN I = 0; I < kVariableNameChars; I++) {
    if (A[I] != B[I]) return FALSE;
    if (A[I] == 0) return TRUE;
  }
  // Two names that fill the whole array without a NUL and agree throughout count as equal.
  return TRUE;
}

// A null Text gives an empty name.
VOID CopyName(CHAR16* Name, const CHAR16* Text) {
  MemZero(Name, kVariableNameChars * sizeof(CHAR16));
  for (UINTN I = 0; Text != nullptr && I + 1 < kVariableNameChars && Text[I] != 0; I++) Name[I] = Text[I];
}

EFI_STATUS AddBinding(UINT32 VarStoreId, UINTN Index) {
  IFR_PARSE_STATE& S = gIfrParse;
  // Room grows 16 bindings at a time, and the pointer and capacity change only once the allocation
  // has succeeded.
  if (S.BindingCount == S.BindingCapacity) {
    UINTN Capacity = S.BindingCapacity + 16;
    VOID* Bigger = ReallocateCopy(S.Bindings, S.BindingCapacity * sizeof(VARSTORE_BINDING),
                                  Capacity * sizeof(VARSTORE_BINDING));
    if (Bigger == nullptr) return EFI_OUT_OF_RESOURCES;
    S.Bindings = static_cast<VARSTORE_BINDING*>(Bigger);
    S.BindingCapacity = Capacity;
  }
  // The handle is stored with the id because lookup matches on both. Duplicates are not checked
  // for, and the earliest binding of a pair wins.
  S.Bindings[S.BindingCount++] = {VarStoreId, static_cast<UINT16>(Index), S.HiiHandle};
  return EFI_SUCCESS;
}

// The record the store takes among those with its GUID, or none.
BOOLEAN FindStoreRecord(const VARIABLE_RECORD& Want, BOOLEAN NameValue, UINTN* Found) {
  UINTN Count = SetupTableListCount(gVariableList);
  for (UINTN I = 0; I < Count; I++) {
    VARIABLE_RECORD* Record = VariableAt(I);
    if (Record == nullptr || !IfrGuidEqual(Record->VendorGuid, Want.VendorGuid)) continue;
    if (NameValue) {
      *Found = I;
      return TRUE;
    }
    if (!NamesEqual(Record->Name, Want.Name)) continue;
    // A record of this handle, record 0 or a direct variable matches whatever its size, and
    // VarstoreRegister then overwrites the size. A record with no handle has to have the wanted
    // size already.
    BOOLEAN Ours = Record->HiiHandle == gIfrParse.HiiHandle || I == 0 || IsDirectVariable(I, Record);
    BOOLEAN Unbound = Record->HiiHandle == 0 && Record->Size == Want.Size;
    if (Ours || Unbound) {
      *Found = I;
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

EFI_STATUS VarstoreRegister(const UINT8* Op) {
  VARIABLE_RECORD Want{};
  UINT32 VarStoreId = 0;
  BOOLEAN NameValue = FALSE;
  switch (IfrOpCode(Op)) {
    case EFI_IFR_VARSTORE_OP:
      VarStoreId = IfrU16(Op, 18);
      Want.VendorGuid = IfrGuid(Op, 2);
      Want.Size = IfrU16(Op, 20);
      WidenName(Op, 22, Want.Name);
      break;
    case EFI_IFR_VARSTORE_NAME_VALUE_OP:
      VarStoreId = IfrU16(Op, 2);
      Want.VendorGuid = IfrGuid(Op, 4);
      Want.Flags = VARIABLE_FLAG_NAME_VALUE;
      NameValue = TRUE;
      break;
    case EFI_IFR_VARSTORE_EFI_OP:
      VarStoreId = IfrU16(Op, 2);
      Want.VendorGuid = IfrGuid(Op, 4);
      Want.Attributes = IfrU32(Op, 20);
      Want.Size = IfrU16(Op, 24);
      WidenName(Op, 26, Want.Name);
      Want.Flags = VARIABLE_FLAG_EFI_VARSTORE;
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  Want.VarStoreId = VarStoreId;
  Want.HiiHandle = gIfrParse.HiiHandle;
  UINTN Index = 0;
  if (FindStoreRecord(Want, NameValue, &Index)) {
    // Not null here, because FindStoreRecord reports only indices for which VariableAt gave a
    // record.
    VARIABLE_RECORD* Record = VariableAt(Index);
    Record->HiiHandle = gIfrParse.HiiHandle;
    Record->Flags = Want.Flags;
    Record->VarStoreId = VarStoreId;
    if (NameValue) {
      MemZero(Record->Name, sizeof Record->Name);
    } else {
      Record->Size = Want.Size;
    }
  } else {
    EFI_STATUS Status = AppendVariableRecord(&Want);
    if (EFI_ERROR(Status)) return Status;
    // The append returns only a status, so the new index has to be read from the global before
    // anything else is appended.
    Index = gLastAppendedVariableIndex;
  }
  return AddBinding(VarStoreId, Index);
}

UINT16 QuestionStorageWidth(const UINT8* Question) {
  switch (IfrOpCode(Question)) {
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_NUMERIC_OP:
      // The size bits are a power of two: 0, 1, 2 and 3 give 1, 2, 4 and 8 bytes.
      return static_cast<UINT16>(1u << (IfrU8(Question, 13) & EFI_IFR_NUMERIC_SIZE));
    case EFI_IFR_CHECKBOX_OP:
      return 1;
    case EFI_IFR_ORDERED_LIST_OP:
      return IfrU8(Question, 13);
    case EFI_IFR_DATE_OP:
      return sizeof(EFI_HII_DATE);
    case EFI_IFR_TIME_OP:
      return sizeof(EFI_HII_TIME);
    case EFI_IFR_STRING_OP:  // MaxSize: 8 bits at 14
      // MaxSize counts characters, so 20 gives 40 bytes.
      return static_cast<UINT16>(IfrU8(Question, 14) * sizeof(CHAR16));
    case EFI_IFR_PASSWORD_OP:  // MaxSize: 16 bits at 15
      return static_cast<UINT16>(IfrU16(Question, 15) * sizeof(CHAR16));
    default:
      return 0;
  }
}

// Returns a variable index. An unbound id, an unreadable record or a failed append gives 0.
UINTN VarstoreLookup(UINT16 VarStoreId, const UINT8* Question) {
  IFR_PARSE_STATE& S = gIfrParse;
  UINTN Index = 0;
  BOOLEAN Bound = FALSE;
  for (UINTN I = 0; I < S.BindingCount && !Bound; I++) {
    if (S.Bindings[I].VarStoreId == VarStoreId && S.Bindings[I].HiiHandle == S.HiiHandle) {
      Index = S.Bindings[I].VariableIndex;
      Bound = TRUE;
    }
  }
  VARIABLE_RECORD* Record = Bound ? VariableAt(Index) : nullptr;
  if (Record == nullptr) return 0;
  if ((Record->Flags & VARIABLE_FLAG_NAME_VALUE) == 0) return Index;
  // Every name of a name/value store is a variable of its own.
  CHAR16* Name = HiiFetchString(reinterpret_cast<EFI_HII_HANDLE>(S.HiiHandle), IfrU16(Question, 10), nullptr);
  // For a name/value store the field at 10 is the string id of the name, not an offset. Without
  // that string the question gets the store's own record.
  if (Name == nullptr) return Index;
  // Working on a copy keeps the store's GUID, flags, handle and id for a new record while its name
  // and size change.
  VARIABLE_RECORD Want = *Record;
  CopyName(Want.Name, Name);
  PoolFree(Name);
  // The first name takes over the blank record left by registration. With questions A, B, A, the
  // first A fills that record, B is appended, and the second A is found by the scan below.
  if (Record->Name[0] == 0) {
    CopyName(Record->Name, Want.Name);
    Record->Size = QuestionStorageWidth(Question);
    return Index;
  }
  UINTN Count = SetupTableListCount(gVariableList);
  for (UINTN I = 0; I < Count; I++) {
    VARIABLE_RECORD* Other = VariableAt(I);
    if (Other != nullptr && IfrGuidEqual(Other->VendorGuid, Want.VendorGuid) && Other->HiiHandle == S.HiiHandle &&
        (Other->Flags & VARIABLE_FLAG_NAME_VALUE) != 0 && NamesEqual(Other->Name, Want.Name)) {
      return I;
    }
  }
  Want.Size = QuestionStorageWidth(Question);
  if (EFI_ERROR(AppendVariableRecord(&Want))) return 0;
  return gLastAppendedVariableIndex;
}

// Zeroing both counters with the array makes later lookups find nothing and the next AddBinding
// allocate anew.
VOID VarstoreBindingsFree() {
  FreePoolAndClear(&gIfrParse.Bindings);
  gIfrParse.BindingCount = gIfrParse.BindingCapacity = 0;
}
