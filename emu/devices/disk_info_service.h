// DiskInfoService: EFI_DISK_INFO_PROTOCOL of a simulated drive: the
// interface GUID (NVMe, AHCI) and the drive's identify data, an NVMe
// Identify Controller page or an ATA IDENTIFY DEVICE block with the model,
// the serial number and the capacity.
#pragma once

#include <string>
#include <vector>

#include "emu/console/protocol_binding.h"
#include "emu/devices/drive_config.h"
#include "uefi/protocol/disk_info.h"

namespace emu {

struct DriveIdentity {
  std::string Model;
  std::string Serial;
  std::string Firmware;
  UINT64 Blocks = 0;  // 512-byte blocks
  UINT32 AhciPort = 0;
  bool Packet = false;  // an ATAPI device: IDENTIFY PACKET DEVICE data
};

// The identify data as the drive returns it (4096 bytes NVMe, 512 ATA).
std::vector<uint8_t> BuildIdentifyData(DriveKind kind, const DriveIdentity& id);

class DiskInfoService {
 public:
  DiskInfoService(DriveKind kind, const DriveIdentity& id);
  DiskInfoService(const DiskInfoService&) = delete;
  DiskInfoService& operator=(const DiskInfoService&) = delete;

  EFI_DISK_INFO_PROTOCOL* Protocol() { return &Info_.Proto; }

  /// @retval EFI_NOT_FOUND          neither drive answers SCSI INQUIRY
  static EFI_STATUS EFIAPI Inquiry(EFI_DISK_INFO_PROTOCOL* This, VOID* InquiryData, UINT32* InquiryDataSize);
  /// @retval EFI_SUCCESS            the identify data was copied
  /// @retval EFI_BUFFER_TOO_SMALL   *IdentifyDataSize now holds the size needed
  /// @retval EFI_INVALID_PARAMETER  a NULL argument, or This is foreign
  static EFI_STATUS EFIAPI Identify(EFI_DISK_INFO_PROTOCOL* This, VOID* IdentifyData, UINT32* IdentifyDataSize);
  /// @retval EFI_NOT_FOUND          no sense data is kept
  static EFI_STATUS EFIAPI SenseData(EFI_DISK_INFO_PROTOCOL* This, VOID* SenseData, UINT32* SenseDataSize,
                                     UINT8* SenseDataNumber);
  /// @retval EFI_SUCCESS            AHCI: the port and port-multiplier port 0; NVMe: the
  ///                                controller's only port 0 and namespace 1 as device 0
  /// @retval EFI_UNSUPPORTED        USB
  static EFI_STATUS EFIAPI WhichIde(EFI_DISK_INFO_PROTOCOL* This, UINT32* IdeChannel, UINT32* IdeDevice);

 private:
  ProtocolBinding<EFI_DISK_INFO_PROTOCOL, DiskInfoService> Info_{this};
  DriveKind Kind_;
  DriveIdentity Id_;
  std::vector<uint8_t> Identify_;
};

}  // namespace emu
