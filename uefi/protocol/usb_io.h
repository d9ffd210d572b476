// EFI_USB_IO_PROTOCOL: transfers to and descriptors of one USB interface,
// with the standard USB request and descriptor records (byte-packed).
#pragma once

#include "uefi/uefi_base.h"

// Lets a driver talk to one interface of a USB device without knowing the host controller.
// Descriptor reads tell the driver which endpoints exist; the endpoint addresses found there are
// then passed to the bulk, interrupt or isochronous transfers, while control transfers carry an
// EFI_USB_DEVICE_REQUEST. Synchronous transfers report through their return value and Status,
// asynchronous ones through a callback. The packed records mirror the bytes on the bus, so their
// member order and sizes must not change.
inline constexpr EFI_GUID gEfiUsbIoProtocolGuid = {
    0x2B2F68D6, 0x0CD2, 0x44CF, {0x8E, 0x8B, 0xBB, 0xA2, 0x0B, 0x1B, 0x5B, 0x75}};

// Seen from the host: EfiUsbDataIn moves data from the device into memory. EfiUsbNoData is for
// requests without a data stage.
enum EFI_USB_DATA_DIRECTION : UINT32 { EfiUsbDataIn, EfiUsbDataOut, EfiUsbNoData };

// Transfer result bits (the Status outputs).
constexpr UINT32 EFI_USB_NOERROR = 0x0000;
// Each error is a separate bit and several may be set together, so test with &; only
// EFI_USB_NOERROR, being zero, is tested by equality.
constexpr UINT32 EFI_USB_ERR_NOTEXECUTE = 0x0001;
constexpr UINT32 EFI_USB_ERR_STALL = 0x0002;
constexpr UINT32 EFI_USB_ERR_BUFFER = 0x0004;
constexpr UINT32 EFI_USB_ERR_BABBLE = 0x0008;
constexpr UINT32 EFI_USB_ERR_NAK = 0x0010;
constexpr UINT32 EFI_USB_ERR_CRC = 0x0020;
constexpr UINT32 EFI_USB_ERR_TIMEOUT = 0x0040;
constexpr UINT32 EFI_USB_ERR_BITSTUFF = 0x0080;
constexpr UINT32 EFI_USB_ERR_SYSTEM = 0x0100;

// Descriptor types.
constexpr UINT8 USB_DESC_TYPE_DEVICE = 0x01;
constexpr UINT8 USB_DESC_TYPE_CONFIG = 0x02;
constexpr UINT8 USB_DESC_TYPE_STRING = 0x03;
constexpr UINT8 USB_DESC_TYPE_INTERFACE = 0x04;
constexpr UINT8 USB_DESC_TYPE_ENDPOINT = 0x05;

#pragma pack(push, 1)

// The 8-byte setup packet of a control transfer. Reading the device descriptor, for example, uses
// RequestType 0x80, Request 6, Value 0x0100, Index 0 and Length 18.
struct EFI_USB_DEVICE_REQUEST {
  // Bit 7 set means device to host, and must agree with the Direction argument of
  // UsbControlTransfer.
  UINT8 RequestType;
  UINT8 Request;
  // Its use depends on Request. For a descriptor read the high byte is the descriptor type and the
  // low byte the index: USB_DESC_TYPE_STRING, index 2, gives 0x0302.
  UINT16 Value;
  UINT16 Index;
  UINT16 Length;
};

struct EFI_USB_DEVICE_DESCRIPTOR {
  UINT8 Length;
  UINT8 DescriptorType;
  // Binary-coded decimal: 0x0210 reads as 2.10.
  UINT16 BcdUSB;
  UINT8 DeviceClass;
  UINT8 DeviceSubClass;
  UINT8 DeviceProtocol;
  UINT8 MaxPacketSize0;
  UINT16 IdVendor;
  UINT16 IdProduct;
  UINT16 BcdDevice;
  // This and the next two members are string descriptor indexes, not text; zero means the device
  // has no such string. Others are fetched with UsbGetStringDescriptor.
  UINT8 StrManufacturer;
  UINT8 StrProduct;
  UINT8 StrSerialNumber;
  UINT8 NumConfigurations;
};

struct EFI_USB_CONFIG_DESCRIPTOR {
  UINT8 Length;
  UINT8 DescriptorType;
  // Counts this descriptor and all the interface, endpoint and class descriptors that follow it.
  // One interface with two endpoints and nothing else gives 9 + 9 + 2 * 7 = 32, although this
  // struct covers just 9.
  UINT16 TotalLength;
  UINT8 NumInterfaces;
  UINT8 ConfigurationValue;
  UINT8 Configuration;
  UINT8 Attributes;
  // In 2 mA units up to high speed: 50 means 100 mA.
  UINT8 MaxPower;
};

struct EFI_USB_INTERFACE_DESCRIPTOR {
  UINT8 Length;
  UINT8 DescriptorType;
  UINT8 InterfaceNumber;
  UINT8 AlternateSetting;
  // Leaves out endpoint 0, so an interface using only control transfers reports zero.
  UINT8 NumEndpoints;
  UINT8 InterfaceClass;
  UINT8 InterfaceSubClass;
  UINT8 InterfaceProtocol;
  UINT8 Interface;
};

