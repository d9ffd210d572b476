// The legacy device order kept in line: see legacy_order_sync.h.
#include "engine/boot/legacy_order_sync.h"

#include "engine/core/little_endian.h"
#include "engine/boot/boot_options.h"
#include "engine/boot/boot_order.h"
#include "engine/boot/device_size_text.h"
#include "engine/boot/legacy_device_name.h"
#include "engine/core/driver_globals.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/legacy_dev_order.h"
#include "engine/core/pool_memory.h"
#include "engine/core/variable_access.h"
#include "engine/core/wide_format.h"
#include "engine/core/wide_string.h"
#include "engine/core/firmware_support.h"
#include "engine/forms/exit_actions.h"
#include "engine/forms/pending_default_links.h"
#include "uefi/protocol/block_io.h"

namespace {

// Without the non-volatile attribute, the words written with this are gone after a reset.
constexpr UINT32 kBootAccess = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 kOrderAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
// Entries from this value up are disabled, and their low byte still holds the BBS index: 0xFF03 is
// device 3, disabled. Code that looks up a device therefore masks the entry with 0xFF first.
constexpr UINT16 kDisabledMark = 0xFF00;
constexpr UINT8 kBbsDiskSubtype = 9;
// Bounds the walk over paths taken from handles, which come without a size of their own.
constexpr UINTN kMaxPathBytes = 64 * 1024;

struct TypeText {
  UINT16 Type;
  EFI_STRING_ID Id;
};
const TypeText kTypeTexts[] = {{BBS_FLOPPY, 0x02DB},  {BBS_HARDDISK, 0x009E},      {BBS_CDROM, 0x02DC},
                               {BBS_USB, 0x02DD},     {BBS_EMBED_NETWORK, 0x02DE}, {BBS_BEV_DEVICE, 0x02DF}};
constexpr EFI_STRING_ID kStrUnknown = 0x02E0;

VOID Put16(UINT8* At, UINT16 Value) {
  At[0] = (UINT8)Value;
  At[1] = (UINT8)(Value >> 8);
}

VOID WriteWord(const CHAR16* Name, UINT16 Value) {
  gRT->SetVariable(const_cast<CHAR16*>(Name), const_cast<EFI_GUID*>(&gLegacyDevOrderVariableGuid), kBootAccess,
                   sizeof Value, &Value);
}

// The size of the device path at Path within Limit bytes, end node
// included; 0 when it has no end node there.
UINTN PathSize(const UINT8* Path, UINTN Limit) {
  UINTN at = 0;
  while (at + 4 <= Limit) {
    UINTN length = ReadLe16(Path + at + 2);
    // A node's length counts its 4-byte header, so a smaller one is malformed and a length of 0
    // would loop forever. The second test keeps the walk inside Limit. Nodes of 12 and 6 bytes and
    // an end node of 4 give 22.
    if (length < 4 || length > Limit - at) return 0;
    // Only the end of the entire path stops the walk; a node that ends one instance of a
    // multi-instance path is stepped over like any other.
    if ((Path[at] & 0x7F) == END_DEVICE_PATH_TYPE && Path[at + 1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
      return at + length;
    }
    at += length;
  }
  return 0;
}

// The path returned belongs to the handle's protocol, so callers must not free it.
EFI_DEVICE_PATH_PROTOCOL* HandlePath(EFI_HANDLE Handle) {
  EFI_DEVICE_PATH_PROTOCOL* path = nullptr;
  if (Handle == nullptr ||
      EFI_ERROR(gBS->HandleProtocol(Handle, GuidPtr(gEfiDevicePathProtocolGuid), (VOID**)&path))) {
    return nullptr;
  }
  return path;
}

// The BBS type text of the engine's strings; "Unknown" for another type.
CHAR16* TypeTextOf(UINT16 Type) {
  EFI_STRING_ID id = kStrUnknown;
  for (const TypeText& t : kTypeTexts) {
    if (t.Type == Type) id = t.Id;
  }
  return HiiFetchString(EngineHiiHandle, id, nullptr);
}

// A Block I/O device whose path holds a BBS disk node naming the entry's
// bus, device, function and drive number.
EFI_DEVICE_PATH_PROTOCOL* BbsDiskPath(const BBS_TABLE* Entry) {
  UINTN count = 0;
  EFI_HANDLE* handles = nullptr;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, GuidPtr(gEfiBlockIoProtocolGuid), nullptr, &count, &handles))) {
    return nullptr;
  }
  EFI_DEVICE_PATH_PROTOCOL* found = nullptr;
  for (UINTN h = 0; h < count && found == nullptr; h++) {
    const UINT8* path = reinterpret_cast<const UINT8*>(HandlePath(handles[h]));
    UINTN size = path != nullptr ? PathSize(path, kMaxPathBytes) : 0;
    // PathSize has already checked every node up to size, so each step is at least 4 bytes and
    // stays inside the path. A handle without a usable path has size 0 and skips the loop.
    for (UINTN at = 0; at + 4 <= size; at += ReadLe16(path + at + 2)) {
      const UINT8* node = path + at;
      // 15 bytes are the 4-byte header, one byte each for bus, device and function, and the 8-byte
      // drive number at offset 7. That offset is unaligned, hence the copy below.
      if ((node[0] & 0x7F) != BBS_DEVICE_PATH || node[1] != kBbsDiskSubtype || ReadLe16(node + 2) < 15) continue;
      UINT64 drive = 0;
      MemCopy(&drive, node + 7, sizeof drive);
      if (node[4] == (UINT8)Entry->Bus && node[5] == (UINT8)Entry->Device && node[6] == (UINT8)Entry->Function &&
          drive == Entry->AssignedDriveNumber) {
        found = (EFI_DEVICE_PATH_PROTOCOL*)path;
        break;
      }
    }
  }
  // Frees just the handle array; the path found stays with its handle.
  gBS->FreePool(handles);
  return found;
}

