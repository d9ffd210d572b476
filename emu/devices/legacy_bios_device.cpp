// The compatibility BIOS of legacy boards: see legacy_bios_device.h.
#include "emu/devices/legacy_bios_device.h"

#include <cstddef>
#include <cstring>

#include "emu/devices/boot_devices.h"

namespace emu {

namespace {

// Emulates a compatibility BIOS that offers boot devices in a BBS table and ends the run when one
// is booted. The constructor turns the board's device list into table rows, drive records and
// description strings in low memory, then installs the protocol. A caller gets the live table from
// GetBbsInfo, writes boot priorities into it and calls LegacyBoot, which picks a row by those same
// priorities. Until then the rows are not bootable. Indexes_ ties each configured device to its
// row and is used both to refresh handles and to find a device's boot behaviour.
constexpr uint16_t kFloppyIndex = 0;
// IDE slots count from 1 and double as table indexes, with two slots to each HDD_INFO record.
constexpr uint16_t kIdeSlots = 8;

// Writes the priorities in table order as four hex digits each, such as "0001,FFFF", so the
// position in the text is the row index.
std::string PrioritiesText(const std::vector<BBS_TABLE>& table) {
  std::string out;
  for (size_t i = 0; i < table.size(); ++i) {
    if (!out.empty()) out += ",";
    char hex[8];
    snprintf(hex, sizeof hex, "%04X", table[i].BootPriority);
    out += hex;
  }
  return out;
}

// Built here so that its text is moved out by EndBoot, which does not
// unwind the frame that calls it.
BootEnd LegacyBootEnd(int index) {
  return BootEnd{BootEndReason::OsBoot, EfiResetCold, "legacy boot of BBS device " + std::to_string(index)};
}

}  // namespace

// The order matters: devices without an IDE slot get their table indexes in the order they are
// added here.
LegacyBiosConfig BoardLegacyDevices(const BootDevices& devices) {
  LegacyBiosConfig config;
  if (const BootDrive* sata = devices.Find(DriveKind::Sata)) {
    LegacyBbsDeviceConfig d;
    d.Type = BBS_HARDDISK;
    d.Description = "SATA: Velk SATA SSD";
    d.Bus = 0;
    d.Device = 0x11;
    d.IdeSlot = 3;  // port 2: the second channel's master
    // The handle is looked up on each call, so one set later is still seen. The lambda keeps a
    // pointer to the drive, so devices must outlive the config and its copies.
    d.Handle = [sata] { return sata->DiskHandle; };
    config.Devices.push_back(d);
  }
  if (const BootDrive* usb = devices.Find(DriveKind::Usb)) {
    LegacyBbsDeviceConfig d;
    d.Type = BBS_USB;
    d.Description = "USB: Velk USB Stick";
    d.Device = 0x14;
    d.Handle = [usb] { return usb->DiskHandle; };
    config.Devices.push_back(d);
  }
  LegacyBbsDeviceConfig net;
  net.Type = BBS_EMBED_NETWORK;
  net.Description = "Velk PXE Boot Agent";
  net.Device = 0x1C;
  config.Devices.push_back(net);
  return config;
}

LegacyBiosDevice::LegacyBiosDevice(Core& core, Board* board, const LegacyBiosConfig& config)
    : Core_(core), Config_(config), LowMemory_(kLowMemorySize, 0) {
  uint16_t next = kFirstExtraIndex;
  // The fixed rows exist even without a device and are marked as ignored until a device below
  // takes one.
  Table_.assign(kFirstExtraIndex, BBS_TABLE{});
  for (BBS_TABLE& e : Table_) e.BootPriority = BBS_IGNORE_ENTRY;
  Table_[kFloppyIndex].DeviceType = BBS_FLOPPY;
  Hdd_.assign(kHddCount, HDD_INFO{});
  // Fills both 512-byte identify blocks of each record with 0xFF; a block that keeps this pattern
  // has no drive.
  for (HDD_INFO& h : Hdd_) std::memset(reinterpret_cast<uint8_t*>(&h) + offsetof(HDD_INFO, IdentifyDrive), 0xFF, 1024);
  size_t text = 16;  // descriptions from F000:0010 on
  for (const LegacyBbsDeviceConfig& d : Config_.Devices) {
    // A slot from 1 to 8 is the row index itself; other devices are numbered on from
    // kFirstExtraIndex. Two devices with the same slot share a row, and the later one overwrites
    // it.
    uint16_t index = d.IdeSlot >= 1 && d.IdeSlot <= kIdeSlots ? d.IdeSlot : next++;
    // Growing the table can move its rows, so the reference e is taken after this.
    if (index >= Table_.size()) Table_.resize(index + 1, BBS_TABLE{});
    Indexes_.push_back(index);
    BBS_TABLE& e = Table_[index];
    e = BBS_TABLE{};
    // This value is not a rank: ChooseDevice passes the row over until the caller writes a real
    // priority.
    e.BootPriority = BBS_UNPRIORITIZED_ENTRY;
    e.Bus = d.Bus;
    e.Device = d.Device;
    e.Function = d.Function;
    e.DeviceType = d.Type;
    e.AssignedDriveNumber = (uint8_t)(0x80 + index);
    // The extra byte is the terminating zero, which RecordBoot relies on. A description that does
    // not fit leaves segment and offset at 0, which RecordBoot takes as none.
    if (!d.Description.empty() && text + d.Description.size() + 1 <= LowMemory_.size()) {
      std::memcpy(LowMemory_.data() + text, d.Description.c_str(), d.Description.size() + 1);
      e.DescStringSegment = (uint16_t)(kLowMemoryBase >> 4);
      e.DescStringOffset = (uint16_t)text;
      text += d.Description.size() + 1;
    }
    if (d.IdeSlot >= 1 && d.IdeSlot <= kIdeSlots) {
      // Slots 3 and 4 both give record 1; the odd slot uses the first identify block, the even one
      // the second.
      HDD_INFO& h = Hdd_[(d.IdeSlot - 1) / 2];
      // The packed record's identify words are not aligned: byte by byte.
      uint8_t* identify = reinterpret_cast<uint8_t*>(&h) + offsetof(HDD_INFO, IdentifyDrive) +
                          ((d.IdeSlot & 1) != 0 ? 0 : 512);
      // Clearing the 0xFF pattern is what marks the drive as present.
      std::memset(identify, 0, 512);
      identify[2 * 76] = d.Sata ? 0x06 : 0x00;  // word 76: SATA Gen1 and Gen2
      h.Bus = d.Bus;
      h.Device = d.Device;
      h.Function = d.Function;
    }
  }
  // Without a board there is no memory window, but the table and the protocol work as usual.
  if (board != nullptr) {
    board->RegisterMmio(
        kLowMemoryBase, kLowMemorySize,
        [this](uint64_t offset, uint8_t width) {
          uint64_t v = 0;
          // Builds the value with the lowest address in the lowest byte: the text "SA" read with
          // width 2 gives 0x4153. Bytes past the end read as 0, and writes to the window are
          // dropped.
          for (uint8_t i = 0; i < width && offset + i < LowMemory_.size(); ++i)
            v |= (uint64_t)LowMemory_[offset + i] << (8 * i);
          return v;
        },
        [](uint64_t, uint8_t, uint64_t) {});
  }
  auto* unused = reinterpret_cast<EFI_LEGACY_BIOS_UNUSED>(&Unsupported);
  // The entries are positional and must follow the member order of the protocol; the fifth and
  // seventh are the ones implemented.
  Bios_.Proto = {unused, unused, unused, unused, &LegacyBoot, unused, &GetBbsInfo, unused, unused, unused, unused,
                 unused};
  Core_.BootServices()->InstallProtocolInterface(&Handle_, GuidPtr(gEfiLegacyBiosProtocolGuid), EFI_NATIVE_INTERFACE,
                                                 &Bios_.Proto);
}

LegacyBiosDevice::~LegacyBiosDevice() {
  if (Handle_ != nullptr)
    Core_.BootServices()->UninstallProtocolInterface(Handle_, GuidPtr(gEfiLegacyBiosProtocolGuid), &Bios_.Proto);
}

// Splits each device's current handle over two 32-bit fields, low half first: 0x123456789 becomes
// IBV1 0x23456789 and IBV2 0x1. A device without a handle gets 0 in both.
void LegacyBiosDevice::Refresh() {
  for (size_t i = 0; i < Config_.Devices.size(); ++i) {
    EFI_HANDLE h = Config_.Devices[i].Handle ? Config_.Devices[i].Handle() : nullptr;
    uint64_t value = (uint64_t)(uintptr_t)h;
    Table_[Indexes_[i]].IBV1 = (uint32_t)value;
    Table_[Indexes_[i]].IBV2 = (uint32_t)(value >> 32);
  }
}

// The lowest priority value wins, and on a tie the earlier row stays. A null path accepts any
// device type; -1 means that no row qualifies.
int LegacyBiosDevice::ChooseDevice(const BBS_BBS_DEVICE_PATH* path) const {
  int best = -1;
  for (size_t i = 0; i < Table_.size(); ++i) {
    uint16_t p = Table_[i].BootPriority;
    // Values from here up are markers such as "ignore" or "unprioritized", not ranks.
    if (p >= BBS_DO_NOT_BOOT_FROM) continue;
    if (path != nullptr && Table_[i].DeviceType != path->DeviceType) continue;
    if (best < 0 || p < Table_[best].BootPriority) best = (int)i;
  }
  return best;
}

EFI_STATUS EFIAPI LegacyBiosDevice::GetBbsInfo(EFI_LEGACY_BIOS_PROTOCOL* This, UINT16* HddCount, HDD_INFO** HddInfo,
                                               UINT16* BbsCount, BBS_TABLE** BbsTable) {
  LegacyBiosDevice* self = ProtocolBinding<EFI_LEGACY_BIOS_PROTOCOL, LegacyBiosDevice>::From(This);
  if (self == nullptr || HddCount == nullptr || HddInfo == nullptr || BbsCount == nullptr || BbsTable == nullptr)
    return EFI_INVALID_PARAMETER;
  // Handles may have changed since the last call, so they are renewed before the table is handed
  // out. The pointers lead into the device's own storage, which is how the caller's priorities
  // reach LegacyBoot.
  self->Refresh();
  *HddCount = (UINT16)self->Hdd_.size();
  *HddInfo = self->Hdd_.data();
  *BbsCount = (UINT16)self->Table_.size();
  *BbsTable = self->Table_.data();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI LegacyBiosDevice::LegacyBoot(EFI_LEGACY_BIOS_PROTOCOL* This, BBS_BBS_DEVICE_PATH* BootOption,
                                               UINT32, VOID*) {
  LegacyBiosDevice* self = ProtocolBinding<EFI_LEGACY_BIOS_PROTOCOL, LegacyBiosDevice>::From(This);
  if (self == nullptr) return EFI_INVALID_PARAMETER;
  // The boot goes to the first device of the path's type; without one of
  // that type, to the first of any.
  if (BootOption != nullptr && DevicePathNodeLength(&BootOption->Header) < 6) return EFI_INVALID_PARAMETER;
  int chosen = self->ChooseDevice(BootOption);
  if (chosen < 0) chosen = self->ChooseDevice(nullptr);
  // Failed choices are kept too, as -1.
  self->Boots_.push_back(chosen);
  if (chosen < 0) {
    self->Core_.GetRecorder().Event("legacy_boot", {{"index", "-1"}, {"priorities", PrioritiesText(self->Table_)}});
    return EFI_NOT_FOUND;
  }
  // Recorded before the outcomes below, so a boot that returns an error leaves its event as well.
  self->RecordBoot(chosen);
  // A device set to BootReturns acts like one whose boot code gives control back, and this takes
  // precedence over BootResult_.
  for (size_t i = 0; i < self->Config_.Devices.size(); ++i) {
    if (self->Indexes_[i] == chosen && self->Config_.Devices[i].BootReturns) return EFI_DEVICE_ERROR;
  }
  if (self->BootResult_ != EFI_SUCCESS) return self->BootResult_;
  // Control does not come back from here, so no return value follows. A local that owns memory
  // would not be destroyed if it were still alive at this point.
  self->Core_.EndBoot(LegacyBootEnd(chosen));
}

void LegacyBiosDevice::RecordBoot(int chosen) {
  const BBS_TABLE& e = Table_[chosen];
  std::string description;
  if (e.DescStringSegment != 0 || e.DescStringOffset != 0) {
    // Turns segment and offset into an index into low memory: F000:0010 is 0xF0010, which gives
    // 16. An address below the base wraps to a huge number, so the one size check rejects both
    // sides.
    uint64_t at = (uint64_t)e.DescStringSegment * 16 + e.DescStringOffset - kLowMemoryBase;
    if (at < LowMemory_.size()) description = (const char*)LowMemory_.data() + at;
  }
  Core_.GetRecorder().Event("legacy_boot", {{"index", std::to_string(chosen)},
                                            {"type", std::to_string(e.DeviceType)},
                                            {"description", description},
                                            {"priorities", PrioritiesText(Table_)}});
}

EFI_STATUS EFIAPI LegacyBiosDevice::Unsupported() { return EFI_UNSUPPORTED; }

}  // namespace emu
