// The board's variable hooks: see variable_hooks.h.
#include "engine/post/variable_hooks.h"

#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/firmware_support.h"
#include "engine/core/hardware_access.h"
#include "engine/core/platform_variable_guids.h"
#include "engine/core/pool_memory.h"
#include "engine/core/variable_access.h"
#include "engine/forms/exit_actions.h"
#include "engine/forms/variable_slice.h"
#include "engine/post/setup_extension.h"
#include "uefi/protocol/tpm_state.h"

// Keeps the CSM settings, the save count and the TPM fields in step with the firmware's variables.
// UpdateCsmVgaFlags records the starting CSM state here and arms a one-shot event; when the
// save-starting signal is installed, CsmSettingsOnSave edits the cached "Setup" in place and
// compares the result with that record. The record must therefore be taken before the save.
// IncrementSetupUpdateCount and SyncPcrBitmap do not use it: the first goes straight to the
// variable services, the second writes engine variable 0 byte by byte.
CSM_GUI_START_STATE gCsmGuiStart = {1, FALSE, nullptr};

namespace {

constexpr EFI_GUID kSetUpdateCountGuid = {0x81C76078, 0xBFDE, 0x4368, {0x97, 0x90, 0x57, 0x09, 0x14, 0xC0, 0x1A, 0x65}};
constexpr EFI_GUID kPcrBitmapGuid = {0x70FFF0FF, 0xA543, 0x45B9, {0x8B, 0xE3, 0x1B, 0xDB, 0x90, 0x41, 0x20, 0x80}};
constexpr EFI_GUID kDefaultBootOrderGuid = {0x45CF35F6, 0x0D6E, 0x4D04, {0x85, 0x6A, 0x03, 0x70, 0xA5, 0xB1, 0x6F, 0x53}};
constexpr EFI_GUID kDefaultLegacyDevOrderGuid = {
    0x3C4EAD08, 0x45AE, 0x4315, {0x8D, 0x15, 0xA6, 0x0E, 0xAA, 0x8C, 0xAF, 0x69}};
// Capacity of the read buffer. A longer "PCRBitmap" makes GetVariable fail, which counts as no
// banks.
constexpr UINTN kPcrBitmapMaxBytes = 20;
// The CSM companion settings of an automatic CSM choice.
constexpr UINT8 kCsmCompanionDefaults[kSetupCsmCompanionCount] = {0, 5, 5, 2, 5};

// A size of 0 deletes the variable. The status is dropped, so a variable that does not exist is no
// error for the callers.
VOID DeleteVariable(const CHAR16* Name, const EFI_GUID& Guid) {
  gRT->SetVariable(const_cast<CHAR16*>(Name), GuidPtr(Guid), 0, 0, nullptr);
}

// One byte into engine variable 0.
EFI_STATUS WriteEngineByte(UINTN Offset, UINT8 Value) { return WriteVariableSlice(0, Offset, 1, &Value); }

}  // namespace

