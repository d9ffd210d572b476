// Drive (ATA) password security: see hdd_security.h.
#include "engine/post/hdd_security.h"

#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/engine_language_list.h"
#include "engine/core/firmware_support.h"
#include "engine/core/hii_languages.h"
#include "engine/core/hii_protocols.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/password_hash.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/core/wide_format.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/variable_cache.h"
#include "engine/forms/variable_slice.h"
#include "engine/post/graphics_screen.h"
#include "engine/post/password_prompt.h"
#include "engine/post/power_on_screen.h"
#include "engine/post/text_screen_writer.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/disk_info.h"

// Finds drives that offer the security interface, keeps one record for each in a table, asks for
// the password of locked ones during POST and lets the setup forms change, unlock and show their
// security. WatchHddSecurityProtocol starts the flow: its event runs the arrival handler, which
// enumerates the drives, prompts for those still locked, writes the IDESecDev variable and
// connects the drives again. The table, the selected index and the frozen flag are shared by the
// prompt and form paths. A successful unlock or password set leaves the password bytes in the
// drive's record for a later disable, so records are wiped before they are freed, and
// HddFreezeAllDrives clears those bytes when the boot goes on.
HDD_SECURITY_DRIVE* gHddDrives = nullptr;
UINTN gHddDriveCount = 0;
UINTN HddSelectedDrive = 0;
// Becomes 1 once at least one drive has accepted the freeze lock. From then on
// HddPromptLockedDrives asks for nothing, and only HddForgetState clears it.
UINT8 HddDrivesFrozen = 0;

