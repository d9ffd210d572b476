// The cached BootOrder and DriverOrder: disabled options shown as the
// placeholder number, the edit of one order position by a question, and
// the placeholders of disabled legacy group members.
#pragma once

#include "engine/forms/variable_cache.h"

// Builds the new whole BootOrder for the value Value chosen at byte *Offset
// (position *Offset / 2): *Offset becomes 0, *Size the option count times
// 2 and *Image a new buffer (the caller frees it).
// @retval EFI_SUCCESS           *Image holds the order.
// @retval EFI_INVALID_PARAMETER No options, or the position is not below
//                               the option count.
// @retval EFI_OUT_OF_RESOURCES  No pool.
EFI_STATUS BootOrderApplyEdit(UINT16 Value, UINTN* Offset, UINTN* Size, VOID** Image);
// The same over DriverOrder and the driver options.
EFI_STATUS DriverOrderApplyEdit(UINT16 Value, UINTN* Offset, UINTN* Size, VOID** Image);

// Shown values: in an order image (u16 entries) every option that exists
// but is neither active nor hidden becomes Placeholder.
VOID ShowDisabledOrderEntries(VARIABLE_CACHE_ENTRY* Entry, const struct BOOT_OPTION_RECORD* Records,
                              UINTN RecordCount, UINT16 Placeholder);
// In a LegacyDevOrder image every group entry of 0x100 or more becomes
// Placeholder; the walk stops at a group that is empty or does not fit.
VOID ShowDisabledLegacyMembers(VARIABLE_CACHE_ENTRY* Entry, UINT16 Placeholder);
