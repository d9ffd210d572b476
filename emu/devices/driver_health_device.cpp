// The RAID controller whose driver reports its health: see
// driver_health_device.h.
#include "emu/devices/driver_health_device.h"

#include <cstring>

#include "emu/core/device_path_util.h"
#include "emu/devices/drive_content.h"
#include "uefi/hii/hii_package.h"
#include "uefi/hii/hii_string_package.h"
#include "uefi/protocol/hii_database.h"
#include "uefi/protocol/simple_file_system.h"

namespace emu {

namespace {

// Simulates a storage controller with two child disks, together with the UEFI driver that manages
// it and reports its health. The constructor installs protocols on two handles, Controller_ for
// the device and Agent_ for the driver binding, registers the message strings and connects the
// driver; the destructor undoes this in reverse order. Health lives in Config_.States, indexed by
// the node number that NodeOf derives from a handle pair: 0 for the controller, 1 and 2 for the
// disks. GetHealthStatus reads these states, while Repair and a repeated StartDriver can change
// them.
constexpr EFI_GUID kStringsGuid = {0x2D4C8E51, 0x7A90, 0x4B3F, {0x9E, 0x62, 0x1C, 0x85, 0xF3, 0x0A, 0xD7, 0x44}};
constexpr CHAR8 kLanguages[] = "en-US;en";
// String 1 names the package's language; the messages follow from 2.
constexpr EFI_STRING_ID kFirstMessageId = 2;

// Indexed by the EFI_DRIVER_HEALTH_STATUS value, so the order must follow that enum: value 1,
// repair required, reads "repair". StateName and DriverHealthStateFromName both rely on it.
const char* const kStateNames[] = {"healthy", "repair", "config", "failed", "reconnect", "reboot"};

// Indexed by the node number from NodeOf: the controller first, then the two children.
const char16_t* const kNodeNames[] = {u"Velk RAID Volume", u"Member Disk 0", u"Member Disk 1"};

// HII data is little-endian, so the low byte goes first: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>* b, uint16_t v) {
  b->push_back((uint8_t)v);
  b->push_back((uint8_t)(v >> 8));
}
void Put32(std::vector<uint8_t>* b, uint32_t v) {
  Put16(b, (uint16_t)v);
  Put16(b, (uint16_t)(v >> 16));
}
// The block carries no string ID. IDs follow from the order of the blocks, starting at 1, so the
// order of the strings passed in decides which ID a message gets.
void PutUcs2Block(std::vector<uint8_t>* b, const std::u16string& s) {
  b->push_back(EFI_HII_SIBT_STRING_UCS2);
  for (char16_t c : s) Put16(b, c);
  Put16(b, 0);
}

// The package list: one "en-US" string package, then the end package.
std::vector<uint8_t> StringPackageList(const std::vector<std::u16string>& strings) {
  std::vector<uint8_t> pkg;
  const std::string language = "en-US";
  // The header ends with the language name and its terminator, so "en-US" adds 5 + 1 bytes to the
  // fixed part.
  const uint32_t header = EFI_HII_STRING_PACKAGE_FIXED_SIZE + (uint32_t)language.size() + 1;
  Put32(&pkg, 0);  // the package header, patched below
  // The header size and the offset of the string blocks are the same number, because the blocks
  // start right behind the header.
  Put32(&pkg, header);
  Put32(&pkg, header);
  // The language window, sixteen 16-bit entries, stays zero because no compressed string blocks
  // are used.
  for (int i = 0; i < 16; ++i) Put16(&pkg, 0);
  // The ID of the string that names the language. It is why RegisterStrings puts "English" first.
  Put16(&pkg, 1);
  pkg.insert(pkg.end(), language.begin(), language.end());
  pkg.push_back(0);
  for (const std::u16string& s : strings) PutUcs2Block(&pkg, s);
  pkg.push_back(EFI_HII_SIBT_END);
  // The package header packs the length into the low 24 bits and the type into the top 8. It can
  // be filled in only now that the package has its final size.
  const uint32_t word = (uint32_t)pkg.size() | ((uint32_t)EFI_HII_PACKAGE_STRINGS << 24);
  std::memcpy(pkg.data(), &word, 4);
  std::vector<uint8_t> list(sizeof(EFI_GUID));
  std::memcpy(list.data(), &kStringsGuid, sizeof kStringsGuid);
  // The list length covers the whole list: the 16-byte GUID, this 4-byte field, the string package
  // and the 4-byte end package.
  Put32(&list, (uint32_t)(sizeof(EFI_GUID) + 4 + pkg.size() + 4));
  list.insert(list.end(), pkg.begin(), pkg.end());
  Put32(&list, 4u | ((uint32_t)EFI_HII_PACKAGE_END << 24));
  return list;
}

// Without the end node the path serves as a prefix, to which the constructor appends a child's
// controller node.
std::vector<uint8_t> PciPath(bool withEnd) {
  std::vector<uint8_t> out;
  ACPI_HID_DEVICE_PATH root{};
  root.HID = EISA_PNP_ID(0x0A03);
  AppendDevicePathNode(&out, root, ACPI_DEVICE_PATH, ACPI_DP);
  PCI_DEVICE_PATH pci{};
  pci.Device = DriverHealthDevice::kPciDevice;
  AppendDevicePathNode(&out, pci, HARDWARE_DEVICE_PATH, HW_PCI_DP);
  if (withEnd) AppendDevicePathEnd(&out);
  return out;
}

// The cast to unsigned turns a negative value into a large one, so a single comparison keeps both
// ends of the table in bounds.
const char* StateName(EFI_DRIVER_HEALTH_STATUS s) { return (unsigned)s < 6 ? kStateNames[s] : "unknown"; }

}  // namespace