namespace {

// These ids are positions in the string package behind EngineHiiHandle and must change together
// with it.
constexpr EFI_STRING_ID kInvalidPassword = 0x14;
constexpr EFI_STRING_ID kSetNotSupported = 0x9B;
constexpr EFI_STRING_ID kHddLocked = 0x9D;
constexpr EFI_STRING_ID kHddWord = 0x9E;
constexpr EFI_STRING_ID kEnterUserPassword = 0x9F;
constexpr EFI_STRING_ID kPowerCycle = 0xA1;
constexpr EFI_STRING_ID kMasterHint = 0xA2;
constexpr UINTN kPromptTries = 3;
constexpr UINTN kMinMessageWidth = 32;
constexpr UINTN kLabelChars = 60;
constexpr UINTN kModelChars = 40;
constexpr UINT32 kMajorErrorCode = 0x80000002;
constexpr UINT32 kDriveLockedCode = 0x03051004;

constexpr EFI_GUID kPromptStartGuid = {0x8E8D584A, 0x6E32, 0x44BF, {0xB9, 0x6E, 0x1D, 0x27, 0x07, 0xC4, 0xEB, 0x5C}};
constexpr EFI_GUID kPromptEndGuid = {0xE22AF903, 0xFD6F, 0x4D22, {0x94, 0xCE, 0xF8, 0x49, 0xC6, 0x14, 0xC3, 0x45}};
constexpr EFI_GUID kCheckedMarkGuid = {0x1FD29BE6, 0x70D0, 0x42A4, {0xA7, 0xE6, 0xE5, 0xD1, 0x0E, 0x6A, 0xC3, 0x76}};
constexpr EFI_GUID kCheckDoneGuid = {0x6DE538E4, 0xE391, 0x4881, {0x80, 0x6C, 0xC8, 0xF9, 0x66, 0xFB, 0xEE, 0x35}};

EFI_EVENT gHddArrivalEvent = nullptr;
// Filled by RegisterProtocolNotify and read by the handler through the event's context pointer, so
// it needs static storage.
VOID* gHddRegistration = nullptr;
// Makes the next handler run look at all handles that carry the protocol instead of only the newly
// registered ones.
BOOLEAN gHddFirstNotification = FALSE;
VOID* gPlatformPostState = nullptr;
EFI_HANDLE gSetupStatusHandle = nullptr;

// Clears whole records, because each can hold the bytes of an accepted password in LastPassword.
VOID WipeRecords(HDD_SECURITY_DRIVE* Records, UINTN Count) {
  if (Records == nullptr) return;
  PasswordWipe(Records, Count * sizeof(HDD_SECURITY_DRIVE));
}

// Replaces the whole variable: the count is set and every status flag goes back to zero until
// HddSecurityStatusSave fills them in. Without the non-volatile attribute the variable does not
// outlive a reset.
VOID WriteIdeSecDev(UINT16 Count) {
  HDD_SECURITY_STATUS status = {};
  status.DriveCount = Count;
  gRT->SetVariable(const_cast<CHAR16*>(u"IDESecDev"), GuidPtr(gIdeSecDevVariableGuid),
                   EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof status, &status);
}

// A null list matches nothing, so after a failed handle search the enumeration treats every
// recorded drive as gone.
BOOLEAN HandleInList(EFI_HANDLE Handle, const EFI_HANDLE* List, UINTN Count) {
  for (UINTN i = 0; List != nullptr && i < Count; ++i)
    if (List[i] == Handle) return TRUE;
  return FALSE;
}

// The first PCI node (hardware, subtype 1) of a path, or null; the walk
// stops at the end node or a node whose length is below its header.
const EFI_DEVICE_PATH_PROTOCOL* FirstPciNode(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  // The node limit ends the walk on a damaged path that never reaches an end node.
  for (UINTN guard = 0; Path != nullptr && guard < 512; ++guard) {
    UINT16 length = (UINT16)(Path->Length[0] | (Path->Length[1] << 8));
    // Type 0x7F also ends a single instance of a multi-instance path, so only the first instance
    // is searched. The length check matters for the step below: a length of 0 would stay on the
    // same node.
    if (Path->Type == 0x7F || length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return nullptr;
    if (Path->Type == 0x01 && Path->SubType == 0x01) return Path;
    Path = (const EFI_DEVICE_PATH_PROTOCOL*)((const UINT8*)Path + length);
  }
  return nullptr;
}

// The package's language list, asked once (";"-separated ASCII codes).
CHAR8* gHddLanguages = nullptr;

// The first non-null answer serves all later calls whatever package they pass, which holds only
// while callers use the same one. A null answer is not kept, so the next call asks again.
const CHAR8* PackageLanguages(EFI_HII_HANDLE Package) {
  if (gHddLanguages == nullptr) gHddLanguages = HiiGetSupportedLanguages(Package);
  return gHddLanguages;
}

// NewString in the package's first language, SetString with that id in
// the others; the status carries the id in its low 16 bits.
EFI_STATUS HiiSetStringAllLanguages(EFI_HII_HANDLE Package, const CHAR16* Text) {
  EFI_HII_STRING_PROTOCOL* strings = HiiStringProtocol();
  const CHAR8* languages = PackageLanguages(Package);
  if (strings == nullptr || languages == nullptr) return EFI_NOT_FOUND;
  EFI_STRING_ID id = 0;
  CHAR8 code[32];
  for (const CHAR8* p = languages; *p != 0; p = NextLanguageCode(p)) {
    UINTN n = LanguageCodeLength(p);
    // Codes of 32 characters or more are skipped, since the buffer needs one place for the
    // terminator.
    if (n > 0 && n < sizeof code) {
      MemCopy(code, p, n);
      code[n] = 0;
      // The id stays 0 until the first NewString succeeds; after that the same id is given its
      // text in each further language, so one id works in all of them.
      EFI_STATUS status = id == 0 ? strings->NewString(strings, Package, &id, code, nullptr, (EFI_STRING)Text, nullptr)
                                  : strings->SetString(strings, Package, id, code, (EFI_STRING)Text, nullptr);
      if (EFI_ERROR(status)) return status;
    }
  }
  return id;
}

EFI_STRING_ID HddAddString(const CHAR16* Text) {
  EFI_STATUS status = HiiSetStringAllLanguages(EngineHiiHandle, Text);
  EFI_STRING_ID id = EFI_ERROR(status) ? 0 : (EFI_STRING_ID)(status & 0xFFFF);
  return id != 0 ? id : AddStringAllLanguages(EngineHiiHandle, Text);
}

// Builds the record of one handle; FALSE leaves the handle out.
BOOLEAN BuildRecord(EFI_HANDLE Handle, HDD_SECURITY_DRIVE* Record, UINTN CountedBefore) {
  HDD_SECURITY_INTERFACE* hdd = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Handle, GuidPtr(gHddSecurityInterfaceGuid), (VOID**)&hdd, gImageHandle, nullptr,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
      hdd == nullptr)
    return FALSE;
  // The interface receives the addresses of the two globals, not their values, so it still sees
  // the current table after an enumeration has replaced it.
  hdd->EngineDriveCount = &gHddDriveCount;
  hdd->EngineDriveRecords = &gHddDrives;
  EFI_DISK_INFO_PROTOCOL* info = nullptr;
  // Only a drive on an IDE channel must have disk info. For other bus types the pointer stays
  // null, and the label below does without a port number.
  if (hdd->BusType == HDD_SECURITY_BUS_IDE_CHANNEL &&
      (EFI_ERROR(gBS->OpenProtocol(Handle, GuidPtr(gEfiDiskInfoProtocolGuid), (VOID**)&info, gImageHandle, nullptr,
                                   EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
       info == nullptr))
    return FALSE;
  EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
  if (EFI_ERROR(gBS->OpenProtocol(Handle, GuidPtr(gEfiDevicePathProtocolGuid), (VOID**)&path, gImageHandle, nullptr,
                                  EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
      FirstPciNode(path) == nullptr)
    return FALSE;
  BOOLEAN havePort = FALSE;
  UINT32 port = 0, device = 0;
  if (info != nullptr && info->WhichIde != nullptr && !EFI_ERROR(info->WhichIde(info, &port, &device))) havePort = TRUE;
  UINT16 status = 0;
  // A drive that cannot report its status gets no record. Later code therefore calls
  // GetSecurityStatus through a record without checking the pointer again.
  if (hdd->GetSecurityStatus == nullptr || EFI_ERROR(hdd->GetSecurityStatus(hdd, &status))) return FALSE;
  // Zeroing comes after the last check that can refuse the handle. A new record thus starts as not
  // prompted, not unlocked by the master password and without kept password bytes.
  MemZero(Record, sizeof *Record);
  Record->Interface = hdd;
  Record->Locked = (status & HDD_SECURITY_LOCKED) != 0;
  CHAR16* model = nullptr;
  // A drive without a readable model name still gets a record, but both of its string ids stay 0.
  if (HddGetModelName(hdd, &model)) {
    Record->ModelStringId = HddAddString(model);
    CHAR16 label[kLabelChars + 1] = {};
    if (hdd->BusType == HDD_SECURITY_BUS_MODEL_ONLY) {
      // The label depends on what is known: the model alone, the port and model as in "P1:MODEL",
      // or the drive word with the number of records built before this one, as in "HDD0:MODEL".
      FormatWideString(label, kLabelChars + 1, u"%s", model);
    } else if (havePort) {
      FormatWideString(label, kLabelChars + 1, u"%s%d:%s", u"P", (UINTN)port, model);
    } else {
      CHAR16* hdd = HiiFetchString(EngineHiiHandle, kHddWord, nullptr);
      FormatWideString(label, kLabelChars + 1, u"%s%d:%s", hdd != nullptr ? hdd : u"HDD", CountedBefore, model);
      PoolFree(hdd);
    }
    Record->LabelStringId = HddAddString(label);
    PoolFree(model);
  }
  Record->HiiHandle = EngineHiiHandle;
  Record->Handle = Handle;
  return TRUE;
}

VOID EFIAPI HddSecurityArrivalNotify(EFI_EVENT Event, VOID* Context) {
  if (Context == nullptr) return;
  HDD_SECURITY_STATUS stored = {};
  UINTN size = sizeof stored;
  // Creates the variable with a zero count if it cannot be read, so that it exists even when the
  // handler returns early below.
  if (EFI_ERROR(gRT->GetVariable(const_cast<CHAR16*>(u"IDESecDev"), GuidPtr(gIdeSecDevVariableGuid), nullptr, &size,
                                 &stored)))
    WriteIdeSecDev(0);
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  EFI_STATUS status = gHddFirstNotification
                          ? gBS->LocateHandleBuffer(ByProtocol, GuidPtr(gHddSecurityProtocolGuid), nullptr, &count,
                                                    &handles)
                          : gBS->LocateHandleBuffer(ByRegisterNotify, nullptr, *(VOID**)Context, &count, &handles);
  gHddFirstNotification = FALSE;
  if (EFI_ERROR(status)) return;
  UINT16 drives = HddEnumerateDrives();
  BOOLEAN pending = FALSE;
  // A drive counts as pending only while it is locked and has not been asked for, so a drive whose
  // prompt failed does not bring up the prompt again at the next arrival.
  for (UINTN i = 0; i < gHddDriveCount; ++i) pending |= gHddDrives[i].Locked && !gHddDrives[i].Prompted;
  if (drives == 0 || !pending) {
    WriteIdeSecDev(drives);
  } else {
    HddPromptLockedDrives();
  }
  // Connecting comes after the prompts, so that drivers can bind recursively to a drive that has
  // just been unlocked.
  for (UINTN i = 0; i < gHddDriveCount; ++i) gBS->ConnectController(gHddDrives[i].Handle, nullptr, nullptr, TRUE);
  for (UINTN i = 0; i < count; ++i) {
    EFI_HANDLE handle = handles[i];
    // The interface is null because the GUID alone is the mark. InstallProtocolInterface wants a
    // pointer to the handle, hence the local copy.
    gBS->InstallProtocolInterface(&handle, GuidPtr(kCheckedMarkGuid), EFI_NATIVE_INTERFACE, nullptr);
  }
  gBS->FreePool(handles);
  UINTN doneCount = 0;
  EFI_HANDLE* done = nullptr;
  // The first run creates one handle with the done GUID. Later runs reinstall the GUID on that
  // handle, which signals its listeners again without adding further handles.
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, GuidPtr(kCheckDoneGuid), nullptr, &doneCount, &done)) ||
      doneCount == 0) {
    EFI_HANDLE handle = nullptr;
    gBS->InstallProtocolInterface(&handle, GuidPtr(kCheckDoneGuid), EFI_NATIVE_INTERFACE, nullptr);
  } else {
    gBS->ReinstallProtocolInterface(done[0], GuidPtr(kCheckDoneGuid), nullptr, nullptr);
  }
  if (done != nullptr) gBS->FreePool(done);
}

UINTN DisplayWidthOf(EFI_STRING_ID Id) {
  CHAR16* text = HiiFetchString(EngineHiiHandle, Id, nullptr);
  UINTN width = text != nullptr ? TextDisplayColumns(text) : 0;
  PoolFree(text);
  return width;
}

// The key poll hook runs before the flags are read, so the answer includes what this poll found.
// Either output may be null; EFI_NOT_READY means that neither setup nor a boot flow was requested.
EFI_STATUS EFIAPI PollSetupRequest(UINT8* EnterSetup, UINT32* BootFlow) {
  CallHookWithArgs(ENGINE_HOOK_POST_KEY_POLL, &PollPostHotKeys, 0, 0);
  if (EnterSetup != nullptr) *EnterSetup = EnterSetupFlag;
  if (BootFlow != nullptr) *BootFlow = BootFlowValue;
  return (EnterSetupFlag || BootFlowValue) ? EFI_SUCCESS : EFI_NOT_READY;
}

EFI_STATUS EFIAPI StopHotKeyTimer() {
  CloseEventAndClear(&gHotKeyTimer);
  return EFI_SUCCESS;
}

VOID EFIAPI FreezeAllDrivesService() { HddFreezeAllDrives(); }

// Handed out by address in InstallSetupStatusProtocol, so it must stay in place for as long as the
// protocol is installed.
SETUP_STATUS_PROTOCOL gSetupStatusProtocol = {&PollSetupRequest, &StopHotKeyTimer, &FreezeAllDrivesService};

}  // namespace

// Turns the text into the fixed-size buffer the drive receives: a to z become capitals, each
// character gives its low byte, and the rest is zero. "Ab1" becomes 41 42 31 followed by zeros.
// Setting and unlocking both go through here, so a password matches in either letter case; a
// change to this mapping would no longer match passwords already set on drives.
VOID HddPasswordBytes(const CHAR16* Password, UINT8* Out) {
  MemZero(Out, HDD_PASSWORD_BUFFER_BYTES);
  for (UINTN i = 0; Password != nullptr && i < HDD_PASSWORD_CHARS && Password[i] != 0; ++i) {
    CHAR16 c = Password[i];
    if (c >= u'a' && c <= u'z') c = (CHAR16)(c - u'a' + u'A');
    Out[i] = (UINT8)(c & 0xFF);
  }
}

// Follows pointers from the device record to an entry and from there to the model text, at offsets
// chosen by bus type that must match the layout behind DeviceRecord. Name is written only on
// success, and the caller frees the copy.
BOOLEAN HddGetModelName(HDD_SECURITY_INTERFACE* Interface, CHAR16** Name) {
  if (Interface == nullptr || Name == nullptr || Interface->DeviceRecord == nullptr) return FALSE;
  const UINT8* record = (const UINT8*)Interface->DeviceRecord;
  UINTN offset = kHddModelEntryOffsetPlain;
  if (Interface->BusType == HDD_SECURITY_BUS_IDE_CHANNEL) {
    offset = kHddModelEntryOffsetIde;
  } else if (Interface->BusType == HDD_SECURITY_BUS_MODEL_ONLY) {
    // For this bus type the entry hangs off an inner record, so one more pointer is followed and
    // checked first.
    record = *(const UINT8* const*)(record + kHddRecordInnerRecordOffset);
    offset = kHddModelEntryOffsetModelOnly;
    if (record == nullptr) return FALSE;
  }
  const UINT8* entry = *(const UINT8* const*)(record + offset);
  if (entry == nullptr) return FALSE;
  const CHAR16* model = *(const CHAR16* const*)(entry + kHddModelEntryStringOffset);
  if (model == nullptr) return FALSE;
  CHAR16* copy = (CHAR16*)PoolAllocZeroed((kModelChars + 1) * sizeof(CHAR16));
  if (copy == nullptr) return FALSE;
  for (UINTN i = 0; i < kModelChars && model[i] != 0; ++i) copy[i] = model[i];
  // Walks back from the end over zeros and blanks and stops at the first other character: "DISK 1
  // " becomes "DISK 1", with the inner blank kept. A name of blanks only becomes empty but still
  // counts as found.
  for (UINTN i = kModelChars; i > 0 && (copy[i - 1] == u' ' || copy[i - 1] == 0); --i) copy[i - 1] = 0;
  *Name = copy;
  return TRUE;
}

// Brings the table in line with the handles present now. Known drives keep their records, and with
// them the prompted state and password bytes; new ones go through BuildRecord. A rebuild replaces
// the table, so record pointers taken earlier are no longer valid after it.
UINT16 HddEnumerateDrives() {
  if (gBS == nullptr) return 0;
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, GuidPtr(gHddSecurityInterfaceGuid), nullptr, &count, &handles)))
    count = 0;
  if (gHddDrives != nullptr) {
    // Drop the records of drives that are gone.
    UINTN kept = 0;
    for (UINTN i = 0; i < gHddDriveCount; ++i) {
      if (!HandleInList(gHddDrives[i].Handle, handles, count)) continue;
      // Moves kept records forward over the gaps, so they stay in order at the front of the table.
      if (kept != i) MemCopy(&gHddDrives[kept], &gHddDrives[i], sizeof(HDD_SECURITY_DRIVE));
      ++kept;
    }
    BOOLEAN dropped = kept != gHddDriveCount;
    // The tail must be wiped before the count shrinks, because HddReleaseDrives later wipes only
    // the counted records.
    if (dropped) WipeRecords(&gHddDrives[kept], gHddDriveCount - kept);
    gHddDriveCount = kept;
    // Nothing was dropped and the numbers agree, so the table already matches. If BuildRecord
    // refused a handle earlier, the numbers differ and that handle is tried again on every call.
    if (!dropped && count == gHddDriveCount) {
      if (handles != nullptr) gBS->FreePool(handles);
      return (UINT16)gHddDriveCount;
    }
  }
  HDD_SECURITY_DRIVE* table =
      count != 0 ? (HDD_SECURITY_DRIVE*)PoolAllocZeroed(count * sizeof(HDD_SECURITY_DRIVE)) : nullptr;
  UINTN built = 0;
  for (UINTN i = 0; table != nullptr && i < count; ++i) {
    BOOLEAN known = FALSE;
    for (UINTN old = 0; old < gHddDriveCount; ++old) {
      if (gHddDrives[old].Handle != handles[i]) continue;
      MemCopy(&table[built], &gHddDrives[old], sizeof(HDD_SECURITY_DRIVE));
      known = TRUE;
      break;
    }
    // A refused handle does not advance the index, so the next drive uses the same slot and the
    // table has no holes.
    if (!known && !BuildRecord(handles[i], &table[built], built)) continue;
    ++built;
  }
  if (handles != nullptr) gBS->FreePool(handles);
  // The old table may go only now, after its records were copied. If the new table could not be
  // allocated, this leaves no drives at all.
  HddReleaseDrives();
  if (built == 0) {
    PoolFree(table);
    return 0;
  }
  gHddDrives = table;
  gHddDriveCount = built;
  return (UINT16)built;
}

