// The engine's driver-health support: see driver_health.h.
#include "engine/boot/driver_health.h"

#include "engine/boot/device_path_text.h"
#include "engine/core/driver_globals.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/core/wide_format.h"
#include "engine/core/wide_string.h"
#include "engine/forms/setup_pages.h"
#include "uefi/protocol/component_name2.h"
#include "uefi/protocol/form_browser2.h"

// Lists the drivers that offer the Driver Health protocol, shows the state of what they manage and
// carries out the action a state calls for. LoadDriverHealthControllers selects one driver and
// builds this list of its controllers and children; the controller texts and
// DriverHealthHandleStatus then work on that selection. It therefore has to run before them and
// again when another driver is chosen. Nodes belong to the list and are freed by
// ReleaseDriverHealthControllers. RepairBootDevice and IsDriverHealthManaged do not use the
// selection and look up handles afresh.
DRIVER_HEALTH_CONTROLLER* gDriverHealthControllers = nullptr;
// Set together with gDriverHealthCurrent by LoadDriverHealthControllers, and null when no driver
// could be selected. The handle is kept because the driver's Component Name 2 is looked up on it.
EFI_HANDLE gDriverHealthCurrentHandle = nullptr;
EFI_DRIVER_HEALTH_PROTOCOL* gDriverHealthCurrent = nullptr;

namespace {

// Indexed by the health status value, so the order must follow the protocol's enumeration. The row
// size of 23 fits the longest text, "Configuration Required", with its terminator.
const CHAR16 kStateTexts[6][23] = {u"Healthy", u"Repair Required", u"Configuration Required",
                                   u"Failed",  u"Reconnect Required", u"Reboot Required"};
constexpr UINTN kLanguageChars = 64;
constexpr UINTN kNameTextChars = 256;
constexpr UINT8 kBoxOk = 1;
constexpr UINT8 kBoxOkCancel = 2;

// Looked up at each use: the POST manager's entries change while the
// graphical setup runs.
POST_MANAGER_PROTOCOL* HealthPostManager() {
  POST_MANAGER_PROTOCOL* post = nullptr;
  if (gBS == nullptr || EFI_ERROR(gBS->LocateProtocol(GuidPtr(gPostManagerProtocolGuid), nullptr, (VOID**)&post))) {
    return nullptr;
  }
  return post;
}

// The Index-th handle with the protocol on which it opens; null without.
EFI_DRIVER_HEALTH_PROTOCOL* HealthInstance(UINTN Index, EFI_HANDLE* Handle) {
  if (gBS == nullptr) return nullptr;
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, GuidPtr(gEfiDriverHealthProtocolGuid), nullptr, &count,
                                        &handles))) {
    return nullptr;
  }
  EFI_DRIVER_HEALTH_PROTOCOL* found = nullptr;
  // An index past the end, as after a driver was unloaded, is treated like a failed open: the
  // result is null and *Handle is not written.
  if (Index < count &&
      !EFI_ERROR(gBS->HandleProtocol(handles[Index], GuidPtr(gEfiDriverHealthProtocolGuid), (VOID**)&found))) {
    *Handle = handles[Index];
  } else {
    found = nullptr;
  }
  // Frees the array of handles alone; the protocol pointer found does not lie in it and stays
  // usable.
  gBS->FreePool(handles);
  return found;
}

// The first language code of a Component Name 2 language list (up to ';').
VOID FirstLanguage(const CHAR8* Languages, CHAR8* Out) {
  UINTN i = 0;
  // The test on i + 1 leaves room for the terminator. "en;fr" gives "en", and a null list gives an
  // empty string.
  while (Languages != nullptr && Languages[i] != 0 && Languages[i] != ';' && i + 1 < kLanguageChars) {
    Out[i] = Languages[i];
    ++i;
  }
  Out[i] = 0;
}

