// Tests of the question accessors: tokens, limits and widths by opcode,
// storage offsets of buffer and name/value stores, option lists filtered by
// SUPPRESS_IF, the value a SUPPRESS_IF compares with, date and time through
// the variable and through the real-time clock, and the password rule.
#include "engine/forms/question_value.h"

#include "engine/forms/question_conditions.h"
#include "engine/forms/question_value_storage.h"
#include "engine/forms/testing/question_value_test_support.h"

namespace qtest {
namespace {

// Checks the question accessors and the stored values against small forms packages built opcode by
// opcode. Each test fills an Ifr, keeps the offsets its calls return, hands the bytes to Build
// with the controls of each page, and then asks for results through At for an opcode or Control
// for a page and control index. SetCached and Slice set and inspect the cached variable bytes
// around a call. The date and time tests share a fixture whose SetUp builds the page, and the
// others build their own.
class QuestionValueTest : public QuestionWorld {};

TEST_F(QuestionValueTest, AccessorsReadEachOpcodeKind) {
  Ifr ifr;
  // The argument after the question flags is the size code: 0, 1, 2 and 3 stand for values of 1,
  // 2, 4 and 8 bytes. It also sets how wide the minimum, maximum and step are in the opcode.
  size_t n1 = ifr.Number(EFI_IFR_NUMERIC_OP, 1, kVarStoreEfi, 3, 0, 0, 5, 200, 7, false);
  // 0x105 does not fit in one byte, so reading the limits at the wrong width would show up here;
  // 70000 does the same for two bytes in the next opcode.
  size_t n2 = ifr.Number(EFI_IFR_NUMERIC_OP, 2, kVarStoreEfi, 4, 0, 1, 0x105, 0x2000, 0x10, false);
  size_t n4 = ifr.Number(EFI_IFR_NUMERIC_OP, 3, kVarStoreEfi, 5, 0, 2, 70000, 0x12345678, 3, false);
  size_t n8 = ifr.Number(EFI_IFR_NUMERIC_OP, 4, kVarStoreEfi, 6, 0, 3, 1, 0x1122334455667788ull, 9, false);
  // Password limits are 16-bit and count characters. The maximum of 20 gives a width of 40 bytes,
  // at two bytes a character.
  size_t pw = ifr.Op(EFI_IFR_PASSWORD_OP, Ifr::QHdr(0x30, 5, kVarStoreEfi, 8, 0) + Le16(6) + Le16(20));
  // String limits are single bytes, unlike those of a password: a maximum of 12 characters makes
  // 24 bytes.
  size_t st = ifr.Op(EFI_IFR_STRING_OP, Ifr::QHdr(0x40, 6, kVarStoreEfi, 9, 0) + Bytes{2, 12, 0});
  size_t da = ifr.Op(EFI_IFR_DATE_OP, Ifr::QHdr(0x50, 7, kVarStoreEfi, 10, 0) + Bytes{0});
  size_t ti = ifr.Op(EFI_IFR_TIME_OP, Ifr::QHdr(0x60, 8, kVarStoreEfi, 11, 0) + Bytes{0});
  size_t cb = ifr.Op(EFI_IFR_CHECKBOX_OP, Ifr::QHdr(0x70, 9, kVarStoreEfi, 12, 0) + Bytes{0});
  // The three tokens differ, so the test can tell which one an accessor takes: the help is 0x81,
  // while prompt and title are expected to be 0 for a text.
  size_t tx = ifr.Op(EFI_IFR_TEXT_OP, Le16(0x80) + Le16(0x81) + Le16(0x82));
  // The form id 1 comes before the title token, so the expected 0x90 shows that the title is not
  // read from the first field.
  size_t fm = ifr.Op(EFI_IFR_FORM_OP, Le16(1) + Le16(0x90));
  size_t su = ifr.Op(EFI_IFR_SUBTITLE_OP, Le16(0xA0) + Le16(0xA1) + Bytes{0});
  Build(ifr, {{}});
  struct Case {
    // The expected values of one opcode; a zero means that the accessor has nothing to report for
    // this kind.
    size_t Op;
    UINT64 Min, Max, Step;
    UINTN Width;
    UINT16 Prompt, Help, Title, Offset;
  } cases[] = {
      {n1, 5, 200, 7, 1, 0x10, 0x11, 0, 3},
      {n2, 0x105, 0x2000, 0x10, 2, 0x10, 0x11, 0, 4},
      {n4, 70000, 0x12345678, 3, 4, 0x10, 0x11, 0, 5},
      {n8, 1, 0x1122334455667788ull, 9, 8, 0x10, 0x11, 0, 6},
      {pw, 6, 20, 0, 40, 0x30, 0x31, 0, 8},
      {st, 2, 12, 0, 24, 0x40, 0x41, 0, 9},
      {da, 0, 0, 0, 4, 0x50, 0x51, 0, 10},
      {ti, 0, 0, 0, 3, 0x60, 0x61, 0, 11},
      {cb, 0, 0, 0, 1, 0x70, 0x71, 0, 12},
      {tx, 0, 0, 0, 0, 0, 0x81, 0, 0},
      {fm, 0, 0, 0, 0, 0, 0, 0x90, 0},
      {su, 0, 0, 0, 0, 0, 0, 0xA0, 0},
  };
  for (const Case& c : cases) {
    // Names the opcode offset in a failure message, since all rows share the same checks.
    SCOPED_TRACE(c.Op);
    const UINT8* op = At(c.Op);
    EXPECT_EQ(QuestionMinimum(op), c.Min);
    EXPECT_EQ(QuestionMaximum(op), c.Max);
    EXPECT_EQ(QuestionStep(op), c.Step);
    EXPECT_EQ(QuestionValueWidth(op), c.Width);
    EXPECT_EQ(QuestionPromptToken(op), c.Prompt);
    EXPECT_EQ(QuestionHelpToken(op), c.Help);
    EXPECT_EQ(StatementTitleToken(op), c.Title);
    EXPECT_EQ(QuestionVarOffset(op), c.Offset);
  }
}

TEST_F(QuestionValueTest, NameValueQuestionsOfTheCurrentFormsetHaveOffsetZero) {
  Ifr ifr;
  // In a name/value store this field holds the string id of a name and not a byte offset, so 0x33
  // must not come back as an offset. The buffer question below carries the same number, which
  // there is a real offset.
  size_t nv = ifr.Number(EFI_IFR_NUMERIC_OP, 1, kVarStoreNameValue, 0x33, 0, 0, 0, 9, 1, false);
  size_t buf = ifr.Number(EFI_IFR_NUMERIC_OP, 2, kVarStoreBuffer, 0x33, 0, 0, 0, 9, 1, false);
  Build(ifr, {{}});
  // The store kind is looked up through the current page's formset, so the page has to be set
  // before the accessor is called.
  gCurrentPageIndex = 1;
  EXPECT_EQ(QuestionVarOffset(At(nv)), 0);
  EXPECT_EQ(QuestionVarOffset(At(buf)), 0x33);
  gCurrentPageIndex = 0;  // the root page has no formset
  // The same opcode now yields its raw field, which shows that the answer depends on the current
  // page as well as on the opcode.
  EXPECT_EQ(QuestionVarOffset(At(nv)), 0x33);
}

TEST_F(QuestionValueTest, OptionsInsideAHoldingSuppressIfAreLeftOut) {
  Ifr ifr;
  ifr.Op(EFI_IFR_FORM_OP, Le16(1) + Le16(1), true);
  size_t q1 = ifr.Number(EFI_IFR_NUMERIC_OP, 1, kVarStoreEfi, 0, 0, 0, 0, 9, 1, false);
  // Size code 1 makes the option values two bytes wide, and the callback flag is what the callback
  // result is checked against further down.
  size_t oneOf = ifr.Number(EFI_IFR_ONE_OF_OP, 2, kVarStoreEfi, 1, EFI_IFR_FLAG_CALLBACK, 1, 0, 0, 0, true);
  ifr.Option(0x20, EFI_IFR_TYPE_NUM_SIZE_16, 0x100);
  ifr.Cond(EFI_IFR_SUPPRESS_IF_OP);
  // The condition holds when question 1 equals 1. It covers options 0x21 and 0x22; 0x23 comes
  // after the closing End and must be listed again.
  ifr.EqIdVal(1, 1);
  ifr.Option(0x21, EFI_IFR_TYPE_NUM_SIZE_16, 0x200);
  ifr.Option(0x22, EFI_IFR_TYPE_NUM_SIZE_16, 0x300);
  ifr.End();
  ifr.Option(0x23, EFI_IFR_TYPE_NUM_SIZE_16, 0x400);
  ifr.End();
  size_t check = ifr.Op(EFI_IFR_CHECKBOX_OP, Ifr::QHdr(0x30, 3, kVarStoreEfi, 3, 0) + Bytes{0});
  ifr.End();
  ControlDef a, b, c;
  a.Opcode = q1, a.QuestionId = 1;
  b.Type = ControlType::OneOf, b.Opcode = oneOf, b.QuestionId = 2;
  c.Type = ControlType::CheckBox, c.Opcode = check, c.QuestionId = 3;
  Build(ifr, {{a, b, c}});
  // With 0 cached, all four options are listed; with 1, only 0x20 and 0x23 remain.
  for (uint8_t q : {0, 1}) {
    SCOPED_TRACE(int(q));
    // The condition reads question 1 from the cached variable, so the byte at offset 0 must be in
    // place before the options are asked for.
    SetCached(kVarEfi, 0, {q});
    EFI_HII_HANDLE handle = nullptr;
    UINT16* prompts = nullptr;
    UINT64* values = nullptr;
    UINTN count = 0;
    BOOLEAN callback = FALSE;
    UINT16 qid = 0;
    ASSERT_EQ(QuestionGetOptions(Control(1, 1), &handle, &prompts, &values, &count, &callback, &qid), EFI_SUCCESS);
    // Copied into vectors because the checkbox call below reuses the same pointers.
    std::vector<UINT16> p(prompts, prompts + count);
    std::vector<UINT64> v(values, values + count);
    if (q == 1) {
      EXPECT_EQ(p, (std::vector<UINT16>{0x20, 0x23}));
      EXPECT_EQ(v, (std::vector<UINT64>{0x100, 0x400}));
    } else {
      EXPECT_EQ(p, (std::vector<UINT16>{0x20, 0x21, 0x22, 0x23}));
    }
    EXPECT_EQ(handle, Hii_);
    EXPECT_TRUE(callback);
    EXPECT_EQ(qid, 2);
    // Starts at a value different from the expected one, so a call that wrote nothing would fail
    // the check.
    UINT8 type = 9;
    UINTN size = 0;
    QuestionFirstOptionType(Control(1, 1), &type, &size);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(size, 2u);
    // A checkbox offers Disabled then Enabled of the engine's package.
    ASSERT_EQ(QuestionGetOptions(Control(1, 2), &handle, &prompts, &values, &count, &callback, &qid), EFI_SUCCESS);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(prompts[0], kStringDisabled);
    EXPECT_EQ(prompts[1], kStringEnabled);
    EXPECT_EQ(values[0], 0u);
    EXPECT_EQ(values[1], 1u);
    EXPECT_EQ(handle, EngineHiiHandle);
    EXPECT_FALSE(callback);
    PoolFree(prompts);
    PoolFree(values);
  }
}

TEST_F(QuestionValueTest, SuppressIfCompareValueFindsTheInnermostComparison) {
  Ifr ifr;
  // The two conditions compare with different numbers, 3 outside and 11 inside, so the result
  // shows which one was used.
  size_t outer = ifr.Cond(EFI_IFR_SUPPRESS_IF_OP);
  ifr.EqIdVal(1, 3);
  size_t inner = ifr.Cond(EFI_IFR_SUPPRESS_IF_OP);
  ifr.EqIdVal(1, 11);
  size_t action = ifr.Op(EFI_IFR_ACTION_OP, Ifr::QHdr(0x10, 8, 0, 0, 0) + Le16(0));
  // The first End closes the inner condition and the second the outer one; the action after them
  // is inside neither.
  ifr.End();
  ifr.End();
  size_t outside = ifr.Op(EFI_IFR_ACTION_OP, Ifr::QHdr(0x10, 9, 0, 0, 0) + Le16(0));
  Build(ifr, {{}});
  // Although the search starts at the outer condition, the answer is 11, taken from the nearest
  // condition around the action.
  EXPECT_EQ(SuppressIfCompareValue(At(outer), At(action)), 11);
  EXPECT_EQ(SuppressIfCompareValue(At(inner), At(action)), 11);
  EXPECT_EQ(SuppressIfCompareValue(At(outer), At(outside)), -1) << "the scope closed before it";
  EXPECT_EQ(SuppressIfCompareValue(At(action), At(outside)), -1) << "not a SUPPRESS_IF";
}

TEST_F(QuestionValueTest, WalksStopAtTheEndOfTheFormsPackage) {
  // A ONE_OF whose scope the package never closes, and a SUPPRESS_IF
  // likewise: nothing past the package is read.
  Ifr ifr;
  size_t cond = ifr.Cond(EFI_IFR_SUPPRESS_IF_OP);
  ifr.False();
  // The scope flag is set but no End follows, so a walk over the options can only stop at the
  // package boundary.
  size_t oneOf = ifr.Number(EFI_IFR_ONE_OF_OP, 2, kVarStoreEfi, 1, 0, 0, 0, 0, 0, true);
  ifr.Option(0x20, EFI_IFR_TYPE_NUM_SIZE_8, 1);
  ControlDef c;
  c.Type = ControlType::OneOf, c.Opcode = oneOf, c.Condition = cond, c.QuestionId = 2;
  Build(ifr, {{c}});
  EFI_HII_HANDLE handle = nullptr;
  UINT16* prompts = nullptr;
  UINT64* values = nullptr;
  UINTN count = 0;
  BOOLEAN callback = FALSE;
  UINT16 qid = 0;
  EXPECT_EQ(QuestionGetOptions(Control(1, 0), &handle, &prompts, &values, &count, &callback, &qid),
            EFI_VOLUME_CORRUPTED);
  // The arrays are filled even though the call reports an error, so they are checked and released
  // as after a success.
  EXPECT_EQ(count, 1u) << "the options before the end are kept";
  PoolFree(prompts);
  PoolFree(values);
  // With no End there is no opcode after the scope to return, hence null.
  EXPECT_EQ(QuestionSkipScope(At(oneOf)), nullptr);
  // The target is an address the walk never meets, so the search has to give up by itself and
  // report -1.
  EXPECT_EQ(SuppressIfCompareValue(At(cond), At(oneOf) + 200), -1);
  // The condition is a constant FALSE, so the control is shown even though its scope never closes.
  EXPECT_EQ(ControlEvalConditions(Control(1, 0)), kConditionShown);
}

class DateTimeTest : public QuestionWorld {
 protected:
  void SetUp() override {
    QuestionWorld::SetUp();
    Ifr ifr;
    ifr.Op(EFI_IFR_FORM_OP, Le16(1) + Le16(1), true);
    // The date takes bytes 4 to 7 of the variable and the time bytes 8 to 10, so the two slices do
    // not overlap.
    size_t dv = ifr.Op(EFI_IFR_DATE_OP, Ifr::QHdr(0x10, 1, kVarStoreEfi, 4, 0) + Bytes{0});
    size_t tv = ifr.Op(EFI_IFR_TIME_OP, Ifr::QHdr(0x10, 2, kVarStoreEfi, 8, 0) + Bytes{0});
    size_t dc = ifr.Op(EFI_IFR_DATE_OP, Ifr::QHdr(0x10, 3, 0, 0, 0) + Bytes{QF_DATE_STORAGE_TIME});
    size_t tc = ifr.Op(EFI_IFR_TIME_OP, Ifr::QHdr(0x10, 4, 0, 0, 0) + Bytes{QF_TIME_STORAGE_TIME});
    // 0x30 sets both storage bits and matches none of the known stores. The question serves as the
    // unsupported case.
    size_t bad = ifr.Op(EFI_IFR_DATE_OP, Ifr::QHdr(0x10, 5, 0, 0, 0) + Bytes{0x30});
    ifr.End();
    std::vector<ControlDef> page;
    // The order here fixes the control indexes the tests use: 0 and 1 for the variable date and
    // time, 2 and 3 for the clock ones, 4 for the unsupported date.
    const size_t ops[] = {dv, tv, dc, tc, bad};
    const ControlType types[] = {ControlType::Date, ControlType::Time, ControlType::Date, ControlType::Time,
                                 ControlType::Date};
    for (size_t i = 0; i < 5; i++) {
      ControlDef c;
      c.Type = types[i];
      c.Opcode = ops[i];
      c.QuestionId = uint16_t(i + 1);
      page.push_back(c);
    }
    Build(ifr, {page});
  }
  static EFI_TIME Date(UINT16 y, UINT8 m, UINT8 d) {
    // Fields not given stay zero; a date write takes only year, month and day from it.
    EFI_TIME t{};
    t.Year = y, t.Month = m, t.Day = d;
    return t;
  }
  static EFI_TIME Time(UINT8 h, UINT8 m, UINT8 s) {
    EFI_TIME t{};
    t.Hour = h, t.Minute = m, t.Second = s;
    return t;
  }
};

TEST_F(DateTimeTest, VariableStorageKeepsValidStoredFieldsForInvalidOnes) {
  struct Case {
    Bytes Stored;
    EFI_TIME Given;
    Bytes Written;
  } dates[] = {
      {{0xE8, 0x07, 5, 20}, Date(2025, 6, 7), {0xE9, 0x07, 6, 7}},
      {{0xE8, 0x07, 5, 20}, Date(2025, 13, 32), {0xE9, 0x07, 5, 20}},
      {{0xE8, 0x07, 14, 40}, Date(2025, 13, 32), {0xE9, 0x07, 1, 1}},
      {{0xE8, 0x07, 5, 20}, Date(2025, 0, 0), {0xE9, 0x07, 5, 20}},
  };
  for (const Case& c : dates) {
    // Every case starts from its own stored bytes, so the result of the case before cannot serve
    // as a fallback.
    SetCached(kVarEfi, 4, c.Stored);
    EXPECT_EQ(DateTimeQuestionWrite(Control(1, 0), &c.Given), EFI_SUCCESS);
    EXPECT_EQ(Slice(kVarEfi, 4, 4), c.Written);
    EFI_TIME back{};
    ASSERT_EQ(DateTimeQuestionRead(Control(1, 0), &back), EFI_SUCCESS);
    EXPECT_EQ(back.Year, c.Written[0] | (c.Written[1] << 8));
    EXPECT_EQ(back.Month, c.Written[2]);
    EXPECT_EQ(back.Day, c.Written[3]);
  }
  // 23:59:59 is the highest time accepted as given. 24:60:61 falls back to the stored 10:20:30,
  // and to zeros when the stored 30, 70 and 80 are out of range too.
  Case times[] = {
      {{10, 20, 30}, Time(23, 59, 59), {23, 59, 59}},
      {{10, 20, 30}, Time(24, 60, 61), {10, 20, 30}},
      {{30, 70, 80}, Time(24, 60, 61), {0, 0, 0}},
  };
  for (const Case& c : times) {
    SetCached(kVarEfi, 8, c.Stored);
    EXPECT_EQ(DateTimeQuestionWrite(Control(1, 1), &c.Given), EFI_SUCCESS);
    EXPECT_EQ(Slice(kVarEfi, 8, 3), c.Written);
  }
}

TEST_F(DateTimeTest, ClockStorageGoesThroughTheRealTimeClock) {
  EFI_TIME now{};
  // The clock is read first because its present month is the value expected to survive the invalid
  // month 13.
  ASSERT_EQ(gRT->GetTime(&now, nullptr), EFI_SUCCESS);
  EFI_TIME date = Date(2031, 13, 9);
  ASSERT_EQ(DateTimeQuestionWrite(Control(1, 2), &date), EFI_SUCCESS);
  EFI_TIME rtc{};
  ASSERT_EQ(gRT->GetTime(&rtc, nullptr), EFI_SUCCESS);
  EXPECT_EQ(rtc.Year, 2031);
  EXPECT_EQ(rtc.Month, now.Month) << "an invalid month keeps the clock's";
  EXPECT_EQ(rtc.Day, 9);
  EFI_TIME time = Time(7, 8, 9);
  // This write follows the date write on purpose: the year 2031 set above must still be there when
  // the clock is read back.
  ASSERT_EQ(DateTimeQuestionWrite(Control(1, 3), &time), EFI_SUCCESS);
  EFI_TIME read{};
  ASSERT_EQ(DateTimeQuestionRead(Control(1, 3), &read), EFI_SUCCESS);
  // Hour and minute are compared but not the second, which a running clock may have moved on.
  EXPECT_EQ(read.Hour, 7);
  EXPECT_EQ(read.Minute, 8);
  EXPECT_EQ(read.Year, 2031) << "a time write keeps the clock's date";
  EXPECT_EQ(gCurrentValues[kVarEfi].Image, nullptr) << "nothing reaches the variable";
  // A clock-kept value needs no refresh of the cache.
  EXPECT_EQ(ControlRefreshValue(Control(1, 3)), EFI_SUCCESS);
  EFI_TIME unused{};
  EXPECT_EQ(DateTimeQuestionRead(Control(1, 4), &unused), EFI_UNSUPPORTED);
  // The write is refused by storage kind alone; the date passed in has nothing to do with it.
  EXPECT_EQ(DateTimeQuestionWrite(Control(1, 4), &date), EFI_UNSUPPORTED);
}

TEST_F(QuestionValueTest, PasswordsOfTheEngineVariablesAreStoredEncoded) {
  Ifr ifr;
  ifr.Op(EFI_IFR_FORM_OP, Le16(1) + Le16(1), true);
  ifr.End();
  ControlDef a, b, c;
  // The three controls differ only in their variable, so the different answers come from the
  // variable rule of PasswordStoredEncoded.
  a.Variable = kVarEngineState;
  b.Variable = kVarDriveSecurity;
  c.Variable = kVarEfi;
  Build(ifr, {{a, b, c}});
  EXPECT_TRUE(PasswordStoredEncoded(Control(1, 0)));
  EXPECT_TRUE(PasswordStoredEncoded(Control(1, 1)));
  EXPECT_FALSE(PasswordStoredEncoded(Control(1, 2)));
}

}  // namespace
}  // namespace qtest
