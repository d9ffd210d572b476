// Legacy device names: see legacy_device_name.h.
#include "engine/boot/legacy_device_name.h"

#include "engine/core/little_endian.h"
#include "engine/core/driver_globals.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_format.h"
#include "engine/core/wide_string.h"

namespace {

// Derives a readable name for a legacy device from the messaging nodes of its device path.
// GetLegacyDeviceName fetches the path of a handle, LegacyDevicePathName walks it, NodeName picks
// a string id and arguments for one node, and NameFrom formats them. An empty buffer means "no
// name" all the way through, so a missing string or an unsuitable node simply adds nothing. The
// BBS index and drive records matter only for ATAPI nodes, where they separate SATA drives from
// the others.
constexpr EFI_STRING_ID kStrSataPort = 0x0340;
// The four ids 0x0341 to 0x0344 must stay consecutive, because NodeName adds a drive number from 0
// to 3 to this one.
constexpr EFI_STRING_ID kStrPrimaryMaster = 0x0341;  // then slave, secondary master, secondary slave
constexpr EFI_STRING_ID kStrScsi = 0x0345;
constexpr EFI_STRING_ID kStrFibreChannel = 0x0346;
constexpr EFI_STRING_ID kStr1394 = 0x0347;
constexpr EFI_STRING_ID kStrUsb = 0x0348;
constexpr EFI_STRING_ID kStrI2o = 0x0349;
constexpr EFI_STRING_ID kStrInfiniBand = 0x034A;
constexpr EFI_STRING_ID kStrVendor = 0x034B;
constexpr EFI_STRING_ID kStrMac = 0x034C;
constexpr EFI_STRING_ID kStrIpv4 = 0x034D;
constexpr EFI_STRING_ID kStrIpv6 = 0x034E;
constexpr EFI_STRING_ID kStrUart = 0x034F;
constexpr EFI_STRING_ID kStrUsbPhysical = 0x0350;
constexpr EFI_STRING_ID kStrUsbMassStorage = 0x0351;
constexpr EFI_STRING_ID kStrUsbClass = 0x0352;
constexpr EFI_STRING_ID kStrUsbLogical = 0x0353;
constexpr EFI_STRING_ID kStrUsbSata = 0x0354;
constexpr EFI_STRING_ID kStrUsbIscsi = 0x0355;

// Bounds the walk over a path that has no end node.
constexpr UINTN kMaxNodes = 1024;
constexpr UINT8 kMsg1394 = 4, kMsgFibre = 3, kMsgI2o = 6, kMsgInfiniBand = 9, kMsgIpv6 = 13, kMsgUart = 14,
                kMsgLogicalUnit = 17, kMsgIscsi = 19;

// Joins two little-endian halves: the bytes 78 56 34 12 give 0x12345678.
UINT32 Read32(const UINT8* At) { return (UINT32)ReadLe16(At) | ((UINT32)ReadLe16(At + 2) << 16); }
UINT64 Read64(const UINT8* At) { return (UINT64)Read32(At) | ((UINT64)Read32(At + 4) << 32); }

// The engine's string Id formatted with the arguments into Name.
VOID EFIAPI NameFrom(CHAR16* Name, EFI_STRING_ID Id, ...) {
  // The format text comes from the string package, so the arguments a caller passes must match it
  // in number and width; this is why callers cast smaller fields to UINT32.
  CHAR16* format = HiiFetchString(EngineHiiHandle, Id, nullptr);
  if (format == nullptr) return;
  EFI_VA_LIST args;
  EFI_VA_START(args, Id);
  // The limit is fixed, so Name must have room for kLegacyDeviceNameMax + 1 characters.
  WideFormatList(Name, kLegacyDeviceNameMax + 1, format, args);
  EFI_VA_END(args);
  PoolFree(format);
}

// Whether the identify data of the drive of BbsIndex says it is a SATA drive.
BOOLEAN IsSataDrive(UINT16 BbsIndex, const HDD_INFO* HddInfo, UINTN HddCount) {
  if (HddInfo == nullptr || BbsIndex == 0) return FALSE;
  // Each record holds two drives, and indexes start at 1: 1 and 2 fall in record 0, 3 and 4 in
  // record 1. An odd index takes the first 512 bytes of identify data, an even one the second, so
  // index 4 reads the second half of record 1.
  UINTN record = (UINTN)(BbsIndex - 1) / 2;
  if (record >= HddCount) return FALSE;
  // The packed record's words are not aligned: read by bytes.
  const UINT8* identify = reinterpret_cast<const UINT8*>(&HddInfo[record]) + offsetof(HDD_INFO, IdentifyDrive) +
                          ((BbsIndex & 1) != 0 ? 0 : 512);
  // Word 76 sits at bytes 152 and 153, low byte first.
  UINT16 word76 = (UINT16)(identify[2 * 76] | (identify[2 * 76 + 1] << 8));
  // 0xFFFF has bits 1 and 2 set as well, so it has to be excluded separately.
  return word76 != 0xFFFF && (word76 & 0x6) != 0;
}

// "Mac: " and the node's address as hexadecimal bytes (six for Ethernet).
VOID MacName(CHAR16* Name, const UINT8* Node, UINTN Length) {
  // Byte 36 exists only from length 37 on. A value above 1 there shows the whole 32-byte address
  // field; otherwise the first six bytes are shown.
  UINTN bytes = Length >= 37 && Node[36] > 1 ? 32 : 6;
  CHAR16 hex[2 * 32 + 1];
  for (UINTN i = 0; i < bytes; i++) {
    static const CHAR16 kDigits[] = u"0123456789ABCDEF";
    // The high half comes first: 0x3A becomes "3" and then "A".
    hex[2 * i] = kDigits[Node[4 + i] >> 4];
    hex[2 * i + 1] = kDigits[Node[4 + i] & 0xF];
  }
  hex[2 * bytes] = 0;
  NameFrom(Name, kStrMac, hex);
}

// The name of one messaging node, when its kind has one and it is long
// enough for its fields; Name is left as it was otherwise.
VOID NodeName(CHAR16* Name, const UINT8* Node, UINTN Length, UINT16 BbsIndex, const HDD_INFO* HddInfo,
              UINTN HddCount) {
  struct Field {
    UINT8 Subtype;
    UINTN MinLength;
  };
  // The minimum lengths cover the furthest byte each case below reads: the SCSI case reads bytes 4
  // to 7 and needs 8, the InfiniBand case reads 40 to 47 and needs 48. A new case needs an entry
  // here, or it is never reached.
  static const Field kFields[] = {{MSG_ATAPI_DP, 6},   {MSG_SCSI_DP, 8},      {kMsgFibre, 24},
                                  {kMsg1394, 4},       {MSG_USB_DP, 6},       {kMsgI2o, 8},
                                  {kMsgInfiniBand, 48}, {MSG_VENDOR_DP, 4},   {MSG_MAC_ADDR_DP, 36},
                                  {MSG_IPv4_DP, 14},   {kMsgIpv6, 38},        {kMsgUart, 16},
                                  {MSG_USB_CLASS_DP, 9}, {kMsgLogicalUnit, 5}, {MSG_SATA_DP, 6},
                                  {kMsgIscsi, 16}};
  UINT8 subtype = Node[1];
  BOOLEAN known = FALSE;
  for (const Field& f : kFields) known = known || (f.Subtype == subtype && Length >= f.MinLength);
  if (!known) return;
  switch (subtype) {
    case MSG_ATAPI_DP: {
      // The comparisons reduce each byte to 0 or 1, so drive stays within 0 to 3. Byte 4 set and
      // byte 5 clear give 2, which selects 0x0343, the secondary master.
      UINTN drive = (UINTN)(Node[4] != 0) * 2 + (UINTN)(Node[5] != 0);
      if (IsSataDrive(BbsIndex, HddInfo, HddCount)) {
        NameFrom(Name, kStrSataPort, (UINT32)drive);
      } else {
        NameFrom(Name, (EFI_STRING_ID)(kStrPrimaryMaster + drive));
      }
      break;
    }
    case MSG_SCSI_DP: NameFrom(Name, kStrScsi, (UINT32)ReadLe16(Node + 4), (UINT32)ReadLe16(Node + 6)); break;
    case kMsgFibre: NameFrom(Name, kStrFibreChannel, Read64(Node + 8), Read64(Node + 16)); break;
    case kMsg1394: NameFrom(Name, kStr1394); break;
    case MSG_USB_DP: NameFrom(Name, kStrUsb, (UINT32)Node[4]); break;
    case kMsgI2o: NameFrom(Name, kStrI2o, Read32(Node + 4)); break;
    case kMsgInfiniBand: NameFrom(Name, kStrInfiniBand, Read64(Node + 40)); break;
    case MSG_VENDOR_DP: NameFrom(Name, kStrVendor); break;
    case MSG_MAC_ADDR_DP: MacName(Name, Node, Length); break;
    case MSG_IPv4_DP: NameFrom(Name, kStrIpv4, (UINT32)ReadLe16(Node + 12)); break;
    case kMsgIpv6: NameFrom(Name, kStrIpv6, (UINT32)ReadLe16(Node + 36)); break;
    case kMsgUart: NameFrom(Name, kStrUart, Read64(Node + 8)); break;
    case MSG_USB_CLASS_DP: {
      UINT8 deviceClass = Node[8];
      // The class picks only the text; its number is passed as the argument in each of the three
      // cases.
      EFI_STRING_ID id = deviceClass == 5 ? kStrUsbPhysical : deviceClass == 8 ? kStrUsbMassStorage : kStrUsbClass;
      NameFrom(Name, id, (UINT32)deviceClass);
      break;
    }
    case kMsgLogicalUnit: NameFrom(Name, kStrUsbLogical, (UINT32)Node[4]); break;
    case MSG_SATA_DP: NameFrom(Name, kStrUsbSata, (UINT32)ReadLe16(Node + 4)); break;
    case kMsgIscsi: NameFrom(Name, kStrUsbIscsi, Read64(Node + 8)); break;
    default: break;
  }
}

}  // namespace