// Language must have room for kLanguageChars characters. It receives the code that the caller then
// passes to the name functions, so the driver is asked in a language it lists itself.
EFI_COMPONENT_NAME2_PROTOCOL* ComponentName(EFI_HANDLE Handle, CHAR8* Language) {
  EFI_COMPONENT_NAME2_PROTOCOL* names = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, GuidPtr(gEfiComponentName2ProtocolGuid), (VOID**)&names)) ||
      names == nullptr) {
    return nullptr;
  }
  FirstLanguage(names->SupportedLanguages, Language);
  return names;
}

CHAR16* Joined(const CHAR16* Name, const CHAR16* State) {
  // Counts the five blanks of the format and the terminator: "Disk" with "Healthy" needs 4 + 5 + 7
  // + 1 = 17 characters.
  const UINTN chars = WideStrLen(Name) + 5 + WideStrLen(State) + 1;
  CHAR16* text = static_cast<CHAR16*>(PoolAllocZeroed(chars * sizeof(CHAR16)));
  if (text != nullptr) FormatWideString(text, chars, u"%s     %s", Name, State);
  return text;
}

// Both numbers are passed on whatever the format uses; a caller with one placeholder gives 0 for
// the second.
CHAR16* Formatted(const CHAR16* Format, UINT32 A, UINT32 B) {
  CHAR16* text = static_cast<CHAR16*>(PoolAllocZeroed(kNameTextChars * sizeof(CHAR16)));
  if (text != nullptr) FormatWideString(text, kNameTextChars, Format, A, B);
  return text;
}

// Drops the upper half of a 64-bit handle, so the value serves for display and cannot be turned
// back into a handle.
UINT32 Low32(EFI_HANDLE Handle) { return static_cast<UINT32>(reinterpret_cast<UINTN>(Handle)); }

// Tail holds the address of the link to fill next, so nodes are appended in order without walking
// the list, and the first one fills the list head itself.
VOID AppendNode(EFI_HANDLE Controller, EFI_HANDLE Child, UINT32 State, DRIVER_HEALTH_CONTROLLER*** Tail,
                UINT64* Count) {
  DRIVER_HEALTH_CONTROLLER* node =
      static_cast<DRIVER_HEALTH_CONTROLLER*>(PoolAllocZeroed(sizeof(DRIVER_HEALTH_CONTROLLER)));
  // A node that cannot be allocated is left out before the count goes up, which keeps the count
  // equal to the length of the list.
  if (node == nullptr) return;
  *node = {Controller, Child, State, nullptr};
  **Tail = node;
  *Tail = &node->Next;
  ++*Count;
}

VOID FreeMessages(EFI_DRIVER_HEALTH_HII_MESSAGE** List) {
  if (*List != nullptr) gBS->FreePool(*List);
  *List = nullptr;
}

// GetHealthStatus of the current driver for the node, with the optional
// message list and form; the node keeps the state read.
EFI_STATUS ReadNodeState(DRIVER_HEALTH_CONTROLLER* Node, EFI_DRIVER_HEALTH_HII_MESSAGE** Messages,
                         EFI_HII_HANDLE* Form) {
  if (gDriverHealthCurrent == nullptr || gDriverHealthCurrent->GetHealthStatus == nullptr) return EFI_NOT_READY;
  EFI_DRIVER_HEALTH_STATUS state = EfiDriverHealthStatusHealthy;
  EFI_STATUS status = gDriverHealthCurrent->GetHealthStatus(gDriverHealthCurrent, Node->ControllerHandle,
                                                            Node->ChildHandle, &state, Messages, Form);
  // After a failed call the node keeps the last state that was read successfully.
  if (!EFI_ERROR(status)) Node->HealthState = state;
  return status;
}

// Shows and frees a message list read for a node.
VOID ShowAndFree(EFI_DRIVER_HEALTH_HII_MESSAGE** Messages) {
  ShowDriverHealthMessages(*Messages);
  FreeMessages(Messages);
}