// The inverse of StateName for the six known words; another word returns false and leaves *state
// untouched.
bool DriverHealthStateFromName(const std::string& name, EFI_DRIVER_HEALTH_STATUS* state) {
  for (unsigned i = 0; i < 6; ++i) {
    if (name == kStateNames[i]) {
      *state = static_cast<EFI_DRIVER_HEALTH_STATUS>(i);
      return true;
    }
  }
  return false;
}

// The index counts from 0 and the text from 1, so index 0 gives "Volume check message 1". Widening
// char by char works because the text is plain ASCII.
std::u16string DriverHealthDevice::MessageText(unsigned i) {
  std::string text = "Volume check message " + std::to_string(i + 1);
  return std::u16string(text.begin(), text.end());
}

DriverHealthDevice::DriverHealthDevice(Core& core, const DriverHealthConfig& config) : Core_(core), Config_(config) {
  // RegisterStrings registers kMaxMessages messages, so a larger count would make GetHealthStatus
  // hand out string IDs that have no string.
  if (Config_.MessageCount > kMaxMessages) Config_.MessageCount = kMaxMessages;
  Health_.Proto.GetHealthStatus = &GetHealthStatus;
  Health_.Proto.Repair = &Repair;
  Binding_.Proto = {&Supported, &Start, &Stop, 0x10, nullptr, nullptr};
  Names_.Proto.GetDriverName = &GetDriverName;
  Names_.Proto.GetControllerName = &GetControllerName;
  Names_.Proto.SupportedLanguages = const_cast<CHAR8*>(kLanguages);
  ControllerPath_ = PciPath(true);
  for (size_t i = 0; i < 2; ++i) {
    // A child's path is the controller's path plus a controller node numbered 0 or 1, which keeps
    // the two disks apart.
    ChildPaths_[i] = PciPath(false);
    CONTROLLER_DEVICE_PATH member{};
    member.ControllerNumber = (UINT32)i;
    AppendDevicePathNode(&ChildPaths_[i], member, HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP);
    AppendDevicePathEnd(&ChildPaths_[i]);
  }
  // A failure to fill the directory is recorded as an event and does not stop the construction.
  std::string error;
  if (!Config_.HostDir.empty() && !PopulateDriveDirectory(Config_.HostDir, DriveKind::Usb, &error))
    core.GetRecorder().Event("driver_health_error", {{"error", error}});
  Fs_ = std::make_unique<HostDirectoryFs>(Config_.HostDir, 64ull << 20, u"VELKRAID");
  // The gate reads the controller's state when it is called, so a repair or reconnect that makes
  // node 0 healthy changes its answer without further setup.
  Fs_->SetAccessGate([this] { return Config_.States[0] != EfiDriverHealthStatusHealthy; });

  EFI_BOOT_SERVICES* bs = core.BootServices();
  // The handle keeps pointers to these members, so ControllerPath_ must not be resized while the
  // protocols are installed. The destructor passes the same pointers to remove them.
  bs->InstallMultipleProtocolInterfaces(&Controller_, GuidPtr(gEfiDevicePathProtocolGuid), ControllerPath_.data(),
                                        GuidPtr(gEfiDriverHealthProtocolGuid), &Health_.Proto,
                                        GuidPtr(gEfiComponentName2ProtocolGuid), &Names_.Proto,
                                        GuidPtr(gEfiSimpleFileSystemProtocolGuid), Fs_->Protocol(), nullptr);
  bs->InstallProtocolInterface(&Agent_, GuidPtr(gEfiDriverBindingProtocolGuid), EFI_NATIVE_INTERFACE,
                               &Binding_.Proto);
  // Agent_ gets its value from the install call above, so the binding can name its own handle only
  // afterwards. This must happen before the driver is connected.
  Binding_.Proto.ImageHandle = Binding_.Proto.DriverBindingHandle = Agent_;
  RegisterStrings();
  // Connecting leads through Supported and Start to StartDriver, so the child handles are created
  // here if the start succeeds. It comes last because Start works with the installed device path
  // and Agent_.
  bs->ConnectController(Controller_, nullptr, nullptr, FALSE);
}

