// The user-defaults image of variable #3: build and apply.
#include "engine/forms/saved_variable_image.h"

#include "engine/core/engine_hooks.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/variable_slice.h"
#include "engine/forms/variable_store.h"

namespace {

// Packs the cached variables into one image, stores it as the user defaults, and later writes such
// an image back into the cache. The image is a 32-bit record count followed by records without
// padding, each a header and its data. Building and applying share the exclusion list and the
// engine-state check, so the password fields are zeroed on the way in and skipped on the way out.
// LoadVariableCache-style cached values must exist before either entry point can work.
constexpr UINTN kHeaderSize = sizeof(SAVED_VARIABLE_RECORD);
// The header stores the data size in 16 bits, so a larger variable is left out instead of being
// cut.
constexpr UINT64 kMaxRecordData = 0xFFFF;

// Exact comparison up to the NUL, both names bounded by their fields.
BOOLEAN NamesEqual(const CHAR16* A, const CHAR16* B) {
  for (UINTN I = 0; I < kVariableNameChars; I++) {
    CHAR16 Ca, Cb;
    MemCopy(&Ca, A + I, sizeof Ca);
    MemCopy(&Cb, B + I, sizeof Cb);
    if (Ca != Cb) return FALSE;
    if (Ca == 0) return TRUE;
  }
  return FALSE;
}

BOOLEAN SameVariable(const VARIABLE_RECORD* Record, const SAVED_VARIABLE_RECORD* Saved) {
  return MemCompare(&Record->VendorGuid, &Saved->VendorGuid, sizeof(EFI_GUID)) == 0 &&
         NamesEqual(Record->Name, Saved->Name);
}

BOOLEAN IsEngineState(UINTN Index, const VARIABLE_RECORD* Record) {
  if (Index == 5) return TRUE;
  return MemCompare(&Record->VendorGuid, &gEngineStateVariableGuid, sizeof(EFI_GUID)) == 0 &&
         NamesEqual(Record->Name, kEngineStateVariableName);
}

// Both passes of BuildSavedVariableImage use this test. If they differed, the computed size would
// not fit the records written.
BOOLEAN Included(UINTN Index) {
  return !IsExcludedFromSavedImage(Index) && gCurrentValues[Index].Size <= kMaxRecordData;
}

VOID PackRecord(UINT8* At, UINTN Index) {
  const VARIABLE_RECORD* Record = GetVariableRecord(Index);
  const VARIABLE_CACHE_ENTRY& Entry = gCurrentValues[Index];
  SAVED_VARIABLE_RECORD Header;
  // Clearing the header first leaves zeros behind the name's NUL.
  MemZero(&Header, sizeof Header);
  Header.VariableIndex = static_cast<UINT32>(Index);
  Header.DataSize = static_cast<UINT16>(Entry.Size);
  MemCopy(&Header.VendorGuid, &Record->VendorGuid, sizeof(EFI_GUID));
  for (UINTN I = 0; I < kVariableNameChars; I++) {
    MemCopy(&Header.Name[I], &Record->Name[I], sizeof(CHAR16));
    if (Header.Name[I] == 0) break;
  }
  Header.Name[kVariableNameChars - 1] = 0;
  // The header is built in an aligned local and copied, because data of odd length can leave the
  // next record unaligned.
  MemCopy(At, &Header, kHeaderSize);
  // With a size but no image the data stays zero from the allocation, and the caller still steps
  // over it.
  if (Entry.Size == 0 || Entry.Image == nullptr) return;
  MemCopy(At + kHeaderSize, Entry.Image, static_cast<UINTN>(Entry.Size));
  if (IsEngineState(Index, Record)) {
    MemZero(At + kHeaderSize, Entry.Size < kPasswordFieldsSize ? static_cast<UINTN>(Entry.Size) : kPasswordFieldsSize);
  }
}

// The variable a saved record belongs to, or the count when none.
UINTN MatchRecord(const SAVED_VARIABLE_RECORD* Saved, UINTN Count) {
  UINT32 Index;
  UINT16 Size;
  MemCopy(&Index, &Saved->VariableIndex, sizeof Index);
  MemCopy(&Size, &Saved->DataSize, sizeof Size);
  // The saved index is tried first, and the range check must precede both lookups. If the table
  // has shifted, say from 12 to 14, the search below finds the variable by size, guid and name.
  if (Index < Count && gCurrentValues[Index].Size == Size && SameVariable(GetVariableRecord(Index), Saved)) {
    return Index;
  }
  for (UINTN I = 0; I < Count; I++) {
    const VARIABLE_RECORD* Record = GetVariableRecord(I);
    if (Record->Size == Size && SameVariable(Record, Saved)) return I;
  }
  return Count;
}

VOID ApplyRecord(UINTN Index, const UINT8* Data, UINTN Size) {
  UINTN From = IsEngineState(Index, GetVariableRecord(Index)) ? kPasswordFieldsSize : 0;
  // Prevents Size - From from wrapping and leaves the current password fields untouched.
  if (Size <= From) return;
  AccessVariableSlice(TRUE, gCurrentValues, Index, From, Size - From, const_cast<UINT8*>(Data + From));
}

}  // namespace

