// The file system of a USB device named by a USB class or USB WWID path: a
// fake USB I/O device whose Disk I/O a file-system child opened, the
// wildcards of the class node, the serial rule of the WWID node, and the
// launch that falls back to the device's default file.
#include "engine/post/usb_removable_boot.h"

#include "engine/post/testing/launch_test_fixture.h"
#include "uefi/protocol/disk_io.h"
#include "uefi/protocol/usb_io.h"

namespace {

using launchtest::Bytes;
using launchtest::Cat;
using launchtest::EndNode;
using launchtest::PciNode;
using launchtest::UsbClassNode;
using launchtest::UsbWwidNode;

// A USB device: USB I/O (descriptor, languages, serial string), Disk I/O
// and a device path on one handle.
struct FakeUsbDevice {
  // Protocol has to stay the first member: a callback receives only the EFI_USB_IO_PROTOCOL
  // pointer, and Of() casts it to this struct to reach Owner.
  struct UsbIoWithOwner {
    EFI_USB_IO_PROTOCOL Protocol;
    FakeUsbDevice* Owner;
  };
  EFI_BOOT_SERVICES* Bs;
  UsbIoWithOwner UsbIo = {};
  EFI_DISK_IO_PROTOCOL DiskIo = {};
  EFI_USB_DEVICE_DESCRIPTOR Descriptor = {};
  std::u16string Serial;
  bool Languages = true;
  // The constructor installs the address of these bytes as the device path, so the vector must not
  // be changed or reallocated afterwards. The child disk in SetUp repeats the same PCI and USB
  // nodes in front of its partition node.
  Bytes Path = Cat({PciNode(0x14), launchtest::Node(3, 5, {1, 0}), EndNode()});
  EFI_HANDLE Handle = nullptr;
  // GetLanguages hands out the address of this table, so it is static and outlives each call;
  // nobody frees it.
  static inline UINT16 kLanguages[1] = {0x0409};

