// Question rows: the row of widgets that one engine question or statement
// of a form becomes (the row, its prompt and its value), the widget class
// and value kind a question's value takes, the option vector of a one-of
// question, the page lookups the frames use and the restore of the
// language taken when the Advanced pages were built.
#pragma once

#include "engine/forms/control_record.h"
#include "engine/forms/page_record.h"
#include "setup/setup_node.h"

// ElementIds of a question row.
constexpr UINT32 kElementQuestionRow = 0x10000;
constexpr UINT32 kElementPromptText = 0x10001;
constexpr UINT32 kElementRefPrompt = 0x10002;
constexpr UINT32 kElementSubtitle = 0x10005;
constexpr UINT32 kElementTextPrompt = 0x10006;
constexpr UINT32 kElementCheckBoxPrompt = 0x10009;
constexpr UINT32 kElementOneOfPrompt = 0x1000B;

// Sets the value node's ValueFormat, ValueSource, Kind, ElementId and
// HasCallback for the question of Control (a one-of also gets its option
// vector). Unknown control types leave the node as it is.
VOID SetWidgetTypeForQuestion(SETUP_NODE* Value, CONTROL_RECORD* Control);

// A zeroed node with an engine item of ItemKind over Data, Dirty 4; null
// without pool.
SETUP_NODE* SetupNewEngineNode(UINT32 ItemKind, VOID* Data);

// Appends the row of Control to List: the row, its prompt and (not for a
// REF or a subtitle) its value node. The new row, or null without memory
// (nothing is appended then).
SETUP_NODE* SetupNodeBuildQuestionRow(SETUP_NODE* List, CONTROL_RECORD* Control);

// A new option vector for the item's question (a check box gets the two
// options 0 and 1); the item's old vector is freed first.
EFI_STATUS BuildOneOfOptionList(SETUP_NODE_ITEM* Item);

// The page lookups of the frames, over the page table in order, passing
// over records without HII handle (and removed ones):
// the first whose page id is PageId;
PAGE_RECORD* FindFormById(UINT16 PageId);
// the first with that form id in the setup's own formset (its class record
// names the setup formset GUID);
PAGE_RECORD* FindFormByQuestionKey(UINT16 FormId);
// the first with that form id whose formset GUID is FormsetGuid, or which
// has no formset GUID (no class record).
PAGE_RECORD* FindFormByKeyAndGuid(UINT16 FormId, const EFI_GUID* FormsetGuid);
// The setup's own formset.
inline constexpr EFI_GUID gSetupOwnFormsetGuid = {
    0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};

// Takes the language snapshot (the Advanced pages call it when they are
// first built) and puts it back when the language changed since: the top
// areas then show their texts again.
VOID TakeEntrySnapshot();
VOID RestoreEntrySnapshot();
