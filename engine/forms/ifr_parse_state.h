// The parser's state while one formset is parsed, shared by the formset
// walk, the form walk, the defaults walk and the varstore routines.
#pragma once

#include "engine/forms/ifr_parser.h"

// One varstore of the formset: its id, its variable index and the formset.
struct VARSTORE_BINDING {
  UINT32 VarStoreId;
  UINT16 VariableIndex;
  UINT64 HiiHandle;
};

// One form the formset's FORM, FORM_MAP and REF opcodes name.
struct FORM_REF_ENTRY {
  UINT16 FormId;
  UINT16 ParentPageId;
  UINT16 PageId;
};

struct IFR_PARSE_STATE {
  UINT64 HiiHandle;
  const UINT8* PackageEnd;  // the end of the opcodes being parsed
  const UINT8* FormsetOp;
  EFI_GUID FormsetGuid;
  EFI_GUID ClassGuid;  // the formset's first class GUID
  UINT16 FormsetTitle;
  UINT16 Class;
  UINT16 Subclass;
  // The form-level condition.
  BOOLEAN FormLevelArmed;
  BOOLEAN FormLevelActive;
  const UINT8* FormLevelCondition;
  // Checks met inside the current question's scope, and the nested walk.
  BOOLEAN PendingInconsistent;
  BOOLEAN PendingNoSubmit;
  BOOLEAN InRecursion;
  EFI_GUID RefreshGroup;
  UINTN CurrentVariableIndex;
  VARSTORE_BINDING* Bindings;
  UINTN BindingCount;
  UINTN BindingCapacity;
  FORM_REF_ENTRY* FormRefs;
  UINTN FormRefCount;
  EFI_STATUS Status;  // the formset's result so far
};
extern IFR_PARSE_STATE gIfrParse;

// SendForm's view of the parse (set while SendForm loads its formsets).
extern BOOLEAN gSendFormRunning;
extern const EFI_GUID* gSendFormFormsetGuid;  // null: SendForm named none

// The page under construction and the state of one form walk.
struct QUESTION_DEFAULTS;

struct FORM_WALK {
  VOID* Page;  // PAGE_RECORD being built (AppendToBuffer)
  UINTN Allocated;
  UINTN Used;
  BOOLEAN FromFormMap;
  BOOLEAN Locked;
  UINTN OpenConditions;
  const UINT8* Condition;
  UINT16 SkippedScopes;
  UINT8 OnlyCheck;  // nested walk: 0 any, else the only check opcode recorded
  // The defaults of the question being recorded, kept for the whole walk
  // (nested walks share it) by whoever started it; null: one per record.
  QUESTION_DEFAULTS* Defaults;
};

// Walks Length bytes from Start (a FORM or FORM_MAP, or a question's scope
// in a nested walk) and appends a record for each statement and question;
// returns the bytes consumed (the whole length when a record cannot be made).
UINTN FormParseQuestions(FORM_WALK* Walk, const UINT8* Start, UINTN Length, BOOLEAN IsForm);

// The question's storage, width, defaults and flags.
struct QUESTION_DEFAULTS {
  UINT16 Width;          // W
  UINT8 Mfg[256];
  UINT8 Std[256];
  UINT8 ExtraCount;      // N
  UINT16 ExtraIds[255];
  UINT8 ExtraValues[255][8];
  UINT32 Flags;
};
// Fills Out from the question at Opcode and its scope; returns N and sets
// gIfrParse.CurrentVariableIndex. Mfg and Std beyond the width and the
// extra defaults from N on are left as they were.
UINTN QuestionParseDefaults(const UINT8* Opcode, QUESTION_DEFAULTS* Out, const UINT8* Condition);

// Finds or creates the store's VARIABLE_RECORD and binds it.
EFI_STATUS VarstoreRegister(const UINT8* Opcode);
// The variable index of a question's store (0 when not bound).
UINTN VarstoreLookup(UINT16 VarStoreId, const UINT8* Question);
// Frees the bindings.
VOID VarstoreBindingsFree();
// The bytes a question's value takes in its store (0 when it does not say).
UINT16 QuestionStorageWidth(const UINT8* Question);
