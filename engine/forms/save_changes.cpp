// Saving the setup values: every cached variable to its store, the boot
// and driver orders with their options' attributes, and the legacy device
// order with the devices of disabled group members.
#include "engine/core/boot_option_record.h"
#include "engine/core/legacy_dev_order.h"
#include "engine/core/driver_globals.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/firmware_support.h"
#include "engine/core/pool_memory.h"
#include "engine/core/variable_access.h"
#include "engine/core/wide_format.h"
#include "engine/core/device_path_util.h"
#include "engine/forms/exit_actions.h"
#include "engine/forms/pending_default_links.h"
#include "engine/forms/question_conditions.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/variable_cache.h"
#include "engine/forms/variable_slice.h"
#include "engine/forms/variable_store.h"
#include "uefi/protocol/device_path.h"

namespace {

// Writes the cached setup values back to their variables once the user has confirmed. SaveChanges
// walks all variable indexes and sends the boot, driver and legacy device orders to their own
// routines, while the rest are written as they are. An order save first brings the active bits of
// the option records in line with the order, then rewrites the options and last the order itself.
// One failure does not stop the others: NoteFailure keeps the first status and the walk goes on.
// Listeners are signalled before and after the save, and when an order is about to change.
constexpr UINT32 kOptionVariableAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
// No runtime access, unlike the option variables, so this list cannot be read once the operating
// system has taken over.
constexpr UINT32 kDisabledDevsAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
// Attributes and the file-path length: the head a load option must hold
// before its attributes are rewritten.
constexpr UINTN kLoadOptionHeadSize = 6;
// The high byte marks a disabled member, and the low byte of its BBS index is added to it.
constexpr UINT16 kDisabledMemberMark = 0xFF00;

// Keeps the first failure of a save.
VOID NoteFailure(EFI_STATUS* First, EFI_STATUS Status) {
  // A later failure does not replace an earlier one, and a later success does not clear it.
  if (EFI_ERROR(Status) && !EFI_ERROR(*First)) *First = Status;
}

// True when the write of Size bytes of Data to variable Index loses
// nothing although the store refused it: the store holds them already, or
// they are what was read from it when the values were loaded (nobody
// changed them; a read-only store such as live readings refuses them).
BOOLEAN RefusedWriteLosesNothing(UINTN Index, const VOID* Data, UINTN Size) {
  // The values from loading are compared first, which saves a read of the store when nothing was
  // edited. The sizes must agree before the bytes are compared, or the comparison could run past
  // the shorter image.
  if (gNvramValues != nullptr && Index < gNvramValueCount && gNvramValues[Index].Image != nullptr &&
      gNvramValues[Index].Size == Size && MemCompare(gNvramValues[Index].Image, Data, Size) == 0) {
    return TRUE;
  }
  UINTN StoredSize = 0;
  VOID* Stored = ReadVariableByIndex(Index, &StoredSize);
  BOOLEAN Same = Stored != nullptr && StoredSize == Size && MemCompare(Stored, Data, Size) == 0;
  PoolFree(Stored);
  return Same;
}

// One kind of load option: the records, the name prefix, the placeholder
// and the order variable.
struct OPTION_KIND {
  // The records are changed through this pointer: SaveOptionOrder sets and clears their active
  // bits.
  BOOT_OPTION_RECORD* Records;
  UINTN Count;
  const CHAR16* NameFormat;
  // An order entry with this number stands for no option yet; SaveOptionOrder replaces it with the
  // number of an inactive option.
  UINT16 Placeholder;
  const CHAR16* OrderName;
  // The position of the edited order in gCurrentValues, which is separate from the stored variable
  // named by OrderName.
  UINTN CacheIndex;
};

// Hidden options keep the active bit they have and are not handed to placeholders.
BOOLEAN IsHidden(const BOOT_OPTION_RECORD* Record) { return (Record->Attributes & LOAD_OPTION_HIDDEN) != 0; }

const BOOT_OPTION_RECORD* FindRecord(const OPTION_KIND& Kind, UINT16 Number) {
  for (UINTN I = 0; I < Kind.Count; I++) {
    if (Kind.Records[I].OptionNumber == Number) return &Kind.Records[I];
  }
  return nullptr;
}

UINT16 OrderEntry(const UINT8* Order, UINTN Index) {
  // Put together from single bytes, low byte first, so the buffer needs no alignment: 0A 00 is
  // option 10.
  return static_cast<UINT16>(Order[2 * Index] | (Order[2 * Index + 1] << 8));
}
VOID SetOrderEntry(UINT8* Order, UINTN Index, UINT16 Value) {
  Order[2 * Index] = static_cast<UINT8>(Value);
  Order[2 * Index + 1] = static_cast<UINT8>(Value >> 8);
}

// Rewrites the first u32 of every Boot#### (Driver####) with its record's
// attributes. An option that cannot be read whole, or that is shorter than
// its attributes and path length, is left alone.
VOID RewriteOptionAttributes(const OPTION_KIND& Kind, EFI_STATUS* Failure) {
  for (UINTN I = 0; I < Kind.Count; I++) {
    CHAR16 Name[16];
    // Option 10 becomes Boot000A. The longest name, Driver and four digits, takes 11 characters
    // with its terminator and fits the 16.
    FormatWideString(Name, sizeof Name / sizeof Name[0], Kind.NameFormat, Kind.Records[I].OptionNumber);
    UINTN Size = 0;
    UINT8* Option = static_cast<UINT8*>(GetVariableAlloc(Name, &gEfiGlobalVariableGuid, nullptr, &Size));
    if (Option == nullptr) continue;
    if (Size >= kLoadOptionHeadSize) {
      UINT32 Attributes = Kind.Records[I].Attributes;
      // Only the first four bytes change. Description, path and optional data go back as they were
      // read, with the same size.
      MemCopy(Option, &Attributes, sizeof Attributes);
      NoteFailure(Failure, gRT->SetVariable(Name, const_cast<EFI_GUID*>(&gEfiGlobalVariableGuid),
                                            kOptionVariableAttributes, Size, Option));
    }
    PoolFree(Option);
  }
}

// BootOrder or DriverOrder from a copy of the cached order.
VOID SaveOptionOrder(const OPTION_KIND& Kind, BOOLEAN SignalChange, EFI_STATUS* Failure) {
  const VARIABLE_CACHE_ENTRY* Cached =
      gCurrentValues != nullptr && Kind.CacheIndex < gCurrentValueCount ? &gCurrentValues[Kind.CacheIndex] : nullptr;
  // Counts whole 16-bit entries, so an odd last byte is ignored. With nothing cached the order
  // counts as empty.
  UINTN Entries = Cached != nullptr && Cached->Image != nullptr ? static_cast<UINTN>(Cached->Size / 2) : 0;
  // An order longer than the list of records is cut to the number of records.
  if (Entries > Kind.Count) Entries = Kind.Count;
  UINT8* Order = nullptr;
  if (Entries != 0) {
    Order = static_cast<UINT8*>(PoolAlloc(Entries * 2));
    if (Order == nullptr) {
      NoteFailure(Failure, EFI_OUT_OF_RESOURCES);
      return;
    }
    // Works on a copy, so the numbers put in for placeholders do not show up in the cached order.
    MemCopy(Order, Cached->Image, Entries * 2);
  }
  // The active bit follows the order: set for the options it lists.
  for (UINTN I = 0; I < Kind.Count; I++) {
    // All bits are cleared before the listed ones are set, so an option taken out of the order
    // becomes inactive. With records 0, 1 and 2 and the order 2, 0, option 1 ends up inactive.
    if (!IsHidden(&Kind.Records[I])) Kind.Records[I].Attributes &= ~LOAD_OPTION_ACTIVE;
  }
  for (UINTN E = 0; E < Entries; E++) {
    BOOT_OPTION_RECORD* Record = const_cast<BOOT_OPTION_RECORD*>(FindRecord(Kind, OrderEntry(Order, E)));
    if (Record != nullptr && !IsHidden(Record)) Record->Attributes |= LOAD_OPTION_ACTIVE;
  }
  // Must come before placeholders are filled: the options that get their places are listed in the
  // order but keep their cleared active bit.
  RewriteOptionAttributes(Kind, Failure);
  // Placeholders take the numbers of the inactive options, in record order.
  UINTN Next = 0;
  for (UINTN E = 0; E < Entries; E++) {
    if (OrderEntry(Order, E) != Kind.Placeholder) continue;
    // Next only moves forward, so no record is used twice. With records 0 to 3 and the order 2,
    // placeholder, 0, placeholder, the active ones are 0 and 2, and the result is 2, 1, 0, 3.
    while (Next < Kind.Count &&
           ((Kind.Records[Next].Attributes & LOAD_OPTION_ACTIVE) != 0 || IsHidden(&Kind.Records[Next])))
      Next++;
    // When no inactive option is left, the remaining placeholders are written unchanged.
    if (Next >= Kind.Count) break;
    SetOrderEntry(Order, E, Kind.Records[Next].OptionNumber);
    Next++;
  }
  // The comparison has to come before the write, since afterwards the stored order would always
  // equal the new one.
  if (SignalChange) {
    UINTN StoredSize = 0;
    VOID* Stored = GetVariableAlloc(Kind.OrderName, &gEfiGlobalVariableGuid, nullptr, &StoredSize);
    BOOLEAN Same = Stored != nullptr && StoredSize == Entries * 2 && MemCompare(Stored, Order, StoredSize) == 0;
    // A missing variable and an empty order mean the same thing, so nothing is signalled.
    if (Stored == nullptr && Entries == 0) Same = TRUE;
    PoolFree(Stored);
    if (!Same) SignalProtocolListeners(&gBootOrderChangedSignalGuid);
  }
  // An empty order is written with size 0, which deletes the variable.
  EFI_STATUS Status = gRT->SetVariable(const_cast<CHAR16*>(Kind.OrderName), const_cast<EFI_GUID*>(&gEfiGlobalVariableGuid),
                                       kOptionVariableAttributes, Entries * 2, Order);
  // Writing an empty order over a missing one is no failure.
  if (!(Entries == 0 && Status == EFI_NOT_FOUND)) NoteFailure(Failure, Status);
  PoolFree(Order);
}

BOOLEAN GroupHasEntry(const LEGACY_ORDER_GROUP& Group, UINT16 Value) {
  for (UINTN I = 0; I < Group.EntryCount; I++) {
    // A member found in the group counts as enabled; SaveLegacyDevOrder marks the members that are
    // not found.
    if (LegacyOrderEntry(&Group, I) == Value) return TRUE;
  }
  return FALSE;
}

// The disabled-device list grows by the device path of a BBS index.
VOID AppendDisabledDevice(UINT16 BbsIndex, UINT8** List, UINTN* Size) {
  EFI_HANDLE Device = nullptr;
  // Each failure here returns with the list and its size untouched, so a device without a usable
  // path is left out and the save goes on.
  if (EFI_ERROR(LegacyBbsDeviceHandle(BbsIndex, &Device)) || Device == nullptr) return;
  VOID* Path = nullptr;
  if (EFI_ERROR(gBS->HandleProtocol(Device, const_cast<EFI_GUID*>(&gEfiDevicePathProtocolGuid), &Path)) ||
      Path == nullptr)
    return;
  UINTN Length = DevPathLength(static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(Path));
  if (Length == 0) return;
  UINT8* Grown = static_cast<UINT8*>(ReallocateCopy(*List, *Size, *Size + Length));
  if (Grown == nullptr) return;
  // Paths are placed one after another without a separator or count; the new one starts at the old
  // size.
  MemCopy(Grown + *Size, Path, Length);
  *List = Grown;
  *Size += Length;
}

}  // namespace

