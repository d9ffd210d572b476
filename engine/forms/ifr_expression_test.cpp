// Tests of the IFR expression evaluator's walk and arithmetic: start
// opcodes and consumed lengths, constants, arithmetic with wrap-around and
// its operand types, comparisons, logic, bitwise operators, shifts,
// CONDITIONAL, DUP, division by zero, malformed and unbalanced expressions
// and the stack bounds.
#include "engine/forms/ifr_expression.h"

#include "engine/forms/testing/ifr_expression_test_support.h"

namespace {

using namespace ifrtest;

using IfrArithmeticTest = IfrExpressionTest;

// Builds IFR byte sequences in memory, runs them through the expression evaluator and checks the
// status, the result and the consumed length. Many tests hand a table of rows to IFR_RUN_ROWS,
// where a row that expects a failure gives no type or number. The others look at side effects or
// call the comparison, the stacks and the block registration directly. The evaluator works on
// global state, such as the current check, the operand and scope stacks and the question source,
// so several tests also check what a run leaves behind.
TEST_F(IfrArithmeticTest, StartOpcodesAndConsumedLength) {
  Supply(7, IFR_TYPE_UINT8, 1);
  // SUPPRESS_IF { EQ_ID_VAL q7 1 } END: TRUE, all three opcodes consumed.
  Bytes Suppress = Wrap(EFI_IFR_SUPPRESS_IF_OP, EqIdVal(7, 1));
  // The extra constant 9 lies behind the closing END. The consumed length below shows that the
  // evaluator stops at that END and does not read on.
  Outcome o = Eval(Cat({Suppress, U8(9)}));
  ASSERT_EQ(o.Status, EFI_SUCCESS);
  EXPECT_EQ(o.Value.Type, IFR_TYPE_BOOLEAN);
  EXPECT_TRUE(IfrValueBoolean(&o.Value));
  EXPECT_EQ(o.Length, Suppress.size());
  for (uint8_t Start : {EFI_IFR_GRAY_OUT_IF_OP, EFI_IFR_DISABLE_IF_OP, EFI_IFR_INCONSISTENT_IF_OP,
                        EFI_IFR_NO_SUBMIT_IF_OP, EFI_IFR_VALUE_OP}) {
    SCOPED_TRACE(int(Start));
    // Question 7 holds 1, so comparing it with 2 gives FALSE. This shows that the result comes
    // from the condition and not from the start opcode.
    Bytes e = Wrap(Start, EqIdVal(7, 2));
    o = Eval(e);
    ASSERT_EQ(o.Status, EFI_SUCCESS);
    EXPECT_FALSE(IfrValueBoolean(&o.Value));
    EXPECT_EQ(o.Length, e.size());
    EXPECT_EQ(gIfrCurrentCheck, 0u) << "the current check is cleared on return";
  }
  // Another opcode at the condition address: success, OTHER, nothing consumed.
  o = Eval(Cat({Op(EFI_IFR_FORM_OP, Cat({Le16(1), Le16(2)}), true), End()}));
  ASSERT_EQ(o.Status, EFI_SUCCESS);
  // The status is success here as well, so only the type OTHER and the zero length tell a caller
  // that nothing was evaluated.
  EXPECT_EQ(o.Value.Type, IFR_TYPE_OTHER);
  EXPECT_EQ(o.Length, 0u);
  // An opcode the evaluator does not know ends the expression uncounted.
  Bytes Head = Cat({Op(EFI_IFR_VALUE_OP, {}, true), U8(4)});
  o = Eval(Cat({Head, Op(EFI_IFR_GET_OP, {1, 0, 0, 0, 0}), End()}));
  ASSERT_EQ(o.Status, EFI_SUCCESS);
  // The constant 4 pushed before the unknown opcode is still delivered as the result, while
  // neither that opcode nor the END behind it counts towards the length.
  EXPECT_EQ(IfrValueNumber(&o.Value), 4u);
  EXPECT_EQ(o.Length, Head.size());
}

TEST_F(IfrArithmeticTest, TheCurrentCheckIsTheCheckBeingEvaluated) {
  UINT64 Seen = 0;
  // A lambda converts to a plain function pointer only without captures, so it reaches the local
  // Seen through a static pointer, which is set again on each run of the test.
  static UINT64* SeenPtr;
  SeenPtr = &Seen;
  gIfrQuestionValueSource = [](UINT16, UINT16, IFR_VALUE* v) -> EFI_STATUS {
    *SeenPtr = gIfrCurrentCheck;
    IfrSetNumber(v, IFR_TYPE_UINT8, 0);
    return EFI_SUCCESS;
  };
  Outcome o = Eval(Wrap(EFI_IFR_INCONSISTENT_IF_OP, EqIdVal(1, 0)));
  ASSERT_EQ(o.Status, EFI_SUCCESS);
  // A check is identified by the address of its start opcode, here the first byte of Region.
  EXPECT_EQ(Seen, reinterpret_cast<UINTN>(Region.data()));
  o = Eval(Wrap(EFI_IFR_SUPPRESS_IF_OP, EqIdVal(1, 0)));
  ASSERT_EQ(o.Status, EFI_SUCCESS);
  // Seen still held the address from the first run, so reading 0 also proves that the source was
  // called again.
  EXPECT_EQ(Seen, 0u) << "only the two checks set it";
}

// The small constants keep the type of their opcode, while ONES and the sum are UINT64. In the
// "dup" row the copied 21 is added to the original, giving 42. DUP on an empty stack fails with
// the status that popping an empty stack gives.
TEST_F(IfrArithmeticTest, Constants) {
  const Row Rows[] = {
      {"uint8", U8(0xFE), EFI_SUCCESS, IFR_TYPE_UINT8, 0xFE},
      {"uint16", U16(0xBEEF), EFI_SUCCESS, IFR_TYPE_UINT16, 0xBEEF},
      {"uint32", U32(0xDEADBEEF), EFI_SUCCESS, IFR_TYPE_UINT32, 0xDEADBEEF},
      {"uint64", U64(0x0123456789ABCDEFULL), EFI_SUCCESS, IFR_TYPE_UINT64, 0x0123456789ABCDEFULL},
      {"true", True(), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"false", False(), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 0},
      {"zero", Op(EFI_IFR_ZERO_OP), EFI_SUCCESS, IFR_TYPE_UINT8, 0},
      {"one", Op(EFI_IFR_ONE_OP), EFI_SUCCESS, IFR_TYPE_UINT8, 1},
      {"ones", Op(EFI_IFR_ONES_OP), EFI_SUCCESS, IFR_TYPE_UINT64, ~0ULL},
      {"version", Op(EFI_IFR_VERSION_OP), EFI_SUCCESS, IFR_TYPE_UINT16, 0x0231},
      {"undefined", Op(EFI_IFR_UNDEFINED_OP), EFI_SUCCESS, IFR_TYPE_OTHER, 0},
      {"dup", Bin(EFI_IFR_ADD_OP, U8(21), Op(EFI_IFR_DUP_OP)), EFI_SUCCESS, IFR_TYPE_UINT64, 42},
      {"dup of nothing", Op(EFI_IFR_DUP_OP), EFI_ACCESS_DENIED},
  };
  IFR_RUN_ROWS(Rows);
}

TEST_F(IfrArithmeticTest, TrueSetsTheSeenFlag) {
  gTrueSeen = FALSE;
  ASSERT_EQ(Eval(Value(False())).Status, EFI_SUCCESS);
  EXPECT_FALSE(gTrueSeen);
  // The result of this expression is FALSE, yet the flag is set: it records that a TRUE opcode was
  // executed, not what the expression came to.
  ASSERT_EQ(Eval(Value(Cat({True(), Op(EFI_IFR_NOT_OP)}))).Status, EFI_SUCCESS);
  EXPECT_TRUE(gTrueSeen);
}

TEST_F(IfrArithmeticTest, ArithmeticWrapsAndTakesTheLow32BitsOfDivisors) {
  // The largest 64-bit number. Adding 2 wraps to 1, and 1 - 2 wraps back to it. Halving it gives
  // 0x7FFFFFFFFFFFFFFF, whereas a signed division would see -1 / 2 and give 0.
  const uint64_t Big = 0xFFFFFFFFFFFFFFFFULL;
  // Multiply, divide and modulo cut the right operand to 32 bits. 0x0000000700000003 counts as 3,
  // so 2 times it is 6, and 0x0000000100000005 counts as 5, so 100 divided by it is 20. A divisor
  // of 2^32 is cut to 0 and has to be caught as a division by zero, so the zero test must look at
  // the cut value.
  const Row Rows[] = {
      {"add", Bin(EFI_IFR_ADD_OP, U8(5), U16(300)), EFI_SUCCESS, IFR_TYPE_UINT64, 305},
      {"add wraps", Bin(EFI_IFR_ADD_OP, U64(Big), U8(2)), EFI_SUCCESS, IFR_TYPE_UINT64, 1},
      {"subtract wraps", Bin(EFI_IFR_SUBTRACT_OP, U8(1), U8(2)), EFI_SUCCESS, IFR_TYPE_UINT64, Big},
      {"multiply by the low 32 bits", Bin(EFI_IFR_MULTIPLY_OP, U8(2), U64(0x0000000700000003ULL)), EFI_SUCCESS,
       IFR_TYPE_UINT64, 6},
      {"multiply wraps", Bin(EFI_IFR_MULTIPLY_OP, U64(0x8000000000000001ULL), U8(2)), EFI_SUCCESS, IFR_TYPE_UINT64, 2},
      {"divide unsigned", Bin(EFI_IFR_DIVIDE_OP, U64(Big), U8(2)), EFI_SUCCESS, IFR_TYPE_UINT64, Big / 2},
      {"divide by low 32 bits", Bin(EFI_IFR_DIVIDE_OP, U8(100), U64(0x0000000100000005ULL)), EFI_SUCCESS,
       IFR_TYPE_UINT64, 20},
      {"modulo", Bin(EFI_IFR_MODULO_OP, U8(17), U8(5)), EFI_SUCCESS, IFR_TYPE_UINT64, 2},
      {"divide by zero fails", Bin(EFI_IFR_DIVIDE_OP, U8(1), U8(0)), EFI_INVALID_PARAMETER},
      {"modulo by zero fails", Bin(EFI_IFR_MODULO_OP, U8(1), U8(0)), EFI_INVALID_PARAMETER},
      {"divide by 2^32 is by zero", Bin(EFI_IFR_DIVIDE_OP, U8(1), U64(0x100000000ULL)), EFI_INVALID_PARAMETER},
      {"boolean operand", Bin(EFI_IFR_ADD_OP, True(), U8(1)), EFI_SUCCESS, IFR_TYPE_UINT64, 2},
      {"string operand", Bin(EFI_IFR_ADD_OP, Str(kAbc), U8(1)), EFI_INVALID_PARAMETER},
      {"undefined operand", Bin(EFI_IFR_SUBTRACT_OP, U8(1), Op(EFI_IFR_UNDEFINED_OP)), EFI_INVALID_PARAMETER},
      {"missing operand", Cat({U8(1), Op(EFI_IFR_ADD_OP)}), EFI_ACCESS_DENIED},
  };
  IFR_RUN_ROWS(Rows);
}

TEST_F(IfrArithmeticTest, BitwiseAndShifts) {
  // Results are 64 bits wide whatever the operands were, so the complement of an 8-bit 0 is all
  // ones in 64 bits. A shift count of 65 becomes 65 & 63 = 1, which gives 2. Shifting the top bit
  // right by 63 gives 1; an arithmetic shift would give all ones.
  const Row Rows[] = {
      {"and", Bin(EFI_IFR_BITWISE_AND_OP, U8(0x3C), U8(0x0F)), EFI_SUCCESS, IFR_TYPE_UINT64, 0x0C},
      {"or", Bin(EFI_IFR_BITWISE_OR_OP, U8(0x30), U8(0x03)), EFI_SUCCESS, IFR_TYPE_UINT64, 0x33},
      {"not", Cat({U8(0), Op(EFI_IFR_BITWISE_NOT_OP)}), EFI_SUCCESS, IFR_TYPE_UINT64, ~0ULL},
      {"not of a string", Cat({Str(kAbc), Op(EFI_IFR_BITWISE_NOT_OP)}), EFI_INVALID_PARAMETER},
      {"and with a string", Bin(EFI_IFR_BITWISE_AND_OP, Str(kAbc), U8(1)), EFI_INVALID_PARAMETER},
      {"shift left", Bin(EFI_IFR_SHIFT_LEFT_OP, U8(1), U8(40)), EFI_SUCCESS, IFR_TYPE_UINT64, 1ULL << 40},
      {"shift count masked by 63", Bin(EFI_IFR_SHIFT_LEFT_OP, U8(1), U8(65)), EFI_SUCCESS, IFR_TYPE_UINT64, 2},
      {"shift right is logical", Bin(EFI_IFR_SHIFT_RIGHT_OP, U64(0x8000000000000000ULL), U8(63)), EFI_SUCCESS,
       IFR_TYPE_UINT64, 1},
  };
  IFR_RUN_ROWS(Rows);
}

TEST_F(IfrArithmeticTest, ComparisonsAreSignedAndTyped) {
  // Question 9 supplies a date whose number is 1. An operator takes it on the left, where it
  // compares equal to 1, but refuses it on the right. IfrCompareValues itself accepts dates on
  // both sides, as the next test shows, so the refusal happens in the evaluator before the
  // comparison.
  Supply(9, IFR_TYPE_DATE, 1);
  // Numbers compare as signed 64-bit values, so ONES is -1 and less than 0. Strings compare by
  // their text and not by their ids, and a string never compares with a number in either order.
  const Row Rows[] = {
      {"equal", Bin(EFI_IFR_EQUAL_OP, U8(3), U32(3)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"not equal", Bin(EFI_IFR_NOT_EQUAL_OP, U8(3), U8(4)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"greater", Bin(EFI_IFR_GREATER_THAN_OP, U8(4), U8(3)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"greater equal", Bin(EFI_IFR_GREATER_EQUAL_OP, U8(3), U8(3)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"less", Bin(EFI_IFR_LESS_THAN_OP, U8(3), U8(3)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 0},
      {"less equal", Bin(EFI_IFR_LESS_EQUAL_OP, U8(2), U8(3)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"all ones is -1", Bin(EFI_IFR_LESS_THAN_OP, Op(EFI_IFR_ONES_OP), U8(0)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"boolean against number", Bin(EFI_IFR_EQUAL_OP, True(), U8(1)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"strings by text", Bin(EFI_IFR_LESS_THAN_OP, Str(kAbc), Str(kAbd)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"strings equal text", Bin(EFI_IFR_EQUAL_OP, Str(kTrueText), Str(kTrueText)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"case-sensitive", Bin(EFI_IFR_EQUAL_OP, Str(kTrueText), Str(kTrueCap)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 0},
      {"prefix is smaller", Bin(EFI_IFR_GREATER_THAN_OP, Str(kAbcdef), Str(kAbc)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"string against number", Bin(EFI_IFR_EQUAL_OP, Str(kAbc), U8(1)), EFI_INVALID_PARAMETER},
      {"number against string", Bin(EFI_IFR_EQUAL_OP, U8(1), Str(kAbc)), EFI_INVALID_PARAMETER},
      {"missing string", Bin(EFI_IFR_EQUAL_OP, Str(kMissing), Str(kAbc)), EFI_INVALID_PARAMETER},
      {"string id 0", Bin(EFI_IFR_EQUAL_OP, Str(0), Str(kAbc)), EFI_INVALID_PARAMETER},
      {"right date refused", Bin(EFI_IFR_EQUAL_OP, U8(1), QRef(9)), EFI_INVALID_PARAMETER},
      {"left date compares", Bin(EFI_IFR_EQUAL_OP, QRef(9), U8(1)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"right undefined refused", Bin(EFI_IFR_EQUAL_OP, U8(1), Op(EFI_IFR_UNDEFINED_OP)), EFI_INVALID_PARAMETER},
      {"left undefined refused", Bin(EFI_IFR_EQUAL_OP, Op(EFI_IFR_UNDEFINED_OP), U8(1)), EFI_INVALID_PARAMETER},
  };
  IFR_RUN_ROWS(Rows);
}

TEST_F(IfrArithmeticTest, CompareValuesDirectly) {
  IFR_VALUE A, B;
  // Starts at a value that neither comparison below yields, so an Order that was not written would
  // show up.
  INTN Order = 99;
  IfrSetNumber(&A, IFR_TYPE_TIME, 5);
  IfrSetNumber(&B, IFR_TYPE_DATE, 7);
  ASSERT_EQ(IfrCompareValues(&A, &B, Handle, &Order), EFI_SUCCESS);
  EXPECT_EQ(Order, -1);
  IfrSetString(&A, kAbc);
  IfrSetString(&B, kAbd);
  ASSERT_EQ(IfrCompareValues(&A, &B, Handle, &Order), EFI_SUCCESS);
  // For strings, Order is the plain difference of the first differing characters. Callers may rely
  // on its sign but not on -1, 0 and 1.
  EXPECT_EQ(Order, INTN('c') - INTN('d'));
  // A still holds the string, so this pairs a string with a buffer.
  IfrSetEmpty(&B, IFR_TYPE_BUFFER);
  EXPECT_EQ(IfrCompareValues(&A, &B, Handle, &Order), EFI_INVALID_PARAMETER);
  EXPECT_EQ(IfrCompareValues(nullptr, &B, Handle, &Order), EFI_INVALID_PARAMETER);
}

TEST_F(IfrArithmeticTest, LogicAndConditional) {
  // Logic operators take booleans only, even though arithmetic accepts a boolean as a number.
  // CONDITIONAL expects the condition deepest on the stack with the two candidates above it. The
  // candidates differ in type, so the row also shows that the chosen one is passed through
  // unconverted: FALSE gives the UINT8 1 and TRUE the UINT16 2.
  const Row Rows[] = {
      {"and", Bin(EFI_IFR_AND_OP, True(), False()), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 0},
      {"and true", Bin(EFI_IFR_AND_OP, True(), True()), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"or", Bin(EFI_IFR_OR_OP, False(), True()), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"or false", Bin(EFI_IFR_OR_OP, False(), False()), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 0},
      {"not", Cat({False(), Op(EFI_IFR_NOT_OP)}), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"and of a number", Bin(EFI_IFR_AND_OP, True(), U8(1)), EFI_INVALID_PARAMETER},
      {"or of a number", Bin(EFI_IFR_OR_OP, U8(1), True()), EFI_INVALID_PARAMETER},
      {"not of a number", Cat({U8(0), Op(EFI_IFR_NOT_OP)}), EFI_INVALID_PARAMETER},
      {"conditional false gives the middle", Cat({False(), U8(1), U8(2), Op(EFI_IFR_CONDITIONAL_OP)}), EFI_SUCCESS,
       IFR_TYPE_UINT8, 1},
      {"conditional true gives the top", Cat({True(), U8(1), U16(2), Op(EFI_IFR_CONDITIONAL_OP)}), EFI_SUCCESS,
       IFR_TYPE_UINT16, 2},
      {"conditional needs a boolean", Cat({U8(1), U8(1), U8(2), Op(EFI_IFR_CONDITIONAL_OP)}), EFI_INVALID_PARAMETER},
      {"conditional of two", Cat({True(), U8(1), Op(EFI_IFR_CONDITIONAL_OP)}), EFI_ACCESS_DENIED},
  };
  IFR_RUN_ROWS(Rows);
}

TEST_F(IfrArithmeticTest, LeftoverAndMissingResults) {
  // An expression must leave exactly one value. Two leftovers are an invalid expression, while an
  // empty body fails like any pop from an empty stack.
  const Row Rows[] = {
      {"two values left", Cat({U8(1), U8(2)}), EFI_INVALID_PARAMETER},
      {"no value", {}, EFI_ACCESS_DENIED},
  };
  IFR_RUN_ROWS(Rows);
  // The operand stack is empty after a failure: the next evaluation is clean.
  Outcome o = Eval(Value(U8(3)));
  ASSERT_EQ(o.Status, EFI_SUCCESS);
  EXPECT_EQ(IfrValueNumber(&o.Value), 3u);
  EXPECT_EQ(IfrStackDepth(&gIfrOperandStack), 0u);
}

TEST_F(IfrArithmeticTest, MalformedExpressionsFail) {
  // Each case brings its own start opcode and END, because some of them break exactly those.
  struct Bad {
    const char* Name;
    Bytes Bytes_;
  };
  // Lengths include the two-byte opcode header. The truncated UINT32 claims 6 bytes but has 4, and
  // a UINT64 of length 4 has no room for its 8-byte number. Lengths 0 and 1 do not even cover the
  // header, and 0 would keep the walk on the same opcode forever. The value list announces three
  // entries and carries two. In "scope left open", the single END closes the scope of TRUE, so
  // that of VALUE stays open.
  const Bad Cases[] = {
      {"no END", Cat({Op(EFI_IFR_VALUE_OP, {}, true), U8(1)})},
      {"truncated constant", Cat({Op(EFI_IFR_VALUE_OP, {}, true), Bytes{EFI_IFR_UINT32_OP, 6, 1, 2}})},
      {"length below the fields", Cat({Op(EFI_IFR_VALUE_OP, {}, true), Bytes{EFI_IFR_UINT64_OP, 4, 1, 2}, End()})},
      {"length zero", Cat({Op(EFI_IFR_VALUE_OP, {}, true), Bytes{EFI_IFR_TRUE_OP, 0}, End()})},
      {"length one", Cat({Op(EFI_IFR_VALUE_OP, {}, true), Bytes{EFI_IFR_TRUE_OP, 1}, End()})},
      {"header cut", Cat({Op(EFI_IFR_VALUE_OP, {}, true), U8(1), Bytes{EFI_IFR_END_OP}})},
      {"start without scope", Cat({Op(EFI_IFR_VALUE_OP), U8(1), End()})},
      {"scope left open", Cat({Op(EFI_IFR_VALUE_OP, {}, true), Op(EFI_IFR_TRUE_OP, {}, true), End()})},
      {"list longer than its opcode", Cat({Op(EFI_IFR_VALUE_OP, {}, true),
                                           Op(EFI_IFR_EQ_ID_VAL_LIST_OP, Cat({Le16(1), Le16(3), Le16(1), Le16(2)})),
                                           End()})},
      {"short rule ref", Cat({Op(EFI_IFR_VALUE_OP, {}, true), Op(EFI_IFR_RULE_REF_OP), End()})},
      {"short to-string", Cat({Op(EFI_IFR_VALUE_OP, {}, true), U8(1), Op(EFI_IFR_TO_STRING_OP), End()})},
  };
  // Gives question 1 a value, so the list case cannot fail merely because its question is unknown.
  Supply(1, IFR_TYPE_UINT8, 1);
  for (const Bad& c : Cases) {
    SCOPED_TRACE(c.Name);
    // Scopes may already be open when the damage is found, so the depth is compared with the one
    // before the run.
    size_t ScopeDepth = IfrStackDepth(&gIfrScopeStack);
    Outcome o = Eval(c.Bytes_);
    EXPECT_TRUE(EFI_ERROR(o.Status));
    EXPECT_EQ(o.Status, EFI_VOLUME_CORRUPTED);
    EXPECT_EQ(o.Value.Type, IFR_TYPE_OTHER);
    EXPECT_EQ(IfrStackDepth(&gIfrScopeStack), ScopeDepth) << "the scope stack is left as it was";
  }
  // A nested scope that closes is fine.
  Outcome o = Eval(Cat({Op(EFI_IFR_VALUE_OP, {}, true), Op(EFI_IFR_TRUE_OP, {}, true), End(), End()}));
  ASSERT_EQ(o.Status, EFI_SUCCESS);
  EXPECT_TRUE(IfrValueBoolean(&o.Value));
}

TEST_F(IfrArithmeticTest, TheScopeStackKeepsWhatTheCallerPushed) {
  // Stands for a scope the caller has open around the expression. Both the successful and the
  // failing evaluation may remove only the entries they pushed themselves.
  ASSERT_EQ(ScopePush(EFI_IFR_FORM_OP), EFI_SUCCESS);
  Outcome o = Eval(Value(Bin(EFI_IFR_ADD_OP, U8(1), U8(1))));
  ASSERT_EQ(o.Status, EFI_SUCCESS);
  o = Eval(Value(Bin(EFI_IFR_DIVIDE_OP, U8(1), U8(0))));
  ASSERT_EQ(o.Status, EFI_INVALID_PARAMETER);
  UINT8 Top = 0;
  ASSERT_EQ(ScopePop(&Top), EFI_SUCCESS);
  // Finding the caller's opcode on top shows that neither run left an entry above it, and the next
  // pop shows that it was the only one.
  EXPECT_EQ(Top, EFI_IFR_FORM_OP);
  EXPECT_EQ(ScopePop(&Top), EFI_ACCESS_DENIED);
}

TEST_F(IfrArithmeticTest, StackOverflowFailsCleanly) {
  Bytes Many;
  // One push more than the operand stack may hold, so the last ZERO is the one that fails.
  for (size_t i = 0; i < kIfrStackMaxEntries + 1; i++) {
    Bytes One = Op(EFI_IFR_ZERO_OP);
    Many.insert(Many.end(), One.begin(), One.end());
  }
  Outcome o = Eval(Value(Many));
  EXPECT_EQ(o.Status, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(o.Value.Type, IFR_TYPE_OTHER);
  // Exactly at the bound the values fit; the leftovers then fail as such.
  Many.resize(kIfrStackMaxEntries * 2);
  o = Eval(Value(Many));
  EXPECT_EQ(o.Status, EFI_INVALID_PARAMETER);
}

TEST_F(IfrArithmeticTest, StacksGrowAndUnderflow) {
  // Three null pointers are a valid empty stack: popping fails cleanly and the first push
  // allocates.
  IFR_VALUE_STACK Stack = {nullptr, nullptr, nullptr};
  IFR_VALUE v;
  EXPECT_EQ(IfrStackPop(&Stack, &v), EFI_ACCESS_DENIED);
  for (UINT64 i = 0; i < 250; i++) {
    IfrSetNumber(&v, IFR_TYPE_UINT64, i);
    ASSERT_EQ(IfrStackPush(&Stack, &v), EFI_SUCCESS);
  }
  EXPECT_EQ(IfrStackDepth(&Stack), 250u);
  EXPECT_GE(static_cast<size_t>(Stack.End - Stack.Base), 250u);
  // Counts from 249 down to 0; the test comes before the decrement because i is unsigned. Values
  // pushed before the stack grew must come back unchanged, in reverse order.
  for (UINT64 i = 250; i-- > 0;) {
    ASSERT_EQ(IfrStackPop(&Stack, &v), EFI_SUCCESS);
    ASSERT_EQ(IfrValueNumber(&v), i);
  }
  EXPECT_EQ(IfrStackPop(&Stack, &v), EFI_ACCESS_DENIED);
  IfrStackFree(&Stack);
  EXPECT_EQ(Stack.Base, nullptr);
}

TEST_F(IfrArithmeticTest, TheFormsPackageBoundsAnUnboundedCall) {
  // Without a loaded formset holding it, the expression is refused.
  Bytes e = Value(U8(5));
  Region = e;
  // The context names the expression by address only, so the evaluator has to find out itself
  // which memory region bounds it.
  Context.Condition = reinterpret_cast<UINTN>(Region.data());
  IFR_VALUE Result;
  UINTN Length = 0;
  EXPECT_EQ(IfrEvaluateExpression(&Context, &Result, &Length), EFI_NOT_FOUND);
  // Inside a formset's forms package it is evaluated within that package.
  Bytes Package = Cat({Bytes{0, 0, 0, EFI_HII_PACKAGE_FORMS}, Value(U8(5))});
  Package[0] = uint8_t(Package.size());
  FORMSET_RECORD Formset = {};
  Formset.FormsPackage = Package.data();
  gFormsets = &Formset;
  gFormsetCount = 1;
  // The expression begins right behind the 4-byte package header, hence the package size less 4 as
  // the consumed length.
  Context.Condition = reinterpret_cast<UINTN>(Package.data() + 4);
  ASSERT_EQ(IfrEvaluateExpression(&Context, &Result, &Length), EFI_SUCCESS);
  EXPECT_EQ(IfrValueNumber(&Result), 5u);
  EXPECT_EQ(Length, Package.size() - 4);
  // A registered block outside the packages is a region of its own.
  Bytes Copy = Value(U8(6));
  Context.Condition = reinterpret_cast<UINTN>(Copy.data());
  EXPECT_EQ(IfrEvaluateExpression(&Context, &Result, &Length), EFI_NOT_FOUND);
  ASSERT_EQ(IfrRegisterExpressionBlock(Copy.data(), Copy.size()), EFI_SUCCESS);
  ASSERT_EQ(IfrEvaluateExpression(&Context, &Result, &Length), EFI_SUCCESS);
  EXPECT_EQ(IfrValueNumber(&Result), 6u);
  // The same address replaces its entry and does not take a second one. With the size one byte
  // short, the closing END is cut, so the next evaluation reports corruption.
  ASSERT_EQ(IfrRegisterExpressionBlock(Copy.data(), Copy.size() - 1), EFI_SUCCESS) << "registering again resizes";
  EXPECT_EQ(IfrEvaluateExpression(&Context, &Result, &Length), EFI_VOLUME_CORRUPTED);
  IfrUnregisterExpressionBlock(Copy.data());
  EXPECT_EQ(IfrEvaluateExpression(&Context, &Result, &Length), EFI_NOT_FOUND);
  // One block more than the table has places for. The entry of Copy was removed just before, so
  // the first kIfrExpressionBlocks registrations fit.
  std::vector<Bytes> Many(kIfrExpressionBlocks + 1, Bytes(4));
  for (size_t i = 0; i < kIfrExpressionBlocks; i++) {
    ASSERT_EQ(IfrRegisterExpressionBlock(Many[i].data(), 4), EFI_SUCCESS);
  }
  EXPECT_EQ(IfrRegisterExpressionBlock(Many.back().data(), 4), EFI_OUT_OF_RESOURCES);
  // Frees the places again, since the table is shared and would otherwise stay full of pointers to
  // freed memory.
  for (size_t i = 0; i < kIfrExpressionBlocks; i++) IfrUnregisterExpressionBlock(Many[i].data());
  EXPECT_EQ(IfrRegisterExpressionBlock(nullptr, 4), EFI_INVALID_PARAMETER);
  // A package length that cuts the expression makes it run past its end.
  Context.Condition = reinterpret_cast<UINTN>(Package.data() + 4);
  // Only the length byte changes while the bytes stay in place, so the bound comes from the
  // package header.
  Package[0] = uint8_t(Package.size() - 1);
  EXPECT_EQ(IfrEvaluateExpression(&Context, &Result, &Length), EFI_VOLUME_CORRUPTED);
  // The globals point at a local record that is gone once the test returns.
  gFormsets = nullptr;
  gFormsetCount = 0;
}

}  // namespace

namespace {

using namespace ifrtest;

// The expression a nesting question-value source evaluates, and its context.
Bytes gInner;
// Separate from the fixture's Context, so setting the inner Condition does not disturb the outer
// evaluation.
CONTROL_RECORD gInnerContext;

UINT64 gCheckSeenByQuestion4 = 0;

// Reading question 3 evaluates gInner in the middle of the outer evaluation. Question 4 records
// the current check, so an expression that reads it after question 3 shows whether the inner run
// put the check back.
EFI_STATUS NestedSource(UINT16 Question, UINT16, IFR_VALUE* Value) {
  if (Question == 4) {
    gCheckSeenByQuestion4 = gIfrCurrentCheck;
    IfrSetBoolean(Value, TRUE);
    return EFI_SUCCESS;
  }
  if (Question != 3) return EFI_NOT_FOUND;
  gInnerContext.Condition = reinterpret_cast<UINTN>(gInner.data());
  UINTN Length = 0;
  // The region is passed explicitly, so gInner needs neither a formset nor a registered block
  // around it.
  return IfrEvaluateExpressionIn(&gInnerContext, gInner.data(), gInner.size(), Value, &Length);
}

TEST_F(IfrArithmeticTest, NestedEvaluationsKeepTheOuterOperandsAndStrings) {
  gInnerContext = Context;
  gIfrQuestionValueSource = NestedSource;
  gInner = Value(Bin(EFI_IFR_MULTIPLY_OP, U8(2), U8(3)));
  // The 10 is already on the operand stack when the inner expression computes 2 * 3 = 6. The sum
  // of 16 shows that it was still there afterwards.
  Outcome o = Eval(Value(Bin(EFI_IFR_ADD_OP, U8(10), QRef(3))));
  ASSERT_EQ(o.Status, EFI_SUCCESS);
  EXPECT_EQ(IfrValueNumber(&o.Value), 16u);
  // A string the outer evaluation holds survives the inner one's new strings.
  gInner = Value(Cat({U8(22), Op(EFI_IFR_TO_STRING_OP, {0})}));
  // The outer run makes "1" before the inner one makes "22". If the inner run released the scratch
  // slots, it would rewrite the outer id and the result would be "2222".
  o = Eval(Value(Bin(EFI_IFR_CATENATE_OP, Cat({U8(1), Op(EFI_IFR_TO_STRING_OP, {0})}), QRef(3))));
  ASSERT_EQ(o.Status, EFI_SUCCESS);
  EXPECT_EQ(Narrow(Text(IfrValueStringId(&o.Value))), "122");
  // An inner check leaves the outer one's current check in place.
  gInner = Wrap(EFI_IFR_NO_SUBMIT_IF_OP, True());
  o = Eval(Wrap(EFI_IFR_INCONSISTENT_IF_OP, Cat({QRef(3), Op(EFI_IFR_QUESTION_REF1_OP, Le16(4)), Op(EFI_IFR_AND_OP)})));
  ASSERT_EQ(o.Status, EFI_SUCCESS);
  EXPECT_TRUE(IfrValueBoolean(&o.Value));
  // Question 4 is read after the inner NO_SUBMIT_IF has finished and must see the address of the
  // outer INCONSISTENT_IF.
  EXPECT_EQ(gCheckSeenByQuestion4, reinterpret_cast<UINTN>(Region.data()));
  EXPECT_EQ(gIfrCurrentCheck, 0u);
  // An expression that evaluates itself through its question ends at the guard.
  gInner = Value(QRef(3));
  o = Eval(Value(QRef(3)));
  EXPECT_EQ(o.Status, EFI_ABORTED);
  // Each abandoned level must have removed its operands for the shared stack to be empty here.
  EXPECT_EQ(IfrStackDepth(&gIfrOperandStack), 0u);
  // And the evaluator is whole again afterwards.
  gIfrQuestionValueSource = nullptr;
  o = Eval(Value(U8(1)));
  ASSERT_EQ(o.Status, EFI_SUCCESS);
  EXPECT_EQ(IfrValueNumber(&o.Value), 1u);
}

}  // namespace
