// The USB removable-media file system: see usb_removable_boot.h.
#include "engine/post/usb_removable_boot.h"

#include "engine/boot/boot_path_nodes.h"
#include "engine/core/device_path_util.h"
#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/post/boot_launch.h"
#include "uefi/protocol/disk_io.h"
#include "uefi/protocol/simple_file_system.h"
#include "uefi/protocol/usb_io.h"

namespace {

// Finds the file system to boot from when a path names a USB device by a class or WWID node. The
// node is compared with the descriptor of each USB I/O handle; from a match the search goes on to
// the controllers that opened its Disk I/O, and takes the first whose default boot file really
// loads. No result is kept, so each call searches afresh. Buffers that come from boot services or
// the USB driver go back through gBS->FreePool, the built file path through PoolFree.
constexpr UINT16 kAnyId = 0xFFFF;
constexpr UINT8 kAnyCode = 0xFF;
// A little-endian u16 from an unaligned node field.
UINT16 NodeU16(const EFI_DEVICE_PATH_PROTOCOL* Node, UINTN Offset) {
  const UINT8* bytes = (const UINT8*)Node + Offset;
  return (UINT16)(bytes[0] | (bytes[1] << 8));
}

// The wildcard counts only on the node's side, so the order of the arguments matters.
BOOLEAN IdMatches(UINT16 Wanted, UINT16 Actual) { return Wanted == kAnyId || Wanted == Actual; }
BOOLEAN CodeMatches(UINT8 Wanted, UINT8 Actual) { return Wanted == kAnyCode || Wanted == Actual; }

// The fields follow the 4-byte node header: vendor at 4, product at 6, then class, subclass and
// protocol in one byte each. All five must match or be wildcards.
BOOLEAN ClassNodeMatches(const EFI_DEVICE_PATH_PROTOCOL* Node, const EFI_USB_DEVICE_DESCRIPTOR& Device) {
  const UINT8* bytes = (const UINT8*)Node;
  return IdMatches(NodeU16(Node, 4), Device.IdVendor) && IdMatches(NodeU16(Node, 6), Device.IdProduct) &&
         CodeMatches(bytes[8], Device.DeviceClass) && CodeMatches(bytes[9], Device.DeviceSubClass) &&
         CodeMatches(bytes[10], Device.DeviceProtocol);
}

// The device's serial number string in its first language, or null.
CHAR16* ReadDeviceSerial(EFI_USB_IO_PROTOCOL* UsbIo, const EFI_USB_DEVICE_DESCRIPTOR& Device) {
  UINT16* languages = nullptr;
  UINT16 tableSize = 0;
  // The table size is in bytes; at least one entry is needed before languages[0] may be read.
  if (UsbIo->UsbGetSupportedLanguages == nullptr ||
      EFI_ERROR(UsbIo->UsbGetSupportedLanguages(UsbIo, &languages, &tableSize)) || languages == nullptr ||
      tableSize < sizeof(UINT16))
    return nullptr;
  CHAR16* serial = nullptr;
  // Index 0 in a USB descriptor means that the device has no such string.
  if (Device.StrSerialNumber == 0 ||
      EFI_ERROR(UsbIo->UsbGetStringDescriptor(UsbIo, languages[0], Device.StrSerialNumber, &serial)))
    return nullptr;
  return serial;
}

// The node's serial text (characters up to its terminator or the node's
// end) equals Serial; both absent counts as equal.
BOOLEAN SerialMatches(const EFI_DEVICE_PATH_PROTOCOL* Node, const CHAR16* Serial) {
  UINTN length = DevicePathNodeLength(Node);
  // Node must be at least kUsbWwidSerialOffset bytes long, or this subtraction wraps.
  UINTN chars = (length - kUsbWwidSerialOffset) / sizeof(CHAR16);
  const UINT8* text = (const UINT8*)Node + kUsbWwidSerialOffset;
  BOOLEAN nodeHas = chars > 0 && (text[0] | text[1]) != 0;
  BOOLEAN deviceHas = Serial != nullptr && Serial[0] != 0;
  if (nodeHas != deviceHas) return FALSE;
  if (!nodeHas) return TRUE;
  UINTN i = 0;
  for (; i < chars; ++i) {
    CHAR16 c = (CHAR16)(text[2 * i] | (text[2 * i + 1] << 8));
    // Compared before the terminator test, so a Serial that ends first returns here and is never
    // read past its end.
    if (c != Serial[i]) return FALSE;
    if (c == 0) return TRUE;
  }
  // The node's text filled it without a terminator. It matches only if Serial ends here too: "AB"
  // against "ABC" fails.
  return Serial[i] == 0;
}

BOOLEAN WwidNodeMatches(const EFI_DEVICE_PATH_PROTOCOL* Node, EFI_USB_IO_PROTOCOL* UsbIo,
                        const EFI_USB_DEVICE_DESCRIPTOR& Device) {
  // Unlike the class node, a WWID node has no wildcards here. Testing the ids first saves reading
  // strings from devices that can't match.
  if (NodeU16(Node, kUsbWwidVendorOffset) != Device.IdVendor ||
      NodeU16(Node, kUsbWwidProductOffset) != Device.IdProduct)
    return FALSE;
  CHAR16* serial = ReadDeviceSerial(UsbIo, Device);
  // A null serial is passed on as it is, since it matches a node without serial text.
  BOOLEAN same = SerialMatches(Node, serial);
  if (serial != nullptr) gBS->FreePool(serial);
  return same;
}

BOOLEAN DeviceMatches(const EFI_DEVICE_PATH_PROTOCOL* Node, EFI_HANDLE Handle) {
  EFI_USB_IO_PROTOCOL* usbIo = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, GuidPtr(gEfiUsbIoProtocolGuid), (VOID**)&usbIo)) || usbIo == nullptr ||
      usbIo->UsbGetDeviceDescriptor == nullptr)
    return FALSE;
  EFI_USB_DEVICE_DESCRIPTOR device = {};
  if (EFI_ERROR(usbIo->UsbGetDeviceDescriptor(usbIo, &device))) return FALSE;
  // UsbRemovableNode yields just the two kinds, so anything else is a WWID node.
  if (Node->SubType == MSG_USB_CLASS_DP) return ClassNodeMatches(Node, device);
  return WwidNodeMatches(Node, usbIo, device);
}