VOID HddReleaseDrives() {
  // The wipe needs the old pointer and count, so both are reset only afterwards.
  WipeRecords(gHddDrives, gHddDriveCount);
  FreePoolAndClear(&gHddDrives);
  gHddDriveCount = 0;
}

// Drops the pointers without freeing, closing or uninstalling anything. A table still in use has
// to go through HddReleaseDrives first, or its password bytes stay in memory. With the event
// pointer null, WatchHddSecurityProtocol registers anew.
VOID HddForgetState() {
  gHddDrives = nullptr;
  gHddDriveCount = 0;
  gHddArrivalEvent = nullptr;
  gHddRegistration = nullptr;
  gHddFirstNotification = FALSE;
  gPlatformPostState = nullptr;
  gSetupStatusHandle = nullptr;
  gHddLanguages = nullptr;
  HddDrivesFrozen = 0;
  HddSelectedDrive = 0;
}

HDD_SECURITY_DRIVE* HddGetDriveRecord(UINTN Index) {
  // Enumerates on first use. While there are no drives the table stays null, so each call searches
  // again.
  if (gHddDrives == nullptr) HddEnumerateDrives();
  return (gHddDrives != nullptr && Index < gHddDriveCount) ? &gHddDrives[Index] : nullptr;
}

// Any failure, including a missing interface, is reported as EFI_ACCESS_DENIED.
EFI_STATUS HddUnlockDrive(const CHAR16* Password, HDD_SECURITY_DRIVE* Record, BOOLEAN IsUser) {
  if (Record == nullptr || Record->Interface == nullptr || Record->Interface->UnlockPassword == nullptr)
    return EFI_ACCESS_DENIED;
  UINT8 bytes[HDD_PASSWORD_BUFFER_BYTES];
  HddPasswordBytes(Password, bytes);
  EFI_STATUS status =
      Record->Interface->UnlockPassword(Record->Interface, IsUser ? HDD_PASSWORD_USER : HDD_PASSWORD_MASTER, bytes);
  if (!EFI_ERROR(status)) {
    // HddSetPassword passes these bytes to the drive when the password is to be disabled later in
    // the same boot.
    MemCopy(Record->LastPassword, bytes, sizeof bytes);
    Record->Locked = 0;
    // HddSecurityGetStatus reads this to set NeedsPassword after an unlock with the master
    // password.
    if (!IsUser) Record->MasterUnlocked = 1;
  }
  PasswordWipe(bytes, sizeof bytes);
  return EFI_ERROR(status) ? EFI_ACCESS_DENIED : EFI_SUCCESS;
}

