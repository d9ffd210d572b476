// The boot services as the driver calls them: each EFIAPI entry advances
// platform time (Tick) and hands over to the part of the core that owns the
// service. Miscellaneous services (Stall, counters, watchdog, CRC, memory
// utilities, ExitBootServices) live here as well.
#include <cstring>

#include "emu/core/core_state.h"
#include "emu/core/crc32.h"

namespace emu {

namespace {

// Forms the boundary between code holding an EFI_BOOT_SERVICES table and the emulator's shared
// core state. FillBootServices stores the entries' addresses in the table, and a call through a
// slot starts with Enter, which ticks the event part once and returns the state. The entries get
// no context argument, so CoreState() is their way to that state. The tick comes before argument
// checks and before the owning part runs, so a call that is refused still moves time, and the
// service sees the state as Tick left it.
Core::State& Enter() {
  Core::State& s = CoreState();
  s.Events.Tick();
  return s;
}

EFI_TPL EFIAPI BsRaiseTpl(EFI_TPL newTpl) { return Enter().Events.RaiseTpl(newTpl); }
// The tick in Enter runs while the raised level is still in force; the lowering comes after it.
VOID EFIAPI BsRestoreTpl(EFI_TPL oldTpl) { Enter().Events.RestoreTpl(oldTpl); }

// In UEFI, memory is input as well as output: it carries the wanted address or the upper limit for
// some allocation types, so the pointer is forwarded whole. The count is in 4 KiB pages, so 3
// means 12,288 bytes.
EFI_STATUS EFIAPI BsAllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memoryType, UINTN pages,
                                  EFI_PHYSICAL_ADDRESS* memory) {
  return Enter().Memory.AllocatePages(type, memoryType, pages, memory);
}
EFI_STATUS EFIAPI BsFreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages) {
  return Enter().Memory.FreePages(memory, pages);
}
// The key returned here is what a caller later passes to BsExitBootServices as mapKey, which ties
// that call to the map it has read. size is in/out: buffer size in, map size out.
EFI_STATUS EFIAPI BsGetMemoryMap(UINTN* size, EFI_MEMORY_DESCRIPTOR* map, UINTN* key, UINTN* descriptorSize,
                                 UINT32* descriptorVersion) {
  return Enter().Memory.GetMemoryMap(size, map, key, descriptorSize, descriptorVersion);
}
EFI_STATUS EFIAPI BsAllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer) {
  return Enter().Memory.AllocatePool(type, size, buffer);
}
EFI_STATUS EFIAPI BsFreePool(VOID* buffer) { return Enter().Memory.FreePool(buffer); }

// The form without a group: it takes the same path as BsCreateEventEx with a null group, so a
// change to CreateEventEx affects both table slots.
EFI_STATUS EFIAPI BsCreateEvent(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify, VOID* context,
                                EFI_EVENT* event) {
  return Enter().Events.CreateEventEx(type, notifyTpl, notify, context, nullptr, event);
}
EFI_STATUS EFIAPI BsCreateEventEx(UINT32 type, EFI_TPL notifyTpl, EFI_EVENT_NOTIFY notify, CONST VOID* context,
                                  CONST EFI_GUID* group, EFI_EVENT* event) {
  return Enter().Events.CreateEventEx(type, notifyTpl, notify, context, group, event);
}
// triggerTime is in UEFI's 100 ns units and is passed on unconverted, so 10,000 means 1 ms.
// BsStall differs: it takes microseconds and converts them.
EFI_STATUS EFIAPI BsSetTimer(EFI_EVENT event, EFI_TIMER_DELAY type, UINT64 triggerTime) {
  return Enter().Events.SetTimer(event, type, triggerTime);
}
EFI_STATUS EFIAPI BsWaitForEvent(UINTN count, EFI_EVENT* events, UINTN* index) {
  return Enter().Events.WaitForEvent(count, events, index);
}
EFI_STATUS EFIAPI BsSignalEvent(EFI_EVENT event) { return Enter().Events.SignalEvent(event); }
EFI_STATUS EFIAPI BsCloseEvent(EFI_EVENT event) { return Enter().Events.CloseEvent(event); }
EFI_STATUS EFIAPI BsCheckEvent(EFI_EVENT event) { return Enter().Events.CheckEvent(event); }