// The configuration form: the page of that HII handle becomes the control's
// link, visible, under the control's page.
VOID LinkConfigurationPage(CONTROL_RECORD* Control, EFI_HII_HANDLE Form) {
  if (Control == nullptr) return;
  PAGE_RECORD* page = nullptr;
  for (UINTN index = 0; !EFI_ERROR(GetPageRecord(index, &page)); ++index) {
    // Pages store the HII handle as a 64-bit number, hence the cast. The first page with this
    // handle is taken, and without a match the control stays unchanged.
    if (page->HiiHandle != reinterpret_cast<UINT64>(Form)) continue;
    Control->DestinationPageId = static_cast<UINT16>(index);
    // The form's page may be hidden until it is needed, so the flag is cleared before the page is
    // shown.
    page->Flags &= ~kPageHiddenFlag;
    page->ParentPageId = Control->PageId;
    TextBrowserShowRebuiltPage(index);
    return;
  }
}

BOOLEAN ConfirmBox(const CHAR16* Text) {
  POST_MANAGER_PROTOCOL* post = HealthPostManager();
  // Without a way to ask, the answer counts as a refusal, so no reconnect or reset happens
  // unconfirmed.
  if (post == nullptr || post->PostMessageBox == nullptr) return FALSE;
  // Starts at a value other than the accepting 0, so a box that returns without setting a button
  // does not count as consent.
  UINT8 button = 0xFF;
  EFI_STATUS status = post->PostMessageBox(const_cast<CHAR16*>(u"Driver Health"), const_cast<CHAR16*>(Text),
                                           kBoxOkCancel, &button);
  return !EFI_ERROR(status) && button == 0;
}

// True when one of Handle's protocols is open by driver or by child
// controller with Device as agent or controller, or by an agent that leads
// to Device the same way (Depth more levels).
BOOLEAN IsOpenedByRelated(EFI_HANDLE Handle, EFI_HANDLE Device, UINTN Depth) {
  EFI_GUID** protocols = nullptr;
  UINTN protocolCount = 0;
  if (EFI_ERROR(gBS->ProtocolsPerHandle(Handle, &protocols, &protocolCount))) return FALSE;
  BOOLEAN related = FALSE;
  // The loops end through the related flag instead of a return, so both buffers are freed on a hit
  // as well.
  for (UINTN p = 0; p < protocolCount && !related; ++p) {
    EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* entries = nullptr;
    UINTN entryCount = 0;
    if (EFI_ERROR(gBS->OpenProtocolInformation(Handle, protocols[p], &entries, &entryCount))) continue;
    for (UINTN e = 0; e < entryCount && !related; ++e) {
      // Plain lookups of a protocol also leave entries here, and they say nothing about who
      // manages the device.
      if ((entries[e].Attributes & (EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER)) == 0) continue;
      // The direct comparison comes first and the deeper search runs when it fails. Depth drops by
      // one per level, so agents that open each other in a circle cannot recurse without end, and
      // an agent equal to Handle is skipped because it would repeat the same search.
      related = entries[e].AgentHandle == Device || entries[e].ControllerHandle == Device ||
                (Depth > 0 && entries[e].AgentHandle != nullptr && entries[e].AgentHandle != Handle &&
                 IsOpenedByRelated(entries[e].AgentHandle, Device, Depth - 1));
    }
    gBS->FreePool(entries);
  }
  gBS->FreePool(protocols);
  return related;
}

}  // namespace

// Values of 6 and above lie outside the table and give an empty text, so callers can join the
// result without a null check.
const CHAR16* DriverHealthStateText(UINT32 State) { return State < 6 ? kStateTexts[State] : u""; }

