// BBS priorities before a legacy boot: see bbs_priorities.h.
#include "engine/boot/bbs_priorities.h"

#include "engine/boot/boot_options.h"
#include "engine/core/legacy_dev_order.h"
#include "engine/core/pool_memory.h"
#include "engine/core/variable_access.h"

namespace {

// Turns the stored device order into BootPriority values written straight into the compatibility
// BIOS's table. Both launch paths fetch the table, reset it and then number it, and the order
// matters because the reset clears the numbers of an earlier attempt. Within a group, members that
// are not listed are marked before the listed ones are numbered. One counter runs across the
// groups, so a later option continues where the previous one ended.
constexpr UINT16 kEnabledLimit = 0x100;  // entries at or above are disabled

// The buffer belongs to the caller, who frees it with PoolFree.
UINT8* ReadStoredOrder(UINTN* Size) {
  *Size = 0;
  return static_cast<UINT8*>(GetVariableAlloc(kLegacyDevOrderVariableName, &gLegacyDevOrderVariableGuid, nullptr, Size));
}

// Compares whole 16-bit entries, so a disabled entry 0xFF0A does not list index 10 (0x000A), and
// that member is then marked as missing.
BOOLEAN GroupLists(const LEGACY_ORDER_GROUP* Group, UINTN Count, UINT16 BbsIndex) {
  for (UINTN i = 0; i < Count; i++) {
    if (LegacyOrderEntry(Group, i) == BbsIndex) return TRUE;
  }
  return FALSE;
}

// The option's group in Image; false when it is invalid.
BOOLEAN OptionGroup(const UINT8* Image, UINTN Size, const BOOT_OPTION_RECORD* Option, LEGACY_ORDER_GROUP* Group) {
  return !EFI_ERROR(LegacyOrderGroupAt(Image, Size, (UINTN)Option->LegacyGroupOffset, Group));
}

// Members the group's first Listed entries do not name must not boot.
VOID MarkMissingMembers(const LEGACY_BBS_INFO* Info, const BOOT_OPTION_RECORD* Option,
                        const LEGACY_ORDER_GROUP* Group, UINTN Listed) {
  for (UINTN m = 0; Option->LegacyMembers != nullptr && m < Option->LegacyMemberCount; m++) {
    UINT16 bbs = Option->LegacyMembers[m].BbsIndex;
    BBS_TABLE* entry = LegacyBbsEntry(Info, bbs);
    if (entry != nullptr && !GroupLists(Group, Listed, bbs)) entry->BootPriority = BBS_DO_NOT_BOOT_FROM;
  }
}

}  // namespace

// A "do not boot" mark set by an earlier preparation survives this reset, while an old number such
// as 2 becomes unprioritized again.
VOID ResetBbsPriorities(const LEGACY_BBS_INFO* Info) {
  for (UINTN i = 0; i < Info->BbsCount; i++) {
    UINT16 priority = Info->BbsTable[i].BootPriority;
    if (priority != BBS_DO_NOT_BOOT_FROM && priority != BBS_LOWEST_PRIORITY && priority != BBS_IGNORE_ENTRY) {
      Info->BbsTable[i].BootPriority = BBS_UNPRIORITIZED_ENTRY;
    }
  }
}

BOOLEAN AssignGroupBbsPriorities(const LEGACY_BBS_INFO* Info, UINT16* Counter, const BOOT_OPTION_RECORD* Option) {
  if (Option == nullptr || !IsLegacyOption(Option)) return TRUE;
  UINTN size = 0;
  UINT8* image = ReadStoredOrder(&size);
  // TRUE means the caller may go on to its next option; only an invalid group gives FALSE.
  if (image == nullptr) return TRUE;
  LEGACY_ORDER_GROUP group = {};
  if (!OptionGroup(image, size, Option, &group)) {
    PoolFree(image);
    return FALSE;
  }
  // Entries beyond the known member count are neither numbered nor counted as listed. With two
  // members and the group {11, 9, 10}, only 11 and 9 are considered.
  UINTN listed = Option->LegacyMemberCount < group.EntryCount ? Option->LegacyMemberCount : group.EntryCount;
  MarkMissingMembers(Info, Option, &group, listed);
  for (UINTN i = 0; i < listed; i++) {
    UINT16 value = LegacyOrderEntry(&group, i);
    // Two checks are needed: 0xFF0A fails the limit as disabled, while 200 passes it but has no
    // entry in a shorter table. Neither uses up a number.
    BBS_TABLE* entry = value < kEnabledLimit ? LegacyBbsEntry(Info, value) : nullptr;
    // An entry at 0 keeps its place at the front. Entries marked "lowest" or "ignore" are numbered
    // here, unlike in AssignBbsPrioritiesFrom.
    if (entry == nullptr || entry->BootPriority == 0 || entry->BootPriority == BBS_DO_NOT_BOOT_FROM) continue;
    entry->BootPriority = (*Counter)++;
  }
  PoolFree(image);
  return TRUE;
}