// Member Name of the BBS entry: its description, or the device's name and
// type text; then the size of its disk.
VOID MemberName(const LEGACY_BBS_INFO* Info, UINT16 BbsIndex, CHAR16* Name) {
  // Counted in characters, as FormatWideString takes it, not in bytes.
  const UINTN room = sizeof(((LEGACY_GROUP_MEMBER*)nullptr)->Name) / sizeof(CHAR16);
  Name[0] = 0;
  const BBS_TABLE* entry = LegacyBbsEntry(Info, BbsIndex);
  if (entry == nullptr) return;
  EFI_HANDLE handle = BbsEntryHandle(entry);
  // The composed name is only the fallback. Each of its two parts is replaced on its own by the
  // "Unknown" text when it is null, so the format never gets a null string.
  if (!BbsEntryDescription(entry, Name)) {
    CHAR16* device = GetLegacyDeviceName(handle, BbsIndex, Info->HddInfo, Info->HddCount);
    CHAR16* type = TypeTextOf(entry->DeviceType);
    CHAR16* unknown = HiiFetchString(EngineHiiHandle, kStrUnknown, nullptr);
    const CHAR16* fallback = unknown != nullptr ? unknown : u"Unknown";
    FormatWideString(Name, room, u"%s %s", device != nullptr ? device : fallback, type != nullptr ? type : fallback);
    PoolFree(device);
    PoolFree(type);
    PoolFree(unknown);
  }
  EFI_DEVICE_PATH_PROTOCOL* path = HandlePath(handle);
  // A handle without a device path can still get a size through the Block I/O device that names
  // the same drive. CD-ROM entries are left out of this search.
  if (path == nullptr && entry->DeviceType != BBS_CDROM) path = BbsDiskPath(entry);
  CHAR16* size = path != nullptr ? DevicePathSizeText(path) : nullptr;
  if (size != nullptr) {
    UINTN length = WideStrLen(Name);
    while (length > 0 && Name[length - 1] == u' ') Name[--length] = 0;
    // Name is an input of the format, so the result is built in a second array of the same length
    // and copied back.
    CHAR16 named[sizeof(((LEGACY_GROUP_MEMBER*)nullptr)->Name) / sizeof(CHAR16)];
    FormatWideString(named, room, u"%s%s", Name, size);
    MemCopy(Name, named, sizeof named);
  }
  PoolFree(size);
}

