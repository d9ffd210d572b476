// EFI_DEVICE_PATH_PROTOCOL: the node header and the node records the
// platform and the driver build or parse. Nodes are packed, unaligned.
#pragma once

#include "uefi/uefi_base.h"

// Lays out device paths as byte-packed nodes placed one after another in memory, and supplies the
// helpers that walk them. Type and SubType in the common header tell a reader which record to cast
// a node to, and Length tells where the next one starts. A walk tests IsDevicePathEnd first, reads
// the node, then steps with NextDevicePathNode. Code that builds a node sets its length through
// SetDevicePathNodeLength.
inline constexpr EFI_GUID gEfiDevicePathProtocolGuid = {
    0x09576E91, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

#pragma pack(push, 1)

struct EFI_DEVICE_PATH_PROTOCOL {
  UINT8 Type;
  UINT8 SubType;
  // Size of the whole node, these four header bytes included, low byte first. Two bytes instead of
  // a UINT16 let it be read at any address.
  UINT8 Length[2];
};

// Node types.
constexpr UINT8 HARDWARE_DEVICE_PATH = 0x01;
constexpr UINT8 ACPI_DEVICE_PATH = 0x02;
constexpr UINT8 MESSAGING_DEVICE_PATH = 0x03;
constexpr UINT8 MEDIA_DEVICE_PATH = 0x04;
constexpr UINT8 BBS_DEVICE_PATH = 0x05;
constexpr UINT8 END_DEVICE_PATH_TYPE = 0x7F;

constexpr UINT8 END_ENTIRE_DEVICE_PATH_SUBTYPE = 0xFF;
constexpr UINT8 END_INSTANCE_DEVICE_PATH_SUBTYPE = 0x01;

// Hardware sub-types.
constexpr UINT8 HW_PCI_DP = 0x01;
constexpr UINT8 HW_MEMMAP_DP = 0x03;
constexpr UINT8 HW_VENDOR_DP = 0x04;
constexpr UINT8 HW_CONTROLLER_DP = 0x05;

// ACPI sub-types.
constexpr UINT8 ACPI_DP = 0x01;
constexpr UINT8 ACPI_EXTENDED_DP = 0x02;
constexpr UINT8 ACPI_ADR_DP = 0x03;

// Messaging sub-types.
constexpr UINT8 MSG_ATAPI_DP = 0x01;
constexpr UINT8 MSG_SCSI_DP = 0x02;
constexpr UINT8 MSG_USB_DP = 0x05;
constexpr UINT8 MSG_USB_CLASS_DP = 0x0F;
constexpr UINT8 MSG_MAC_ADDR_DP = 0x0B;
constexpr UINT8 MSG_IPv4_DP = 0x0C;
constexpr UINT8 MSG_VENDOR_DP = 0x0A;
constexpr UINT8 MSG_SATA_DP = 0x12;
constexpr UINT8 MSG_NVME_NAMESPACE_DP = 0x17;
constexpr UINT8 MSG_URI_DP = 0x18;

// Media sub-types.
constexpr UINT8 MEDIA_HARDDRIVE_DP = 0x01;
constexpr UINT8 MEDIA_CDROM_DP = 0x02;
constexpr UINT8 MEDIA_VENDOR_DP = 0x03;
constexpr UINT8 MEDIA_FILEPATH_DP = 0x04;
constexpr UINT8 MEDIA_PROTOCOL_DP = 0x05;
constexpr UINT8 MEDIA_PIWG_FW_FILE_DP = 0x06;
constexpr UINT8 MEDIA_PIWG_FW_VOL_DP = 0x07;
constexpr UINT8 MEDIA_RELATIVE_OFFSET_RANGE_DP = 0x08;

// BBS sub-types.
constexpr UINT8 BBS_BBS_DP = 0x01;

// Function comes before Device, the reverse of the usual device.function notation, so positional
// initializers must follow this order.
struct PCI_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 Function;
  UINT8 Device;
};

struct MEMMAP_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 MemoryType;
  EFI_PHYSICAL_ADDRESS StartingAddress;
  EFI_PHYSICAL_ADDRESS EndingAddress;
};

struct VENDOR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
};

struct CONTROLLER_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 ControllerNumber;
};

