// String operators of the IFR expression evaluator: case changes, MATCH,
// MID, FIND, TOKEN, SPAN, CATENATE, LENGTH and the string references.
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/ifr_expression_internal.h"
#include "engine/forms/ifr_expression_strings.h"

namespace {

// A pool text freed when the holder goes out of scope.
struct OWNED_TEXT {
  CHAR16* Text = nullptr;
  OWNED_TEXT() = default;
  // Two holders of one pointer would free the same text twice, so copying is ruled out.
  OWNED_TEXT(const OWNED_TEXT&) = delete;
  OWNED_TEXT& operator=(const OWNED_TEXT&) = delete;
  // Runs on every way out of an operator, so an early error return also frees the operands popped
  // so far.
  ~OWNED_TEXT() { FreePoolAndClear(&Text); }
};

// A new text of the Count characters at Source.
CHAR16* CopyChars(const CHAR16* Source, UINTN Count) {
  // The extra zeroed character ends the text; a Count of 0 gives an empty text, not null.
  CHAR16* Copy = static_cast<CHAR16*>(PoolAllocZeroed((Count + 1) * sizeof(CHAR16)));
  if (Copy != nullptr && Count != 0) MemCopy(Copy, Source, Count * sizeof(CHAR16));
  return Copy;
}

// Stores Count characters at Source as the result string.
EFI_STATUS ResultChars(IFR_EVAL* Eval, const CHAR16* Source, UINTN Count, IFR_VALUE* Result) {
  OWNED_TEXT Piece;
  Piece.Text = CopyChars(Source, Count);
  if (Piece.Text == nullptr) return EFI_OUT_OF_RESOURCES;
  return IfrResultText(Eval, Piece.Text, Result);
}

// Pops the operands of FIND, TOKEN and SPAN: the number on top, then the
// text to look for (or the delimiter or ranges), then the text searched; an
// operand of the wrong type is EFI_INVALID_PARAMETER.
EFI_STATUS PopNumberAndTexts(IFR_EVAL* Eval, UINT64* Number, OWNED_TEXT* Key, OWNED_TEXT* Text) {
  // Each pop runs only if the one before it succeeded, so the first failure sets the status and
  // the deeper operands stay on the stack.
  EFI_STATUS Status = IfrPopInteger(Eval, Number, EFI_INVALID_PARAMETER);
  if (!EFI_ERROR(Status)) Status = IfrPopStringText(Eval, &Key->Text, EFI_INVALID_PARAMETER, EFI_NOT_FOUND);
  if (!EFI_ERROR(Status)) Status = IfrPopStringText(Eval, &Text->Text, EFI_INVALID_PARAMETER, EFI_NOT_FOUND);
  return Status;
}

}  // namespace

EFI_STATUS IfrEvalCaseChange(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Length;
  OWNED_TEXT Text;
  // The first status is for an operand that is not a string, the second for a string whose text
  // cannot be found.
  EFI_STATUS Status = IfrPopStringText(Eval, &Text.Text, EFI_UNSUPPORTED, EFI_NOT_FOUND);
  if (EFI_ERROR(Status)) return Status;
  if (EfiIfrOpCode(Op) == EFI_IFR_TO_UPPER_OP) {
    IfrTextToUpper(Text.Text);
  } else {
    IfrTextToLower(Text.Text);
  }
  return IfrResultText(Eval, Text.Text, Result);
}

EFI_STATUS IfrEvalMatch(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Op;
  (VOID) Length;
  OWNED_TEXT Text;
  OWNED_TEXT Pattern;
  // The top operand is the text and the one below it the pattern, so an expression pushes the
  // pattern first.
  EFI_STATUS Status = IfrPopStringText(Eval, &Text.Text, EFI_UNSUPPORTED, EFI_NOT_FOUND);
  if (!EFI_ERROR(Status)) Status = IfrPopStringText(Eval, &Pattern.Text, EFI_UNSUPPORTED, EFI_NOT_FOUND);
  if (EFI_ERROR(Status)) return Status;
  IfrSetBoolean(Result, IfrTextMatch(Text.Text, Pattern.Text));
  return EFI_SUCCESS;
}

