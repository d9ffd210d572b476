// ConnectController and DisconnectController over the driver binding
// protocols in the handle database: drivers are tried in order (the
// caller's image handles first, then the rest by Version, highest first)
// until none more starts; children are connected when Recursive.
#pragma once

#include "emu/core/handle_database.h"
#include "emu/core/recorder.h"
#include "emu/core/scratch_arena.h"
#include "uefi/protocol/driver_binding.h"

namespace emu {

class ControllerConnector {
 public:
  ControllerConnector(HandleDatabase& db, ScratchArena& scratch, Recorder& rec);

  /// @retval EFI_SUCCESS            At least one driver started on the controller.
  /// @retval EFI_INVALID_PARAMETER  ControllerHandle or an entry of DriverImageHandle is not a handle.
  /// @retval EFI_NOT_FOUND          No driver started.
  EFI_STATUS Connect(EFI_HANDLE controller, EFI_HANDLE* driverImages, EFI_DEVICE_PATH_PROTOCOL* remaining,
                     BOOLEAN recursive);
  /// @retval EFI_SUCCESS            The drivers stopped (or none managed the controller).
  /// @retval EFI_INVALID_PARAMETER  A handle given is not a handle.
  /// @retval EFI_DEVICE_ERROR       A driver's Stop failed.
  EFI_STATUS Disconnect(EFI_HANDLE controller, EFI_HANDLE driverImage, EFI_HANDLE child);

 private:
  struct Candidate {
    EFI_HANDLE Handle;
    EFI_DRIVER_BINDING_PROTOCOL* Binding;
    size_t Rank;
    bool Tried;
  };
  size_t RankCandidates(Candidate* list, size_t count, EFI_HANDLE* driverImages);
  bool StillInstalled(const Candidate& c) const;
  EFI_STATUS StopDriver(EFI_HANDLE controller, EFI_HANDLE agent, EFI_HANDLE child);

  HandleDatabase& Db_;
  ScratchArena& Scratch_;
  Recorder& Rec_;
  unsigned Depth_ = 0;
};

}  // namespace emu