struct ACPI_HID_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 HID;
  UINT32 UID;
};

struct ACPI_ADR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 ADR;
};

// EISA id of a PNP device as ACPI_HID_DEVICE_PATH.HID holds it.
constexpr UINT32 EISA_PNP_ID(UINT32 id) { return (id << 16) | 0x41D0; }

struct USB_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 ParentPortNumber;
  UINT8 InterfaceNumber;
};

struct USB_CLASS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 VendorId;
  UINT16 ProductId;
  UINT8 DeviceClass;
  UINT8 DeviceSubClass;
  UINT8 DeviceProtocol;
};

struct SATA_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 HBAPortNumber;
  UINT16 PortMultiplierPortNumber;
  UINT16 Lun;
};

struct NVME_NAMESPACE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 NamespaceId;
  UINT64 NamespaceUuid;
};

struct MAC_ADDR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT8 MacAddress[32];
  UINT8 IfType;
};

struct HARDDRIVE_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 PartitionNumber;
  UINT64 PartitionStart;
  UINT64 PartitionSize;
  // SignatureType tells how to interpret these 16 bytes; check it before comparing signatures.
  UINT8 Signature[16];
  UINT8 MBRType;
  UINT8 SignatureType;
};

constexpr UINT8 MBR_TYPE_PCAT = 0x01;
constexpr UINT8 MBR_TYPE_EFI_PARTITION_TABLE_HEADER = 0x02;
constexpr UINT8 SIGNATURE_TYPE_MBR = 0x01;
constexpr UINT8 SIGNATURE_TYPE_GUID = 0x02;

// sizeof is 6 and already covers one CHAR16, the terminator. A name of n characters therefore
// needs a node of 6 + 2n bytes: 10 characters take 26.
struct FILEPATH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  CHAR16 PathName[1];  // null-terminated, fills the node
};

struct MEDIA_FW_VOL_FILEPATH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID FvFileName;
};

struct MEDIA_FW_VOL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID FvName;
};

struct BBS_BBS_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT16 DeviceType;
  UINT16 StatusFlag;
  // First byte of a string that runs on past the struct, so the node's Length, not sizeof, bounds
  // it.
  CHAR8 String[1];
};

#pragma pack(pop)

static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4, "device path header");
// The fields add up to 4 + 4 + 8 + 8 + 16 + 1 + 1 = 42. Without pack(1) the UINT64 alignment would
// pad the struct to 48 and break the node format.
static_assert(sizeof(HARDDRIVE_DEVICE_PATH) == 42, "hard drive node");
static_assert(sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH) == 20, "fv file node");
static_assert(sizeof(USB_DEVICE_PATH) == 6, "usb node");

// Inline helpers over nodes, the same on both sides of the boundary.
inline UINT16 DevicePathNodeLength(const EFI_DEVICE_PATH_PROTOCOL* node) {
  // The high byte is promoted to int before the shift, so no bits are lost: bytes 2C 01 give
  // 0x012C, or 300.
  return (UINT16)(node->Length[0] | (node->Length[1] << 8));
}
// Length is the full node size, header included. Only the low 16 bits are stored, so keep it at or
// below 0xFFFF.
inline void SetDevicePathNodeLength(EFI_DEVICE_PATH_PROTOCOL* node, UINTN length) {
  node->Length[0] = (UINT8)(length & 0xFF);
  node->Length[1] = (UINT8)((length >> 8) & 0xFF);
}
inline bool IsDevicePathEnd(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return node->Type == END_DEVICE_PATH_TYPE && node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}
// Also true for an end-of-instance node, after which another instance follows; use IsDevicePathEnd
// to find the end of the whole path.
inline bool IsDevicePathEndType(const EFI_DEVICE_PATH_PROTOCOL* node) { return node->Type == END_DEVICE_PATH_TYPE; }
// Needs a node whose Length is at least 4: a length of 0 returns the same node, and a walk would
// never finish. Don't step past the end node. The result drops const although the input may be
// read-only.
inline EFI_DEVICE_PATH_PROTOCOL* NextDevicePathNode(const EFI_DEVICE_PATH_PROTOCOL* node) {
  return (EFI_DEVICE_PATH_PROTOCOL*)((const UINT8*)node + DevicePathNodeLength(node));
}
