// EFI_ATA_PASS_THRU_PROTOCOL: raw ATA commands to the devices behind an
// ATA/AHCI controller (IDENTIFY DEVICE, SMART, security), with the command
// and status blocks (byte-packed register images).
#pragma once

#include "uefi/uefi_base.h"
#include "uefi/protocol/device_path.h"

inline constexpr EFI_GUID gEfiAtaPassThruProtocolGuid = {
    0x1D3DE7F0, 0x0807, 0x424F, {0xAA, 0x69, 0x11, 0xA5, 0x4E, 0x19, 0xA4, 0x6F}};

// Mode attributes.
constexpr UINT32 EFI_ATA_PASS_THRU_ATTRIBUTES_PHYSICAL = 0x0001;
constexpr UINT32 EFI_ATA_PASS_THRU_ATTRIBUTES_LOGICAL = 0x0002;
constexpr UINT32 EFI_ATA_PASS_THRU_ATTRIBUTES_NONBLOCKIO = 0x0004;

// Packet protocols.
typedef UINT8 EFI_ATA_PASS_THRU_CMD_PROTOCOL;
constexpr UINT8 EFI_ATA_PASS_THRU_PROTOCOL_ATA_HARDWARE_RESET = 0x00;
constexpr UINT8 EFI_ATA_PASS_THRU_PROTOCOL_ATA_SOFTWARE_RESET = 0x01;
constexpr UINT8 EFI_ATA_PASS_THRU_PROTOCOL_ATA_NON_DATA = 0x02;
constexpr UINT8 EFI_ATA_PASS_THRU_PROTOCOL_PIO_DATA_IN = 0x04;
constexpr UINT8 EFI_ATA_PASS_THRU_PROTOCOL_PIO_DATA_OUT = 0x05;
constexpr UINT8 EFI_ATA_PASS_THRU_PROTOCOL_DMA = 0x06;
constexpr UINT8 EFI_ATA_PASS_THRU_PROTOCOL_DMA_QUEUED = 0x07;
constexpr UINT8 EFI_ATA_PASS_THRU_PROTOCOL_DEVICE_DIAGNOSTIC = 0x08;
constexpr UINT8 EFI_ATA_PASS_THRU_PROTOCOL_DEVICE_RESET = 0x09;
constexpr UINT8 EFI_ATA_PASS_THRU_PROTOCOL_UDMA_DATA_IN = 0x0A;
constexpr UINT8 EFI_ATA_PASS_THRU_PROTOCOL_UDMA_DATA_OUT = 0x0B;
constexpr UINT8 EFI_ATA_PASS_THRU_PROTOCOL_FPDMA = 0x0C;
constexpr UINT8 EFI_ATA_PASS_THRU_PROTOCOL_RETURN_RESPONSE = 0xFF;

// Packet length encodings.
typedef UINT8 EFI_ATA_PASS_THRU_LENGTH;
constexpr UINT8 EFI_ATA_PASS_THRU_LENGTH_BYTES = 0x80;
constexpr UINT8 EFI_ATA_PASS_THRU_LENGTH_MASK = 0x70;
constexpr UINT8 EFI_ATA_PASS_THRU_LENGTH_NO_DATA_TRANSFER = 0x00;
constexpr UINT8 EFI_ATA_PASS_THRU_LENGTH_FEATURES = 0x10;
constexpr UINT8 EFI_ATA_PASS_THRU_LENGTH_SECTOR_COUNT = 0x20;
constexpr UINT8 EFI_ATA_PASS_THRU_LENGTH_TPSIU = 0x30;
constexpr UINT8 EFI_ATA_PASS_THRU_LENGTH_COUNT = 0x0F;

struct EFI_ATA_PASS_THRU_MODE {
  UINT32 Attributes;
  UINT32 IoAlign;
};

#pragma pack(push, 1)
struct EFI_ATA_STATUS_BLOCK {
  UINT8 Reserved1[2];
  UINT8 AtaStatus;
  UINT8 AtaError;
  UINT8 AtaSectorNumber;
  UINT8 AtaCylinderLow;
  UINT8 AtaCylinderHigh;
  UINT8 AtaDeviceHead;
  UINT8 AtaSectorNumberExp;
  UINT8 AtaCylinderLowExp;
  UINT8 AtaCylinderHighExp;
  UINT8 Reserved2;
  UINT8 AtaSectorCount;
  UINT8 AtaSectorCountExp;
  UINT8 Reserved3[6];
};

struct EFI_ATA_COMMAND_BLOCK {
  UINT8 Reserved1[2];
  UINT8 AtaCommand;
  UINT8 AtaFeatures;
  UINT8 AtaSectorNumber;
  UINT8 AtaCylinderLow;
  UINT8 AtaCylinderHigh;
  UINT8 AtaDeviceHead;
  UINT8 AtaSectorNumberExp;
  UINT8 AtaCylinderLowExp;
  UINT8 AtaCylinderHighExp;
  UINT8 AtaFeaturesExp;
  UINT8 AtaSectorCount;
  UINT8 AtaSectorCountExp;
  UINT8 Reserved2[6];
};
#pragma pack(pop)