  static FakeUsbDevice* Of(EFI_USB_IO_PROTOCOL* This) { return reinterpret_cast<UsbIoWithOwner*>(This)->Owner; }
  static EFI_STATUS EFIAPI GetDevice(EFI_USB_IO_PROTOCOL* This, EFI_USB_DEVICE_DESCRIPTOR* Out) {
    *Out = Of(This)->Descriptor;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI GetLanguages(EFI_USB_IO_PROTOCOL* This, UINT16** Table, UINT16* Size) {
    // Turning Languages off hides the serial text even though Serial stays set, because a reader
    // then has no language to ask for.
    if (!Of(This)->Languages) return EFI_UNSUPPORTED;
    *Table = kLanguages;
    *Size = sizeof kLanguages;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI GetString(EFI_USB_IO_PROTOCOL* This, UINT16 Language, UINT8 Id, CHAR16** Out) {
    FakeUsbDevice* self = Of(This);
    // The string exists in one language and under one index, the one in the descriptor. An empty
    // Serial acts like a device that has no such string.
    if (Language != 0x0409 || Id != self->Descriptor.StrSerialNumber || self->Serial.empty()) return EFI_NOT_FOUND;
    // The terminator is counted: "SN01" takes (4 + 1) * 2 = 10 bytes.
    UINTN bytes = (self->Serial.size() + 1) * sizeof(CHAR16);
    // The text goes into pool memory because the USB I/O protocol makes the caller free the
    // returned string.
    if (self->Bs->AllocatePool(EfiBootServicesData, bytes, (VOID**)Out) != EFI_SUCCESS) return EFI_OUT_OF_RESOURCES;
    memcpy(*Out, self->Serial.c_str(), bytes);
    return EFI_SUCCESS;
  }
  // The first install turns the null Handle into a new handle and the next two add to it. The
  // installed interfaces point into this object, so it must keep its address while the handle is
  // in use.
  FakeUsbDevice(EFI_BOOT_SERVICES* B, UINT16 Vendor, UINT16 Product, UINT8 Class, UINT8 SubClass, UINT8 Protocol)
      : Bs(B) {
    Descriptor.Length = sizeof Descriptor;
    Descriptor.DescriptorType = 1;
    Descriptor.IdVendor = Vendor;
    Descriptor.IdProduct = Product;
    Descriptor.DeviceClass = Class;
    Descriptor.DeviceSubClass = SubClass;
    Descriptor.DeviceProtocol = Protocol;
    // The index must not be 0, which in a USB descriptor means that there is no string.
    Descriptor.StrSerialNumber = 3;
    UsbIo.Protocol.UsbGetDeviceDescriptor = GetDevice;
    UsbIo.Protocol.UsbGetSupportedLanguages = GetLanguages;
    UsbIo.Protocol.UsbGetStringDescriptor = GetString;
    UsbIo.Owner = this;
    Bs->InstallProtocolInterface(&Handle, GuidPtr(gEfiUsbIoProtocolGuid), EFI_NATIVE_INTERFACE, &UsbIo.Protocol);
    Bs->InstallProtocolInterface(&Handle, GuidPtr(gEfiDiskIoProtocolGuid), EFI_NATIVE_INTERFACE, &DiskIo);
    Bs->InstallProtocolInterface(&Handle, GuidPtr(gEfiDevicePathProtocolGuid), EFI_NATIVE_INTERFACE, Path.data());
  }
  // A file-system child that opened the device's Disk I/O.
  void AdoptChild(EFI_HANDLE Child, EFI_HANDLE Agent) {
    VOID* iface = nullptr;
    // A BY_CHILD_CONTROLLER open records Child as a controller in the open list of the device's
    // Disk I/O. That record is the link from the USB device to its file system.
    ASSERT_EQ(Bs->OpenProtocol(Handle, GuidPtr(gEfiDiskIoProtocolGuid), &iface, Agent, Child,
                               EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER),
              EFI_SUCCESS);
  }
};

class UsbRemovableBootTest : public launchtest::LaunchTest {
 protected:
  std::unique_ptr<FakeUsbDevice> Usb;
  launchtest::Disk* Child = nullptr;

  void SetUp() override {
    LaunchTest::SetUp();
    AddImage("usb-default", EFI_SUCCESS);
    Usb = std::make_unique<FakeUsbDevice>(P().bs(), 0x1234, 0x5678, 0x08, 0x06, 0x50);
    Usb->Serial = u"SN01";
    // The child comes after the device and before AdoptChild, which needs both handles. Child
    // refers to an entry of Disks, so it must not be used once Disks is cleared.
    Child = &AddDisk(Cat({PciNode(0x14), launchtest::Node(3, 5, {1, 0}), launchtest::HardDriveNode(1, 0x20),
                          EndNode()}),
                     true);
    Child->Fs.Add("\\EFI\\BOOT\\BOOTX64.EFI", launchtest::SimulatedImage("usb-default"));
    Usb->AdoptChild(Child->Handle(), P().image());
  }
  // Tests pass a single node and the end node is added here. The path lives only for the call; the
  // returned handle does not depend on it.
  EFI_HANDLE Find(const Bytes& node) {
    Bytes path = Cat({node, EndNode()});
    return FindUsbRemovableBootHandle(DevPath(path));
  }
};

// The first five values go into the class node. 0xFFFF in an id and 0xFF in a class byte match any
// device.
struct ClassCase {
  const char* Name;
  UINT16 Vendor;
  UINT16 Product;
  UINT8 Class;
  UINT8 SubClass;
  UINT8 Protocol;
  bool Found;
};

class UsbClassMatchTest : public UsbRemovableBootTest, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(UsbClassMatchTest, MatchesFieldByFieldWithWildcards) {
  const ClassCase& c = GetParam();
  EFI_HANDLE found = Find(UsbClassNode(c.Vendor, c.Product, c.Class, c.SubClass, c.Protocol));
  EXPECT_EQ(found, c.Found ? Child->Handle() : nullptr) << c.Name;
  EXPECT_EQ(RunsOf("usb-default"), 0);  // the probe load does not start the image
}

// Each row expected to fail has exactly one field that contradicts the device (0x1234, 0x5678,
// 08/06/50); its other fields are equal or wildcards, so the named field alone decides.
INSTANTIATE_TEST_SUITE_P(
    Nodes, UsbClassMatchTest,
    ::testing::Values(ClassCase{"exact", 0x1234, 0x5678, 0x08, 0x06, 0x50, true},
                      ClassCase{"any_vendor_any_class", 0xFFFF, 0x5678, 0xFF, 0x06, 0x50, true},
                      ClassCase{"all_wildcards", 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0xFF, true},
                      ClassCase{"other_product", 0xFFFF, 0x9999, 0xFF, 0x06, 0x50, false},
                      ClassCase{"other_subclass", 0xFFFF, 0x5678, 0xFF, 0x07, 0x50, false},
                      ClassCase{"other_protocol", 0xFFFF, 0x5678, 0xFF, 0x06, 0x51, false},
                      ClassCase{"other_vendor", 0x4321, 0x5678, 0x08, 0x06, 0x50, false},
                      ClassCase{"other_class", 0x1234, 0x5678, 0x03, 0x06, 0x50, false}),
    [](const ::testing::TestParamInfo<ClassCase>& info) { return std::string(info.param.Name); });

TEST_F(UsbRemovableBootTest, WwidNodesMatchTheIdsAndTheSerialNumber) {
  EXPECT_EQ(Find(UsbWwidNode(0x1234, 0x5678, u"SN01")), Child->Handle());
  EXPECT_EQ(Find(UsbWwidNode(0x1234, 0x5678, u"SN02")), nullptr);
  // A prefix of the serial is not a match; the lengths must agree as well.
  EXPECT_EQ(Find(UsbWwidNode(0x1234, 0x5678, u"SN0")), nullptr);
  EXPECT_EQ(Find(UsbWwidNode(0x1234, 0x5679, u"SN01")), nullptr);
  EXPECT_EQ(Find(UsbWwidNode(0x1234, 0x5678, u"")), nullptr);  // the device has a serial
  // A null stored at the end of the node's serial does not count as part of the text, so this
  // five-character field still equals "SN01".
  Bytes terminated = UsbWwidNode(0x1234, 0x5678, std::u16string(u"SN01") + u'\0');
  EXPECT_EQ(Find(terminated), Child->Handle());
  Usb->Languages = false;  // no languages: the device has no serial text
  EXPECT_EQ(Find(UsbWwidNode(0x1234, 0x5678, u"")), Child->Handle());
  EXPECT_EQ(Find(UsbWwidNode(0x1234, 0x5678, u"SN01")), nullptr);
}

TEST_F(UsbRemovableBootTest, OtherPathsAndChildrenWithoutTheFileGiveNothing) {
  EXPECT_EQ(Find(PciNode(1)), nullptr);
  // Four header bytes and five data bytes make 9, below the 11 of a class node. The 0xFF data
  // would pass as wildcards, so only the length can reject it.
  Bytes shortClass = launchtest::Node(3, 15, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF});  // too short for a class node
  EXPECT_EQ(Find(shortClass), nullptr);
  Disks.clear();  // the child and its file system go away
  // The wildcards still match the USB device; the result is null because no child with the default
  // file is left.
  EXPECT_EQ(Find(UsbClassNode(0xFFFF, 0xFFFF, 0xFF, 0xFF, 0xFF)), nullptr);
}

// The path names no file, so the launch has to find the child and load its default file. The
// vendor and class are wildcards, while 0x5678, 0x06 and 0x50 must match.
TEST_F(UsbRemovableBootTest, ALaunchOfAUsbClassPathBootsTheDevicesDefaultFile) {
  Bytes path = Cat({UsbClassNode(0xFFFF, 0x5678, 0xFF, 0x06, 0x50), EndNode()});
  EXPECT_EQ(LaunchDevicePath(DevPath(path), nullptr, 0, TRUE), EFI_SUCCESS);
  EXPECT_EQ(RunsOf("usb-default"), 1);
  EXPECT_EQ(Child->BlockReads, 1);
}

}  // namespace