// Disconnecting comes first, while the binding is still installed: Stop then removes the children
// and closes the driver's open of the device path, which would otherwise stand in the way of
// uninstalling it.
DriverHealthDevice::~DriverHealthDevice() {
  EFI_BOOT_SERVICES* bs = Core_.BootServices();
  bs->DisconnectController(Controller_, nullptr, nullptr);
  EFI_HII_DATABASE_PROTOCOL* db = nullptr;
  // Strings_ is null when the registration failed, and then there is no package list to remove.
  if (Strings_ != nullptr &&
      bs->LocateProtocol(GuidPtr(gEfiHiiDatabaseProtocolGuid), nullptr, (VOID**)&db) == EFI_SUCCESS && db != nullptr)
    db->RemovePackageList(db, Strings_);
  bs->UninstallProtocolInterface(Agent_, GuidPtr(gEfiDriverBindingProtocolGuid), &Binding_.Proto);
  bs->UninstallMultipleProtocolInterfaces(Controller_, GuidPtr(gEfiDevicePathProtocolGuid), ControllerPath_.data(),
                                          GuidPtr(gEfiDriverHealthProtocolGuid), &Health_.Proto,
                                          GuidPtr(gEfiComponentName2ProtocolGuid), &Names_.Proto,
                                          GuidPtr(gEfiSimpleFileSystemProtocolGuid), Fs_->Protocol(), nullptr);
}

// Registers the full set of kMaxMessages texts whatever MessageCount says. With "English" as
// string 1, message index i gets ID i + 2, which is what kFirstMessageId stands for.
void DriverHealthDevice::RegisterStrings() {
  std::vector<std::u16string> strings = {u"English"};
  for (unsigned i = 0; i < kMaxMessages; ++i) strings.push_back(MessageText(i));
  std::vector<uint8_t> list = StringPackageList(strings);
  EFI_HII_DATABASE_PROTOCOL* db = nullptr;
  // Without an HII database, or when it refuses the list, Strings_ ends up null and
  // GetHealthStatus reports states without messages.
  if (Core_.BootServices()->LocateProtocol(GuidPtr(gEfiHiiDatabaseProtocolGuid), nullptr, (VOID**)&db) != EFI_SUCCESS ||
      db == nullptr ||
      db->NewPackageList(db, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(list.data()), Agent_, &Strings_) !=
          EFI_SUCCESS)
    Strings_ = nullptr;
}