VOID AssignBbsPrioritiesFrom(const LEGACY_BBS_INFO* Info, UINT16 First) {
  UINTN orderSize = 0;
  UINT16* order = static_cast<UINT16*>(GetVariableAlloc(u"BootOrder", &gEfiGlobalVariableGuid, nullptr, &orderSize));
  UINTN size = 0;
  UINT8* image = ReadStoredOrder(&size);
  UINT16 next = First;
  for (UINTN o = 0; order != nullptr && image != nullptr && o < orderSize / sizeof(UINT16); o++) {
    const BOOT_OPTION_RECORD* option = FindBootOption(order[o]);
    if (option == nullptr || !IsLegacyOption(option)) continue;
    LEGACY_ORDER_GROUP group = {};
    if (!OptionGroup(image, size, option, &group)) break;
    // The whole group counts as listed here, with no cap at the member count as in
    // AssignGroupBbsPriorities.
    MarkMissingMembers(Info, option, &group, group.EntryCount);
    for (UINTN i = 0; i < group.EntryCount; i++) {
      UINT16 value = LegacyOrderEntry(&group, i);
      BBS_TABLE* entry = value < kEnabledLimit ? LegacyBbsEntry(Info, value) : nullptr;
      // Only unprioritized entries take a number, so a member already given 0 is passed over and a
      // device listed twice keeps its first number.
      if (entry != nullptr && entry->BootPriority == BBS_UNPRIORITIZED_ENTRY) entry->BootPriority = next++;
    }
  }
  PoolFree(order);
  PoolFree(image);
}

EFI_STATUS PrepareLegacyBootPriorities(const BOOT_OPTION_RECORD* Option, const UINT16* OrderTail, UINTN Remaining) {
  LEGACY_BBS_INFO info;
  EFI_STATUS status = GetLegacyBbsInfo(&info);
  if (EFI_ERROR(status)) return status;
  ResetBbsPriorities(&info);
  UINT16 counter = 0;
  if (OrderTail == nullptr) {
    // The result is dropped: with an invalid group the table stays reset and the launch still gets
    // EFI_SUCCESS.
    AssignGroupBbsPriorities(&info, &counter, Option);
    return EFI_SUCCESS;
  }
  for (UINTN i = 0; i < Remaining; i++) {
    const BOOT_OPTION_RECORD* option = FindBootOption(OrderTail[i]);
    if (option != nullptr && IsLegacyOption(option) && !AssignGroupBbsPriorities(&info, &counter, option)) break;
  }
  return EFI_SUCCESS;
}

EFI_STATUS PrioritizeLegacyMember(const BOOT_OPTION_RECORD* Option, UINTN MemberPosition) {
  LEGACY_BBS_INFO info;
  EFI_STATUS status = GetLegacyBbsInfo(&info);
  if (EFI_ERROR(status)) return status;
  if (Option == nullptr || Option->LegacyMembers == nullptr || MemberPosition >= Option->LegacyMemberCount) {
    return EFI_INVALID_PARAMETER;
  }
  // The reset must come before the chosen member gets 0, as it would turn that 0 back into
  // unprioritized. The 0 in turn must be set before the others are numbered, or the member would
  // take a number in BootOrder.
  ResetBbsPriorities(&info);
  BBS_TABLE* entry = LegacyBbsEntry(&info, Option->LegacyMembers[MemberPosition].BbsIndex);
  if (entry != nullptr) entry->BootPriority = 0;
  AssignBbsPrioritiesFrom(&info, 1);
  return status;
}
