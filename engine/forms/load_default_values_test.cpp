// Tests of loading default values: which questions take the default
// image's bytes, which variables are never touched, questions whose
// driver sets the default itself, read-only questions and passwords left alone, a current value shorter than the slice,
// the orders replaced whole, the confirmation and the hook's default.
#include "engine/core/engine_hook_handlers.h"
#include "engine/forms/exit_actions.h"
#include "engine/forms/testing/question_value_test_support.h"
#include "engine/forms/testing/signal_counter_test_support.h"

#include <set>

namespace qtest {
namespace {

constexpr size_t kWideCount = 26;
constexpr uint8_t kCb = EFI_IFR_FLAG_CALLBACK;

UINT8 gAnswer = 0;
UINT8 AnsweringBox(const MESSAGE_TEMPLATE*, UINT8) { return gAnswer; }

class LoadDefaultValuesTest : public QuestionWorld {
 protected:
  void TearDown() override {
    gExitActionMessageBox = &ExitConfirmNotShown;
    for (VARIABLE_CACHE_ENTRY& e : Defaults_) PoolFree(e.Image);
    QuestionWorld::TearDown();
  }
  // One numeric question (2 bytes at offset 2) on each variable of
  // Variables, with the flags and question ids given, over a variable
  // table of kWideCount entries.
  struct Question {
    UINT32 Variable;
    uint16_t Qid;
    UINT32 Flags;
    ControlType Type = ControlType::Numeric;
  };
  void BuildQuestions(const std::vector<Question>& questions) {
    Ifr ifr;
    ifr.Op(EFI_IFR_FORM_OP, Le16(1) + Le16(1), true);
    std::vector<ControlDef> page;
    for (const Question& q : questions) {
      ControlDef c;
      c.Type = q.Type;
      c.Variable = q.Variable;
      c.QuestionId = q.Qid;
      c.Flags = q.Flags;
      uint8_t ifrFlags = (q.Flags & CONTROL_FLAG_CALLBACK) != 0 ? kCb : 0;
      if (q.Type == ControlType::Password) {
        // At most two characters (four bytes) at offset 2.
        c.Opcode = ifr.Op(EFI_IFR_PASSWORD_OP, Ifr::QHdr(0x10, q.Qid, kVarStoreEfi, 2, ifrFlags) + Le16(0) + Le16(2));
      } else {
        c.Opcode = ifr.Number(EFI_IFR_NUMERIC_OP, q.Qid, kVarStoreEfi, 2, ifrFlags, 1, 0, 0xFFFF, 1, false);
      }
      if (q.Type == ControlType::OrderedList) c.Std = c.Mfg = Bytes(2, 0);
      page.push_back(c);
    }
    ifr.End();
    Build(ifr, {page});
    WidenVariableTable();
    Defaults_.assign(kWideCount, VARIABLE_CACHE_ENTRY{});
    for (size_t i = 0; i < kWideCount; i++) {
      SetEntry(&Defaults_[i], {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5});
      SetEntry(&gCurrentValues[i], {0, 0, 0, 0, 0, 0});
    }
  }
  // The same variables as the world's, up to kWideCount, and caches of that
  // size.
  void WidenVariableTable() {
    Bytes table(4 + 4 * kWideCount + 128 * kWideCount, 0);
    uint32_t count = kWideCount;
    memcpy(table.data(), &count, 4);
    for (size_t i = 0; i < kWideCount; i++) {
      uint32_t off = uint32_t(4 + 4 * kWideCount + 128 * i);
      memcpy(table.data() + 4 + 4 * i, &off, 4);
      const VARIABLE_RECORD* src = GetVariableRecord(i < kVariableCount ? i : 0);
      VARIABLE_RECORD r = *src;
      memcpy(table.data() + off, &r, sizeof r);
    }
    Variables_ = table;
    gSetupVariableTable = reinterpret_cast<SETUP_DATA_LIST*>(Variables_.data());
    FreeVariableCaches();
    gCurrentValues = static_cast<VARIABLE_CACHE_ENTRY*>(PoolAllocZeroed(kWideCount * sizeof(VARIABLE_CACHE_ENTRY)));
    gCurrentValueCount = kWideCount;
  }
  static void SetEntry(VARIABLE_CACHE_ENTRY* e, const Bytes& b) {
    PoolFree(e->Image);
    e->Image = PoolAlloc(b.size());
    memcpy(e->Image, b.data(), b.size());
    e->Size = b.size();
  }
  static Bytes Current(size_t i) {
    const VARIABLE_CACHE_ENTRY& e = gCurrentValues[i];
    const uint8_t* p = static_cast<const uint8_t*>(e.Image);
    return p == nullptr ? Bytes{} : Bytes(p, p + e.Size);
  }
  std::vector<VARIABLE_CACHE_ENTRY> Defaults_;
};

TEST_F(LoadDefaultValuesTest, OnlyQuestionsOfOrdinaryVariablesTakeTheDefault) {
  std::vector<Question> questions;
  for (UINT32 v = 1; v < kWideCount; v++) {
    if (v == 7 || v == 8 || v == 23) continue;
    questions.push_back({v, uint16_t(0x100 + v), 0});
  }
  BuildQuestions(questions);
  signaltest::SignalCounter signals;
  signals.Watch(gDefaultsLoadedSignalGuid);
  LoadDefaultValues(Defaults_.data(), nullptr);
  const std::set<UINT32> kept = {1, 3, 6, 9, 10, 13, 15, 24, 25};
  for (const Question& q : questions) {
    SCOPED_TRACE(q.Variable);
    if (kept.count(q.Variable)) {
      EXPECT_EQ(Current(q.Variable), Bytes({0, 0, 0, 0, 0, 0})) << "never touched";
    } else {
      EXPECT_EQ(Current(q.Variable), Bytes({0, 0, 0xA2, 0xA3, 0, 0})) << "the question's two bytes";
    }
  }
  EXPECT_TRUE(gResetOnExit);
  EXPECT_FALSE(gCallbacksRunning);
  EXPECT_EQ(signals.Runs(gDefaultsLoadedSignalGuid), 1u);
  signals.Close();
}

TEST_F(LoadDefaultValuesTest, QuestionsSkippedOrLeftToTheirDriver) {
  struct Case {
    const char* Name;
    Question Q;
    EFI_STATUS Driver;
    bool Copied;
    size_t Calls;
  } cases[] = {
      {"driver sets its own default", {16, 1, CONTROL_FLAG_CALLBACK}, EFI_SUCCESS, false, 1},
      {"driver answers unsupported", {16, 2, CONTROL_FLAG_CALLBACK}, EFI_UNSUPPORTED, true, 1},
      {"driver fails otherwise", {16, 3, CONTROL_FLAG_CALLBACK}, EFI_DEVICE_ERROR, false, 1},
      {"the retrieve-skipped question", {16, kRetrieveSkippedQuestion, CONTROL_FLAG_CALLBACK}, EFI_UNSUPPORTED,
       false, 0},
      {"a default expression", {16, 4, CONTROL_FLAG_DEFAULT_EXPRESSION}, EFI_SUCCESS, false, 0},
      {"a read-only question (a reading)", {16, 6, CONTROL_FLAG_READ_ONLY | CONTROL_FLAG_CALLBACK}, EFI_UNSUPPORTED,
       false, 0},
      {"no callback", {16, 5, 0}, EFI_SUCCESS, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    BuildQuestions({c.Q});
    EFI_STATUS answer = c.Driver;
    Driver_.OnCallback = [answer](const CallRecord&, EFI_IFR_TYPE_VALUE*, EFI_BROWSER_ACTION_REQUEST*) {
      return answer;
    };
    LoadDefaultValues(Defaults_.data(), nullptr);
    EXPECT_EQ(Current(16), c.Copied ? Bytes({0, 0, 0xA2, 0xA3, 0, 0}) : Bytes({0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(Driver_.Calls.size(), c.Calls);
    if (c.Calls != 0) {
      EXPECT_EQ(Driver_.Calls[0].Action, EFI_BROWSER_ACTION_DEFAULT_STANDARD);
      EXPECT_TRUE(Driver_.Calls[0].Running) << "callbacks run with gCallbacksRunning set";
    }
  }
}

TEST_F(LoadDefaultValuesTest, PasswordsKeepWhatTheyHold) {
  // A password (two characters at offset 2) on the engine's password
  // variable and on an ordinary one, each beside a numeric on variable 17
  // that takes its default; the current value holds a password typed in
  // this visit, the default image another one (the stored value).
  const Bytes typed = {0, 0, 'N', 0, 'W', 0};
  for (UINT32 variable : {5u, 16u}) {
    SCOPED_TRACE(variable);
    TearDown();
    SetUp();
    BuildQuestions({{variable, 1, 0, ControlType::Password}, {17, 2, 0}});
    SetEntry(&gCurrentValues[variable], typed);
    LoadDefaultValues(Defaults_.data(), nullptr);
    EXPECT_EQ(Current(variable), typed) << "a password takes no default";
    EXPECT_EQ(Current(17), Bytes({0, 0, 0xA2, 0xA3, 0, 0})) << "the numeric beside it does";
  }
}

TEST_F(LoadDefaultValuesTest, ShortCurrentValueGrowsToTheDefaultSize) {
  BuildQuestions({{16, 1, 0}});
  SetEntry(&gCurrentValues[16], {0x11});
  LoadDefaultValues(Defaults_.data(), nullptr);
  EXPECT_EQ(Current(16), Bytes({0x11, 0, 0xA2, 0xA3, 0, 0}));
  // A slice beyond the default image is skipped, and an empty default
  // entry too.
  SetEntry(&gCurrentValues[16], {0x11});
  SetEntry(&Defaults_[16], {0xB0, 0xB1, 0xB2});
  LoadDefaultValues(Defaults_.data(), nullptr);
  EXPECT_EQ(Current(16), Bytes({0x11}));
  PoolFree(Defaults_[16].Image);
  Defaults_[16] = {};
  LoadDefaultValues(Defaults_.data(), nullptr);
  EXPECT_EQ(Current(16), Bytes({0x11}));
}

TEST_F(LoadDefaultValuesTest, OrdersAreReplacedWhole) {
  BuildQuestions({{7, 1, 0, ControlType::OrderedList}, {23, 2, 0, ControlType::OrderedList}});
  SetEntry(&Defaults_[7], {3, 0, 1, 0, 2, 0, 4, 0});
  SetEntry(&gCurrentValues[23], {9, 9});
  LoadDefaultValues(Defaults_.data(), nullptr);
  EXPECT_EQ(Current(7), Bytes({3, 0, 1, 0, 2, 0, 4, 0}));
  EXPECT_EQ(Current(23), Bytes({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
}

TEST_F(LoadDefaultValuesTest, RemovedPagesAreNotWalked) {
  BuildQuestions({{16, 1, 0}});
  PAGE_RECORD* page = nullptr;
  ASSERT_EQ(GetPageRecord(1, &page), EFI_SUCCESS);
  page->HiiHandle = kPageHandleRemoved;
  LoadDefaultValues(Defaults_.data(), nullptr);
  EXPECT_EQ(Current(16), Bytes({0, 0, 0, 0, 0, 0}));
}

TEST_F(LoadDefaultValuesTest, ConfirmationAndTheHookDefault) {
  BuildQuestions({{16, 1, 0}});
  gExitActionMessageBox = &AnsweringBox;
  gAnswer = 1;
  LoadDefaultValues(Defaults_.data(), &kTemplateLoadDefaults);
  EXPECT_EQ(Current(16), Bytes({0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(gResetOnExit) << "a refused box changes nothing";
  // The hook's handler passes its two arguments on.
  gAnswer = 0;
  LoadDefaultsHandler(reinterpret_cast<UINTN>(Defaults_.data()), reinterpret_cast<UINTN>(&kTemplateLoadDefaults));
  EXPECT_EQ(Current(16), Bytes({0, 0, 0xA2, 0xA3, 0, 0}));
  EXPECT_TRUE(gResetOnExit);
}

}  // namespace
}  // namespace qtest
