// The flat boot-device list over the boot option records.
#include "engine/boot/boot_devices.h"

#include "engine/boot/boot_options.h"
#include "engine/core/legacy_dev_order.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/variable_cache.h"

namespace {

// The device found at an index: its option and, for a legacy option, the
// member's position in the group.
struct BOOT_DEVICE {
  const BOOT_OPTION_RECORD* Option;
  UINTN Member;
};

UINTN DevicesOf(const BOOT_OPTION_RECORD* Option) {
  if (!IsLegacyOption(Option)) return 1;
  return Option->LegacyMembers == nullptr ? 0 : Option->LegacyMemberCount;
}

// Finds the device in record order.
BOOLEAN FindInRecords(UINTN DeviceIndex, BOOT_DEVICE* Device) {
  UINTN first = 0;
  for (UINTN i = 0; gBootOptions != nullptr && i < gBootOptionCount; ++i) {
    UINTN count = DevicesOf(&gBootOptions[i]);
    if (DeviceIndex < first + count) {
      *Device = {&gBootOptions[i], DeviceIndex - first};
      return TRUE;
    }
    first += count;
  }
  return FALSE;
}

// Finds the device in the completed cached BootOrder; *Readable tells
// whether that order could be read.
BOOLEAN FindInBootOrder(UINTN DeviceIndex, BOOT_DEVICE* Device, BOOLEAN* Readable) {
  UINTN count = 0;
  UINT16* order = ReadCompletedBootOrder(&count);
  *Readable = order != nullptr;
  BOOLEAN found = FALSE;
  UINTN first = 0;
  for (UINTN i = 0; order != nullptr && i < count && !found; ++i) {
    const BOOT_OPTION_RECORD* option = FindBootOption(order[i]);
    if (option == nullptr) break;
    UINTN devices = DevicesOf(option);
    if (DeviceIndex < first + devices) {
      *Device = {option, DeviceIndex - first};
      found = TRUE;
    }
    first += devices;
  }
  PoolFree(order);
  return found;
}

// The raw cached BootOrder (a new buffer) with its entry count.
UINT16* ReadCachedBootOrder(UINTN* Count) {
  UINTN size = 0;
  UINT16* order = (UINT16*)ReadVariableCached(kVarBootOrder, &size);
  if (order == nullptr) return nullptr;
  *Count = size / sizeof(UINT16);
  return order;
}

// Whether the option's number is among the first gBootOptionCount entries
// of the cached BootOrder.
BOOLEAN InCachedOrder(UINT16 Number) {
  UINTN count = 0;
  UINT16* order = ReadCachedBootOrder(&count);
  if (order == nullptr) return FALSE;
  BOOLEAN found = FALSE;
  for (UINTN i = 0; i < count && i < gBootOptionCount && !found; ++i) found = order[i] == Number;
  PoolFree(order);
  return found;
}

// Reads the option's group from the cached LegacyDevOrder and tests the
// member: CheckOrder false, its entry is the placeholder; true, its BBS
// index is not among the entries. An unreadable or invalid group counts as
// disabled.
BOOLEAN LegacyMemberDisabled(const BOOT_DEVICE& Device, BOOLEAN CheckOrder) {
  UINTN size = 0;
  UINT8* image = (UINT8*)ReadVariableCached(kVarLegacyDevOrder, &size);
  if (image == nullptr) return TRUE;
  BOOLEAN disabled = TRUE;
  LEGACY_ORDER_GROUP group;
  UINT64 offset = Device.Option->LegacyGroupOffset;
  if (offset < size && !EFI_ERROR(LegacyOrderGroupAt(image, size, (UINTN)offset, &group))) {
    if (!CheckOrder) {
      disabled = Device.Member >= group.EntryCount ||
                 LegacyOrderEntry(&group, Device.Member) == gNextFreeBootOptionNumber;
    } else {
      UINT16 bbsIndex = Device.Option->LegacyMembers[Device.Member].BbsIndex;
      disabled = TRUE;
      for (UINTN i = 0; i < group.EntryCount && disabled; ++i) disabled = LegacyOrderEntry(&group, i) != bbsIndex;
    }
  }
  PoolFree(image);
  return disabled;
}

}  // namespace

UINT16 CountBootDevices() {
  UINTN total = 0;
  for (UINTN i = 0; gBootOptions != nullptr && i < gBootOptionCount; ++i) total += DevicesOf(&gBootOptions[i]);
  return total > 0xFFFF ? 0xFFFF : (UINT16)total;
}

UINT16* ReadCompletedBootOrder(UINTN* Count) {
  if (Count == nullptr) return nullptr;
  UINTN count = 0;
  UINT16* order = ReadCachedBootOrder(&count);
  if (order == nullptr) return nullptr;
  UINTN head = count < gBootOptionCount ? count : gBootOptionCount;
  UINTN position = head;
  for (UINTN i = 0; i < head && position == head; ++i) {
    if (order[i] == gNextFreeBootOptionNumber) position = i;
  }
  if (position < head) {
    // The missing numbers are those absent from the first head entries as
    // they stood before the completion.
    UINT16* original = (UINT16*)PoolAlloc((head == 0 ? 1 : head) * sizeof(UINT16));
    if (original == nullptr) {
      PoolFree(order);
      return nullptr;
    }
    MemCopy(original, order, head * sizeof(UINT16));
    for (UINTN r = 0; r < gBootOptionCount && position < count; ++r) {
      UINT16 number = gBootOptions[r].OptionNumber;
      BOOLEAN present = FALSE;
      for (UINTN i = 0; i < head && !present; ++i) present = original[i] == number;
      if (!present) order[position++] = number;
    }
    PoolFree(original);
  }
  *Count = count;
  return order;
}

const CHAR16* GetBootDeviceName(UINTN DeviceIndex, BOOLEAN InBootOrder) {
  BOOT_DEVICE device;
  BOOLEAN readable = TRUE;
  BOOLEAN found = InBootOrder ? FindInBootOrder(DeviceIndex, &device, &readable) : FindInRecords(DeviceIndex, &device);
  if (!found || (device.Option->Attributes & LOAD_OPTION_HIDDEN) != 0) return nullptr;
  if (IsLegacyOption(device.Option)) return device.Option->LegacyMembers[device.Member].Name;
  return device.Option->Description;
}

BOOLEAN IsBootDeviceDisabled(UINTN DeviceIndex, BOOLEAN InBootOrder, BOOLEAN CheckOrder) {
  BOOT_DEVICE device;
  BOOLEAN readable = TRUE;
  BOOLEAN found = InBootOrder ? FindInBootOrder(DeviceIndex, &device, &readable) : FindInRecords(DeviceIndex, &device);
  if (!readable) return TRUE;
  if (!found) return FALSE;
  BOOLEAN legacy = IsLegacyOption(device.Option);
  if (!CheckOrder) {
    if ((device.Option->Attributes & LOAD_OPTION_ACTIVE) == 0) return TRUE;
    return legacy ? LegacyMemberDisabled(device, FALSE) : FALSE;
  }
  if (!InCachedOrder(device.Option->OptionNumber)) return TRUE;
  return legacy ? LegacyMemberDisabled(device, TRUE) : FALSE;
}