// Tries three sources for the name: the driver's own name, the text of its device path, and the
// handle number. The state follows the name if it could be read. The caller frees the returned
// string.
CHAR16* GetDriverHealthItemText(UINTN Index) {
  EFI_HANDLE handle = nullptr;
  EFI_DRIVER_HEALTH_PROTOCOL* health = HealthInstance(Index, &handle);
  if (health == nullptr) return nullptr;
  EFI_DRIVER_HEALTH_STATUS state = EfiDriverHealthStatusHealthy;
  const EFI_STATUS stateStatus =
      health->GetHealthStatus != nullptr
          ? health->GetHealthStatus(health, nullptr, nullptr, &state, nullptr, nullptr)
          : EFI_UNSUPPORTED;
  CHAR8 language[kLanguageChars] = {};
  CHAR16* driverName = nullptr;
  EFI_COMPONENT_NAME2_PROTOCOL* names = ComponentName(handle, language);
  CHAR16* name = nullptr;
  if (names != nullptr && names->GetDriverName != nullptr &&
      !EFI_ERROR(names->GetDriverName(names, language, &driverName)) && driverName != nullptr) {
    // The returned name belongs to the driver, so a copy is made that can be freed like the other
    // names.
    name = DuplicateWideString(driverName);
  }
  if (name == nullptr) {
    EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
    if (!EFI_ERROR(gBS->HandleProtocol(handle, GuidPtr(gEfiDevicePathProtocolGuid), (VOID**)&path))) {
      name = DevicePathText(path);
    } else {
      // This fallback returns at once, so a driver named by its handle is listed without its
      // state.
      return Formatted(u"Driver At Handle %x", Low32(handle), 0);
    }
  }
  // With an unreadable state the name alone is the result, and ownership passes to the caller
  // without another copy.
  if (name == nullptr || EFI_ERROR(stateStatus)) return name;
  CHAR16* text = Joined(name, DriverHealthStateText(state));
  FreePoolAndClear(&name);
  return text;
}

UINTN CountDriverHealthInstances() {
  if (gBS == nullptr) return 0;
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, GuidPtr(gEfiDriverHealthProtocolGuid), nullptr, &count,
                                        &handles))) {
    return 0;
  }
  gBS->FreePool(handles);
  // The limit keeps the cast to UINT16 in SaveDriverHealthInstanceCount from wrapping: 0x10000
  // would otherwise be stored as 0.
  return count < 0xFFFF ? count : 0xFFFF;
}

EFI_STATUS SaveDriverHealthInstanceCount() {
  UINT16 count = static_cast<UINT16>(CountDriverHealthInstances());
  if (gRT == nullptr) return EFI_NOT_READY;
  return gRT->SetVariable(const_cast<CHAR16*>(u"DrvHealthCount"), GuidPtr(gDriverHealthListGuid),
                          EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof count, &count);
}

VOID ReleaseDriverHealthControllers() {
  while (gDriverHealthControllers != nullptr) {
    // The link is read before its node is freed. FreePoolAndClear also nulls the list head, which
    // is then set to the saved link.
    DRIVER_HEALTH_CONTROLLER* next = gDriverHealthControllers->Next;
    FreePoolAndClear(&gDriverHealthControllers);
    gDriverHealthControllers = next;
  }
}

