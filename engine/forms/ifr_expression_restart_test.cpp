// Tests of the evaluator's state across starts of the driver: what an
// earlier start left on the module-wide stacks, in its evaluation depth or
// among its scratch strings is forgotten, not used or freed.
#include "engine/forms/ifr_expression_internal.h"
#include "engine/forms/ifr_expression_stack.h"
#include "engine/forms/testing/forms_test_fixture.h"

namespace formstest {
namespace {

class EvaluatorRestartTest : public FormsTest {
 protected:
  static IFR_VALUE Number(uint8_t n) {
    IFR_VALUE v;
    IfrSetEmpty(&v, IFR_TYPE_UINT8);
    v.Value[0] = n;
    return v;
  }
  // A new platform, as a new start of the driver sees it.
  void Restart() {
    Platform_.reset();
    Platform_ = std::make_unique<emu::DriverTestPlatform>();
  }
};

TEST_F(EvaluatorRestartTest, StacksOfAnEarlierStartAreForgotten) {
  IFR_VALUE one = Number(1);
  for (int i = 0; i < 150; i++) ASSERT_EQ(ValuePush(&one), EFI_SUCCESS);  // grown from the old pool
  ASSERT_EQ(ScopePush(0x0A), EFI_SUCCESS);
  Restart();  // the old pool is gone (AddressSanitizer would see a write into it)
  IFR_VALUE two = Number(2), out{};
  ASSERT_EQ(ValuePush(&two), EFI_SUCCESS);
  EXPECT_EQ(IfrStackDepth(&gIfrOperandStack), 1u);
  ASSERT_EQ(ValuePop(&out), EFI_SUCCESS);
  EXPECT_EQ(out.Value[0], 2);
  UINT8 op = 0;
  EXPECT_EQ(ScopePop(&op), EFI_ACCESS_DENIED) << "the scope of the earlier start is gone";
  IfrStacksFree();
}

TEST_F(EvaluatorRestartTest, AnEvaluationLeftOpenDoesNotBlockTheNextStart) {
  IFR_VALUE_STACK own[20];
  IFR_VALUE_STACK* stack = nullptr;
  UINTN entered = 0;
  while (entered < 20 && IfrEnterEvaluation(&own[entered], &stack) == EFI_SUCCESS) entered++;
  EXPECT_LT(entered, 20u) << "nesting is bounded";
  Restart();  // the evaluations never left
  IFR_VALUE_STACK fresh;
  ASSERT_EQ(IfrEnterEvaluation(&fresh, &stack), EFI_SUCCESS);
  EXPECT_EQ(stack, &gIfrOperandStack) << "the outermost evaluation of the new start";
  IfrLeaveEvaluation(&fresh);
  IfrStacksFree();
}

}  // namespace
}  // namespace formstest
