// The typed value of the IFR expression evaluator (IFR_VALUE): a type byte
// and a 22-byte value area, with the accessors every opcode family uses and
// the comparison of two values.
#pragma once

#include "uefi/hii/hii_types.h"
#include "uefi/hii/ifr.h"

// Value types: the UEFI IFR value types.
constexpr UINT8 IFR_TYPE_UINT8 = EFI_IFR_TYPE_NUM_SIZE_8;
constexpr UINT8 IFR_TYPE_UINT16 = EFI_IFR_TYPE_NUM_SIZE_16;
constexpr UINT8 IFR_TYPE_UINT32 = EFI_IFR_TYPE_NUM_SIZE_32;
constexpr UINT8 IFR_TYPE_UINT64 = EFI_IFR_TYPE_NUM_SIZE_64;
constexpr UINT8 IFR_TYPE_BOOLEAN = EFI_IFR_TYPE_BOOLEAN;
constexpr UINT8 IFR_TYPE_TIME = EFI_IFR_TYPE_TIME;
constexpr UINT8 IFR_TYPE_DATE = EFI_IFR_TYPE_DATE;
constexpr UINT8 IFR_TYPE_STRING = EFI_IFR_TYPE_STRING;  // value: u16 string id of the formset's package list
constexpr UINT8 IFR_TYPE_OTHER = EFI_IFR_TYPE_OTHER;
constexpr UINT8 IFR_TYPE_UNDEFINED = EFI_IFR_TYPE_UNDEFINED;
constexpr UINT8 IFR_TYPE_BUFFER = EFI_IFR_TYPE_BUFFER;
constexpr UINT8 IFR_TYPE_REF = EFI_IFR_TYPE_REF;

constexpr UINTN kIfrValueAreaSize = 22;

#pragma pack(push, 1)
struct IFR_VALUE {
  UINT8 Type;
  UINT8 Value[kIfrValueAreaSize];  // numbers: the u64 at the start; BOOLEAN: byte 0
};
#pragma pack(pop)
static_assert(sizeof(IFR_VALUE) == 23, "IFR_VALUE is 23 bytes");

// The number in the value area: its first 8 bytes.
UINT64 IfrValueNumber(const IFR_VALUE* Value);
// A value of Type whose area holds Number (the rest zero).
VOID IfrSetNumber(IFR_VALUE* Value, UINT8 Type, UINT64 Number);
VOID IfrSetBoolean(IFR_VALUE* Value, BOOLEAN Flag);
VOID IfrSetString(IFR_VALUE* Value, EFI_STRING_ID StringId);
// Type with a zero area.
VOID IfrSetEmpty(IFR_VALUE* Value, UINT8 Type);
inline BOOLEAN IfrValueBoolean(const IFR_VALUE* Value) { return Value->Value[0] != 0; }
inline EFI_STRING_ID IfrValueStringId(const IFR_VALUE* Value) {
  return static_cast<EFI_STRING_ID>(Value->Value[0] | (Value->Value[1] << 8));
}
// UINT8 to UINT64: the numbers that index, count and address.
inline BOOLEAN IfrIsInteger(UINT8 Type) { return Type <= IFR_TYPE_UINT64; }
// UINT8 to DATE: the types that arithmetic accepts.
inline BOOLEAN IfrIsScalar(UINT8 Type) { return Type <= IFR_TYPE_DATE; }

// Compares two values of types below OTHER: numbers (every type but STRING)
// as signed 64-bit values, *Order -1, 0 or 1; two strings 0 for equal ids,
// else the difference of the first differing characters (case-sensitive)
// of their texts in Handle's package list.
// @retval EFI_SUCCESS           *Order is set.
// @retval EFI_INVALID_PARAMETER A null argument, a type of OTHER or above, a
//                               string against a non-string, string id 0 or
//                               a string that does not exist.
EFI_STATUS IfrCompareValues(const IFR_VALUE* Left, const IFR_VALUE* Right, EFI_HII_HANDLE Handle, INTN* Order);
