// The handle and protocol database: see handle_database.h.
#include "emu/core/handle_database.h"

#include <algorithm>
#include <cstdio>

#include "emu/core/controller_connector.h"
#include "emu/core/device_path_util.h"

namespace emu {

// The EFI_HANDLE that callers see is the address of this object. It owns its protocols through
// unique_ptr, so a Protocol pointer stays valid while the vector grows and ends when that protocol
// is removed.
struct HandleDatabase::Handle {
  // Grows in order of creation, the same order in which NewHandle appends to Handles_.
  uint64_t Seq = 0;
  std::vector<std::unique_ptr<Protocol>> Protocols;
};

// The key given to the caller is this object's address, which FindRegistration compares without
// following it. Fresh holds raw pointers, so RemoveProtocol must purge them before a Protocol
// dies.
struct HandleDatabase::Registration {
  EFI_GUID Guid;
  EFI_EVENT Event;
  // Interfaces installed since the registration, not yet returned by
  // LocateHandle(ByRegisterNotify) or LocateProtocol.
  std::deque<std::pair<Handle*, Protocol*>> Fresh;
};

std::string HandleText(EFI_HANDLE handle) {
  // Enough for "0x", 16 hex digits and the terminator, 19 bytes in all.
  char buf[24];
  snprintf(buf, sizeof buf, "0x%llx", (unsigned long long)(uintptr_t)handle);
  return buf;
}

HandleDatabase::HandleDatabase(EventManager& events, MemoryServices& memory, Recorder& rec, ScratchArena& scratch)
    : Events_(events), Memory_(memory), Rec_(rec), Scratch_(scratch) {}

// Deletes the live handles. Those retired by FreeHandle have left Handles_ and are held by
// Tombstones_.
HandleDatabase::~HandleDatabase() {
  for (Handle* h : Handles_) delete h;
}

// Turns a caller's handle into a Handle, or null if it isn't a live one. The value is looked up as
// a mere address and not dereferenced before it is known, so stale or foreign values are harmless
// to pass. LastFound_ spares the lookup for repeated use of one handle; FreeHandle has to clear
// it, or a dead handle would still pass.
HandleDatabase::Handle* HandleDatabase::FindHandle(EFI_HANDLE handle) const {
  if (!handle) return nullptr;
  if (handle != LastFound_) {
    if (!Valid_.count(handle)) return nullptr;
    LastFound_ = handle;
  }
  return static_cast<Handle*>(handle);
}

bool HandleDatabase::IsHandle(EFI_HANDLE handle) const { return FindHandle(handle) != nullptr; }

// A handle carries a GUID at most once, since Install refuses a second one, so the first match is
// the only match.
HandleDatabase::Protocol* HandleDatabase::FindOn(Handle* h, const EFI_GUID& guid) const {
  for (auto& p : h->Protocols)
    if (p->Guid == guid) return p.get();
  return nullptr;
}

HandleDatabase::Protocol* HandleDatabase::Find(EFI_HANDLE handle, const EFI_GUID& protocol) const {
  Handle* h = FindHandle(handle);
  return h ? FindOn(h, protocol) : nullptr;
}

VOID* HandleDatabase::InterfaceOf(EFI_HANDLE handle, const EFI_GUID& protocol) const {
  Protocol* p = Find(handle, protocol);
  return p ? p->Interface : nullptr;
}

// Compares addresses only, so a key whose registration was forgotten just gives null.
HandleDatabase::Registration* HandleDatabase::FindRegistration(VOID* key) const {
  for (auto& r : Registrations_)
    if (r.get() == key) return r.get();
  return nullptr;
}

// Leaves an empty handle that is already valid and visible in searches; Install adds the protocol
// right after it.
HandleDatabase::Handle* HandleDatabase::NewHandle() {
  Handle* h = new Handle;
  h->Seq = NextHandleSeq_++;
  Handles_.push_back(h);
  Valid_.insert(h);
  return h;
}

// Retires the handle instead of deleting it. As the object stays allocated, no later Handle can
// get the same address, and an old EFI_HANDLE kept by a driver can't come to mean a new one. Its
// protocol storage is given up at once.
void HandleDatabase::FreeHandle(Handle* h) {
  ++Changes_;
  Handles_.erase(std::remove(Handles_.begin(), Handles_.end(), h), Handles_.end());
  Valid_.erase(h);
  if (LastFound_ == h) LastFound_ = nullptr;
  h->Protocols.clear();
  h->Protocols.shrink_to_fit();
  Tombstones_.emplace_back(h);
}

void HandleDatabase::Record(const char* event, const EFI_GUID& guid, Handle* h) {
  Rec_.Event(event, {{"guid", GuidToString(guid)}, {"handle", HandleText(h)}});
}

// Destroys P, and the handle with it if that was its last protocol and no hold is in force.
// Callers must use neither pointer afterwards.
void HandleDatabase::RemoveProtocol(Handle* h, Protocol* p) {
  ++Changes_;
  // Must come before the erase below, which frees the Protocol that the GUID is read from.
  Record("protocol_uninstalled", p->Guid, h);
  for (auto& r : Registrations_) {
    // An interface that goes away before a registration has fetched it is dropped from its queue;
    // otherwise LocateHandle or LocateProtocol would follow a dangling pointer.
    auto& fresh = r->Fresh;
    fresh.erase(std::remove_if(fresh.begin(), fresh.end(), [p](const auto& e) { return e.second == p; }),
                fresh.end());
  }
  h->Protocols.erase(std::remove_if(h->Protocols.begin(), h->Protocols.end(),
                                    [p](const std::unique_ptr<Protocol>& q) { return q.get() == p; }),
                     h->Protocols.end());
  // UninstallMultiple holds empty handles so that its rollback finds the same handle again; it
  // then does this check itself at the end.
  if (h->Protocols.empty() && HoldEmptyHandles_ == 0) FreeHandle(h);
}

// Queues the new interface for every registration of its GUID, then
// signals their events (whose notifications may run right away).
void HandleDatabase::NotifyInstalled(Handle* h, Protocol* p) {
  size_t count = 0;
  for (auto& r : Registrations_) {
    if (r->Guid != p->Guid) continue;
    r->Fresh.emplace_back(h, p);
    ++count;
  }
  if (count == 0) return;
  // The events are copied out first because a notification run by SignalEvent may add or forget
  // registrations, which would upset a loop over Registrations_. Queueing is finished by then too,
  // so a notification can fetch the new interface.
  ScratchArray<EFI_EVENT> events(Scratch_, count);
  size_t n = 0;
  for (auto& r : Registrations_)
    if (r->Guid == p->Guid && n < count) events[n++] = r->Event;
  // The handle or protocol may be gone after any of these signals, so nothing below them touches H
  // or P.
  for (size_t i = 0; i < n; ++i) Events_.SignalEvent(events[i]);
}

// With a null *Handle a new handle is made; otherwise the handle must be live and must not carry
// the GUID yet. The checks come before any change, so a refused call leaves the database as it
// was.
EFI_STATUS HandleDatabase::Install(EFI_HANDLE* handle, const EFI_GUID* protocol, EFI_INTERFACE_TYPE interfaceType,
                                   VOID* interface) {
  if (!handle || !protocol || interfaceType != EFI_NATIVE_INTERFACE) return EFI_INVALID_PARAMETER;
  Handle* h = nullptr;
  if (*handle) {
    h = FindHandle(*handle);
    if (!h || FindOn(h, *protocol)) return EFI_INVALID_PARAMETER;
  }
  bool created = h == nullptr;
  if (created) h = NewHandle();
  // Makes LocateProtocol's remembered answer stale, including a remembered "not found" for this
  // GUID.
  ++Changes_;
  h->Protocols.push_back(std::unique_ptr<Protocol>(new Protocol{*protocol, interface, {}}));
  Protocol* p = h->Protocols.back().get();
  // Set before the notifications run, so that code called from them already finds the caller's
  // handle filled in.
  if (created) *handle = h;
  Record("protocol_installed", *protocol, h);
  NotifyInstalled(h, p);
  return EFI_SUCCESS;
}

// LocateDevicePath moves rest past the longest match. If only the end node is left, some handle
// has the whole path; a match of just the leading nodes, such as the parent controller's, leaves a
// remainder and gives false.
bool HandleDatabase::DevicePathExists(VOID* devicePath) {
  EFI_DEVICE_PATH_PROTOCOL* rest = static_cast<EFI_DEVICE_PATH_PROTOCOL*>(devicePath);
  EFI_HANDLE found = nullptr;
  if (!rest) return false;
  if (EFI_ERROR(LocateDevicePath(&gEfiDevicePathProtocolGuid, &rest, &found))) return false;
  return IsDevicePathEnd(rest);
}

// All or nothing: reads pairs of GUID and interface up to a null GUID, and on the first failure
// takes back those already installed and restores *Handle.
EFI_STATUS HandleDatabase::InstallMultiple(EFI_HANDLE* handle, EFI_VA_LIST args) {
  if (!handle) return EFI_INVALID_PARAMETER;
  if (*handle && !IsHandle(*handle)) return EFI_INVALID_PARAMETER;
  EFI_VA_LIST again;
  // The loop uses up args, so the rollback needs its own copy from the start of the list.
  EFI_VA_COPY(again, args);
  EFI_TPL old = Events_.CurrentTpl();
  bool raised = old < TPL_NOTIFY;
  // Holds back notifications at TPL_NOTIFY and below until the restore, so they run when the whole
  // set is installed or rolled back, not halfway through.
  if (raised) Events_.RaiseTpl(TPL_NOTIFY);
  EFI_HANDLE original = *handle;
  EFI_STATUS status = EFI_SUCCESS;
  size_t installed = 0;
  for (;;) {
    EFI_GUID* guid = EFI_VA_ARG(args, EFI_GUID*);
    if (!guid) break;
    VOID* interface = EFI_VA_ARG(args, VOID*);
    // The same device path may not be on two handles: EFI_ALREADY_STARTED, and the pairs before it
    // are undone.
    if (*guid == gEfiDevicePathProtocolGuid && DevicePathExists(interface)) {
      status = EFI_ALREADY_STARTED;
      break;
    }
    status = Install(handle, guid, EFI_NATIVE_INTERFACE, interface);
    if (EFI_ERROR(status)) break;
    ++installed;
  }
  if (EFI_ERROR(status)) {
    // If the third pair fails, installed is 2 and the first two pairs are read again. Where
    // Uninstall is refused because somebody holds the interface open, ForceUninstall removes it
    // regardless.
    for (size_t i = 0; i < installed; ++i) {
      EFI_GUID* guid = EFI_VA_ARG(again, EFI_GUID*);
      VOID* interface = EFI_VA_ARG(again, VOID*);
      if (EFI_ERROR(Uninstall(*handle, guid, interface))) ForceUninstall(*handle, *guid);
    }
    *handle = original;
  }
  EFI_VA_END(again);
  if (raised) Events_.RestoreTpl(old);
  return status;
}

// Removes pairs up to a null GUID; if one fails, those already removed are installed again.
// Whatever the cause, the caller gets EFI_INVALID_PARAMETER.
EFI_STATUS HandleDatabase::UninstallMultiple(EFI_HANDLE handle, EFI_VA_LIST args) {
  if (!IsHandle(handle)) return EFI_INVALID_PARAMETER;
  EFI_VA_LIST again;
  EFI_VA_COPY(again, args);
  // Without the hold, removing the last protocol would retire the handle, and the rollback below
  // could not put anything back on it.
  ++HoldEmptyHandles_;
  EFI_STATUS status = EFI_SUCCESS;
  size_t removed = 0;
  for (;;) {
    EFI_GUID* guid = EFI_VA_ARG(args, EFI_GUID*);
    if (!guid) break;
    VOID* interface = EFI_VA_ARG(args, VOID*);
    status = Uninstall(handle, guid, interface);
    if (EFI_ERROR(status)) break;
    ++removed;
  }
  if (EFI_ERROR(status)) {
    for (size_t i = 0; i < removed; ++i) {
      EFI_GUID* guid = EFI_VA_ARG(again, EFI_GUID*);
      VOID* interface = EFI_VA_ARG(again, VOID*);
      // Install takes a pointer to the handle; a local copy serves, as the handle exists and its
      // value doesn't change.
      EFI_HANDLE h = handle;
      Install(&h, guid, EFI_NATIVE_INTERFACE, interface);
    }
    status = EFI_INVALID_PARAMETER;
  }
  EFI_VA_END(again);
  --HoldEmptyHandles_;
  // Makes up for the check that RemoveProtocol skipped during the hold. The handle is looked up
  // afresh and retired if it ended up empty.
  Handle* h = FindHandle(handle);
  if (h && h->Protocols.empty() && HoldEmptyHandles_ == 0) FreeHandle(h);
  return status;
}

// The drivers that hold P BY_DRIVER on the handle, all but Keep, are asked
// to stop; returns how many held it (Keep counted).
size_t HandleDatabase::StopDriversOf(EFI_HANDLE handle, const Protocol* p, EFI_HANDLE keep) {
  size_t agents = CollectAgents(handle, p, EFI_OPEN_PROTOCOL_BY_DRIVER, nullptr, 0);
  if (agents) {
    ScratchArray<EFI_HANDLE> list(Scratch_, agents);
    CollectAgents(handle, p, EFI_OPEN_PROTOCOL_BY_DRIVER, list.Data(), agents);
    for (size_t i = 0; i < agents; ++i)
      if (list[i] != keep) Connector_->Disconnect(handle, list[i], nullptr);
  }
  return agents;
}

// Interface of Protocol on the handle in *H and *P once the drivers that
// held it BY_DRIVER (*Agents of them) were asked to stop; a stop may have
// taken it away (EFI_NOT_FOUND then).
EFI_STATUS HandleDatabase::StopDriversOfInterface(EFI_HANDLE handle, const EFI_GUID* protocol, VOID* interface,
                                                  Handle** h, Protocol** p, size_t* agents) {
  if (!protocol) return EFI_INVALID_PARAMETER;
  *h = FindHandle(handle);
  if (!*h) return EFI_INVALID_PARAMETER;
  *p = FindOn(*h, *protocol);
  if (!*p || (*p)->Interface != interface) return EFI_NOT_FOUND;
  *agents = StopDriversOf(handle, *p, nullptr);
  // No driver was asked to stop, so the pointers found above still hold. Otherwise both are looked
  // up again from the handle value, since a driver's stop may have removed the protocol or the
  // handle.
  if (*agents == 0) return EFI_SUCCESS;
  *h = FindHandle(handle);
  *p = *h ? FindOn(*h, *protocol) : nullptr;
  return *p && (*p)->Interface == interface ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// Swaps the interface pointer in place: the Protocol object and its other open entries stay.
// Drivers are stopped before the swap and the handle is connected again after it, so they start on
// the new interface.
EFI_STATUS HandleDatabase::Reinstall(EFI_HANDLE handle, const EFI_GUID* protocol, VOID* oldInterface,
                                     VOID* newInterface) {
  Handle* h = nullptr;
  Protocol* p = nullptr;
  size_t agents = 0;
  EFI_STATUS status = StopDriversOfInterface(handle, protocol, oldInterface, &h, &p, &agents);
  if (EFI_ERROR(status)) return status;
  // A driver that did not let go blocks the swap. Those that did stop are connected again to the
  // old interface before the call fails.
  if (CollectAgents(handle, p, EFI_OPEN_PROTOCOL_BY_DRIVER, nullptr, 0) != 0) {
    Connector_->Connect(handle, nullptr, nullptr, TRUE);
    return EFI_ACCESS_DENIED;
  }
  ++Changes_;
  p->Interface = newInterface;
  Record("protocol_reinstalled", *protocol, h);
  // A changed interface counts as new to the registrations. A notification may remove P, so the
  // Connect below uses the handle value alone.
  NotifyInstalled(h, p);
  Connector_->Connect(handle, nullptr, nullptr, TRUE);
  return EFI_SUCCESS;
}

// BY_DRIVER holders are asked to stop first, then the remaining open entries decide. Opens that
// just fetched or tested the interface don't block the removal; a child controller, exclusive or
// remaining driver entry does.
EFI_STATUS HandleDatabase::Uninstall(EFI_HANDLE handle, const EFI_GUID* protocol, VOID* interface) {
  Handle* h = nullptr;
  Protocol* p = nullptr;
  size_t agents = 0;
  EFI_STATUS status = StopDriversOfInterface(handle, protocol, interface, &h, &p, &agents);
  if (EFI_ERROR(status)) return status;
  constexpr UINT32 kPassive =
      EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL | EFI_OPEN_PROTOCOL_GET_PROTOCOL | EFI_OPEN_PROTOCOL_TEST_PROTOCOL;
  auto& opens = p->Opens;
  // Drops entries with no bit beyond the passive ones. GET_PROTOCOL alone masks to 0 and goes;
  // BY_CHILD_CONTROLLER keeps its bit and stays.
  opens.erase(std::remove_if(opens.begin(), opens.end(),
                             [](const OpenEntry& e) { return (e.Attributes & ~kPassive) == 0; }),
              opens.end());
  if (!opens.empty()) {
    // Agents is not 0 when drivers were asked to stop for a removal that now fails, so the handle
    // is connected again for them.
    if (agents) Connector_->Connect(handle, nullptr, nullptr, TRUE);
    return EFI_ACCESS_DENIED;
  }
  RemoveProtocol(h, p);
  return EFI_SUCCESS;
}

// Removes the protocol whatever its open entries say and without stopping drivers; for
// InstallMultiple's rollback, which must not fail. Does nothing if the handle or protocol is
// already gone.
void HandleDatabase::ForceUninstall(EFI_HANDLE handle, const EFI_GUID& protocol) {
  Handle* h = FindHandle(handle);
  Protocol* p = h ? FindOn(h, protocol) : nullptr;
  if (p) RemoveProtocol(h, p);
}

// An open in the name of PlatformAgent_ with no controller. It is recorded like other opens, but
// as a passive one that Uninstall drops.
EFI_STATUS HandleDatabase::HandleProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, VOID** interface) {
  return OpenProtocol(handle, protocol, interface, PlatformAgent_, nullptr, EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
}

// One entry per agent, controller and exact attributes. Two HandleProtocol calls on an interface
// give one entry with OpenCount 2, while a GET_PROTOCOL open by the same agent gets its own.
void HandleDatabase::AddOpen(Protocol* p, EFI_HANDLE agent, EFI_HANDLE controller, UINT32 attributes) {
  for (OpenEntry& e : p->Opens) {
    if (e.Agent == agent && e.Controller == controller && e.Attributes == attributes) {
      ++e.OpenCount;
      return;
    }
  }
  p->Opens.push_back(OpenEntry{agent, controller, attributes, 1});
}

// The rules between an EXCLUSIVE or BY_DRIVER request and the open list.
// Drivers holding the interface BY_DRIVER are asked to stop for EXCLUSIVE.
EFI_STATUS HandleDatabase::CheckOpenConflicts(Handle* h, Protocol* p, VOID** interface, EFI_HANDLE agent,
                                              UINT32 attributes) {
  bool wantDriver = attributes & EFI_OPEN_PROTOCOL_BY_DRIVER;
  bool wantExclusive = attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE;
  if (!wantDriver && !wantExclusive) return EFI_SUCCESS;
  // For BY_DRIVER alone, an exclusive entry or another agent's driver entry refuses. With
  // EXCLUSIVE asked for, an exclusive entry decides here, while plain BY_DRIVER entries are passed
  // over, as those drivers are stopped below.
  for (const OpenEntry& e : p->Opens) {
    bool byDriver = e.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER;
    bool exclusive = e.Attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE;
    if (wantDriver && !wantExclusive) {
      if (exclusive) return EFI_ACCESS_DENIED;
      if (byDriver) {
        if (e.Agent != agent) return EFI_ACCESS_DENIED;
        *interface = p->Interface;
        return EFI_ALREADY_STARTED;
      }
    } else if (exclusive) {
      if (wantDriver && byDriver && e.Agent == agent) {
        *interface = p->Interface;
        return EFI_ALREADY_STARTED;
      }
      return EFI_ACCESS_DENIED;
    }
  }
  if (!wantExclusive) return EFI_SUCCESS;
  EFI_HANDLE handle = h;
  // Copied because stopping drivers may free P, and the GUID is needed to find it again.
  EFI_GUID guid = p->Guid;
  StopDriversOf(handle, p, agent);
  p = Find(handle, guid);
  if (!p) return EFI_UNSUPPORTED;
  // A driver that did not let go still refuses the exclusive open. The asking agent's own
  // BY_DRIVER entry was kept and doesn't count against it.
  for (const OpenEntry& e : p->Opens)
    if ((e.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) && e.Agent != agent) return EFI_ACCESS_DENIED;
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::OpenProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, VOID** interface,
                                        EFI_HANDLE agent, EFI_HANDLE controller, UINT32 attributes) {
  if (!protocol) return EFI_INVALID_PARAMETER;
  if (!interface && attributes != EFI_OPEN_PROTOCOL_TEST_PROTOCOL) return EFI_INVALID_PARAMETER;
  Handle* h = FindHandle(handle);
  if (!h) return EFI_INVALID_PARAMETER;
  // Attributes are matched as a whole value, not bit by bit: BY_DRIVER with EXCLUSIVE is the one
  // combination accepted, and other mixtures fall to the default.
  switch (attributes) {
    case EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER:
      // The opening agent and the child must both be live handles, and a controller can't be its
      // own child.
      if (!IsHandle(agent) || !IsHandle(controller) || handle == controller) return EFI_INVALID_PARAMETER;
      break;
    case EFI_OPEN_PROTOCOL_BY_DRIVER:
    case EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE:
      if (!IsHandle(agent) || !IsHandle(controller)) return EFI_INVALID_PARAMETER;
      break;
    case EFI_OPEN_PROTOCOL_EXCLUSIVE:
      if (!IsHandle(agent)) return EFI_INVALID_PARAMETER;
      break;
    case EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL:
    case EFI_OPEN_PROTOCOL_GET_PROTOCOL:
    case EFI_OPEN_PROTOCOL_TEST_PROTOCOL:
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  Protocol* p = FindOn(h, *protocol);
  if (!p) return EFI_UNSUPPORTED;
  if (attributes & (EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE)) {
    EFI_STATUS status = CheckOpenConflicts(h, p, interface, agent, attributes);
    if (status != EFI_SUCCESS) return status;
    // Drivers asked to stop may have changed the handle: look again.
    p = Find(handle, *protocol);
    if (!p) return EFI_UNSUPPORTED;
  }
  // A test tells whether the protocol is there and leaves no open entry; interface may be null in
  // this case.
  if (attributes == EFI_OPEN_PROTOCOL_TEST_PROTOCOL) return EFI_SUCCESS;
  AddOpen(p, agent, controller, attributes);
  *interface = p->Interface;
  return EFI_SUCCESS;
}

// Removes the entries of this agent and controller whatever their attributes and OpenCount, so one
// close undoes several opens. EFI_NOT_FOUND if nothing matched.
EFI_STATUS HandleDatabase::CloseProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, EFI_HANDLE agent,
                                         EFI_HANDLE controller) {
  if (!protocol || !IsHandle(handle) || !IsHandle(agent)) return EFI_INVALID_PARAMETER;
  if (controller && !IsHandle(controller)) return EFI_INVALID_PARAMETER;
  Protocol* p = Find(handle, *protocol);
  if (!p) return EFI_NOT_FOUND;
  size_t before = p->Opens.size();
  p->Opens.erase(std::remove_if(p->Opens.begin(), p->Opens.end(),
                                [&](const OpenEntry& e) { return e.Agent == agent && e.Controller == controller; }),
                 p->Opens.end());
  return p->Opens.size() == before ? EFI_NOT_FOUND : EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::OpenProtocolInformation(EFI_HANDLE handle, const EFI_GUID* protocol,
                                                   EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** entries, UINTN* count) {
  if (!protocol || !entries || !count || !IsHandle(handle)) return EFI_INVALID_PARAMETER;
  Protocol* p = Find(handle, *protocol);
  if (!p) return EFI_NOT_FOUND;
  size_t n = p->Opens.size();
  VOID* block = nullptr;
  // Room for at least one entry, so that an interface nobody has open still gives a block the
  // caller can free, with a count of 0.
  if (EFI_ERROR(Memory_.AllocatePool(EfiBootServicesData, (n ? n : 1) * sizeof(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY),
                                     &block)))
    return EFI_OUT_OF_RESOURCES;
  auto* out = static_cast<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY*>(block);
  for (size_t i = 0; i < n; ++i) {
    const OpenEntry& e = p->Opens[i];
    out[i] = EFI_OPEN_PROTOCOL_INFORMATION_ENTRY{e.Agent, e.Controller, e.Attributes, e.OpenCount};
  }
  *entries = out;
  *count = n;
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID*** buffer, UINTN* count) {
  Handle* h = FindHandle(handle);
  if (!h || !buffer || !count) return EFI_INVALID_PARAMETER;
  size_t n = h->Protocols.size();
  VOID* block = nullptr;
  if (EFI_ERROR(Memory_.AllocatePool(EfiBootServicesData, (n ? n : 1) * sizeof(EFI_GUID*), &block)))
    return EFI_OUT_OF_RESOURCES;
  EFI_GUID** out = static_cast<EFI_GUID**>(block);
  // The array belongs to the caller, but its elements point into the database's own Protocol
  // objects and are good only while those protocols stay installed.
  for (size_t i = 0; i < n; ++i) out[i] = &h->Protocols[i]->Guid;
  *buffer = out;
  *count = n;
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::RegisterProtocolNotify(const EFI_GUID* protocol, EFI_EVENT event, VOID** registration) {
  if (!protocol || !registration || !Events_.IsEvent(event)) return EFI_INVALID_PARAMETER;
  // Held by unique_ptr because the object's address is the caller's key and must not change as the
  // vector grows.
  Registrations_.push_back(std::unique_ptr<Registration>(new Registration{*protocol, event, {}}));
  // As firmware does, a new registration's position starts at the first
  // interface of the protocol: what is already installed counts as new to it
  // (the event is not signalled for those; a driver that signals it once
  // right after registering sees every instance, old and new).
  for (Handle* h : Handles_)
    if (Protocol* p = FindOn(h, *protocol)) Registrations_.back()->Fresh.emplace_back(h, p);
  *registration = Registrations_.back().get();
  Rec_.Event("protocol_notify_registered", {{"guid", GuidToString(*protocol)}});
  return EFI_SUCCESS;
}

// Drops the registrations tied to the event, so that no later install signals it. Their keys
// become unknown to the locate calls.
void HandleDatabase::ForgetEvent(EFI_EVENT event) {
  Registrations_.erase(std::remove_if(Registrations_.begin(), Registrations_.end(),
                                      [event](const std::unique_ptr<Registration>& r) { return r->Event == event; }),
                       Registrations_.end());
}

// Returns the full number of matches even if fewer fit, so a first call with a null out gives the
// size. ByRegisterNotify yields at most one handle, the oldest in the queue, and leaves it there:
// the callers pop it once they have delivered it.
size_t HandleDatabase::Matches(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol, Registration* reg,
                               EFI_HANDLE* out, size_t capacity) const {
  if (type == ByRegisterNotify) {
    if (reg->Fresh.empty()) return 0;
    if (out && capacity) out[0] = reg->Fresh.front().first;
    return 1;
  }
  size_t n = 0;
  for (Handle* h : Handles_) {
    // Relies on CheckSearch having refused a null protocol for ByProtocol.
    if (type == ByProtocol && !FindOn(h, *protocol)) continue;
    if (out && n < capacity) out[n] = h;
    ++n;
  }
  return n;
}

static EFI_STATUS CheckSearch(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol, bool validKey) {
  switch (type) {
    case AllHandles: return EFI_SUCCESS;
    case ByProtocol: return protocol ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
    case ByRegisterNotify: return validKey ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
    default: return EFI_INVALID_PARAMETER;
  }
}

EFI_STATUS HandleDatabase::LocateHandle(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol, VOID* searchKey,
                                        UINTN* bufferSize, EFI_HANDLE* buffer) {
  Registration* reg = type == ByRegisterNotify ? FindRegistration(searchKey) : nullptr;
  EFI_STATUS status = CheckSearch(type, protocol, reg != nullptr);
  if (EFI_ERROR(status)) return status;
  size_t n = Matches(type, protocol, reg, nullptr, 0);
  // Comes before the buffer checks, so a search without matches gives EFI_NOT_FOUND even with a
  // null bufferSize.
  if (n == 0) return EFI_NOT_FOUND;
  if (!bufferSize) return EFI_INVALID_PARAMETER;
  UINTN needed = n * sizeof(EFI_HANDLE);
  // With 8-byte handles, three matches need 24 bytes: a size of 8 is changed to 24 and
  // EFI_BUFFER_TOO_SMALL returned. Buffer may be null in such a size query.
  if (*bufferSize < needed) {
    *bufferSize = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (!buffer) return EFI_INVALID_PARAMETER;
  Matches(type, protocol, reg, buffer, n);
  *bufferSize = needed;
  // Popped only after the handle was copied out, so asking for the size doesn't use up the entry.
  if (reg) reg->Fresh.pop_front();
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE type, const EFI_GUID* protocol,
                                              VOID* searchKey, UINTN* count, EFI_HANDLE** buffer) {
  if (!count || !buffer) return EFI_INVALID_PARAMETER;
  Registration* reg = type == ByRegisterNotify ? FindRegistration(searchKey) : nullptr;
  EFI_STATUS status = CheckSearch(type, protocol, reg != nullptr);
  if (EFI_ERROR(status)) return status;
  size_t n = Matches(type, protocol, reg, nullptr, 0);
  if (n == 0) return EFI_NOT_FOUND;
  VOID* block = nullptr;
  // n is at least 1 here. If the allocation fails, the registration's entry stays queued for
  // another try.
  if (EFI_ERROR(Memory_.AllocatePool(EfiBootServicesData, n * sizeof(EFI_HANDLE), &block)))
    return EFI_OUT_OF_RESOURCES;
  Matches(type, protocol, reg, static_cast<EFI_HANDLE*>(block), n);
  if (reg) reg->Fresh.pop_front();
  *count = n;
  *buffer = static_cast<EFI_HANDLE*>(block);
  return EFI_SUCCESS;
}

EFI_STATUS HandleDatabase::LocateProtocol(const EFI_GUID* protocol, VOID* registration, VOID** interface) {
  if (!protocol || !interface) return EFI_INVALID_PARAMETER;
  // With a registration the next queued interface is returned and used up, past the remembered
  // answer, since each call has to give a different one. An empty queue, an unknown key or another
  // GUID gives EFI_NOT_FOUND.
  if (registration) {
    Registration* reg = FindRegistration(registration);
    if (!reg || reg->Guid != *protocol || reg->Fresh.empty()) return EFI_NOT_FOUND;
    *interface = reg->Fresh.front().second->Interface;
    reg->Fresh.pop_front();
    return EFI_SUCCESS;
  }
  // The firmware's polls locate the same protocol over and over.
  if (LastLocated_.Valid && LastLocated_.AtChange == Changes_ && LastLocated_.Guid == *protocol) {
    if (!LastLocated_.Found) return EFI_NOT_FOUND;
    *interface = LastLocated_.Interface;
    return EFI_SUCCESS;
  }
  // With several instances the oldest handle wins, as Handles_ is in creation order.
  for (Handle* h : Handles_) {
    if (Protocol* p = FindOn(h, *protocol)) {
      *interface = p->Interface;
      LastLocated_ = Located{*protocol, p->Interface, Changes_, true, true};
      return EFI_SUCCESS;
    }
  }
  LastLocated_ = Located{*protocol, nullptr, Changes_, true, false};
  return EFI_NOT_FOUND;
}

// The handle carrying Protocol whose device path is the longest prefix of
// *DevicePath (whole nodes, first instance); *DevicePath moves past it.
EFI_STATUS HandleDatabase::LocateDevicePath(const EFI_GUID* protocol, EFI_DEVICE_PATH_PROTOCOL** devicePath,
                                            EFI_HANDLE* device) {
  if (!protocol || !devicePath || !*devicePath || !device) return EFI_INVALID_PARAMETER;
  size_t sourceSize = 0;
  if (!DevicePathInstanceSize(*devicePath, kMaxDevicePathBytes, &sourceSize)) return EFI_INVALID_PARAMETER;
  Handle* best = nullptr;
  size_t bestSize = 0;
  for (Handle* h : Handles_) {
    if (!FindOn(h, *protocol)) continue;
    Protocol* dp = FindOn(h, gEfiDevicePathProtocolGuid);
    if (!dp || !dp->Interface) continue;
    size_t size = 0;
    if (!DevicePathInstanceSize(static_cast<EFI_DEVICE_PATH_PROTOCOL*>(dp->Interface), kMaxDevicePathBytes, &size))
      continue;
    // The first test also keeps memcmp inside the source path. Of equal lengths the earlier handle
    // stays. With a source of 40 bytes and matching paths of 12 and 30, best ends at 30 and
    // *DevicePath moves on by 30 bytes.
    if (size > sourceSize || (best && size <= bestSize)) continue;
    if (memcmp(dp->Interface, *devicePath, size) != 0) continue;
    best = h;
    bestSize = size;
  }
  if (!best) return EFI_NOT_FOUND;
  *device = best;
  *devicePath = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(reinterpret_cast<uint8_t*>(*devicePath) + bestSize);
  return EFI_SUCCESS;
}

// Either array may be null. The result is the total number of carriers even when it exceeds
// capacity, so a caller can size its arrays with a first call. Handles come in creation order.
size_t HandleDatabase::CollectInterfaces(const EFI_GUID& protocol, EFI_HANDLE* handles, VOID** interfaces,
                                         size_t capacity) const {
  size_t n = 0;
  for (Handle* h : Handles_) {
    Protocol* p = FindOn(h, protocol);
    if (!p) continue;
    if (n < capacity) {
      if (handles) handles[n] = h;
      if (interfaces) interfaces[n] = p->Interface;
    }
    ++n;
  }
  return n;
}

// Expects a list already free of duplicates. Copies as many as fit and returns the full count, so
// a null out serves to count.
static size_t CopyDistinct(const std::vector<EFI_HANDLE>& found, EFI_HANDLE* out, size_t capacity) {
  for (size_t i = 0; out && i < found.size() && i < capacity; ++i) out[i] = found[i];
  return found.size();
}

// Distinct agents with an open entry sharing at least one bit with the mask, in the order found. A
// null only takes in all protocols of the handle; otherwise it is compared by address, and one
// that isn't on the handle gives 0.
size_t HandleDatabase::CollectAgents(EFI_HANDLE handle, const Protocol* only, UINT32 attributeMask, EFI_HANDLE* out,
                                     size_t capacity) const {
  Handle* h = FindHandle(handle);
  if (!h) return 0;
  std::vector<EFI_HANDLE> found;
  for (auto& p : h->Protocols) {
    if (only && p.get() != only) continue;
    for (const OpenEntry& e : p->Opens)
      if ((e.Attributes & attributeMask) && std::find(found.begin(), found.end(), e.Agent) == found.end())
        found.push_back(e.Agent);
  }
  return CopyDistinct(found, out, capacity);
}

// Children are the controllers named in BY_CHILD_CONTROLLER entries. A null agent accepts those of
// any driver. A child opened through several protocols is listed once.
size_t HandleDatabase::CollectChildren(EFI_HANDLE handle, EFI_HANDLE agent, EFI_HANDLE* out, size_t capacity) const {
  Handle* h = FindHandle(handle);
  if (!h) return 0;
  std::vector<EFI_HANDLE> found;
  for (auto& p : h->Protocols) {
    for (const OpenEntry& e : p->Opens) {
      if (!(e.Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER)) continue;
      if (agent && e.Agent != agent) continue;
      if (std::find(found.begin(), found.end(), e.Controller) == found.end()) found.push_back(e.Controller);
    }
  }
  return CopyDistinct(found, out, capacity);
}

// One bit in common with the mask is enough, on any protocol of the handle.
bool HandleDatabase::IsOpenedBy(EFI_HANDLE handle, EFI_HANDLE agent, UINT32 attributeMask) const {
  Handle* h = FindHandle(handle);
  if (!h) return false;
  for (auto& p : h->Protocols)
    for (const OpenEntry& e : p->Opens)
      if (e.Agent == agent && (e.Attributes & attributeMask)) return true;
  return false;
}

// Clears the agent's entries from the whole database, whatever their controller or count. Changes_
// stays as it is, because open entries have no bearing on what LocateProtocol finds.
void HandleDatabase::CloseAllByAgent(EFI_HANDLE agent) {
  for (Handle* h : Handles_)
    for (auto& p : h->Protocols)
      p->Opens.erase(std::remove_if(p->Opens.begin(), p->Opens.end(),
                                    [agent](const OpenEntry& e) { return e.Agent == agent; }),
                     p->Opens.end());
}

}  // namespace emu
