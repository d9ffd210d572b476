// The cached boot and driver orders: placeholders of disabled options, the
// edit of one position, and the placeholders of disabled legacy members.
#include "engine/forms/order_edit.h"

#include "engine/core/pool_memory.h"
#include "engine/forms/pending_engine_links.h"

namespace {

struct OrderKind {
  UINTN Index;  // of the cached order
  const BOOT_OPTION_RECORD* Records;
  UINTN Count;
  UINT16 Placeholder;
};

const BOOT_OPTION_RECORD* FindOption(const BOOT_OPTION_RECORD* Records, UINTN Count, UINT16 Number) {
  for (UINTN I = 0; I < Count; I++) {
    if (Records[I].OptionNumber == Number) return &Records[I];
  }
  return nullptr;
}

BOOLEAN IsHidden(const OrderKind& Kind, UINT16 Number) {
  const BOOT_OPTION_RECORD* Option = FindOption(Kind.Records, Kind.Count, Number);
  return Option != nullptr && (Option->Attributes & LOAD_OPTION_HIDDEN) != 0;
}

UINT16 EntryAt(const UINT8* Image, UINTN Position) {
  UINT16 Value;
  MemCopy(&Value, Image + 2 * Position, sizeof Value);
  return Value;
}

VOID SetEntry(UINT8* Image, UINTN Position, UINT16 Value) { MemCopy(Image + 2 * Position, &Value, sizeof Value); }

// The chosen value is the placeholder: the entries after P move up, hidden
// ones staying where they are, and the placeholder goes before the hidden.
VOID DisableAt(const OrderKind& Kind, UINT16* Order, UINTN P) {
  UINTN N = Kind.Count;
  UINTN Hidden = 0;
  for (UINTN I = P; I + 1 < N; I++) {
    if (IsHidden(Kind, Order[I + 1])) {
      Hidden++;
    } else {
      Order[I] = Order[I + 1];
    }
  }
  if (Hidden < N) Order[N - 1 - Hidden] = Kind.Placeholder;
}

// A disabled slot receives V: an enabled V becomes the last enabled option,
// a disabled one takes the first placeholder.
VOID EnableValue(const OrderKind& Kind, UINT16* Order, UINT16 V) {
  UINTN N = Kind.Count;
  UINTN Q = N;
  for (UINTN I = 0; I < N; I++) {
    if (Order[I] == V) {
      Q = I;
      break;
    }
  }
  if (Q == N) {
    for (UINTN I = 0; I < N; I++) {
      if (Order[I] == Kind.Placeholder) {
        Order[I] = V;
        return;
      }
    }
    return;
  }
  UINTN I = Q;
  while (I + 1 < N && Order[I + 1] != Kind.Placeholder) {
    Order[I] = Order[I + 1];
    I++;
  }
  Order[I] = V;
}

EFI_STATUS ApplyEdit(const OrderKind& Kind, UINT16 V, UINTN* Offset, UINTN* Size, VOID** Image) {
  if (Offset == nullptr || Size == nullptr || Image == nullptr) return EFI_INVALID_PARAMETER;
  UINTN N = Kind.Count;
  UINTN P = *Offset / 2;
  if (Kind.Records == nullptr || N == 0 || P >= N) return EFI_INVALID_PARAMETER;
  UINT16* Order = static_cast<UINT16*>(PoolAlloc(N * sizeof(UINT16)));
  if (Order == nullptr) return EFI_OUT_OF_RESOURCES;
  // A copy of the cached order, N entries; positions it lacks are disabled.
  UINTN Cached = 0;
  const UINT8* Source = nullptr;
  if (gCurrentValues != nullptr && Kind.Index < gCurrentValueCount && gCurrentValues[Kind.Index].Image != nullptr) {
    Source = static_cast<const UINT8*>(gCurrentValues[Kind.Index].Image);
    Cached = static_cast<UINTN>(gCurrentValues[Kind.Index].Size / 2);
  }
  for (UINTN I = 0; I < N; I++) Order[I] = I < Cached ? EntryAt(Source, I) : Kind.Placeholder;
  UINT16 Old = Order[P];
  if (V == Old) {
    // unchanged
  } else if (V == Kind.Placeholder) {
    DisableAt(Kind, Order, P);
  } else if (Old == Kind.Placeholder) {
    EnableValue(Kind, Order, V);
  } else {
    for (UINTN I = 0; I < N; I++) {
      if (I != P && Order[I] == V) Order[I] = Old;
    }
    Order[P] = V;
  }
  *Offset = 0;
  *Size = N * sizeof(UINT16);
  *Image = Order;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS BootOrderApplyEdit(UINT16 Value, UINTN* Offset, UINTN* Size, VOID** Image) {
  return ApplyEdit({kVarBootOrder, gBootOptions, gBootOptionCount, gNextFreeBootOptionNumber}, Value, Offset, Size,
                   Image);
}

EFI_STATUS DriverOrderApplyEdit(UINT16 Value, UINTN* Offset, UINTN* Size, VOID** Image) {
  return ApplyEdit({kVarDriverOrder, gDriverOptions, gDriverOptionCount, gNextFreeDriverOptionNumber}, Value, Offset,
                   Size, Image);
}

VOID ShowDisabledOrderEntries(VARIABLE_CACHE_ENTRY* Entry, const BOOT_OPTION_RECORD* Records, UINTN RecordCount,
                              UINT16 Placeholder) {
  if (Entry == nullptr || Entry->Image == nullptr || Records == nullptr) return;
  UINT8* Image = static_cast<UINT8*>(Entry->Image);
  UINTN Entries = static_cast<UINTN>(Entry->Size / 2);
  for (UINTN I = 0; I < Entries; I++) {
    const BOOT_OPTION_RECORD* Option = FindOption(Records, RecordCount, EntryAt(Image, I));
    if (Option != nullptr && (Option->Attributes & (LOAD_OPTION_ACTIVE | LOAD_OPTION_HIDDEN)) == 0) {
      SetEntry(Image, I, Placeholder);
    }
  }
}

VOID ShowDisabledLegacyMembers(VARIABLE_CACHE_ENTRY* Entry, UINT16 Placeholder) {
  if (Entry == nullptr || Entry->Image == nullptr) return;
  UINT8* Image = static_cast<UINT8*>(Entry->Image);
  UINT64 Size = Entry->Size;
  UINT64 At = 0;
  // A group: u32 type, u16 length L (counting itself), L / 2 - 1 entries.
  while (At + 6 <= Size) {
    UINT16 Length;
    MemCopy(&Length, Image + At + 4, sizeof Length);
    if (Length < 2 || Length >= Size || At + 4 + Length > Size) return;
    UINTN Entries = Length / 2 - 1;
    for (UINTN I = 0; I < Entries; I++) {
      UINT8* Slot = Image + At + 6 + 2 * I;
      UINT16 Value;
      MemCopy(&Value, Slot, sizeof Value);
      if (Value >= 0x100) MemCopy(Slot, &Placeholder, sizeof Placeholder);
    }
    At += 4 + static_cast<UINT64>(Length);
  }
}