// The group just appended at Group of the new image: disabled entries of a
// network group or of devices not listed as disabled come back, then the
// disabled ones move behind the enabled ones.
VOID SettleGroup(const LEGACY_BBS_INFO* Info, UINT8* Entries, UINTN Count, UINT32 Type) {
  for (UINTN i = 0; i < Count; i++) {
    UINT16 value = ReadLe16(Entries + 2 * i);
    if (value < kDisabledMark) continue;
    // Network entries are enabled without a look at their device. For other types an index without
    // a BBS entry gives null, which counts as disabled, so such an entry keeps its mark.
    if (Type == BBS_EMBED_NETWORK || !IsBbsDeviceDisabled(LegacyBbsEntry(Info, value & 0xFF))) {
      Put16(Entries + 2 * i, value & 0xFF);
    }
  }
  for (UINTN i = 0; i < Count; i++) {
    if (ReadLe16(Entries + 2 * i) < kDisabledMark) continue;
    // Each disabled entry trades places with the next enabled one. 0xFF05, 0xFF02, 3, 4 becomes 3,
    // 0xFF02, 0xFF05, 4 and then 3, 4, 0xFF05, 0xFF02: the enabled entries keep their order, the
    // disabled ones may not.
    for (UINTN j = i + 1; j < Count; j++) {
      UINT16 later = ReadLe16(Entries + 2 * j);
      if (later >= kDisabledMark) continue;
      UINT16 disabled = ReadLe16(Entries + 2 * i);
      Put16(Entries + 2 * i, later);
      Put16(Entries + 2 * j, disabled);
      break;
    }
  }
}

// The members of the record, one per entry of its new group.
BOOLEAN RebuildMembers(const LEGACY_BBS_INFO* Info, BOOT_OPTION_RECORD* Record, const UINT8* Entries, UINTN Count) {
  // An empty group still gets room for one member, so a null result means only that the allocation
  // failed.
  auto* members = static_cast<LEGACY_GROUP_MEMBER*>(PoolAllocZeroed((Count == 0 ? 1 : Count) * sizeof(LEGACY_GROUP_MEMBER)));
  if (members == nullptr) return FALSE;
  for (UINTN i = 0; i < Count; i++) {
    // The mark is stripped, so a disabled entry is named like an enabled one.
    members[i].BbsIndex = ReadLe16(Entries + 2 * i) & 0xFF;
    MemberName(Info, members[i].BbsIndex, members[i].Name);
  }
  // The old array goes only once the new one is complete; on failure the record still owns its old
  // members.
  PoolFree(Record->LegacyMembers);
  Record->LegacyMembers = members;
  Record->LegacyMemberCount = (UINT16)Count;
  return TRUE;
}

BOOLEAN InOrder(const UINT16* Order, UINTN Count, UINT16 Number) {
  for (UINTN i = 0; i < Count; i++) {
    if (Order[i] == Number) return TRUE;
  }
  return FALSE;
}

}  // namespace

BOOLEAN IsBbsDeviceDisabled(const BBS_TABLE* Entry) {
  if (Entry == nullptr) return TRUE;
  const UINT8* path = reinterpret_cast<const UINT8*>(HandlePath(BbsEntryHandle(Entry)));
  UINTN size = path != nullptr ? PathSize(path, kMaxPathBytes) : 0;
  if (size == 0) return TRUE;
  UINTN listSize = 0;
  UINT8* list = static_cast<UINT8*>(GetVariableAlloc(kDisabledDevsVariableName, &gDisabledDevsVariableGuid, nullptr, &listSize));
  BOOLEAN disabled = FALSE;
  // The list is a run of device paths, each with its own end node, so the size of one leads to the
  // next. A malformed path ends the search, and a missing variable disables nothing.
  for (UINTN at = 0; list != nullptr && at < listSize && !disabled;) {
    UINTN one = PathSize(list + at, listSize - at);
    if (one == 0) break;
    disabled = one == size && MemCompare(list + at, path, size) == 0;
    at += one;
  }
  PoolFree(list);
  return disabled;
}

