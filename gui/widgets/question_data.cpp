// Release of the question-data holders by kind.
#include "gui/widgets/question_data.h"

#include "engine/core/pool_memory.h"

namespace {

// Releases holders by kind, what they own first and the holder block last, since the owned
// pointers are read from it. A null holder or a kind outside 201 to 211 is left alone.
VOID FreeOptions(QUESTION_DATA_OPTIONS* Holder) {
  if (Holder->OptionCount != 0 && Holder->Options != nullptr) {
    for (UINT32 Index = 0; Index < Holder->OptionCount; Index++) {
      // Texts go before the array that stores their pointers.
      FreePoolAndClear(&Holder->Options[Index].Value);
    }
    FreePoolAndClear(&Holder->Options);
  }
  Holder->OptionCount = 0;
  FreePoolAndClear(&Holder->DisplayText);
}

}  // namespace

VOID FreeQuestionDataHolder(VOID* Holder, UINT32 Kind) {
  if (Holder == nullptr || Kind < kQuestionDataLength || Kind > kQuestionDataUnsigned64) {
    return;
  }
  if (Kind == kQuestionDataOptions) {
    FreeOptions(static_cast<QUESTION_DATA_OPTIONS*>(Holder));
  } else if (Kind == kQuestionDataOptionEntry) {
    FreePoolAndClear(&static_cast<OPTION_ENTRY*>(Holder)->Value);
  }
  PoolFree(Holder);
}
