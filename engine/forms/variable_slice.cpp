// Slices of one variable: the common slice engine over any cache array,
// the question-side read and write, and the derived images of the
// language, boot order, legacy order and driver order.
#include "engine/forms/variable_slice.h"

#include "engine/core/engine_hooks.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/order_edit.h"
#include "engine/forms/pending_engine_links.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/variable_store.h"

namespace {

// Reads and writes byte ranges of cached variables. A question write goes through
// WriteVariableSlice: BuildDerivedVariableImage may swap the question's value for the bytes to
// store, then AccessVariableSlice puts them into gCurrentValues. A read takes the opposite path:
// AccessVariableSlice copies from a cache, loading an empty entry on first use, and
// LanguageCodeToIndex turns a language code back into a list index. Cache entries own their pool
// images, while a derived image belongs to WriteVariableSlice until it frees it.
UINTN AsciiSize(const CHAR8* Text) {
  UINTN Length = 0;
  while (Text[Length] != 0) Length++;
  return Length + 1;
}

// At most two bytes land in a zeroed result, so the one byte 0x05 gives 5 and bytes after the
// second are ignored.
UINT16 ReadU16(const VOID* Value, UINTN Size) {
  UINT16 Result = 0;
  MemCopy(&Result, Value, Size < sizeof Result ? Size : sizeof Result);
  return Result;
}

// Edits of these indices neither mark the values as changed nor run the
// variable-changed hook.
BOOLEAN IsQuietIndex(UINTN Index) {
  // The gaps matter: 16, 21 and 23 fall between the ranges and do report a change.
  return Index == 4 || (Index >= 9 && Index <= 15) || (Index >= 17 && Index <= 20) || Index == 22 ||
         (Index >= 24 && Index <= 30);
}

// Keep this in step with the switch in BuildDerivedVariableImage: a derived index missing here
// would have its refused value written raw.
BOOLEAN IsDerivedIndex(UINTN Index) {
  return Index == kVarPlatformLanguage || Index == kVarBootOrder || Index == kVarLegacyDevOrder ||
         Index == kVarDriverOrder;
}

// The question value is an index into EngineLanguageList; the image is that entry's code with its
// NUL, so "en-US" gives 6 bytes.
EFI_STATUS LanguageImage(const VOID* Value, UINTN* Size, VOID** Image) {
  UINT16 Language = ReadU16(Value, *Size);
  if (EngineLanguageList == nullptr || Language >= EngineLanguageCount ||
      EngineLanguageList[Language].AsciiCode == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const CHAR8* Code = EngineLanguageList[Language].AsciiCode;
  UINTN CodeSize = AsciiSize(Code);
  VOID* Copy = PoolAlloc(CodeSize);
  if (Copy == nullptr) return EFI_OUT_OF_RESOURCES;
  MemCopy(Copy, Code, CodeSize);
  *Size = CodeSize;
  *Image = Copy;
  return EFI_SUCCESS;
}

// Loads an entry that holds nothing yet; false when the variable cannot be
// read.
BOOLEAN LoadEntry(VARIABLE_CACHE_ENTRY* Entry, UINTN Index) {
  UINTN Size = 0;
  VOID* Image = ReadVariableByIndex(Index, &Size);
  if (Image == nullptr) return FALSE;
  // The old buffer goes only after the read succeeded, so a failed read leaves the entry as it
  // was.
  PoolFree(Entry->Image);
  Entry->Image = Image;
  Entry->Size = Size;
  return TRUE;
}

}  // namespace

EFI_STATUS AccessVariableSlice(BOOLEAN Write, VARIABLE_CACHE_ENTRY* Cache, UINTN Index, UINTN Offset, UINTN Count,
                               VOID* Buffer) {
  if (Cache == nullptr || Buffer == nullptr || Count == 0 || Index >= GetVariableCount() ||
      Index >= VariableCacheCapacity(Cache)) {
    return EFI_INVALID_PARAMETER;
  }
  // Subtracting avoids a wrap: Offset + Count could overflow to a small End and pass the test.
  if (Offset > kMaxVariableImageSize || Count > kMaxVariableImageSize - Offset) return EFI_INVALID_PARAMETER;
  UINTN End = Offset + Count;
  VARIABLE_CACHE_ENTRY* Entry = &Cache[Index];
  if (Write && Entry->Image == nullptr) {
    // End is at least 1, so the new entry counts as loaded and the load below is skipped. Offset 4
    // with Count 2 makes 6 bytes, the first 4 zero.
    Entry->Image = PoolAllocZeroed(End);
    if (Entry->Image == nullptr) return EFI_OUT_OF_RESOURCES;
    Entry->Size = End;
  }
  if (Entry->Size == 0 && !LoadEntry(Entry, Index)) return EFI_INVALID_PARAMETER;
  if (Write) {
    if (End > Entry->Size) {
      VOID* Grown = ReallocateCopy(Entry->Image, static_cast<UINTN>(Entry->Size), End);
      if (Grown == nullptr) return EFI_OUT_OF_RESOURCES;
      // The entry changes only once the larger buffer exists; on failure it keeps its image and
      // size.
      Entry->Image = Grown;
      Entry->Size = End;
    }
    MemCopy(static_cast<UINT8*>(Entry->Image) + Offset, Buffer, Count);
    return EFI_SUCCESS;
  }
  MemZero(Buffer, Count);
  // Without this return the subtraction below would wrap. With a 3-byte image, Offset 2 and Count
  // 4 copy one byte and leave three zeros.
  if (Offset >= Entry->Size) return EFI_SUCCESS;
  UINTN Available = static_cast<UINTN>(Entry->Size) - Offset;
  MemCopy(Buffer, static_cast<const UINT8*>(Entry->Image) + Offset, Count < Available ? Count : Available);
  return EFI_SUCCESS;
}

EFI_STATUS ReadVariableSlice(UINTN Index, UINTN Offset, UINTN Width, VOID* Buffer, BOOLEAN FromDefaults) {
  VARIABLE_CACHE_ENTRY* Cache = (FromDefaults || gCurrentValues == nullptr) ? gStdDefaultValues : gCurrentValues;
  EFI_STATUS Status = AccessVariableSlice(FALSE, Cache, Index, Offset, Width, Buffer);
  if (!EFI_ERROR(Status)) LanguageCodeToIndex(Index, Offset, Width, Buffer);
  return Status;
}

VOID LanguageCodeToIndex(UINTN Index, UINTN Offset, UINTN Width, VOID* Buffer) {
  if (Index != kVarPlatformLanguage || Buffer == nullptr || Width == 0 || EngineLanguageList == nullptr) return;
  VARIABLE_CACHE_ENTRY* Cache = gCurrentValues != nullptr ? gCurrentValues : gStdDefaultValues;
  if (Cache == nullptr || Index >= VariableCacheCapacity(Cache)) return;
  const VARIABLE_CACHE_ENTRY& Entry = Cache[Index];
  if (Entry.Image == nullptr || Entry.Size == 0) return;
  // The first match wins, and a cached value without its NUL matches as a prefix, so the list
  // order can decide.
  for (UINTN I = 0; I < EngineLanguageCount; I++) {
    const CHAR8* Code = EngineLanguageList[I].AsciiCode;
    // The cached value is compared over its own length, never past the code.
    if (Code == nullptr || Entry.Size > AsciiSize(Code)) continue;
    if (MemCompare(Entry.Image, Code, static_cast<UINTN>(Entry.Size)) != 0) continue;
    UINT16 Value = static_cast<UINT16>(I);
    MemZero(Buffer, Width);
    MemCopy(Buffer, &Value, Width < sizeof Value ? Width : sizeof Value);
    return;
  }
}

EFI_STATUS BuildDerivedVariableImage(UINTN Index, UINTN* Offset, UINTN* Size, const VOID* Value, VOID** Image) {
  if (Index == 0) return EFI_UNSUPPORTED;
  if (Offset == nullptr || Size == nullptr || Value == nullptr || Image == nullptr) return EFI_INVALID_PARAMETER;
  // Read before the edits run, since they may change *Size.
  UINT16 V = ReadU16(Value, *Size);
  switch (Index) {
    case kVarPlatformLanguage:
      return LanguageImage(Value, Size, Image);
    case kVarBootOrder:
      return BootOrderApplyEdit(V, Offset, Size, Image);
    case kVarLegacyDevOrder:
      return OrderedListMove(V, Offset, Size, Image);
    case kVarDriverOrder:
      return DriverOrderApplyEdit(V, Offset, Size, Image);
    default:
      return EFI_INVALID_PARAMETER;
  }
}

EFI_STATUS WriteVariableSlice(UINTN Index, UINTN Offset, UINTN Size, const VOID* Buffer) {
  if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
  VOID* Image = nullptr;
  EFI_STATUS Status = BuildDerivedVariableImage(Index, &Offset, &Size, Buffer, &Image);
  // A derived variable whose edit refused the value keeps its image: the
  // raw question value is no valid order or language code.
  if (EFI_ERROR(Status) && Status != EFI_UNSUPPORTED && IsDerivedIndex(Index)) return Status;
  // Plain indices arrive here with an error status too, and their raw value is stored unchanged.
  const VOID* Data = EFI_ERROR(Status) ? Buffer : Image;
  Status = AccessVariableSlice(TRUE, gCurrentValues, Index, Offset, Size, const_cast<VOID*>(Data));
  // Image is still needed as the data here, so it is freed only afterwards.
  if (Index == kVarPlatformLanguage && !EFI_ERROR(Status)) Status = WriteVariableByIndex(Index, Image, Size);
  PoolFree(Image);
  if (!IsQuietIndex(Index)) {
    CallHook(ENGINE_HOOK_VARIABLE_CHANGED, nullptr);
    gValuesChanged = TRUE;
  }
  return Status;
}
