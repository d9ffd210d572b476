// USB I/O of the board's USB stick: see usb_io_device.h.
#include "emu/devices/usb_io_device.h"

#include <cstring>

#include "emu/core/core.h"

namespace emu {

namespace {

// Standard USB request codes, the only two that ControlTransfer answers.
constexpr UINT8 kRequestGetDescriptor = 0x06;
constexpr UINT8 kRequestSetConfiguration = 0x09;

// Copies the record's memory as it stands, so the descriptor types must have the packed,
// little-endian layout that USB puts on the wire.
template <typename T>
void Append(std::vector<uint8_t>* out, const T& record) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&record);
  out->insert(out->end(), p, p + sizeof record);
}

}  // namespace

UsbIoDevice::UsbIoDevice(const UsbIdentity& id) : Id_(id) {
  // The 1, 2, 3 near the end are the string indexes of manufacturer, product and serial number and
  // must agree with StringOf; the last 1 is the number of configurations.
  Device_ = {sizeof(EFI_USB_DEVICE_DESCRIPTOR), USB_DESC_TYPE_DEVICE, 0x0210, 0x00, 0x00, 0x00, 64,
             id.VendorId, id.ProductId, 0x0100, 1, 2, 3, 1};
  // The total length spans everything DescriptorBytes sends for a configuration: 9 + 9 + 2 * 7 =
  // 32 bytes. The configuration value 1 is the one SET_CONFIGURATION accepts besides 0.
  Config_ = {sizeof(EFI_USB_CONFIG_DESCRIPTOR), USB_DESC_TYPE_CONFIG,
             (UINT16)(sizeof(EFI_USB_CONFIG_DESCRIPTOR) + sizeof(EFI_USB_INTERFACE_DESCRIPTOR) +
                      2 * sizeof(EFI_USB_ENDPOINT_DESCRIPTOR)),
             1, 1, 0, 0x80, 50};
  // Two endpoints, then class 0x08 (mass storage), subclass 0x06 (SCSI) and protocol 0x50
  // (bulk-only). The closing 0 means the interface has no string.
  Interface_ = {sizeof(EFI_USB_INTERFACE_DESCRIPTOR), USB_DESC_TYPE_INTERFACE, 0, 0, 2, 0x08, 0x06, 0x50, 0};
  // Bit 7 of the address gives the direction: 0x81 is endpoint 1 in, 0x02 below is endpoint 2 out.
  // Both are bulk (0x02) with 512-byte packets.
  Endpoints_[0] = {sizeof(EFI_USB_ENDPOINT_DESCRIPTOR), USB_DESC_TYPE_ENDPOINT, 0x81, 0x02, 512, 0};
  Endpoints_[1] = {sizeof(EFI_USB_ENDPOINT_DESCRIPTOR), USB_DESC_TYPE_ENDPOINT, 0x02, 0x02, 512, 0};
  EFI_USB_IO_PROTOCOL& p = Usb_.Proto;
  p.UsbControlTransfer = ControlTransfer;
  p.UsbBulkTransfer = BulkTransfer;
  p.UsbAsyncInterruptTransfer = AsyncInterruptTransfer;
  p.UsbSyncInterruptTransfer = SyncInterruptTransfer;
  p.UsbIsochronousTransfer = IsochronousTransfer;
  p.UsbAsyncIsochronousTransfer = AsyncIsochronousTransfer;
  p.UsbGetDeviceDescriptor = GetDeviceDescriptor;
  p.UsbGetConfigDescriptor = GetConfigDescriptor;
  p.UsbGetInterfaceDescriptor = GetInterfaceDescriptor;
  p.UsbGetEndpointDescriptor = GetEndpointDescriptor;
  p.UsbGetStringDescriptor = GetStringDescriptor;
  p.UsbGetSupportedLanguages = GetSupportedLanguages;
  p.UsbPortReset = PortReset;
}

// Index 0 gives null here because it stands for the language table, which DescriptorBytes and
// GetSupportedLanguages provide on their own.
const std::u16string* UsbIoDevice::StringOf(UINT8 index) const {
  switch (index) {
    case 1: return &Id_.Manufacturer;
    case 2: return &Id_.Product;
    case 3: return &Id_.Serial;
  }
  return nullptr;
}

