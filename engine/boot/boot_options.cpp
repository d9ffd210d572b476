// Enumeration of the Boot#### and Driver#### options: the variable walk,
// the bounded parse of each load option into a record, the size text of
// disk options, the free numbers and the lookups.
#include "engine/boot/boot_options.h"

#include "engine/boot/boot_order.h"
#include "engine/boot/device_size_text.h"
#include "engine/boot/key_options.h"
#include "engine/boot/option_lists.h"
#include "engine/boot/variable_name_walk.h"
#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/core/variable_access.h"
#include "engine/core/wide_string.h"
#include "engine/forms/variable_cache.h"

namespace {

// Turns firmware variables into the global arrays of boot and driver option records.
// EnumerateLoadOptions drops the old arrays, then either walks the variable names or, in boot flow
// 7, reads one option. Both ways end in AddOption, which reads the variable, has
// ParseLoadOptionRecord copy its parts and appends the record to a local array growing by this
// step. The arrays are then trimmed and published in the globals, from which the free numbers are
// computed, and the stored orders are rebuilt last.
constexpr UINTN kArrayStep = 10;

// A record array being filled.
struct OPTION_ARRAY {
  // Null until the first record arrives. The array owns the block and the copies its records point
  // to.
  BOOT_OPTION_RECORD* Records;
  UINTN Count;
  UINTN Capacity;
};

CHAR16 AsciiLower(CHAR16 c) { return (c >= u'A' && c <= u'Z') ? (CHAR16)(c - u'A' + u'a') : c; }

INTN HexDigit(CHAR16 c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  c = AsciiLower(c);
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// True when the first Length characters of Name equal Prefix, ASCII case
// ignored.
BOOLEAN PrefixMatches(const CHAR16* Name, const CHAR16* Prefix, UINTN Length) {
  // Reads exactly Length characters and does not stop at a terminator, so the caller must have
  // checked the size of Name first.
  for (UINTN i = 0; i < Length; ++i) {
    if (AsciiLower(Name[i]) != AsciiLower(Prefix[i])) return FALSE;
  }
  return TRUE;
}

BOOLEAN FindNumber(const OPTION_ARRAY& Array, UINT16 Number) {
  for (UINTN i = 0; i < Array.Count; ++i) {
    if (Array.Records[i].OptionNumber == Number) return TRUE;
  }
  return FALSE;
}

// Makes room for one more record. With 25 options it allocates at counts 0, 10 and 20 and ends at
// a capacity of 30. On failure the array keeps its pointer, count and capacity, so the records
// read so far stay usable.
EFI_STATUS GrowArray(OPTION_ARRAY* Array) {
  if (Array->Count < Array->Capacity) return EFI_SUCCESS;
  UINTN oldBytes = Array->Capacity * sizeof(BOOT_OPTION_RECORD);
  UINTN newBytes = (Array->Capacity + kArrayStep) * sizeof(BOOT_OPTION_RECORD);
  VOID* grown = Array->Records == nullptr ? PoolAllocZeroed(newBytes)
                                          : ReallocateCopy(Array->Records, oldBytes, newBytes);
  if (grown == nullptr) return EFI_UNSUPPORTED;
  Array->Records = (BOOT_OPTION_RECORD*)grown;
  Array->Capacity += kArrayStep;
  return EFI_SUCCESS;
}

VOID TrimArray(OPTION_ARRAY* Array) {
  if (Array->Count == Array->Capacity) return;
  if (Array->Count == 0) {
    FreePoolAndClear(&Array->Records);
    Array->Capacity = 0;
    return;
  }
  VOID* trimmed = ReallocateCopy(Array->Records, Array->Count * sizeof(BOOT_OPTION_RECORD),
                                 Array->Count * sizeof(BOOT_OPTION_RECORD));
  // A failed shrink is no error: the larger block stays in use and Count still bounds the records.
  if (trimmed != nullptr) {
    Array->Records = (BOOT_OPTION_RECORD*)trimmed;
    Array->Capacity = Array->Count;
  }
}

// Cuts trailing blanks of the record's description and appends Text.
VOID AppendSizeText(BOOT_OPTION_RECORD* Record, const CHAR16* Text) {
  UINTN length = WideStrLen(Record->Description);
  while (length > 0 && Record->Description[length - 1] == u' ') --length;
  UINTN textLength = WideStrLen(Text);
  // The extra character is the terminator, already zero from the allocation. "Disk" with two
  // trailing blanks and a text of 4 characters needs 4 + 4 + 1 = 9 characters.
  CHAR16* joined = (CHAR16*)PoolAllocZeroed((length + textLength + 1) * sizeof(CHAR16));
  if (joined == nullptr) return;
  MemCopy(joined, Record->Description, length * sizeof(CHAR16));
  MemCopy(joined + length, Text, textLength * sizeof(CHAR16));
  PoolFree(Record->Description);
  Record->Description = joined;
}

// Reads the option variable Name and appends its record. Unreadable,
// malformed and repeated options are skipped (success).
EFI_STATUS AddOption(OPTION_ARRAY* Array, const CHAR16* Name, UINT16 Number, BOOLEAN Boot) {
  // Names differing in case, such as Boot000A and boot000a, give the same number. The first one
  // walked is kept, and the second is not even read.
  if (FindNumber(*Array, Number)) return EFI_SUCCESS;
  UINTN size = 0;
  VOID* data = GetVariableAlloc(Name, &gEfiGlobalVariableGuid, nullptr, &size);
  if (data == nullptr) return EFI_SUCCESS;
  BOOT_OPTION_RECORD record;
  EFI_STATUS status = ParseLoadOptionRecord(Number, data, size, &record);
  PoolFree(data);
  if (EFI_ERROR(status)) return EFI_SUCCESS;
  // The record is not in the array yet, so its copies must be released here or they would leak.
  if (EFI_ERROR(GrowArray(Array))) {
    FreeBootOptionRecord(&record);
    return EFI_UNSUPPORTED;
  }
  if (Boot) {
    CHAR16* text = DevicePathSizeText((const EFI_DEVICE_PATH_PROTOCOL*)record.DevicePath);
    if (text != nullptr) {
      AppendSizeText(&record, text);
      PoolFree(text);
    }
  }
  Array->Records[Array->Count++] = record;
  return EFI_SUCCESS;
}

// Carries both target arrays through the single untyped context pointer of the name walk.
struct WALK_CONTEXT {
  OPTION_ARRAY* Boot;
  OPTION_ARRAY* Driver;
};

// Hands one walked name of the global GUID to the reader of its kind.
EFI_STATUS VisitName(const CHAR16* Name, UINTN NameSize, const EFI_GUID* Guid, VOID* Context) {
  WALK_CONTEXT* walk = (WALK_CONTEXT*)Context;
  if (MemCompare(Guid, &gEfiGlobalVariableGuid, sizeof(EFI_GUID)) != 0) return EFI_SUCCESS;
  UINT16 number = 0;
  // A name fits at most one of the two kinds, since their sizes differ: 18 bytes for Boot####, 22
  // for Driver####. Key options are picked up in the same walk, which is why EnumerateLoadOptions
  // clears them before it and trims them after it.
  if (ParseLoadOptionName(Name, NameSize, FALSE, &number)) return AddOption(walk->Boot, Name, number, TRUE);
  if (ParseLoadOptionName(Name, NameSize, TRUE, &number)) return AddOption(walk->Driver, Name, number, FALSE);
  if (IsKeyOptionName(Name, NameSize)) LoadKeyOption(Name);
  return EFI_SUCCESS;
}

EFI_STATUS WalkVariables(OPTION_ARRAY* Boot, OPTION_ARRAY* Driver) {
  WALK_CONTEXT walk = {Boot, Driver};
  EFI_STATUS status = WalkVariableNames(VisitName, &walk);
  // Only EFI_UNSUPPORTED, AddOption's answer to an array that could not grow, is passed on.
  // Another status that ends the walk becomes success, and the orders are rebuilt.
  return status == EFI_UNSUPPORTED ? status : EFI_SUCCESS;
}

// Boot flow 7: only the option of the first cached BootOrder entry.
EFI_STATUS ReadFirstBootOption(OPTION_ARRAY* Boot) {
  UINTN size = 0;
  UINT16* order = (UINT16*)ReadVariableCached(kVarBootOrder, &size);
  if (order == nullptr) {
    size = 0;
    order = (UINT16*)GetVariableAlloc(EFI_BOOT_ORDER_VARIABLE_NAME, &gEfiGlobalVariableGuid, nullptr, &size);
  }
  if (order == nullptr) return EFI_SUCCESS;
  EFI_STATUS status = EFI_SUCCESS;
  if (size >= sizeof(UINT16)) {
    UINT16 number;
    MemCopy(&number, order, sizeof(number));
    // Four letters, four digits and the terminator: entry 2 becomes "Boot0002".
    CHAR16 name[9];
    BootOptionVariableName(FALSE, number, name);
    status = AddOption(Boot, name, number, TRUE);
  }
  PoolFree(order);
  return status;
}

UINT32 ReadBootFlow() {
  UINTN size = 0;
  VOID* data = GetVariableAlloc(kBootFlowVariableName, &gBootFlowVariableGuid, nullptr, &size);
  UINT32 flow = 0;
  // A missing variable or one under four bytes leaves the flow at 0, which selects the full walk.
  if (data != nullptr && size >= sizeof(flow)) MemCopy(&flow, data, sizeof(flow));
  PoolFree(data);
  return flow;
}

}  // namespace

BOOLEAN ParseLoadOptionName(const CHAR16* Name, UINTN NameSize, BOOLEAN Driver, UINT16* OptionNumber) {
  const CHAR16* prefix = Driver ? u"Driver" : u"Boot";
  UINTN prefixLength = Driver ? 6 : 4;
  // The size must cover the prefix, four digits and the terminator exactly. This check comes first
  // because the reads below rely on it.
  if (Name == nullptr || OptionNumber == nullptr || NameSize != (prefixLength + 5) * sizeof(CHAR16)) {
    return FALSE;
  }
  if (Name[prefixLength + 4] != 0 || !PrefixMatches(Name, prefix, prefixLength)) return FALSE;
  UINT16 number = 0;
  for (UINTN i = 0; i < 4; ++i) {
    INTN digit = HexDigit(Name[prefixLength + i]);
    if (digit < 0) return FALSE;
    // Each digit shifts the earlier ones up by four bits: "1234" goes through 0x1, 0x12 and 0x123
    // to 0x1234.
    number = (UINT16)((number << 4) | (UINT16)digit);
  }
  *OptionNumber = number;
  return TRUE;
}

EFI_STATUS ParseLoadOptionRecord(UINT16 OptionNumber, const VOID* Data, UINTN Size, BOOT_OPTION_RECORD* Record) {
  if (Data == nullptr || Record == nullptr) return EFI_INVALID_PARAMETER;
  EFI_LOAD_OPTION_VIEW view;
  EFI_STATUS status = EfiParseLoadOption(Data, Size, &view);
  if (EFI_ERROR(status)) return status;
  // Zeroed so that a failed allocation below can hand the half-filled record to
  // FreeBootOptionRecord with null in the parts not allocated. The caller's record is written only
  // at the end.
  BOOT_OPTION_RECORD record = {};
  record.OptionNumber = OptionNumber;
  record.Attributes = view.Attributes;
  record.Description = (CHAR16*)PoolAlloc(view.DescriptionSize);
  record.DevicePath = (UINT8*)PoolAlloc(view.FilePathListLength);
  if (view.OptionalDataSize != 0) record.OptionalData = (UINT8*)PoolAlloc(view.OptionalDataSize);
  if (record.Description == nullptr || record.DevicePath == nullptr ||
      (view.OptionalDataSize != 0 && record.OptionalData == nullptr)) {
    FreeBootOptionRecord(&record);
    return EFI_OUT_OF_RESOURCES;
  }
  MemCopy(record.Description, view.Description, view.DescriptionSize);
  MemCopy(record.DevicePath, view.FilePathList, view.FilePathListLength);
  if (view.OptionalDataSize != 0) MemCopy(record.OptionalData, view.OptionalData, view.OptionalDataSize);
  record.OptionalDataSize = view.OptionalDataSize;
  *Record = record;
  return EFI_SUCCESS;
}

UINT16 ComputeNextFreeOptionNumber(const BOOT_OPTION_RECORD* Records, UINTN Count) {
  UINT16 candidate = 0xFFFF;
  for (UINTN i = 0; i < Count && Records != nullptr;) {
    // A lowered candidate may be used by a record already passed, so the scan starts over. With
    // {0xFFFD, 1, 0xFFFF, 0xFFFE} the third record lowers it to 0xFFFE, the fourth to 0xFFFD and
    // the first to 0xFFFC, which no record uses. The test against 0 keeps it from wrapping to
    // 0xFFFF and looping without end.
    if (Records[i].OptionNumber == candidate && candidate != 0) {
      --candidate;
      i = 0;
      continue;
    }
    ++i;
  }
  return candidate;
}

EFI_STATUS EnumerateLoadOptions() {
  // Tested before anything is released, so this failure leaves the previous lists intact.
  if (gRT == nullptr) return EFI_NOT_READY;
  FreeLoadOptions();
  ClearKeyOptions();
  OPTION_ARRAY boot = {};
  OPTION_ARRAY driver = {};
  BOOLEAN firstOnly = ReadBootFlow() == kBootFlowFirstOptionOnly;
  EFI_STATUS status = firstOnly ? ReadFirstBootOption(&boot) : WalkVariables(&boot, &driver);
  TrimArray(&boot);
  TrimArray(&driver);
  TrimKeyOptions();
  // Published even after a failed growth, and before the rebuild calls, which take no arguments
  // and so depend on the globals.
  gBootOptions = boot.Records;
  gBootOptionCount = boot.Count;
  gDriverOptions = driver.Records;
  gDriverOptionCount = driver.Count;
  gNextFreeBootOptionNumber = ComputeNextFreeOptionNumber(gBootOptions, gBootOptionCount);
  gNextFreeDriverOptionNumber = ComputeNextFreeOptionNumber(gDriverOptions, gDriverOptionCount);
  // An incomplete list would drop the missing options from the orders.
  if (EFI_ERROR(status)) return status;
  if (!firstOnly) {
    RebuildBootOrder();
    RebuildDriverOrder();
  }
  return EFI_SUCCESS;
}

VOID FreeLoadOptions() {
  // The counts are passed before they are zeroed below, because the release needs to know how many
  // records own copies.
  FreeBootOptionArray(&gBootOptions, gBootOptionCount);
  FreeBootOptionArray(&gDriverOptions, gDriverOptionCount);
  gBootOptionCount = 0;
  gDriverOptionCount = 0;
  gNextFreeBootOptionNumber = 0xFFFF;
  gNextFreeDriverOptionNumber = 0xFFFF;
  FreeOptionStringCaches();  // their ids are by record index
}

// The result points into the record or its member list and is not a copy, so it must not be used
// after FreeLoadOptions or another enumeration.
const CHAR16* GetBootOptionDisplayName(const BOOT_OPTION_RECORD* Record) {
  if (Record == nullptr) return nullptr;
  if (IsLegacyOption(Record)) {
    return (Record->LegacyMembers != nullptr && Record->LegacyMemberCount > 0) ? Record->LegacyMembers[0].Name
                                                                               : nullptr;
  }
  return Record->Description;
}
