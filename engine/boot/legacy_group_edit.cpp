// The edits of one legacy group: see legacy_group_edit.h.
#include "engine/boot/legacy_group_edit.h"

#include "engine/core/little_endian.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/legacy_dev_order.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/current_legacy_group.h"
#include "engine/forms/question_value.h"
#include "engine/forms/variable_cache.h"

namespace {

constexpr EFI_STRING_ID kStrDisabledInBbsOrder = 0x02D9;

VOID Put16(UINT8* At, UINT16 Value) {
  At[0] = (UINT8)Value;
  At[1] = (UINT8)(Value >> 8);
}

// The current group inside a copy of the cached order: its entries (at
// most the group's member count and the image's entries).
struct GroupCopy {
  UINT8* Image;
  UINTN Size;
  UINT8* Entries;
  UINTN Count;
};

// On TRUE the caller owns Out->Image and must free it or pass it on; Entries points into it and is
// never freed by itself. On FALSE Out is all zero and nothing is left to free.
BOOLEAN CopyGroup(const BOOT_OPTION_RECORD* Option, GroupCopy* Out) {
  *Out = {};
  if (Option == nullptr || !IsLegacyOption(Option)) return FALSE;
  UINTN size = 0;
  UINT8* image = static_cast<UINT8*>(CopyCachedVariable(kVarLegacyDevOrder, &size));
  LEGACY_ORDER_GROUP group = {};
  if (image == nullptr || EFI_ERROR(LegacyOrderGroupAt(image, size, (UINTN)Option->LegacyGroupOffset, &group))) {
    PoolFree(image);
    return FALSE;
  }
  Out->Image = image;
  Out->Size = size;
  Out->Entries = image + group.Offset + kLegacyGroupHeadSize;
  // The record and the image can disagree: 4 members over a group of 3 entries gives 3, so the
  // edits stay inside the group.
  Out->Count = Option->LegacyMemberCount < group.EntryCount ? Option->LegacyMemberCount : group.EntryCount;
  return TRUE;
}

// The position of the entry at byte Offset of the order, or Count when the
// offset does not name an entry of the group.
UINTN PositionOf(const BOOT_OPTION_RECORD* Option, const GroupCopy* Group, UINTN Offset) {
  UINTN first = (UINTN)Option->LegacyGroupOffset + kLegacyGroupHeadSize;
  // The first test also keeps the subtraction from wrapping. With the first entry at byte 20,
  // offset 24 gives position 2, while 18 lies before the entries and 23 between two of them.
  if (Offset < first || ((Offset - first) & 1) != 0) return Group->Count;
  UINTN position = (Offset - first) / 2;
  return position < Group->Count ? position : Group->Count;
}

}  // namespace

VOID SelectLegacyGroupByIndex(UINTN N) {
  UINTN seen = 0;
  for (UINTN i = 0; gBootOptions != nullptr && i < gBootOptionCount; i++) {
    BOOT_OPTION_RECORD* option = &gBootOptions[i];
    // Skipped options do not use up a number: with a hidden legacy option followed by visible ones
    // A and B, N = 1 selects B.
    if (!IsLegacyOption(option) || (option->Attributes & LOAD_OPTION_HIDDEN) != 0) continue;
    if (seen++ == N) {
      gCurrentLegacyGroup = option;
      return;
    }
  }
}

CHAR16* GetLegacyGroupDisplayName(const BOOT_OPTION_RECORD* Option) {
  GroupCopy group;
  if (!CopyGroup(Option, &group)) return nullptr;
  CHAR16* name = nullptr;
  if (group.Count > 0) {
    UINT16 first = ReadLe16(group.Entries);
    if (first == gNextFreeBootOptionNumber) {
      name = HiiFetchString(EngineHiiHandle, kStrDisabledInBbsOrder, nullptr);
    } else {
      for (UINTN m = 0; Option->LegacyMembers != nullptr && m < Option->LegacyMemberCount && name == nullptr; m++) {
        if (Option->LegacyMembers[m].BbsIndex == first) name = DuplicateWideString(Option->LegacyMembers[m].Name);
      }
    }
  }
  PoolFree(group.Image);
  return name != nullptr ? name : DuplicateWideString(Option->Description != nullptr ? Option->Description : u"");
}

