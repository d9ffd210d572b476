// StorageNames: the Component Name 2 protocol of the platform's storage
// drivers, on a handle of its own that stands for them as the agent of
// their opens. It names each drive's controller (the PCI function) and the
// drive as that controller's child, in "en-US" and "en", which is how a
// boot manager finds a drive's model for its boot option names.
#pragma once

#include <string>
#include <vector>

#include "emu/console/protocol_binding.h"
#include "uefi/protocol/component_name2.h"

namespace emu {

class StorageNames {
 public:
  StorageNames();
  StorageNames(const StorageNames&) = delete;
  StorageNames& operator=(const StorageNames&) = delete;

  EFI_COMPONENT_NAME2_PROTOCOL* Protocol() { return &Names_.Proto; }
  // The controller's own name and the name of its child drive.
  void Add(EFI_HANDLE controller, std::u16string controllerName, EFI_HANDLE child, std::u16string childName);
  void Remove(EFI_HANDLE controller);

  /// @retval EFI_SUCCESS            *DriverName is the driver's name
  /// @retval EFI_UNSUPPORTED        neither "en-US" nor "en"
  /// @retval EFI_INVALID_PARAMETER  a NULL argument, or This is foreign
  static EFI_STATUS EFIAPI GetDriverName(EFI_COMPONENT_NAME2_PROTOCOL* This, CHAR8* Language, CHAR16** DriverName);
  /// @retval EFI_SUCCESS            *ControllerName names the controller, or its child when one is given
  /// @retval EFI_UNSUPPORTED        not a controller of ours, not its child, or another language
  /// @retval EFI_INVALID_PARAMETER  a NULL argument, or This is foreign
  static EFI_STATUS EFIAPI GetControllerName(EFI_COMPONENT_NAME2_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                             EFI_HANDLE ChildHandle, CHAR8* Language, CHAR16** ControllerName);

 private:
  struct Entry {
    EFI_HANDLE Controller;
    std::u16string ControllerName;
    EFI_HANDLE Child;
    std::u16string ChildName;
  };
  static bool English(const CHAR8* language);

  ProtocolBinding<EFI_COMPONENT_NAME2_PROTOCOL, StorageNames> Names_{this};
  std::vector<Entry> Entries_;
  std::u16string DriverName_ = u"Velk storage drivers";
  char Languages_[10] = "en-US;en";
};

}  // namespace emu
