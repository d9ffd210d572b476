// The handle and protocol database of the boot services: handles and the
// protocol interfaces on them, the open list of every interface (agents,
// controllers, attributes), protocol notifications, and the locate services.
// EFI_HANDLE values are addresses of records here; freed handles are kept
// as tombstones so a stale handle never aliases a new one.
#pragma once

#include <deque>
#include <memory>
#include <unordered_set>
#include <vector>

#include "emu/core/event_manager.h"
#include "emu/core/memory_services.h"
#include "emu/core/recorder.h"
#include "emu/core/scratch_arena.h"
#include "uefi/boot_services.h"
#include "uefi/protocol/device_path.h"

namespace emu {

class ControllerConnector;

class HandleDatabase {
 public:
  struct OpenEntry {
    EFI_HANDLE Agent;
    EFI_HANDLE Controller;
    UINT32 Attributes;
    UINT32 OpenCount;
  };
  struct Protocol {
    EFI_GUID Guid;
    VOID* Interface;
    std::vector<OpenEntry> Opens;
  };

  HandleDatabase(EventManager& events, MemoryServices& memory, Recorder& rec, ScratchArena& scratch);
  ~HandleDatabase();
  HandleDatabase(const HandleDatabase&) = delete;
  HandleDatabase& operator=(const HandleDatabase&) = delete;

  void SetConnector(ControllerConnector* connector) { Connector_ = connector; }
  // The agent HandleProtocol opens interfaces for (the platform's image handle).
  void SetPlatformAgent(EFI_HANDLE agent) { PlatformAgent_ = agent; }

  /// @retval EFI_INVALID_PARAMETER  Handle or Protocol is NULL, *Handle is not a handle, InterfaceType
  ///                                is not native, or Protocol is already on the handle.
  EFI_STATUS Install(EFI_HANDLE* handle, const EFI_GUID* protocol, EFI_INTERFACE_TYPE interfaceType,
                     VOID* interface);
  /// @retval EFI_NOT_FOUND          OldInterface is not installed for Protocol on Handle.
  /// @retval EFI_ACCESS_DENIED      A driver using OldInterface would not let it go.
  EFI_STATUS Reinstall(EFI_HANDLE handle, const EFI_GUID* protocol, VOID* oldInterface, VOID* newInterface);
  /// @retval EFI_NOT_FOUND          Interface is not installed for Protocol on Handle.
  /// @retval EFI_ACCESS_DENIED      The interface is still open by a driver, a child or exclusively.
  EFI_STATUS Uninstall(EFI_HANDLE handle, const EFI_GUID* protocol, VOID* interface);
  // The variadic forms over (GUID*, interface) pairs ended by a NULL GUID.
  /// @retval EFI_ALREADY_STARTED    A device path given is already on a handle.
  EFI_STATUS InstallMultiple(EFI_HANDLE* handle, EFI_VA_LIST args);
  EFI_STATUS UninstallMultiple(EFI_HANDLE handle, EFI_VA_LIST args);

