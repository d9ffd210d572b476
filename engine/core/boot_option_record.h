// The in-memory records of the Boot#### and Driver#### load options, the
// members of a legacy option's group, and the arrays and free option
// numbers that the engine keeps for the whole POST and setup session.
#pragma once

#include "uefi/load_option.h"
#include "uefi/uefi_base.h"

// One member of a legacy group: a device of the BBS table and its name.
struct LEGACY_GROUP_MEMBER {
  UINT16 BbsIndex;
  CHAR16 Name[51];  // at most 50 characters and the terminator
};

// One Boot#### or Driver#### option. Every pointer is a pool buffer that the
// record owns (FreeBootOptionRecord releases them).
struct BOOT_OPTION_RECORD {
  UINT16 OptionNumber;       // the four hexadecimal digits of the name
  UINT32 Attributes;         // as stored: LOAD_OPTION_ACTIVE, LOAD_OPTION_HIDDEN...
  CHAR16* Description;       // terminated copy of the option's description
  UINT8* DevicePath;         // copy of the whole file-path list
  UINT8* OptionalData;       // bytes after the file-path list, or null
  UINT64 OptionalDataSize;   // their number
  UINT64 LegacyGroupOffset;  // legacy options: the group's offset in LegacyDevOrder
  UINT16 LegacyMemberCount;  // legacy options: entries of that group
  LEGACY_GROUP_MEMBER* LegacyMembers;  // legacy options: one per group entry
};

// The boot and driver options of the last enumeration (record order).
extern BOOT_OPTION_RECORD* gBootOptions;
extern UINTN gBootOptionCount;
extern BOOT_OPTION_RECORD* gDriverOptions;
extern UINTN gDriverOptionCount;

// The highest option numbers, counting down from 0xFFFF, that no option of
// the kind uses. The boot value is also the placeholder of disabled entries
// in the cached BootOrder and LegacyDevOrder and the value of "Disabled" in
// the option lists of forms; the driver value is that of DriverOrder.
extern UINT16 gNextFreeBootOptionNumber;
extern UINT16 gNextFreeDriverOptionNumber;

// Releases what the record owns and zeroes it; null is ignored.
VOID FreeBootOptionRecord(BOOT_OPTION_RECORD* Record);

// Releases Count records of *Array, the array itself, and clears *Array.
VOID FreeBootOptionArray(BOOT_OPTION_RECORD** Array, UINTN Count);

// The record of that option number, or null.
BOOT_OPTION_RECORD* FindBootOption(UINT16 OptionNumber);
BOOT_OPTION_RECORD* FindDriverOption(UINT16 OptionNumber);

// True when the first node of the record's device path is a BBS node
// (type 5 with the top bit masked, subtype 1) long enough for its type.
BOOLEAN IsLegacyOption(const BOOT_OPTION_RECORD* Record);
// The BBS device type of a legacy option; 0 for any other.
UINT16 LegacyOptionDeviceType(const BOOT_OPTION_RECORD* Record);