BOOLEAN IsExcludedFromSavedImage(UINTN Index) {
  // Index 3 is the variable that holds the image, so including it would nest each image in the
  // next. Applying checks the list again, since a record may match at another index.
  return Index == 3 || Index == 4 || Index == 7 || Index == 8 || Index == 11 || Index == 12;
}

EFI_STATUS BuildSavedVariableImage() {
  if (gCurrentValues == nullptr) return EFI_NOT_READY;
  UINTN Count = GetVariableCount();
  // The loops index both the variable table and the cached values, so the smaller count limits
  // them.
  if (Count > gCurrentValueCount) Count = gCurrentValueCount;
  // The first 4 bytes hold the record count. Two variables of 4 and 10 bytes give 4 + 2 *
  // kHeaderSize + 14.
  UINT64 Size = 4;
  UINT32 Records = 0;
  for (UINTN I = 0; I < Count; I++) {
    if (!Included(I)) continue;
    Size += kHeaderSize + gCurrentValues[I].Size;
    Records++;
  }
  UINT8* Image = static_cast<UINT8*>(PoolAllocZeroed(static_cast<UINTN>(Size)));
  if (Image == nullptr) return EFI_OUT_OF_RESOURCES;
  MemCopy(Image, &Records, sizeof Records);
  UINT8* At = Image + 4;
  for (UINTN I = 0; I < Count; I++) {
    if (!Included(I)) continue;
    PackRecord(At, I);
    At += kHeaderSize + gCurrentValues[I].Size;
  }
  // The write re-reads variable #3, which replaces (and frees) the old
  // cached image only once the new one is stored.
  EFI_STATUS Status = WriteVariableByIndex(kVarUserDefaults, Image, static_cast<UINTN>(Size));
  PoolFree(Image);
  return Status;
}

EFI_STATUS ApplySavedVariableImage() {
  if (gCurrentValues == nullptr || kVarUserDefaults >= gCurrentValueCount) return EFI_NOT_FOUND;
  const VARIABLE_CACHE_ENTRY& Entry = gCurrentValues[kVarUserDefaults];
  if (Entry.Image == nullptr || Entry.Size < 4) return EFI_NOT_FOUND;
  // Work on a copy: applying a record may reallocate cache images.
  UINTN Size = static_cast<UINTN>(Entry.Size);
  UINT8* Image = static_cast<UINT8*>(PoolAlloc(Size));
  if (Image == nullptr) return EFI_OUT_OF_RESOURCES;
  MemCopy(Image, Entry.Image, Size);
  UINT32 Records;
  MemCopy(&Records, Image, sizeof Records);
  UINTN Count = GetVariableCount();
  if (Count > gCurrentValueCount) Count = gCurrentValueCount;
  EFI_STATUS Status = EFI_SUCCESS;
  UINTN At = 4;
  for (UINT32 R = 0; R < Records; R++) {
    // At never exceeds Size, so the subtraction cannot wrap: it starts at 4 with Size at least 4
    // and advances only over bytes already checked.
    if (Size - At < kHeaderSize) {
      Status = EFI_VOLUME_CORRUPTED;
      break;
    }
    const SAVED_VARIABLE_RECORD* Saved = reinterpret_cast<const SAVED_VARIABLE_RECORD*>(Image + At);
    UINT16 DataSize;
    MemCopy(&DataSize, &Saved->DataSize, sizeof DataSize);
    // With 3 bytes left and a DataSize of 4, the image counts as corrupt. Records applied before
    // that point stay applied.
    if (Size - At - kHeaderSize < DataSize) {
      Status = EFI_VOLUME_CORRUPTED;
      break;
    }
    UINTN Index = MatchRecord(Saved, Count);
    // A record without a match is skipped, not treated as an error.
    if (Index < Count && !IsExcludedFromSavedImage(Index)) ApplyRecord(Index, Image + At + kHeaderSize, DataSize);
    At += kHeaderSize + DataSize;
  }
  PoolFree(Image);
  // The hook and the reset request also follow a corrupt image, because some records may already
  // have changed the cache.
  CallHook(ENGINE_HOOK_VARIABLE_IMAGES, nullptr);
  gResetOnExit = TRUE;
  return Status;
}
