// A device path as short text: see device_path_text.h.
#include "engine/boot/device_path_text.h"

#include "engine/core/little_endian.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_format.h"

namespace {

// Beyond this many bytes a path without an end node is taken as ended.
constexpr UINTN kMaxDevicePathBytes = 64 * 1024;

// Joins two 16-bit halves, low half first: 78 56 34 12 gives 0x5678 and 0x1234, so 0x12345678.
// Reading by bytes also avoids an alignment demand on the node.
UINT32 U32At(const UINT8* At) { return (UINT32)ReadLe16(At) | ((UINT32)ReadLe16(At + 2) << 16); }

// Appends one node's text at *Used of Buffer; FALSE once the buffer is full.
BOOLEAN AppendNodeText(CHAR16* Buffer, UINTN* Used, const UINT8* Node, UINT16 Length) {
  CHAR16* at = Buffer + *Used;
  const UINTN room = kDevicePathTextChars - *Used;
  const UINT8 type = Node[0];
  const UINT8 subType = Node[1];
  const EFI_GUID* guid = reinterpret_cast<const EFI_GUID*>(Node + 4);
  // The 4-byte header and the 16-byte GUID need 20 bytes. A shorter vendor node fails its branch
  // and falls through to the generic type and subtype text, so no bytes behind it are read.
  const BOOLEAN hasGuid = Length >= 4 + sizeof(EFI_GUID);
  INTN written = -1;
  if (type == ACPI_DEVICE_PATH) {
    // Zero characters is a success, unlike the initial -1, so the walk goes on and the root leaves
    // no trace in the text.
    written = 0;
  } else if (type == HARDWARE_DEVICE_PATH && subType == HW_PCI_DP && Length >= 6) {
    // The node stores the function before the device, while the text shows the device first: body
    // bytes 02 1F give PCI(1F|2).
    written = FormatWideString(at, room, u"PCI(%X|%X)\\", Node[5], Node[4]);
  } else if (type == HARDWARE_DEVICE_PATH && subType == 0x02 && Length >= 5) {
    written = FormatWideString(at, room, u"Pccard(Socket %x)\\", Node[4]);
  } else if (type == HARDWARE_DEVICE_PATH && subType == HW_VENDOR_DP && hasGuid) {
    written = FormatWideString(at, room, u"VenHw(%g)\\", guid);
  } else if (type == MESSAGING_DEVICE_PATH && subType == MSG_ATAPI_DP && Length >= 6) {
    written = FormatWideString(at, room, u"ATA(%s,%s)\\", Node[4] != 0 ? u"Sec" : u"Pri", Node[5] != 0 ? u"Sl" : u"Ma");
  } else if (type == MESSAGING_DEVICE_PATH && subType == MSG_SCSI_DP && Length >= 8) {
    written = FormatWideString(at, room, u"SCSI(%x,%x)\\", ReadLe16(Node + 4), ReadLe16(Node + 6));
  } else if (type == MESSAGING_DEVICE_PATH && subType == MSG_USB_DP && Length >= 6) {
    written = FormatWideString(at, room, u"USB(%x,%x)\\", Node[4], Node[5]);
  } else if (type == MESSAGING_DEVICE_PATH && subType == MSG_VENDOR_DP && hasGuid) {
    written = FormatWideString(at, room, u"VenMsg(%g)\\", guid);
  } else if (type == MEDIA_DEVICE_PATH && subType == MEDIA_HARDDRIVE_DP && Length >= 42) {
    // The minimum length of 42 in the condition covers the last bytes read here, at offsets 40 and
    // 41.
    const UINT32 part = U32At(Node + 4);
    const UINT8 mbrType = Node[40];
    const UINT8 sigType = Node[41];
    if (sigType == SIGNATURE_TYPE_MBR) {
      // An MBR signature uses just the first 4 bytes of the 16-byte signature field at offset 24;
      // the GUID form below uses the whole field.
      written = FormatWideString(at, room, u"HD(Part%d,Sig%08X)", part, U32At(Node + 24));
    } else if (sigType == SIGNATURE_TYPE_GUID) {
      written = FormatWideString(at, room, u"HD(Part%d,Sig%g)", part, reinterpret_cast<const EFI_GUID*>(Node + 24));
    } else {
      written = FormatWideString(at, room, u"HD(Part%d,MBRType=%02x,SigType=%02x)", part, mbrType, sigType);
    }
  } else if (type == MEDIA_DEVICE_PATH && subType == MEDIA_CDROM_DP && Length >= 8) {
    written = FormatWideString(at, room, u"CDROM(Entry%x)\\", U32At(Node + 4));
  } else if (type == MEDIA_DEVICE_PATH && subType == MEDIA_VENDOR_DP && hasGuid) {
    written = FormatWideString(at, room, u"VenMedia(%g)\\", guid);
  } else if (type == MEDIA_DEVICE_PATH && subType == MEDIA_FILEPATH_DP && hasGuid) {
    written = FormatWideString(at, room, u"%g\\", guid);
  } else if ((type & 0x7F) == END_DEVICE_PATH_TYPE) {
    // DevicePathText stops at the end of the whole path before calling this, so the bar normally
    // separates two instances of one path.
    written = FormatWideString(at, room, u"|");
  } else {
    written = FormatWideString(at, room, u"DevicePath(Type %x, SubType %x)", type, subType);
  }
  // *Used stays unchanged on failure, so the caller's terminator cuts off whatever the failed call
  // may have left in the buffer.
  if (written < 0) return FALSE;
  *Used += static_cast<UINTN>(written);
  // Keeps one place for the terminator: at 510 characters used the walk may go on, at 511 it
  // stops.
  return *Used + 1 < kDevicePathTextChars;
}

}  // namespace

CHAR16* DevicePathText(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  if (Path == nullptr) return nullptr;
  CHAR16* buffer = static_cast<CHAR16*>(PoolAllocZeroed(kDevicePathTextChars * sizeof(CHAR16)));
  if (buffer == nullptr) return nullptr;
  UINTN used = 0;
  UINTN walked = 0;
  const UINT8* node = reinterpret_cast<const UINT8*>(Path);
  while (walked < kMaxDevicePathBytes) {
    const UINT16 length = DevicePathNodeLength(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(node));
    // A node shorter than its own header is malformed, and a length of 0 would keep the walk on
    // the same node.
    if (length < 4) break;
    // Both type and subtype are tested, because an instance end has the same type but more nodes
    // follow it.
    if (node[0] == END_DEVICE_PATH_TYPE && node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) break;
    if (!AppendNodeText(buffer, &used, node, length)) break;
    node += length;
    walked += length;
  }
  buffer[used < kDevicePathTextChars ? used : kDevicePathTextChars - 1] = 0;
  // The result is sized to the text instead of the working buffer. The allocation is zeroed, so
  // the extra character is the terminator and the copy can leave it out. If this allocation fails,
  // the working buffer is still freed and null is returned.
  CHAR16* text = static_cast<CHAR16*>(PoolAllocZeroed((used + 1) * sizeof(CHAR16)));
  if (text != nullptr) MemCopy(text, buffer, used * sizeof(CHAR16));
  FreePoolAndClear(&buffer);
  return text;
}