VOID HddPasswordPrompt(EFI_STRING_ID Label, HDD_SECURITY_DRIVE* Record) {
  if (Record == nullptr || Record->Interface == nullptr) return;
  CallHookWithArgs(ENGINE_HOOK_POST_KEY_POLL, &PollPostHotKeys, 0, 0);
  // Empties the key queue, so that keys pressed before the prompt do not end up in the password.
  if (gST->ConIn != nullptr) gST->ConIn->Reset(gST->ConIn, FALSE);
  UINTN width = DisplayWidthOf(kEnterUserPassword);
  if (width <= kMinMessageWidth) width = kMinMessageWidth;
  UINTN powerCycleWidth = DisplayWidthOf(kPowerCycle);
  UINTN masterHintWidth = DisplayWidthOf(kMasterHint);
  // Every way out of the loop below reaches the matching end signal, because it is left by break
  // and never by return. Keep it that way for the listeners.
  SignalProtocolListeners(&kPromptStartGuid);
  UINTN column = 0, row = 0;
  DrawPasswordPromptBox(Label, masterHintWidth, &column, &row);
  CHAR16* typed = (CHAR16*)PoolAllocZeroed((HDD_PASSWORD_CHARS + 1) * sizeof(CHAR16));
  BOOLEAN unlocked = FALSE, exhausted = FALSE;
  for (UINTN attempt = 0; typed != nullptr && attempt < kPromptTries; ++attempt) {
    UINT16 status = 0;
    // Checked before each try: once its attempt counter has run out, the drive refuses further
    // unlocks until a power cycle, so the prompt says so and stops.
    if (!EFI_ERROR(Record->Interface->GetSecurityStatus(Record->Interface, &status)) &&
        (status & HDD_SECURITY_COUNT_EXPIRED) != 0) {
      DrawPasswordPromptBox(Label, powerCycleWidth, &column, &row);
      ShowPasswordPromptMessage(powerCycleWidth, kPowerCycle, column, row, TRUE);
      exhausted = TRUE;
      break;
    }
    // The request goes one row above the input; the test keeps the unsigned row from wrapping at
    // 0.
    ShowPasswordPromptMessage(width, kEnterUserPassword, column, row > 0 ? row - 1 : 0, FALSE);
    // An error from the reader ends the prompt without using the remaining tries, and the drive is
    // then reported as locked.
    if (EFI_ERROR(ReadPasswordString(typed, HDD_PASSWORD_CHARS, column, row))) break;
    EFI_STATUS result = HddUnlockDrive(typed, Record, TRUE);
    PasswordWipe(typed, (HDD_PASSWORD_CHARS + 1) * sizeof(CHAR16));
    if (!EFI_ERROR(result)) {
      unlocked = TRUE;
      break;
    }
    // After the first and second wrong password only. The third goes straight to the locked
    // message below.
    if (attempt + 1 < kPromptTries) ShowPasswordPromptMessage(kMinMessageWidth, kInvalidPassword, column, row, TRUE);
  }
  if (typed != nullptr) {
    PasswordWipe(typed, (HDD_PASSWORD_CHARS + 1) * sizeof(CHAR16));
    PoolFree(typed);
  }
  // Reached after three failures, a failed read or a failed allocation. An expired counter has
  // already shown its own message and is not reported here.
  if (!unlocked && !exhausted) {
    ShowPasswordPromptMessage(kMinMessageWidth, kHddLocked, column, row, TRUE);
    ReportStatusCodeValue(kMajorErrorCode, kDriveLockedCode);
  }
  SignalProtocolListeners(&kPromptEndGuid);
  if (gST->ConOut != nullptr) {
    gST->ConOut->Reset(gST->ConOut, FALSE);
    gST->ConOut->SetAttribute(gST->ConOut, 0x0F);
    gST->ConOut->ClearScreen(gST->ConOut);
  }
}