EFI_STATUS LoadDriverHealthControllers(UINTN Index) {
  // The old nodes describe the driver selected before, so they go first, even if the new selection
  // then fails.
  ReleaseDriverHealthControllers();
  gDriverHealthCurrent = HealthInstance(Index, &gDriverHealthCurrentHandle);
  // HealthInstance leaves the handle alone on failure, so without this line the previous driver's
  // handle would remain next to a null protocol.
  if (gDriverHealthCurrent == nullptr) gDriverHealthCurrentHandle = nullptr;
  UINT64 count = 0;
  UINTN handleCount = 0;
  EFI_HANDLE* handles = nullptr;
  if (gDriverHealthCurrent != nullptr && gDriverHealthCurrent->GetHealthStatus != nullptr &&
      !EFI_ERROR(gBS->LocateHandleBuffer(AllHandles, nullptr, nullptr, &handleCount, &handles))) {
    DRIVER_HEALTH_CONTROLLER** tail = &gDriverHealthControllers;
    for (UINTN c = 0; c < handleCount; ++c) {
      EFI_DRIVER_HEALTH_STATUS state = EfiDriverHealthStatusHealthy;
      // The protocol offers no list of managed controllers, so each handle in the system is tried
      // and an error means that the driver does not manage it.
      if (EFI_ERROR(gDriverHealthCurrent->GetHealthStatus(gDriverHealthCurrent, handles[c], nullptr, &state, nullptr,
                                                          nullptr))) {
        continue;
      }
      AppendNode(handles[c], nullptr, state, &tail, &count);
      // For an accepted controller, the handles are tried again as its children. With 200 handles
      // and 3 accepted controllers that makes 200 + 3 * 200 = 800 calls. A child follows its
      // controller in the list, so list positions match this order.
      for (UINTN h = 0; h < handleCount; ++h) {
        if (!EFI_ERROR(gDriverHealthCurrent->GetHealthStatus(gDriverHealthCurrent, handles[c], handles[h], &state,
                                                             nullptr, nullptr))) {
          AppendNode(handles[c], handles[h], state, &tail, &count);
        }
      }
    }
    gBS->FreePool(handles);
  }
  if (gRT == nullptr) return EFI_NOT_READY;
  // Written even when no driver was selected, with a count of 0, so the count of an earlier
  // selection does not linger. The variable holds 8 bytes, unlike the 2-byte DrvHealthCount.
  return gRT->SetVariable(const_cast<CHAR16*>(u"DrvHealthCtrlCnt"), GuidPtr(gDriverHealthCountGuid),
                          EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof count, &count);
}

// An index past the end, or an empty list, gives null, which the callers here must test for.
DRIVER_HEALTH_CONTROLLER* DriverHealthControllerAt(UINTN Index) {
  DRIVER_HEALTH_CONTROLLER* node = gDriverHealthControllers;
  for (UINTN i = 0; node != nullptr && i < Index; ++i) node = node->Next;
  return node;
}

CHAR16* GetDriverHealthControllerText(DRIVER_HEALTH_CONTROLLER* Node) {
  // Reads the state anew, so the text is current. The node keeps that state, and
  // DriverHealthHandleStatus later chooses its action by it.
  if (Node == nullptr || EFI_ERROR(ReadNodeState(Node, nullptr, nullptr))) return nullptr;
  CHAR8 language[kLanguageChars] = {};
  CHAR16* controllerName = nullptr;
  EFI_COMPONENT_NAME2_PROTOCOL* names = ComponentName(gDriverHealthCurrentHandle, language);
  CHAR16* name = nullptr;
  if (names != nullptr && names->GetControllerName != nullptr &&
      !EFI_ERROR(names->GetControllerName(names, Node->ControllerHandle, Node->ChildHandle, language,
                                          &controllerName)) &&
      controllerName != nullptr) {
    name = DuplicateWideString(controllerName);
  } else {
    name = Formatted(u"Controller %x Child %x", Low32(Node->ControllerHandle), Low32(Node->ChildHandle));
  }
  // Covers a failed copy as well as a failed fallback text.
  if (name == nullptr) return nullptr;
  CHAR16* text = Joined(name, DriverHealthStateText(Node->HealthState));
  FreePoolAndClear(&name);
  return text;
}