EFI_STATUS EFIAPI BsInstallProtocolInterface(EFI_HANDLE* handle, EFI_GUID* protocol, EFI_INTERFACE_TYPE type,
                                             VOID* interface) {
  return Enter().Handles.Install(handle, protocol, type, interface);
}
EFI_STATUS EFIAPI BsReinstallProtocolInterface(EFI_HANDLE handle, EFI_GUID* protocol, VOID* oldInterface,
                                               VOID* newInterface) {
  return Enter().Handles.Reinstall(handle, protocol, oldInterface, newInterface);
}
EFI_STATUS EFIAPI BsUninstallProtocolInterface(EFI_HANDLE handle, EFI_GUID* protocol, VOID* interface) {
  return Enter().Handles.Uninstall(handle, protocol, interface);
}
EFI_STATUS EFIAPI BsHandleProtocol(EFI_HANDLE handle, EFI_GUID* protocol, VOID** interface) {
  return Enter().Handles.HandleProtocol(handle, protocol, interface);
}
EFI_STATUS EFIAPI BsRegisterProtocolNotify(EFI_GUID* protocol, EFI_EVENT event, VOID** registration) {
  return Enter().Handles.RegisterProtocolNotify(protocol, event, registration);
}
EFI_STATUS EFIAPI BsLocateHandle(EFI_LOCATE_SEARCH_TYPE type, EFI_GUID* protocol, VOID* key, UINTN* size,
                                 EFI_HANDLE* buffer) {
  return Enter().Handles.LocateHandle(type, protocol, key, size, buffer);
}
EFI_STATUS EFIAPI BsLocateDevicePath(EFI_GUID* protocol, EFI_DEVICE_PATH_PROTOCOL** path, EFI_HANDLE* device) {
  return Enter().Handles.LocateDevicePath(protocol, path, device);
}
// Handled by the state object itself, like ExitBootServices, and not by one of its parts.
EFI_STATUS EFIAPI BsInstallConfigurationTable(EFI_GUID* guid, VOID* table) {
  return Enter().InstallConfigurationTable(guid, table);
}

EFI_STATUS EFIAPI BsLoadImage(BOOLEAN bootPolicy, EFI_HANDLE parent, EFI_DEVICE_PATH_PROTOCOL* path, VOID* source,
                              UINTN sourceSize, EFI_HANDLE* image) {
  return Enter().Images.Load(bootPolicy, parent, path, source, sourceSize, image);
}
// The started image can call back into this table, so entries nest here and Tick may run many
// times before this call returns.
EFI_STATUS EFIAPI BsStartImage(EFI_HANDLE image, UINTN* exitDataSize, CHAR16** exitData) {
  return Enter().Images.Start(image, exitDataSize, exitData);
}
EFI_STATUS EFIAPI BsExit(EFI_HANDLE image, EFI_STATUS status, UINTN exitDataSize, CHAR16* exitData) {
  return Enter().Images.Exit(image, status, exitDataSize, exitData);
}
EFI_STATUS EFIAPI BsUnloadImage(EFI_HANDLE image) { return Enter().Images.Unload(image); }
EFI_STATUS EFIAPI BsExitBootServices(EFI_HANDLE image, UINTN mapKey) {
  return Enter().ExitBootServices(image, mapKey);
}