EFI_STATUS OrderedListNeighbour(const CONTROL_RECORD* Control, BOOLEAN Up, UINT16* Value) {
  if (Control == nullptr || Value == nullptr) return EFI_INVALID_PARAMETER;
  GroupCopy group;
  if (!CopyGroup(gCurrentLegacyGroup, &group)) return EFI_NOT_FOUND;
  UINTN p = PositionOf(gCurrentLegacyGroup, &group, ControlVarOffset(Control));
  EFI_STATUS status = EFI_SUCCESS;
  if (p >= group.Count) {
    status = EFI_NOT_FOUND;
  } else {
    UINT16 own = ReadLe16(group.Entries + 2 * p);
    if (own == gNextFreeBootOptionNumber) {
      *Value = own;
    } else if (Up) {
      *Value = ReadLe16(group.Entries + 2 * (p > 0 ? p - 1 : p));
    } else {
      // The last entry is treated as if a placeholder followed it. In 5, 3, placeholder, Down from
      // 5 gives 3 and Down from 3 stays at 3.
      UINT16 next = p + 1 < group.Count ? ReadLe16(group.Entries + 2 * (p + 1)) : gNextFreeBootOptionNumber;
      *Value = next != gNextFreeBootOptionNumber ? next : own;
    }
  }
  PoolFree(group.Image);
  return status;
}

EFI_STATUS OrderedListMove(UINT16 Value, UINTN* Offset, UINTN* Size, VOID** Image) {
  if (Offset == nullptr || Size == nullptr || Image == nullptr) return EFI_INVALID_PARAMETER;
  GroupCopy group;
  if (!CopyGroup(gCurrentLegacyGroup, &group)) return EFI_UNSUPPORTED;
  UINTN i = PositionOf(gCurrentLegacyGroup, &group, *Offset);
  if (i >= group.Count) {
    PoolFree(group.Image);
    return EFI_INVALID_PARAMETER;
  }
  const UINT16 placeholder = gNextFreeBootOptionNumber;
  UINT8* e = group.Entries;
  const UINTN n = group.Count;
  UINT16 old = ReadLe16(e + 2 * i);
  UINTN held = n;  // where Value stands
  for (UINTN j = 0; j < n; j++) {
    // The first match wins, and n means that Value is not in the group. The search has to finish
    // before the branches below overwrite entries.
    if (ReadLe16(e + 2 * j) == Value && held == n) held = j;
  }
  if (Value == old) {
    // nothing changes
  } else if (Value == placeholder) {
    // Closes the gap without changing the group's size: disabling A in A B C leaves B C
    // placeholder.
    for (UINTN j = i; j + 1 < n; j++) Put16(e + 2 * j, ReadLe16(e + 2 * (j + 1)));
    Put16(e + 2 * (n - 1), placeholder);
  } else if (old == placeholder) {
    UINTN firstFree = n;
    for (UINTN j = 0; j < n && firstFree == n; j++) {
      if (ReadLe16(e + 2 * j) == placeholder) firstFree = j;
    }
    if (held < n) {
      UINTN j = held;
      // Value moves behind the enabled entries that follow it, not to position i: in A B C
      // placeholder, choosing A for position 3 gives B C A placeholder.
      for (; j + 1 < n && ReadLe16(e + 2 * (j + 1)) != placeholder; j++) Put16(e + 2 * j, ReadLe16(e + 2 * (j + 1)));
      Put16(e + 2 * j, Value);
    } else if (firstFree < n) {
      // A value new to the group fills the first free position, which leaves no gap: A placeholder
      // placeholder with B chosen for position 2 becomes A B placeholder.
      Put16(e + 2 * firstFree, Value);
    }
  } else {
    Put16(e + 2 * i, Value);
    // The exchange keeps Value from standing twice: C chosen over A in A B C gives C B A. If Value
    // was not in the group, the old value drops out.
    if (held < n) Put16(e + 2 * held, old);
  }
  *Offset = 0;
  *Size = group.Size;
  *Image = group.Image;
  return EFI_SUCCESS;
}