  /// @retval EFI_UNSUPPORTED        Handle does not carry Protocol.
  EFI_STATUS HandleProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, VOID** interface);
  /// @retval EFI_ALREADY_STARTED    The agent already opened it BY_DRIVER (with EXCLUSIVE if asked).
  /// @retval EFI_ACCESS_DENIED      Another agent holds it BY_DRIVER, or someone EXCLUSIVE.
  /// @retval EFI_UNSUPPORTED        Handle does not carry Protocol.
  EFI_STATUS OpenProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, VOID** interface, EFI_HANDLE agent,
                          EFI_HANDLE controller, UINT32 attributes);
  /// @retval EFI_NOT_FOUND          Not open by that agent and controller.
  EFI_STATUS CloseProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, EFI_HANDLE agent, EFI_HANDLE controller);
  EFI_STATUS OpenProtocolInformation(EFI_HANDLE handle, const EFI_GUID* protocol,
                                     EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** entries, UINTN* count);
  EFI_STATUS ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID*** buffer, UINTN* count);

  EFI_STATUS RegisterProtocolNotify(const EFI_GUID* protocol, EFI_EVENT event, VOID** registration);
  EFI_STATUS LocateHandle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol, VOID* searchKey,
                          UINTN* bufferSize, EFI_HANDLE* buffer);
  EFI_STATUS LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol, VOID* searchKey,
                                UINTN* count, EFI_HANDLE** buffer);
  EFI_STATUS LocateProtocol(const EFI_GUID* protocol, VOID* registration, VOID** interface);
  /// @retval EFI_NOT_FOUND          No handle with Protocol has a device path that prefixes *DevicePath.
  EFI_STATUS LocateDevicePath(const EFI_GUID* protocol, EFI_DEVICE_PATH_PROTOCOL** devicePath, EFI_HANDLE* device);

  // Queries for the platform's own code.
  bool IsHandle(EFI_HANDLE handle) const;
  Protocol* Find(EFI_HANDLE handle, const EFI_GUID& protocol) const;
  VOID* InterfaceOf(EFI_HANDLE handle, const EFI_GUID& protocol) const;
  // Every handle in creation order with its interface of Protocol, up to capacity; returns the total.
  size_t CollectInterfaces(const EFI_GUID& protocol, EFI_HANDLE* handles, VOID** interfaces, size_t capacity) const;
  // Distinct agents holding an interface of the handle open with any of attributeMask.
  size_t CollectAgents(EFI_HANDLE handle, const Protocol* only, UINT32 attributeMask, EFI_HANDLE* out,
                       size_t capacity) const;
  // Distinct children the agent (any agent when NULL) opened the handle's interfaces for BY_CHILD_CONTROLLER.
  size_t CollectChildren(EFI_HANDLE handle, EFI_HANDLE agent, EFI_HANDLE* out, size_t capacity) const;
  // Whether the agent holds any interface of the handle open with any of attributeMask.
  bool IsOpenedBy(EFI_HANDLE handle, EFI_HANDLE agent, UINT32 attributeMask) const;
  // Closes everything the agent opened on any handle (image unload).
  void CloseAllByAgent(EFI_HANDLE agent);
  // Removes an interface whatever its open list (image unload, teardown).
  void ForceUninstall(EFI_HANDLE handle, const EFI_GUID& protocol);
  // The event is closing: its registrations go.
  void ForgetEvent(EFI_EVENT event);
  size_t HandleCount() const { return Handles_.size(); }

 private:
  struct Handle;
  struct Registration;

  Handle* FindHandle(EFI_HANDLE handle) const;
  Protocol* FindOn(Handle* h, const EFI_GUID& guid) const;
  Registration* FindRegistration(VOID* key) const;
  Handle* NewHandle();
  void FreeHandle(Handle* h);
  void RemoveProtocol(Handle* h, Protocol* p);
  void NotifyInstalled(Handle* h, Protocol* p);
  bool DevicePathExists(VOID* devicePath);
  size_t StopDriversOf(EFI_HANDLE handle, const Protocol* p, EFI_HANDLE keep);
  EFI_STATUS StopDriversOfInterface(EFI_HANDLE handle, const EFI_GUID* protocol, VOID* interface, Handle** h,
                                    Protocol** p, size_t* agents);
  EFI_STATUS CheckOpenConflicts(Handle* h, Protocol* p, VOID** interface, EFI_HANDLE agent, UINT32 attributes);
  void AddOpen(Protocol* p, EFI_HANDLE agent, EFI_HANDLE controller, UINT32 attributes);
  size_t Matches(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol, Registration* reg, EFI_HANDLE* out,
                 size_t capacity) const;
  void Record(const char* event, const EFI_GUID& guid, Handle* h);

  EventManager& Events_;
  MemoryServices& Memory_;
  Recorder& Rec_;
  ScratchArena& Scratch_;
  ControllerConnector* Connector_ = nullptr;
  EFI_HANDLE PlatformAgent_ = nullptr;
  int HoldEmptyHandles_ = 0;  // while > 0, a handle whose last interface goes stays
  std::vector<Handle*> Handles_;  // in creation order
  std::unordered_set<const void*> Valid_;
  // The handle found last: the busy polls of the firmware ask for the same
  // one over and over. Cleared when that handle goes.
  mutable const void* LastFound_ = nullptr;
  // The answer of the last LocateProtocol without a registration, while no
  // interface was installed, removed or replaced since (Changes_ counts).
  struct Located {
    EFI_GUID Guid{};
    VOID* Interface = nullptr;
    uint64_t AtChange = 0;
    bool Valid = false;
    bool Found = false;
  };
  mutable Located LastLocated_;
  uint64_t Changes_ = 0;
  std::vector<std::unique_ptr<Handle>> Tombstones_;
  std::vector<std::unique_ptr<Registration>> Registrations_;
  uint64_t NextHandleSeq_ = 1;
};

// "0x..." text of a handle, for records.
std::string HandleText(EFI_HANDLE handle);

}  // namespace emu
