// Text forms of device paths: see device_path_text.h.
#include "emu/core/device_path_text.h"

#include <cstdio>
#include <cstring>

#include "emu/core/recorder.h"

namespace emu {

namespace {

// Turns binary device path nodes into text. DevicePathToText walks a path, and NodeAt checks each
// node's header and length against the buffer before handing it on as a Node. NodeText picks a
// formatter by type, and that one may choose again by subtype. A formatter copies its fixed record
// out with Node::Read and falls back to Generic when the node is too short, so odd input shows up
// as hex instead of being read past its end. No state is kept between calls.
constexpr const char* kMalformed = "<malformed>";

// A node whose length was checked against its buffer.
struct Node {
  // Borrowed from the caller's buffer, which must outlive the Node.
  const uint8_t* Bytes;
  // Includes the 4-byte header. NodeAt guarantees at least 4, so Type and SubType can read without
  // a check and Length - 4 cannot wrap.
  size_t Length;
  UINT8 Type() const { return Bytes[0]; }
  UINT8 SubType() const { return Bytes[1]; }
  // Copies the record T from the node start when the node holds it.
  template <class T>
  bool Read(T* out) const {
    // Longer nodes pass too; a formatter that cares about the extra bytes looks at Length itself.
    if (Length < sizeof(T)) return false;
    // Copied instead of cast, because a node can start at any byte offset.
    memcpy(out, Bytes, sizeof(T));
    return true;
  }
};

std::string Hex(uint64_t v) {
  // The longest result is 0x, 16 digits and a NUL, 19 bytes. Digits are not padded, so zero gives
  // 0x0.
  char buf[24];
  snprintf(buf, sizeof buf, "0x%llX", (unsigned long long)v);
  return buf;
}

std::string HexBytes(const uint8_t* p, size_t n) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    snprintf(buf, sizeof buf, "%02X", p[i]);
    out += buf;
  }
  return out;
}

// The fallback for unknown or short nodes. Type and subtype print in decimal: type 0x42, subtype 7
// with bytes DE AD gives Path(66,7,DEAD). A node of only a header has no hex part.
std::string Generic(const Node& n) {
  char buf[32];
  snprintf(buf, sizeof buf, "Path(%u,%u", n.Type(), n.SubType());
  std::string out = buf;
  if (n.Length > 4) out += "," + HexBytes(n.Bytes + 4, n.Length - 4);
  return out + ")";
}

std::string Vendor(const char* name, const Node& n) {
  VENDOR_DEVICE_PATH v;
  if (!n.Read(&v)) return Generic(n);
  std::string out = std::string(name) + "(" + GuidToString(v.Guid);
  // Bytes after the GUID are the vendor's own data, shown as raw hex.
  if (n.Length > sizeof v) out += "," + HexBytes(n.Bytes + sizeof v, n.Length - sizeof v);
  return out + ")";
}

std::string GuidNode(const char* name, const Node& n) {
  // One record serves the media protocol, firmware volume and firmware file nodes, since each is a
  // header followed by a GUID.
  MEDIA_FW_VOL_DEVICE_PATH v;
  if (!n.Read(&v)) return Generic(n);
  return std::string(name) + "(" + GuidToString(v.FvName) + ")";
}

std::string EisaId(UINT32 hid) {
  // The low half 0x41D0 is the packed form of the letters PNP, and the high half is the product
  // number: 0x030341D0 gives PNP0303. Other IDs print as plain hex.
  if ((hid & 0xFFFF) != 0x41D0) return Hex(hid);
  char buf[16];
  snprintf(buf, sizeof buf, "PNP%04X", hid >> 16);
  return buf;
}

std::string AcpiText(const Node& n) {
  ACPI_HID_DEVICE_PATH a;
  if (!n.Read(&a)) return Generic(n);
  // Only PNP IDs can have a short name. One that is not listed leaves the switch and takes the
  // general Acpi form below.
  if ((a.HID & 0xFFFF) == 0x41D0) {
    switch (a.HID >> 16) {
      case 0x0A03: return "PciRoot(" + Hex(a.UID) + ")";
      case 0x0A08: return "PcieRoot(" + Hex(a.UID) + ")";
      case 0x0604: return "Floppy(" + Hex(a.UID) + ")";
      case 0x0301: return "Keyboard(" + Hex(a.UID) + ")";
      case 0x0501: return "Serial(" + Hex(a.UID) + ")";
      case 0x0401: return "ParallelPort(" + Hex(a.UID) + ")";
      default: break;
    }
  }
  return "Acpi(" + EisaId(a.HID) + "," + Hex(a.UID) + ")";
}

// A NUL-terminated string inside [*at, end): advances *at past it.
std::string TakeString(const uint8_t** at, const uint8_t* end) {
  std::string out;
  while (*at < end && **at) out += (char)*(*at)++;
  // Steps over the NUL only if one was found. At the end of the node the pointer stays put, so
  // further calls give empty strings.
  if (*at < end) ++*at;
  return out;
}