VOID HddPromptLockedDrives() {
  UINT32 width = 0, height = 0;
  // Saved before any prompt draws, since HddPasswordPrompt ends by clearing the console.
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* saved = gGraphicsOutput != nullptr ? SaveGraphicsScreen(&width, &height) : nullptr;
  UINT16 count = HddEnumerateDrives();
  if (!HddDrivesFrozen) {
    for (UINTN i = 0; i < gHddDriveCount; ++i) {
      HDD_SECURITY_DRIVE* record = &gHddDrives[i];
      if (!record->Locked || record->Prompted) continue;
      // Set before the prompt, so each drive is asked for once whatever the outcome. Enumeration
      // copies the mark along with the record.
      record->Prompted = 1;
      HddPasswordPrompt(record->LabelStringId, record);
    }
    WriteIdeSecDev(count);
  }
  // RestoreGraphicsScreen frees the buffer, so it must not be used after this.
  if (saved != nullptr) RestoreGraphicsScreen(saved, width, height);
}

VOID HddFreezeAllDrives() {
  if (gBS == nullptr) return;
  // What the unlocks kept is not needed once the boot goes on.
  for (UINTN i = 0; i < gHddDriveCount; ++i) PasswordWipe(gHddDrives[i].LastPassword, HDD_PASSWORD_BUFFER_BYTES);
  // Stands after the wipe, so that a repeated call still clears password bytes kept since the last
  // one.
  if (HddDrivesFrozen) return;
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, GuidPtr(gHddSecurityInterfaceGuid), nullptr, &count, &handles)))
    return;
  // Goes by handles and not by records, so drives that BuildRecord refused are frozen too. One
  // that fails or has no FreezeLock does not stop the others.
  for (UINTN i = 0; i < count; ++i) {
    HDD_SECURITY_INTERFACE* hdd = nullptr;
    if (EFI_ERROR(gBS->OpenProtocol(handles[i], GuidPtr(gHddSecurityInterfaceGuid), (VOID**)&hdd, gImageHandle,
                                    nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL)) ||
        hdd == nullptr || hdd->FreezeLock == nullptr)
      continue;
    if (!EFI_ERROR(hdd->FreezeLock(hdd))) HddDrivesFrozen = 1;
  }
  gBS->FreePool(handles);
}

