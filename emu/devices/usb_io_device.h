// UsbIoDevice: EFI_USB_IO_PROTOCOL of the board's USB stick, one mass
// storage interface (bulk-only SCSI): the device, configuration, interface
// and endpoint descriptors, string descriptors in US English (manufacturer,
// product, serial number), and GET_DESCRIPTOR control transfers over the
// same records. Bulk and interrupt transfers are not simulated.
#pragma once

#include <string>
#include <vector>

#include "emu/console/protocol_binding.h"
#include "uefi/protocol/usb_io.h"

namespace emu {

struct UsbIdentity {
  UINT16 VendorId = 0x1F5E;
  UINT16 ProductId = 0x7E1C;
  std::u16string Manufacturer = u"Velk";
  std::u16string Product = u"Velk USB Stick";
  std::u16string Serial = u"VELK0001USB";
};

constexpr UINT16 kUsbLangEnglishUs = 0x0409;

class UsbIoDevice {
 public:
  explicit UsbIoDevice(const UsbIdentity& id);
  UsbIoDevice(const UsbIoDevice&) = delete;
  UsbIoDevice& operator=(const UsbIoDevice&) = delete;

  EFI_USB_IO_PROTOCOL* Protocol() { return &Usb_.Proto; }
  const EFI_USB_DEVICE_DESCRIPTOR& Device() const { return Device_; }
  // The bytes of a descriptor as GET_DESCRIPTOR returns it; empty when none.
  std::vector<uint8_t> DescriptorBytes(UINT8 type, UINT8 index, UINT16 langId) const;

  /// GET_DESCRIPTOR and SET_CONFIGURATION; other requests stall.
  /// @retval EFI_SUCCESS            the request completed (*Status EFI_USB_NOERROR)
  /// @retval EFI_DEVICE_ERROR       the device stalled (*Status EFI_USB_ERR_STALL)
  /// @retval EFI_INVALID_PARAMETER  a NULL request or status, or data missing for an in transfer
  static EFI_STATUS EFIAPI ControlTransfer(EFI_USB_IO_PROTOCOL* This, EFI_USB_DEVICE_REQUEST* Request,
                                           EFI_USB_DATA_DIRECTION Direction, UINT32 Timeout, VOID* Data,
                                           UINTN DataLength, UINT32* Status);
  /// @retval EFI_UNSUPPORTED        bulk data is not simulated
  static EFI_STATUS EFIAPI BulkTransfer(EFI_USB_IO_PROTOCOL* This, UINT8 DeviceEndpoint, VOID* Data,
                                        UINTN* DataLength, UINTN Timeout, UINT32* Status);
  static EFI_STATUS EFIAPI AsyncInterruptTransfer(EFI_USB_IO_PROTOCOL* This, UINT8 DeviceEndpoint,
                                                  BOOLEAN IsNewTransfer, UINTN PollingInterval, UINTN DataLength,
                                                  EFI_ASYNC_USB_TRANSFER_CALLBACK InterruptCallBack, VOID* Context);
  static EFI_STATUS EFIAPI SyncInterruptTransfer(EFI_USB_IO_PROTOCOL* This, UINT8 DeviceEndpoint, VOID* Data,
                                                 UINTN* DataLength, UINTN Timeout, UINT32* Status);
  static EFI_STATUS EFIAPI IsochronousTransfer(EFI_USB_IO_PROTOCOL* This, UINT8 DeviceEndpoint, VOID* Data,
                                               UINTN DataLength, UINT32* Status);
  static EFI_STATUS EFIAPI AsyncIsochronousTransfer(EFI_USB_IO_PROTOCOL* This, UINT8 DeviceEndpoint, VOID* Data,
                                                    UINTN DataLength, EFI_ASYNC_USB_TRANSFER_CALLBACK Callback,
                                                    VOID* Context);
  /// @retval EFI_SUCCESS            the descriptor was copied
  /// @retval EFI_INVALID_PARAMETER  a NULL output, or This is foreign
  static EFI_STATUS EFIAPI GetDeviceDescriptor(EFI_USB_IO_PROTOCOL* This, EFI_USB_DEVICE_DESCRIPTOR* Descriptor);
  static EFI_STATUS EFIAPI GetConfigDescriptor(EFI_USB_IO_PROTOCOL* This, EFI_USB_CONFIG_DESCRIPTOR* Descriptor);
  static EFI_STATUS EFIAPI GetInterfaceDescriptor(EFI_USB_IO_PROTOCOL* This,
                                                  EFI_USB_INTERFACE_DESCRIPTOR* Descriptor);
  /// @retval EFI_NOT_FOUND          no endpoint with that index
  static EFI_STATUS EFIAPI GetEndpointDescriptor(EFI_USB_IO_PROTOCOL* This, UINT8 EndpointIndex,
                                                 EFI_USB_ENDPOINT_DESCRIPTOR* Descriptor);
  /// *String: a NUL-terminated copy in pool memory, which the caller frees.
  /// @retval EFI_NOT_FOUND          no such string or language
  /// @retval EFI_OUT_OF_RESOURCES   no pool for the copy
  static EFI_STATUS EFIAPI GetStringDescriptor(EFI_USB_IO_PROTOCOL* This, UINT16 LangID, UINT8 StringID,
                                               CHAR16** String);
  /// *LangIDTable: the device's table (not to be freed); *TableSize: its size in bytes.
  static EFI_STATUS EFIAPI GetSupportedLanguages(EFI_USB_IO_PROTOCOL* This, UINT16** LangIDTable,
                                                 UINT16* TableSize);
  /// @retval EFI_SUCCESS            the port was reset
  static EFI_STATUS EFIAPI PortReset(EFI_USB_IO_PROTOCOL* This);

 private:
  const std::u16string* StringOf(UINT8 index) const;

  ProtocolBinding<EFI_USB_IO_PROTOCOL, UsbIoDevice> Usb_{this};
  UsbIdentity Id_;
  EFI_USB_DEVICE_DESCRIPTOR Device_{};
  EFI_USB_CONFIG_DESCRIPTOR Config_{};
  EFI_USB_INTERFACE_DESCRIPTOR Interface_{};
  EFI_USB_ENDPOINT_DESCRIPTOR Endpoints_[2]{};
  UINT16 Languages_[1] = {kUsbLangEnglishUs};
};

}  // namespace emu
