// The board's boot-flow table: see boot_flow_table.h.
#include "engine/post/boot_flow_table.h"

#include "engine/boot/boot_options.h"
#include "engine/core/driver_globals.h"
#include "engine/core/driver_start.h"
#include "engine/core/firmware_support.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/variable_access.h"
#include "engine/forms/page_formset_class.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/post/boot_launch.h"
#include "engine/post/boot_flow_image.h"
#include "engine/post/boot_flow_message.h"
#include "engine/post/platform_hot_keys.h"
#include "engine/post/post_hot_keys.h"

namespace {

// Adapts the request, which needs no row, to the table's handler signature.
EFI_STATUS RequestSetupRow(const BOOT_FLOW_ENTRY*) { return RequestSetupFromBootFlow(); }

// Reads a u32 variable; false when it is missing or shorter than 4 bytes.
BOOLEAN ReadU32Variable(const CHAR16* Name, const EFI_GUID* Guid, UINT32* Value) {
  UINTN size = 0;
  VOID* data = GetVariableAlloc(Name, Guid, nullptr, &size);
  // Longer data is accepted and only its first four bytes are used. On failure Value is left
  // unwritten, so callers keep their own default.
  BOOLEAN found = data != nullptr && size >= sizeof(UINT32);
  if (found) MemCopy(Value, data, sizeof(UINT32));
  PoolFree(data);
  return found;
}

}  // namespace

// FlowId, class, subclass, form, message, seconds, SelectPage, Handled,
// RetryBoot, RemovableFallback, SkipSetup, handler.
const BOOT_FLOW_ENTRY gBootFlowTable[] = {
    {0x0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, nullptr},
    {0xA001, 1, 0, 10003, 0, 0, 1, 1, 0, 0, 0, nullptr},
    {0xA002, 1, 0, 10003, 0, 0, 1, 1, 0, 0, 0, nullptr},
    {0x1, 0xF00C, 0, 1, 0, 0, 1, 0, 0, 1, 0, nullptr},
    {0x2, 0x40, 0, 1, 0, 0, 1, 1, 0, 1, 0, nullptr},
    {0x9, 0x79, 0, 1, 0, 0, 1, 1, 0, 1, 0, nullptr},
    {0x4, 1, 0, 10003, 0, 0, 1, 1, 0, 1, 0, nullptr},
    {0xB, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, &ShowBootFlowImage},
    {0xA, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, &BootFlowLaunchKeyOption},
    {0x6, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, &RequestSetupRow},
    {0x1005, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, &RunPlatformHotKeyHandler},
    {0x5, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, nullptr},
    {0x7, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, &SetBootFlowSeven},
    {kBootFlowTableEnd, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, nullptr},
};
// The count includes the end marker, so adding a row means raising kBootFlowTableRows too.
static_assert(sizeof gBootFlowTable / sizeof gBootFlowTable[0] == kBootFlowTableRows, "fourteen rows");

// Has meaning only after SelectBootFlowPage found a page, since 0 is also the index of the first
// page.
UINTN BootFlowPageIndex = 0;

// A missing variable, a short one and a stored 0 all give 0 and can't be told apart by the caller.
UINT32 ReadStoredBootFlow() {
  UINT32 flow = 0;
  return ReadU32Variable(kBootFlowVariableName, &gBootFlowVariableGuid, &flow) ? flow : 0;
}

// Without the non-volatile attribute the value does not survive a reset, and without runtime
// access the OS can't see it.
EFI_STATUS WriteStoredBootFlow(UINT32 Flow) {
  if (gRT == nullptr) return EFI_NOT_READY;
  return gRT->SetVariable(const_cast<CHAR16*>(kBootFlowVariableName), GuidPtr(gBootFlowVariableGuid),
                          EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof Flow, &Flow);
}

// A non-zero TPM value wins over the stored flow: stored 4 with TPM 2 gives 2, while TPM 0 or no
// TPM variable leaves 4.
UINT32 EffectiveBootFlow() {
  UINT32 flow = ReadStoredBootFlow();
  UINT32 tpm = 0;
  if (ReadU32Variable(kTpmBootFlowVariableName, &gTpmBootFlowVariableGuid, &tpm) && tpm != 0) flow = tpm;
  return flow;
}