// Returns 1 only if the drive accepted the change. A null or empty password disables the chosen
// password instead of setting one, and a locked drive is refused.
UINT8 HddSetPassword(UINTN Index, const CHAR16* Password, BOOLEAN IsUser) {
  HDD_SECURITY_DRIVE* record = HddGetDriveRecord(Index);
  if (record == nullptr || record->Interface == nullptr) {
    CHAR16* text = HiiFetchString(EngineHiiHandle, kSetNotSupported, nullptr);
    if (text != nullptr && gPostManager.PostMessageBox != nullptr) {
      UINT8 choice = 0;
      gPostManager.PostMessageBox(nullptr, text, 1, &choice);
    }
    PoolFree(text);
    return 0;
  }
  HDD_SECURITY_INTERFACE* hdd = record->Interface;
  UINT16 status = 0;
  if (EFI_ERROR(hdd->GetSecurityStatus(hdd, &status)) || (status & HDD_SECURITY_LOCKED) != 0) return 0;
  UINT16 type = IsUser ? HDD_PASSWORD_USER : HDD_PASSWORD_MASTER;
  EFI_STATUS result;
  if (Password != nullptr && Password[0] != 0) {
    UINT8 bytes[HDD_PASSWORD_BUFFER_BYTES];
    HddPasswordBytes(Password, bytes);
    result = hdd->SetPassword(hdd, type, bytes, 0);
    if (!EFI_ERROR(result)) MemCopy(record->LastPassword, bytes, sizeof bytes);
    PasswordWipe(bytes, sizeof bytes);
  } else {
    // Uses the bytes kept from the last unlock or set in this boot, as the caller supplies no old
    // password here.
    result = hdd->DisablePassword(hdd, type, record->LastPassword);
  }
  return EFI_ERROR(result) ? 0 : 1;
}