std::string AcpiExText(const Node& n) {
  struct {
    EFI_DEVICE_PATH_PROTOCOL Header;
    UINT32 HID, UID, CID;
  } __attribute__((packed)) a;
  if (!n.Read(&a)) return Generic(n);
  const uint8_t* at = n.Bytes + sizeof a;
  const uint8_t* end = n.Bytes + n.Length;
  // The node stores the strings in the order HID, UID, CID, but the text puts CID before UID, so
  // the reads must keep this order and the return statement another.
  std::string hidStr = TakeString(&at, end);
  std::string uidStr = TakeString(&at, end);
  std::string cidStr = TakeString(&at, end);
  return "AcpiEx(" + EisaId(a.HID) + "," + EisaId(a.CID) + "," + Hex(a.UID) + "," + hidStr + "," + cidStr + "," +
         uidStr + ")";
}

std::string AcpiAdrText(const Node& n) {
  if (n.Length < 8) return Generic(n);
  std::string out = "AcpiAdr(";
  // The node holds one or more 32-bit addresses; one to three leftover bytes at the end are
  // dropped.
  for (size_t off = 4; off + 4 <= n.Length; off += 4) {
    UINT32 adr;
    memcpy(&adr, n.Bytes + off, 4);
    if (off > 4) out += ",";
    out += Hex(adr);
  }
  return out + ")";
}

std::string HardwareText(const Node& n) {
  // A break inside a case means the record did not fit, and leads to the generic form at the end.
  switch (n.SubType()) {
    case HW_PCI_DP: {
      PCI_DEVICE_PATH p;
      if (!n.Read(&p)) break;
      return "Pci(" + Hex(p.Device) + "," + Hex(p.Function) + ")";
    }
    case HW_MEMMAP_DP: {
      MEMMAP_DEVICE_PATH m;
      if (!n.Read(&m)) break;
      return "MemoryMapped(" + Hex(m.MemoryType) + "," + Hex(m.StartingAddress) + "," + Hex(m.EndingAddress) + ")";
    }
    case HW_VENDOR_DP: return Vendor("VenHw", n);
    case HW_CONTROLLER_DP: {
      CONTROLLER_DEVICE_PATH c;
      if (!n.Read(&c)) break;
      return "Ctrl(" + Hex(c.ControllerNumber) + ")";
    }
    default: break;
  }
  return Generic(n);
}

std::string AcpiNodeText(const Node& n) {
  switch (n.SubType()) {
    case ACPI_DP: return AcpiText(n);
    case ACPI_EXTENDED_DP: return AcpiExText(n);
    case ACPI_ADR_DP: return AcpiAdrText(n);
    default: return Generic(n);
  }
}