BOOLEAN LegacyGroupMatchesOption(const BOOT_OPTION_RECORD* Option, UINT32 GroupType, EFI_HANDLE MemberHandle) {
  if (Option == nullptr || Option->DevicePath == nullptr) return FALSE;
  CHAR16 name[16];
  BootOptionVariableName(FALSE, Option->OptionNumber, name);
  UINTN varSize = 0;
  UINT8* variable = static_cast<UINT8*>(GetVariableAlloc(name, &gEfiGlobalVariableGuid, nullptr, &varSize));
  // The record carries no length for its path list, so it is read from the stored load option: 4
  // bytes of attributes, then the 16-bit list length. A missing or short variable gives 0.
  UINTN listLength = variable != nullptr && varSize >= 6 ? ReadLe16(variable + 4) : 0;
  PoolFree(variable);
  const UINT8* list = Option->DevicePath;
  UINTN first = PathSize(list, listLength);
  // A length of 0 also ends here, as PathSize then returns 0. An option whose variable cannot be
  // read therefore matches on its type alone, which the caller has compared before.
  if (first == 0 || first == listLength) return TRUE;
  const UINT8* member = reinterpret_cast<const UINT8*>(HandlePath(MemberHandle));
  if (member == nullptr) return TRUE;
  UINTN second = PathSize(list + first, listLength - first);
  UINTN memberSize = PathSize(member, kMaxPathBytes);
  if (second != 0 && second == memberSize && MemCompare(list + first, member, second) == 0) return TRUE;
  return member[0] == GroupType || member[0] == LegacyOptionDeviceType(Option);
}

// Walks BootOrder once and, for each legacy option, searches the stored image from its start. A
// matched group is copied to the end of the new image, settled there and used to rebuild the
// record's members. The variables are written only after the whole walk.
VOID SyncLegacyDevOrder() {
  LEGACY_BBS_INFO info;
  if (gRT == nullptr || EFI_ERROR(GetLegacyBbsInfo(&info))) return;
  UINT32 attributes = 0;
  UINTN imageSize = 0;
  UINT8* stored = static_cast<UINT8*>(
      GetVariableAlloc(kLegacyDevOrderVariableName, &gLegacyDevOrderVariableGuid, &attributes, &imageSize));
  UINTN orderSize = 0;
  UINT16* order = static_cast<UINT16*>(GetVariableAlloc(u"BootOrder", &gEfiGlobalVariableGuid, nullptr, &orderSize));
  // The stored size is enough because each group is copied at most once.
  UINT8* image = stored != nullptr ? static_cast<UINT8*>(PoolAllocZeroed(imageSize)) : nullptr;
  UINT16* newOrder = order != nullptr ? static_cast<UINT16*>(PoolAllocZeroed(orderSize + 2)) : nullptr;
  UINT16 matched = 0;
  BOOLEAN ok = stored != nullptr && order != nullptr && image != nullptr && newOrder != nullptr;
  UINTN out = 0;
  UINTN kept = 0;
  for (UINTN o = 0; ok && o < orderSize / sizeof(UINT16); o++) {
    BOOT_OPTION_RECORD* record = FindBootOption(order[o]);
    // A number without a record is left out of the new BootOrder and does not stop the walk.
    if (record == nullptr) continue;
    if (!IsLegacyOption(record)) {
      newOrder[kept++] = order[o];
      continue;
    }
    UINT16 type = LegacyOptionDeviceType(record);
    LEGACY_ORDER_GROUP group = {};
    BOOLEAN found = FALSE;
    for (UINTN at = 0; !found;) {
      EFI_STATUS status = LegacyOrderGroupAt(stored, imageSize, at, &group);
      // EFI_NOT_FOUND is the normal end of the image. Any other error means an invalid group and
      // gives up the whole rebuild.
      if (status == EFI_NOT_FOUND) break;
      if (EFI_ERROR(status)) {
        ok = FALSE;
        break;
      }
      at = group.NextOffset;
      // An empty group has no first entry to look up, so it can match no option.
      if (group.EntryCount == 0 || group.DeviceType != type) continue;
      const BBS_TABLE* first = LegacyBbsEntry(&info, LegacyOrderEntry(&group, 0) & 0xFF);
      found = LegacyGroupMatchesOption(record, group.DeviceType, first != nullptr ? BbsEntryHandle(first) : nullptr);
    }
    if (!ok) break;
    if (!found) continue;  // dropped from BootOrder
    UINTN groupSize = group.NextOffset - group.Offset;
    // The copy must come before the mark below, so that the new image keeps the group's real type.
    MemCopy(image + out, stored + group.Offset, groupSize);
    stored[group.Offset] = 0xFF;  // no later option matches this group
    stored[group.Offset + 1] = stored[group.Offset + 2] = stored[group.Offset + 3] = 0;
    SettleGroup(&info, image + out + kLegacyGroupHeadSize, group.EntryCount, group.DeviceType);
    // The offset counts in the new image: if groups of 12 and 10 bytes are taken, the second
    // option gets 12.
    record->LegacyGroupOffset = out;
    // On failure the old array stays, but a count of 0 keeps readers from pairing it with the new
    // group.
    if (!RebuildMembers(&info, record, image + out + kLegacyGroupHeadSize, group.EntryCount)) record->LegacyMemberCount = 0;
    out += groupSize;
    matched++;
    newOrder[kept++] = order[o];
  }
  if (ok) {
    // The attributes are those the variable was read with. When no group matched, out is 0, and
    // SetVariable with a size of 0 deletes the variable.
    gRT->SetVariable(const_cast<CHAR16*>(kLegacyDevOrderVariableName),
                     const_cast<EFI_GUID*>(&gLegacyDevOrderVariableGuid), attributes, out, image);
    gRT->SetVariable(const_cast<CHAR16*>(EFI_BOOT_ORDER_VARIABLE_NAME), const_cast<EFI_GUID*>(&gEfiGlobalVariableGuid),
                     kOrderAttributes, kept * sizeof(UINT16), newOrder);
    for (UINTN i = 0; i < gBootOptionCount; i++) {
      // Assigned rather than added, so the active flag is cleared too.
      if (!InOrder(newOrder, kept, gBootOptions[i].OptionNumber)) gBootOptions[i].Attributes = LOAD_OPTION_HIDDEN;
    }
  }
  // With both variables present, a failed allocation or an invalid group writes nothing at all; a
  // missing variable still resets both words to 0.
  if (ok || stored == nullptr || order == nullptr) {
    WriteWord(kLegacyDevVariableName, ok ? matched : 0);
    WriteWord(kLegacyGroupVariableName, 0);
  }
  PoolFree(stored);
  PoolFree(order);
  PoolFree(image);
  PoolFree(newOrder);
}

