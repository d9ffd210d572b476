// The IFR expression evaluator from bytes: the input is the opcode stream
// of one expression (the region it may read), evaluated from its first
// opcode with the full evaluator and with the form-map evaluator, in the
// context of a control of the board's database.
#include <cstring>

#include "engine/core/pool_memory.h"
#include "engine/forms/ifr_expression.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Platform();
  fuzz::LoadDatabaseOnce(VELK_FUZZ_BOARD_DATABASE);
  if (size == 0) return 0;
  fuzz::RunInput([&] {
    // A pool copy of exactly the input, so that a read past it is seen.
    UINT8* region = static_cast<UINT8*>(PoolAlloc(size));
    if (region == nullptr) return;
    memcpy(region, data, size);
    CONTROL_RECORD context = {};
    context.HiiHandle = 0x5A5A0000;
    context.PageId = 1;
    context.QuestionId = 1;
    context.Condition = reinterpret_cast<UINT64>(region);
    IFR_VALUE result = {};
    UINTN length = 0;
    IfrEvaluateExpressionIn(&context, region, size, &result, &length);
    EvalMapExpressionIn(region, region, size, &context, &result);
    PoolFree(region);
  });
  return 0;
}