// Operands come off as length, zero-based position, text. With "abcdef", position 2 and length 3
// give "cde", while position 4 and length 50 give "ef".
EFI_STATUS IfrEvalMid(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Op;
  (VOID) Length;
  UINT64 Count = 0;
  UINT64 Position = 0;
  OWNED_TEXT Text;
  EFI_STATUS Status = IfrPopInteger(Eval, &Count, EFI_INVALID_PARAMETER);
  if (!EFI_ERROR(Status)) Status = IfrPopInteger(Eval, &Position, EFI_INVALID_PARAMETER);
  if (!EFI_ERROR(Status)) Status = IfrPopStringText(Eval, &Text.Text, EFI_INVALID_PARAMETER, EFI_NOT_FOUND);
  if (EFI_ERROR(Status)) return Status;
  UINTN TextLength = WideStrLen(Text.Text);
  // Must precede the subtraction below, which would wrap for a position past the end.
  if (Count == 0 || Position >= TextLength) return ResultChars(Eval, Text.Text, 0, Result);
  UINT64 Left = TextLength - Position;
  // The smaller count is chosen in 64 bits before the cast, so a huge length cannot be truncated
  // into a small one.
  return ResultChars(Eval, Text.Text + Position, static_cast<UINTN>(Count < Left ? Count : Left), Result);
}

EFI_STATUS IfrEvalFind(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Length;
  // The format is checked before any pop, so a rejected one leaves the operands on the stack.
  UINT8 Format = Op[2];
  if (Format != EFI_IFR_FF_CASE_SENSITIVE && Format != EFI_IFR_FF_CASE_INSENSITIVE) return EFI_UNSUPPORTED;
  UINT64 Start = 0;
  OWNED_TEXT Needle;
  OWNED_TEXT Text;
  EFI_STATUS Status = PopNumberAndTexts(Eval, &Start, &Needle, &Text);
  if (EFI_ERROR(Status)) return Status;
  // Case is ignored by raising both popped texts to upper case in place.
  if (Format == EFI_IFR_FF_CASE_INSENSITIVE) {
    IfrTextToUpper(Needle.Text);
    IfrTextToUpper(Text.Text);
  }
  // All ones is the answer for no hit, and also for a start at or past the end; neither is an
  // error.
  UINT64 Found = ~static_cast<UINT64>(0);
  if (Start < WideStrLen(Text.Text)) {
    CHAR16* Hit = FindWideSubstring(Text.Text + Start, Needle.Text);
    // The position counts from the beginning of the whole text, not from Start: "cd" sought in
    // "abcdcd" from 3 is found at 4.
    if (Hit != nullptr) Found = static_cast<UINT64>(Hit - Text.Text);
  }
  IfrSetNumber(Result, IFR_TYPE_UINT64, Found);
  return EFI_SUCCESS;
}

// Walks the pieces between delimiters until the wanted zero-based one. For "a:b" split at ":",
// index 0 gives "a", the walk then moves past the colon and index 1 gives "b"; index 2 gives an
// empty string.
EFI_STATUS IfrEvalToken(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Op;
  (VOID) Length;
  UINT64 Wanted = 0;
  OWNED_TEXT Delimiter;
  OWNED_TEXT Text;
  EFI_STATUS Status = PopNumberAndTexts(Eval, &Wanted, &Delimiter, &Text);
  if (EFI_ERROR(Status)) return Status;
  UINTN DelimiterLength = WideStrLen(Delimiter.Text);
  const CHAR16* Piece = Text.Text;
  for (UINT64 Index = 0;; Index++) {
    // An empty delimiter does not split: the whole text is piece 0.
    const CHAR16* Next = DelimiterLength == 0 ? nullptr : FindWideSubstring(Piece, Delimiter.Text);
    UINTN PieceLength = Next == nullptr ? WideStrLen(Piece) : static_cast<UINTN>(Next - Piece);
    // Tested before the end check below, since the last piece has no delimiter after it and would
    // otherwise come back empty.
    if (Index == Wanted) return ResultChars(Eval, Piece, PieceLength, Result);
    if (Next == nullptr) return ResultChars(Eval, Piece, 0, Result);
    Piece = Next + DelimiterLength;
  }
}