EFI_STATUS SaveLegacyDevOrder(VARIABLE_CACHE_ENTRY* Entry) {
  UINTN OrderSize = 0;
  // Taken from the store and not from the cache, so the groups follow the order as it is stored at
  // this moment.
  UINT8* BootOrder = static_cast<UINT8*>(GetVariableAlloc(u"BootOrder", &gEfiGlobalVariableGuid, nullptr, &OrderSize));
  if (BootOrder == nullptr || OrderSize < 2) {
    PoolFree(BootOrder);
    // Without a boot order there is nothing to arrange by. Neither the device order nor the
    // disabled list is written, and that is no failure.
    return EFI_SUCCESS;
  }
  EFI_STATUS Failure = EFI_SUCCESS;
  UINT8* Image = Entry != nullptr ? static_cast<UINT8*>(Entry->Image) : nullptr;
  UINTN ImageSize = Entry != nullptr ? static_cast<UINTN>(Entry->Size) : 0;
  // Two images are built: ToStore gets the marks for disabled members and goes to the variable,
  // while ToCache keeps the free slots as they were and becomes the cached value.
  UINT8* ToStore = nullptr;
  UINT8* ToCache = nullptr;
  UINT8* Disabled = nullptr;
  UINTN DisabledSize = 0;
  if (Image != nullptr && ImageSize != 0) {
    ToStore = static_cast<UINT8*>(PoolAlloc(ImageSize));
    ToCache = static_cast<UINT8*>(PoolAlloc(ImageSize));
    if (ToStore == nullptr || ToCache == nullptr) {
      PoolFree(ToStore);
      PoolFree(ToCache);
      PoolFree(BootOrder);
      return EFI_OUT_OF_RESOURCES;
    }
    MemCopy(ToStore, Image, ImageSize);
    // Both copies start with the full image, so bytes that no group is placed over still hold
    // defined content.
    MemCopy(ToCache, Image, ImageSize);
    UINTN Out = 0;
    for (UINTN E = 0; E + 1 < OrderSize; E += 2) {
      BOOT_OPTION_RECORD* Record = FindBootOption(static_cast<UINT16>(BootOrder[E] | (BootOrder[E + 1] << 8)));
      if (Record == nullptr) break;
      // Other kinds of option have no group and take no room in the output.
      if (!IsLegacyOption(Record)) continue;
      LEGACY_ORDER_GROUP Group = {};
      // Groups are read from the untouched Image, because a record's offset still refers to the
      // old layout until its group has been placed.
      if (EFI_ERROR(LegacyOrderGroupAt(Image, ImageSize, static_cast<UINTN>(Record->LegacyGroupOffset), &Group))) break;
      UINTN GroupSize = Group.NextOffset - Group.Offset;
      // Keeps both copies below within their buffers, which are exactly ImageSize bytes long.
      if (Out + GroupSize > ImageSize) break;
      // With group A of 10 bytes at offset 0, group B of 8 bytes at 10 and B's option first in the
      // boot order, B goes to 0 and A to 8.
      MemCopy(ToStore + Out, Image + Group.Offset, GroupSize);
      MemCopy(ToCache + Out, Image + Group.Offset, GroupSize);
      LEGACY_ORDER_GROUP Placed = {};
      // Read again at its new place, so entry numbers match the position the marks are written to.
      LegacyOrderGroupAt(ToStore, ImageSize, Out, &Placed);
      for (UINTN M = 0; Record->LegacyMembers != nullptr && M < Record->LegacyMemberCount; M++) {
        UINT16 Bbs = Record->LegacyMembers[M].BbsIndex;
        if (GroupHasEntry(Group, Bbs)) continue;
        for (UINTN I = 0; I < Placed.EntryCount; I++) {
          // A slot holding this number is free. The first such slot takes the mark, and the break
          // below keeps one member from filling several.
          if (LegacyOrderEntry(&Placed, I) != gNextFreeBootOptionNumber) continue;
          // For BBS index 3 the mark is 0xFF03. Only the low byte of the index goes in.
          UINT16 Mark = static_cast<UINT16>(kDisabledMemberMark | (Bbs & 0xFF));
          MemCopy(ToStore + Out + kLegacyGroupHeadSize + 2 * I, &Mark, sizeof Mark);
          break;
        }
        // Runs whether or not the group had a free slot, so the device is listed as disabled even
        // when no mark could be placed.
        AppendDisabledDevice(Bbs, &Disabled, &DisabledSize);
      }
      // The record must follow its group to the new place, because ToCache replaces the image
      // these offsets point into.
      Record->LegacyGroupOffset = Out;
      Out += GroupSize;
    }
    // Released only after the loop, which reads the groups from it. The size stays the same, so
    // Entry->Size needs no change.
    PoolFree(Entry->Image);
    Entry->Image = ToCache;

    UINT32 Attributes = 0;
    UINTN StoredSize = 0;
    VOID* Stored = GetVariableAlloc(kLegacyDevOrderVariableName, &gLegacyDevOrderVariableGuid, &Attributes, &StoredSize);
    // An existing variable keeps its own attributes, since rewriting it with different ones would
    // be refused; a new one gets the defaults.
    if (Stored == nullptr) Attributes = kOptionVariableAttributes;
    // Compared with the marked image, since that is what the variable holds after a save.
    if (Stored == nullptr || StoredSize != ImageSize || MemCompare(Stored, ToStore, ImageSize) != 0)
      SignalProtocolListeners(&gBootOrderChangedSignalGuid);
    PoolFree(Stored);
    NoteFailure(&Failure, gRT->SetVariable(const_cast<CHAR16*>(kLegacyDevOrderVariableName),
                                           const_cast<EFI_GUID*>(&gLegacyDevOrderVariableGuid), Attributes,
                                           ImageSize, ToStore));
    PoolFree(ToStore);
  }
  EFI_STATUS Status =
      gRT->SetVariable(const_cast<CHAR16*>(kDisabledDevsVariableName), const_cast<EFI_GUID*>(&gDisabledDevsVariableGuid),
                       kDisabledDevsAttributes, DisabledSize, Disabled);
  // With no disabled device the write has size 0 and deletes the variable. If there was none,
  // EFI_NOT_FOUND is the expected answer.
  if (!(DisabledSize == 0 && Status == EFI_NOT_FOUND)) NoteFailure(&Failure, Status);
  PoolFree(Disabled);
  PoolFree(BootOrder);
  return Failure;
}

