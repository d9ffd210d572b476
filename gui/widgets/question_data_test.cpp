// Release of question-data holders by kind, counted on the platform's pool.
#include "gui/widgets/question_data.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "engine/core/pool_memory.h"

namespace {

// Each test notes the number of live pool blocks, builds a holder by hand, releases it and
// compares the count again. A missed text or array leaves the count too high, so no block has to
// be tracked by itself. The platform is made anew for each test and must exist before the first
// allocation.
class QuestionDataTest : public ::testing::Test {
 protected:
  void SetUp() override { Platform = std::make_unique<emu::DriverTestPlatform>(); }
  size_t Live() { return Platform->core().LivePoolAllocations(); }

  template <typename T>
  T* Holder(UINT32 Kind) {
    // Zeroed memory leaves every pointer a test does not set null, which the release has to
    // accept.
    T* Result = static_cast<T*>(PoolAllocZeroed(sizeof(T)));
    Result->Kind = Kind;
    return Result;
  }
  CHAR16* Text(const char16_t* Source) {
    UINTN Length = 0;
    while (Source[Length] != 0) Length++;
    // The extra zeroed character is the terminator; the loop below copies only the text.
    CHAR16* Result = static_cast<CHAR16*>(PoolAllocZeroed((Length + 1) * sizeof(CHAR16)));
    for (UINTN Index = 0; Index < Length; Index++) Result[Index] = Source[Index];
    return Result;
  }

  std::unique_ptr<emu::DriverTestPlatform> Platform;
};

TEST_F(QuestionDataTest, EveryPlainKindFreesTheHolder) {
  size_t Before = Live();
  // 202 and 203 are left out because they own further blocks and have their own tests.
  const UINT32 Kinds[] = {201, 204, 205, 206, 207, 208, 209, 210, 211};
  for (UINT32 Kind : Kinds) {
    VOID* H = nullptr;
    if (Kind == 201) H = Holder<QUESTION_DATA_LENGTH>(Kind);
    else if (Kind == 204 || Kind == 208) H = Holder<QUESTION_DATA_NUMERIC8>(Kind);
    else if (Kind == 205 || Kind == 209) H = Holder<QUESTION_DATA_NUMERIC16>(Kind);
    else if (Kind == 206 || Kind == 210) H = Holder<QUESTION_DATA_NUMERIC32>(Kind);
    else H = Holder<QUESTION_DATA_NUMERIC64>(Kind);
    ASSERT_EQ(Live(), Before + 1) << Kind;
    FreeQuestionDataHolder(H, Kind);
    EXPECT_EQ(Live(), Before) << "kind " << Kind;
  }
}

TEST_F(QuestionDataTest, AOneOfHolderFreesItsOptionsTheirTextsAndItsDisplayText) {
  struct Case {
    std::vector<const char16_t*> Options;  // null: an option without a string
    const char16_t* Display;
  };
  // The first case makes five blocks: the holder, the option array, two texts and the display
  // text. The others leave out the display text, the options or both.
  const Case Cases[] = {
      {{u"Enabled", nullptr, u"Disabled"}, u"Auto"},
      {{u"Only"}, nullptr},
      {{}, u"None"},
      {{}, nullptr},
  };
  for (const Case& K : Cases) {
    size_t Before = Live();
    auto* H = Holder<QUESTION_DATA_OPTIONS>(202);
    H->OptionCount = static_cast<UINT8>(K.Options.size());
    if (!K.Options.empty()) {
      H->Options = static_cast<OPTION_ENTRY*>(PoolAllocZeroed(K.Options.size() * sizeof(OPTION_ENTRY)));
      for (size_t Index = 0; Index < K.Options.size(); Index++) {
        H->Options[Index].Kind = 203;
        H->Options[Index].Value = K.Options[Index] != nullptr ? Text(K.Options[Index]) : nullptr;
      }
    }
    H->DisplayText = K.Display != nullptr ? Text(K.Display) : nullptr;
    ASSERT_GT(Live(), Before);
    FreeQuestionDataHolder(H, 202);
    EXPECT_EQ(Live(), Before) << K.Options.size() << " options";
  }
}

TEST_F(QuestionDataTest, ALoneOptionEntryFreesItsText) {
  size_t Before = Live();
  auto* E = Holder<OPTION_ENTRY>(203);
  E->Value = Text(u"Option");
  FreeQuestionDataHolder(E, 203);
  EXPECT_EQ(Live(), Before);
}

TEST_F(QuestionDataTest, OtherKindsAndNullFreeNothing) {
  FreeQuestionDataHolder(nullptr, 202);
  auto* H = Holder<QUESTION_DATA_LENGTH>(201);
  size_t Before = Live();
  // 200 and 212 lie just outside the valid range 201 to 211.
  for (UINT32 Kind : {0u, 200u, 212u, 0xFFFFFFFFu}) {
    FreeQuestionDataHolder(H, Kind);
    EXPECT_EQ(Live(), Before) << Kind;
  }
  // Before was taken with the holder alive, so its proper kind brings the count to one less and
  // cleans up.
  FreeQuestionDataHolder(H, 201);
  EXPECT_EQ(Live(), Before - 1);
}

}  // namespace