EFI_STATUS EFIAPI BsGetNextMonotonicCount(UINT64* count) {
  Core::State& s = Enter();
  // Checked before the increment, so a refused call uses up no number; successful calls get n,
  // then n + 1.
  if (!count) return EFI_INVALID_PARAMETER;
  *count = s.MonotonicCount++;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI BsStall(UINTN microseconds) {
  Core::State& s = Enter();
  // Events.Stall takes nanoseconds: 50 microseconds become 50,000. Above UINT64_MAX / 1000
  // (18,446,744,073,709,551) the product would wrap round to a much shorter stall, so the longest
  // possible one is asked for instead.
  s.Events.Stall(microseconds > UINT64_MAX / 1000 ? UINT64_MAX : microseconds * 1000);
  return EFI_SUCCESS;
}
// Only records the request and reports success: no timer is armed here, and data and dataSize are
// ignored. A timeout of 0, which turns the watchdog off in UEFI, is recorded like any other value.
EFI_STATUS EFIAPI BsSetWatchdogTimer(UINTN timeout, UINT64 code, UINTN dataSize, CHAR16* data) {
  Core::State& s = Enter();
  s.Rec.Event("watchdog", {{"timeout_s", (uint64_t)timeout}, {"code", (uint64_t)code}});
  return EFI_SUCCESS;
}

// In UEFI, driverImages is either null or a list ended by a null handle; no count comes with it,
// so the terminator alone marks its end.
EFI_STATUS EFIAPI BsConnectController(EFI_HANDLE controller, EFI_HANDLE* driverImages,
                                      EFI_DEVICE_PATH_PROTOCOL* remaining, BOOLEAN recursive) {
  return Enter().Connector.Connect(controller, driverImages, remaining, recursive);
}
EFI_STATUS EFIAPI BsDisconnectController(EFI_HANDLE controller, EFI_HANDLE driverImage, EFI_HANDLE child) {
  return Enter().Connector.Disconnect(controller, driverImage, child);
}

// agent and controller identify who opened the protocol. UEFI callers give the same pair to
// CloseProtocol, so both entries must pass them on in the same roles.
EFI_STATUS EFIAPI BsOpenProtocol(EFI_HANDLE handle, EFI_GUID* protocol, VOID** interface, EFI_HANDLE agent,
                                 EFI_HANDLE controller, UINT32 attributes) {
  return Enter().Handles.OpenProtocol(handle, protocol, interface, agent, controller, attributes);
}
EFI_STATUS EFIAPI BsCloseProtocol(EFI_HANDLE handle, EFI_GUID* protocol, EFI_HANDLE agent, EFI_HANDLE controller) {
  return Enter().Handles.CloseProtocol(handle, protocol, agent, controller);
}
// By the UEFI contract the returned array is pool memory that the caller releases with FreePool;
// the same holds for the buffers of ProtocolsPerHandle and LocateHandleBuffer.
EFI_STATUS EFIAPI BsOpenProtocolInformation(EFI_HANDLE handle, EFI_GUID* protocol,
                                            EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** entries, UINTN* count) {
  return Enter().Handles.OpenProtocolInformation(handle, protocol, entries, count);
}
EFI_STATUS EFIAPI BsProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID*** buffer, UINTN* count) {
  return Enter().Handles.ProtocolsPerHandle(handle, buffer, count);
}
EFI_STATUS EFIAPI BsLocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, EFI_GUID* protocol, VOID* key, UINTN* count,
                                       EFI_HANDLE** buffer) {
  return Enter().Handles.LocateHandleBuffer(type, protocol, key, count, buffer);
}
EFI_STATUS EFIAPI BsLocateProtocol(EFI_GUID* protocol, VOID* registration, VOID** interface) {
  return Enter().Handles.LocateProtocol(protocol, registration, interface);
}
// The arguments after handle are GUID and interface pairs ended by a null GUID. EFIAPI can differ
// from the host's own calling convention, as on x64 outside Windows, so the list is walked with
// the EFI_VA macros rather than plain va_start.
EFI_STATUS EFIAPI BsInstallMultipleProtocolInterfaces(EFI_HANDLE* handle, ...) {
  Core::State& s = Enter();
  EFI_VA_LIST args;
  EFI_VA_START(args, handle);
  // The status is held in a variable so that EFI_VA_END runs before the return, on failure as on
  // success.
  EFI_STATUS status = s.Handles.InstallMultiple(handle, args);
  EFI_VA_END(args);
  return status;
}
// handle comes by value here; the install counterpart takes a pointer because it may have to
// create a handle and give it back.
EFI_STATUS EFIAPI BsUninstallMultipleProtocolInterfaces(EFI_HANDLE handle, ...) {
  Core::State& s = Enter();
  EFI_VA_LIST args;
  EFI_VA_START(args, handle);
  EFI_STATUS status = s.Handles.UninstallMultiple(handle, args);
  EFI_VA_END(args);
  return status;
}