// Maps a handle pair to an index into Config_.States: 0 for the controller alone, 1 or 2 for a
// child, -2 for a foreign handle. Child handles count only while the driver is started. The result
// differs from the -1 that GetHealthStatus uses for a query over the whole driver.
int DriverHealthDevice::NodeOf(EFI_HANDLE controller, EFI_HANDLE child) const {
  if (controller != Controller_) return -2;
  if (child == nullptr) return 0;
  for (size_t i = 0; i < 2; ++i)
    if (Started_ && child == Children_[i]) return (int)i + 1;
  return -2;
}

EFI_STATUS EFIAPI DriverHealthDevice::GetHealthStatus(EFI_DRIVER_HEALTH_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                                      EFI_HANDLE ChildHandle, EFI_DRIVER_HEALTH_STATUS* HealthStatus,
                                                      EFI_DRIVER_HEALTH_HII_MESSAGE** MessageList,
                                                      EFI_HII_HANDLE* FormHiiHandle) {
  CurrentCore().Tick();
  DriverHealthDevice* self = decltype(Health_)::From(This);
  if (self == nullptr || HealthStatus == nullptr) return EFI_INVALID_PARAMETER;
  // The optional outputs are cleared before the handles are checked, so a caller finds null there
  // after EFI_UNSUPPORTED too.
  if (MessageList != nullptr) *MessageList = nullptr;
  if (FormHiiHandle != nullptr) *FormHiiHandle = nullptr;
  // Stays -1 for a query without a controller handle, which asks for the driver's combined health
  // and gets no messages.
  int node = -1;
  EFI_DRIVER_HEALTH_STATUS state = EfiDriverHealthStatusHealthy;
  if (ControllerHandle == nullptr) {
    if (ChildHandle != nullptr) return EFI_INVALID_PARAMETER;
    // The combined state is the first unhealthy one in node order, not the most severe: healthy,
    // repair, failed yields repair.
    for (EFI_DRIVER_HEALTH_STATUS s : self->Config_.States)
      if (s != EfiDriverHealthStatusHealthy) {
        state = s;
        break;
      }
  } else {
    node = self->NodeOf(ControllerHandle, ChildHandle);
    if (node < 0) return EFI_UNSUPPORTED;
    state = self->Config_.States[node];
  }
  *HealthStatus = state;
  unsigned messages = 0;
  // Messages need a specific node, a caller that asks for them, registered strings and a nonzero
  // count. Otherwise *MessageList keeps the null set above.
  if (MessageList != nullptr && node >= 0 && self->Strings_ != nullptr && self->Config_.MessageCount != 0) {
    messages = self->Config_.MessageCount;
    // The extra zeroed entry ends the list: three messages take four entries, and a reader stops
    // at the null HII handle.
    const size_t bytes = sizeof(EFI_DRIVER_HEALTH_HII_MESSAGE) * (messages + 1);
    EFI_DRIVER_HEALTH_HII_MESSAGE* list = nullptr;
    // The list comes from pool memory because the caller has to free it with FreePool.
    if (CurrentCore().BootServices()->AllocatePool(EfiBootServicesData, bytes, (VOID**)&list) != EFI_SUCCESS)
      return EFI_OUT_OF_RESOURCES;
    std::memset(list, 0, bytes);
    // Entry 0 gets string ID 2 and message code 1, which matches the text "Volume check message
    // 1".
    for (unsigned i = 0; i < messages; ++i) list[i] = {self->Strings_, (EFI_STRING_ID)(kFirstMessageId + i), i + 1};
    *MessageList = list;
  }
  // A form handle is given only when configuration is required. Form_ is preferred, and the string
  // package's handle takes its place when Form_ is null.
  if (FormHiiHandle != nullptr && state == EfiDriverHealthStatusConfigurationRequired) *FormHiiHandle = self->Form_ != nullptr ? self->Form_ : self->Strings_;
  self->Core_.GetRecorder().Event(
      "driver_health", {{"op", "status"}, {"node", (int64_t)node}, {"state", StateName(state)},
                        {"messages", (uint64_t)messages}});
  return EFI_SUCCESS;
}

