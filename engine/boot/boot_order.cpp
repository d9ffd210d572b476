// Rebuilding of BootOrder and DriverOrder from the option arrays and the
// stored orders.
#include "engine/boot/boot_order.h"

#include "engine/boot/legacy_order_sync.h"

#include "engine/boot/boot_devices.h"
#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/core/variable_access.h"
#include "engine/core/wide_format.h"
#include "engine/forms/variable_cache.h"

namespace {

// Merges the option records with the order a variable already holds and writes the result back as
// the new order. RebuildOrder reads the old value, BuildOptionOrder picks the usable entries and
// appends the missing options, and SinkHidden then moves hidden options behind the rest. The two
// public rebuild functions work on the global boot and driver arrays, so those must be filled
// first. They refresh cached copies after the order variable is written, since an earlier refresh
// would pick up the old order.
constexpr UINT32 kOrderAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

const BOOT_OPTION_RECORD* FindIn(const BOOT_OPTION_RECORD* Records, UINTN Count, UINT16 Number) {
  // A null Records gives no match whatever Count says, so an array that was not loaded behaves
  // like an empty one.
  for (UINTN i = 0; Records != nullptr && i < Count; ++i) {
    if (Records[i].OptionNumber == Number) return &Records[i];
  }
  return nullptr;
}

BOOLEAN Placed(const UINT16* Order, UINTN Filled, UINT16 Number) {
  for (UINTN i = 0; i < Filled; ++i) {
    if (Order[i] == Number) return TRUE;
  }
  return FALSE;
}

// Takes each hidden entry in turn and pulls the next non-hidden one in front of it. An entry
// without a record counts as non-hidden. With 1 and 2 hidden, {1, 2, 3} becomes {3, 1, 2} at i =
// 0, and i = 1 then finds nothing left to pull.
VOID SinkHidden(const BOOT_OPTION_RECORD* Records, UINTN RecordCount, UINT16* Order, UINTN Count) {
  // Written as i + 1 < Count because Count - 1 would wrap around for an empty order.
  for (UINTN i = 0; i + 1 < Count; ++i) {
    const BOOT_OPTION_RECORD* here = FindIn(Records, RecordCount, Order[i]);
    if (here == nullptr || (here->Attributes & LOAD_OPTION_HIDDEN) == 0) continue;
    for (UINTN j = i + 1; j < Count; ++j) {
      const BOOT_OPTION_RECORD* later = FindIn(Records, RecordCount, Order[j]);
      if (later != nullptr && (later->Attributes & LOAD_OPTION_HIDDEN) != 0) continue;
      // Rotate so that the non-hidden entry comes to i and the hidden
      // ones between keep their order.
      UINT16 moved = Order[j];
      // Runs downwards so that each value is copied before its slot is overwritten.
      for (UINTN k = j; k > i; --k) Order[k] = Order[k - 1];
      Order[i] = moved;
      break;
    }
  }
}

VOID WriteCount(const CHAR16* Name, const EFI_GUID& Guid, UINT16 Value) {
  gRT->SetVariable(const_cast<CHAR16*>(Name), GuidPtr(Guid), EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(Value), &Value);
}

VOID RefreshIfCached(UINTN Index) {
  if (gCurrentValues != nullptr && Index < VariableCacheCapacity(gCurrentValues)) RefreshCachedVariable(Index);
}

// Rebuilds and writes one order variable.
VOID RebuildOrder(const CHAR16* Name, const BOOT_OPTION_RECORD* Records, UINTN Count) {
  UINTN storedSize = 0;
  UINT8* stored = (UINT8*)GetVariableAlloc(Name, &gEfiGlobalVariableGuid, nullptr, &storedSize);
  // An empty array still gets one entry, so order is non-null and SetVariable runs with size 0,
  // which deletes the variable. If the allocation fails, the old variable stays as it is.
  UINT16* order = (UINT16*)PoolAllocZeroed((Count == 0 ? 1 : Count) * sizeof(UINT16));
  if (order != nullptr) {
    BuildOptionOrder(Records, Count, stored, stored == nullptr ? 0 : storedSize, order);
    gRT->SetVariable(const_cast<CHAR16*>(Name), GuidPtr(gEfiGlobalVariableGuid), kOrderAttributes,
                     Count * sizeof(UINT16), order);
  }
  PoolFree(order);
  PoolFree(stored);
}

}  // namespace

VOID BootOptionVariableName(BOOLEAN Driver, UINT16 OptionNumber, CHAR16* Name) {
  // The sizes count the terminator: 6 + 4 + 1 for a driver name, 4 + 4 + 1 for a boot name.
  FormatWideString(Name, Driver ? 11 : 9, Driver ? u"Driver%04X" : u"Boot%04X", (UINTN)OptionNumber);
}

VOID BuildOptionOrder(const BOOT_OPTION_RECORD* Records, UINTN Count, const UINT8* Stored, UINTN StoredSize,
                      UINT16* Order) {
  if (Order == nullptr || Count == 0) return;
  UINTN filled = 0;
  UINTN storedCount = Stored == nullptr ? 0 : StoredSize / sizeof(UINT16);
  for (UINTN i = 0; i < storedCount && filled < Count; ++i) {
    // Built from single bytes, low byte first, so Stored needs no alignment: 0A 00 gives 10.
    UINT16 number = (UINT16)(Stored[2 * i] | (Stored[2 * i + 1] << 8));
    const BOOT_OPTION_RECORD* record = FindIn(Records, Count, number);
    if (record == nullptr || (record->Attributes & LOAD_OPTION_ACTIVE) == 0) continue;
    if (Placed(Order, filled, number)) continue;
    Order[filled++] = number;
  }
  // Pass 0 takes active options and pass 1 inactive ones. Placed skips those already taken from
  // the stored order.
  for (UINTN pass = 0; pass < 2; ++pass) {
    UINT32 wanted = pass == 0 ? LOAD_OPTION_ACTIVE : 0;
    for (UINTN i = 0; i < Count && filled < Count; ++i) {
      if ((Records[i].Attributes & LOAD_OPTION_ACTIVE) != wanted) continue;
      if (Placed(Order, filled, Records[i].OptionNumber)) continue;
      Order[filled++] = Records[i].OptionNumber;
    }
  }
  SinkHidden(Records, Count, Order, filled);
}

VOID SinkHiddenOptions(BOOLEAN Driver, UINT16* Order, UINTN Count) {
  if (Order == nullptr) return;
  if (Driver) {
    SinkHidden(gDriverOptions, gDriverOptionCount, Order, Count);
  } else {
    SinkHidden(gBootOptions, gBootOptionCount, Order, Count);
  }
}

VOID RebuildBootOrder() {
  if (gRT == nullptr) return;
  RebuildOrder(EFI_BOOT_ORDER_VARIABLE_NAME, gBootOptions, gBootOptionCount);
  SyncLegacyDevOrder();
  RefreshIfCached(kVarBootOrder);
  RefreshIfCached(kVarLegacyDevOrder);
  WriteCount(u"BootManager", gBootManagerVariableGuid, (UINT16)gBootOptionCount);
  WriteCount(u"BootNowCount", gBootNowCountVariableGuid, CountBootDevices());
}

VOID RebuildDriverOrder() {
  if (gRT == nullptr) return;
  RebuildOrder(EFI_DRIVER_ORDER_VARIABLE_NAME, gDriverOptions, gDriverOptionCount);
  RefreshIfCached(kVarDriverOrder);
  WriteCount(u"DriverManager", gDriverManagerVariableGuid, (UINT16)gDriverOptionCount);
}