struct EFI_ATA_PASS_THRU_COMMAND_PACKET {
  EFI_ATA_STATUS_BLOCK* Asb;
  EFI_ATA_COMMAND_BLOCK* Acb;
  UINT64 Timeout;  // 100 ns units, 0: wait forever
  VOID* InDataBuffer;
  VOID* OutDataBuffer;
  UINT32 InTransferLength;
  UINT32 OutTransferLength;
  EFI_ATA_PASS_THRU_CMD_PROTOCOL Protocol;
  EFI_ATA_PASS_THRU_LENGTH Length;
};

struct EFI_ATA_PASS_THRU_PROTOCOL;

// @retval EFI_SUCCESS            the command ran; Asb holds the device registers
// @retval EFI_BAD_BUFFER_SIZE    the transfer length is not supported
// @retval EFI_NOT_READY          the command could not be queued now
// @retval EFI_DEVICE_ERROR       the device reported an error (see Asb)
// @retval EFI_INVALID_PARAMETER  Port, PortMultiplierPort or the packet is not valid
// @retval EFI_UNSUPPORTED        the command is not supported
// @retval EFI_TIMEOUT            the command did not finish in time
typedef EFI_STATUS(EFIAPI* EFI_ATA_PASS_THRU_PASSTHRU)(IN EFI_ATA_PASS_THRU_PROTOCOL* This, IN UINT16 Port,
                                                       IN UINT16 PortMultiplierPort,
                                                       IN OUT EFI_ATA_PASS_THRU_COMMAND_PACKET* Packet,
                                                       IN EFI_EVENT Event OPTIONAL);
// Start with *Port = 0xFFFF.
// @retval EFI_SUCCESS            *Port is the next port
// @retval EFI_NOT_FOUND          no more ports
// @retval EFI_INVALID_PARAMETER  *Port was not from a previous call
typedef EFI_STATUS(EFIAPI* EFI_ATA_PASS_THRU_GET_NEXT_PORT)(IN EFI_ATA_PASS_THRU_PROTOCOL* This,
                                                            IN OUT UINT16* Port);
// Start with *PortMultiplierPort = 0xFFFF.
typedef EFI_STATUS(EFIAPI* EFI_ATA_PASS_THRU_GET_NEXT_DEVICE)(IN EFI_ATA_PASS_THRU_PROTOCOL* This, IN UINT16 Port,
                                                              IN OUT UINT16* PortMultiplierPort);
// @retval EFI_SUCCESS           *DevicePath is a new pool-allocated node
// @retval EFI_NOT_FOUND         no such device
// @retval EFI_OUT_OF_RESOURCES  the node could not be allocated
typedef EFI_STATUS(EFIAPI* EFI_ATA_PASS_THRU_BUILD_DEVICE_PATH)(IN EFI_ATA_PASS_THRU_PROTOCOL* This, IN UINT16 Port,
                                                                IN UINT16 PortMultiplierPort,
                                                                OUT EFI_DEVICE_PATH_PROTOCOL** DevicePath);
// @retval EFI_SUCCESS      *Port and *PortMultiplierPort name the node's device
// @retval EFI_UNSUPPORTED  the node is not an ATA/SATA node
// @retval EFI_NOT_FOUND    no such device
typedef EFI_STATUS(EFIAPI* EFI_ATA_PASS_THRU_GET_DEVICE)(IN EFI_ATA_PASS_THRU_PROTOCOL* This,
                                                         IN EFI_DEVICE_PATH_PROTOCOL* DevicePath, OUT UINT16* Port,
                                                         OUT UINT16* PortMultiplierPort);
// @retval EFI_SUCCESS       the port or device was reset
// @retval EFI_UNSUPPORTED   the controller cannot reset it
// @retval EFI_DEVICE_ERROR  the reset failed
// @retval EFI_TIMEOUT       the reset did not finish in time
typedef EFI_STATUS(EFIAPI* EFI_ATA_PASS_THRU_RESET_PORT)(IN EFI_ATA_PASS_THRU_PROTOCOL* This, IN UINT16 Port);
typedef EFI_STATUS(EFIAPI* EFI_ATA_PASS_THRU_RESET_DEVICE)(IN EFI_ATA_PASS_THRU_PROTOCOL* This, IN UINT16 Port,
                                                           IN UINT16 PortMultiplierPort);

struct EFI_ATA_PASS_THRU_PROTOCOL {
  EFI_ATA_PASS_THRU_MODE* Mode;
  EFI_ATA_PASS_THRU_PASSTHRU PassThru;
  EFI_ATA_PASS_THRU_GET_NEXT_PORT GetNextPort;
  EFI_ATA_PASS_THRU_GET_NEXT_DEVICE GetNextDevice;
  EFI_ATA_PASS_THRU_BUILD_DEVICE_PATH BuildDevicePath;
  EFI_ATA_PASS_THRU_GET_DEVICE GetDevice;
  EFI_ATA_PASS_THRU_RESET_PORT ResetPort;
  EFI_ATA_PASS_THRU_RESET_DEVICE ResetDevice;
};

static_assert(sizeof(EFI_ATA_STATUS_BLOCK) == 20, "ATA status block is 20 bytes");
static_assert(sizeof(EFI_ATA_COMMAND_BLOCK) == 20, "ATA command block is 20 bytes");
static_assert(offsetof(EFI_ATA_PASS_THRU_COMMAND_PACKET, Protocol) == 48, "ATA packet layout");
static_assert(sizeof(EFI_ATA_PASS_THRU_COMMAND_PACKET) == 56, "ATA packet size");
static_assert(sizeof(EFI_ATA_PASS_THRU_PROTOCOL) == 64, "ATA pass thru size");