// Each call reads the CSM state and the force flag afresh; only the event is left alone when one
// is already waiting.
UINTN UpdateCsmVgaFlags() {
  if (gBS == nullptr || gRT == nullptr) return EFI_NOT_READY;
  DeleteVariable(u"VgaNotFoundFlag", gSetupVariableGuid);
  UINTN size = 0;
  UINT8* setup = static_cast<UINT8*>(GetVariableAlloc(u"Setup", &gSetupVariableGuid, nullptr, &size));
  // Byte 629 exists only from a size of 630 up; a missing or shorter "Setup" gives state 1.
  gCsmGuiStart.CsmState = setup != nullptr && size > kSetupCsmStateOffset ? setup[kSetupCsmStateOffset] : 1;
  FreePoolAndClear(&setup);
  UINT8 force = 0;
  UINTN forceSize = sizeof force;
  // Only existence counts, not the value. A variable longer than one byte gives
  // EFI_BUFFER_TOO_SMALL, which also differs from EFI_NOT_FOUND and so sets the flag.
  gCsmGuiStart.ForceCsm = gRT->GetVariable(const_cast<CHAR16*>(u"ForceCsmEnable"), GuidPtr(gSetupVariableGuid),
                                           nullptr, &forceSize, &force) != EFI_NOT_FOUND;
  // One notification for the next save; a second start of the graphical
  // setup keeps the one still waiting.
  if (gCsmGuiStart.SaveEvent != nullptr) return EFI_SUCCESS;
  EFI_STATUS status =
      gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &CsmSettingsOnSave, nullptr, &gCsmGuiStart.SaveEvent);
  if (EFI_ERROR(status)) {
    gCsmGuiStart.SaveEvent = nullptr;
    return status;
  }
  VOID* registration = nullptr;
  status = gBS->RegisterProtocolNotify(GuidPtr(gSaveStartingSignalGuid), gCsmGuiStart.SaveEvent, &registration);
  // Without the registration nothing would signal the event. Left in SaveEvent, it would look like
  // a waiting notification and keep later calls from arming a new one.
  if (EFI_ERROR(status)) CloseEventAndClear(&gCsmGuiStart.SaveEvent);
  return status;
}

VOID EFIAPI CsmSettingsOnSave(EFI_EVENT Event, VOID*) {
  // Closing the event first makes the notification one-shot and lets the next UpdateCsmVgaFlags
  // arm another. The comparison allows a call with a null or foreign event without closing it.
  if (Event != nullptr && Event == gCsmGuiStart.SaveEvent) CloseEventAndClear(&gCsmGuiStart.SaveEvent);
  UINT8* setup = nullptr;
  UINTN setupSize = 0;
  UINT8* secureBoot = nullptr;
  UINTN secureBootSize = 0;
  // Both variables must be found, even when the choice is explicit and "SecureBootSetup" is not
  // consulted. The pointers lead into the cached values, so the writes below change what the save
  // stores.
  if (EFI_ERROR(FindSetupExtensionVariable(u"Setup", &gSetupVariableGuid, &setup, &setupSize)) ||
      EFI_ERROR(FindSetupExtensionVariable(u"SecureBootSetup", &gSecureBootSetupVariableGuid, &secureBoot,
                                           &secureBootSize))) {
    return;
  }
  // Only a "Setup" that holds the CSM bytes is touched.
  if (setupSize < kSetupCsmMinBytes) return;
  const UINT8 choice = setup[kSetupCsmChoiceOffset];
  if (choice != 0) {
    // An explicit choice is copied as it is and leaves the companion bytes alone.
    setup[kSetupCsmStateOffset] = choice;
  } else {
    // Automatic choice: a first "SecureBootSetup" byte of 1 gives state 2, and anything else, an
    // empty variable included, gives 1. ForceCsm is applied afterwards because it overrides this
    // result.
    setup[kSetupCsmStateOffset] = secureBootSize >= 1 && secureBoot[0] == 1 ? 2 : 1;
    MemCopy(setup + kSetupCsmCompanionOffset, kCsmCompanionDefaults, sizeof kCsmCompanionDefaults);
    if (gCsmGuiStart.ForceCsm) setup[kSetupCsmStateOffset] = 1;
  }
  // Compares with the state recorded at the start of the graphical setup, since the cached byte
  // has just been overwritten. Only a change from 2 to 1 deletes the orders.
  if (gCsmGuiStart.CsmState == 2 && setup[kSetupCsmStateOffset] == 1 && gRT != nullptr) {
    DeleteVariable(u"DefaultBootOrder", kDefaultBootOrderGuid);
    DeleteVariable(u"DefaultLegacyDevOrder", kDefaultLegacyDevOrderGuid);
  }
}

