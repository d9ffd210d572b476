// One-of holders for the tests of the list box and the popup selector: a
// pool holder of kind 202 with a pool copy of every option text (value
// kind 105), as the question pages build them.
#pragma once

#include <string>
#include <vector>

#include "engine/core/pool_memory.h"
#include "gui/widgets/question_data.h"

namespace widgettest {

inline CHAR16* PoolText(const std::u16string& Text) {
  CHAR16* Copy = static_cast<CHAR16*>(PoolAllocZeroed((Text.size() + 1) * sizeof(CHAR16)));
  for (size_t Index = 0; Index < Text.size(); Index++) Copy[Index] = Text[Index];
  return Copy;
}

inline QUESTION_DATA_OPTIONS* MakeOptions(const std::vector<std::u16string>& Texts) {
  auto* Holder = static_cast<QUESTION_DATA_OPTIONS*>(PoolAllocZeroed(sizeof(QUESTION_DATA_OPTIONS)));
  Holder->Kind = kQuestionDataOptions;
  Holder->OptionCount = static_cast<UINT8>(Texts.size());
  Holder->Options = static_cast<OPTION_ENTRY*>(PoolAllocZeroed((Texts.size() + 1) * sizeof(OPTION_ENTRY)));
  for (size_t Index = 0; Index < Texts.size(); Index++) {
    Holder->Options[Index].Kind = kQuestionDataOptionEntry;
    Holder->Options[Index].ValueKind = 105;
    Holder->Options[Index].Value = PoolText(Texts[Index]);
  }
  return Holder;
}

// "Option 0" ... "Option N-1".
inline QUESTION_DATA_OPTIONS* NumberedOptions(int Count) {
  std::vector<std::u16string> Texts;
  for (int Index = 0; Index < Count; Index++) {
    std::string Name = "Option " + std::to_string(Index);
    Texts.push_back(std::u16string(Name.begin(), Name.end()));
  }
  return MakeOptions(Texts);
}

// A 16-bit index value for SetValueData.
inline VOID* IndexValue(UINT16 Index) {
  auto* Value = static_cast<UINT16*>(PoolAllocZeroed(sizeof(UINT16)));
  *Value = Index;
  return Value;
}

}  // namespace widgettest
