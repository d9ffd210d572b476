// Conversions of the IFR expression evaluator: TO_UINT, TO_STRING and
// TO_BOOLEAN.
#include "engine/core/pool_memory.h"
#include "engine/core/wide_format.h"
#include "engine/core/wide_string.h"
#include "engine/forms/ifr_expression_internal.h"
#include "engine/forms/ifr_expression_strings.h"

namespace {

// Characters TO_STRING prints at most.
constexpr UINTN kToStringMaxChars = 60;

// The number after the first "0X" of Text (upper-cased a-z first), 0 when
// it has none.
UINT64 HexAfterPrefix(CHAR16* Text) {
  // Upper-casing in place lets one search find both "0x" and "0X", so the caller's buffer is
  // changed. "size 0x1f" becomes "SIZE 0X1F" and gives 31, while "31" has no prefix and gives 0.
  for (CHAR16* C = Text; *C != 0; C++) {
    if (*C >= u'a' && *C <= u'z') *C = static_cast<CHAR16>(*C - 0x20);
  }
  CHAR16* Prefix = FindWideSubstring(Text, u"0X");
  return Prefix == nullptr ? 0 : WideStringToNumber(Prefix + 2, 16);
}

}  // namespace

// Scalars keep their number and only change type to UINT64. A string is fetched as text and read
// as prefixed hex; a value of another type fails with EFI_UNSUPPORTED after it has been popped.
EFI_STATUS IfrEvalToUint(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Op;
  (VOID) Length;
  IFR_VALUE Value;
  EFI_STATUS Status = IfrPop(Eval, &Value);
  if (EFI_ERROR(Status)) return Status;
  if (IfrIsScalar(Value.Type)) {
    IfrSetNumber(Result, IFR_TYPE_UINT64, IfrValueNumber(&Value));
    return EFI_SUCCESS;
  }
  if (Value.Type != IFR_TYPE_STRING) return EFI_UNSUPPORTED;
  CHAR16* Text = nullptr;
  if (EFI_ERROR(IfrFetchText(IfrEvalHandle(Eval), IfrValueStringId(&Value), &Text))) return EFI_NOT_FOUND;
  IfrSetNumber(Result, IFR_TYPE_UINT64, HexAfterPrefix(Text));
  // HexAfterPrefix returns a plain number, so the fetched text is no longer needed once it has
  // run.
  FreePoolAndClear(&Text);
  return EFI_SUCCESS;
}

EFI_STATUS IfrEvalToString(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Length;
  const CHAR16* Format = nullptr;
  // The UNICODE flag only concerns buffers; numbers print the same with it.
  switch (Op[2] & ~EFI_IFR_STRING_UNICODE) {
    // The format is settled before the pop, so an unsupported one leaves the operand stack
    // untouched. For 255 the three formats give "255", "ff" and "FF".
    case 0:
    case 1: Format = u"%ld"; break;
    case 2: Format = u"%lx"; break;
    case 3: Format = u"%lX"; break;
    default: return EFI_UNSUPPORTED;
  }
  IFR_VALUE Value;
  EFI_STATUS Status = IfrPop(Eval, &Value);
  if (EFI_ERROR(Status)) return Status;
  // A string operand is returned with its own id, whatever format was asked for.
  if (Value.Type == IFR_TYPE_STRING) {
    MemCopy(Result, &Value, sizeof Value);
    return EFI_SUCCESS;
  }
  // Booleans become words here, before the integer check and the number format can apply to them.
  if (Value.Type == IFR_TYPE_BOOLEAN) return IfrResultText(Eval, IfrValueBoolean(&Value) ? u"True" : u"False", Result);
  if (!IfrIsInteger(Value.Type)) return EFI_UNSUPPORTED;
  CHAR16 Text[kToStringMaxChars + 1];
  FormatWideString(Text, kToStringMaxChars + 1, Format, IfrValueNumber(&Value));
  return IfrResultText(Eval, Text, Result);
}

// Scalars become TRUE when nonzero and strings are compared with two words. Values of other types
// pass through unchanged, so a caller can't assume that success means a boolean result.
EFI_STATUS IfrEvalToBoolean(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Op;
  (VOID) Length;
  IFR_VALUE Value;
  EFI_STATUS Status = IfrPop(Eval, &Value);
  if (EFI_ERROR(Status)) return Status;
  if (IfrIsScalar(Value.Type)) {
    IfrSetBoolean(Result, IfrValueNumber(&Value) != 0);
    return EFI_SUCCESS;
  }
  if (Value.Type != IFR_TYPE_STRING) {
    MemCopy(Result, &Value, sizeof Value);
    return EFI_SUCCESS;
  }
  CHAR16* Text = nullptr;
  if (EFI_ERROR(IfrFetchText(IfrEvalHandle(Eval), IfrValueStringId(&Value), &Text))) return EFI_INVALID_PARAMETER;
  if (CompareWide(Text, u"true") == 0) {
    IfrSetBoolean(Result, TRUE);
  } else if (CompareWide(Text, u"false") == 0) {
    IfrSetBoolean(Result, FALSE);
  } else {
    // Text that is neither word is no error: the result is an empty value of type OTHER.
    IfrSetEmpty(Result, IFR_TYPE_OTHER);
  }
  FreePoolAndClear(&Text);
  return EFI_SUCCESS;
}
