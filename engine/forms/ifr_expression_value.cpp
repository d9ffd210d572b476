// The typed value of the IFR expression evaluator and the comparison of two
// values.
#include "engine/forms/ifr_expression_value.h"

#include "engine/core/pool_memory.h"
#include "engine/forms/ifr_expression_strings.h"

// Stores numbers, booleans and string ids alike as a 64-bit number at the start of the value's
// bytes, with the type beside it deciding how they are read. The setters go through IfrSetEmpty,
// so no bytes of an earlier value remain. IfrCompareValues checks the types, then orders strings
// by text and everything else as signed numbers.
UINT64 IfrValueNumber(const IFR_VALUE* Value) {
  UINT64 Number = 0;
  MemCopy(&Number, Value->Value, sizeof Number);
  return Number;
}

VOID IfrSetEmpty(IFR_VALUE* Value, UINT8 Type) {
  MemZero(Value, sizeof *Value);
  Value->Type = Type;
}

VOID IfrSetNumber(IFR_VALUE* Value, UINT8 Type, UINT64 Number) {
  IfrSetEmpty(Value, Type);
  MemCopy(Value->Value, &Number, sizeof Number);
}

VOID IfrSetBoolean(IFR_VALUE* Value, BOOLEAN Flag) { IfrSetNumber(Value, IFR_TYPE_BOOLEAN, Flag ? 1 : 0); }

VOID IfrSetString(IFR_VALUE* Value, EFI_STRING_ID StringId) { IfrSetNumber(Value, IFR_TYPE_STRING, StringId); }

static EFI_STATUS CompareStrings(const IFR_VALUE* Left, const IFR_VALUE* Right, EFI_HII_HANDLE Handle, INTN* Order) {
  EFI_STRING_ID LeftId = IfrValueStringId(Left);
  EFI_STRING_ID RightId = IfrValueStringId(Right);
  if (LeftId == 0 || RightId == 0) return EFI_INVALID_PARAMETER;
  // Equal ids are equal without a fetch, even if the text does not exist.
  if (LeftId == RightId) {
    *Order = 0;
    return EFI_SUCCESS;
  }
  CHAR16* LeftText = nullptr;
  CHAR16* RightText = nullptr;
  if (EFI_ERROR(IfrFetchText(Handle, LeftId, &LeftText)) || EFI_ERROR(IfrFetchText(Handle, RightId, &RightText))) {
    // If the right fetch failed, the left copy already exists and would leak.
    FreePoolAndClear(&LeftText);
    return EFI_INVALID_PARAMETER;
  }
  UINTN Index = 0;
  while (LeftText[Index] != 0 && LeftText[Index] == RightText[Index]) Index++;
  *Order = static_cast<INTN>(LeftText[Index]) - static_cast<INTN>(RightText[Index]);
  FreePoolAndClear(&LeftText);
  FreePoolAndClear(&RightText);
  return EFI_SUCCESS;
}

EFI_STATUS IfrCompareValues(const IFR_VALUE* Left, const IFR_VALUE* Right, EFI_HII_HANDLE Handle, INTN* Order) {
  if (Left == nullptr || Right == nullptr || Order == nullptr) return EFI_INVALID_PARAMETER;
  // Relies on the numbering of the types: OTHER and those above it cannot be compared.
  if (Left->Type >= IFR_TYPE_OTHER || Right->Type >= IFR_TYPE_OTHER) return EFI_INVALID_PARAMETER;
  BOOLEAN LeftString = Left->Type == IFR_TYPE_STRING;
  BOOLEAN RightString = Right->Type == IFR_TYPE_STRING;
  if (LeftString != RightString) return EFI_INVALID_PARAMETER;
  if (LeftString) return CompareStrings(Left, Right, Handle, Order);
  // The signed reading makes 0xFFFFFFFFFFFFFFFF equal to -1 and thus less than 0.
  INT64 A = static_cast<INT64>(IfrValueNumber(Left));
  INT64 B = static_cast<INT64>(IfrValueNumber(Right));
  *Order = A < B ? -1 : (A > B ? 1 : 0);
  return EFI_SUCCESS;
}
