// Byte ranges (slices) of one variable in a cache array: the common slice
// engine, the question-side read and write, and the special variables whose
// question value differs from the stored value (language, boot, legacy and
// driver order).
#pragma once

#include "engine/forms/variable_cache.h"

// Largest image a slice write may grow a variable to.
constexpr UINT64 kMaxVariableImageSize = 0x100000;

// Reads or writes Count bytes at Offset of variable Index in Cache. A read
// zero-fills Buffer first and copies what the image holds; a write grows
// the image with zeros as needed. An entry not loaded yet is read from its
// store first (a write into an entry without image starts from zeros).
// @retval EFI_SUCCESS           Done.
// @retval EFI_INVALID_PARAMETER Cache or Buffer null, Count 0, Index out of
//                               range, an end past kMaxVariableImageSize,
//                               or a read of a variable that cannot be read.
// @retval EFI_OUT_OF_RESOURCES  No pool for the image.
EFI_STATUS AccessVariableSlice(BOOLEAN Write, VARIABLE_CACHE_ENTRY* Cache, UINTN Index, UINTN Offset, UINTN Count,
                               VOID* Buffer);

// Reads Width bytes at Offset from gCurrentValues (from gStdDefaultValues
// when FromDefaults is set or there is no current cache); for the language
// variable the buffer then holds the language's index in the list.
EFI_STATUS ReadVariableSlice(UINTN Index, UINTN Offset, UINTN Width, VOID* Buffer, BOOLEAN FromDefaults);

// Writes Size bytes at Offset into gCurrentValues. Language, boot order,
// legacy order and driver order values are first turned into the image to
// store; a value those refuse writes nothing. The language is stored at
// once. Edits of indices other than 4, 9-15, 17-20, 22 and 24-30 run
// ENGINE_HOOK_VARIABLE_CHANGED and set gValuesChanged.
EFI_STATUS WriteVariableSlice(UINTN Index, UINTN Offset, UINTN Size, const VOID* Buffer);

// For the language variable: when the cached value equals a language code
// of EngineLanguageList, Buffer (Width bytes) becomes that entry's index as
// a u16. Nothing for other indices or without a match.
VOID LanguageCodeToIndex(UINTN Index, UINTN Offset, UINTN Width, VOID* Buffer);

// The image to store for a question value of a derived variable (1, 7, 8,
// 23), in a new buffer *Image with *Offset and *Size adjusted.
// @retval EFI_SUCCESS           *Image holds the image.
// @retval EFI_UNSUPPORTED       Index 0, or the edit is not built (no image).
// @retval EFI_INVALID_PARAMETER Any other index, or a refused value.
// @retval EFI_OUT_OF_RESOURCES  No pool.
EFI_STATUS BuildDerivedVariableImage(UINTN Index, UINTN* Offset, UINTN* Size, const VOID* Value, VOID** Image);