UINTN IncrementSetupUpdateCount() {
  if (gBS == nullptr || gRT == nullptr) return EFI_NOT_READY;
  UINT32 count = 0;
  UINTN size = sizeof count;
  // A value of another size (the variable is the OS's to write) counts as none.
  if (EFI_ERROR(gRT->GetVariable(const_cast<CHAR16*>(u"SetUpdateCountVar"), GuidPtr(kSetUpdateCountGuid), nullptr,
                                 &size, &count)) ||
      size != sizeof count) {
    // A short value can be read successfully and leave its bytes in count: a two-byte 7 would
    // continue as 8. The reset makes it start again at 1.
    count = 0;
  }
  count++;
  return gRT->SetVariable(const_cast<CHAR16*>(u"SetUpdateCountVar"), GuidPtr(kSetUpdateCountGuid),
                          EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                          sizeof count, &count);
}

UINTN SyncPcrBitmap() {
  if (gBS == nullptr || gRT == nullptr) return EFI_NOT_READY;
  UINT8* setup = nullptr;
  UINTN setupSize = 0;
  const BOOLEAN tpmEnabled = !EFI_ERROR(FindSetupExtensionVariable(u"Setup", &gSetupVariableGuid, &setup, &setupSize)) &&
                             setupSize > kSetupTpmEnableOffset && setup[kSetupTpmEnableOffset] != 0;
  // The register is read only when "Setup" enables the TPM, so a disabled TPM leaves the flag at
  // 0.
  const UINT8 noTpmFlag = tpmEnabled && MmioRead8(kTpmAccessRegister) == 0xFF ? 1 : 0;
  TPM_STATE_PROTOCOL* tpm = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(GuidPtr(gTpmStateProtocolGuid), nullptr, (VOID**)&tpm);
  // Leaves before the first write, so engine variable 0 stays untouched without a TPM state. A
  // success that yields a null interface is reported as EFI_NOT_FOUND.
  if (EFI_ERROR(status) || tpm == nullptr) return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  UINT8 pcr[kPcrBitmapMaxBytes] = {};
  UINTN pcrSize = sizeof pcr;
  UINT8 banks = 0;
  if (!EFI_ERROR(gRT->GetVariable(const_cast<CHAR16*>(u"PCRBitmap"), GuidPtr(kPcrBitmapGuid), nullptr, &pcrSize,
                                  pcr)) &&
      pcrSize >= 1) {
    // Only the low five bits of the first byte are used: the bytes 0x1B, 0xFF give 0x1B.
    banks = pcr[0] & 0x1F;
  }
  // Engine variable 0 offset, and the TPM state byte it takes.
  static const UINT8 kStateCopies[][2] = {{21, 19}, {18, 3},  {10, 4},  {17, 8},  {11, 9},
                                          {12, 10}, {13, 11}, {15, 12}, {16, 13}, {20, 14}};
  for (const auto& copy : kStateCopies) status = WriteEngineByte(copy[0], tpm->State[copy[1]]);
  status = WriteEngineByte(19, noTpmFlag);
  status = WriteEngineByte(26, tpm->State[23]);
  const UINT32 flags = tpm->Flags;
  // Offsets 34 to 37 take the masked bit itself, not 0 or 1, while 38 takes 0 or 1. Flags of 0x15
  // store 1, 0, 4, 0, 1.
  status = WriteEngineByte(34, flags & 0x01);
  status = WriteEngineByte(35, flags & 0x02);
  status = WriteEngineByte(36, flags & 0x04);
  status = WriteEngineByte(37, flags & 0x08);
  status = WriteEngineByte(38, (flags & 0x10) != 0 ? 1 : 0);
  // The banks are also stored as masked bits: 0x1B gives 1, 2, 0, 8, 16 at offsets 29 to 33.
  status = WriteEngineByte(29, banks & 0x01);
  status = WriteEngineByte(30, banks & 0x02);
  status = WriteEngineByte(31, banks & 0x04);
  status = WriteEngineByte(32, banks & 0x08);
  status = WriteEngineByte(33, banks & 0x10);
  return status;
}
