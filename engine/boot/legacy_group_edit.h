// The BBS priority pages' edits of one legacy group: the group shown, its
// name, and the moves of its entries inside the cached "LegacyDevOrder"
// (engine variable 8), every position checked against the group and the
// image.
#pragma once

#include "engine/core/boot_option_record.h"
#include "engine/forms/control_record.h"

// gCurrentLegacyGroup becomes the N-th (from 0) visible legacy option of
// gBootOptions; without one it stays as it is.
VOID SelectLegacyGroupByIndex(UINTN N);

// "Disabled in BBS Order" (the engine's string, a new pool copy) when the
// option's cached group starts with the placeholder, the Name of the member
// its first entry names, else a copy of the Description. Null for an
// invalid group or a non-legacy option.
CHAR16* GetLegacyGroupDisplayName(const BOOT_OPTION_RECORD* Option);

// The value of the entry the question would move to: the one before (Up) or
// after its own position in the current group, or its own at either end of
// the enabled entries; the placeholder when its own entry is disabled.
// @retval EFI_NOT_FOUND  no current group, no cached order or the question's
//                        position lies outside the group
EFI_STATUS OrderedListNeighbour(const CONTROL_RECORD* Control, BOOLEAN Up, UINT16* Value);

// Value chosen for the entry at *Offset of the cached order (in the current
// group): a new image of the whole order in *Image (*Size bytes, the caller
// frees it), *Offset 0. Choosing "Disabled" moves the later entries up and
// disables the last; enabling a disabled position takes the value from its
// old place (or the first disabled one); any other value swaps places.
// @retval EFI_UNSUPPORTED        no current group or cached order (the
//                                caller writes the value as it is)
// @retval EFI_INVALID_PARAMETER  *Offset lies outside the current group
EFI_STATUS OrderedListMove(UINT16 Value, UINTN* Offset, UINTN* Size, VOID** Image);
