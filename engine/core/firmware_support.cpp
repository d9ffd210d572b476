// Timer events, protocol signals, configuration-table and HOB lookups and
// status-code reports.
#include "engine/core/firmware_support.h"

#include "engine/core/driver_globals.h"
#include "uefi/pi/hob.h"
#include "uefi/protocol/status_code.h"

// Puts small checked calls over boot services and the firmware's tables. The event helpers fit
// together: one arms a timer, one is a ready-made notification for it, and one closes it. The
// configuration-table lookup and the HOB walk only read memory and need no boot services; the
// first can supply the list on which the second starts. Both report calls share one cached
// protocol pointer, which is looked up again when gDriverStartCount has changed.
EFI_STATUS CreateTimerEvent(EFI_EVENT* Event, EFI_EVENT_NOTIFY Notify, VOID* Context, EFI_TIMER_DELAY TimerType,
                            UINT64 Period, EFI_TPL Tpl) {
  if (Event == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (gBS == nullptr) {
    return EFI_NOT_READY;
  }
  // CreateEvent refuses EVT_NOTIFY_SIGNAL without a notify function, so a null Notify gives a
  // plain timer event to poll or wait on.
  UINT32 Type = EVT_TIMER | (Notify != nullptr ? EVT_NOTIFY_SIGNAL : 0);
  EFI_EVENT Created = nullptr;
  EFI_STATUS Status = gBS->CreateEvent(Type, Tpl, Notify, Context, &Created);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = gBS->SetTimer(Created, TimerType, Period);
  if (EFI_ERROR(Status)) {
    // The caller never receives this handle, so it has to be closed here or it would leak.
    gBS->CloseEvent(Created);
    return Status;
  }
  *Event = Created;
  return EFI_SUCCESS;
}

VOID CloseEventAndClear(EFI_EVENT* Event) {
  if (Event == nullptr || *Event == nullptr) {
    return;
  }
  if (gBS != nullptr) {
    gBS->CloseEvent(*Event);
  }
  *Event = nullptr;
}

// Context must point to a byte that outlives the event. The volatile store keeps the compiler from
// dropping the write.
VOID EFIAPI SetByteOnSignal(EFI_EVENT, VOID* Context) {
  if (Context != nullptr) {
    *static_cast<volatile UINT8*>(Context) = 1;
  }
}

EFI_STATUS SignalProtocolListeners(const EFI_GUID* Guid) {
  if (Guid == nullptr || gBS == nullptr) {
    return EFI_SUCCESS;
  }
  EFI_HANDLE Handle = nullptr;
  // A null Handle makes the install create a new handle. Removing its only protocol frees that
  // handle again, so repeated signals leave nothing behind. A failed install is not reported.
  if (!EFI_ERROR(gBS->InstallProtocolInterface(&Handle, const_cast<EFI_GUID*>(Guid), EFI_NATIVE_INTERFACE,
                                               nullptr))) {
    gBS->UninstallProtocolInterface(Handle, const_cast<EFI_GUID*>(Guid), nullptr);
  }
  return EFI_SUCCESS;
}

VOID* FindConfigurationTable(const EFI_SYSTEM_TABLE* SystemTable, const EFI_GUID* Guid) {
  if (SystemTable == nullptr || Guid == nullptr || SystemTable->ConfigurationTable == nullptr) {
    return nullptr;
  }
  for (UINTN Index = 0; Index < SystemTable->NumberOfTableEntries; Index++) {
    if (SystemTable->ConfigurationTable[Index].VendorGuid == *Guid) {
      return SystemTable->ConfigurationTable[Index].VendorTable;
    }
  }
  return nullptr;
}

namespace {

// The HOB after Hob, or null when Hob is the end of the list or malformed.
const EFI_HOB_GENERIC_HEADER* NextHob(const EFI_HOB_GENERIC_HEADER* Hob) {
  // A length of 0 would return the same HOB forever. Lengths keep HOBs 8-byte aligned: 24 is
  // followed, 20 ends the walk.
  if (Hob->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST || Hob->HobLength < sizeof(EFI_HOB_GENERIC_HEADER) ||
      (Hob->HobLength & 7) != 0) {
    return nullptr;
  }
  return reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(reinterpret_cast<const UINT8*>(Hob) + Hob->HobLength);
}

}  // namespace

EFI_STATUS FindHobByType(UINT16 Type, VOID** Hob) {
  if (Hob == nullptr || *Hob == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const auto* Current = static_cast<const EFI_HOB_GENERIC_HEADER*>(*Hob);
  // Stepping before the first comparison lets a caller pass a found HOB back in to get the next
  // one of that type.
  for (Current = NextHob(Current); Current != nullptr; Current = NextHob(Current)) {
    // Tested before the type, so even a search for the end marker's own type gives EFI_NOT_FOUND.
    if (Current->HobType == EFI_HOB_TYPE_END_OF_HOB_LIST) {
      break;
    }
    if (Current->HobType == Type) {
      *Hob = const_cast<EFI_HOB_GENERIC_HEADER*>(Current);
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

namespace {

EFI_STATUS_CODE_PROTOCOL* gStatusCode = nullptr;
// The value of gDriverStartCount when gStatusCode was found; a different count makes the pointer
// stale.
UINTN gStatusCodeStart = 0;

}  // namespace

// The status-code service, looked up once per start of the driver.
static EFI_STATUS LocateStatusCode() {
  if (gBS == nullptr) {
    return EFI_NOT_READY;
  }
  // A failed lookup leaves the pointer null, so the next report tries again.
  if (gStatusCode == nullptr || gStatusCodeStart != gDriverStartCount) {
    gStatusCode = nullptr;
    EFI_STATUS Status =
        gBS->LocateProtocol(GuidPtr(gEfiStatusCodeRuntimeProtocolGuid), nullptr, (VOID**)&gStatusCode);
    if (EFI_ERROR(Status) || gStatusCode == nullptr) {
      gStatusCode = nullptr;
      return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
    }
    gStatusCodeStart = gDriverStartCount;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ReportStatusCodeValue(UINT32 Type, UINT32 Value) {
  EFI_STATUS Status = LocateStatusCode();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return gStatusCode->ReportStatusCode(Type, Value, 0, nullptr, nullptr);
}

EFI_STATUS ReportDebugText(const CHAR16* Text) {
  if (Text == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS Status = LocateStatusCode();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  EFI_STATUS_CODE_STRING_DATA Data = {};
  Data.DataHeader.HeaderSize = sizeof(EFI_STATUS_CODE_DATA);
  // Size counts only what follows the header: the string type and the text pointer, not the
  // characters, which stay in the caller's buffer.
  Data.DataHeader.Size = (UINT16)(sizeof(Data) - sizeof(EFI_STATUS_CODE_DATA));
  Data.DataHeader.Type = gEfiStatusCodeDataTypeStringGuid;
  Data.StringType = EfiStringUnicode;
  Data.String.Unicode = const_cast<CHAR16*>(Text);
  return gStatusCode->ReportStatusCode(EFI_DEBUG_CODE, 0, 0, nullptr, &Data.DataHeader);
}