// EFI_SUCCESS means that the repair ran, not that it helped. The outcome shows in the state, so a
// caller has to ask GetHealthStatus again.
EFI_STATUS EFIAPI DriverHealthDevice::Repair(EFI_DRIVER_HEALTH_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                             EFI_HANDLE ChildHandle, EFI_DRIVER_HEALTH_REPAIR_NOTIFY RepairNotify) {
  CurrentCore().Tick();
  DriverHealthDevice* self = decltype(Health_)::From(This);
  if (self == nullptr) return EFI_INVALID_PARAMETER;
  int node = self->NodeOf(ControllerHandle, ChildHandle);
  if (node < 0) return EFI_UNSUPPORTED;
  // A reference, so the assignment below changes the stored state that later queries see. The copy
  // in before keeps the old value for the event.
  EFI_DRIVER_HEALTH_STATUS& state = self->Config_.States[node];
  const EFI_DRIVER_HEALTH_STATUS before = state;
  // Progress is reported as value and limit: 0 of 1 before the repair and 1 of 1 after it.
  if (RepairNotify != nullptr) RepairNotify(0, 1);
  // Only a node in the repair state can be healed here, and only when the configuration lets
  // repairs succeed; the other states pass through unchanged.
  if (state == EfiDriverHealthStatusRepairRequired && self->Config_.RepairFixes) state = EfiDriverHealthStatusHealthy;
  if (RepairNotify != nullptr) RepairNotify(1, 1);
  ++self->Repairs_;
  self->Core_.GetRecorder().Event("driver_health", {{"op", "repair"},
                                                    {"node", (int64_t)node},
                                                    {"state", StateName(before)},
                                                    {"result", StateName(state)}});
  return EFI_SUCCESS;
}

