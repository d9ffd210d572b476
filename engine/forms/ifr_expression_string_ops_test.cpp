// Tests of the evaluator's string operators and conversions: MID, FIND,
// TOKEN, SPAN, CATENATE, LENGTH, the case changes, MATCH, the string
// references, TO_STRING, TO_UINT and TO_BOOLEAN, the wildcard match, the
// collation protocol when present, and the bounded scratch store.
#include "engine/forms/ifr_expression_strings.h"

#include "engine/forms/testing/ifr_expression_test_support.h"

namespace {

using namespace ifrtest;

using IfrStringOpsTest = IfrExpressionTest;

// The builders emit postfix code, operands first and opcode last. Here the length is pushed last,
// so it is on top when the operator runs, which is the order IfrEvalMid pops in.
Bytes Mid(uint16_t text, uint8_t position, uint8_t length) {
  return Cat({Str(text), U8(position), U8(length), Op(EFI_IFR_MID_OP)});
}
// The start goes on top of the needle and the needle on top of the text, as PopNumberAndTexts
// expects; the format is no operand but the byte after the opcode header, read as Op[2].
Bytes Find(uint16_t text, uint16_t needle, uint8_t start, uint8_t format) {
  return Cat({Str(text), Str(needle), U8(start), Op(EFI_IFR_FIND_OP, {format})});
}
// Same operand order as Find, with the index of the wanted piece on top.
Bytes Token(uint16_t text, uint16_t delimiter, uint8_t index) {
  return Cat({Str(text), Str(delimiter), U8(index), Op(EFI_IFR_TOKEN_OP)});
}
// The flags travel in the opcode like the format of Find, so an unsupported value is refused
// before the operands are popped.
Bytes Span(uint16_t text, uint16_t ranges, uint8_t start, uint8_t flags) {
  return Cat({Str(text), Str(ranges), U8(start), Op(EFI_IFR_SPAN_OP, {flags})});
}
Bytes Unary(uint8_t code, const Bytes& operand) { return Cat({operand, Op(code)}); }
// The format is a byte of the opcode, not an operand.
Bytes ToString(const Bytes& operand, uint8_t format) { return Cat({operand, Op(EFI_IFR_TO_STRING_OP, {format})}); }

// Same value IfrEvalFind starts from, so it stands for no hit.
constexpr uint64_t kNone = ~0ULL;

TEST_F(IfrStringOpsTest, MidFindTokenSpan) {
  // Each row has a label, the expression, the expected status, then type and number, or the text
  // for a string result. Several rows sit on an edge: a find from 6 in a text of 6 characters
  // succeeds with kNone, whereas a span from 6 is refused. In the whole pairs row the ranges "abc"
  // hold just the pair a to b, so the first character of "abcdef" outside is c, at 2.
  const Row Rows[] = {
      {"mid", Mid(kAbcdef, 2, 3), EFI_SUCCESS, 0, 0, u"cde"},
      {"mid length 0", Mid(kAbcdef, 2, 0), EFI_SUCCESS, 0, 0, u""},
      {"mid cut at the end", Mid(kAbcdef, 4, 50), EFI_SUCCESS, 0, 0, u"ef"},
      {"mid past the end", Mid(kAbcdef, 6, 2), EFI_SUCCESS, 0, 0, u""},
      {"mid of an empty text", Mid(kEmpty, 0, 2), EFI_SUCCESS, 0, 0, u""},
      {"mid of a missing text", Mid(kMissing, 0, 2), EFI_NOT_FOUND},
      {"mid of a number", Cat({U8(1), U8(0), U8(1), Op(EFI_IFR_MID_OP)}), EFI_INVALID_PARAMETER},
      {"mid with a string position", Cat({Str(kAbc), Str(kAbc), U8(1), Op(EFI_IFR_MID_OP)}), EFI_INVALID_PARAMETER},
      {"find from 3", Find(kAbcdcd, kCd, 3, 0), EFI_SUCCESS, IFR_TYPE_UINT64, 4},
      {"find from 0", Find(kAbcdcd, kCd, 0, 0), EFI_SUCCESS, IFR_TYPE_UINT64, 2},
      {"find nothing", Find(kAbcdcd, kZz, 0, 0), EFI_SUCCESS, IFR_TYPE_UINT64, kNone},
      {"find from the end", Find(kAbcdcd, kCd, 6, 0), EFI_SUCCESS, IFR_TYPE_UINT64, kNone},
      {"find is case-sensitive", Find(kAbcdcd, kCdUpper, 0, 0), EFI_SUCCESS, IFR_TYPE_UINT64, kNone},
      {"find case-insensitive", Find(kAbcdcd, kCdUpper, 3, 1), EFI_SUCCESS, IFR_TYPE_UINT64, 4},
      {"find insensitive text", Find(kHelloWorld, kWorld, 0, 1), EFI_SUCCESS, IFR_TYPE_UINT64, 6},
      {"find format 2", Find(kAbcdcd, kCd, 0, 2), EFI_UNSUPPORTED},
      {"find a missing text", Find(kAbcdcd, kMissing, 0, 0), EFI_NOT_FOUND},
      {"find in a missing text", Find(kMissing, kCd, 0, 0), EFI_NOT_FOUND},
      {"token 1", Token(kColonList, kColons, 1), EFI_SUCCESS, 0, 0, u"b"},
      {"token 0", Token(kColonList, kColons, 0), EFI_SUCCESS, 0, 0, u"a"},
      {"token 2", Token(kColonList, kColons, 2), EFI_SUCCESS, 0, 0, u"c"},
      {"token past the pieces", Token(kColonList, kColons, 3), EFI_SUCCESS, 0, 0, u""},
      {"token with no delimiter in it", Token(kAbcdef, kColons, 0), EFI_SUCCESS, 0, 0, u"abcdef"},
      {"token with an empty delimiter", Token(kAbcdef, kEmpty, 0), EFI_SUCCESS, 0, 0, u"abcdef"},
      {"token 1 with an empty delimiter", Token(kAbcdef, kEmpty, 1), EFI_SUCCESS, 0, 0, u""},
      {"token of a missing text", Token(kMissing, kColons, 0), EFI_NOT_FOUND},
      {"span first inside", Span(kHelloWorld, kAzRange, 0, 0), EFI_SUCCESS, IFR_TYPE_UINT64, 1},
      {"span first outside", Span(kHelloWorld, kAzRange, 0, 1), EFI_SUCCESS, IFR_TYPE_UINT64, 0},
      {"span outside from 1", Span(kHelloWorld, kAzRange, 1, 1), EFI_SUCCESS, IFR_TYPE_UINT64, 5},
      {"span with no hit gives the length", Span(kAbcdef, kZz, 0, 0), EFI_SUCCESS, IFR_TYPE_UINT64, 6},
      {"span uses whole pairs only", Span(kAbcdef, kAbc, 0, 1), EFI_SUCCESS, IFR_TYPE_UINT64, 2},
      {"span from the last character", Span(kAbcdef, kZz, 5, 0), EFI_SUCCESS, IFR_TYPE_UINT64, 6},
      {"span from the end", Span(kAbcdef, kAzRange, 6, 0), EFI_UNSUPPORTED},
      {"span of an empty text", Span(kEmpty, kAzRange, 0, 0), EFI_UNSUPPORTED},
      {"span flags 2", Span(kAbcdef, kAzRange, 0, 2), EFI_UNSUPPORTED},
      {"span with missing ranges", Span(kAbcdef, kMissing, 0, 0), EFI_NOT_FOUND},
  };
  IFR_RUN_ROWS(Rows);
}

TEST_F(IfrStringOpsTest, CatenateLengthCaseAndMatch) {
  // Rows for one operator differ in what is wrong with the operand, because the status depends on
  // it: a number is EFI_UNSUPPORTED and a missing text EFI_NOT_FOUND, but LENGTH gives
  // EFI_INVALID_PARAMETER for both. The empty operand of CATENATE is an ordinary text and adds
  // nothing.
  const Row Rows[] = {
      {"catenate", Bin(EFI_IFR_CATENATE_OP, Str(kAbc), Str(kCd)), EFI_SUCCESS, 0, 0, u"abccd"},
      {"catenate with empty", Bin(EFI_IFR_CATENATE_OP, Str(kEmpty), Str(kCd)), EFI_SUCCESS, 0, 0, u"cd"},
      {"catenate a number", Bin(EFI_IFR_CATENATE_OP, Str(kAbc), U8(1)), EFI_UNSUPPORTED},
      {"catenate a missing text", Bin(EFI_IFR_CATENATE_OP, Str(kMissing), Str(kCd)), EFI_NOT_FOUND},
      {"length", Unary(EFI_IFR_LENGTH_OP, Str(kAbcdef)), EFI_SUCCESS, IFR_TYPE_UINT64, 6},
      {"length of empty", Unary(EFI_IFR_LENGTH_OP, Str(kEmpty)), EFI_SUCCESS, IFR_TYPE_UINT64, 0},
      {"length of a number", Unary(EFI_IFR_LENGTH_OP, U8(3)), EFI_INVALID_PARAMETER},
      {"length of a missing text", Unary(EFI_IFR_LENGTH_OP, Str(kMissing)), EFI_INVALID_PARAMETER},
      {"to upper", Unary(EFI_IFR_TO_UPPER_OP, Str(kHelloWorld)), EFI_SUCCESS, 0, 0, u"HELLO WORLD"},
      {"to lower", Unary(EFI_IFR_TO_LOWER_OP, Str(kHelloWorld)), EFI_SUCCESS, 0, 0, u"hello world"},
      {"to upper of a number", Unary(EFI_IFR_TO_UPPER_OP, U8(1)), EFI_UNSUPPORTED},
      {"to lower of a missing text", Unary(EFI_IFR_TO_LOWER_OP, Str(kMissing)), EFI_NOT_FOUND},
      {"match", Bin(EFI_IFR_MATCH_OP, Str(kPattern), Str(kHelloWorld)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"match ignores case", Bin(EFI_IFR_MATCH_OP, Str(kPattern), Str(kWorld)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"no match", Bin(EFI_IFR_MATCH_OP, Str(kPattern), Str(kAbc)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 0},
      {"match a number", Bin(EFI_IFR_MATCH_OP, Str(kPattern), U8(1)), EFI_UNSUPPORTED},
      {"match a missing text", Bin(EFI_IFR_MATCH_OP, Str(kMissing), Str(kWorld)), EFI_NOT_FOUND},
  };
  IFR_RUN_ROWS(Rows);
}

// Evaluates the same two strings in both orders, since a swap of the operands would go unnoticed
// if just one order were tried.
TEST_F(IfrStringOpsTest, MatchTakesTheTopAsTheText) {
  // The value below is the pattern, the top one the text.
  Outcome o = Eval(Value(Bin(EFI_IFR_MATCH_OP, Str(kPattern), Str(kHelloWorld))));
  ASSERT_EQ(o.Status, EFI_SUCCESS);
  EXPECT_EQ(o.Value.Type, IFR_TYPE_BOOLEAN);
  EXPECT_TRUE(IfrValueBoolean(&o.Value));
  // Now "Hello World" is the pattern; it has no wildcard, so it matches no other text than itself.
  o = Eval(Value(Bin(EFI_IFR_MATCH_OP, Str(kHelloWorld), Str(kPattern))));
  ASSERT_EQ(o.Status, EFI_SUCCESS);
  EXPECT_FALSE(IfrValueBoolean(&o.Value));
}

// Calls IfrTextMatch directly, without an expression around it, so the arguments here are text
// first and pattern second.
TEST_F(IfrStringOpsTest, WildcardMatchTable) {
  struct M {
    const char16_t* Text;
    const char16_t* Pattern;
    bool Matches;
  };
  // In "*WOR?D" the question mark must take exactly one character: in "Hello World" it takes the l
  // and D meets d, but in "Hello Word" it takes the d and nothing is left for D. An empty text
  // matches "*" but not "?", and the unclosed bracket in "a[" matches nothing here. A pattern must
  // cover the whole text, so "ab" fails against "abc".
  const M Cases[] = {
      {u"Hello", u"h*", true},       {u"abc", u"a?c", true},        {u"abc", u"A?C", true},
      {u"abc", u"[a-c]bc", true},    {u"xbc", u"[a-c]bc", false},   {u"", u"*", true},
      {u"abc", u"*d", false},        {u"aXbXc", u"a*c", true},      {u"ab", u"a[", false},
      {u"Hello World", u"*WOR?D", true}, {u"Hello Word", u"*WOR?D", false}, {u"abc", u"abc*", true},
      {u"abc", u"ab", false},        {u"b", u"[abc]", true},        {u"", u"?", false},
  };
  for (const M& c : Cases) {
    // Names the text and pattern in a failure message, as the cases have no labels.
    SCOPED_TRACE(Narrow(c.Text) + " ~ " + Narrow(c.Pattern));
    EXPECT_EQ(bool(IfrTextMatch(reinterpret_cast<const CHAR16*>(c.Text), reinterpret_cast<const CHAR16*>(c.Pattern))),
              c.Matches);
  }
}

TEST_F(IfrStringOpsTest, StringReferences) {
  // The second form takes its id from the stack. An id that fits 16 bits but names no string
  // succeeds with an empty text, while 0x10000 is refused for its size and a string operand for
  // its type, both with EFI_NOT_FOUND.
  const Row Rows[] = {
      {"string ref 1", Str(kAbc), EFI_SUCCESS, 0, 0, u"abc"},
      {"string ref 2", Unary(EFI_IFR_STRING_REF2_OP, U8(kAbc)), EFI_SUCCESS, 0, 0, u"abc"},
      {"string ref 2 of a missing id", Unary(EFI_IFR_STRING_REF2_OP, U8(kMissing)), EFI_SUCCESS, 0, 0, u""},
      {"string ref 2 past 0xFFFF", Unary(EFI_IFR_STRING_REF2_OP, U32(0x10000)), EFI_NOT_FOUND},
      {"string ref 2 of a string", Unary(EFI_IFR_STRING_REF2_OP, Str(kAbc)), EFI_NOT_FOUND},
  };
  IFR_RUN_ROWS(Rows);
  // The rows compare texts, which a copy under a new id would pass as well; this checks that the
  // id itself comes back.
  Outcome o = Eval(Value(Unary(EFI_IFR_STRING_REF2_OP, U8(kAbc))));
  ASSERT_EQ(o.Status, EFI_SUCCESS);
  EXPECT_EQ(IfrValueStringId(&o.Value), kAbc) << "an existing id is used as it is";
}

TEST_F(IfrStringOpsTest, Conversions) {
  // Format 0 prints unsigned decimal, 1 signed decimal, 2 lower-case and 3 upper-case hex; adding
  // 8 changes nothing in the text, while 4 and 0x14 are refused. Booleans print as words whatever
  // the format. TO_UINT reads hex digits after a 0x prefix, so the text 31 without one gives 0 and
  // 0x1f gives 31. The value 5ULL << 40 has its low 32 bits clear, so a test of those bits alone
  // would wrongly make it false. Text that is neither boolean word succeeds with IFR_TYPE_OTHER.
  const Row Rows[] = {
      {"to string hex", ToString(U8(255), 2), EFI_SUCCESS, 0, 0, u"ff"},
      {"to string upper hex", ToString(U16(0xABC), 3), EFI_SUCCESS, 0, 0, u"ABC"},
      {"to string decimal", ToString(U32(1234), 0), EFI_SUCCESS, 0, 0, u"1234"},
      {"to string signed", ToString(Op(EFI_IFR_ONES_OP), 1), EFI_SUCCESS, 0, 0, u"-1"},
      {"to string of true", ToString(True(), 2), EFI_SUCCESS, 0, 0, u"True"},
      {"to string of false", ToString(False(), 0), EFI_SUCCESS, 0, 0, u"False"},
      {"to string of a string", ToString(Str(kAbc), 0), EFI_SUCCESS, 0, 0, u"abc"},
      {"to string with the unicode flag", ToString(U8(0xAB), 3 | 8), EFI_SUCCESS, 0, 0, u"AB"},
      {"to string format 4", ToString(U8(1), 4), EFI_UNSUPPORTED},
      {"to string format 0x14", ToString(U8(1), 0x14), EFI_UNSUPPORTED},
      {"to string of undefined", ToString(Op(EFI_IFR_UNDEFINED_OP), 0), EFI_UNSUPPORTED},
      {"to uint of 0x1f", Unary(EFI_IFR_TO_UINT_OP, Str(kHex1f)), EFI_SUCCESS, IFR_TYPE_UINT64, 31},
      {"to uint of 31", Unary(EFI_IFR_TO_UINT_OP, Str(k31)), EFI_SUCCESS, IFR_TYPE_UINT64, 0},
      {"to uint of 0XfF", Unary(EFI_IFR_TO_UINT_OP, Str(kHexUpper)), EFI_SUCCESS, IFR_TYPE_UINT64, 255},
      {"to uint after text", Unary(EFI_IFR_TO_UINT_OP, Str(kHexInside)), EFI_SUCCESS, IFR_TYPE_UINT64, 16},
      {"to uint of a number", Unary(EFI_IFR_TO_UINT_OP, U16(7)), EFI_SUCCESS, IFR_TYPE_UINT64, 7},
      {"to uint of true", Unary(EFI_IFR_TO_UINT_OP, True()), EFI_SUCCESS, IFR_TYPE_UINT64, 1},
      {"to uint of undefined", Unary(EFI_IFR_TO_UINT_OP, Op(EFI_IFR_UNDEFINED_OP)), EFI_UNSUPPORTED},
      {"to uint of a missing text", Unary(EFI_IFR_TO_UINT_OP, Str(kMissing)), EFI_NOT_FOUND},
      {"to boolean of 0", Unary(EFI_IFR_TO_BOOLEAN_OP, U8(0)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 0},
      {"to boolean of 5", Unary(EFI_IFR_TO_BOOLEAN_OP, U64(5ULL << 40)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"to boolean of true", Unary(EFI_IFR_TO_BOOLEAN_OP, Str(kTrueText)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
      {"to boolean of false", Unary(EFI_IFR_TO_BOOLEAN_OP, Str(kFalseText)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 0},
      {"to boolean is case-sensitive", Unary(EFI_IFR_TO_BOOLEAN_OP, Str(kTrueCap)), EFI_SUCCESS, IFR_TYPE_OTHER, 0},
      {"to boolean of a missing text", Unary(EFI_IFR_TO_BOOLEAN_OP, Str(kMissing)), EFI_INVALID_PARAMETER},
      {"to boolean passes undefined", Unary(EFI_IFR_TO_BOOLEAN_OP, Op(EFI_IFR_UNDEFINED_OP)), EFI_SUCCESS,
       IFR_TYPE_OTHER, 0},
  };
  IFR_RUN_ROWS(Rows);
}

TEST_F(IfrStringOpsTest, NewStringsReuseTheScratchSlots) {
  std::vector<EFI_STRING_ID> Ids;
  // Each round makes a different text, from "0" up to "308841" (39 times 7919), so a slot left
  // with its old content would show at once. The text is read right after its evaluation because
  // the next one overwrites it.
  for (uint32_t i = 0; i < 40; i++) {
    Outcome o = Eval(Value(ToString(U32(i * 7919), 0)));
    ASSERT_EQ(o.Status, EFI_SUCCESS);
    ASSERT_EQ(Narrow(Text(IfrValueStringId(&o.Value))), std::to_string(i * 7919));
    Ids.push_back(IfrValueStringId(&o.Value));
  }
  EXPECT_EQ(IfrScratchCreatedCount(), 1u) << "one string serves every evaluation";
  // Equal ids prove that the string was rewritten in place and not replaced by a new one.
  for (EFI_STRING_ID Id : Ids) EXPECT_EQ(Id, Ids[0]);
  // The package's own strings are untouched.
  EXPECT_EQ(Narrow(Text(kAbc)), "abc");
}

TEST_F(IfrStringOpsTest, OneEvaluationMakesABoundedNumberOfStrings) {
  // Every CATENATE stores its own result string, the intermediate ones included, so a chain of
  // Count operators needs Count scratch strings within a single evaluation.
  auto Chain = [](size_t Count) {
    Bytes e = Str(kAbc);
    for (size_t i = 0; i < Count; i++) e = Cat({e, Str(kCd), Op(EFI_IFR_CATENATE_OP)});
    return Value(e);
  };
  // Exactly as many results as there are slots must still work; one more, below, must fail.
  Outcome o = Eval(Chain(kIfrScratchSlots));
  ASSERT_EQ(o.Status, EFI_SUCCESS);
  std::string Expected = "abc";
  for (size_t i = 0; i < kIfrScratchSlots; i++) Expected += "cd";
  EXPECT_EQ(Narrow(Text(IfrValueStringId(&o.Value))), Expected);
  o = Eval(Chain(kIfrScratchSlots + 1));
  EXPECT_EQ(o.Status, EFI_OUT_OF_RESOURCES);
  // The failed evaluation has not created a string beyond the bound.
  EXPECT_EQ(IfrScratchCreatedCount(), kIfrScratchSlots);
  // The slots are free again for the next evaluation.
  o = Eval(Chain(2));
  ASSERT_EQ(o.Status, EFI_SUCCESS);
  EXPECT_EQ(Narrow(Text(IfrValueStringId(&o.Value))), "abccdcd");
  // The count has not moved, so the short chain ran on strings that were already there.
  EXPECT_EQ(IfrScratchCreatedCount(), kIfrScratchSlots);
}

// Stores into two package lists in one evaluation and reads each string back through its own list,
// since a string id has meaning only within the list it belongs to.
TEST_F(IfrStringOpsTest, ScratchListsPerPackageList) {
  EFI_HII_HANDLE Other = Publish({u"x"});
  ASSERT_NE(Other, nullptr);
  IfrScratchBegin();
  EFI_STRING_ID A = 0, B = 0;
  ASSERT_EQ(IfrScratchStore(Handle, u"one", &A), EFI_SUCCESS);
  ASSERT_EQ(IfrScratchStore(Other, u"two", &B), EFI_SUCCESS);
  // The fetched text belongs to the caller, hence the FreePoolAndClear below.
  CHAR16* T = HiiFetchString(Other, B, u"en-US");
  ASSERT_NE(T, nullptr);
  EXPECT_EQ(Narrow(reinterpret_cast<char16_t*>(T)), "two");
  FreePoolAndClear(&T);
  EXPECT_EQ(Narrow(Text(A)), "one");
  // Without a package list there is nowhere to put the string, which is a parameter error and not
  // a lack of room.
  EXPECT_EQ(IfrScratchStore(nullptr, u"x", &A), EFI_INVALID_PARAMETER);
  // Without an engine language nothing can be stored.
  EngineLanguageList = nullptr;
  // The languages go away before the reset and the new begin, so the store that follows runs
  // wholly without one.
  EngineLanguageCount = 0;
  IfrScratchReset();
  IfrScratchBegin();
  EXPECT_EQ(IfrScratchStore(Handle, u"x", &A), EFI_OUT_OF_RESOURCES);
}

// A collation protocol whose StrUpr marks every character, to tell its use
// from the built-in conversion.
VOID EFIAPI MarkUpper(EFI_UNICODE_COLLATION_PROTOCOL*, CHAR16* Text) {
  // Overwrites in place up to the terminator, so the length is kept and "abc" turns into "###".
  for (; *Text != 0; Text++) *Text = u'#';
}
// Uses a different mark from MarkUpper, so a mix-up of the two calls would show in the result.
VOID EFIAPI MarkLower(EFI_UNICODE_COLLATION_PROTOCOL*, CHAR16* Text) {
  for (; *Text != 0; Text++) *Text = u'_';
}
// Looks at neither text, so a match of two texts that have nothing in common can only have come
// from the protocol.
BOOLEAN EFIAPI AlwaysMatch(EFI_UNICODE_COLLATION_PROTOCOL*, CHAR16*, CHAR16*) { return TRUE; }

TEST_F(IfrStringOpsTest, TheCollationProtocolIsUsedWhenPresent) {
  EFI_UNICODE_COLLATION_PROTOCOL Collation = {};
  Collation.StrUpr = MarkUpper;
  Collation.StrLwr = MarkLower;
  Collation.MetaiMatch = AlwaysMatch;
  EFI_HANDLE H = nullptr;
  ASSERT_EQ(Platform->bs()->InstallProtocolInterface(&H, GuidPtr(gEfiUnicodeCollation2ProtocolGuid),
                                                     EFI_NATIVE_INTERFACE, &Collation),
            EFI_SUCCESS);
  // Done after the installation, so that an earlier lookup which found no protocol does not decide
  // this test.
  IfrCollationReset();
  const Row Rows[] = {
      {"upper", Unary(EFI_IFR_TO_UPPER_OP, Str(kAbc)), EFI_SUCCESS, 0, 0, u"###"},
      {"lower", Unary(EFI_IFR_TO_LOWER_OP, Str(kAbc)), EFI_SUCCESS, 0, 0, u"___"},
      {"match", Bin(EFI_IFR_MATCH_OP, Str(kZz), Str(kAbc)), EFI_SUCCESS, IFR_TYPE_BOOLEAN, 1},
  };
  IFR_RUN_ROWS(Rows);
  // Collation is a local of this test, so it has to leave the handle database before the function
  // returns; the reset after it keeps later tests from using a remembered pointer to it.
  ASSERT_EQ(Platform->bs()->UninstallProtocolInterface(H, GuidPtr(gEfiUnicodeCollation2ProtocolGuid), &Collation),
            EFI_SUCCESS);
  IfrCollationReset();
}

}  // namespace
