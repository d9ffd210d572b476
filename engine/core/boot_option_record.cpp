// The boot and driver option arrays of the engine and the release of the
// records they hold.
#include "engine/core/boot_option_record.h"

#include "engine/core/pool_memory.h"

BOOT_OPTION_RECORD* gBootOptions;
UINTN gBootOptionCount;
BOOT_OPTION_RECORD* gDriverOptions;
UINTN gDriverOptionCount;
UINT16 gNextFreeBootOptionNumber = 0xFFFF;
UINT16 gNextFreeDriverOptionNumber = 0xFFFF;

VOID FreeBootOptionRecord(BOOT_OPTION_RECORD* Record) {
  if (Record == nullptr) {
    return;
  }
  FreePoolAndClear(&Record->Description);
  FreePoolAndClear(&Record->DevicePath);
  FreePoolAndClear(&Record->OptionalData);
  FreePoolAndClear(&Record->LegacyMembers);
  MemZero(Record, sizeof(*Record));
}

VOID FreeBootOptionArray(BOOT_OPTION_RECORD** Array, UINTN Count) {
  if (Array == nullptr || *Array == nullptr) {
    return;
  }
  for (UINTN i = 0; i < Count; ++i) {
    FreeBootOptionRecord(&(*Array)[i]);
  }
  FreePoolAndClear(Array);
}
