// What a control needs of the widget library's question-data holders: their
// release by kind. The holder records and this routine are the widget
// library's (gui/widgets/question_data.h); a control only hands its holder
// back by kind.
#pragma once

#include "uefi/uefi_base.h"

// Frees a pool-allocated holder of Kind 201 to 211; a null holder or any
// other kind frees nothing. A one-of holder (202) first frees its option
// texts and option array (when OptionCount is not 0) and its display text;
// a lone option entry (203) frees its text. No result.
VOID FreeQuestionDataHolder(VOID* Holder, UINT32 Kind);

// The kind a holder carries in its first field (every holder starts with
// it); 0 for none. A holder is freed by this kind, not by the kind its
// control was told last, which may already name the next holder's kind.
inline UINT32 QuestionDataHolderKind(const VOID* Holder) {
  UINT32 Kind = 0;
  if (Holder != nullptr) __builtin_memcpy(&Kind, Holder, sizeof Kind);
  return Kind;
}
