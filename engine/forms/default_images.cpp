// The default images: stored values, the controls' defaults, the record
// stores, the default orders and the defaults of added pages.
#include "engine/forms/default_images.h"

#include "engine/core/driver_globals.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/pool_memory.h"
#include "engine/core/variable_access.h"
#include "engine/forms/default_legacy_order.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/variable_slice.h"
#include "engine/forms/variable_store.h"

VOID* gStoredLanguageCopy;
UINTN gStoredLanguageCopySize;

namespace {

constexpr UINT32 kDefaultsStoreAttributes = 7;

BOOLEAN TakesControlDefaults(const CONTROL_RECORD* Control) {
  UINTN Index = Control->VariableIndex;
  if (Index == kVarPlatformLanguage || Index == kVarBootOrder || Index == kVarLegacyDevOrder) return FALSE;
  if (Control->Width == 0 || Index >= GetVariableCount()) return FALSE;
  const UINT8* Op = ControlOpcode(Control);
  // A password's default (a forms driver may give one) never reaches an
  // image: a default image would clear the stored password, or set one
  // that every machine shares.
  return Op != nullptr && IsQuestionOpcode(Op[0]) && Op[0] != EFI_IFR_PASSWORD_OP;
}

// Writes the defaults of every control of Page into both images (and the
// standard one into the current values for indices above FirstNewIndex).
VOID WritePageDefaults(UINTN Page, UINTN FirstNewIndex, BOOLEAN ToCurrent) {
  UINTN Count = 0;
  if (EFI_ERROR(GetPageControlCount(Page, &Count))) return;
  gCurrentPageIndex = Page;
  for (UINTN I = 0; I < Count; I++) {
    CONTROL_RECORD* Control = nullptr;
    if (EFI_ERROR(GetPageControl(Page, I, &Control)) || !TakesControlDefaults(Control)) continue;
    UINTN Index = Control->VariableIndex;
    UINTN Offset = ControlVarOffset(Control);
    AccessVariableSlice(TRUE, gMfgDefaultValues, Index, Offset, Control->Width, ControlMfgDefault(Control));
    AccessVariableSlice(TRUE, gStdDefaultValues, Index, Offset, Control->Width, ControlStdDefault(Control));
    if (ToCurrent && Index > FirstNewIndex && gCurrentValues != nullptr) {
      AccessVariableSlice(TRUE, gCurrentValues, Index, Offset, Control->Width, ControlStdDefault(Control));
    }
  }
}

// Entry I of both images from the stored value (zeros of the declared
// size when nothing is stored).
BOOLEAN LoadStoredEntry(UINTN I) {
  UINTN Size = 0;
  VOID* Image = ReadVariableByIndex(I, &Size);
  if (Image == nullptr) {
    const VARIABLE_RECORD* Record = GetVariableRecord(I);
    Size = Record == nullptr ? 0 : Record->Size;
    if (Size == 0) return TRUE;
    Image = PoolAllocZeroed(Size);
    if (Image == nullptr) return FALSE;
  }
  gStdDefaultValues[I] = {Image, Size};
  VOID* Copy = PoolAlloc(Size);
  if (Copy == nullptr) return FALSE;
  MemCopy(Copy, Image, Size);
  gMfgDefaultValues[I] = {Copy, Size};
  return TRUE;
}

// Applies the record store in the variable Name (when set and not empty) to
// every entry of Image.
VOID ApplyDefaultsStore(const CHAR16* Name, VARIABLE_CACHE_ENTRY* Image, UINTN Count) {
  UINTN Size = 0;
  UINT32 Attributes = kDefaultsStoreAttributes;
  UINT8* Data = static_cast<UINT8*>(GetVariableAlloc(Name, &gDefaultsStoreVariableGuid, &Attributes, &Size));
  if (Data == nullptr) return;
  if (Size != 0) {
    NVAR_STORE Store;
    NvarStoreOpen(&Store, Data, Size, 0);
    for (UINTN I = 0; I < Count; I++) NvarStoreApplyVariable(I, &Store, &Image[I]);
  }
  PoolFree(Data);
}

VOID EmptyEntry(VARIABLE_CACHE_ENTRY* Array, UINTN Count, UINTN Index) {
  if (Array == nullptr || Index >= Count) return;
  PoolFree(Array[Index].Image);
  Array[Index] = {nullptr, 0};
}

// Standard entry Index takes the variable Name/Guid when it exists.
VOID TakeDefaultOrder(UINTN Index, const CHAR16* Name, const EFI_GUID& Guid) {
  if (Index >= gStdDefaultValueCount) return;
  UINTN Size = 0;
  VOID* Data = GetVariableAlloc(Name, &Guid, nullptr, &Size);
  if (Data == nullptr) return;
  EmptyEntry(gStdDefaultValues, gStdDefaultValueCount, Index);
  gStdDefaultValues[Index] = {Data, Size};
}

VOID TakeDefaultLegacyOrder() {
  if (kVarLegacyDevOrder >= gStdDefaultValueCount) return;
  UINTN Size = 0;
  UINT8* Data = static_cast<UINT8*>(GetVariableAlloc(u"DefaultLegacyDevOrder", &gDefaultLegacyDevOrderGuid, nullptr,
                                                     &Size));
  if (Data == nullptr) return;
  UINT8* Mapped = MapDefaultLegacyDevOrder(Data, Size);
  PoolFree(Data);
  EmptyEntry(gStdDefaultValues, gStdDefaultValueCount, kVarLegacyDevOrder);
  if (Mapped != nullptr) gStdDefaultValues[kVarLegacyDevOrder] = {Mapped, Size};
}

// The start the language copy was taken in: a copy of an earlier start
// belongs to a pool that is gone and is forgotten, not freed.
UINTN sLanguageStartCount;

VOID KeepStoredLanguage() {
  if (sLanguageStartCount != gDriverStartCount) gStoredLanguageCopy = nullptr;
  sLanguageStartCount = gDriverStartCount;
  PoolFree(gStoredLanguageCopy);
  gStoredLanguageCopySize = 0;
  gStoredLanguageCopy = ReadVariableByIndex(kVarPlatformLanguage, &gStoredLanguageCopySize);
}

}  // namespace