std::string Ipv4Address(const uint8_t* a) {
  char buf[20];
  snprintf(buf, sizeof buf, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
  return buf;
}

std::string Ipv4Text(const Node& n) {
  // Local, remote, ports, protocol, static flag; gateway and mask when present.
  constexpr size_t kBase = 4 + 4 + 4 + 2 + 2 + 2 + 1;
  if (n.Length < kBase) return Generic(n);
  // Offsets from here: local address 0, remote address 4, ports 8 and 10, protocol 12, static flag
  // 14, gateway 15, mask 19. The text puts the remote address first and leaves the ports out.
  const uint8_t* d = n.Bytes + 4;
  UINT16 protocol;
  memcpy(&protocol, d + 12, 2);
  std::string proto = protocol == 6 ? "TCP" : protocol == 17 ? "UDP" : Hex(protocol);
  std::string out = "IPv4(" + Ipv4Address(d + 4) + "," + proto + "," + (d[14] ? "Static" : "DHCP") + "," +
                    Ipv4Address(d);
  // Gateway and mask take 8 more bytes, so the node must be at least 27 long before they are read.
  if (n.Length >= kBase + 8) out += "," + Ipv4Address(d + 15) + "," + Ipv4Address(d + 19);
  return out + ")";
}

std::string MacText(const Node& n) {
  MAC_ADDR_DEVICE_PATH m;
  if (!n.Read(&m)) return Generic(n);
  // The address field is 32 bytes wide. Interface types 0 and 1 use the first 6; for others the
  // whole field is shown.
  size_t size = (m.IfType == 0 || m.IfType == 1) ? 6 : 32;
  return "MAC(" + HexBytes(m.MacAddress, size) + "," + Hex(m.IfType) + ")";
}

std::string NvmeText(const Node& n) {
  NVME_NAMESPACE_DEVICE_PATH v;
  if (!n.Read(&v)) return Generic(n);
  uint8_t eui[8];
  // Printed in memory order, so a little-endian value of 0x0807060504030201 reads
  // 01-02-03-04-05-06-07-08.
  memcpy(eui, &v.NamespaceUuid, 8);
  std::string out = "NVMe(" + Hex(v.NamespaceId) + ",";
  char buf[4];
  for (int i = 0; i < 8; ++i) {
    snprintf(buf, sizeof buf, "%02X", eui[i]);
    out += (i ? "-" : "");
    out += buf;
  }
  return out + ")";
}

std::string MessagingText(const Node& n) {
  switch (n.SubType()) {
    case MSG_ATAPI_DP: {
      struct {
        EFI_DEVICE_PATH_PROTOCOL Header;
        UINT8 PrimarySecondary, SlaveMaster;
        UINT16 Lun;
      } __attribute__((packed)) a;
      if (!n.Read(&a)) break;
      return std::string("Ata(") + (a.PrimarySecondary ? "Secondary" : "Primary") + "," +
             (a.SlaveMaster ? "Slave" : "Master") + "," + Hex(a.Lun) + ")";
    }
    case MSG_SCSI_DP: {
      struct {
        EFI_DEVICE_PATH_PROTOCOL Header;
        UINT16 Pun, Lun;
      } __attribute__((packed)) s;
      if (!n.Read(&s)) break;
      return "Scsi(" + Hex(s.Pun) + "," + Hex(s.Lun) + ")";
    }
    case MSG_USB_DP: {
      USB_DEVICE_PATH u;
      if (!n.Read(&u)) break;
      return "USB(" + Hex(u.ParentPortNumber) + "," + Hex(u.InterfaceNumber) + ")";
    }
    case MSG_USB_CLASS_DP: {
      USB_CLASS_DEVICE_PATH u;
      if (!n.Read(&u)) break;
      return "UsbClass(" + Hex(u.VendorId) + "," + Hex(u.ProductId) + "," + Hex(u.DeviceClass) + "," +
             Hex(u.DeviceSubClass) + "," + Hex(u.DeviceProtocol) + ")";
    }
    case MSG_MAC_ADDR_DP: return MacText(n);
    case MSG_IPv4_DP: return Ipv4Text(n);
    case MSG_VENDOR_DP: return Vendor("VenMsg", n);
    case MSG_SATA_DP: {
      SATA_DEVICE_PATH s;
      if (!n.Read(&s)) break;
      return "Sata(" + Hex(s.HBAPortNumber) + "," + Hex(s.PortMultiplierPortNumber) + "," + Hex(s.Lun) + ")";
    }
    case MSG_NVME_NAMESPACE_DP: return NvmeText(n);
    // The URI has no NUL of its own; its length comes from the node, and a bare header gives
    // Uri().
    case MSG_URI_DP: return "Uri(" + std::string(reinterpret_cast<const char*>(n.Bytes + 4), n.Length - 4) + ")";
    default: break;
  }
  return Generic(n);
}

std::string HardDriveText(const Node& n) {
  HARDDRIVE_DEVICE_PATH h;
  if (!n.Read(&h)) return Generic(n);
  std::string out = "HD(" + std::to_string(h.PartitionNumber) + ",";
  if (h.SignatureType == SIGNATURE_TYPE_GUID) {
    EFI_GUID g;
    memcpy(&g, h.Signature, sizeof g);
    out += "GPT," + GuidToString(g);
  } else if (h.SignatureType == SIGNATURE_TYPE_MBR) {
    UINT32 sig;
    // An MBR signature uses only the first 4 bytes of the 16-byte field; on a little-endian
    // machine bytes 78 56 34 12 give 0x12345678.
    memcpy(&sig, h.Signature, 4);
    char buf[16];
    snprintf(buf, sizeof buf, "0x%08X", sig);
    out += std::string("MBR,") + buf;
  } else {
    // For other signature types the raw type number and a 0 fill the two places, so the text keeps
    // its number of fields.
    out += std::to_string(h.SignatureType) + ",0";
  }
  return out + "," + Hex(h.PartitionStart) + "," + Hex(h.PartitionSize) + ")";
}

std::string FilePathText(const Node& n) {
  // An odd last byte is dropped. The loop stops at a NUL or at the node's end, so a name without a
  // terminator is still bounded.
  size_t chars = (n.Length - 4) / 2;
  std::u16string name;
  for (size_t i = 0; i < chars; ++i) {
    char16_t c;
    memcpy(&c, n.Bytes + 4 + 2 * i, 2);
    if (!c) break;
    name += c;
  }
  return Utf16ToUtf8(name.c_str());
}

std::string MediaText(const Node& n) {
  switch (n.SubType()) {
    case MEDIA_HARDDRIVE_DP: return HardDriveText(n);
    case MEDIA_CDROM_DP: {
      struct {
        EFI_DEVICE_PATH_PROTOCOL Header;
        UINT32 BootEntry;
        UINT64 PartitionStart, PartitionSize;
      } __attribute__((packed)) c;
      if (!n.Read(&c)) break;
      return "CDROM(" + Hex(c.BootEntry) + "," + Hex(c.PartitionStart) + "," + Hex(c.PartitionSize) + ")";
    }
    case MEDIA_VENDOR_DP: return Vendor("VenMedia", n);
    case MEDIA_FILEPATH_DP: return FilePathText(n);
    case MEDIA_PROTOCOL_DP: return GuidNode("Media", n);
    case MEDIA_PIWG_FW_FILE_DP: return GuidNode("FvFile", n);
    case MEDIA_PIWG_FW_VOL_DP: return GuidNode("Fv", n);
    case MEDIA_RELATIVE_OFFSET_RANGE_DP: {
      struct {
        EFI_DEVICE_PATH_PROTOCOL Header;
        UINT32 Reserved;
        UINT64 Start, End;
      } __attribute__((packed)) o;
      if (!n.Read(&o)) break;
      return "Offset(" + Hex(o.Start) + "," + Hex(o.End) + ")";
    }
    default: break;
  }
  return Generic(n);
}

std::string BbsText(const Node& n) {
  // Below 8 bytes the type and flags words are not both there.
  if (n.SubType() != BBS_BBS_DP || n.Length < 8) return Generic(n);
  UINT16 type, flags;
  memcpy(&type, n.Bytes + 4, 2);
  memcpy(&flags, n.Bytes + 6, 2);
  static const char* const kTypes[] = {nullptr, "Floppy", "HD", "CDROM", "PCMCIA", "USB", "Network"};
  // The range check keeps the null entry at index 0 from ever being used; type 2 gives HD, and
  // type 9 gives 0x9.
  std::string typeText = (type >= 1 && type <= 6) ? kTypes[type] : Hex(type);
  const uint8_t* at = n.Bytes + 8;
  std::string id = TakeString(&at, n.Bytes + n.Length);
  return "BBS(" + typeText + "," + id + "," + Hex(flags) + ")";
}

std::string NodeText(const Node& n) {
  switch (n.Type()) {
    case HARDWARE_DEVICE_PATH: return HardwareText(n);
    case ACPI_DEVICE_PATH: return AcpiNodeText(n);
    case MESSAGING_DEVICE_PATH: return MessagingText(n);
    case MEDIA_DEVICE_PATH: return MediaText(n);
    case BBS_DEVICE_PATH: return BbsText(n);
    // DevicePathToText handles end nodes itself, so one arrives here only through
    // DevicePathNodeToText and prints in the generic form.
    default: return Generic(n);
  }
}

// The node at offset when its header and length fit in maxBytes.
bool NodeAt(const EFI_DEVICE_PATH_PROTOCOL* path, size_t offset, size_t maxBytes, Node* out) {
  // The header must fit before the length inside it may be read.
  if (offset + sizeof(EFI_DEVICE_PATH_PROTOCOL) > maxBytes) return false;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(path) + offset;
  size_t length = DevicePathNodeLength(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(p));
  // The subtraction cannot wrap, because the check above showed that offset is below maxBytes.
  // Refusing lengths under 4 also makes the caller's walk move forward each time; a zero length
  // would repeat for ever.
  if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || length > maxBytes - offset) return false;
  *out = Node{p, length};
  return true;
}

}  // namespace