struct EFI_USB_ENDPOINT_DESCRIPTOR {
  UINT8 Length;
  UINT8 DescriptorType;
  // Bit 7 is the direction, set for IN, and the low four bits are the number: 0x81 is endpoint 1
  // IN. The transfer calls take this whole byte as DeviceEndpoint.
  UINT8 EndpointAddress;
  // The low two bits give the transfer type: 0 control, 1 isochronous, 2 bulk, 3 interrupt. Choose
  // the matching transfer call by them.
  UINT8 Attributes;
  UINT16 MaxPacketSize;
  UINT8 Interval;
};

// Variable length, with sizeof covering only the first unit. The text has no terminator, so Length
// must bound it: Length 10 holds (10 - 2) / 2 = 4 units.
struct EFI_USB_STRING_DESCRIPTOR {
  UINT8 Length;
  UINT8 DescriptorType;
  CHAR16 String[1];  // (Length - 2) / 2 units
};

#pragma pack(pop)

struct EFI_USB_IO_PROTOCOL;

// Context is the pointer given when the transfer was submitted. Look at Status before using Data.
typedef EFI_STATUS(EFIAPI* EFI_ASYNC_USB_TRANSFER_CALLBACK)(IN VOID* Data, IN UINTN DataLength, IN VOID* Context,
                                                            IN UINT32 Status);

// Transfers report:
// @retval EFI_SUCCESS            the transfer completed
// @retval EFI_INVALID_PARAMETER  an argument is not valid
// @retval EFI_OUT_OF_RESOURCES   the transfer could not be queued
// @retval EFI_TIMEOUT            the transfer did not finish in time
// @retval EFI_DEVICE_ERROR       the transfer failed; *Status says why
typedef EFI_STATUS(EFIAPI* EFI_USB_IO_CONTROL_TRANSFER)(IN EFI_USB_IO_PROTOCOL* This,
                                                        IN EFI_USB_DEVICE_REQUEST* Request,
                                                        IN EFI_USB_DATA_DIRECTION Direction, IN UINT32 Timeout,
                                                        IN OUT VOID* Data OPTIONAL, IN UINTN DataLength OPTIONAL,
                                                        OUT UINT32* Status);
// DataLength is the buffer size on entry and the bytes actually moved on return, so reset it
// before each call in a loop. Timeout is in milliseconds, and zero waits without limit.
typedef EFI_STATUS(EFIAPI* EFI_USB_IO_BULK_TRANSFER)(IN EFI_USB_IO_PROTOCOL* This, IN UINT8 DeviceEndpoint,
                                                     IN OUT VOID* Data, IN OUT UINTN* DataLength, IN UINTN Timeout,
                                                     OUT UINT32* Status);
// IsNewTransfer TRUE starts periodic polling; FALSE cancels it, which is why the later arguments
// are optional. Having no Status output, it delivers results through the callback.
typedef EFI_STATUS(EFIAPI* EFI_USB_IO_ASYNC_INTERRUPT_TRANSFER)(
    IN EFI_USB_IO_PROTOCOL* This, IN UINT8 DeviceEndpoint, IN BOOLEAN IsNewTransfer,
    IN UINTN PollingInterval OPTIONAL, IN UINTN DataLength OPTIONAL,
    IN EFI_ASYNC_USB_TRANSFER_CALLBACK InterruptCallBack OPTIONAL, IN VOID* Context OPTIONAL);
typedef EFI_STATUS(EFIAPI* EFI_USB_IO_SYNC_INTERRUPT_TRANSFER)(IN EFI_USB_IO_PROTOCOL* This,
                                                               IN UINT8 DeviceEndpoint, IN OUT VOID* Data,
                                                               IN OUT UINTN* DataLength, IN UINTN Timeout,
                                                               OUT UINT32* Status);
// DataLength is passed by value, so unlike bulk transfers no moved byte count comes back.
typedef EFI_STATUS(EFIAPI* EFI_USB_IO_ISOCHRONOUS_TRANSFER)(IN EFI_USB_IO_PROTOCOL* This, IN UINT8 DeviceEndpoint,
                                                            IN OUT VOID* Data, IN UINTN DataLength,
                                                            OUT UINT32* Status);
// Returns before the data has moved, so Data must stay allocated until the callback has run.
typedef EFI_STATUS(EFIAPI* EFI_USB_IO_ASYNC_ISOCHRONOUS_TRANSFER)(
    IN EFI_USB_IO_PROTOCOL* This, IN UINT8 DeviceEndpoint, IN OUT VOID* Data, IN UINTN DataLength,
    IN EFI_ASYNC_USB_TRANSFER_CALLBACK IsochronousCallBack, IN VOID* Context OPTIONAL);
