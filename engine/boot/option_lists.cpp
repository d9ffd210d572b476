// The boot pages' one-of lists: see option_lists.h.
#include "engine/boot/option_lists.h"

#include "engine/boot/boot_options.h"
#include "engine/core/boot_option_record.h"
#include "engine/core/engine_language_list.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/legacy_dev_order.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/control_condition.h"
#include "engine/forms/current_legacy_group.h"
#include "engine/forms/form_strings.h"
#include "engine/forms/ifr_walk.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_session_flags.h"

namespace {

constexpr EFI_STRING_ID kStrDisabled = 6;
constexpr UINT8 kEndOpcode = 0x29;
constexpr UINT8 kOneOfOpcode = 0x05;
constexpr UINTN kOptionHeadSize = 6;    // opcode, length, string id, flags, type
constexpr UINTN kMaxOptionSize = 28;    // the room ControlExpandOpcodes gives each
constexpr UINTN kVarOffsetField = 10;   // of a question opcode
constexpr UINTN kPromptField = 2;
constexpr UINTN kHelpField = 4;

// One option list being written behind a question copy.
struct OptionWriter {
  UINT8 Template[kMaxOptionSize];  // the question's first option
  UINTN OptionSize;
  UINT8* Next;  // where the next opcode goes
};

VOID Put16(UINT8* At, UINT16 Value) {
  At[0] = (UINT8)Value;
  At[1] = (UINT8)(Value >> 8);
}

// Copies the question's first option and makes the private copy with room
// for Count options; false when there is no option to copy or no copy.
BOOLEAN StartOptions(CONTROL_RECORD* Control, UINTN Count, OptionWriter* Out) {
  const UINT8* question = Control != nullptr ? ControlOpcode(Control) : nullptr;
  if (question == nullptr || IfrOpLength(question) < 2 || !IfrOpScope(question)) return FALSE;
  const UINT8* first = question + IfrOpLength(question);
  UINTN size = IfrOpLength(first);
  if (first[0] != kOneOfOptionOpcode || size < kOptionHeadSize + 1 || size > kMaxOptionSize) return FALSE;
  MemCopy(Out->Template, first, size);
  Out->OptionSize = size;
  UINT8* copy = ControlExpandOpcodes(Count, Control);
  if (copy == nullptr) return FALSE;
  Out->Next = copy + IfrOpLength(copy);
  return TRUE;
}

VOID AddOption(OptionWriter* Out, EFI_STRING_ID Text, UINT64 Value, UINT8 Flags) {
  UINT8* op = Out->Next;
  MemCopy(op, Out->Template, Out->OptionSize);
  Put16(op + 2, Text);
  op[4] = Flags;
  for (UINTN i = kOptionHeadSize; i < Out->OptionSize; i++) {
    UINTN shift = 8 * (i - kOptionHeadSize);
    op[i] = shift < 64 ? (UINT8)(Value >> shift) : 0;
  }
  Out->Next += Out->OptionSize;
}

// The END opcode, and the help id the control shows taken from the opcode.
VOID FinishOptions(CONTROL_RECORD* Control, OptionWriter* Out) {
  Out->Next[0] = kEndOpcode;
  Out->Next[1] = (UINT8)(2 | (Out->Template[1] & 0x80));
  Control->HelpStringId = IfrU16(ControlOpcode(Control), kHelpField);
}

EFI_HII_HANDLE ControlHandle(const CONTROL_RECORD* Control) {
  return reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Control->HiiHandle));
}

// The engine's "Disabled" in the question's package.
EFI_STRING_ID DisabledString(EFI_HII_HANDLE Handle) {
  CHAR16* text = HiiFetchString(EngineHiiHandle, kStrDisabled, nullptr);
  EFI_STRING_ID id = AddStringAllLanguages(Handle, text != nullptr ? text : u"Disabled");
  PoolFree(text);
  return id;
}

// The string ids of one kind of option names, by record index (records
// past the cache's size always get a new string).
constexpr UINTN kCachedOptionNames = 256;
struct OptionStringCache {
  EFI_STRING_ID Ids[kCachedOptionNames];
  BOOLEAN Used[kCachedOptionNames];
  EFI_HII_HANDLE Handle;
};
OptionStringCache gBootStrings;
OptionStringCache gDriverStrings;

// The id of Name for record Index: the cached one (its text refreshed when
// it differs) while the handle is the cached one and no value changed.
EFI_STRING_ID CachedOptionString(OptionStringCache* Cache, EFI_HII_HANDLE Handle, UINTN Index, const CHAR16* Name) {
  if (Index >= kCachedOptionNames) return AddStringAllLanguages(Handle, Name);
  if (Cache->Handle != Handle) {
    *Cache = {};
    Cache->Handle = Handle;
  }
  if (Cache->Used[Index] && !gValuesChanged) {
    EFI_STRING_ID cached = Cache->Ids[Index];
    CHAR16* shown = HiiFetchString(Handle, cached, nullptr);
    BOOLEAN same = shown != nullptr && CompareWide(shown, Name) == 0;
    PoolFree(shown);
    return same ? cached : HiiStoreStringAllLanguages(Handle, cached, Name);
  }
  EFI_STRING_ID id = AddStringAllLanguages(Handle, Name);
  Cache->Ids[Index] = id;
  Cache->Used[Index] = id != 0xFFFF;
  return id;
}

