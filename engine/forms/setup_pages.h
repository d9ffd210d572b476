// Pages and their controls in the current tables: the page record of a
// page id, its modal flag, and the control records of a page.
#pragma once

#include "engine/forms/control_record.h"
#include "engine/forms/page_record.h"

// @retval EFI_SUCCESS           *Record is the page's record.
// @retval EFI_NOT_READY         No page table yet.
// @retval EFI_INVALID_PARAMETER PageIndex is not below the page count, or
//                               Record is null.
EFI_STATUS GetPageRecord(UINTN PageIndex, PAGE_RECORD** Record);
// True when the page exists and carries the modal-form flag.
BOOLEAN PageIsModal(UINTN PageIndex);

// @retval EFI_SUCCESS           *Count is the page's control count.
// @retval EFI_NOT_READY         No page table yet.
// @retval EFI_NOT_FOUND         The page has no formset (handle 0), or its
//                               formset was removed (handle 0xFFFF).
// @retval EFI_INVALID_PARAMETER No such page, or Count is null.
EFI_STATUS GetPageControlCount(UINTN PageId, UINTN* Count);
// As GetPageControlCount; *Record is the page's Index-th control record.
// @retval EFI_INVALID_PARAMETER Index is not below the count (or no page).
EFI_STATUS GetPageControl(UINTN PageId, UINTN Index, CONTROL_RECORD** Record);