// Enter is called for its tick alone, as the CRC needs no state. An empty buffer is refused rather
// than given the CRC of nothing, and *crc stays untouched on refusal.
EFI_STATUS EFIAPI BsCalculateCrc32(VOID* data, UINTN size, UINT32* crc) {
  Enter();
  if (!data || !crc || size == 0) return EFI_INVALID_PARAMETER;
  *crc = Crc32(data, size);
  return EFI_SUCCESS;
}
VOID EFIAPI BsCopyMem(VOID* destination, VOID* source, UINTN length) {
  Enter();
  // memmove because UEFI allows the ranges to overlap: copying 8 bytes from p to p + 4 with memcpy
  // would be undefined. The length test keeps null pointers out of memmove, which may not receive
  // them even for 0 bytes.
  if (length) memmove(destination, source, length);
}
VOID EFIAPI BsSetMem(VOID* buffer, UINTN size, UINT8 value) {
  Enter();
  // UEFI passes size before value and memset takes them the other way round, hence the swap.
  if (size) memset(buffer, value, size);
}

}  // namespace

// Sets the service slots and Reserved but not the table header, so a header CRC over the table has
// to be computed after this call. An entry above is unreachable until it is assigned here. The
// compiler catches a wrong signature but not a mix-up of equal ones: SignalEvent, CloseEvent and
// CheckEvent all take just an event, so swapping them would still build.
void FillBootServices(EFI_BOOT_SERVICES* bs) {
  bs->RaiseTPL = BsRaiseTpl;
  bs->RestoreTPL = BsRestoreTpl;
  bs->AllocatePages = BsAllocatePages;
  bs->FreePages = BsFreePages;
  bs->GetMemoryMap = BsGetMemoryMap;
  bs->AllocatePool = BsAllocatePool;
  bs->FreePool = BsFreePool;
  bs->CreateEvent = BsCreateEvent;
  bs->SetTimer = BsSetTimer;
  bs->WaitForEvent = BsWaitForEvent;
  bs->SignalEvent = BsSignalEvent;
  bs->CloseEvent = BsCloseEvent;
  bs->CheckEvent = BsCheckEvent;
  bs->InstallProtocolInterface = BsInstallProtocolInterface;
  bs->ReinstallProtocolInterface = BsReinstallProtocolInterface;
  bs->UninstallProtocolInterface = BsUninstallProtocolInterface;
  bs->HandleProtocol = BsHandleProtocol;
  bs->Reserved = nullptr;
  bs->RegisterProtocolNotify = BsRegisterProtocolNotify;
  bs->LocateHandle = BsLocateHandle;
  bs->LocateDevicePath = BsLocateDevicePath;
  bs->InstallConfigurationTable = BsInstallConfigurationTable;
  bs->LoadImage = BsLoadImage;
  bs->StartImage = BsStartImage;
  bs->Exit = BsExit;
  bs->UnloadImage = BsUnloadImage;
  bs->ExitBootServices = BsExitBootServices;
  bs->GetNextMonotonicCount = BsGetNextMonotonicCount;
  bs->Stall = BsStall;
  bs->SetWatchdogTimer = BsSetWatchdogTimer;
  bs->ConnectController = BsConnectController;
  bs->DisconnectController = BsDisconnectController;
  bs->OpenProtocol = BsOpenProtocol;
  bs->CloseProtocol = BsCloseProtocol;
  bs->OpenProtocolInformation = BsOpenProtocolInformation;
  bs->ProtocolsPerHandle = BsProtocolsPerHandle;
  bs->LocateHandleBuffer = BsLocateHandleBuffer;
  bs->LocateProtocol = BsLocateProtocol;
  bs->InstallMultipleProtocolInterfaces = BsInstallMultipleProtocolInterfaces;
  bs->UninstallMultipleProtocolInterfaces = BsUninstallMultipleProtocolInterfaces;
  bs->CalculateCrc32 = BsCalculateCrc32;
  bs->CopyMem = BsCopyMem;
  bs->SetMem = BsSetMem;
  bs->CreateEventEx = BsCreateEventEx;
}

}  // namespace emu