std::string DevicePathNodeToText(const EFI_DEVICE_PATH_PROTOCOL* node, size_t maxBytes) {
  Node n;
  if (!node || !NodeAt(node, 0, maxBytes, &n)) return kMalformed;
  return NodeText(n);
}

std::string DevicePathToText(const EFI_DEVICE_PATH_PROTOCOL* path, size_t maxBytes) {
  // A null path is an empty text and not an error, unlike a null node above.
  if (!path) return "";
  std::string out;
  // True when a node has just been written, so the next one needs a slash. It starts false and is
  // cleared after an instance end, which writes its own comma.
  bool separator = false;
  for (size_t offset = 0;;) {
    Node n;
    // Also reached when the buffer runs out before an end node; the text built so far is kept in
    // front of the marker.
    if (!NodeAt(path, offset, maxBytes, &n)) {
      out += separator ? "/" : "";
      return out + kMalformed;
    }
    offset += n.Length;
    if (n.Type() == END_DEVICE_PATH_TYPE) {
      // An end node of any subtype but end-instance closes the path, and bytes after it are not
      // looked at.
      if (n.SubType() != END_INSTANCE_DEVICE_PATH_SUBTYPE) return out;
      out += ",";
      separator = false;
      continue;
    }
    if (separator) out += "/";
    out += NodeText(n);
    separator = true;
  }
}

}  // namespace emu
