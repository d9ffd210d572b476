// EFI_DISK_INFO_PROTOCOL: raw identification data of a disk (ATA IDENTIFY,
// SCSI INQUIRY, NVMe Identify) tagged with the kind of interface it sits on.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gEfiDiskInfoProtocolGuid = {
    0xD432A67F, 0x14DC, 0x484B, {0xB3, 0xBB, 0x3F, 0x02, 0x91, 0x84, 0x93, 0x27}};

// Values of EFI_DISK_INFO_PROTOCOL.Interface.
inline constexpr EFI_GUID gEfiDiskInfoIdeInterfaceGuid = {
    0x5E948FE3, 0x26D3, 0x42B5, {0xAF, 0x17, 0x61, 0x02, 0x87, 0x18, 0x8D, 0xEC}};
inline constexpr EFI_GUID gEfiDiskInfoScsiInterfaceGuid = {
    0x08F74BAA, 0xEA36, 0x41D9, {0x95, 0x21, 0x21, 0xA7, 0x0F, 0x87, 0x80, 0xBC}};
inline constexpr EFI_GUID gEfiDiskInfoUsbInterfaceGuid = {
    0xCB871572, 0xC11A, 0x47B5, {0xB4, 0x92, 0x67, 0x5E, 0xAF, 0xA7, 0x77, 0x27}};
inline constexpr EFI_GUID gEfiDiskInfoAhciInterfaceGuid = {
    0x9E498932, 0x4ABC, 0x45AF, {0xA3, 0x4D, 0x02, 0x47, 0x78, 0x7B, 0xE7, 0xC4}};
inline constexpr EFI_GUID gEfiDiskInfoNvmeInterfaceGuid = {
    0x3AB14680, 0x5D3F, 0x4A4D, {0xBC, 0xDC, 0xCC, 0x38, 0x00, 0x18, 0xC7, 0xF7}};

struct EFI_DISK_INFO_PROTOCOL;

// @retval EFI_SUCCESS           the data was returned
// @retval EFI_NOT_FOUND         the device does not support this data class
// @retval EFI_DEVICE_ERROR      the data could not be read
// @retval EFI_BUFFER_TOO_SMALL  *Size was too small; it now holds the size needed
typedef EFI_STATUS(EFIAPI* EFI_DISK_INFO_INQUIRY)(IN EFI_DISK_INFO_PROTOCOL* This, IN OUT VOID* InquiryData,
                                                  IN OUT UINT32* InquiryDataSize);
typedef EFI_STATUS(EFIAPI* EFI_DISK_INFO_IDENTIFY)(IN EFI_DISK_INFO_PROTOCOL* This, IN OUT VOID* IdentifyData,
                                                   IN OUT UINT32* IdentifyDataSize);
typedef EFI_STATUS(EFIAPI* EFI_DISK_INFO_SENSE_DATA)(IN EFI_DISK_INFO_PROTOCOL* This, IN OUT VOID* SenseData,
                                                     IN OUT UINT32* SenseDataSize, OUT UINT8* SenseDataNumber);
// @retval EFI_SUCCESS      channel and device were returned
// @retval EFI_UNSUPPORTED  the device is not on an IDE-style interface
typedef EFI_STATUS(EFIAPI* EFI_DISK_INFO_WHICH_IDE)(IN EFI_DISK_INFO_PROTOCOL* This, OUT UINT32* IdeChannel,
                                                    OUT UINT32* IdeDevice);

struct EFI_DISK_INFO_PROTOCOL {
  EFI_GUID Interface;
  EFI_DISK_INFO_INQUIRY Inquiry;
  EFI_DISK_INFO_IDENTIFY Identify;
  EFI_DISK_INFO_SENSE_DATA SenseData;
  EFI_DISK_INFO_WHICH_IDE WhichIde;
};

static_assert(offsetof(EFI_DISK_INFO_PROTOCOL, Inquiry) == 16, "disk info order");
static_assert(sizeof(EFI_DISK_INFO_PROTOCOL) == 48, "disk info size");
