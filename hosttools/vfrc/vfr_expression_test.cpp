// Expressions: every expression opcode from its source form, operator
// precedence and the postfix order of operands, written as suppressif
// conditions after a checkbox C (id 1, S.Flag) and a numeric N (id 2, S.U8).
// Expected bytes are written by hand.
#include <gtest/gtest.h>

#include <set>

#include "hosttools/vfrc/vfr_test_util.h"

namespace vfrc::test {
namespace {

// Compiles a table of expressions and compares the bytes with hex written beside each one. A row's
// Expr becomes the condition of a suppressif after two fixed questions, and its Hex is spliced
// into the expected bytes at the same place. Cases() feeds two tests: one compiles the rows, the
// other compiles nothing and walks the Hex column to see that the listed opcodes have a row. An
// opcode is required there only once it is in kExpressionOps.
struct ExprCase {
  const char* Name;
  std::string Expr, Hex;
};

void PrintTo(const ExprCase& c, std::ostream* os) { *os << c.Name; }

// The order fixes the ids: C comes first and gets 1, N gets 2, and the rows spell these numbers
// out, as in 13 06 01 00 02 00 for ideqid C == N. A question put ahead of them would shift those
// bytes.
const std::string kQuestions =
    "checkbox name = C, varid = S.Flag, prompt = 4, help = 5, endcheckbox;\n"
    "numeric name = N, varid = S.U8, prompt = 4, help = 5, endnumeric;\n";
const std::string kQuestionsHex =
    "06 0E 04 00 05 00 01 00 01 00 0F 00 00 00  07 11 04 00 05 00 02 00 01 00 00 00 00 10 00 FF 00 ";
const std::string G = kGuidBytes;
const std::string kG = kGuidText;
const std::string S6 = "stringref(STRING_TOKEN(6))", S7 = "stringref(STRING_TOKEN(7))";
const std::string S6Hex = " 4E 04 06 00 ", S7Hex = " 4E 04 07 00 ";

// Operands come before their operator. In 1 + 2 * 3 - 4 / 5 % 6 the product 3C is written before
// the sum 3A, then the quotient 3D and the remainder 3E, and the subtraction 3B last. cond departs
// from source order: cond(TRUE ? 1 : 2) pushes the condition, then 2, then 1, before 50 02. set
// pushes its value ahead of the 2C record.
std::vector<ExprCase> Cases() {
  // Literals take the narrowest record that holds them: 0x12 gives 42, 0x1234 gives 43, and
  // 0x123456789A gives 45 with eight bytes, low byte first. ideqval and ideqid have compact
  // records for == alone; N != 3 becomes a question reference 40, a 16-bit literal 43 and the
  // operator 30.
  return {
      {"True", "TRUE", "46 02"},
      {"False", "FALSE", "47 02"},
      {"One", "ONE", "53 02"},
      {"Ones", "ONES", "54 02"},
      {"Zero", "ZERO", "52 02"},
      {"Undefined", "UNDEFINED", "55 02"},
      {"Version", "VERSION", "28 02"},
      {"LiteralUint8", "0x12", "42 03 12"},
      {"LiteralUint16", "0x1234", "43 04 34 12"},
      {"LiteralUint32", "0x12345678", "44 06 78 56 34 12"},
      {"LiteralUint64", "0x123456789A", "45 0A 9A 78 56 34 12 00 00 00"},
      {"FixedWidths", "uint8(255) == uint16(1) + uint32(1) + uint64(1)",
       "42 03 FF  43 04 01 00  44 06 01 00 00 00  3A 02  45 0A 01 00 00 00 00 00 00 00  3A 02  2F 02"},
      {"IdEqValByStore", "ideqval S.U8 == 3", "12 06 02 00 03 00"},
      {"IdEqValByNameNotEqual", "ideqval N != 3", "40 04 02 00 43 04 03 00 30 02"},
      {"IdEqValGreaterEqual", "ideqval C >= 1", "40 04 01 00 43 04 01 00 32 02"},
      {"IdEqId", "ideqid C == N", "13 06 01 00 02 00"},
      {"IdEqIdLess", "ideqid C < N", "40 04 01 00 40 04 02 00 33 02"},
      {"IdEqValList", "ideqvallist N == 1 2 3", "14 0C 02 00 03 00 01 00 02 00 03 00"},
      {"QuestionRefByName", "questionref(C)", "40 04 01 00"},
      {"QuestionRefById", "questionref(0x77)", "40 04 77 00"},
      {"QuestionRef2", "questionref2(2)", "42 03 02 41 02"},
      {"QuestionRef3", "questionref3(2)", "42 03 02 51 02"},
      {"QuestionRef3Path", "questionref3(2, path = 6)", "42 03 02 51 04 06 00"},
      {"QuestionRef3PathGuid", "questionref3(2, path = 6, guid = " + kG + ")", "42 03 02 51 14 06 00" + G},
      {"StringRef1", S6, S6Hex},
      {"StringRef2", "stringref(1 + 1)", "42 03 01 42 03 01 3A 02 4F 02"},
      {"This", "pushthis == thisref", "58 02 58 02 2F 02"},
      {"Security", "security(" + kG + ")", "60 12" + G},
      {"Get", "get(S.U16) == 1", "2B 07 01 00 01 00 01  42 03 01  2F 02"},
      {"GetBufferAndDate", "get(S.Name) == get(S.Day)", "2B 07 01 00 14 00 0B  2B 07 01 00 24 00 06  2F 02"},
      {"Set", "set(S.U32, 7)", "42 03 07 2C 07 01 00 03 00 02"},
      {"Dup", "dup", "57 02"},
      {"LogicPrecedence", "1 == 2 AND 3 != 4 OR NOT TRUE",
       "42 03 01 42 03 02 2F 02  42 03 03 42 03 04 30 02  15 02  46 02 17 02  16 02"},
      {"LessThan", "1 < 2", "42 03 01 42 03 02 33 02"},
      {"LessEqual", "1 <= 2", "42 03 01 42 03 02 34 02"},
      {"GreaterThan", "1 > 2", "42 03 01 42 03 02 31 02"},
      {"GreaterEqual", "1 >= 2", "42 03 01 42 03 02 32 02"},
      {"Arithmetic", "1 + 2 * 3 - 4 / 5 % 6",
       "42 03 01  42 03 02 42 03 03 3C 02  3A 02  42 03 04 42 03 05 3D 02 42 03 06 3E 02  3B 02"},
      {"Bitwise", "1 | 2 & ~3", "42 03 01  42 03 02  42 03 03 37 02  35 02  36 02"},
      {"Shifts", "1 << 2 >> 3", "42 03 01 42 03 02 38 02 42 03 03 39 02"},
      {"Parentheses", "(1 + 2) * 3", "42 03 01 42 03 02 3A 02 42 03 03 3C 02"},
      {"CastBoolean", "(BOOLEAN) 5", "42 03 05 4A 02"},
      {"CastUint", "(UINT16) TRUE", "46 02 48 02"},
      {"Conditional", "cond(TRUE ? 1 : 2)", "46 02 42 03 02 42 03 01 50 02"},
      {"Map", "map(questionref(N) : 1, 10; 2, 20) == 10",
       "40 04 02 00  22 82 42 03 01 42 03 0A 42 03 02 42 03 14 29 02  42 03 0A 2F 02"},
      {"Match", "match(" + S6 + ", " + S7 + ")", S6Hex + S7Hex + "2A 02"},
      {"Match2", "match2(" + S6 + ", " + S7 + ", " + kG + ")", S6Hex + S7Hex + "64 12" + G},
      {"Catenate", "catenate(" + S6 + ", " + S7 + ") == stringref(STRING_TOKEN(8))",
       S6Hex + S7Hex + "5E 02 4E 04 08 00 2F 02"},
      {"MidLength", "length(mid(" + S6 + ", 1, 2)) > 0", S6Hex + "42 03 01 42 03 02 4B 02 56 02 42 03 00 31 02"},
      {"Token", "length(tok(" + S6 + ", " + S7 + ", 0))", S6Hex + S7Hex + "42 03 00 4D 02 56 02"},
      {"Span", "span(flags = FIRST_NON_MATCHING, " + S6 + ", " + S7 + ", 0) == 1",
       S6Hex + S7Hex + "42 03 00 59 03 01 42 03 01 2F 02"},
      {"FindInsensitive", "find(format = CASE_INSENSITIVE, " + S6 + ", " + S7 + ", 0)", S6Hex + S7Hex + "42 03 00 4C 03 01"},
      {"FindDefault", "find(" + S6 + ", " + S7 + ", 0)", S6Hex + S7Hex + "42 03 00 4C 03 00"},
      {"Conversions", "toboolean(tointeger(toupper(tolower(tostring(format = UPPERCASE_HEX | UNICODE, 15)))))",
       "42 03 0F 49 03 0B 20 02 21 02 48 02 4A 02"},
      {"ToStringDefaultFormat", "tostring(1) == " + S6, "42 03 01 49 03 00" + S6Hex + "2F 02"},
      {"LowerCaseWords", "not true and false or zero", "46 02 17 02 47 02 15 02 52 02 16 02"},
  };
}

class ExprTable : public ::testing::TestWithParam<ExprCase> {};

TEST_P(ExprTable, WritesPostfixRecords) {
  const ExprCase& c = GetParam();
  VfrCompiler compiler;
  std::string body = kQuestions + "suppressif " + c.Expr + ";\n subtitle text = 4;\nendif;";
  ASSERT_TRUE(CompileText(&compiler, Wrap("", body))) << compiler.Error();
  // 0A 82 opens the suppressif: length 2 with the top bit set, which says that a scope follows.
  // The expression records stand first in that scope, then the subtitle 02 07, and 29 02 closes
  // it.
  std::string hex = kQuestionsHex + "0A 82 " + c.Hex + " 02 07 04 00 00 00 00 29 02";
  EXPECT_EQ(HexText(compiler.FormSets()[0].Ifr), HexText(Wrapped("", hex)));
  EXPECT_TRUE(ScopesBalanced(compiler.FormSets()[0].Ifr));
}

// The row names become part of the test names, so GoogleTest needs them unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Expressions, ExprTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ExprCase>& i) { return std::string(i.param.Name); });

// Every opcode an expression evaluator handles is reachable from the table.
TEST(ExprTable, CoversEveryExpressionOpcode) {
  // The ruleref record 0x3F is not in this list; the Rules rows of vfr_ifr_test.cpp write it.
  const uint8_t kExpressionOps[] = {0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x20, 0x21, 0x22, 0x28, 0x2A, 0x2B, 0x2C,
                                    0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B,
                                    0x3C, 0x3D, 0x3E, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
                                    0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55,
                                    0x56, 0x57, 0x58, 0x59, 0x5E, 0x60, 0x64};
  std::set<uint8_t> seen;
  for (const ExprCase& c : Cases()) {
    std::vector<uint8_t> b = Hex(c.Hex);
    // The second byte of a record keeps its length, header included, in the low seven bits and the
    // scope flag in the top one. For 22 82 the mask leaves 2, so the walk steps into the scope and
    // lands on the nested 42 instead of jumping past it.
    for (size_t at = 0; at + 1 < b.size(); at += b[at + 1] & 0x7F) {
      seen.insert(b[at]);
      // A length below 2 would not cover the header itself, and 0 would keep the loop on the same
      // byte for good.
      if ((b[at + 1] & 0x7F) < 2) break;
    }
  }
  for (uint8_t op : kExpressionOps) EXPECT_TRUE(seen.count(op)) << "opcode " << (int)op << " has no case";
}

}  // namespace
}  // namespace vfrc::test