// The result says whether the save was carried out, not whether all writes worked: FALSE means
// that it was declined or held back, and store errors are reported only through StoreStatus.
BOOLEAN SaveChanges(const MESSAGE_TEMPLATE* Template, EFI_STATUS* StoreStatus) {
  if (StoreStatus != nullptr) *StoreStatus = EFI_SUCCESS;
  if (!ExitActionConfirmed(Template)) return FALSE;
  // A TRUE result stops the save here, before a signal is sent or a variable written.
  if (SetupCheckSubmitAllowed()) return FALSE;
  SignalProtocolListeners(&gSaveStartingSignalGuid);
  EFI_STATUS Failure = EFI_SUCCESS;
  UINTN ResetFlagIndex = 0;
  // Done ahead of the loop, so the pass over this variable comes after its flag has been set.
  if (gResetOnExit && FindVariableByVarstoreId(&ResetFlagIndex) != nullptr) {
    UINT16 One = 1;
    NoteFailure(&Failure, WriteVariableSlice(ResetFlagIndex, 0, sizeof One, &One));
  }
  const OPTION_KIND Boot = {gBootOptions, gBootOptionCount, u"Boot%04X", gNextFreeBootOptionNumber, u"BootOrder",
                            kVarBootOrder};
  const OPTION_KIND Driver = {gDriverOptions,           gDriverOptionCount, u"Driver%04X",
                              gNextFreeDriverOptionNumber, u"DriverOrder",   kVarDriverOrder};
  UINTN Count = GetVariableCount();
  for (UINTN Index = 0; Index < Count; Index++) {
    if (Index == kVarBootOrder) {
      // Only the boot order announces a change; the driver order below is saved with the signal
      // turned off.
      SaveOptionOrder(Boot, TRUE, &Failure);
    } else if (Index == kVarDriverOrder) {
      SaveOptionOrder(Driver, FALSE, &Failure);
    } else if (Index == kVarLegacyDevOrder) {
      VARIABLE_CACHE_ENTRY* Entry =
          gCurrentValues != nullptr && Index < gCurrentValueCount ? &gCurrentValues[Index] : nullptr;
      NoteFailure(&Failure, SaveLegacyDevOrder(Entry));
    } else if (gCurrentValues != nullptr && Index < gCurrentValueCount && gCurrentValues[Index].Image != nullptr &&
               gCurrentValues[Index].Size != 0) {
      // The entry is replaced when it is read back: write from a copy.
      UINTN Size = static_cast<UINTN>(gCurrentValues[Index].Size);
      VOID* Copy = PoolAlloc(Size);
      if (Copy == nullptr) {
        NoteFailure(&Failure, EFI_OUT_OF_RESOURCES);
        // Lack of memory for one variable is noted and the next one is still tried.
        continue;
      }
      MemCopy(Copy, gCurrentValues[Index].Image, Size);
      EFI_STATUS Written = WriteVariableByIndex(Index, Copy, Size);
      // The refusal is examined only after a failed write, so the extra read of the store costs
      // nothing in the normal case.
      if (EFI_ERROR(Written) && RefusedWriteLosesNothing(Index, Copy, Size)) Written = EFI_SUCCESS;
      NoteFailure(&Failure, Written);
      PoolFree(Copy);
    }
  }
  CallHook(ENGINE_HOOK_AFTER_SAVE, nullptr);
  SignalProtocolListeners(&gSaveFinishedSignalGuid);
  // Set after the hook and the finishing signal, which run even when some writes failed.
  if (StoreStatus != nullptr) *StoreStatus = Failure;
  return TRUE;
}

BOOLEAN SaveChangesAndReset(EFI_STATUS* StoreStatus) {
  // When the save is declined both flags keep their values. Once it has been carried out they are
  // set even if StoreStatus reports a failed write.
  if (!SaveChanges(&kTemplateSaveAndReset, StoreStatus)) return FALSE;
  gChangesSaved = TRUE;
  gResetOnExit = TRUE;
  return TRUE;
}