// Also selects the drive: the index is stored before it is checked, and the form functions below
// act on it. With no such drive Status stays unchanged, and when one of the two queries fails the
// fields it would fill keep their old values.
VOID HddSecurityGetStatus(HDD_SECURITY_STATUS* Status, UINTN Index) {
  HddSelectedDrive = Index;
  HDD_SECURITY_DRIVE* record = HddGetDriveRecord(Index);
  if (Status == nullptr || record == nullptr || record->Interface == nullptr) return;
  HDD_SECURITY_INTERFACE* hdd = record->Interface;
  UINT16 bits = 0;
  if (!EFI_ERROR(hdd->GetSecurityStatus(hdd, &bits))) {
    Status->Supported = (bits & HDD_SECURITY_SUPPORTED) != 0;
    Status->Enabled = (bits & HDD_SECURITY_ENABLED) != 0;
    Status->Locked = (bits & HDD_SECURITY_LOCKED) != 0;
    Status->Frozen = (bits & HDD_SECURITY_FROZEN) != 0;
  }
  UINT32 flags = 0;
  if (hdd->GetPasswordFlags != nullptr && !EFI_ERROR(hdd->GetPasswordFlags(hdd, &flags))) {
    Status->FlagBit16 = (flags & HDD_PASSWORD_FLAG_MASTER_SETTABLE) != 0;
    Status->FlagBit17 = (flags & HDD_PASSWORD_FLAG_USER_SET) != 0;
    // Needs Locked from the step above. For example, a drive with a user password that was
    // unlocked with it gives 0; the same drive unlocked with the master password gives 1.
    Status->NeedsPassword = (Status->Locked || record->MasterUnlocked || (flags & HDD_PASSWORD_FLAG_USER_SET) == 0);
  }
}

EFI_STRING_ID HddSecurityStatusSave(UINTN Index) {
  HDD_SECURITY_STATUS status = {};
  UINTN size = sizeof status;
  // Starting from the stored variable keeps its drive count. A failed read may have raised size to
  // the length needed, so it is reset to keep SetVariable from reading past the structure.
  if (EFI_ERROR(gRT->GetVariable(const_cast<CHAR16*>(u"IDESecDev"), GuidPtr(gIdeSecDevVariableGuid), nullptr, &size,
                                 &status)))
    size = sizeof status;
  HddSecurityGetStatus(&status, Index);
  gRT->SetVariable(const_cast<CHAR16*>(u"IDESecDev"), GuidPtr(gIdeSecDevVariableGuid), EFI_VARIABLE_BOOTSERVICE_ACCESS,
                   size, &status);
  HDD_SECURITY_DRIVE* record = HddGetDriveRecord(Index);
  return record != nullptr ? record->LabelStringId : 0;
}

