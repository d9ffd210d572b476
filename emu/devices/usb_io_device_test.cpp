// Tests of the USB stick's USB I/O: descriptors through the direct services
// and through GET_DESCRIPTOR control transfers, strings and languages.
#include "emu/devices/usb_io_device.h"

#include <vector>

#include "emu/devices/devices_test_support.h"

namespace emu {
namespace {

using devices_test::DeviceTest;
using UsbIoTest = DeviceTest;

// Checks the emulated USB stick through its protocol table, first with the direct descriptor
// services and then with control transfers that must deliver the same bytes. Each test builds its
// own device from a UsbIdentity and makes its calls through the pointer that Protocol() returns,
// passing that pointer back as the first argument. The string test also balances the pool, because
// the caller has to free the strings it gets.
TEST_F(UsbIoTest, DeviceConfigurationInterfaceAndEndpoints) {
  UsbIoDevice dev(UsbIdentity{});
  EFI_USB_IO_PROTOCOL* u = dev.Protocol();
  EFI_USB_DEVICE_DESCRIPTOR d{};
  ASSERT_EQ(u->UsbGetDeviceDescriptor(u, &d), EFI_SUCCESS);
  EXPECT_EQ(d.Length, 18);
  EXPECT_EQ(d.DescriptorType, USB_DESC_TYPE_DEVICE);
  EXPECT_EQ(d.IdVendor, 0x1F5E);
  EXPECT_EQ(d.IdProduct, 0x7E1C);
  EXPECT_EQ(d.DeviceClass, 0);
  EXPECT_EQ(d.DeviceSubClass, 0);
  EXPECT_EQ(d.DeviceProtocol, 0);
  EXPECT_EQ(d.StrSerialNumber, 3);
  EFI_USB_INTERFACE_DESCRIPTOR i{};
  ASSERT_EQ(u->UsbGetInterfaceDescriptor(u, &i), EFI_SUCCESS);
  EXPECT_EQ(i.InterfaceClass, 0x08) << "mass storage";
  EXPECT_EQ(i.InterfaceSubClass, 0x06);
  EXPECT_EQ(i.InterfaceProtocol, 0x50);
  EFI_USB_CONFIG_DESCRIPTOR c{};
  ASSERT_EQ(u->UsbGetConfigDescriptor(u, &c), EFI_SUCCESS);
  // One configuration descriptor of 9 bytes, one interface of 9 and two endpoints of 7 each, 32
  // bytes in all.
  EXPECT_EQ(c.TotalLength, 9 + 9 + 7 + 7);
  EFI_USB_ENDPOINT_DESCRIPTOR e{};
  ASSERT_EQ(u->UsbGetEndpointDescriptor(u, 0, &e), EFI_SUCCESS);
  EXPECT_EQ(e.EndpointAddress, 0x81);
  // The argument is an index and not an endpoint address. With two endpoints, index 2 is the first
  // one out of range.
  EXPECT_EQ(u->UsbGetEndpointDescriptor(u, 2, &e), EFI_NOT_FOUND);
  EXPECT_EQ(u->UsbGetDeviceDescriptor(u, nullptr), EFI_INVALID_PARAMETER);
  // The copy holds the same function pointers at another address, so only the address of the table
  // can tell it from the device's own.
  EFI_USB_IO_PROTOCOL foreign = *u;
  EXPECT_EQ(foreign.UsbGetDeviceDescriptor(&foreign, &d), EFI_INVALID_PARAMETER);
}

TEST_F(UsbIoTest, StringsAndLanguages) {
  UsbIdentity id;
  id.Serial = u"SER-42";
  UsbIoDevice dev(id);
  EFI_USB_IO_PROTOCOL* u = dev.Protocol();
  UINT16* langs = nullptr;
  UINT16 size = 0;
  ASSERT_EQ(u->UsbGetSupportedLanguages(u, &langs, &size), EFI_SUCCESS);
  ASSERT_EQ(size, 2) << "the table size in bytes";
  EXPECT_EQ(langs[0], kUsbLangEnglishUs);
  // Id 0 is the language table and no string, id 9 has no text, and the last case asks for a valid
  // id in a language the stick does not list.
  struct Case {
    UINT16 Lang;
    UINT8 Id;
    EFI_STATUS Want;
    const char16_t* Text;
  } cases[] = {
      {kUsbLangEnglishUs, 3, EFI_SUCCESS, u"SER-42"},   {kUsbLangEnglishUs, 2, EFI_SUCCESS, u"Velk USB Stick"},
      {kUsbLangEnglishUs, 1, EFI_SUCCESS, u"Velk"},     {kUsbLangEnglishUs, 0, EFI_NOT_FOUND, nullptr},
      {kUsbLangEnglishUs, 9, EFI_NOT_FOUND, nullptr},   {0x0407, 3, EFI_NOT_FOUND, nullptr},
  };
  // Counted after the language query, so the balance covers the strings alone.
  size_t pool = TheCore.LivePoolAllocations();
  for (const Case& c : cases) {
    CHAR16* s = nullptr;
    ASSERT_EQ(u->UsbGetStringDescriptor(u, c.Lang, c.Id, &s), c.Want) << (int)c.Id;
    if (c.Want != EFI_SUCCESS) {
      EXPECT_EQ(s, nullptr);
      continue;
    }
    EXPECT_EQ(std::u16string(s), c.Text);
    Bs->FreePool(s);
  }
  EXPECT_EQ(TheCore.LivePoolAllocations(), pool);
}

TEST_F(UsbIoTest, ControlTransfersReturnTheSameDescriptors) {
  UsbIoDevice dev(UsbIdentity{});
  EFI_USB_IO_PROTOCOL* u = dev.Protocol();
  // Sends GET_DESCRIPTOR (0x80, 0x06) with the type in the high byte of the value: string 1 gives
  // 0x0301. The 0xEE fill shows which bytes the device left alone, and the odd start value of
  // status shows that it was written.
  auto get = [&](UINT8 type, UINT8 index, UINT16 lang, UINT16 length, std::vector<uint8_t>* out) {
    EFI_USB_DEVICE_REQUEST r{0x80, 0x06, (UINT16)(type << 8 | index), lang, length};
    out->assign(length, 0xEE);
    UINT32 status = 0xFFFF;
    EFI_STATUS s = u->UsbControlTransfer(u, &r, EfiUsbDataIn, 1000, out->data(), out->size(), &status);
    EXPECT_EQ(status, s == EFI_SUCCESS ? EFI_USB_NOERROR : EFI_USB_ERR_STALL);
    return s;
  };
  std::vector<uint8_t> bytes;
  ASSERT_EQ(get(USB_DESC_TYPE_DEVICE, 0, 0, 18, &bytes), EFI_SUCCESS);
  EXPECT_EQ(memcmp(bytes.data(), &dev.Device(), 18), 0);
  ASSERT_EQ(get(USB_DESC_TYPE_DEVICE, 0, 0, 8, &bytes), EFI_SUCCESS) << "a short first read, as hosts do";
  // Byte 7 of a device descriptor is the packet size of endpoint 0, which a host needs before it
  // reads the rest.
  EXPECT_EQ(bytes[7], 64);
  ASSERT_EQ(get(USB_DESC_TYPE_CONFIG, 0, 0, 64, &bytes), EFI_SUCCESS);
  // The interface descriptor starts at byte 9 and its class is its byte 5, so it sits at byte 14.
  EXPECT_EQ(bytes[9 + 5], 0x08) << "the interface follows the configuration";
  EXPECT_EQ(bytes[32], 0xEE) << "nothing past the total length";
  ASSERT_EQ(get(USB_DESC_TYPE_STRING, 0, 0, 4, &bytes), EFI_SUCCESS);
  // Length 4, type 3, then language 0x0409 with its low byte first.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{4, 3, 0x09, 0x04}));
  ASSERT_EQ(get(USB_DESC_TYPE_STRING, 1, kUsbLangEnglishUs, 255, &bytes), EFI_SUCCESS);
  // Two header bytes and four UTF-16 units for "Velk" make 10, although 255 were asked for.
  EXPECT_EQ(bytes[0], 2 + 2 * 4);
  EXPECT_EQ(bytes[2], 'V');
  EXPECT_EQ(get(USB_DESC_TYPE_STRING, 7, kUsbLangEnglishUs, 255, &bytes), EFI_DEVICE_ERROR);
  // CLEAR_FEATURE for endpoint 0x81, which this device answers with a stall.
  EFI_USB_DEVICE_REQUEST clear{0x02, 0x01, 0, 0x81, 0};
  UINT32 status = 0;
  EXPECT_EQ(u->UsbControlTransfer(u, &clear, EfiUsbNoData, 0, nullptr, 0, &status), EFI_DEVICE_ERROR);
  EXPECT_EQ(status, EFI_USB_ERR_STALL);
  EXPECT_EQ(u->UsbControlTransfer(u, nullptr, EfiUsbNoData, 0, nullptr, 0, &status), EFI_INVALID_PARAMETER);
  EXPECT_EQ(u->UsbPortReset(u), EFI_SUCCESS);
}

}  // namespace
}  // namespace emu
