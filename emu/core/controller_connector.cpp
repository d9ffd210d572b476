// ConnectController and DisconnectController: see controller_connector.h.
#include "emu/core/controller_connector.h"

#include <algorithm>

#include "emu/core/device_path_util.h"

namespace emu {

namespace {

// Connects drivers to a controller and stops them again through the driver bindings in the handle
// database. Connect copies the installed bindings into scratch arrays, has RankCandidates order
// them, then asks each for Supported and Start, going back to the top after a successful start.
// Disconnect gathers the agents that hold the controller open BY_DRIVER and hands them to
// StopDriver one by one. Driver callbacks may install and remove handles, so the saved lists are
// snapshots whose entries are checked again before use.
constexpr size_t kMaxDriverImages = 1024;
// Recursive connects deeper than this stop (a driver tree that keeps
// making children would otherwise never end).
constexpr unsigned kMaxConnectDepth = 64;

}  // namespace

ControllerConnector::ControllerConnector(HandleDatabase& db, ScratchArena& scratch, Recorder& rec)
    : Db_(db), Scratch_(scratch), Rec_(rec) {}

// Ranks: the caller's driver images in their order, then the others by
// Version, highest first; ties keep installation order.
size_t ControllerConnector::RankCandidates(Candidate* list, size_t count, EFI_HANDLE* driverImages) {
  for (size_t i = 0; i < count; ++i) {
    // Listed images get ranks 0 to 1023, so 1024 places a driver behind all of them.
    list[i].Rank = kMaxDriverImages;
    for (size_t k = 0; driverImages && k < kMaxDriverImages && driverImages[k]; ++k) {
      // An entry may name the driver's image or the handle that carries its binding. The first
      // match wins, so a duplicate entry changes nothing.
      if (list[i].Binding->ImageHandle == driverImages[k] || list[i].Handle == driverImages[k]) {
        list[i].Rank = k;
        break;
      }
    }
  }
  // With Versions 0x10 and 0x20 and no list, both rank 1024 and 0x20 goes first; listing the 0x10
  // driver's image gives it rank 0 and puts it ahead.
  std::stable_sort(list, list + count, [](const Candidate& a, const Candidate& b) {
    if (a.Rank != b.Rank) return a.Rank < b.Rank;
    return a.Binding->Version > b.Binding->Version;
  });
  return count;
}

// An earlier driver's callback may have uninstalled or replaced the binding since the list was
// made. Comparing pointers keeps Connect from calling through the old one.
bool ControllerConnector::StillInstalled(const Candidate& c) const {
  return Db_.InterfaceOf(c.Handle, gEfiDriverBindingProtocolGuid) == c.Binding;
}

EFI_STATUS ControllerConnector::Connect(EFI_HANDLE controller, EFI_HANDLE* driverImages,
                                        EFI_DEVICE_PATH_PROTOCOL* remaining, BOOLEAN recursive) {
  if (!Db_.IsHandle(controller)) return EFI_INVALID_PARAMETER;
  // A list of 1024 handles passes; a 1025th entry that is not null fails the call before any
  // driver is asked.
  for (size_t k = 0; driverImages && driverImages[k]; ++k)
    if (k >= kMaxDriverImages || !Db_.IsHandle(driverImages[k])) return EFI_INVALID_PARAMETER;
  if (remaining && DevicePathSize(remaining) == 0) return EFI_INVALID_PARAMETER;
  // Tested before the increment, so depths 0 to 63 run and the next nested call returns here.
  if (Depth_ >= kMaxConnectDepth) return EFI_NOT_FOUND;
  ++Depth_;
  bool started = false;
  // The call without buffers only counts; the second one below fills arrays of that size.
  size_t count = Db_.CollectInterfaces(gEfiDriverBindingProtocolGuid, nullptr, nullptr, 0);
  if (count) {
    ScratchArray<Candidate> list(Scratch_, count);
    ScratchArray<EFI_HANDLE> handles(Scratch_, count);
    ScratchArray<VOID*> interfaces(Scratch_, count);
    Db_.CollectInterfaces(gEfiDriverBindingProtocolGuid, handles.Data(), interfaces.Data(), count);
    for (size_t i = 0; i < count; ++i)
      list[i] = Candidate{handles[i], static_cast<EFI_DRIVER_BINDING_PROTOCOL*>(interfaces[i]), 0, false};
    RankCandidates(list.Data(), count, driverImages);
    bool progress = true;
    // A start can change what the other drivers support, so each success begins a new round.
    // Another round needs a successful start and Tried bars a second one, so three bindings give
    // at most three Start calls.
    while (progress && Db_.IsHandle(controller)) {
      progress = false;
      for (size_t i = 0; i < count && Db_.IsHandle(controller); ++i) {
        Candidate& c = list[i];
        if (c.Tried || !StillInstalled(c)) continue;
        // A refusal leaves Tried unset, so the driver is asked again in a later round.
        if (c.Binding->Supported(c.Binding, controller, remaining) != EFI_SUCCESS) continue;
        // Set before the outcome is known, so a failed Start is not repeated either.
        c.Tried = true;
        EFI_STATUS status = c.Binding->Start(c.Binding, controller, remaining);
        Rec_.Event("driver_start", {{"controller", HandleText(controller)},
                                    {"driver", HandleText(c.Handle)},
                                    {"status", (uint64_t)status}});
        if (!EFI_ERROR(status)) {
          started = true;
          progress = true;
          break;
        }
      }
    }
  }
  // Runs even when nothing started here, so children of a bus driver that was already running are
  // reached.
  if (recursive && Db_.IsHandle(controller)) {
    size_t children = Db_.CollectChildren(controller, nullptr, nullptr, 0);
    if (children) {
      ScratchArray<EFI_HANDLE> list(Scratch_, children);
      Db_.CollectChildren(controller, nullptr, list.Data(), children);
      // Connecting one child may remove another, hence the check. The children's results are
      // dropped, and the caller's image list and remaining path are not passed down.
      for (size_t i = 0; i < children; ++i)
        if (Db_.IsHandle(list[i])) Connect(list[i], nullptr, nullptr, TRUE);
    }
  }
  --Depth_;
  if (started) return EFI_SUCCESS;
  if (remaining && IsDevicePathEnd(remaining)) return EFI_SUCCESS;
  return EFI_NOT_FOUND;
}

// Stops one driver on the controller: the child given (or all children),
// then the controller itself once no child of that driver is left.
EFI_STATUS ControllerConnector::StopDriver(EFI_HANDLE controller, EFI_HANDLE agent, EFI_HANDLE child) {
  auto* binding = static_cast<EFI_DRIVER_BINDING_PROTOCOL*>(Db_.InterfaceOf(agent, gEfiDriverBindingProtocolGuid));
  // An agent without a driver binding has no Stop to call and does not count as a failure.
  if (!binding) return EFI_SUCCESS;
  size_t total = Db_.CollectChildren(controller, agent, nullptr, 0);
  size_t stopping = 0;
  EFI_STATUS status = EFI_SUCCESS;
  if (total) {
    ScratchArray<EFI_HANDLE> children(Scratch_, total);
    Db_.CollectChildren(controller, agent, children.Data(), total);
    if (child) {
      if (std::find(children.Data(), children.Data() + total, child) == children.Data() + total) return EFI_SUCCESS;
      children[0] = child;
      stopping = 1;
    } else {
      stopping = total;
    }
    status = binding->Stop(binding, controller, stopping, children.Data());
  }
  if (EFI_ERROR(status)) return EFI_DEVICE_ERROR;
  // With three children and one named, 1 != 3 and the driver keeps the controller for the other
  // two. If the named child was the only one, the controller is stopped as well.
  if (child && stopping != total) return EFI_SUCCESS;
  // Stop may report success and still leave children open; the controller is then not stopped
  // beneath them.
  if (Db_.CollectChildren(controller, agent, nullptr, 0) != 0) return EFI_DEVICE_ERROR;
  // The driver may have let go of the controller while stopping its children, which makes a second
  // Stop needless.
  if (!Db_.IsOpenedBy(controller, agent, EFI_OPEN_PROTOCOL_BY_DRIVER)) return EFI_SUCCESS;
  status = binding->Stop(binding, controller, 0, nullptr);
  Rec_.Event("driver_stop", {{"controller", HandleText(controller)},
                             {"driver", HandleText(agent)},
                             {"status", (uint64_t)status}});
  return EFI_ERROR(status) ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

EFI_STATUS ControllerConnector::Disconnect(EFI_HANDLE controller, EFI_HANDLE driverImage, EFI_HANDLE child) {
  if (!Db_.IsHandle(controller)) return EFI_INVALID_PARAMETER;
  if (driverImage && !Db_.IsHandle(driverImage)) return EFI_INVALID_PARAMETER;
  if (child && !Db_.IsHandle(child)) return EFI_INVALID_PARAMETER;
  size_t total = Db_.CollectAgents(controller, nullptr, EFI_OPEN_PROTOCOL_BY_DRIVER, nullptr, 0);
  if (total == 0) return EFI_SUCCESS;
  ScratchArray<EFI_HANDLE> agents(Scratch_, total);
  Db_.CollectAgents(controller, nullptr, EFI_OPEN_PROTOCOL_BY_DRIVER, agents.Data(), total);
  EFI_STATUS result = EFI_SUCCESS;
  for (size_t i = 0; i < total; ++i) {
    if (driverImage && agents[i] != driverImage) {
      auto* binding =
          static_cast<EFI_DRIVER_BINDING_PROTOCOL*>(Db_.InterfaceOf(agents[i], gEfiDriverBindingProtocolGuid));
      // The agent handle can differ from the image handle, so the binding's ImageHandle is
      // compared too.
      if (!binding || binding->ImageHandle != driverImage) continue;
    }
    // An earlier driver's Stop may have removed the controller itself.
    if (!Db_.IsHandle(controller)) break;
    EFI_STATUS status = StopDriver(controller, agents[i], child);
    // A failure is remembered, but the remaining drivers are still asked to stop.
    if (EFI_ERROR(status)) result = status;
  }
  return result;
}

}  // namespace emu