// Builds the answer afresh from the same records the Get...Descriptor calls copy, so both ways
// agree. An unknown type, index or language leaves the result empty, which ControlTransfer turns
// into a stall.
std::vector<uint8_t> UsbIoDevice::DescriptorBytes(UINT8 type, UINT8 index, UINT16 langId) const {
  std::vector<uint8_t> out;
  if (type == USB_DESC_TYPE_DEVICE && index == 0) {
    Append(&out, Device_);
  } else if (type == USB_DESC_TYPE_CONFIG && index == 0) {
    // USB returns the configuration with its interface and endpoints as one block, in this order;
    // its length has to equal the total length set in the constructor.
    Append(&out, Config_);
    Append(&out, Interface_);
    for (const auto& e : Endpoints_) Append(&out, e);
  } else if (type == USB_DESC_TYPE_STRING && index == 0) {
    // String 0 lists the supported languages whatever langId says: 4 bytes, the type, then 0x0409
    // as 0x09, 0x04.
    out = {4, USB_DESC_TYPE_STRING, (uint8_t)kUsbLangEnglishUs, (uint8_t)(kUsbLangEnglishUs >> 8)};
  } else if (type == USB_DESC_TYPE_STRING && langId == kUsbLangEnglishUs && StringOf(index)) {
    const std::u16string& s = *StringOf(index);
    // The length byte counts the 2-byte header and two bytes per character, with no NUL: "Velk"
    // gives 2 + 2 * 4 = 10. A string may have at most 126 characters for this to fit in a byte.
    out.push_back((uint8_t)(2 + 2 * s.size()));
    out.push_back(USB_DESC_TYPE_STRING);
    for (char16_t c : s) {
      out.push_back((uint8_t)c);
      out.push_back((uint8_t)(c >> 8));
    }
  }
  return out;
}

EFI_STATUS EFIAPI UsbIoDevice::ControlTransfer(EFI_USB_IO_PROTOCOL* This, EFI_USB_DEVICE_REQUEST* Request,
                                               EFI_USB_DATA_DIRECTION Direction, UINT32 Timeout, VOID* Data,
                                               UINTN DataLength, UINT32* Status) {
  CurrentCore().Tick();
  UsbIoDevice* self = decltype(Usb_)::From(This);
  // From gives null for a protocol record that is not ours, so self has to be checked before any
  // use.
  if (!self || !Request || !Status) return EFI_INVALID_PARAMETER;
  // Request type 0x80 is a standard request to the device with data coming in.
  if (Request->RequestType == 0x80 && Request->Request == kRequestGetDescriptor && Direction == EfiUsbDataIn) {
    if (!Data && DataLength) return EFI_INVALID_PARAMETER;
    // Value carries the descriptor type in its high byte and the index in its low byte: 0x0302
    // asks for string 2, the product. Index is the language.
    std::vector<uint8_t> bytes =
        self->DescriptorBytes((UINT8)(Request->Value >> 8), (UINT8)Request->Value, Request->Index);
    if (!bytes.empty()) {
      size_t n = bytes.size();
      // A short read is a success: a host that asks for 9 bytes of the 32-byte configuration gets
      // its header, and can read the total length there for a second request.
      if (n > Request->Length) n = Request->Length;
      if (n > DataLength) n = DataLength;
      // Data may be null when DataLength is 0, so memcpy is skipped then.
      if (n) memcpy(Data, bytes.data(), n);
      *Status = EFI_USB_NOERROR;
      return EFI_SUCCESS;
    }
  } else if (Request->RequestType == 0x00 && Request->Request == kRequestSetConfiguration &&
             Direction == EfiUsbNoData && Request->Value <= 1) {
    *Status = EFI_USB_NOERROR;
    // Value 0 (unconfigured) and 1 are accepted, but no state is kept, and the other calls work
    // the same before and after.
    return EFI_SUCCESS;
  }
  *Status = EFI_USB_ERR_STALL;
  // Reached by unknown requests and by GET_DESCRIPTOR for a descriptor the device does not have.
  return EFI_DEVICE_ERROR;
}