EFI_STATUS LoadDefaultImagesFromStores() {
  UINTN Count = GetVariableCount();
  VariableCacheCapacity(nullptr);  // forgets the arrays of an earlier start
  FreeVariableCacheArray(&gStdDefaultValues, gStdDefaultValueCount);
  FreeVariableCacheArray(&gMfgDefaultValues, gMfgDefaultValueCount);
  gStdDefaultValueCount = gMfgDefaultValueCount = 0;
  UINTN Bytes = (Count == 0 ? 1 : Count) * sizeof(VARIABLE_CACHE_ENTRY);
  gStdDefaultValues = static_cast<VARIABLE_CACHE_ENTRY*>(PoolAllocZeroed(Bytes));
  gMfgDefaultValues = static_cast<VARIABLE_CACHE_ENTRY*>(PoolAllocZeroed(Bytes));
  if (gStdDefaultValues == nullptr || gMfgDefaultValues == nullptr) {
    FreePoolAndClear(&gStdDefaultValues);
    FreePoolAndClear(&gMfgDefaultValues);
    return EFI_OUT_OF_RESOURCES;
  }
  gStdDefaultValueCount = gMfgDefaultValueCount = Count;
  EFI_STATUS Status = EFI_SUCCESS;
  for (UINTN I = 0; I < Count; I++) {
    if (!LoadStoredEntry(I)) Status = EFI_OUT_OF_RESOURCES;
  }
  UINTN SavedPage = gCurrentPageIndex;
  UINTN PageCount = gSetupPageTable == nullptr ? 0 : gSetupPageTable->Count;
  for (UINTN Page = 0; Page < PageCount; Page++) {
    PAGE_RECORD* Record = nullptr;
    if (EFI_ERROR(GetPageRecord(Page, &Record))) continue;
    if (Record->HiiHandle == kPageHandleNone || Record->HiiHandle == kPageHandleRemoved) continue;
    WritePageDefaults(Page, 0, FALSE);
  }
  gCurrentPageIndex = SavedPage;
  ApplyDefaultsStore(kStdDefaultsVariableName, gStdDefaultValues, Count);
  ApplyDefaultsStore(kMfgDefaultsVariableName, gMfgDefaultValues, Count);
  return Status;
}

VOID NvarStoreApplyVariable(UINTN Index, const NVAR_STORE* Store, VARIABLE_CACHE_ENTRY* Entry) {
  const VARIABLE_RECORD* Record = GetVariableRecord(Index);
  if (Store == nullptr || Entry == nullptr || Record == nullptr) return;
  UINTN Size = 0;
  if (NvarStoreGetVariable(Record->Name, &Record->VendorGuid, nullptr, &Size, nullptr, Store) !=
          EFI_BUFFER_TOO_SMALL ||
      Size == 0) {
    return;
  }
  UINT8* Value = static_cast<UINT8*>(PoolAlloc(Size));
  if (Value == nullptr) return;
  if (EFI_ERROR(NvarStoreGetVariable(Record->Name, &Record->VendorGuid, nullptr, &Size, Value, Store))) {
    PoolFree(Value);
    return;
  }
  if (Index == kVarEngineState && Size >= kEngineStateSize && Entry->Image != nullptr &&
      Entry->Size >= kEngineStateSize) {
    MemCopy(Value, Entry->Image, kEngineStatePasswordBytes);
  }
  if (Entry->Image != nullptr && Entry->Size >= Size) {
    MemCopy(Entry->Image, Value, Size);
    PoolFree(Value);
    return;
  }
  PoolFree(Entry->Image);
  Entry->Image = Value;
  Entry->Size = Size;
}

EFI_STATUS LoadDefaultImages() {
  EFI_STATUS Status = LoadDefaultImagesFromStores();
  const UINTN Orders[] = {kVarBootOrder, kVarLegacyDevOrder, kVarDriverOrder};
  for (UINTN Index : Orders) {
    EmptyEntry(gStdDefaultValues, gStdDefaultValueCount, Index);
    EmptyEntry(gMfgDefaultValues, gMfgDefaultValueCount, Index);
  }
  KeepStoredLanguage();
  TakeDefaultOrder(kVarBootOrder, u"DefaultBootOrder", gDefaultBootOrderGuid);
  TakeDefaultOrder(kVarDriverOrder, u"DefaultDriverOrder", gDefaultDriverOrderGuid);
  TakeDefaultLegacyOrder();
  CallHook(ENGINE_HOOK_DEFAULT_ORDERS, nullptr);
  return Status;
}

VOID PageCopyDefaultsToCaches(UINTN Page, UINTN FirstNewIndex) {
  UINTN SavedPage = gCurrentPageIndex;
  WritePageDefaults(Page, FirstNewIndex, TRUE);
  gCurrentPageIndex = SavedPage;
}
