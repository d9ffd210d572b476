// The control record: one per statement or question of a form, a 64-byte
// header followed by the manufacturing and standard defaults and the
// additional defaults, with the control types and control flags.
#pragma once

#include "uefi/uefi_base.h"

// HII handle values with a meaning of their own.
constexpr UINT64 kControlHandleFree = 0;                      // reusable record
constexpr UINT64 kControlHandleNoDriver = 0xFFFFFFFFFFFFFFFF;  // callbacks are skipped

// Control types (low 12 bits of the type field).
enum class ControlType : UINT16 {
  None = 0,
  Goto = 1,
  Label = 2,
  Text = 3,
  Date = 4,
  Time = 5,
  OneOf = 6,
  Subtitle = 8,
  InconsistentIf = 9,
  CheckBox = 10,
  Numeric = 11,
  Password = 13,
  Menu = 14,
  OrderedList = 15,
  String = 19,
  NoSubmitIf = 22,
  Action = 27,
  ResetButton = 28,
  Rule = 29,
  GotoFormset = 30,
  MarkedCheckBox = 31,
};
constexpr UINT16 kControlTypeMask = 0x0FFF;

// Control flags.
constexpr UINT32 CONTROL_FLAG_PARSED = 0x1;
constexpr UINT32 CONTROL_FLAG_ACCESS_MASK = 0x6;  // access attribute, bits 1-2
constexpr UINT32 CONTROL_FLAG_ACCESS_SHIFT = 1;
constexpr UINT32 CONTROL_FLAG_RESET_REQUIRED = 0x8;
constexpr UINT32 CONTROL_FLAG_READ_ONLY = 0x10;
constexpr UINT32 CONTROL_FLAG_CALLBACK = 0x20;
constexpr UINT32 CONTROL_FLAG_DEFAULT_EXPRESSION = 0x40;
constexpr UINT32 CONTROL_FLAG_REFRESH_MASK = 0xFF00;  // refresh count, bits 8-15
constexpr UINT32 CONTROL_FLAG_REFRESH_SHIFT = 8;
constexpr UINT32 CONTROL_FLAG_REFRESH_ID = 0x10000;
constexpr UINT32 CONTROL_FLAG_MAP_OPCODES = 0x20000;

#pragma pack(push, 1)
struct CONTROL_RECORD {
  UINT64 HiiHandle;
  UINT32 VariableIndex;  // 0 when the question has no storage
  UINT16 QuestionId;     // RESET_BUTTON: its default id; RULE: the rule id
  UINT16 DevicePathStringId;
  UINT8 ExtraDefaultCount;  // N
  UINT8 Reserved1;
  UINT16 TargetQuestionId;  // of a REF
  UINT16 Type;              // ControlType in the low 12 bits
  UINT16 PageId;
  UINT16 DestinationPageId;  // of a REF; 0xFFFF when none or not resolved
  UINT16 Reserved2;
  UINT32 Flags;
  UINT16 HelpStringId;
  UINT16 Reserved3;
  UINT16 SkippedScopes;
  UINT16 Reserved4;
  UINT64 Opcode;     // database: offset in the forms package; in memory: address
  UINT64 Condition;  // database: offset from the opcode (or the package); in memory: address
  UINT16 WidthCopy;
  UINT16 Width;  // W: size of each stored default; 0 without defaults
  UINT16 PromptStringId;
  UINT16 Reserved5;
  // W bytes manufacturing default, W bytes standard default, then N x
  // (u16 default-store id, W bytes value).
};
#pragma pack(pop)

constexpr UINTN kControlRecordHeaderSize = 64;
constexpr UINT16 kNoDestinationPage = 0xFFFF;
static_assert(sizeof(CONTROL_RECORD) == kControlRecordHeaderSize, "CONTROL_RECORD header is 64 bytes");
static_assert(offsetof(CONTROL_RECORD, VariableIndex) == 8, "variable index at 8");
static_assert(offsetof(CONTROL_RECORD, QuestionId) == 12, "question id at 12");
static_assert(offsetof(CONTROL_RECORD, DevicePathStringId) == 14, "device path string at 14");
static_assert(offsetof(CONTROL_RECORD, ExtraDefaultCount) == 16, "default count at 16");
static_assert(offsetof(CONTROL_RECORD, TargetQuestionId) == 18, "target question at 18");
static_assert(offsetof(CONTROL_RECORD, Type) == 20, "type at 20");
static_assert(offsetof(CONTROL_RECORD, PageId) == 22, "page id at 22");
static_assert(offsetof(CONTROL_RECORD, DestinationPageId) == 24, "destination at 24");
static_assert(offsetof(CONTROL_RECORD, Flags) == 28, "flags at 28");
static_assert(offsetof(CONTROL_RECORD, HelpStringId) == 32, "help at 32");
static_assert(offsetof(CONTROL_RECORD, SkippedScopes) == 36, "skipped scopes at 36");
static_assert(offsetof(CONTROL_RECORD, Opcode) == 40, "opcode at 40");
static_assert(offsetof(CONTROL_RECORD, Condition) == 48, "condition at 48");
static_assert(offsetof(CONTROL_RECORD, WidthCopy) == 56, "width copy at 56");
static_assert(offsetof(CONTROL_RECORD, Width) == 58, "width at 58");
static_assert(offsetof(CONTROL_RECORD, PromptStringId) == 60, "prompt at 60");

// Bytes of a record with default width Width and Extra additional defaults:
// 64 + 2W + N(W + 2).
constexpr UINT64 ControlRecordSize(UINT64 Width, UINT64 Extra) {
  return kControlRecordHeaderSize + 2 * Width + Extra * (Width + 2);
}
inline UINT64 ControlRecordSize(const CONTROL_RECORD* Record) {
  return ControlRecordSize(Record->Width, Record->ExtraDefaultCount);
}
// The record's size rounded up to the control block's 8-byte alignment.
constexpr UINT64 ControlRecordSlot(UINT64 Size) { return (Size + 7) & ~static_cast<UINT64>(7); }

inline ControlType ControlTypeOf(const CONTROL_RECORD* Record) {
  return static_cast<ControlType>(Record->Type & kControlTypeMask);
}

// The defaults that follow the header.
inline UINT8* ControlMfgDefault(CONTROL_RECORD* Record) {
  return reinterpret_cast<UINT8*>(Record) + kControlRecordHeaderSize;
}
inline UINT8* ControlStdDefault(CONTROL_RECORD* Record) {
  return ControlMfgDefault(Record) + Record->Width;
}
