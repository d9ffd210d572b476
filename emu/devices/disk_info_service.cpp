// Disk Info of the simulated drives: see disk_info_service.h.
#include "emu/devices/disk_info_service.h"

#include <cstring>

#include "emu/core/core.h"

namespace emu {

namespace {

// Space-padded ASCII, as NVMe keeps its strings.
void PutPadded(std::vector<uint8_t>* out, size_t at, size_t width, const std::string& s) {
  // A string longer than the field is cut at width and gets no terminator; the caller must make
  // sure at + width lies inside the buffer.
  for (size_t i = 0; i < width; ++i) (*out)[at + i] = i < s.size() ? (uint8_t)s[i] : ' ';
}

// ATA strings: space-padded, the two bytes of every word swapped.
void PutAtaString(std::vector<uint8_t>* out, size_t word, size_t words, const std::string& s) {
  for (size_t i = 0; i < words * 2; ++i) {
    // The i ^ 1 below swaps each pair: for "AB" at word 10, 'A' goes to byte 21 and 'B' to byte
    // 20. An odd length still works, because the padding space is swapped too.
    uint8_t c = i < s.size() ? (uint8_t)s[i] : ' ';
    (*out)[word * 2 + (i ^ 1)] = c;
  }
}

// Stores the low byte first whatever the host's byte order: 0x0040 becomes 40 00.
void PutWord(std::vector<uint8_t>* out, size_t word, uint16_t v) {
  (*out)[word * 2] = (uint8_t)v;
  (*out)[word * 2 + 1] = (uint8_t)(v >> 8);
}

}  // namespace

// Bytes not written here stay zero. Packet matters only for kinds other than NVMe, and a USB drive
// gets the ATA block as well.
std::vector<uint8_t> BuildIdentifyData(DriveKind kind, const DriveIdentity& id) {
  if (kind == DriveKind::Nvme) {
    std::vector<uint8_t> page(4096, 0);
    PutWord(&page, 0, 0x1F5E);  // PCI vendor id of the controller (the board's)
    PutWord(&page, 1, 0x1F5E);  // subsystem vendor id
    PutPadded(&page, 4, 20, id.Serial);
    PutPadded(&page, 24, 40, id.Model);
    PutPadded(&page, 64, 8, id.Firmware);
    page[516] = 1;  // NN: one namespace
    // TNVMCAP: the capacity in bytes (128 bits, little endian).
    const UINT64 bytes = id.Blocks * 512;
    // A 64-bit count fills only the low half of the field; bytes 288 to 295 stay zero. 131072
    // blocks are 0x4000000 bytes, so page[283] becomes 4.
    for (int i = 0; i < 8; ++i) page[280 + i] = (uint8_t)(bytes >> (8 * i));
    return page;
  }
  std::vector<uint8_t> block(512, 0);
  if (id.Packet) {
    // IDENTIFY PACKET DEVICE: a removable CD/DVD device, 12-byte packets.
    PutWord(&block, 0, 0x85C0);
    PutAtaString(&block, 10, 10, id.Serial);
    PutAtaString(&block, 23, 4, id.Firmware);
    PutAtaString(&block, 27, 20, id.Model);
    PutWord(&block, 49, 0x0200);
    return block;
  }
  PutWord(&block, 0, 0x0040);  // fixed device
  PutAtaString(&block, 10, 10, id.Serial);
  PutAtaString(&block, 23, 4, id.Firmware);
  PutAtaString(&block, 27, 20, id.Model);
  PutWord(&block, 49, 0x0200);  // LBA supported
  // Words 60 and 61 hold a 28-bit count, so larger drives are clamped and give their full size in
  // words 100 to 103. 0x12345678 blocks yield 0xFFFF and 0x0FFF here, but 0x5678 and 0x1234 there.
  UINT64 lba28 = id.Blocks > 0x0FFFFFFF ? 0x0FFFFFFF : id.Blocks;
  PutWord(&block, 60, (uint16_t)lba28);
  PutWord(&block, 61, (uint16_t)(lba28 >> 16));
  // Bit 10 reports the feature as supported and bit 14 marks the word as valid; word 86 repeats
  // bit 10 as enabled.
  PutWord(&block, 83, 0x4400);  // 48-bit addressing
  PutWord(&block, 86, 0x0400);
  for (int i = 0; i < 4; ++i) PutWord(&block, 100 + i, (uint16_t)(id.Blocks >> (16 * i)));
  return block;
}

DiskInfoService::DiskInfoService(DriveKind kind, const DriveIdentity& id)
    : Kind_(kind), Id_(id), Identify_(BuildIdentifyData(kind, id)) {
  // The GUID tells the caller how to interpret the identify data; a packet device on SATA also
  // gets the AHCI one.
  Info_.Proto.Interface = kind == DriveKind::Nvme ? gEfiDiskInfoNvmeInterfaceGuid
                          : kind == DriveKind::Usb ? gEfiDiskInfoUsbInterfaceGuid
                                                   : gEfiDiskInfoAhciInterfaceGuid;
  Info_.Proto.Inquiry = Inquiry;
  Info_.Proto.Identify = Identify;
  Info_.Proto.SenseData = SenseData;
  Info_.Proto.WhichIde = WhichIde;
}

EFI_STATUS EFIAPI DiskInfoService::Inquiry(EFI_DISK_INFO_PROTOCOL* This, VOID* InquiryData, UINT32* InquiryDataSize) {
  CurrentCore().Tick();
  return decltype(Info_)::From(This) ? EFI_NOT_FOUND : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI DiskInfoService::Identify(EFI_DISK_INFO_PROTOCOL* This, VOID* IdentifyData,
                                            UINT32* IdentifyDataSize) {
  CurrentCore().Tick();
  DiskInfoService* self = decltype(Info_)::From(This);
  if (!self || !IdentifyDataSize) return EFI_INVALID_PARAMETER;
  UINT32 size = (UINT32)self->Identify_.size();
  // Tested before the buffer pointer, so a caller may pass size 0 with a null buffer to learn the
  // size, then call again.
  if (*IdentifyDataSize < size) {
    *IdentifyDataSize = size;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (!IdentifyData) return EFI_INVALID_PARAMETER;
  memcpy(IdentifyData, self->Identify_.data(), size);
  *IdentifyDataSize = size;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DiskInfoService::SenseData(EFI_DISK_INFO_PROTOCOL* This, VOID* SenseData, UINT32* SenseDataSize,
                                             UINT8* SenseDataNumber) {
  CurrentCore().Tick();
  return decltype(Info_)::From(This) ? EFI_NOT_FOUND : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI DiskInfoService::WhichIde(EFI_DISK_INFO_PROTOCOL* This, UINT32* IdeChannel, UINT32* IdeDevice) {
  CurrentCore().Tick();
  DiskInfoService* self = decltype(Info_)::From(This);
  if (!self || !IdeChannel || !IdeDevice) return EFI_INVALID_PARAMETER;
  // Null arguments are rejected first, even for USB; this return leaves both outputs untouched.
  if (self->Kind_ == DriveKind::Usb) return EFI_UNSUPPORTED;
  *IdeChannel = self->Kind_ == DriveKind::Sata ? self->Id_.AhciPort : 0;
  *IdeDevice = 0;
  return EFI_SUCCESS;
}

}  // namespace emu