// Claims the controller, creates the two child handles and marks the driver as started. If the
// claim fails, it returns that status before anything is created.
EFI_STATUS DriverHealthDevice::StartDriver() {
  EFI_BOOT_SERVICES* bs = Core_.BootServices();
  VOID* path = nullptr;
  // Opening BY_DRIVER records Agent_ as the driver that manages the controller, which
  // DisconnectController later uses to find whom to stop.
  EFI_STATUS st = bs->OpenProtocol(Controller_, GuidPtr(gEfiDevicePathProtocolGuid), &path, Agent_, Controller_,
                                   EFI_OPEN_PROTOCOL_BY_DRIVER);
  if (st != EFI_SUCCESS) return st;
  for (size_t i = 0; i < 2; ++i) {
    // A null handle makes InstallProtocolInterface create a new one; a stale value would be taken
    // as an existing handle.
    Children_[i] = nullptr;
    bs->InstallProtocolInterface(&Children_[i], GuidPtr(gEfiDevicePathProtocolGuid), EFI_NATIVE_INTERFACE,
                                 ChildPaths_[i].data());
    // This open records the child as belonging to the controller, so the boot services can list it
    // when they disconnect the driver. StopDriver closes it again.
    bs->OpenProtocol(Controller_, GuidPtr(gEfiDevicePathProtocolGuid), &path, Agent_, Children_[i],
                     EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
  }
  // From here on NodeOf accepts the child handles and Supported answers EFI_ALREADY_STARTED.
  Started_ = true;
  // A start after a stop is the reconnect that a node in Reconnect
  // Required waits for.
  if (Starts_++ > 0)
    for (EFI_DRIVER_HEALTH_STATUS& s : Config_.States)
      if (s == EfiDriverHealthStatusReconnectRequired) s = EfiDriverHealthStatusHealthy;
  Core_.GetRecorder().Event("driver_health", {{"op", "start"}, {"node", (int64_t)0}, {"state", StateName(Config_.States[0])}});
  return EFI_SUCCESS;
}

// UEFI stops a bus driver in two calls: first with the number of children, to remove them, then
// with zero, to release the controller itself. The first call leaves Started_ set, since the
// controller is still managed.
EFI_STATUS DriverHealthDevice::StopDriver(UINTN children) {
  EFI_BOOT_SERVICES* bs = Core_.BootServices();
  if (children != 0) {
    for (EFI_HANDLE& child : Children_) {
      if (child == nullptr) continue;
      // The child's open of the parent's device path is closed before the child's own path is
      // uninstalled, which undoes the steps of StartDriver in reverse.
      bs->CloseProtocol(Controller_, GuidPtr(gEfiDevicePathProtocolGuid), Agent_, child);
      // The child's position in Children_ selects its path: for the second child the pointer
      // difference is 1, so ChildPaths_[1] is passed, the same pointer that was installed.
      bs->UninstallProtocolInterface(child, GuidPtr(gEfiDevicePathProtocolGuid),
                                     ChildPaths_[&child - Children_.data()].data());
      // Clearing the handle makes a repeated stop skip this child.
      child = nullptr;
    }
    return EFI_SUCCESS;
  }
  // Releases the BY_DRIVER open from StartDriver, so a later start can claim the controller again.
  bs->CloseProtocol(Controller_, GuidPtr(gEfiDevicePathProtocolGuid), Agent_, Controller_);
  Started_ = false;
  Core_.GetRecorder().Event("driver_health", {{"op", "stop"}, {"node", (int64_t)0}, {"state", StateName(Config_.States[0])}});
  return EFI_SUCCESS;
}

// Answers without changing state, as the boot services may probe a driver many times. Handles
// other than Controller_ are refused, so the driver binds to its own device alone.
EFI_STATUS EFIAPI DriverHealthDevice::Supported(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                                EFI_DEVICE_PATH_PROTOCOL*) {
  DriverHealthDevice* self = decltype(Binding_)::From(This);
  if (self == nullptr) return EFI_INVALID_PARAMETER;
  if (ControllerHandle != self->Controller_) return EFI_UNSUPPORTED;
  return self->Started_ ? EFI_ALREADY_STARTED : EFI_SUCCESS;
}

EFI_STATUS EFIAPI DriverHealthDevice::Start(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                            EFI_DEVICE_PATH_PROTOCOL*) {
  DriverHealthDevice* self = decltype(Binding_)::From(This);
  if (self == nullptr || ControllerHandle != self->Controller_) return EFI_UNSUPPORTED;
  // A second start is refused before StartDriver runs, because it would overwrite the child
  // handles in use.
  return self->Started_ ? EFI_ALREADY_STARTED : self->StartDriver();
}

// The number of children selects the phase in StopDriver; the handle list itself is not used.
EFI_STATUS EFIAPI DriverHealthDevice::Stop(EFI_DRIVER_BINDING_PROTOCOL* This, EFI_HANDLE ControllerHandle,
                                           UINTN NumberOfChildren, EFI_HANDLE*) {
  DriverHealthDevice* self = decltype(Binding_)::From(This);
  if (self == nullptr || ControllerHandle != self->Controller_) return EFI_UNSUPPORTED;
  return self->StopDriver(NumberOfChildren);
}

// The returned name is a string literal that the caller must neither change nor free.
EFI_STATUS EFIAPI DriverHealthDevice::GetDriverName(EFI_COMPONENT_NAME2_PROTOCOL* This, CHAR8* Language,
                                                    CHAR16** DriverName) {
  DriverHealthDevice* self = decltype(Names_)::From(This);
  if (self == nullptr || Language == nullptr || DriverName == nullptr) return EFI_INVALID_PARAMETER;
  if (std::strcmp(Language, "en-US") != 0 && std::strcmp(Language, "en") != 0) return EFI_UNSUPPORTED;
  *DriverName = const_cast<CHAR16*>(u"Velk RAID Driver");
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DriverHealthDevice::GetControllerName(EFI_COMPONENT_NAME2_PROTOCOL* This,
                                                        EFI_HANDLE ControllerHandle, EFI_HANDLE ChildHandle,
                                                        CHAR8* Language, CHAR16** ControllerName) {
  DriverHealthDevice* self = decltype(Names_)::From(This);
  if (self == nullptr || Language == nullptr || ControllerName == nullptr) return EFI_INVALID_PARAMETER;
  if (std::strncmp(Language, "en-US", 5) != 0 && std::strcmp(Language, "en") != 0) return EFI_UNSUPPORTED;
  // The children have names only while the driver is started, because NodeOf does not know their
  // handles otherwise.
  int node = self->NodeOf(ControllerHandle, ChildHandle);
  if (node < 0) return EFI_UNSUPPORTED;
  *ControllerName = const_cast<CHAR16*>(kNodeNames[node]);
  return EFI_SUCCESS;
}

}  // namespace emu