VOID DriverHealthHandleStatus(CONTROL_RECORD* Control, UINTN Index) {
  // Checked before anything is done, because a repair could otherwise run without its messages
  // being shown.
  if (gBS == nullptr || HealthPostManager() == nullptr) return;
  DRIVER_HEALTH_CONTROLLER* node = DriverHealthControllerAt(Index);
  if (node == nullptr || gDriverHealthCurrent == nullptr) return;
  EFI_DRIVER_HEALTH_HII_MESSAGE* messages = nullptr;
  EFI_HII_HANDLE form = nullptr;
  BOOLEAN read = FALSE;
  // Acts on the state last stored in the node, which is the one the user saw, instead of asking
  // the driver again first.
  UINT32 state = node->HealthState;
  switch (state) {
    case EfiDriverHealthStatusHealthy:
    case EfiDriverHealthStatusFailed:
      if (!EFI_ERROR(ReadNodeState(node, &messages, nullptr))) ShowAndFree(&messages);
      return;
    case EfiDriverHealthStatusRepairRequired:
      // The three calls run from left to right and stop at the first failure: the repair must
      // succeed before the new state, messages and form are read.
      if (gDriverHealthCurrent->Repair == nullptr ||
          EFI_ERROR(gDriverHealthCurrent->Repair(gDriverHealthCurrent, node->ControllerHandle, node->ChildHandle,
                                                 nullptr)) ||
          EFI_ERROR(ReadNodeState(node, &messages, &form))) {
        return;
      }
      // Marks messages and form as already filled for the fall through below. A second read there
      // would overwrite the message pointer and leak the first list.
      read = TRUE;
      state = node->HealthState;
      if (state != EfiDriverHealthStatusConfigurationRequired) {
        ShowAndFree(&messages);
        return;
      }
      [[fallthrough]];
    case EfiDriverHealthStatusConfigurationRequired:
      if (!read && EFI_ERROR(ReadNodeState(node, &messages, &form))) return;
      // Without a form there is nothing to configure, so the messages are not shown either, but
      // the list is still freed below.
      if (form != nullptr) {
        ShowDriverHealthMessages(messages);
        LinkConfigurationPage(Control, form);
      }
      FreeMessages(&messages);
      return;
    case EfiDriverHealthStatusReconnectRequired:
      if (ConfirmBox(u"Proceed with Reconnecting the Controller")) {
        // Disconnects before connecting so that drivers start on the controller afresh; the final
        // TRUE connects its children as well.
        gBS->DisconnectController(node->ControllerHandle, nullptr, nullptr);
        gBS->ConnectController(node->ControllerHandle, nullptr, nullptr, TRUE);
      }
      return;
    case EfiDriverHealthStatusRebootRequired:
      if (!ConfirmBox(u"Proceed with Sytem Reboot")) return;
      // A reset affects the whole system, so outstanding repairs of the selected driver's other
      // nodes are done first. Their stored states decide, and a failed repair does not hold up the
      // reset.
      for (DRIVER_HEALTH_CONTROLLER* each = gDriverHealthControllers; each != nullptr; each = each->Next) {
        if (each->HealthState == EfiDriverHealthStatusRepairRequired && gDriverHealthCurrent->Repair != nullptr) {
          gDriverHealthCurrent->Repair(gDriverHealthCurrent, each->ControllerHandle, each->ChildHandle, nullptr);
        }
      }
      // Leaves each and node dangling, so neither may be used from here on. ResetSystem does not
      // return when it succeeds.
      ReleaseDriverHealthControllers();
      if (gRT != nullptr) gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
      return;
    default:
      return;
  }
}

VOID ShowDriverHealthMessages(const EFI_DRIVER_HEALTH_HII_MESSAGE* List) {
  if (List == nullptr) return;
  // The texts joined, each with its line end; grown as they come.
  CHAR16* joined = nullptr;
  UINTN joinedChars = 0;
  // The list ends at the first entry with a null HII handle; the fixed maximum bounds the walk if
  // that entry is missing.
  for (UINTN i = 0; i < kMaxDriverHealthMessages && List[i].HiiHandle != nullptr; ++i) {
    if (List[i].StringId == 0xFFFF) continue;
    CHAR16* text = HiiFetchString(List[i].HiiHandle, List[i].StringId, nullptr);
    if (text == nullptr) continue;
    const UINTN add = WideStrLen(text) + 1;
    // add already includes the line end, and one more zeroed character terminates the string.
    // Joining "ab" and "c" takes add = 3 and then 2, giving "ab", a line end, "c" and a line end
    // in 5 characters plus the terminator.
    CHAR16* grown = static_cast<CHAR16*>(PoolAllocZeroed((joinedChars + add + 1) * sizeof(CHAR16)));
    // If memory runs out, this text is skipped and the ones joined so far are kept for the box.
    if (grown != nullptr) {
      if (joined != nullptr) MemCopy(grown, joined, joinedChars * sizeof(CHAR16));
      MemCopy(grown + joinedChars, text, (add - 1) * sizeof(CHAR16));
      grown[joinedChars + add - 1] = u'\n';
      joinedChars += add;
      // The old text is freed after it was copied; joined then takes over the larger buffer.
      FreePoolAndClear(&joined);
      joined = grown;
    }
    FreePoolAndClear(&text);
  }
  POST_MANAGER_PROTOCOL* post = HealthPostManager();
  if (joined != nullptr && post != nullptr && post->PostMessageBox != nullptr) {
    UINT8 button = 0;
    post->PostMessageBox(const_cast<CHAR16*>(u"Driver Health"), joined, kBoxOk, &button);
  }
  FreePoolAndClear(&joined);
}

