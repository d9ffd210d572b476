// The board's handlers of the boot-launch, boot-popup and setup-exit hooks:
// a reset another driver asked for, the ACPI and SMBIOS entry points copied
// into the legacy region before an image starts (and the copy cleared again
// before a legacy boot with the CSM off), the platform's launch calls, the
// "LastBoot" and "BbsPopupCalled" variables, the extended-CMOS bit, the
// reset after an "AmdSetup" change, and the SATA settings preservation
// switched off at setup exit.
#pragma once

#include "uefi/uefi_base.h"

// Where PlaceLegacyTables put the RSDP copy and how many bytes it placed
// (0: nothing placed).
struct LEGACY_TABLE_COPY {
  VOID* Address;
  UINTN Size;
};
extern LEGACY_TABLE_COPY gLegacyRsdpCopy;

// The length of an RSDP: 36 bytes from revision 2 on, 20 before.
constexpr UINTN kRsdpLengthV1 = 20;
constexpr UINTN kRsdpLengthV2 = 36;
constexpr UINTN kSmbiosEntryPointLength = 31;

// ResetSystem of Type with status EFI_SUCCESS; a type other than cold,
// warm or shutdown becomes a cold reset. Does not return.
VOID ResetMachine(UINT32 Type);

// RetryLegacyGroupBoot (after a legacy boot that returned): for the legacy
// option of "BootCurrent" with two or more members, each member other than
// the one the BBS priorities put first boots first in turn, when its group
// in "LegacyDevOrder" lists it enabled.

// The snapshot of the cached "AmdSetup" taken when the pages were first
// built (null before), and its size.
extern UINT8* gAmdSetupSnapshot;
extern UINTN gAmdSetupSnapshotSize;
// "AmdSetup": its size and the two bytes whose change asks for a reset.
constexpr UINTN kAmdSetupBytes = 445;
constexpr UINTN kAmdSetupResetByte = 118;
constexpr UINTN kAmdSetupEnableByte = 119;
// The platform-defined reset type the Part's "AmdSetup" change asks for.
constexpr UINT32 kAmdSetupResetType = 0x80;

// What the board's hooks keep between calls, released at the driver's
// tear-down: the "AmdSetup" snapshot, the placed RSDP copy's address, the
// pending CSM save notification, the setup extension's GUI services and a
// boot-flow message still shown.
VOID ReleaseBoardHookState();
