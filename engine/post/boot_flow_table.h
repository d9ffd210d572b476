// The board's boot-flow table: what the POST flow does for the flow that a
// firmware driver (or the engine) left in "BootFlow" or, with priority, in
// "TPMBootFlow": open a setup page, show a timed message, run a handler,
// cancel the setup entry, skip the hot-key wait, retry the boot order or
// fall back to the removable-media boot file and the built-in shell.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gTpmBootFlowVariableGuid = {
    0xB6460A49, 0x0AC1, 0x484F, {0xAE, 0x58, 0xF1, 0x6E, 0xB2, 0x39, 0xDB, 0x3D}};
inline constexpr CHAR16 kTpmBootFlowVariableName[] = u"TPMBootFlow";
// Woken between the removable-media boot file and the built-in shell.
inline constexpr EFI_GUID gRemovableFallbackSignalGuid = {
    0x06449BC5, 0x4494, 0x4F8C, {0x87, 0x73, 0x1D, 0x24, 0x64, 0xC0, 0xE7, 0xEC}};
// The built-in shell: an application file of the firmware volumes.
inline constexpr EFI_GUID gBuiltInShellFileGuid = {
    0xC57AD6B7, 0x0515, 0x40A8, {0x9D, 0x21, 0x55, 0x16, 0x52, 0x85, 0x4E, 0x37}};

constexpr UINT32 kBootFlowTableEnd = 0xFFFFFFFF;

struct BOOT_FLOW_ENTRY;
typedef EFI_STATUS (*BOOT_FLOW_HANDLER)(const BOOT_FLOW_ENTRY* Row);

// One row, fields in table order.
struct BOOT_FLOW_ENTRY {
  UINT32 FlowId;            // kBootFlowTableEnd ends the table
  UINT16 FormsetClass;      // class of the formset whose page opens; 0 none
  UINT16 FormsetSubclass;
  UINT16 FormId;
  UINT16 MessageId;         // engine string shown at POST; 0 none
  UINT16 MessageSeconds;    // the message closes after that; 0 stays
  UINT8 SelectPage;         // at POST, open the page
  UINT8 Handled;            // 0: ApplyBootFlow returns EFI_UNSUPPORTED
  UINT8 RetryBoot;          // after a boot failure: retry (EFI_NOT_STARTED)
  UINT8 RemovableFallback;  // after a boot failure: boot file, then shell
  UINT8 SkipSetup;          // at POST: cancel setup, skip the wait
  BOOT_FLOW_HANDLER Handler;  // run first at POST; may be null
};

// The built-in table, its terminator row included.
extern const BOOT_FLOW_ENTRY gBootFlowTable[];
constexpr UINTN kBootFlowTableRows = 14;

// Index in the page list of the page setup opens first; meaningful only
// when SelectBootFlowPage set EnterSetupFlag.
extern UINTN BootFlowPageIndex;

// "BootFlow" as a u32 (0 when missing or shorter than 4 bytes).
UINT32 ReadStoredBootFlow();
// Writes "BootFlow" (boot-services, 4 bytes).
EFI_STATUS WriteStoredBootFlow(UINT32 Flow);
// The effective flow: "TPMBootFlow" when it holds a non-zero u32, else
// "BootFlow".
UINT32 EffectiveBootFlow();
// The first row of Table whose FlowId equals Flow, or null (the
// terminator row never matches).
const BOOT_FLOW_ENTRY* FindBootFlowRow(const BOOT_FLOW_ENTRY* Table, UINT32 Flow);

// The POST-time step of the effective flow.
// @retval EFI_SUCCESS      No row, or the row's handler succeeded (or none).
// @retval EFI_UNSUPPORTED  The row is not handled: wait for ever, then setup.
// @retval EFI_NOT_STARTED  The row skips setup: EnterSetupFlag cleared, no wait.
// @retval others           The handler's status.
EFI_STATUS ApplyBootFlow();
EFI_STATUS ApplyBootFlowRow(const BOOT_FLOW_ENTRY* Row);

// The step after a boot failure (or with nothing to boot).
// @retval EFI_SUCCESS      No row.
// @retval EFI_NOT_STARTED  The row names a page (selected) or retries.
// @retval EFI_UNSUPPORTED  Otherwise: stop booting and enter setup.
EFI_STATUS ApplyBootFlowOnBootFailure();
EFI_STATUS ApplyBootFlowRowOnBootFailure(const BOOT_FLOW_ENTRY* Row);

// Marks the first page whose formset class, subclass and form id are the
// row's as the first page of setup: EnterSetupFlag = 1, BootFlowPageIndex.
VOID SelectBootFlowPage(const BOOT_FLOW_ENTRY* Row);

// Row handlers.
// Launches the option a Key#### hot key chose; EFI_NOT_FOUND when none.
EFI_STATUS BootFlowLaunchKeyOption(const BOOT_FLOW_ENTRY* Row);
// BootFlowValue = 7: the POST flow returns after its first boot attempt.
EFI_STATUS SetBootFlowSeven(const BOOT_FLOW_ENTRY* Row);
