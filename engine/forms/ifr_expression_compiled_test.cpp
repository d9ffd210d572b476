// Tests of the evaluator on conditions compiled by the forms compiler: a
// form set with a checkbox and a numeric question, each suppressif's
// condition evaluated inside the compiled forms package with supplied
// question values. The compiler ends a condition's expression with the
// first statement of its scope.
#include <gtest/gtest.h>

#include "engine/forms/testing/ifr_expression_test_support.h"
#include "hosttools/vfrc/vfr_compiler.h"

namespace {

using namespace ifrtest;

using IfrCompiledTest = IfrExpressionTest;

// The compiled ids follow declaration order: checkbox C becomes question 1 and numeric N question
// 2, the ids the test supplies values for. The text stops inside the form so the test can append
// its statements and the closing endform and endformset.
const char kFormset[] =
    "typedef struct { UINT8 U8; BOOLEAN Flag; } DATA;\n"
    "formset guid = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}},\n"
    "  title = STRING_TOKEN(1), help = STRING_TOKEN(2),\n"
    "  varstore DATA, varid = 1, name = S,\n"
    "    guid = {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}};\n"
    "  form formid = 1, title = STRING_TOKEN(3);\n"
    "    checkbox name = C, varid = S.Flag, prompt = 4, help = 5, endcheckbox;\n"
    "    numeric name = N, varid = S.U8, prompt = 4, help = 5, endnumeric;\n";

struct CompiledCase {
  const char* Expr;
  bool Expected;
};

TEST_F(IfrCompiledTest, CompiledConditionsEvaluate) {
  // With C = 1 and N = 5, the shift case gives 5 << 2 = 20, then 20 >> 1 = 10. The tostring case
  // yields "5" without a 0X prefix, so tointeger gives 0. NOT binds tighter than OR, so that case
  // is FALSE OR FALSE.
  const CompiledCase Cases[] = {
      {"ideqval N == 5", true},
      {"ideqval N != 3", true},
      {"ideqval N > 5", false},
      {"ideqid C == N", false},
      {"ideqvallist N == 1 2 5", true},
      {"ideqvallist N == 1 2 3", false},
      {"questionref(N) * 3 + 1 == 16", true},
      {"NOT ideqval C == 1 OR FALSE", false},
      {"(questionref(N) & 4) != 0 AND questionref(C) == 1", true},
      {"questionref(N) << 2 >> 1 == 10", true},
      {"tointeger(tostring(format = UPPERCASE_HEX | UNICODE, questionref(N))) == 0", true},
      {"length(tostring(255)) == 3", true},
      {"questionref(N) / 2 == 2 AND questionref(N) % 2 == 1", true},
      {"~questionref(N) == 0xFFFFFFFFFFFFFFFA", true},
      {"VERSION == 0x231", true},
  };
  std::string Body;
  // The subtitle inside each suppressif marks where its expression stops; the check on Consumed
  // below relies on it being the first statement.
  for (const CompiledCase& c : Cases) Body += std::string("    suppressif ") + c.Expr + ";\n      subtitle text = 4;\n    endif;\n";
  vfrc::VfrCompiler Compiler;
  ASSERT_TRUE(Compiler.Compile({vfrc::SourceText{"t.vfr", std::string(kFormset) + Body + "  endform;\nendformset;\n"}}, {}))
      << Compiler.Error();
  Bytes Forms = Compiler.FormsPackage(0);
  // The first four bytes are the package header, so a usable package is longer, and the walk below
  // starts at offset 4.
  ASSERT_GT(Forms.size(), 4u);
  FORMSET_RECORD Formset = {};
  // The formset record only points into Forms, so the vector must stay alive and unresized while
  // gFormsets is set.
  Formset.FormsPackage = Forms.data();
  gFormsets = &Formset;
  gFormsetCount = 1;
  Supply(1, IFR_TYPE_BOOLEAN, 1);
  Supply(2, IFR_TYPE_UINT8, 5);

  // Each SUPPRESS_IF of the package, in order.
  size_t Index = 0;
  for (size_t At = 4; At + 2 <= Forms.size() && Index < std::size(Cases);) {
    // The low seven bits of an opcode's second byte are its length; the top bit is the scope flag
    // and has to be masked off.
    size_t Length = Forms[At + 1] & 0x7F;
    // A length below the two header bytes could stall the walk, since At advances by Length.
    ASSERT_GE(Length, 2u);
    if (Forms[At] == EFI_IFR_SUPPRESS_IF_OP) {
      const CompiledCase& c = Cases[Index++];
      SCOPED_TRACE(c.Expr);
      Context.Condition = reinterpret_cast<UINTN>(Forms.data() + At);
      IFR_VALUE Result;
      UINTN Consumed = 0;
      ASSERT_EQ(IfrEvaluateExpression(&Context, &Result, &Consumed), EFI_SUCCESS);
      EXPECT_EQ(Result.Type, IFR_TYPE_BOOLEAN);
      EXPECT_EQ(bool(IfrValueBoolean(&Result)), c.Expected);
      ASSERT_LT(At + Consumed, Forms.size());
      EXPECT_EQ(Forms[At + Consumed], EFI_IFR_SUBTITLE_OP) << "the expression ends at the statement";
    }
    At += Length;
  }
  // Guards against a package with fewer SUPPRESS_IF opcodes than cases, which would otherwise
  // leave the last cases unevaluated without a failure.
  EXPECT_EQ(Index, std::size(Cases));
  gFormsets = nullptr;
  gFormsetCount = 0;
}

}  // namespace