// True when the removable-media default file loads from the file system on
// Handle (the probe image is unloaded again; the launch loads it anew).
BOOLEAN DefaultFileLoads(EFI_HANDLE Handle) {
  EFI_DEVICE_PATH_PROTOCOL* path = FileDevicePath(Handle, kRemovableMediaBootFile);
  if (path == nullptr) return FALSE;
  EFI_HANDLE image = nullptr;
  EFI_STATUS status = gBS->LoadImage(TRUE, gImageHandle, path, nullptr, 0, &image);
  PoolFree(path);
  // Tests the handle and not the status, because LoadImage can return an image together with a
  // security violation.
  if (image != nullptr) gBS->UnloadImage(image);
  return !EFI_ERROR(status);
}

// The first controller that opened the Disk I/O of Handle, has a file
// system and gives the default file.
EFI_HANDLE FileSystemOverDiskIo(EFI_HANDLE Handle) {
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* entries = nullptr;
  UINTN count = 0;
  if (EFI_ERROR(gBS->OpenProtocolInformation(Handle, GuidPtr(gEfiDiskIoProtocolGuid), &entries, &count)))
    return nullptr;
  EFI_HANDLE found = nullptr;
  for (UINTN i = 0; i < count && found == nullptr && entries != nullptr; ++i) {
    // For a Disk I/O opened on behalf of a child, such as a partition, this is the child's handle.
    EFI_HANDLE controller = entries[i].ControllerHandle;
    VOID* fileSystem = nullptr;
    if (controller == nullptr ||
        EFI_ERROR(gBS->HandleProtocol(controller, GuidPtr(gEfiSimpleFileSystemProtocolGuid), &fileSystem)))
      continue;
    if (DefaultFileLoads(controller)) found = controller;
  }
  if (entries != nullptr) gBS->FreePool(entries);
  return found;
}

// The USB class or WWID node that starts Path, or null.
const EFI_DEVICE_PATH_PROTOCOL* UsbRemovableNode(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  // A class node is preferred; a WWID node is looked for only when the path has none.
  const EFI_DEVICE_PATH_PROTOCOL* node =
      FirstNodeOfKind(Path, MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, kUsbClassNodeLength);
  if (node != nullptr) return node;
  return FirstNodeOfKind(Path, MESSAGING_DEVICE_PATH, kMsgUsbWwidSubType, kUsbWwidSerialOffset);
}

}  // namespace

// Looks at the path alone and asks no device, so a TRUE doesn't mean that a matching device is
// present.
BOOLEAN IsUsbRemovablePath(const EFI_DEVICE_PATH_PROTOCOL* Path) { return UsbRemovableNode(Path) != nullptr; }

EFI_HANDLE FindUsbRemovableBootHandle(const EFI_DEVICE_PATH_PROTOCOL* Path) {
  const EFI_DEVICE_PATH_PROTOCOL* node = UsbRemovableNode(Path);
  if (node == nullptr) return nullptr;
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, GuidPtr(gEfiUsbIoProtocolGuid), nullptr, &count, &handles)))
    return nullptr;
  EFI_HANDLE found = nullptr;
  for (UINTN i = 0; i < count && found == nullptr; ++i) {
    // A matching device without a loadable default file leaves found null, and the search moves on
    // to the next handle.
    if (DeviceMatches(node, handles[i])) found = FileSystemOverDiskIo(handles[i]);
  }
  gBS->FreePool(handles);
  return found;
}
