// The legacy device order kept in line with BootOrder, the legacy options
// and the compatibility BIOS's BBS table: each legacy option matched to its
// group of "LegacyDevOrder", its members named, the options without a group
// dropped from BootOrder and hidden.
#pragma once

#include "engine/boot/legacy_bios.h"
#include "engine/core/boot_option_record.h"
#include "engine/forms/variable_cache.h"

inline constexpr CHAR16 kLegacyDevVariableName[] = u"LegacyDev";
inline constexpr CHAR16 kLegacyGroupVariableName[] = u"LegacyGroup";

// Rebuilds "LegacyDevOrder" from the groups the options of the stored
// BootOrder match (in BootOrder order; a group matches one option at most),
// sets each legacy record's LegacyGroupOffset, LegacyMemberCount and
// LegacyMembers, re-enables the disabled entries of network groups and of
// devices not listed in "DisabledDevs" and moves disabled entries behind
// the enabled ones. Writes "LegacyDevOrder", "BootOrder" (legacy options
// without a group left out, their records hidden and inactive), "LegacyDev"
// (the groups matched) and "LegacyGroup" (0). Nothing happens without the
// compatibility BIOS, and nothing is written when the stored image holds an
// invalid group; without the order or the image only "LegacyDev" and
// "LegacyGroup" are written (both 0).
VOID SyncLegacyDevOrder();

// Whether the group whose first entry's device has MemberHandle belongs to
// Option: an option whose file-path list is only its BBS path matches; else
// its second path must be the member's path (or the member has none), or
// the member path's first node type equals GroupType or the option's BBS
// type.
BOOLEAN LegacyGroupMatchesOption(const BOOT_OPTION_RECORD* Option, UINT32 GroupType, EFI_HANDLE MemberHandle);

// True when the entry's device has no handle or device path, or its path
// is one of those listed in "DisabledDevs".
BOOLEAN IsBbsDeviceDisabled(const BBS_TABLE* Entry);

// Rebuilds the cached legacy device order Target from the default image
// Source in the order of the stored BootOrder: for each legacy option the
// first group of Source with the option's BBS type that lists the option's
// first member, each group taken once; the option's LegacyGroupOffset
// becomes that group's offset in the new image (the end of the finished
// image when none matches, so that it names no other option's group). Target's image is replaced by just the groups taken, or,
// when none was, by zeros of Source's size. An option number without a
// record ends the walk: Target and the records stay as they were. Either
// way, when the stored "LegacyDevOrder" differs from the image built, the
// listeners of gBootOrderChangedSignalGuid are signalled. Nothing happens
// without the compatibility BIOS or a BootOrder with entries, and nothing
// at all when Source holds an invalid group.
VOID RebuildLegacyDevOrder(VARIABLE_CACHE_ENTRY* Target, const VARIABLE_CACHE_ENTRY* Source);