// Walks the whole path and keeps the name of the last messaging node that yields one, so a node
// nearer the device replaces the name of its controller. A later node without a name leaves the
// earlier one standing. The result is a duplicate separate from the local buffer, or null when no
// node gave a name.
CHAR16* LegacyDevicePathName(const EFI_DEVICE_PATH_PROTOCOL* Path, UINT16 BbsIndex, const HDD_INFO* HddInfo,
                             UINTN HddCount) {
  if (Path == nullptr) return nullptr;
  CHAR16 name[kLegacyDeviceNameMax + 1] = {};
  const UINT8* node = reinterpret_cast<const UINT8*>(Path);
  for (UINTN n = 0; n < kMaxNodes; n++) {
    UINTN length = ReadLe16(node + 2);
    // A length below the four-byte header cannot be a real node, and a length of 0 would keep the
    // walk on the same spot.
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) break;
    // The top bit of the type is ignored. An end node that closes only one instance does not
    // match, so the walk continues into the next instance.
    if ((node[0] & 0x7F) == END_DEVICE_PATH_TYPE && node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) break;
    if ((node[0] & 0x7F) == MESSAGING_DEVICE_PATH) {
      CHAR16 piece[kLegacyDeviceNameMax + 1] = {};
      NodeName(piece, node, length, BbsIndex, HddInfo, HddCount);
      // piece is cleared for each node, so a non-empty one was written just now; both buffers have
      // the same size and are copied whole.
      if (piece[0] != 0) MemCopy(name, piece, sizeof(name));
    }
    node += length;
  }
  return name[0] != 0 ? DuplicateWideString(name) : nullptr;
}

CHAR16* GetLegacyDeviceName(EFI_HANDLE Handle, UINT16 BbsIndex, const HDD_INFO* HddInfo, UINTN HddCount) {
  EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
  // A null handle is turned away before HandleProtocol is called, and the path found belongs to
  // the handle, so it is not freed here.
  if (Handle == nullptr ||
      EFI_ERROR(gBS->HandleProtocol(Handle, GuidPtr(gEfiDevicePathProtocolGuid), (VOID**)&path)) || path == nullptr) {
    return nullptr;
  }
  return LegacyDevicePathName(path, BbsIndex, HddInfo, HddCount);
}
