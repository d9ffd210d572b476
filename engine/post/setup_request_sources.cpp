// Setup requests of the OS indications, a HOB and the key-poll interface:
// see setup_request_sources.h.
#include "engine/post/setup_request_sources.h"

#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/firmware_support.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/post/boot_flow_table.h"
#include "engine/post/post_message_area.h"
#include "engine/post/power_on_screen.h"
#include "uefi/pi/hob.h"

namespace {

// Collects requests for setup that come from outside the driver. The OS request is moved from its
// variable into the stored boot flow while the entry defaults are set; a HOB request raises
// EnterSetupFlag; the polled module's answer is handed straight back to the caller. The routines
// reach the firmware through the global service tables and return early when one they test is
// null.
constexpr UINT32 kBsRt = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | kBsRt;

EFI_STATUS SetGlobalU64(const CHAR16* Name, UINT32 Attributes, UINT64 Value) {
  return gRT->SetVariable(const_cast<CHAR16*>(Name), GuidPtr(gEfiGlobalVariableGuid), Attributes, sizeof Value,
                          &Value);
}

}  // namespace

EFI_STATUS CheckOsIndicationsSetup() {
  if (gST == nullptr || gRT == nullptr) return EFI_NOT_READY;
  EFI_STATUS status = SetGlobalU64(u"OsIndicationsSupported", kBsRt, kOsIndicationBootToFirmwareUi);
  if (EFI_ERROR(status)) return status;
  UINT64 indications = 0;
  UINTN size = sizeof indications;
  UINT32 attributes = 0;
  // Any read error, not just a missing variable, counts as no request, and the result of the write
  // below is ignored.
  if (EFI_ERROR(gRT->GetVariable(const_cast<CHAR16*>(u"OsIndications"), GuidPtr(gEfiGlobalVariableGuid),
                                 &attributes, &size, &indications))) {
    SetGlobalU64(u"OsIndications", kNvBsRt, 0);
    return EFI_SUCCESS;
  }
  if ((indications & kOsIndicationBootToFirmwareUi) == 0) return EFI_SUCCESS;
  // The flow is stored before the bit is cleared, so a stop between the two writes leaves the
  // request pending instead of losing it. Indications of 0x5 go back as 0x4, with the attributes
  // and size just read.
  WriteStoredBootFlow(kBootFlowOsIndicationsSetup);
  indications &= ~kOsIndicationBootToFirmwareUi;
  gRT->SetVariable(const_cast<CHAR16*>(u"OsIndications"), GuidPtr(gEfiGlobalVariableGuid), attributes, size,
                   &indications);
  return EFI_SUCCESS;
}

UINTN DriverEntryDefaults() {
  gMsgLeft = gMsgTop = 0;
  gMsgBottom = 24;
  gMsgRight = 80;
  gPostCursorColumn = gPostCursorRow = 0;
  return CheckOsIndicationsSetup();
}

UINTN CallKeyPollInterface(UINTN, UINTN) {
  if (gBS == nullptr) return EFI_NOT_READY;
  KEY_POLL_INTERFACE* poll = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(GuidPtr(gKeyPollInterfaceGuid), nullptr, (VOID**)&poll);
  if (EFI_ERROR(status)) return status;
  if (poll == nullptr || poll->Poll == nullptr) return EFI_UNSUPPORTED;
  return poll->Poll(0);
}

UINTN CheckSetupRequestHob(UINTN, UINTN) {
  if (gST == nullptr) return 0;
  VOID* hob = FindConfigurationTable(gST, &gEfiHobListGuid);
  if (hob == nullptr) return 0;
  // The list starts with the hand-off HOB, never a GUID HOB: the walk
  // begins after it.
  for (;;) {
    // hob is passed in and out, so a GUID HOB of another name becomes the start of the next
    // search. Running out of HOBs returns an error status, not 0.
    EFI_STATUS status = FindHobByType(EFI_HOB_TYPE_GUID_EXTENSION, &hob);
    if (EFI_ERROR(status)) return status;
    const EFI_HOB_GUID_TYPE* guidHob = (const EFI_HOB_GUID_TYPE*)hob;
    if (MemCompare(&guidHob->Name, &gSetupRequestHobGuid, sizeof(EFI_GUID)) != 0) continue;
    // The request byte is the first data byte; a HOB without data asks nothing.
    if (guidHob->Header.HobLength > sizeof(EFI_HOB_GUID_TYPE) && ((const UINT8*)hob)[sizeof(EFI_HOB_GUID_TYPE)] != 0)
      EnterSetupFlag = 1;
    // The first HOB of this name ends the walk. The flag is only raised here, so a zero byte
    // returns whatever value it already had.
    return EnterSetupFlag;
  }
}

UINTN CancelPostTimer() {
  if (gPostTimer == nullptr || gBS == nullptr) return EFI_SUCCESS;
  gBS->SetTimer(gPostTimer, TimerCancel, 0);
  CloseEventAndClear(&gPostTimer);
  return EFI_SUCCESS;
}
