// The board's fixups of the setup pages when the graphical setup first
// builds them: some pages of the main formset move to the top level, and
// the pages of added formsets are marked as such.
#pragma once

#include "uefi/uefi_base.h"

// A row of the special-page tables: formset GUID, form id and HII handle
// (0 matches any page's handle).
struct SPECIAL_PAGE_ROW {
  EFI_GUID FormsetGuid;
  UINT16 FormId;
  UINT64 HiiHandle;
};
constexpr UINTN kTopLevelPageRows = 9;
constexpr UINTN kAddedFormsetPageRows = 5;
extern const SPECIAL_PAGE_ROW gTopLevelPages[kTopLevelPageRows];
extern const SPECIAL_PAGE_ROW gAddedFormsetPages[kAddedFormsetPageRows];

// Page flags the added-formset rows set and clear.
constexpr UINT32 kPageFlagAddedFormset = 0x01;
constexpr UINT32 kPageFlagClearedForAdded = 0x20;
