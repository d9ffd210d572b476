// Controller names through the component-name drivers that manage them.
#include "engine/core/controller_name.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "uefi/protocol/component_name.h"
#include "uefi/protocol/component_name2.h"
#include "uefi/protocol/disk_io.h"

namespace {

// The name that Agent's component-name protocols give, or null.
CHAR16* AskAgent(EFI_HANDLE Agent, EFI_HANDLE Controller, EFI_HANDLE Child) {
  CHAR16* Name = nullptr;
  EFI_COMPONENT_NAME2_PROTOCOL* Name2 = nullptr;
  // A failure here, or a null interface, means only that the agent lacks the newer protocol, so
  // control falls through to the older one below.
  if (!EFI_ERROR(gBS->HandleProtocol(Agent, GuidPtr(gEfiComponentName2ProtocolGuid), (VOID**)&Name2)) &&
      Name2 != nullptr) {
    // The language codes are writable arrays because the protocol takes a plain CHAR8 pointer, to
    // which a string literal does not convert in C++.
    static CHAR8 kEnUs[] = "en-US";
    static CHAR8 kEn[] = "en";
    if (!EFI_ERROR(Name2->GetControllerName(Name2, Controller, Child, kEnUs, &Name)) && Name != nullptr) {
      return Name;
    }
    if (!EFI_ERROR(Name2->GetControllerName(Name2, Controller, Child, kEn, &Name)) && Name != nullptr) {
      return Name;
    }
    // An agent that has Component Name 2 but answers in neither language counts as having no name.
    // Its older protocol is not tried, and the caller goes on to the next open entry.
    return nullptr;
  }
  EFI_COMPONENT_NAME_PROTOCOL* Name1 = nullptr;
  if (!EFI_ERROR(gBS->HandleProtocol(Agent, GuidPtr(gEfiComponentNameProtocolGuid), (VOID**)&Name1)) &&
      Name1 != nullptr) {
    static CHAR8 kEng[] = "eng";
    if (!EFI_ERROR(Name1->GetControllerName(Name1, Controller, Child, kEng, &Name)) && Name != nullptr) {
      return Name;
    }
  }
  return nullptr;
}

// The name found through the open entries of one protocol of Controller.
CHAR16* NameThroughProtocol(EFI_HANDLE Controller, EFI_HANDLE Child, EFI_GUID* Protocol) {
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* Entries = nullptr;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->OpenProtocolInformation(Controller, Protocol, &Entries, &Count))) {
    return nullptr;
  }
  CHAR16* Name = nullptr;
  for (UINTN Index = 0; Entries != nullptr && Index < Count && Name == nullptr; Index++) {
    const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY& Entry = Entries[Index];
    // Attributes is a bit mask, so a driver that opened with BY_DRIVER and EXCLUSIVE (0x10 | 0x20
    // = 0x30) still matches. For a child, the entry's ControllerHandle must also be that child,
    // since a bus driver can have one such entry for each child it made.
    BOOLEAN Wanted = Child != nullptr
                         ? (Entry.Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) != 0 &&
                               Entry.ControllerHandle == Child
                         : (Entry.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
    if (Wanted) {
      Name = AskAgent(Entry.AgentHandle, Controller, Child);
    }
  }
  // The entry array comes from the pool and is the caller's to release. That waits until the loop
  // is done because Entry refers into it; the name belongs to the driver and outlives it.
  PoolFree(Entries);
  return Name;
}

}  // namespace

UINTN GetControllerDisplayName(EFI_HANDLE Controller, EFI_HANDLE Child, CHAR16** Name, BOOLEAN* IsChild) {
  if (Controller == nullptr || Name == nullptr || gBS == nullptr) {
    return 0;
  }
  EFI_GUID** Protocols = nullptr;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->ProtocolsPerHandle(Controller, &Protocols, &Count))) {
    return 0;
  }
  CHAR16* Found = nullptr;
  for (UINTN Index = 0; Protocols != nullptr && Index < Count && Found == nullptr; Index++) {
    // GUIDs are compared by value, as the same GUID may sit at different addresses in different
    // images.
    if (Protocols[Index] == nullptr || *Protocols[Index] == gEfiDiskIoProtocolGuid) {
      continue;
    }
    Found = NameThroughProtocol(Controller, Child, Protocols[Index]);
  }
  // Only the array of pointers is released; the GUIDs it points to are not the caller's to free.
  PoolFree(Protocols);
  if (Found == nullptr) {
    return 0;
  }
  *Name = Found;
  // Without a Child the flag is left as it was even on success, so a caller that reads it sets it
  // to 0 first.
  if (IsChild != nullptr && Child != nullptr) {
    *IsChild = 1;
  }
  return 1;
}
