// Strings of the IFR expression evaluator: the texts behind string values,
// the bounded scratch store that holds the strings an evaluation makes, the
// case conversions and the wildcard match.
#pragma once

#include "uefi/hii/hii_types.h"

// The scratch store: new strings of an evaluation (TO_STRING, CATENATE, MID
// and the like) reuse a few string ids per package list instead of adding
// a string to the package list on every evaluation. A result stays valid
// until the next evaluation over the same package list.
constexpr UINTN kIfrScratchLists = 8;   // package lists with scratch strings
constexpr UINTN kIfrScratchSlots = 16;  // new strings in one evaluation, per list

// Starts an evaluation: every slot may be reused again.
VOID IfrScratchBegin();
// Stores Text as a scratch string of Handle's package list in every engine
// language.
// @retval EFI_SUCCESS           *StringId names the text.
// @retval EFI_INVALID_PARAMETER No handle, text or StringId.
// @retval EFI_OUT_OF_RESOURCES  Every slot of this evaluation is in use, or
//                               the string could not be stored.
EFI_STATUS IfrScratchStore(EFI_HII_HANDLE Handle, const CHAR16* Text, EFI_STRING_ID* StringId);
// Forgets every scratch string (their texts stay in the package lists).
VOID IfrScratchReset();
// Scratch strings made since the store was reset (tests).
UINTN IfrScratchCreatedCount();

// A new copy of the text of StringId in Handle's package list.
// @retval EFI_NOT_FOUND  Id 0, or no such string.
EFI_STATUS IfrFetchText(EFI_HII_HANDLE Handle, EFI_STRING_ID StringId, CHAR16** Text);

// Upper- or lower-cases Text in place: with Unicode Collation when the
// firmware has it, else A-Z and the Latin-1 letters.
VOID IfrTextToUpper(CHAR16* Text);
VOID IfrTextToLower(CHAR16* Text);
// Case-insensitive match of Text against Pattern: '*' any run, '?' one
// character, '[...]' a set with ranges (a-z); Unicode Collation's MetaiMatch
// when the firmware has it.
BOOLEAN IfrTextMatch(const CHAR16* Text, const CHAR16* Pattern);
// Forgets the located collation protocol (tests).
VOID IfrCollationReset();