namespace {

// What the rebuild found for each record.
constexpr UINT8 kNotWalked = 0;
// A legacy option that was visited but matched no group, or that has no members to match by.
constexpr UINT8 kWithoutGroup = 1;
constexpr UINT8 kWithGroup = 2;

// Whether Group lists the BBS device Index (enabled or not).
BOOLEAN GroupLists(const LEGACY_ORDER_GROUP* Group, UINT16 Index) {
  for (UINTN i = 0; i < Group->EntryCount; i++) {
    if ((LegacyOrderEntry(Group, i) & 0xFF) == Index) return TRUE;
  }
  return FALSE;
}

// Whether the stored "LegacyDevOrder" differs from the Size bytes of Image.
BOOLEAN StoredOrderDiffers(const UINT8* Image, UINTN Size) {
  UINTN storedSize = 0;
  UINT8* stored = static_cast<UINT8*>(
      GetVariableAlloc(kLegacyDevOrderVariableName, &gLegacyDevOrderVariableGuid, nullptr, &storedSize));
  BOOLEAN differs = stored == nullptr || storedSize != Size || MemCompare(stored, Image, Size) != 0;
  PoolFree(stored);
  return differs;
}

}  // namespace

// Copies groups from Source in BootOrder order into a new image and notes each record's offset
// aside. Target and the records change together at the end, or not at all. With groups of 12 and
// 10 bytes in Source and the second one's option first in BootOrder, the new offsets are 0 and 10.
VOID RebuildLegacyDevOrder(VARIABLE_CACHE_ENTRY* Target, const VARIABLE_CACHE_ENTRY* Source) {
  LEGACY_BBS_INFO info;
  if (gRT == nullptr || Target == nullptr || Source == nullptr || EFI_ERROR(GetLegacyBbsInfo(&info))) return;
  UINTN orderSize = 0;
  UINT16* order = static_cast<UINT16*>(GetVariableAlloc(u"BootOrder", &gEfiGlobalVariableGuid, nullptr, &orderSize));
  const UINTN orderCount = order != nullptr ? orderSize / sizeof(UINT16) : 0;
  const UINTN sourceSize = Source->Image != nullptr ? (UINTN)Source->Size : 0;
  // The groups already taken get type 0xFF in a scratch copy of Source, so
  // that a group lands in the new image once at most and the image never
  // outgrows Source.
  UINT8* groups = static_cast<UINT8*>(PoolAlloc(sourceSize + 1));
  UINT8* image = static_cast<UINT8*>(PoolAllocZeroed(sourceSize + 1));
  // Each record's new offset, applied only when the walk completes; a
  // legacy option without a group gets the end of the finished image.
  UINT64* offsets = static_cast<UINT64*>(PoolAllocZeroed((gBootOptionCount + 1) * sizeof(UINT64)));
  UINT8* walked = static_cast<UINT8*>(PoolAllocZeroed(gBootOptionCount + 1));
  if (orderCount == 0 || sourceSize == 0 || groups == nullptr || image == nullptr || offsets == nullptr || walked == nullptr) {
    PoolFree(order);
    PoolFree(groups);
    PoolFree(image);
    PoolFree(offsets);
    PoolFree(walked);
    return;
  }
  MemCopy(groups, Source->Image, sourceSize);
  BOOLEAN complete = TRUE;
  BOOLEAN invalid = FALSE;
  UINTN out = 0;
  for (UINTN o = 0; o < orderCount && !invalid; o++) {
    BOOT_OPTION_RECORD* record = FindBootOption(order[o]);
    // This stops the walk but is not an invalid image: the groups copied so far are still compared
    // with the stored variable below.
    if (record == nullptr) {
      complete = FALSE;
      break;
    }
    // The difference is an index only because the record is an element of gBootOptions; walked and
    // offsets are parallel to that array.
    const UINTN index = (UINTN)(record - gBootOptions);
    if (!IsLegacyOption(record) || walked[index] != kNotWalked) continue;  // listed twice: its first group
    // Set before the member test, so an option without members also gets its offset moved past the
    // image.
    walked[index] = kWithoutGroup;
    if (record->LegacyMembers == nullptr || record->LegacyMemberCount == 0) continue;
    const UINT16 type = LegacyOptionDeviceType(record);
    const UINT16 wanted = record->LegacyMembers[0].BbsIndex;
    LEGACY_ORDER_GROUP group = {};
    for (UINTN at = 0;;) {
      EFI_STATUS status = LegacyOrderGroupAt(groups, sourceSize, at, &group);
      if (status == EFI_NOT_FOUND) break;
      if (EFI_ERROR(status)) {
        invalid = TRUE;
        break;
      }
      at = group.NextOffset;
      // The wanted device may stand anywhere in the group, enabled or not, whereas
      // SyncLegacyDevOrder looks at the first entry.
      if (group.DeviceType != type || !GroupLists(&group, wanted)) continue;
      const UINTN groupSize = group.NextOffset - group.Offset;
      // Taken from Source and not from the scratch copy, whose types are overwritten as groups are
      // used.
      MemCopy(image + out, static_cast<const UINT8*>(Source->Image) + group.Offset, groupSize);
      // The type is a 32-bit little-endian value, so two 16-bit writes set it to 0xFF.
      Put16(groups + group.Offset, 0xFF);
      Put16(groups + group.Offset + 2, 0);
      walked[index] = kWithGroup;
      offsets[index] = out;
      out += groupSize;
      break;
    }
  }
  if (!invalid) {
    if (complete) {
      PoolFree(Target->Image);
      Target->Image = image;
      // Just the groups taken: a zero tail would read as an invalid group.
      // With none taken the zeros keep Source's size, as an empty entry
      // would read as not loaded.
      Target->Size = out > 0 ? out : sourceSize;
      // Target owns the image now; the null keeps the clean-up below from freeing it.
      image = nullptr;
      // An option without a group points past the image, never at the
      // group of an option after it.
      for (UINTN i = 0; i < gBootOptionCount; i++) {
        // Records the walk did not visit, such as those missing from BootOrder, keep their
        // offsets.
        if (walked[i] == kWithGroup) gBootOptions[i].LegacyGroupOffset = offsets[i];
        if (walked[i] == kWithoutGroup) gBootOptions[i].LegacyGroupOffset = Target->Size;
      }
    }
    // After a complete walk the image can be reached only through Target; after a broken one it is
    // still local and holds out bytes.
    const UINT8* built = complete ? static_cast<const UINT8*>(Target->Image) : image;
    const UINTN builtSize = complete ? (UINTN)Target->Size : out;
    if (StoredOrderDiffers(built, builtSize)) SignalProtocolListeners(&gBootOrderChangedSignalGuid);
  }
  PoolFree(order);
  PoolFree(groups);
  PoolFree(image);
  PoolFree(offsets);
  PoolFree(walked);
}