// Like the interrupt and isochronous calls below, this only ticks the core and refuses; the
// arguments are not looked at, and *DataLength and *Status keep their values.
EFI_STATUS EFIAPI UsbIoDevice::BulkTransfer(EFI_USB_IO_PROTOCOL* This, UINT8 DeviceEndpoint, VOID* Data,
                                            UINTN* DataLength, UINTN Timeout, UINT32* Status) {
  CurrentCore().Tick();
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI UsbIoDevice::AsyncInterruptTransfer(EFI_USB_IO_PROTOCOL* This, UINT8 DeviceEndpoint,
                                                      BOOLEAN IsNewTransfer, UINTN PollingInterval,
                                                      UINTN DataLength,
                                                      EFI_ASYNC_USB_TRANSFER_CALLBACK InterruptCallBack,
                                                      VOID* Context) {
  CurrentCore().Tick();
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI UsbIoDevice::SyncInterruptTransfer(EFI_USB_IO_PROTOCOL* This, UINT8 DeviceEndpoint, VOID* Data,
                                                     UINTN* DataLength, UINTN Timeout, UINT32* Status) {
  CurrentCore().Tick();
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI UsbIoDevice::IsochronousTransfer(EFI_USB_IO_PROTOCOL* This, UINT8 DeviceEndpoint, VOID* Data,
                                                   UINTN DataLength, UINT32* Status) {
  CurrentCore().Tick();
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI UsbIoDevice::AsyncIsochronousTransfer(EFI_USB_IO_PROTOCOL* This, UINT8 DeviceEndpoint, VOID* Data,
                                                        UINTN DataLength, EFI_ASYNC_USB_TRANSFER_CALLBACK Callback,
                                                        VOID* Context) {
  CurrentCore().Tick();
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI UsbIoDevice::GetDeviceDescriptor(EFI_USB_IO_PROTOCOL* This, EFI_USB_DEVICE_DESCRIPTOR* Descriptor) {
  CurrentCore().Tick();
  UsbIoDevice* self = decltype(Usb_)::From(This);
  if (!self || !Descriptor) return EFI_INVALID_PARAMETER;
  *Descriptor = self->Device_;
  return EFI_SUCCESS;
}

// Copies only the configuration record itself, although its total length field says 32; the
// interface and endpoints come from their own calls or from GET_DESCRIPTOR.
EFI_STATUS EFIAPI UsbIoDevice::GetConfigDescriptor(EFI_USB_IO_PROTOCOL* This, EFI_USB_CONFIG_DESCRIPTOR* Descriptor) {
  CurrentCore().Tick();
  UsbIoDevice* self = decltype(Usb_)::From(This);
  if (!self || !Descriptor) return EFI_INVALID_PARAMETER;
  *Descriptor = self->Config_;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UsbIoDevice::GetInterfaceDescriptor(EFI_USB_IO_PROTOCOL* This,
                                                      EFI_USB_INTERFACE_DESCRIPTOR* Descriptor) {
  CurrentCore().Tick();
  UsbIoDevice* self = decltype(Usb_)::From(This);
  if (!self || !Descriptor) return EFI_INVALID_PARAMETER;
  *Descriptor = self->Interface_;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UsbIoDevice::GetEndpointDescriptor(EFI_USB_IO_PROTOCOL* This, UINT8 EndpointIndex,
                                                     EFI_USB_ENDPOINT_DESCRIPTOR* Descriptor) {
  CurrentCore().Tick();
  UsbIoDevice* self = decltype(Usb_)::From(This);
  if (!self || !Descriptor) return EFI_INVALID_PARAMETER;
  // The index is a position in Endpoints_, not an endpoint address: 0 gives 0x81, 1 gives 0x02.
  if (EndpointIndex >= 2) return EFI_NOT_FOUND;
  *Descriptor = self->Endpoints_[EndpointIndex];
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UsbIoDevice::GetStringDescriptor(EFI_USB_IO_PROTOCOL* This, UINT16 LangID, UINT8 StringID,
                                                   CHAR16** String) {
  CurrentCore().Tick();
  UsbIoDevice* self = decltype(Usb_)::From(This);
  if (!self || !String) return EFI_INVALID_PARAMETER;
  const std::u16string* s = self->StringOf(StringID);
  if (!s || LangID != kUsbLangEnglishUs) return EFI_NOT_FOUND;
  VOID* copy = nullptr;
  // One character more than the text, for the NUL: "Velk" takes 10 bytes.
  UINTN bytes = (s->size() + 1) * sizeof(CHAR16);
  if (EFI_ERROR(CurrentCore().BootServices()->AllocatePool(EfiBootServicesData, bytes, &copy)))
    return EFI_OUT_OF_RESOURCES;
  // The zero fill supplies the terminating NUL, since the copy below moves only the characters.
  memset(copy, 0, bytes);
  memcpy(copy, s->data(), s->size() * sizeof(CHAR16));
  *String = static_cast<CHAR16*>(copy);
  return EFI_SUCCESS;
}

// Hands out a pointer into this object, so the table lives only as long as the device. The size is
// in bytes, not entries: 2 for the single language.
EFI_STATUS EFIAPI UsbIoDevice::GetSupportedLanguages(EFI_USB_IO_PROTOCOL* This, UINT16** LangIDTable,
                                                     UINT16* TableSize) {
  CurrentCore().Tick();
  UsbIoDevice* self = decltype(Usb_)::From(This);
  if (!self || !LangIDTable || !TableSize) return EFI_INVALID_PARAMETER;
  *LangIDTable = self->Languages_;
  *TableSize = (UINT16)sizeof self->Languages_;
  return EFI_SUCCESS;
}

// The device keeps no state that a reset could clear, so the call only checks that This is ours.
EFI_STATUS EFIAPI UsbIoDevice::PortReset(EFI_USB_IO_PROTOCOL* This) {
  CurrentCore().Tick();
  return decltype(Usb_)::From(This) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

}  // namespace emu