BOOLEAN IsDriverHealthManaged(EFI_HANDLE Device) {
  if (gBS == nullptr || Device == nullptr) return FALSE;
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, GuidPtr(gEfiDriverHealthProtocolGuid), nullptr, &count,
                                        &handles))) {
    return FALSE;
  }
  BOOLEAN managed = FALSE;
  // Starts from the health drivers and looks for a link to Device, stopping at the first one that
  // has it.
  for (UINTN i = 0; i < count && !managed; ++i) {
    managed = IsOpenedByRelated(handles[i], Device, kMaxDriverHealthAgentDepth);
  }
  gBS->FreePool(handles);
  return managed;
}

EFI_STATUS RepairBootDevice(const EFI_DEVICE_PATH_PROTOCOL* DevicePath) {
  if (gBS == nullptr || DevicePath == nullptr) return EFI_INVALID_PARAMETER;
  // LocateDevicePath moves the pointer it is given, so it works on a local copy and the caller's
  // stays put.
  EFI_DEVICE_PATH_PROTOCOL* remaining = const_cast<EFI_DEVICE_PATH_PROTOCOL*>(DevicePath);
  EFI_HANDLE device = nullptr;
  EFI_STATUS status = gBS->LocateDevicePath(GuidPtr(gEfiDevicePathProtocolGuid), &remaining, &device);
  if (EFI_ERROR(status)) return status;
  if (!IsDriverHealthManaged(device)) return EFI_UNSUPPORTED;
  EFI_DRIVER_HEALTH_PROTOCOL* health = nullptr;
  status = gBS->HandleProtocol(device, GuidPtr(gEfiDriverHealthProtocolGuid), (VOID**)&health);
  if (EFI_ERROR(status)) return status;
  VOID* browser = nullptr;
  // Just the presence of a form browser matters here; the pointer is not used afterwards.
  status = gBS->LocateProtocol(GuidPtr(gEfiFormBrowser2ProtocolGuid), nullptr, &browser);
  if (EFI_ERROR(status)) return status;
  if (health == nullptr || health->GetHealthStatus == nullptr) return EFI_UNSUPPORTED;
  EFI_DRIVER_HEALTH_STATUS state = EfiDriverHealthStatusHealthy;
  status = health->GetHealthStatus(health, device, nullptr, &state, nullptr, nullptr);
  if (EFI_ERROR(status)) return status;
  // Repair is called for this one state. A missing or failing Repair ends the attempt, while other
  // states go straight to the check below.
  if (state == EfiDriverHealthStatusRepairRequired &&
      (health->Repair == nullptr || EFI_ERROR(health->Repair(health, device, nullptr, nullptr)))) {
    return EFI_UNSUPPORTED;
  }
  // The state is read again because a successful Repair does not prove that the device is healthy.
  // Configuration, reconnect or reboot required also ends here as unsupported, so success means
  // that the driver reported healthy on this last read.
  if (EFI_ERROR(health->GetHealthStatus(health, device, nullptr, &state, nullptr, nullptr)) ||
      state != EfiDriverHealthStatusHealthy) {
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}
