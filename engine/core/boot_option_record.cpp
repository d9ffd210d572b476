// The boot and driver option arrays of the engine, the release of the
// records they hold, and the lookups by number and by kind.
#include "engine/core/boot_option_record.h"

#include "engine/core/pool_memory.h"
#include "uefi/protocol/device_path.h"

// Keeps the boot and driver option arrays with their counts and frees and searches them. Each
// lookup scans its array from the start, so the first record with a number wins, and a null array
// gives null whatever its count says. The pointers returned point into the arrays and die with
// them.
BOOT_OPTION_RECORD* gBootOptions;
UINTN gBootOptionCount;
BOOT_OPTION_RECORD* gDriverOptions;
UINTN gDriverOptionCount;
UINT16 gNextFreeBootOptionNumber = 0xFFFF;
UINT16 gNextFreeDriverOptionNumber = 0xFFFF;

// Also zeroes the numbers and counts, so a released record can be released again without harm.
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
  // The buffers must go before the array, because the only pointers to them lie in its records.
  for (UINTN i = 0; i < Count; ++i) {
    FreeBootOptionRecord(&(*Array)[i]);
  }
  FreePoolAndClear(Array);
}

BOOT_OPTION_RECORD* FindBootOption(UINT16 OptionNumber) {
  for (UINTN i = 0; gBootOptions != nullptr && i < gBootOptionCount; ++i) {
    if (gBootOptions[i].OptionNumber == OptionNumber) return &gBootOptions[i];
  }
  return nullptr;
}

BOOT_OPTION_RECORD* FindDriverOption(UINT16 OptionNumber) {
  for (UINTN i = 0; gDriverOptions != nullptr && i < gDriverOptionCount; ++i) {
    if (gDriverOptions[i].OptionNumber == OptionNumber) return &gDriverOptions[i];
  }
  return nullptr;
}

BOOLEAN IsLegacyOption(const BOOT_OPTION_RECORD* Record) {
  if (Record == nullptr || Record->DevicePath == nullptr) return FALSE;
  const UINT8* node = Record->DevicePath;
  // Bytes 2 and 3 hold the node length, low byte first: 06 00 is 6.
  UINTN length = (UINTN)node[2] | ((UINTN)node[3] << 8);
  // Six bytes are the four-byte node header plus the 16-bit device type that
  // LegacyOptionDeviceType reads.
  return (node[0] & 0x7F) == BBS_DEVICE_PATH && node[1] == BBS_BBS_DP && length >= 6;
}

UINT16 LegacyOptionDeviceType(const BOOT_OPTION_RECORD* Record) {
  if (!IsLegacyOption(Record)) return 0;
  return (UINT16)(Record->DevicePath[4] | (Record->DevicePath[5] << 8));
}
