// The compatibility BIOS's BBS priorities before a legacy boot: the members
// of the legacy groups numbered in the order of "LegacyDevOrder" (0 boots
// first), the members a group no longer lists marked not to boot. Every BBS
// index is checked against the table's count.
#pragma once

#include "engine/boot/legacy_bios.h"
#include "engine/core/boot_option_record.h"

// Every entry whose BootPriority is not "do not boot", "lowest" or "ignore"
// becomes unprioritized.
VOID ResetBbsPriorities(const LEGACY_BBS_INFO* Info);

// Numbers the enabled entries of Option's group (at its LegacyGroupOffset
// in the stored "LegacyDevOrder") from *Counter on, in group order, skipping
// entries already at 0 or "do not boot"; members the group does not list
// get "do not boot". Nothing happens without the variable or for a
// non-legacy option. False when the group is invalid (the numbering stops).
BOOLEAN AssignGroupBbsPriorities(const LEGACY_BBS_INFO* Info, UINT16* Counter, const BOOT_OPTION_RECORD* Option);

// For each legacy option of "BootOrder" in order: members missing from its
// group get "do not boot", and its enabled entries still unprioritized get
// the next number from First on. Stops at an invalid group.
VOID AssignBbsPrioritiesFrom(const LEGACY_BBS_INFO* Info, UINT16 First);

// Before Option is launched: the priorities are reset and numbered from 0,
// over Option alone (OrderTail null) or over the legacy options among the
// Remaining BootOrder entries from OrderTail on (Option first).
// @retval others  as GetLegacyBbsInfo; nothing is changed
EFI_STATUS PrepareLegacyBootPriorities(const BOOT_OPTION_RECORD* Option, const UINT16* OrderTail, UINTN Remaining);

// Before one member of a legacy group is launched: it gets priority 0 and
// every other enabled legacy device of BootOrder is numbered from 1.
// @retval EFI_INVALID_PARAMETER  no such member
// @retval others                 as GetLegacyBbsInfo
EFI_STATUS PrioritizeLegacyMember(const BOOT_OPTION_RECORD* Option, UINTN MemberPosition);