VOID BuildRecordList(CONTROL_RECORD* Control, UINTN Position, const BOOT_OPTION_RECORD* Records, UINTN Count,
                     OptionStringCache* Cache, UINT16 DisabledValue, BOOLEAN Boot) {
  OptionWriter out;
  if (!StartOptions(Control, Count + 1, &out)) return;
  EFI_HII_HANDLE handle = ControlHandle(Control);
  for (UINTN i = 0; i < Count; i++) {
    if ((Records[i].Attributes & LOAD_OPTION_HIDDEN) != 0) continue;
    const CHAR16* name = Boot ? GetBootOptionDisplayName(&Records[i]) : Records[i].Description;
    EFI_STRING_ID id = CachedOptionString(Cache, handle, i, name != nullptr ? name : u"");
    AddOption(&out, id, Records[i].OptionNumber, i == Position ? kOptionFlagDefault : kOptionFlagPlain);
  }
  AddOption(&out, DisabledString(handle), DisabledValue, kOptionFlagPlain);
  FinishOptions(Control, &out);
}

}  // namespace

VOID BuildBootOptionList(CONTROL_RECORD* Control, UINTN Position) {
  BuildRecordList(Control, Position, gBootOptions, gBootOptions != nullptr ? gBootOptionCount : 0, &gBootStrings,
                  gNextFreeBootOptionNumber, TRUE);
}

VOID BuildDriverOptionList(CONTROL_RECORD* Control, UINTN Position) {
  BuildRecordList(Control, Position, gDriverOptions, gDriverOptions != nullptr ? gDriverOptionCount : 0,
                  &gDriverStrings, gNextFreeDriverOptionNumber, FALSE);
}

VOID BuildLegacyMemberOptionList(CONTROL_RECORD* Control, UINTN Position) {
  const BOOT_OPTION_RECORD* group = gCurrentLegacyGroup;
  if (group == nullptr) return;
  UINTN members = group->LegacyMembers != nullptr ? group->LegacyMemberCount : 0;
  OptionWriter out;
  if (!StartOptions(Control, members + 1, &out)) return;
  UINT8* question = const_cast<UINT8*>(ControlOpcode(Control));
  if (question[0] == kOneOfOpcode && IfrOpLength(question) >= kVarOffsetField + 2) {
    UINT64 moved = IfrU16(question, kVarOffsetField) + group->LegacyGroupOffset + kLegacyGroupHeadSize;
    Put16(question + kVarOffsetField, (UINT16)moved);
  }
  EFI_HII_HANDLE handle = ControlHandle(Control);
  for (UINTN i = 0; i < members; i++) {
    const LEGACY_GROUP_MEMBER& member = group->LegacyMembers[i];
    AddOption(&out, AddStringAllLanguages(handle, member.Name), member.BbsIndex,
              i == Position ? kOptionFlagDefault : kOptionFlagPlain);
  }
  AddOption(&out, DisabledString(handle), gNextFreeBootOptionNumber, kOptionFlagPlain);
  FinishOptions(Control, &out);
}

VOID BuildLanguageOptionList(CONTROL_RECORD* Control) {
  if (EngineLanguageList == nullptr) return;
  OptionWriter out;
  if (!StartOptions(Control, EngineLanguageCount, &out)) return;
  for (UINTN i = 0; i < EngineLanguageCount; i++) {
    LANGUAGE_ENTRY* entry = &EngineLanguageList[i];
    if (entry->DisplayName != nullptr) {
      entry->NameId = HiiStoreStringAllLanguages(EngineHiiHandle, entry->NameId, entry->DisplayName);
    }
    AddOption(&out, entry->NameId, i, kOptionFlagPlain);
  }
  // The question's own texts go with it into the engine's package.
  UINT8* question = const_cast<UINT8*>(ControlOpcode(Control));
  EFI_HII_HANDLE formset = ControlHandle(Control);
  const UINTN fields[] = {kPromptField, kHelpField};
  for (UINTN field : fields) {
    CHAR16* text = HiiFetchString(formset, IfrU16(question, field), nullptr);
    if (text == nullptr) continue;
    EFI_STRING_ID id = AddStringAllLanguages(EngineHiiHandle, text);
    PoolFree(text);
    if (id == 0xFFFF) continue;
    Put16(question + field, id);
    if (field == kPromptField) Control->PromptStringId = id;
  }
  Control->HiiHandle = reinterpret_cast<UINT64>(EngineHiiHandle);
  FinishOptions(Control, &out);
}

VOID FreeOptionStringCaches() {
  gBootStrings = {};
  gDriverStrings = {};
}
