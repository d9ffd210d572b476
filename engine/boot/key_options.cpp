// Loading of the Key#### hot-key options.
#include "engine/boot/key_options.h"

#include "engine/boot/boot_order.h"
#include "engine/boot/variable_name_walk.h"
#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/core/variable_access.h"
#include "uefi/load_option.h"

// Builds the hot-key list from firmware variables. LoadKeyOptions empties the list, marks support
// in BootOptionSupport, walks the variable names and trims the buffer; VisitKeyName filters the
// names and LoadKeyOption checks and appends one record. The list pointer, its count and sCapacity
// describe one buffer and must change together, with the count never above the capacity.
HOT_KEY_OPTION* gHotKeyOptions;
UINTN gHotKeyOptionCount;

namespace {

UINTN sCapacity;
constexpr UINTN kStep = 10;

BOOLEAN IsHex(CHAR16 c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Assembles the value from single bytes, low byte first, so the packed variable data needs no
// alignment.
UINT16 ReadU16(const UINT8* p) { return (UINT16)(p[0] | (p[1] << 8)); }
UINT32 ReadU32(const UINT8* p) {
  return (UINT32)p[0] | ((UINT32)p[1] << 8) | ((UINT32)p[2] << 16) | ((UINT32)p[3] << 24);
}

// Each modifier bit widens to a pair or a single bit of the shift state. With the second modifier
// bit set, kBits[1] gives 0xC and the result is 0x8000000C.
UINT32 ShiftStateOf(UINT32 KeyData) {
  static const UINT32 kBits[] = {0x3, 0xC, 0x30, 0xC0, 0x100, 0x200};
  UINT32 state = kHotKeyShiftValid;
  for (UINTN bit = 0; bit < 6; ++bit) {
    if ((KeyData & (EFI_KEY_OPTION_SHIFT << bit)) != 0) state |= kBits[bit];
  }
  return state;
}

// CRC-32 of the boot option the key names; 0 when it cannot be read.
UINT32 BootOptionCrc(UINT16 Number) {
  // Room for "Boot", four digits and the terminator.
  CHAR16 name[9];
  BootOptionVariableName(FALSE, Number, name);
  UINTN size = 0;
  VOID* data = GetVariableAlloc(name, &gEfiGlobalVariableGuid, nullptr, &size);
  if (data == nullptr) return 0;
  UINT32 crc = 0;
  if (gBS == nullptr || EFI_ERROR(gBS->CalculateCrc32(data, size, &crc))) crc = 0;
  PoolFree(data);
  return crc;
}

// Makes room for one more record. The pointer and sCapacity change only after the allocation
// succeeded, so a failure leaves the list's bookkeeping as it was.
EFI_STATUS Grow() {
  if (gHotKeyOptionCount < sCapacity) return EFI_SUCCESS;
  UINTN oldBytes = sCapacity * sizeof(HOT_KEY_OPTION);
  UINTN newBytes = (sCapacity + kStep) * sizeof(HOT_KEY_OPTION);
  VOID* grown = gHotKeyOptions == nullptr ? PoolAllocZeroed(newBytes) : ReallocateCopy(gHotKeyOptions, oldBytes, newBytes);
  if (grown == nullptr) return EFI_OUT_OF_RESOURCES;
  gHotKeyOptions = (HOT_KEY_OPTION*)grown;
  sCapacity += kStep;
  return EFI_SUCCESS;
}

VOID SetBootOptionSupportBit() {
  UINT32 attributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  UINTN size = 0;
  UINT8* data = (UINT8*)GetVariableAlloc(kBootOptionSupportVariableName, &gEfiGlobalVariableGuid, &attributes, &size);
  // A missing variable or one under four bytes counts as 0; otherwise the other bits are carried
  // into the write below.
  UINT32 value = (data != nullptr && size >= sizeof(UINT32)) ? ReadU32(data) : 0;
  PoolFree(data);
  value |= 1;
  gRT->SetVariable(const_cast<CHAR16*>(kBootOptionSupportVariableName), GuidPtr(gEfiGlobalVariableGuid), attributes,
                   sizeof(value), &value);
}

// A Key#### name of the global GUID; a list that cannot grow ends the walk.
EFI_STATUS VisitKeyName(const CHAR16* Name, UINTN NameSize, const EFI_GUID* Guid, VOID* Context) {
  // Success for a foreign name keeps the walk going, and so does a skipped option below.
  if (MemCompare(Guid, &gEfiGlobalVariableGuid, sizeof(EFI_GUID)) != 0 || !IsKeyOptionName(Name, NameSize)) {
    return EFI_SUCCESS;
  }
  return LoadKeyOption(Name) == EFI_OUT_OF_RESOURCES ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

}  // namespace

VOID ClearKeyOptions() {
  FreePoolAndClear(&gHotKeyOptions);
  gHotKeyOptionCount = 0;
  sCapacity = 0;
}

VOID TrimKeyOptions() {
  if (gHotKeyOptions == nullptr || gHotKeyOptionCount == sCapacity) return;
  if (gHotKeyOptionCount == 0) {
    ClearKeyOptions();
    return;
  }
  UINTN bytes = gHotKeyOptionCount * sizeof(HOT_KEY_OPTION);
  // Old and new size are both the used bytes: with 12 records in a buffer of 20, only the 12 are
  // copied. If this fails, the larger buffer and its capacity stay in use.
  VOID* trimmed = ReallocateCopy(gHotKeyOptions, bytes, bytes);
  if (trimmed == nullptr) return;
  gHotKeyOptions = (HOT_KEY_OPTION*)trimmed;
  sCapacity = gHotKeyOptionCount;
}

BOOLEAN IsKeyOptionName(const CHAR16* Name, UINTN NameSize) {
  // The size test comes first, so that Name[7] is read only when 16 bytes are there.
  if (Name == nullptr || NameSize != 8 * sizeof(CHAR16) || Name[7] != 0) return FALSE;
  if ((Name[0] != u'K' && Name[0] != u'k') || (Name[1] != u'E' && Name[1] != u'e') ||
      (Name[2] != u'Y' && Name[2] != u'y')) {
    return FALSE;
  }
  return IsHex(Name[3]) && IsHex(Name[4]) && IsHex(Name[5]) && IsHex(Name[6]);
}

EFI_STATUS LoadKeyOption(const CHAR16* Name) {
  if (Name == nullptr) return EFI_NOT_FOUND;
  // Room is made before the variable is read, so the append further down cannot run past the
  // buffer; a variable that is then skipped just leaves the room unused.
  if (EFI_ERROR(Grow())) return EFI_OUT_OF_RESOURCES;
  UINTN size = 0;
  UINT8* data = (UINT8*)GetVariableAlloc(Name, &gEfiGlobalVariableGuid, nullptr, &size);
  if (data == nullptr) return EFI_NOT_FOUND;
  EFI_STATUS status = EFI_NOT_FOUND;
  // The head must be present before its first four bytes can be read to work out the size the keys
  // need.
  if (size >= sizeof(EFI_KEY_OPTION) && size >= EfiKeyOptionSize(ReadU32(data))) {
    UINT32 keyData = ReadU32(data);
    UINT32 crc = ReadU32(data + 4);
    UINT16 bootOption = ReadU16(data + 8);
    UINT32 actual = BootOptionCrc(bootOption);
    // BootOptionCrc returns 0 for failure, so 0 is refused even when the stored CRC is 0 too.
    if (actual != 0 && actual == crc) {
      HOT_KEY_OPTION record = {0, 0, ShiftStateOf(keyData), bootOption, crc};
      for (UINT32 k = 0; k < EfiBootKeyDataInputKeyCount(keyData); ++k) {
        // Keys are four bytes each after the 10-byte head, so the second one starts at offset 14.
        const UINT8* key = data + sizeof(EFI_KEY_OPTION) + k * sizeof(EFI_INPUT_KEY);
        record.ScanCode |= ReadU16(key);
        record.UnicodeChar |= ReadU16(key + 2);
      }
      gHotKeyOptions[gHotKeyOptionCount++] = record;
      status = EFI_SUCCESS;
    }
  }
  PoolFree(data);
  return status;
}

EFI_STATUS LoadKeyOptions() {
  if (gRT == nullptr) return EFI_NOT_READY;
  ClearKeyOptions();
  SetBootOptionSupportBit();
  EFI_STATUS status = WalkVariableNames(VisitKeyName, nullptr);
  TrimKeyOptions();
  // Other results of the walk are reported as success; after a failed growth the records loaded so
  // far stay in the list.
  return status == EFI_OUT_OF_RESOURCES ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}