VOID HddSecurityStatusToVariable() {
  if (GetVariableCount() <= kVarDriveSecurity) return;
  UINTN size = 0;
  VOID* copy = CopyCachedVariable(kVarDriveSecurity, &size);
  if (copy == nullptr) return;
  // A cached variable shorter than the structure is left alone, since the status fields would be
  // written beyond its copy.
  if (size >= sizeof(HDD_SECURITY_STATUS)) {
    HddSecurityGetStatus((HDD_SECURITY_STATUS*)copy, HddSelectedDrive);
    WriteVariableSlice(kVarDriveSecurity, 0, size, copy);
  }
  PoolFree(copy);
}

namespace {

// Tells the two password questions apart by their place in the variable; any other offset is taken
// as the master password.
constexpr UINT16 kUserPasswordOffset = 16;

}  // namespace

// Decides from the cached variable, not from the drive, so HddSecurityStatusToVariable has to have
// refreshed it. For actions other than unlock, EFI_SUCCESS only says that this password may be
// used.
EFI_STATUS HddPasswordFromQuestion(const CONTROL_RECORD* Question, const CHAR16* Password, UINT8 Action) {
  if (Question == nullptr || Question->VariableIndex != kVarDriveSecurity) return EFI_UNSUPPORTED;
  HDD_SECURITY_DRIVE* record = HddGetDriveRecord(HddSelectedDrive);
  if (record == nullptr) return EFI_NOT_FOUND;
  UINTN size = 0;
  HDD_SECURITY_STATUS* status = (HDD_SECURITY_STATUS*)CopyCachedVariable(kVarDriveSecurity, &size);
  if (status == nullptr) return EFI_NOT_FOUND;
  BOOLEAN whole = size >= sizeof(HDD_SECURITY_STATUS);
  BOOLEAN enabled = whole && status->Enabled != 0;
  BOOLEAN masterAllowed = whole && status->FlagBit16 != 0;
  PoolFree(status);
  if (!enabled) return EFI_UNSUPPORTED;
  BOOLEAN user = ControlVarOffset(Question) == kUserPasswordOffset;
  // A master question is refused unless the drive's flags, as cached, allow the master password.
  if (!user && !masterAllowed) return EFI_UNSUPPORTED;
  if (Action != kHddQuestionUnlock) return EFI_SUCCESS;
  if (Password == nullptr) return EFI_UNSUPPORTED;
  return EFI_ERROR(HddUnlockDrive(Password, record, user)) ? EFI_UNSUPPORTED : EFI_SUCCESS;
}

// EFI_SUCCESS means that the control belongs to drive security; the result of HddSetPassword is
// not passed on. A null password acts like an empty one and disables.
EFI_STATUS HddPasswordChange(const CONTROL_RECORD* Control, const CHAR16* Password) {
  if (Control == nullptr || Control->VariableIndex != kVarDriveSecurity) return EFI_UNSUPPORTED;
  HddSetPassword(HddSelectedDrive, Password != nullptr ? Password : u"", ControlVarOffset(Control) == kUserPasswordOffset);
  return EFI_SUCCESS;
}

UINTN InstallSetupStatusProtocol() {
  if (gBS == nullptr) return EFI_NOT_READY;
  // The handle doubles as the installed mark, so repeated calls install the protocol once.
  if (gSetupStatusHandle == nullptr)
    gBS->InstallProtocolInterface(&gSetupStatusHandle, GuidPtr(gSetupStatusProtocolGuid), EFI_NATIVE_INTERFACE,
                                  &gSetupStatusProtocol);
  // The returned status tells whether the platform's POST state protocol was found, not whether
  // the installation above worked.
  return gBS->LocateProtocol(GuidPtr(gPlatformPostStateProtocolGuid), nullptr, &gPlatformPostState);
}

UINTN WatchHddSecurityProtocol() {
  if (gBS == nullptr) return 0;
  if (gHddArrivalEvent == nullptr) {
    if (EFI_ERROR(gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &HddSecurityArrivalNotify, &gHddRegistration,
                                   &gHddArrivalEvent)))
      return 0;
    gBS->RegisterProtocolNotify(GuidPtr(gHddSecurityProtocolGuid), gHddArrivalEvent, &gHddRegistration);
  }
  // A registration reports only later arrivals, so the signal below starts one run for drives
  // already present. The flag must be set first, because the handler may run before SignalEvent
  // returns.
  gHddFirstNotification = TRUE;
  gBS->SignalEvent(gHddArrivalEvent);
  return 0;
}
