// Tests of the hook walkers over small tables of their own (absent ids run
// the default once, empty lists run nothing, the security check ORs low
// bytes, every key handler sees the caller's record) and of the shape of
// the engine's own hook table.
#include "engine/core/engine_hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/hook_placeholders.h"
#include "engine/core/stub_routines.h"

namespace {

// The names of the handlers run so far, in calling order. The fixture empties it before each of
// its tests; the tests outside the fixture must do so themselves.
std::vector<std::string> gLog;

UINTN HandlerA() {
  gLog.push_back("A");
  return 0;
}
UINTN HandlerB() {
  gLog.push_back("B");
  return 0;
}
// Serves both as the caller's default and as the hook-point word of the small tables. A "default"
// in the log of a listed id would therefore also show a walker that started one word too early.
UINTN DefaultPlain() {
  gLog.push_back("default");
  return 0x2A;
}

// These ids pass IsEngineHookId but lie far beyond the engine's own range, so they cannot be
// mistaken for a real hook. kHookAbsent is put in no table.
constexpr UINT64 kHookX = 0xFFFF0101;
constexpr UINT64 kHookEmpty = 0xFFFF0102;
constexpr UINT64 kHookY = 0xFFFF0103;
constexpr UINT64 kHookAbsent = 0xFFFF0104;

// X: A, B, A; Empty: nothing; Y: B; then the end entry.
const ENGINE_HOOK_WORD kPlainTable[] = {
    kHookX,     ENGINE_HOOK_WORD(&DefaultPlain), ENGINE_HOOK_WORD(&HandlerA), ENGINE_HOOK_WORD(&HandlerB),
    ENGINE_HOOK_WORD(&HandlerA),
    kHookEmpty, ENGINE_HOOK_WORD(&DefaultPlain),
    kHookY,     ENGINE_HOOK_WORD(&DefaultPlain), ENGINE_HOOK_WORD(&HandlerB),
    ENGINE_HOOK_TABLE_END, ENGINE_HOOK_WORD(static_cast<ENGINE_HOOK_PLAIN>(&DoNothing)),
    ENGINE_HOOK_WORD(UINT64{0}),
};

class EngineHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog.clear();
    HookPlaceholderResetRuns();
  }
};

// The expected numbers are word positions in kPlainTable: X stands at 0, so its handlers fill 2 to
// 4; Empty stands at 5, so its list would begin at 7, where Y already stands; the end id stands at
// 10 and the closing 0 at 12.
TEST_F(EngineHooksTest, FindHookHandlersReportsTheListBetweenTwoIds) {
  struct Case {
    UINT64 Id;
    UINTN First;  // 0: absent
    UINTN Last;
  } cases[] = {
      {kHookX, 2, 4},                   // three handlers
      {kHookEmpty, 7, 6},               // empty: Last = First - 1
      {kHookY, 9, 9},                   // the scan stops at the end entry
      {ENGINE_HOOK_TABLE_END, 12, 11},  // the end entry has an empty list
      {kHookAbsent, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Id);
    // 99 and 77 are no expected results, so a value that was never written is told apart from one
    // that was.
    UINTN First = 99;
    UINTN Last = 77;
    UINTN Result = FindHookHandlersInTable(kPlainTable, c.Id, &First, &Last);
    EXPECT_EQ(Result, c.First);
    EXPECT_EQ(First, c.First);
    if (c.First != 0) {
      EXPECT_EQ(Last, c.Last);
    } else {
      EXPECT_EQ(Last, 77u) << "Last is left alone for an absent id";
    }
  }
}

TEST_F(EngineHooksTest, FindHookHandlersRefusesWordsThatAreNoIds) {
  // A handler's address is in the table but is not an id; 0 never is.
  ENGINE_HOOK_WORD AddressOfA(&HandlerA);
  // The address of HandlerA does occur in kPlainTable, so only the id check, not a failed search,
  // can make this return 0.
  EXPECT_EQ(FindHookHandlersInTable(kPlainTable, HookWordValue(AddressOfA), nullptr, nullptr), 0u);
  EXPECT_EQ(FindHookHandlersInTable(kPlainTable, 0, nullptr, nullptr), 0u);
  // A null table must be refused before its first word is read.
  EXPECT_EQ(FindHookHandlersInTable(nullptr, kHookX, nullptr, nullptr), 0u);
  // Shifted right by 16 this is 0x1FFFF, not 0xFFFF: a bit above bit 31 disqualifies a word even
  // when bits 16 to 31 are all set.
  EXPECT_FALSE(IsEngineHookId(0x1FFFF0001ULL));
  EXPECT_TRUE(IsEngineHookId(ENGINE_HOOK_SPARE_27));
}

