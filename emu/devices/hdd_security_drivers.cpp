// The firmware driver of the ATA security commands: see hdd_security_drivers.h.
#include "emu/devices/hdd_security_drivers.h"

#include <cstring>
#include <set>

namespace emu {

namespace {

// Gives each SATA drive that has a disk handle an ATA security feature set and publishes it as a
// protocol on that handle. The constructor restores the stored state, hooks the lock into the
// drive's access paths, builds the record behind the interface and then installs. Calls come back
// through static functions, which find their Drive with From and leave the decision to
// AtaSecurity. LiveInterfaces, shared by all instances, holds an interface from its successful
// install until the destructor runs.
constexpr size_t kDeviceRecordBytes = 0x300;

// The interfaces handed out, so that a foreign This is refused, not followed.
std::set<const HDD_SECURITY_INTERFACE*>& LiveInterfaces() {
  static std::set<const HDD_SECURITY_INTERFACE*> live;
  return live;
}

// The model of an ATA IDENTIFY DEVICE block: words 27 to 46, each word's
// bytes swapped, blanks at the end removed.
std::u16string AtaModel(EFI_DISK_INFO_PROTOCOL* info) {
  std::vector<uint8_t> identify(512);
  UINT32 size = (UINT32)identify.size();
  // Word 46 ends at byte 94, so a shorter answer cannot hold the whole model and yields an empty
  // string.
  if (info == nullptr || info->Identify(info, identify.data(), &size) != EFI_SUCCESS || size < 94) return u"";
  std::u16string model;
  // Takes the second byte of each word first: the stored bytes "IDKS" give "DISK".
  for (size_t i = 54; i < 94; i += 2) {
    model += (char16_t)identify[i + 1];
    model += (char16_t)identify[i];
  }
  while (!model.empty() && (model.back() == u' ' || model.back() == 0)) model.pop_back();
  return model;
}

}  // namespace

// Builds one Drive per SATA drive, in the order of devices.Drives(). Drives that are skipped leave
// no gap, so the index taken by Security and Interface can differ from the one in BootDevices.
HddSecurityDrivers::HddSecurityDrivers(Core& core, BootDevices& devices, const std::string& stateDir,
                                       std::map<std::string, AtaSecurity::Stored>* memoryState)
    : Core_(core), Memory_(memoryState) {
  EFI_BOOT_SERVICES* bs = core.BootServices();
  for (const std::unique_ptr<BootDrive>& bootDrive : devices.Drives()) {
    if (bootDrive->Config.Kind != DriveKind::Sata || bootDrive->DiskHandle == nullptr) continue;
    auto drive = std::make_unique<Drive>();
    std::string image = bootDrive->Config.Image;
    // A drive without an image counts as in memory, and so does a relative image path when there
    // is no state directory to put it in.
    bool inMemory = image.empty() || (image[0] != '/' && stateDir.empty());
    // With stateDir "/state", "disk.img" becomes "/state/disk.img" and its security part
    // "/state/disk.img.security"; an absolute path is kept.
    if (!image.empty() && image[0] != '/' && !stateDir.empty()) image = stateDir + "/" + image;
    drive->Key = image.empty() ? "sata" : image;
    drive->Security = std::make_unique<AtaSecurity>(DriveKindName(bootDrive->Config.Kind),
                                                    inMemory ? "" : image + ".security", &core.GetRecorder());
    if (inMemory) {
      // Stays at its default when there is no map or the map does not know the drive yet.
      AtaSecurity::Stored stored;
      if (Memory_ != nullptr) {
        auto kept = Memory_->find(drive->Key);
        if (kept != Memory_->end()) stored = kept->second;
      }
      drive->Security->PowerOn(stored);
    } else {
      drive->Security->PowerOn();
    }
    // Follows PowerOn, so that the board's passwords meet the restored state and not an empty one.
    drive->Security->ApplyBoardPassword(bootDrive->Config.UserPassword, bootDrive->Config.MasterPassword);

    AtaSecurity* security = drive->Security.get();
    // Asks for the lock state at each call instead of capturing its value, so an unlock or a new
    // lock takes effect without setting the gates again.
    auto refuse = [security] { return security->Locked(); };
    if (bootDrive->Disk) bootDrive->Disk->SetAccessGate(refuse);
    if (bootDrive->Partition) bootDrive->Partition->SetAccessGate(refuse);
    if (bootDrive->Fs) bootDrive->Fs->SetAccessGate(refuse);

    drive->Model = AtaModel(bootDrive->Info ? bootDrive->Info->Protocol() : nullptr);
    // Stores the address of the string's buffer, so Model must not change from here on. Moving the
    // unique_ptr into Drives_ later leaves the Drive, and with it this address, in place.
    drive->ModelEntry[1] = (uint64_t)(uintptr_t)drive->Model.c_str();
    drive->DeviceRecord.assign(kDeviceRecordBytes, 0);
    uint64_t entry = (uint64_t)(uintptr_t)drive->ModelEntry;
    // A reader of the record takes two steps: this offset leads to ModelEntry, whose second slot
    // leads to the model's characters.
    std::memcpy(&drive->DeviceRecord[kHddModelEntryOffsetIde], &entry, sizeof entry);

    HDD_SECURITY_INTERFACE& i = drive->Interface;
    i.GetSecurityStatus = &GetSecurityStatus;
    i.SetPassword = &SetPassword;
    i.UnlockPassword = &UnlockPassword;
    i.DisablePassword = &DisablePassword;
    i.FreezeLock = &FreezeLock;
    i.Reserved = &Reserved;
    i.GetPasswordFlags = &GetPasswordFlags;
    i.DeviceRecord = drive->DeviceRecord.data();
    i.BusType = HDD_SECURITY_BUS_IDE_CHANNEL;
    // Passing an existing handle adds the two protocols to the disk's handle; a null one would
    // create a new handle.
    drive->Handle = bootDrive->DiskHandle;
    if (bs->InstallMultipleProtocolInterfaces(&drive->Handle, GuidPtr(gHddSecurityInterfaceGuid), &drive->Interface,
                                              GuidPtr(gHddSecurityProtocolGuid), &drive->Announcement,
                                              nullptr) != EFI_SUCCESS) {
      core.GetRecorder().Event("hdd_security_error", {{"drive", "sata"}, {"error", "install failed"}});
      continue;
    }
    // Comes after the install, so the set does not hold an interface whose install failed.
    LiveInterfaces().insert(&drive->Interface);
    Drives_.push_back(std::move(drive));
  }
}

// Saves each drive's state under its Key, where a later constructor looks for the drives that live
// in memory.
HddSecurityDrivers::~HddSecurityDrivers() {
  EFI_BOOT_SERVICES* bs = Core_.BootServices();
  for (const std::unique_ptr<Drive>& drive : Drives_) {
    // Goes first: from here on From refuses the interface, before its protocols and its memory
    // disappear.
    LiveInterfaces().erase(&drive->Interface);
    if (Memory_ != nullptr) (*Memory_)[drive->Key] = drive->Security->Saved();
    bs->UninstallMultipleProtocolInterfaces(drive->Handle, GuidPtr(gHddSecurityInterfaceGuid), &drive->Interface,
                                            GuidPtr(gHddSecurityProtocolGuid), &drive->Announcement, nullptr);
  }
}

// Compares the pointer's value and does not read through it, so any address can be checked. The
// cast needs Interface to remain the first member of Drive.
HddSecurityDrivers::Drive* HddSecurityDrivers::From(HDD_SECURITY_INTERFACE* This) {
  if (LiveInterfaces().count(This) == 0) return nullptr;
  // The interface is the first member of its drive record.
  return reinterpret_cast<Drive*>(This);
}

// A null argument and an interface that is not registered get the same answer,
// EFI_INVALID_PARAMETER; the other entry points that use From do likewise.
EFI_STATUS EFIAPI HddSecurityDrivers::GetSecurityStatus(HDD_SECURITY_INTERFACE* This, UINT16* Status) {
  if (This == nullptr || Status == nullptr) return EFI_INVALID_PARAMETER;
  Drive* d = From(This);
  if (d == nullptr) return EFI_INVALID_PARAMETER;
  *Status = d->Security->Status();
  return EFI_SUCCESS;
}

// Checks the pointers here; Type and the drive's state are judged by AtaSecurity, whose status
// reaches the caller unchanged.
EFI_STATUS EFIAPI HddSecurityDrivers::SetPassword(HDD_SECURITY_INTERFACE* This, UINT16 Type, UINT8* Password,
                                                  UINT16 Revision) {
  if (This == nullptr || Password == nullptr) return EFI_INVALID_PARAMETER;
  Drive* d = From(This);
  if (d == nullptr) return EFI_INVALID_PARAMETER;
  return d->Security->SetPassword(Type, Password);
}

EFI_STATUS EFIAPI HddSecurityDrivers::UnlockPassword(HDD_SECURITY_INTERFACE* This, UINT16 Type, UINT8* Password) {
  if (This == nullptr || Password == nullptr) return EFI_INVALID_PARAMETER;
  Drive* d = From(This);
  if (d == nullptr) return EFI_INVALID_PARAMETER;
  return d->Security->Unlock(Type, Password);
}

EFI_STATUS EFIAPI HddSecurityDrivers::DisablePassword(HDD_SECURITY_INTERFACE* This, UINT16 Type, UINT8* Password) {
  if (This == nullptr || Password == nullptr) return EFI_INVALID_PARAMETER;
  Drive* d = From(This);
  if (d == nullptr) return EFI_INVALID_PARAMETER;
  return d->Security->Disable(Type, Password);
}

EFI_STATUS EFIAPI HddSecurityDrivers::FreezeLock(HDD_SECURITY_INTERFACE* This) {
  if (This == nullptr) return EFI_INVALID_PARAMETER;
  Drive* d = From(This);
  if (d == nullptr) return EFI_INVALID_PARAMETER;
  return d->Security->FreezeLock();
}

// Does not look at This, so even a null pointer gets EFI_UNSUPPORTED.
EFI_STATUS EFIAPI HddSecurityDrivers::Reserved(HDD_SECURITY_INTERFACE* This) { return EFI_UNSUPPORTED; }

EFI_STATUS EFIAPI HddSecurityDrivers::GetPasswordFlags(HDD_SECURITY_INTERFACE* This, UINT32* Flags) {
  if (This == nullptr || Flags == nullptr) return EFI_INVALID_PARAMETER;
  Drive* d = From(This);
  if (d == nullptr) return EFI_INVALID_PARAMETER;
  *Flags = d->Security->PasswordFlags();
  return EFI_SUCCESS;
}

}  // namespace emu