// The end marker stops the search before its id is compared, so that row is never returned and an
// unknown flow gives null. A table without the marker would be read past its end.
const BOOT_FLOW_ENTRY* FindBootFlowRow(const BOOT_FLOW_ENTRY* Table, UINT32 Flow) {
  if (Table == nullptr) return nullptr;
  for (const BOOT_FLOW_ENTRY* row = Table; row->FlowId != kBootFlowTableEnd; ++row)
    if (row->FlowId == Flow) return row;
  return nullptr;
}

EFI_STATUS ApplyBootFlow() { return ApplyBootFlowRow(FindBootFlowRow(gBootFlowTable, EffectiveBootFlow())); }

// The order matters. The handler runs first, and a row not marked Handled then replaces its status
// but still gets its message and page. SkipSetup comes last so that it also clears a setup request
// made by the handler or the page selection, and its EFI_NOT_STARTED replaces any earlier status.
EFI_STATUS ApplyBootFlowRow(const BOOT_FLOW_ENTRY* Row) {
  if (Row == nullptr) return EFI_SUCCESS;
  EFI_STATUS status = Row->Handler != nullptr ? Row->Handler(Row) : EFI_SUCCESS;
  if (!Row->Handled) status = EFI_UNSUPPORTED;
  if (Row->MessageId != 0) ShowBootFlowMessage(Row);
  if (Row->SelectPage && Row->FormsetClass != 0) SelectBootFlowPage(Row);
  if (Row->SkipSetup) {
    EnterSetupFlag = 0;
    return EFI_NOT_STARTED;
  }
  return status;
}

EFI_STATUS ApplyBootFlowOnBootFailure() {
  return ApplyBootFlowRowOnBootFailure(FindBootFlowRow(gBootFlowTable, EffectiveBootFlow()));
}

// A page takes precedence over the other fields: row 0x4 has RemovableFallback set, but its class
// 1 makes this return before the fallback. Row 0x5 has no class and gives EFI_NOT_STARTED through
// RetryBoot; row 0x7 goes through the fallback and gives EFI_UNSUPPORTED.
EFI_STATUS ApplyBootFlowRowOnBootFailure(const BOOT_FLOW_ENTRY* Row) {
  if (Row == nullptr) return EFI_SUCCESS;
  if (Row->FormsetClass != 0) {
    SelectBootFlowPage(Row);
    return EFI_NOT_STARTED;
  }
  EFI_STATUS result = Row->RetryBoot ? EFI_NOT_STARTED : EFI_UNSUPPORTED;
  if (Row->RemovableFallback) {
    // The launch results are not checked: whenever the removable file returns, the listeners are
    // signalled and the built-in shell is tried next.
    LaunchFileFromFileSystems(kRemovableMediaBootFile);
    SignalProtocolListeners(&gRemovableFallbackSignalGuid);
    LaunchFirmwareFile(&gBuiltInShellFileGuid);
  }
  return result;
}

// The first page whose class, subclass and form all match wins. Without a match both the setup
// flag and the page index keep their values, so setup is not requested for a page that doesn't
// exist.
VOID SelectBootFlowPage(const BOOT_FLOW_ENTRY* Row) {
  if (Row == nullptr || gSetupPageTable == nullptr) return;
  for (UINTN i = 0; i < gSetupPageTable->Count; ++i) {
    PAGE_RECORD* page = nullptr;
    if (EFI_ERROR(GetPageRecord(i, &page)) || page == nullptr) continue;
    const FORMSET_CLASS_RECORD* cls = PageFormsetClass(page);
    if (cls == nullptr || cls->Class != Row->FormsetClass || cls->Subclass != Row->FormsetSubclass ||
        page->FormId != Row->FormId)
      continue;
    EnterSetupFlag = 1;
    BootFlowPageIndex = i;
    return;
  }
}

EFI_STATUS BootFlowLaunchKeyOption(const BOOT_FLOW_ENTRY*) {
  // The range check must come before the cast: 0x10000 would be cut to 0 and launch option 0. A
  // negative number also ends here.
  if (gHotKeyBootOptionNumber < 0 || gHotKeyBootOptionNumber > 0xFFFF) return EFI_NOT_FOUND;
  return LaunchBootOption((UINT16)gHotKeyBootOptionNumber, nullptr, 0);
}

EFI_STATUS SetBootFlowSeven(const BOOT_FLOW_ENTRY*) {
  // Changes only the value in memory, not the stored variable. Row 0x7 also sets SkipSetup, so the
  // success returned here is replaced by EFI_NOT_STARTED.
  BootFlowValue = kBootFlowFirstOptionOnly;
  return EFI_SUCCESS;
}
