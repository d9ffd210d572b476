// The IFR expression evaluator: the conditions around a control
// (SUPPRESS_IF, GRAY_OUT_IF, DISABLE_IF, INCONSISTENT_IF, NO_SUBMIT_IF) and
// VALUE expressions, evaluated on a stack of typed values, and the smaller
// evaluator of form-map READ, WRITE and VALUE expressions.
#pragma once

#include "engine/forms/control_record.h"
#include "engine/forms/ifr_expression_value.h"

// Set when a TRUE opcode is evaluated; the graphical setup clears it before
// an evaluation and reads it afterwards.
extern BOOLEAN gTrueSeen;
// Address of the INCONSISTENT_IF or NO_SUBMIT_IF being evaluated, 0
// otherwise.
extern UINT64 gIfrCurrentCheck;

// The version that VERSION answers.
constexpr UINT16 kIfrExpressionVersion = 0x0231;
// RULE_REF nesting: a rule may refer to rules this deep.
constexpr UINTN kIfrMaxRuleDepth = 8;

// Evaluates the expression at Context->Condition: a start opcode
// (SUPPRESS_IF, NO_SUBMIT_IF, INCONSISTENT_IF, GRAY_OUT_IF, DISABLE_IF or
// VALUE), the expression and the END that closes it. Context gives the HII
// handle (strings), the question id (THIS) and the page id (question and
// rule lookups). The expression must lie inside the forms package of a
// loaded formset. *Result is set to type OTHER first; on success it is the
// value and *Length the bytes consumed from the start opcode (its END
// included; an opcode the evaluator does not know ends the expression and
// is not counted). Another start opcode: success, OTHER, *Length 0.
// @retval EFI_INVALID_PARAMETER A null argument, a type error, or an
//                               expression that leaves more than one value.
// @retval EFI_ACCESS_DENIED     An operand is missing (stack underflow).
// @retval EFI_NOT_FOUND         The expression lies in no loaded formset, a
//                               string or rule is missing.
// @retval EFI_VOLUME_CORRUPTED  An opcode is shorter than its fields, or the
//                               expression runs past its forms package.
// @retval EFI_OUT_OF_RESOURCES  No pool, the stack bound, or too many new
//                               strings in one evaluation.
// @retval others                As the failing opcode (EFI_UNSUPPORTED ...).
EFI_STATUS IfrEvaluateExpression(const CONTROL_RECORD* Context, IFR_VALUE* Result, UINTN* Length);

// As IfrEvaluateExpression for an expression that lies in the Size bytes
// at Region (a copy of opcodes outside any forms package).
EFI_STATUS IfrEvaluateExpressionIn(const CONTROL_RECORD* Context, const UINT8* Region, UINTN Size,
                                   IFR_VALUE* Result, UINTN* Length);

// The form-map evaluator: from Expression until the scope that its first
// opcode opens closes (a single opcode when it opens none). Only constants,
// arithmetic, comparisons, CONDITIONAL, THIS, GET, SET and MAP act; other
// opcodes are passed over. *Result is the top value left, UNDEFINED when
// none. Region bounds the walk as for IfrEvaluateExpressionIn; a null
// Region takes the forms package that holds Expression.
// @retval EFI_SUCCESS / the failures of IfrEvaluateExpression.
EFI_STATUS EvalMapExpression(const UINT8* Expression, const CONTROL_RECORD* Context, IFR_VALUE* Result);
EFI_STATUS EvalMapExpressionIn(const UINT8* Expression, const UINT8* Region, UINTN Size,
                               const CONTROL_RECORD* Context, IFR_VALUE* Result);

// Blocks of opcodes outside the forms packages (copies of a control's
// conditions and question opcode) in which IfrEvaluateExpression may find
// expressions; a fixed table of kIfrExpressionBlocks entries.
constexpr UINTN kIfrExpressionBlocks = 16;
// @retval EFI_INVALID_PARAMETER  No block or size.
// @retval EFI_OUT_OF_RESOURCES   The table is full.
EFI_STATUS IfrRegisterExpressionBlock(const UINT8* Block, UINTN Size);
// Forgets the block that starts at Block (before it is freed).
VOID IfrUnregisterExpressionBlock(const UINT8* Block);
// Forgets every registered block (tear-down, tests).
VOID IfrExpressionBlocksReset();

// The forms package of a loaded formset, or a registered block, that holds
// Address: its first byte
// after the package header in *Start and its size from there in *Size.
// @retval EFI_NOT_FOUND  No loaded formset holds it.
EFI_STATUS IfrFindExpressionRegion(const UINT8* Address, const UINT8** Start, UINTN* Size);
