// EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL: raw NVMe admin and I/O commands to the
// namespaces of one controller, with the command and completion records.
#pragma once

#include "uefi/uefi_base.h"
#include "uefi/protocol/device_path.h"

inline constexpr EFI_GUID gEfiNvmExpressPassThruProtocolGuid = {
    0x52C78312, 0x8EDC, 0x4233, {0x98, 0xF2, 0x1A, 0x1A, 0xA5, 0xE3, 0x88, 0xA5}};

// Mode attributes.
constexpr UINT32 EFI_NVM_EXPRESS_PASS_THRU_ATTRIBUTES_PHYSICAL = 0x0001;
constexpr UINT32 EFI_NVM_EXPRESS_PASS_THRU_ATTRIBUTES_LOGICAL = 0x0002;
constexpr UINT32 EFI_NVM_EXPRESS_PASS_THRU_ATTRIBUTES_NONBLOCKIO = 0x0004;
constexpr UINT32 EFI_NVM_EXPRESS_PASS_THRU_ATTRIBUTES_CMD_SET_NVM = 0x0008;

// Which command dwords the packet's command carries.
constexpr UINT8 CDW2_VALID = 0x01;
constexpr UINT8 CDW3_VALID = 0x02;
constexpr UINT8 CDW10_VALID = 0x04;
constexpr UINT8 CDW11_VALID = 0x08;
constexpr UINT8 CDW12_VALID = 0x10;
constexpr UINT8 CDW13_VALID = 0x20;
constexpr UINT8 CDW14_VALID = 0x40;
constexpr UINT8 CDW15_VALID = 0x80;

constexpr UINT8 NVME_ADMIN_QUEUE = 0x00;
constexpr UINT8 NVME_IO_QUEUE = 0x01;

struct EFI_NVM_EXPRESS_PASS_THRU_MODE {
  UINT32 Attributes;
  UINT32 IoAlign;
  UINT32 NvmeVersion;
};

struct NVME_CDW0 {
  UINT32 OpCode : 8;
  UINT32 FusedOperation : 2;
  UINT32 Reserved : 22;
};

struct EFI_NVM_EXPRESS_COMMAND {
  NVME_CDW0 Cdw0;
  UINT8 Flags;
  UINT32 Nsid;
  UINT32 Cdw2;
  UINT32 Cdw3;
  UINT32 Cdw10;
  UINT32 Cdw11;
  UINT32 Cdw12;
  UINT32 Cdw13;
  UINT32 Cdw14;
  UINT32 Cdw15;
};

struct EFI_NVM_EXPRESS_COMPLETION {
  UINT32 DW0;
  UINT32 DW1;
  UINT32 DW2;
  UINT32 DW3;
};

struct EFI_NVM_EXPRESS_PASS_THRU_COMMAND_PACKET {
  UINT64 CommandTimeout;  // 100 ns units, 0: wait forever
  VOID* TransferBuffer;
  UINT32 TransferLength;
  VOID* MetadataBuffer;
  UINT32 MetadataLength;
  UINT8 QueueType;
  EFI_NVM_EXPRESS_COMMAND* NvmeCmd;
  EFI_NVM_EXPRESS_COMPLETION* NvmeCompletion;
};

struct EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL;

// @retval EFI_SUCCESS            the command ran; the completion is filled
// @retval EFI_BAD_BUFFER_SIZE    the transfer length is not supported
// @retval EFI_NOT_READY          the command could not be queued now
// @retval EFI_DEVICE_ERROR       the controller reported an error
// @retval EFI_INVALID_PARAMETER  NamespaceId or the packet is not valid
// @retval EFI_UNSUPPORTED        the command is not supported
// @retval EFI_TIMEOUT            the command did not finish in time
typedef EFI_STATUS(EFIAPI* EFI_NVM_EXPRESS_PASS_THRU_PASSTHRU)(
    IN EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL* This, IN UINT32 NamespaceId,
    IN OUT EFI_NVM_EXPRESS_PASS_THRU_COMMAND_PACKET* Packet, IN EFI_EVENT Event OPTIONAL);
// Start with *NamespaceId = 0xFFFFFFFF.
// @retval EFI_SUCCESS            *NamespaceId is the next namespace
// @retval EFI_NOT_FOUND          no more namespaces
// @retval EFI_INVALID_PARAMETER  *NamespaceId was not from a previous call
typedef EFI_STATUS(EFIAPI* EFI_NVM_EXPRESS_PASS_THRU_GET_NEXT_NAMESPACE)(IN EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL* This,
                                                                         IN OUT UINT32* NamespaceId);
// @retval EFI_SUCCESS            *DevicePath is a new pool-allocated node
// @retval EFI_NOT_FOUND          no such namespace
// @retval EFI_INVALID_PARAMETER  DevicePath is NULL
// @retval EFI_OUT_OF_RESOURCES   the node could not be allocated
typedef EFI_STATUS(EFIAPI* EFI_NVM_EXPRESS_PASS_THRU_BUILD_DEVICE_PATH)(IN EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL* This,
                                                                        IN UINT32 NamespaceId,
                                                                        OUT EFI_DEVICE_PATH_PROTOCOL** DevicePath);
// @retval EFI_SUCCESS            *NamespaceId names the node's namespace
// @retval EFI_UNSUPPORTED        the node is not an NVMe namespace node
// @retval EFI_NOT_FOUND          no such namespace
// @retval EFI_INVALID_PARAMETER  a pointer is NULL
typedef EFI_STATUS(EFIAPI* EFI_NVM_EXPRESS_PASS_THRU_GET_NAMESPACE)(IN EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL* This,
                                                                    IN EFI_DEVICE_PATH_PROTOCOL* DevicePath,
                                                                    OUT UINT32* NamespaceId);

struct EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL {
  EFI_NVM_EXPRESS_PASS_THRU_MODE* Mode;
  EFI_NVM_EXPRESS_PASS_THRU_PASSTHRU PassThru;
  EFI_NVM_EXPRESS_PASS_THRU_GET_NEXT_NAMESPACE GetNextNamespace;
  EFI_NVM_EXPRESS_PASS_THRU_BUILD_DEVICE_PATH BuildDevicePath;
  EFI_NVM_EXPRESS_PASS_THRU_GET_NAMESPACE GetNamespace;
};

static_assert(sizeof(EFI_NVM_EXPRESS_COMMAND) == 44, "nvme command size");
static_assert(offsetof(EFI_NVM_EXPRESS_PASS_THRU_COMMAND_PACKET, QueueType) == 36, "nvme packet layout");
static_assert(sizeof(EFI_NVM_EXPRESS_PASS_THRU_COMMAND_PACKET) == 56, "nvme packet size");
static_assert(sizeof(EFI_NVM_EXPRESS_PASS_THRU_PROTOCOL) == 40, "nvme pass thru size");
