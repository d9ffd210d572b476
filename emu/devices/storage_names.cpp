// Component names of the platform's storage drivers: see storage_names.h.
#include "emu/devices/storage_names.h"

#include <algorithm>
#include <cstring>

#include "emu/core/core.h"

namespace emu {

// The protocol record points at Languages_ inside this object, one reason why the class cannot be
// copied.
StorageNames::StorageNames() {
  Names_.Proto.GetDriverName = GetDriverName;
  Names_.Proto.GetControllerName = GetControllerName;
  Names_.Proto.SupportedLanguages = Languages_;
}

// Duplicates are not checked: GetControllerName answers from the first entry that matches, in the
// order of the Add calls.
void StorageNames::Add(EFI_HANDLE controller, std::u16string controllerName, EFI_HANDLE child,
                       std::u16string childName) {
  Entries_.push_back({controller, std::move(controllerName), child, std::move(childName)});
}

// Drops every entry of the controller, whatever its child; an unknown controller changes nothing.
void StorageNames::Remove(EFI_HANDLE controller) {
  Entries_.erase(std::remove_if(Entries_.begin(), Entries_.end(),
                                [controller](const Entry& e) { return e.Controller == controller; }),
                 Entries_.end());
}

bool StorageNames::English(const CHAR8* language) {
  // The counts 6 and 3 include the terminating NUL, so the match is exact: "en-GB" and "eng" are
  // both refused.
  return strncmp(language, "en-US", 6) == 0 || strncmp(language, "en", 3) == 0;
}

EFI_STATUS EFIAPI StorageNames::GetDriverName(EFI_COMPONENT_NAME2_PROTOCOL* This, CHAR8* Language,
                                              CHAR16** DriverName) {
  CurrentCore().Tick();
  StorageNames* self = decltype(Names_)::From(This);
  if (!self || !Language || !DriverName) return EFI_INVALID_PARAMETER;
  if (!English(Language)) return EFI_UNSUPPORTED;
  *DriverName = const_cast<CHAR16*>(self->DriverName_.c_str());
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI StorageNames::GetControllerName(EFI_COMPONENT_NAME2_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                                  EFI_HANDLE ChildHandle, CHAR8* Language,
                                                  CHAR16** ControllerName) {
  CurrentCore().Tick();
  StorageNames* self = decltype(Names_)::From(This);
  if (!self || !ControllerHandle || !Language || !ControllerName) return EFI_INVALID_PARAMETER;
  if (!English(Language)) return EFI_UNSUPPORTED;
  // The name handed out points into Entries_, so it is good only until a later Add or Remove
  // changes the list.
  for (const Entry& e : self->Entries_) {
    if (e.Controller != ControllerHandle) continue;
    // Without a child the first entry of the controller answers with the controller's name; with
    // one, the search goes on until that child's entry is found.
    if (ChildHandle && ChildHandle != e.Child) continue;
    *ControllerName = const_cast<CHAR16*>(ChildHandle ? e.ChildName.c_str() : e.ControllerName.c_str());
    return EFI_SUCCESS;
  }
  return EFI_UNSUPPORTED;
}

}  // namespace emu
