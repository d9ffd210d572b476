// The user-defaults image kept in variable #3: every current value but the
// boot order, the legacy order, the image itself and a few engine counters
// packed into one record list, and that list applied back to the values.
// The two password fields of VIRERIDivev are never stored or applied.
#pragma once

#include "uefi/uefi_base.h"

// The engine's own variable: two 40-byte password fields, then flags.
inline constexpr EFI_GUID gEngineStateVariableGuid = {
    0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
inline constexpr CHAR16 kEngineStateVariableName[] = u"VIRERIDivev";
constexpr UINTN kEngineStateVariableSize = 81;
constexpr UINTN kPasswordFieldsSize = 80;

// One record of the image: this header, then DataSize bytes.
#pragma pack(push, 1)
struct SAVED_VARIABLE_RECORD {
  UINT32 VariableIndex;
  UINT16 DataSize;
  EFI_GUID VendorGuid;
  CHAR16 Name[40];
};
#pragma pack(pop)
static_assert(sizeof(SAVED_VARIABLE_RECORD) == 102, "a saved record's header is 102 bytes");
static_assert(offsetof(SAVED_VARIABLE_RECORD, VendorGuid) == 6, "GUID at 6");
static_assert(offsetof(SAVED_VARIABLE_RECORD, Name) == 22, "name at 22");

// True for the indices the image never holds: 3, 4, 7, 8, 11 and 12.
BOOLEAN IsExcludedFromSavedImage(UINTN Index);

// Packs the current values into the image and writes it as variable #3
// (which re-reads it into the cache). Values over 64 KiB are left out; the
// password fields of VIRERIDivev are stored as zeros.
// @retval EFI_SUCCESS           Written.
// @retval EFI_NOT_READY         No current values.
// @retval EFI_OUT_OF_RESOURCES  No pool; nothing written, the cached image kept.
// @retval other                 The store's failure; the cached image kept.
EFI_STATUS BuildSavedVariableImage();

// Copies the cached image of variable #3 into the current values: each
// record goes to the variable of its index when that variable's cached
// size, GUID and name match, else to the first variable of the same
// declared size, GUID and name; records that match nothing are skipped.
// Then runs ENGINE_HOOK_VARIABLE_IMAGES and sets gResetOnExit.
// @retval EFI_SUCCESS           Applied.
// @retval EFI_NOT_FOUND         No image (nothing done, no hook).
// @retval EFI_VOLUME_CORRUPTED  A record runs past the image; the records
//                               before it were applied.
EFI_STATUS ApplySavedVariableImage();