// Descriptor reads:
// @retval EFI_SUCCESS            the descriptor was copied out
// @retval EFI_INVALID_PARAMETER  the output pointer is NULL
// @retval EFI_NOT_FOUND          no such descriptor
typedef EFI_STATUS(EFIAPI* EFI_USB_IO_GET_DEVICE_DESCRIPTOR)(IN EFI_USB_IO_PROTOCOL* This,
                                                             OUT EFI_USB_DEVICE_DESCRIPTOR* DeviceDescriptor);
// Yields only the fixed 9-byte head, even when TotalLength is larger.
typedef EFI_STATUS(EFIAPI* EFI_USB_IO_GET_CONFIG_DESCRIPTOR)(IN EFI_USB_IO_PROTOCOL* This,
                                                             OUT EFI_USB_CONFIG_DESCRIPTOR* ConfigurationDescriptor);
typedef EFI_STATUS(EFIAPI* EFI_USB_IO_GET_INTERFACE_DESCRIPTOR)(
    IN EFI_USB_IO_PROTOCOL* This, OUT EFI_USB_INTERFACE_DESCRIPTOR* InterfaceDescriptor);
// EndpointIndex is a position counted from zero up to NumEndpoints - 1, not an address: index 0
// may well be endpoint 0x81.
typedef EFI_STATUS(EFIAPI* EFI_USB_IO_GET_ENDPOINT_DESCRIPTOR)(IN EFI_USB_IO_PROTOCOL* This, IN UINT8 EndpointIndex,
                                                               OUT EFI_USB_ENDPOINT_DESCRIPTOR* EndpointDescriptor);
// *String is pool memory the caller frees.
typedef EFI_STATUS(EFIAPI* EFI_USB_IO_GET_STRING_DESCRIPTOR)(IN EFI_USB_IO_PROTOCOL* This, IN UINT16 LangID,
                                                             IN UINT8 StringID, OUT CHAR16** String);
// TableSize is in bytes, so the number of language IDs is TableSize / 2.
typedef EFI_STATUS(EFIAPI* EFI_USB_IO_GET_SUPPORTED_LANGUAGE)(IN EFI_USB_IO_PROTOCOL* This, OUT UINT16** LangIDTable,
                                                              OUT UINT16* TableSize);
// @retval EFI_SUCCESS       the port was reset and the device reconfigured
// @retval EFI_DEVICE_ERROR  the reset failed
typedef EFI_STATUS(EFIAPI* EFI_USB_IO_PORT_RESET)(IN EFI_USB_IO_PROTOCOL* This);

struct EFI_USB_IO_PROTOCOL {
  EFI_USB_IO_CONTROL_TRANSFER UsbControlTransfer;
  EFI_USB_IO_BULK_TRANSFER UsbBulkTransfer;
  EFI_USB_IO_ASYNC_INTERRUPT_TRANSFER UsbAsyncInterruptTransfer;
  EFI_USB_IO_SYNC_INTERRUPT_TRANSFER UsbSyncInterruptTransfer;
  EFI_USB_IO_ISOCHRONOUS_TRANSFER UsbIsochronousTransfer;
  EFI_USB_IO_ASYNC_ISOCHRONOUS_TRANSFER UsbAsyncIsochronousTransfer;
  EFI_USB_IO_GET_DEVICE_DESCRIPTOR UsbGetDeviceDescriptor;
  EFI_USB_IO_GET_CONFIG_DESCRIPTOR UsbGetConfigDescriptor;
  EFI_USB_IO_GET_INTERFACE_DESCRIPTOR UsbGetInterfaceDescriptor;
  EFI_USB_IO_GET_ENDPOINT_DESCRIPTOR UsbGetEndpointDescriptor;
  EFI_USB_IO_GET_STRING_DESCRIPTOR UsbGetStringDescriptor;
  EFI_USB_IO_GET_SUPPORTED_LANGUAGE UsbGetSupportedLanguages;
  EFI_USB_IO_PORT_RESET UsbPortReset;
};

static_assert(sizeof(EFI_USB_DEVICE_REQUEST) == 8, "usb request is 8 bytes");
static_assert(sizeof(EFI_USB_DEVICE_DESCRIPTOR) == 18, "usb device descriptor is 18 bytes");
static_assert(sizeof(EFI_USB_CONFIG_DESCRIPTOR) == 9, "usb config descriptor is 9 bytes");
static_assert(sizeof(EFI_USB_INTERFACE_DESCRIPTOR) == 9, "usb interface descriptor is 9 bytes");
// Shows why packing matters: with natural alignment the UINT16 member would round this struct up
// to 8 bytes and break walking a descriptor list by sizeof.
static_assert(sizeof(EFI_USB_ENDPOINT_DESCRIPTOR) == 7, "usb endpoint descriptor is 7 bytes");
static_assert(offsetof(EFI_USB_IO_PROTOCOL, UsbGetDeviceDescriptor) == 48, "usb io order");
// 13 pointers of 8 bytes make 104; a failure here means a member was added or lost.
static_assert(sizeof(EFI_USB_IO_PROTOCOL) == 104, "usb io size");