// Finds the first character from Start on that lies inside the ranges, or outside them, as the
// flags ask. Ranges are pairs of characters with both ends included.
EFI_STATUS IfrEvalSpan(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Length;
  UINT8 Flags = Op[2];
  if (Flags != EFI_IFR_FLAGS_FIRST_MATCHING && Flags != EFI_IFR_FLAGS_FIRST_NON_MATCHING) return EFI_UNSUPPORTED;
  UINT64 Start = 0;
  OWNED_TEXT Ranges;
  OWNED_TEXT Text;
  EFI_STATUS Status = PopNumberAndTexts(Eval, &Start, &Ranges, &Text);
  if (EFI_ERROR(Status)) return Status;
  UINTN TextLength = WideStrLen(Text.Text);
  // The empty text is tested first because TextLength - 1 would wrap to the largest number and let
  // any start through.
  if (TextLength == 0 || Start > TextLength - 1) return EFI_UNSUPPORTED;
  // Whole pairs only: a lone last character names no range.
  UINTN PairCount = WideStrLen(Ranges.Text) / 2;
  UINT64 Position = Start;
  for (; Position < TextLength; Position++) {
    CHAR16 C = Text.Text[Position];
    BOOLEAN Inside = FALSE;
    for (UINTN Pair = 0; Pair < PairCount && !Inside; Pair++) {
      // A pair whose first character is greater than its second holds no character.
      Inside = C >= Ranges.Text[2 * Pair] && C <= Ranges.Text[2 * Pair + 1];
    }
    // With the range "az", "Hello" stops at 1 when looking for a character inside and at 0 when
    // looking for one outside.
    if (Inside == (Flags == EFI_IFR_FLAGS_FIRST_MATCHING)) break;
  }
  // When no character qualifies the loop ends with Position equal to the text length, and that is
  // the result.
  IfrSetNumber(Result, IFR_TYPE_UINT64, Position);
  return EFI_SUCCESS;
}

EFI_STATUS IfrEvalCatenate(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Op;
  (VOID) Length;
  OWNED_TEXT Upper;
  OWNED_TEXT Lower;
  // The top operand becomes the second half: "abc" pushed before "cd" gives "abccd".
  EFI_STATUS Status = IfrPopStringText(Eval, &Upper.Text, EFI_UNSUPPORTED, EFI_NOT_FOUND);
  if (!EFI_ERROR(Status)) Status = IfrPopStringText(Eval, &Lower.Text, EFI_UNSUPPORTED, EFI_NOT_FOUND);
  if (EFI_ERROR(Status)) return Status;
  UINTN LowerLength = WideStrLen(Lower.Text);
  UINTN UpperLength = WideStrLen(Upper.Text);
  OWNED_TEXT Joined;
  // Room for both texts and one zeroed character that ends the result.
  Joined.Text = static_cast<CHAR16*>(PoolAllocZeroed((LowerLength + UpperLength + 1) * sizeof(CHAR16)));
  if (Joined.Text == nullptr) return EFI_OUT_OF_RESOURCES;
  MemCopy(Joined.Text, Lower.Text, LowerLength * sizeof(CHAR16));
  MemCopy(Joined.Text + LowerLength, Upper.Text, UpperLength * sizeof(CHAR16));
  return IfrResultText(Eval, Joined.Text, Result);
}

EFI_STATUS IfrEvalLength(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Op;
  (VOID) Length;
  OWNED_TEXT Text;
  // A missing string is EFI_INVALID_PARAMETER here, the same as an operand of the wrong type,
  // where the other operators of this file report EFI_NOT_FOUND.
  EFI_STATUS Status = IfrPopStringText(Eval, &Text.Text, EFI_INVALID_PARAMETER, EFI_INVALID_PARAMETER);
  if (EFI_ERROR(Status)) return Status;
  IfrSetNumber(Result, IFR_TYPE_UINT64, WideStrLen(Text.Text));
  return EFI_SUCCESS;
}

EFI_STATUS IfrEvalStringRef(IFR_EVAL* Eval, const UINT8* Op, UINTN Length, IFR_VALUE* Result) {
  (VOID) Length;
  if (EfiIfrOpCode(Op) == EFI_IFR_STRING_REF1_OP) {
    // The id comes straight from the opcode's bytes and is not looked up, so nothing is popped and
    // a missing string goes unnoticed here.
    IfrSetString(Result, IfrReadU16(Op + 2));
    return EFI_SUCCESS;
  }
  UINT64 Id = 0;
  EFI_STATUS Status = IfrPopInteger(Eval, &Id, EFI_NOT_FOUND);
  if (EFI_ERROR(Status)) return Status;
  // Must come before the casts to EFI_STRING_ID: 0x10000 would otherwise be cut to 0 and name
  // another string.
  if (Id > 0xFFFF) return EFI_NOT_FOUND;
  OWNED_TEXT Existing;
  // The text is fetched just to learn whether the id exists; the holder frees it and the result is
  // the id itself, with no scratch string made.
  if (!EFI_ERROR(IfrFetchText(IfrEvalHandle(Eval), static_cast<EFI_STRING_ID>(Id), &Existing.Text))) {
    IfrSetString(Result, static_cast<EFI_STRING_ID>(Id));
    return EFI_SUCCESS;
  }
  // No such string: an empty scratch string stands for it.
  return IfrResultText(Eval, u"", Result);
}
