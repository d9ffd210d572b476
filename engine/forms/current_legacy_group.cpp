// The current legacy group (see current_legacy_group.h).
#include "engine/forms/current_legacy_group.h"

#include "engine/core/boot_option_record.h"
#include "engine/forms/variable_slice.h"

BOOT_OPTION_RECORD* gCurrentLegacyGroup;

BOOLEAN CurrentLegacyGroupNumber(UINT16* Number) {
  if (gCurrentLegacyGroup == nullptr || gBootOptions == nullptr) return FALSE;
  for (UINTN I = 0; I < gBootOptionCount; I++) {
    // Only addresses are compared, so a pointer that matches no current record is never read
    // through.
    if (&gBootOptions[I] == gCurrentLegacyGroup) {
      *Number = gCurrentLegacyGroup->OptionNumber;
      return TRUE;
    }
  }
  return FALSE;
}

VOID RestoreCurrentLegacyGroup(BOOLEAN Known, UINT16 Number) {
  gCurrentLegacyGroup = Known ? FindBootOption(Number) : nullptr;
  if (gCurrentLegacyGroup == nullptr) return;
  UINT16 Count = gCurrentLegacyGroup->LegacyMemberCount;
  // Only the two bytes at offset 0 change. Without a group the function has already returned, and
  // the cached count keeps its old value.
  WriteVariableSlice(kVarLegacyGroupMembers, 0, sizeof Count, &Count);
}