// A appears twice in the list of X, so the expected log also shows that a repeated handler runs
// once for each time it is listed.
TEST_F(EngineHooksTest, CallHookRunsTheListInOrderOrTheDefaultOnlyWhenAbsent) {
  struct Case {
    UINT64 Id;
    std::vector<std::string> Expected;
  } cases[] = {
      {kHookX, {"A", "B", "A"}},
      {kHookEmpty, {}},
      {kHookY, {"B"}},
      {kHookAbsent, {"default"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Id);
    // The cases share one log, so each has to start with an empty one.
    gLog.clear();
    CallHookInTable(kPlainTable, c.Id, &DefaultPlain);
    EXPECT_EQ(gLog, c.Expected);
  }
  gLog.clear();
  CallHookInTable(kPlainTable, kHookAbsent, nullptr);
  EXPECT_TRUE(gLog.empty()) << "no default given: nothing runs";
}

// Together with Times3 this shows that results are not chained: with 5, AddOne gives 6, and Times3
// still logs "mul5" and gives 15, where chaining would give 18.
UINTN AddOne(UINTN Arg) {
  gLog.push_back("add" + std::to_string(Arg));
  return Arg + 1;
}
UINTN Times3(UINTN Arg) {
  gLog.push_back("mul" + std::to_string(Arg));
  return Arg * 3;
}
// The offset of 1000 makes a default run stand out from any handler result: 5 gives 1005.
UINTN DefaultWithArg(UINTN Arg) { return Arg + 1000; }

TEST_F(EngineHooksTest, CallHookWithArgGivesEachHandlerTheArgumentAndReturnsTheLastResult) {
  const ENGINE_HOOK_WORD Table[] = {
      kHookX,     ENGINE_HOOK_WORD(&DefaultWithArg), ENGINE_HOOK_WORD(&AddOne), ENGINE_HOOK_WORD(&Times3),
      kHookEmpty, ENGINE_HOOK_WORD(&DefaultWithArg),
      ENGINE_HOOK_TABLE_END, ENGINE_HOOK_WORD(static_cast<ENGINE_HOOK_PLAIN>(&DoNothing)),
      ENGINE_HOOK_WORD(UINT64{0}),
  };
  EXPECT_EQ(CallHookWithArgInTable(Table, kHookX, &DefaultWithArg, 5), 15u);
  EXPECT_EQ(gLog, (std::vector<std::string>{"add5", "mul5"}));
  // The empty list gives 0, neither the default's 1005 nor the 15 of the call before.
  EXPECT_EQ(CallHookWithArgInTable(Table, kHookEmpty, &DefaultWithArg, 5), 0u);
  EXPECT_EQ(CallHookWithArgInTable(Table, kHookAbsent, &DefaultWithArg, 5), 1005u);
  EXPECT_EQ(CallHookWithArgInTable(Table, kHookAbsent, nullptr, 5), 0u);
}

// The fixture does not empty this list, so a test that uses it clears it first.
std::vector<std::pair<UINTN, UINTN>> gArgPairs;
UINTN RecordPair(UINTN Arg1, UINTN Arg2) {
  gArgPairs.emplace_back(Arg1, Arg2);
  return 0;
}
// Adds 100 to both arguments, so that a recorded pair tells whether the default or a listed
// handler ran: 7 and 9 become 107 and 109.
UINTN DefaultPair(UINTN Arg1, UINTN Arg2) {
  gArgPairs.emplace_back(Arg1 + 100, Arg2 + 100);
  return 0;
}

TEST_F(EngineHooksTest, CallHookWithArgsHandsBothArguments) {
  const ENGINE_HOOK_WORD Table[] = {
      kHookX,     ENGINE_HOOK_WORD(&DefaultPair), ENGINE_HOOK_WORD(&RecordPair), ENGINE_HOOK_WORD(&RecordPair),
      kHookEmpty, ENGINE_HOOK_WORD(&DefaultPair),
      ENGINE_HOOK_TABLE_END, ENGINE_HOOK_WORD(static_cast<ENGINE_HOOK_PLAIN>(&DoNothing)),
      ENGINE_HOOK_WORD(UINT64{0}),
  };
  gArgPairs.clear();
  CallHookWithArgsInTable(Table, kHookX, &DefaultPair, 7, 9);
  // One pair for each of the two listings of RecordPair, with both arguments in their order.
  EXPECT_EQ(gArgPairs, (std::vector<std::pair<UINTN, UINTN>>{{7, 9}, {7, 9}}));
  gArgPairs.clear();
  CallHookWithArgsInTable(Table, kHookEmpty, &DefaultPair, 7, 9);
  EXPECT_TRUE(gArgPairs.empty());
  CallHookWithArgsInTable(Table, kHookAbsent, &DefaultPair, 7, 9);
  EXPECT_EQ(gArgPairs, (std::vector<std::pair<UINTN, UINTN>>{{107, 109}}));
}

UINTN SecurityPrompt() { return 0x301; }    // low byte 1
UINTN SecurityHighOnly() { return 0x100; }  // low byte 0
UINTN SecurityNone() { return 0; }
// The low byte is 0xFE, and the bit above it must be dropped when the result is narrowed to 8
// bits.
UINTN SecurityDefault() { return 0x1FE; }

// The first two cases hold the same handlers in both orders: returning the last result would fail
// the first of them, returning the first result would fail the second.
TEST_F(EngineHooksTest, SecurityCheckOrsTheLowBytesOfEveryHandler) {
  struct Case {
    const char* Name;
    std::vector<ENGINE_HOOK_PLAIN> Handlers;
    // False leaves the id out of the table altogether, which is not the same as listing it with no
    // handlers.
    bool Listed;
    UINT8 Expected;
  } cases[] = {
      {"prompt then none", {&SecurityPrompt, &SecurityNone}, true, 0x01},
      {"none then prompt", {&SecurityNone, &SecurityPrompt}, true, 0x01},
      {"only high bits", {&SecurityHighOnly, &SecurityNone}, true, 0x00},
      {"empty list", {}, true, 0x00},
      {"absent: default's low byte", {}, false, 0xFE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Built at run time because the number of handlers differs from case to case; it follows the
    // same layout as the fixed tables.
    std::vector<ENGINE_HOOK_WORD> Table;
    if (c.Listed) {
      Table.emplace_back(ENGINE_HOOK_POST_SECURITY_CHECK);
      // The hook-point word. Were it run as a handler, its 0xFE would show up in the result of
      // each listed case.
      Table.emplace_back(&SecurityDefault);
      for (ENGINE_HOOK_PLAIN Handler : c.Handlers) {
        Table.emplace_back(Handler);
      }
    }
    Table.emplace_back(ENGINE_HOOK_TABLE_END);
    // The cast picks the DoNothing of the plain shape; without it the compiler could not tell
    // which constructor of the table word is meant.
    Table.emplace_back(static_cast<ENGINE_HOOK_PLAIN>(&DoNothing));
    Table.emplace_back(UINT64{0});
    EXPECT_EQ(CallSecurityCheckHookInTable(Table.data(), &SecurityDefault), c.Expected);
  }
}

// The records as the key handlers received them. Each handler stores its copy before it changes
// the record, so later writes do not show here.
std::vector<HOOK_KEY_RECORD> gSeenKeys;
// Overwrites all 20 bytes after noting them, so a record shared between handlers would reach the
// next one as 0xEE throughout.
UINT32 KeyScribbler(HOOK_KEY_RECORD* Key) {
  gSeenKeys.push_back(*Key);
  std::memset(Key, 0xEE, sizeof(*Key));
  return 9;
}
UINT32 KeyObserver(HOOK_KEY_RECORD* Key) {
  gSeenKeys.push_back(*Key);
  Key->UnicodeChar = 'z';
  return 14;
}
// Changes the scan code of the record it is given, which lets the tests see whether the default
// worked on a copy or on the caller's own record.
UINT32 KeyDefault(HOOK_KEY_RECORD* Key) {
  gSeenKeys.push_back(*Key);
  Key->ScanCode = 0x55;
  return 77;
}

// Comparing raw bytes is exact here because the record is packed: its fields take 2 + 2 + 4 + 1 +
// 11 = 20 bytes and leave no padding with undefined content.
bool SameKey(const HOOK_KEY_RECORD& A, const HOOK_KEY_RECORD& B) { return std::memcmp(&A, &B, sizeof(A)) == 0; }

// The two handlers alternate, so each of them also runs after the other has changed its record.
// The observer stands last, which makes 14 the expected code and not the scribbler's 9.
TEST_F(EngineHooksTest, EveryKeyHandlerSeesTheCallersRecordUnchanged) {
  const ENGINE_HOOK_WORD Table[] = {
      ENGINE_HOOK_MAP_KEY_ACTION, ENGINE_HOOK_WORD(&CallKeyHook), ENGINE_HOOK_WORD(&KeyScribbler),
      ENGINE_HOOK_WORD(&KeyObserver), ENGINE_HOOK_WORD(&KeyScribbler), ENGINE_HOOK_WORD(&KeyObserver),
      ENGINE_HOOK_TABLE_END, ENGINE_HOOK_WORD(static_cast<ENGINE_HOOK_PLAIN>(&DoNothing)),
      ENGINE_HOOK_WORD(UINT64{0}),
  };
  HOOK_KEY_RECORD Key = {};
  // Each field gets a non-zero value, down to the last byte of Extra, so that a copy that stops
  // short or skips a field is noticed.
  Key.ScanCode = 0x17;
  Key.UnicodeChar = 'q';
  Key.KeyShiftState = 0x80000002;
  Key.KeyToggleState = 0x40;
  Key.Extra[10] = 0x5A;
  const HOOK_KEY_RECORD Original = Key;
  gSeenKeys.clear();
  EXPECT_EQ(CallKeyHookInTable(Table, &Key, &KeyDefault), 14u) << "the last handler's code";
  // Must stop the test on failure: with no recorded keys the loop below would check nothing and
  // pass.
  ASSERT_EQ(gSeenKeys.size(), 4u);
  for (const HOOK_KEY_RECORD& Seen : gSeenKeys) {
    EXPECT_TRUE(SameKey(Seen, Original));
  }
  EXPECT_TRUE(SameKey(Key, Original)) << "the caller's record is never written";
}

TEST_F(EngineHooksTest, KeyHookWithoutTheIdRunsTheDefaultOnACopy) {
  const ENGINE_HOOK_WORD Absent[] = {
      ENGINE_HOOK_TABLE_END, ENGINE_HOOK_WORD(static_cast<ENGINE_HOOK_PLAIN>(&DoNothing)),
      ENGINE_HOOK_WORD(UINT64{0}),
  };
  const ENGINE_HOOK_WORD Empty[] = {
      ENGINE_HOOK_MAP_KEY_ACTION, ENGINE_HOOK_WORD(&CallKeyHook),
      ENGINE_HOOK_TABLE_END, ENGINE_HOOK_WORD(static_cast<ENGINE_HOOK_PLAIN>(&DoNothing)),
      ENGINE_HOOK_WORD(UINT64{0}),
  };
  HOOK_KEY_RECORD Key = {};
  Key.UnicodeChar = 'a';
  const HOOK_KEY_RECORD Original = Key;
  gSeenKeys.clear();
  EXPECT_EQ(CallKeyHookInTable(Absent, &Key, &KeyDefault), 77u);
  ASSERT_EQ(gSeenKeys.size(), 1u);
  EXPECT_TRUE(SameKey(gSeenKeys[0], Original));
  // KeyDefault wrote 0x55 into its record, so an unchanged Key shows that it was given a copy.
  EXPECT_TRUE(SameKey(Key, Original));
  gSeenKeys.clear();
  EXPECT_EQ(CallKeyHookInTable(Empty, &Key, &KeyDefault), 0u);
  EXPECT_TRUE(gSeenKeys.empty());
  // A missing record reaches the default as a record of zeros.
  EXPECT_EQ(CallKeyHookInTable(Absent, nullptr, &KeyDefault), 77u);
  ASSERT_EQ(gSeenKeys.size(), 1u);
  EXPECT_TRUE(SameKey(gSeenKeys[0], HOOK_KEY_RECORD{}));
}

// Set by ColorFirst and compared by ColorSecond, so ColorFirst has to be listed before it.
UINT8** gSeenOutputs = nullptr;
// Returns an error on purpose: the second handler must still run, and its status must be the one
// that comes back.
EFI_STATUS ColorFirst(UINT8** Outputs) {
  gSeenOutputs = Outputs;
  if (Outputs[0] != nullptr) {
    *Outputs[0] = 0x1F;
  }
  return EFI_UNSUPPORTED;
}
EFI_STATUS ColorSecond(UINT8** Outputs) {
  EXPECT_EQ(Outputs, gSeenOutputs) << "the same pointers reach every handler";
  if (Outputs[14] != nullptr) {
    *Outputs[14] = 0x70;
  }
  return EFI_SUCCESS;
}
EFI_STATUS ColorDefault(UINT8**) { return EFI_NOT_FOUND; }

TEST_F(EngineHooksTest, ColorSchemeHookHandsTheOutputsAndReturnsTheLastResult) {
  const ENGINE_HOOK_WORD Table[] = {
      ENGINE_HOOK_GET_COLOR_SCHEME, ENGINE_HOOK_WORD(&CallColorSchemeHook), ENGINE_HOOK_WORD(&ColorFirst),
      ENGINE_HOOK_WORD(&ColorSecond),
      ENGINE_HOOK_TABLE_END, ENGINE_HOOK_WORD(static_cast<ENGINE_HOOK_PLAIN>(&DoNothing)),
      ENGINE_HOOK_WORD(UINT64{0}),
  };
  UINT8 First = 0;
  UINT8 Last = 0;
  // Thirteen of the 15 entries stay null. Only the first and the last point somewhere, and each is
  // filled by a different handler.
  UINT8* Outputs[kColorSchemeEntries] = {};
  Outputs[0] = &First;
  Outputs[14] = &Last;
  EXPECT_EQ(CallColorSchemeHookInTable(Table, Outputs, &ColorDefault), EFI_SUCCESS);
  EXPECT_EQ(gSeenOutputs, Outputs);
  EXPECT_EQ(First, 0x1F);
  EXPECT_EQ(Last, 0x70);
  const ENGINE_HOOK_WORD Absent[] = {ENGINE_HOOK_TABLE_END,
                                     ENGINE_HOOK_WORD(static_cast<ENGINE_HOOK_PLAIN>(&DoNothing)),
                                     ENGINE_HOOK_WORD(UINT64{0})};
  // EFI_NOT_FOUND comes from ColorDefault alone; neither listed handler returns it.
  EXPECT_EQ(CallColorSchemeHookInTable(Absent, Outputs, &ColorDefault), EFI_NOT_FOUND);
}

// Stands in for a pointer record; the handlers here read nothing beyond the leading 32-bit kind.
struct TestClick {
  UINT32 Kind;
};
UINT32 ClickKindPlusOne(VOID* Record) { return static_cast<TestClick*>(Record)->Kind + 1; }
UINT32 ClickKindTimesTen(VOID* Record) { return static_cast<TestClick*>(Record)->Kind * 10; }
UINT32 ClickDefault(VOID*) { return 99; }

// With kind 2 the handlers give 3 and 20, and the last one wins. The list is closed here by
// another hook id rather than by the end id, as most lists of a full table are.
TEST_F(EngineHooksTest, ClickHookReturnsTheLastHandlersCode) {
  const ENGINE_HOOK_WORD Table[] = {
      ENGINE_HOOK_MAP_CLICK_ACTION, ENGINE_HOOK_WORD(&CallClickActionHook), ENGINE_HOOK_WORD(&ClickKindPlusOne),
      ENGINE_HOOK_WORD(&ClickKindTimesTen),
      ENGINE_HOOK_SPARE_27, ENGINE_HOOK_WORD(static_cast<ENGINE_HOOK_PLAIN>(&DoNothing)),
      ENGINE_HOOK_TABLE_END, ENGINE_HOOK_WORD(static_cast<ENGINE_HOOK_PLAIN>(&DoNothing)),
      ENGINE_HOOK_WORD(UINT64{0}),
  };
  TestClick Click{2};
  EXPECT_EQ(CallClickActionHookInTable(Table, &Click, &ClickDefault), 20u);
  const ENGINE_HOOK_WORD Empty[] = {
      ENGINE_HOOK_MAP_CLICK_ACTION, ENGINE_HOOK_WORD(&CallClickActionHook),
      ENGINE_HOOK_TABLE_END, ENGINE_HOOK_WORD(static_cast<ENGINE_HOOK_PLAIN>(&DoNothing)),
      ENGINE_HOOK_WORD(UINT64{0}),
  };
  EXPECT_EQ(CallClickActionHookInTable(Empty, &Click, &ClickDefault), 0u);
  const ENGINE_HOOK_WORD Absent[] = {ENGINE_HOOK_TABLE_END,
                                     ENGINE_HOOK_WORD(static_cast<ENGINE_HOOK_PLAIN>(&DoNothing)),
                                     ENGINE_HOOK_WORD(UINT64{0})};
  EXPECT_EQ(CallClickActionHookInTable(Absent, &Click, &ClickDefault), 99u);
}

// ---- The engine's own table ----

// Handler counts of every id in the engine table, in id order.
const UINTN kHandlerCounts[kEngineHookCount] = {
    8, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4, 2, 2, 3, 1,  // 0x01 - 0x0F
    1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 4,  // 0x10 - 0x1E
    1, 1, 1, 3, 2, 1, 1, 4, 0,                    // 0x1F - 0x27
};

// Index walks the table by its own layout, not by searching: each hook must begin right where the
// list before it ended. The first hook stands at 0 with 8 handlers at 2 to 9, so the second must
// stand at 10. A stray or missing word therefore fails at the next id.
TEST(EngineHookTableTest, HoldsEveryIdInOrderWithItsHandlersAndTheEndEntry) {
  UINTN Index = 0;
  for (UINTN Hook = 0; Hook < kEngineHookCount; Hook++) {
    UINT64 Id = 0xFFFF0001 + Hook;
    SCOPED_TRACE(Id);
    // Fatal on a mismatch, because Index would then no longer point at the start of a hook and the
    // later checks would mean nothing.
    ASSERT_EQ(HookWordValue(EngineHookTable[Index]), Id);
    EXPECT_NE(HookWordValue(EngineHookTable[Index + 1]), 0u) << "every id has a hook point";
    UINTN First = 0;
    UINTN Last = 0;
    ASSERT_EQ(FindHookHandlers(Id, &First, &Last), Index + 2);
    // Adding 1 before subtracting gives 0 for an empty list, where Last is First - 1.
    EXPECT_EQ(Last + 1 - First, kHandlerCounts[Hook]);
    for (UINTN Handler = First; Handler <= Last; Handler++) {
      EXPECT_FALSE(IsEngineHookId(HookWordValue(EngineHookTable[Handler])));
    }
    Index = Last + 1;
  }
  EXPECT_EQ(HookWordValue(EngineHookTable[Index]), ENGINE_HOOK_TABLE_END);
  EXPECT_EQ(HookWordValue(EngineHookTable[Index + 1]),
            HookWordValue(ENGINE_HOOK_WORD(static_cast<ENGINE_HOOK_PLAIN>(&DoNothing))));
  EXPECT_EQ(HookWordValue(EngineHookTable[Index + 2]), 0u);
  UINTN First = 0;
  UINTN Last = 0;
  EXPECT_EQ(FindHookHandlers(ENGINE_HOOK_TABLE_END, &First, &Last), Index + 2);
  // The list of the end id begins at the closing 0 word, so it is empty, yet the id still counts
  // as present.
  EXPECT_EQ(Last, First - 1);
}

// The engine's table is looked up through an index built once; a copy of
// the table at another address is walked word by word. Both answer alike
// for every id, for ids past the table's and for words that are no ids,
// including the untouched *Last of an absent id.
TEST(EngineHookTableTest, TheIndexedLookupAnswersAsAWalkOfTheTable) {
  std::vector<ENGINE_HOOK_WORD> Copy;
  for (UINTN Index = 0;; Index++) {
    Copy.push_back(EngineHookTable[Index]);
    // Tested after the push, so that the copy includes the closing 0; without it the walk would
    // run past the end of the vector.
    if (HookWordValue(EngineHookTable[Index]) == 0) {
      break;
    }
  }
  // 0xFFFF0028 is the first id without an index slot. 0, 1, 0xFFFE0001 and 0x1FFFF0001 are no ids
  // at all, and the others are ids the table lacks.
  std::vector<UINT64> Ids = {0, 1, 0xFFFE0001, 0xFFFF0028, 0xFFFF0029, 0xFFFF00FF, 0xFFFFFFFF, 0x1FFFF0001};
  for (UINT64 Id = ENGINE_HOOK_TABLE_END; Id <= ENGINE_HOOK_SPARE_27; Id++) {
    Ids.push_back(Id);
  }
  // The second round runs when the index is certain to exist, so answers given while it is being
  // built and answers read from it are both compared.
  for (int Round = 0; Round < 2; Round++) {
    for (UINT64 Id : Ids) {
      SCOPED_TRACE(Id);
      // All four start with the same value, so an output that only one of the lookups writes shows
      // up as a difference.
      UINTN First = 7, Last = 7, WalkFirst = 7, WalkLast = 7;
      UINTN Found = FindHookHandlers(Id, &First, &Last);
      EXPECT_EQ(Found, FindHookHandlersInTable(Copy.data(), Id, &WalkFirst, &WalkLast));
      EXPECT_EQ(First, WalkFirst);
      EXPECT_EQ(Last, WalkLast);
      EXPECT_EQ(FindHookHandlers(Id, nullptr, nullptr), Found);
    }
  }
}

TEST(EngineHookTableTest, ListsTheHandlersByNameInCallingOrder) {
  // The type of Fn picks the constructor of the table word, so functions of different shapes all
  // end up as comparable 64-bit values.
  auto WordOf = [](auto Fn) { return HookWordValue(ENGINE_HOOK_WORD(Fn)); };
  struct Case {
    UINT64 Id;
    std::vector<UINT64> Handlers;
  } cases[] = {
      {ENGINE_HOOK_DRAW_POST_LOGO,
       {WordOf(&DrawPostLogoScreen), WordOf(&HandleResetRequest), WordOf(&DrawUhdHintImage), WordOf(&DrawOcBadge),
        WordOf(&DrawOcTensDigit), WordOf(&DrawOcOnesDigit), WordOf(&DrawOcPercentSign),
        WordOf(&SignalConsoleReady)}},
      {ENGINE_HOOK_POST_SECURITY_CHECK, {WordOf(&ConditionalBootPasswordCheck), WordOf(&WatchHddSecurityProtocol)}},
      {ENGINE_HOOK_POST_KEY_POLL,
       {WordOf(&PollPostHotKeys), WordOf(&CallKeyPollInterface), WordOf(&CheckSetupRequestHob)}},
      {ENGINE_HOOK_AFTER_LEGACY_BOOT,
       {WordOf(&DeleteLastBootVariable), WordOf(static_cast<ENGINE_HOOK_PLAIN>(&DoNothing)),
        WordOf(&RetryLegacyGroupBoot)}},
      {ENGINE_HOOK_BOOT_POPUP_MENU, {WordOf(&ShowGraphicalBootPopup)}},
      {ENGINE_HOOK_SETUP_GUI_START,
       {WordOf(static_cast<ENGINE_HOOK_PLAIN>(&DoNothing)), WordOf(static_cast<ENGINE_HOOK_PLAIN>(&DoNothing)),
        WordOf(&UpdateCsmVgaFlags), WordOf(&InstallSetupExtension)}},
      {ENGINE_HOOK_SPARE_24, {WordOf(static_cast<ENGINE_HOOK_WITH_ARGS>(&DoNothing))}},
      {ENGINE_HOOK_SPARE_27, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Id);
    UINTN First = 0;
    UINTN Last = 0;
    // Holds for the empty list of ENGINE_HOOK_SPARE_27 too: a listed id returns the index where
    // its handlers would begin, and that is never 0.
    ASSERT_NE(FindHookHandlers(c.Id, &First, &Last), 0u);
    std::vector<UINT64> Listed;
    for (UINTN Index = First; Index < Last + 1; Index++) {
      Listed.push_back(HookWordValue(EngineHookTable[Index]));
    }
    EXPECT_EQ(Listed, c.Handlers);
  }
}

// How each id of the engine table is run by its callers.
enum class Shape { Plain, WithArg, WithArgs, Security, Key, Color, Click };

// Must agree with the type of the handlers listed under each id, since the walkers call the words
// without checking their shape. A new id whose handlers take arguments needs a case here, or it
// would be run as Plain.
Shape ShapeOf(UINT64 Id) {
  switch (Id) {
    case ENGINE_HOOK_POST_SECURITY_CHECK:
      return Shape::Security;
    case ENGINE_HOOK_MAP_KEY_ACTION:
      return Shape::Key;
    case ENGINE_HOOK_GET_COLOR_SCHEME:
      return Shape::Color;
    case ENGINE_HOOK_MAP_CLICK_ACTION:
      return Shape::Click;
    case ENGINE_HOOK_POST_KEY_POLL:
    case ENGINE_HOOK_ENCODE_PASSWORD:
    case ENGINE_HOOK_LOAD_DEFAULTS:
    case ENGINE_HOOK_SPARE_24:
      return Shape::WithArgs;
    default:
      // Only the spares 0x10 to 0x13 take one argument. ENGINE_HOOK_SPARE_24 takes two and has its
      // case above, while ENGINE_HOOK_SPARE_27 has no handlers and can pass as Plain.
      return Id >= ENGINE_HOOK_SPARE_10 && Id <= ENGINE_HOOK_SPARE_13 ? Shape::WithArg : Shape::Plain;
  }
}

TEST(EngineHookTableTest, RunningAHookRunsEachListedPlaceholderOnceAndNoDefault) {
  // No platform: the tables of an earlier test's platform are gone.
  gST = nullptr;
  gBS = nullptr;
  for (UINTN Hook = 0; Hook < kEngineHookCount; Hook++) {
    UINT64 Id = 0xFFFF0001 + Hook;
    SCOPED_TRACE(Id);
    HookPlaceholderResetRuns();
    gLog.clear();
    HOOK_KEY_RECORD Key = {};
    // All entries are null, so the colour handlers have nowhere to write and only their status is
    // seen.
    UINT8* Outputs[kColorSchemeEntries] = {};
    TestClick Click{0};  // a kind the built-in map gives no action
    // Stays 0 for the shapes whose walker returns nothing, so the one check after the switch fits
    // every shape.
    UINTN Result = 0;
    switch (ShapeOf(Id)) {
      case Shape::Plain:
        CallHook(Id, &DefaultPlain);
        break;
      case Shape::WithArg:
        // DefaultWithArg does not write to gLog, but it would return 1003 here and so fail the
        // check of Result.
        Result = CallHookWithArg(Id, &DefaultWithArg, 3);
        break;
      case Shape::WithArgs:
        CallHookWithArgs(Id, &DefaultPair, 0, 0);
        break;
      case Shape::Security:
        Result = CallSecurityCheckHook();
        break;
      case Shape::Key:
        Result = CallKeyHook(&Key);
        break;
      case Shape::Color:
        Result = CallColorSchemeHook(Outputs);
        break;
      case Shape::Click:
        Result = CallClickActionHook(&Click);
        break;
    }
    EXPECT_TRUE(gLog.empty()) << "a listed id never runs the caller's default";
    EXPECT_EQ(Result, 0u) << "placeholders and stubs give neutral results";
    // Counts how often each function is listed, since one may occur more than once under an id:
    // ENGINE_HOOK_SETUP_GUI_START lists the plain DoNothing twice, and a single run counter would
    // have to show 2.
    std::map<UINT64, UINTN> Listed;
    UINTN First = 0;
    UINTN Last = 0;
    FindHookHandlers(Id, &First, &Last);
    for (UINTN Index = First; Index < Last + 1; Index++) {
      Listed[HookWordValue(EngineHookTable[Index])]++;
    }
    for (const auto& [Word, Times] : Listed) {
      UINTN Runs = HookPlaceholderRunsOf(ENGINE_HOOK_WORD(Word));
      // (UINTN)-1 is the answer for a function that is no placeholder; it has no run count to
      // compare.
      if (Runs != (UINTN)-1) {
        EXPECT_EQ(Runs, Times);
      }
    }
  }
}

TEST(HookPlaceholdersTest, NoHandlerOfTheTableIsAPlaceholderAnyMore) {
  // Every handler of the table has its own code: the placeholder list is
  // empty, and no word of the table is taken for a placeholder.
  EXPECT_EQ(HookPlaceholderCount(), 0u);
  EXPECT_EQ(HookPlaceholderAt(0), nullptr);
  EXPECT_EQ(HookPlaceholderRuns(0), 0u);
  UINTN Handlers = 0;
  for (UINTN Word = 0; HookWordValue(EngineHookTable[Word]) != 0; Word++) {
    UINT64 Value = HookWordValue(EngineHookTable[Word]);
    // ENGINE_HOOK_TABLE_END is not above 0xFFFF0000, so it is not skipped: it goes through the
    // check below like the function words, and must not be taken for a placeholder either.
    if (Value > 0xFFFF0000ull && Value <= 0xFFFF0000ull + kEngineHookCount) continue;  // a hook id
    Handlers++;
    EXPECT_EQ(HookPlaceholderRunsOf(EngineHookTable[Word]), (UINTN)-1) << "word " << Word;
  }
  // The hook points alone already make 39, one for each id, so a count above that shows that the
  // walk reached handlers as well.
  EXPECT_GT(Handlers, kEngineHookCount) << "the table lists hook points and handlers";
  // The handlers of the logo hook are the logo screen's own: with no
  // platform they draw nothing, and nothing counts their runs.
  gST = nullptr;
  gBS = nullptr;
  CallHook(ENGINE_HOOK_DRAW_POST_LOGO, nullptr);
  EXPECT_EQ(HookPlaceholderRunsOf(ENGINE_HOOK_WORD(&DrawPostLogoScreen)), (UINTN)-1);
  // HandlerA is in no engine table, which shows that an unknown function gets the same answer as a
  // listed one that is no placeholder.
  EXPECT_EQ(HookPlaceholderRunsOf(ENGINE_HOOK_WORD(&HandlerA)), (UINTN)-1);
}

}  // namespace
