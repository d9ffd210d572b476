// The edit box: the 8-bit 10..200 step 5 question (typing, the range error
// box, the step alignment), "+" and "-" at the bounds, hexadecimal input,
// strings and their lengths, password masking and restore, auto commit and
// the step-key word, and the capacity of the buffer (also when the limits
// change before the next value).
#include "gui/widgets/edit_box.h"

#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/text/text_label.h"
#include "gui/widgets/question_data.h"
#include "gui/widgets/testing/widget_test_fixture.h"

namespace {

using widgettest::gEvents;
using Log = std::vector<std::string>;

// The range error box as the graphical setup would show it: counted here.
int gRangeErrors = 0;
VOID CountRangeError(CEditBox*) { gRangeErrors++; }
// Only the range error is supplied. The null panel entries also take each commit through the null
// check in ClosePanel.
const EDIT_BOX_SERVICES kServices = {CountRangeError, nullptr, nullptr, nullptr};

// What the step-key word held while code 9 was raised.
UINT32 gStepKeyAtCommit = 0;

// Drives a real edit box in the order a page would and reads the outcome from the label, the edit
// text, gRangeErrors and the event log. Number8 and Text build a box with its limits and value,
// while Type and Key send actions through the application's key record. A log entry holds the
// context, the event code and, where there is one, the value, as in "1 9 120".
class EditBoxTest : public widgettest::WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    // The counter is global, so it starts again at 0 for each test.
    gRangeErrors = 0;
    gEditBoxServices = &kServices;
  }
  void TearDown() override {
    gEditBoxServices = nullptr;
    WidgetFixture::TearDown();
  }
  CEditBox* Box(UINT64 Context, const std::vector<widgettest::PROP>& List = {}) {
    CEditBox* B = Report(Make<CEditBox>(nullptr), Context);
    B->GetView()->SetWidth(200);
    B->GetView()->SetHeight(30);
    // CommitNumber raises its event only for a focusable view; without this the number tests would
    // log no code 9.
    B->GetView()->SetFocusable(TRUE);
    // The properties come before the value, so an auto-commit box is one from its first key on.
    B->SetProperties(Props(List));
    return B;
  }
  // The holder first, then the kind and the value, as a page gives them.
  CEditBox* Number8(UINT64 Context, UINT8 Min, UINT8 Max, UINT8 Step, UINT8 Flags, UINT8 Value,
                    const std::vector<widgettest::PROP>& List = {}) {
    CEditBox* B = Box(Context, List);
    auto* H = static_cast<QUESTION_DATA_NUMERIC8*>(PoolAllocZeroed(sizeof(QUESTION_DATA_NUMERIC8)));
    *H = {kQuestionDataUnsigned8, Min, Max, Step, Flags};
    B->SetQuestionDataKind(H->Kind);
    B->SetQuestionData(H);
    B->SetValueKind(101);
    UINT8* Data = static_cast<UINT8*>(PoolAllocZeroed(1));
    *Data = Value;
    B->SetValueData(Data, 1);
    return B;
  }
  CEditBox* Text(UINT64 Context, UINT32 Kind, UINT16 Min, UINT16 Max, const char16_t* Value,
                 const std::vector<widgettest::PROP>& List = {}) {
    CEditBox* B = Box(Context, List);
    auto* H = static_cast<QUESTION_DATA_LENGTH*>(PoolAllocZeroed(sizeof(QUESTION_DATA_LENGTH)));
    *H = {kQuestionDataLength, Min, Max};
    B->SetQuestionDataKind(kQuestionDataLength);
    B->SetQuestionData(H);
    B->SetValueKind(Kind);
    UINTN Size = 0;
    // The method around this call hides the fixture's Text, so that one has to be named with its
    // class.
    VOID* Data = widgettest::WidgetFixture::Text(Value, &Size);
    B->SetValueData(Data, Size);
    return B;
  }
  // Types the characters of Keys (digits and letters as action 15 and 14).
  VOID Type(CEditBox* B, const std::u16string& Keys) {
    for (char16_t C : Keys) {
      // OnKey takes the character and the scan code from this record, so both are set before each
      // call. A scan code other than 0 would send a letter to the base class instead of the text.
      App->KeyRecord.ScanCode = 0;
      App->KeyRecord.UnicodeChar = C;
      // "+", "-" and the space have actions of their own, as OnKey has separate branches for them.
      UINT32 Action = C == u'+' ? 10 : C == u'-' ? 11 : C == u' ' ? 24 : (C >= u'0' && C <= u'9') ? 15 : 14;
      B->OnKey(Action);
    }
  }
  VOID Key(CEditBox* B, UINT32 Action) {
    App->KeyRecord.ScanCode = 0;
    App->KeyRecord.UnicodeChar = 0;
    B->OnKey(Action);
  }
  static std::u16string Shown(CEditBox* B) {
    const CHAR16* T = B->GetLabel()->GetText();
    return T != nullptr ? std::u16string(T) : u"";
  }
  static VOID Empty(CEditBox* B) {
    // Backspace takes one character at a time and looks at neither field of the key record, so the
    // record is not set here.
    while (B->GetEditLength() != 0) {
      B->OnKey(12);
    }
  }
};

TEST_F(EditBoxTest, TheEightBitTenToTwoHundredStepFiveQuestion) {
  CEditBox* B = Number8(1, 10, 200, 5, 16, 50);
  // The three digits of 200 set the room, and the two of 10 the minimum length.
  EXPECT_EQ(B->GetMaxLength(), 3);
  EXPECT_EQ(B->GetMinLength(), 2);
  EXPECT_EQ(Shown(B), u"50");
  Empty(B);
  Type(B, u"7");
  Key(B, 9);
  EXPECT_EQ(gRangeErrors, 1) << "7 is out of range";
  EXPECT_EQ(Shown(B), u"50") << "the old value again";
  gEvents.clear();
  Empty(B);
  Type(B, u"123");
  Key(B, 9);
  EXPECT_EQ(gRangeErrors, 1);
  EXPECT_EQ(Shown(B), u"120") << "aligned to the step from the minimum";
  // Code 31 appears once, raised by the first Backspace; the later keys find the box already
  // modified. 123 lies 113 above the minimum, which leaves 3 over a multiple of 5, so 120 is
  // raised.
  EXPECT_EQ(gEvents, (Log{"1 31", "1 9 120"}));
  EXPECT_FALSE(B->IsModified());
  Type(B, u"9");
  EXPECT_EQ(B->GetEditLength(), 3) << "the buffer is full: no fourth digit";
}

TEST_F(EditBoxTest, RangeAndStepAloneDecideACommit) {
  // A signed 8-bit -5..100 question: "7" has fewer characters than "-5"
  // and is in range.
  CEditBox* B = Box(2);
  auto* H = static_cast<QUESTION_DATA_NUMERIC8*>(PoolAllocZeroed(sizeof(QUESTION_DATA_NUMERIC8)));
  *H = {kQuestionDataSigned8, static_cast<UINT8>(-5), 100, 1, 0};
  B->SetQuestionDataKind(H->Kind);
  B->SetQuestionData(H);
  B->SetValueKind(110);
  UINT8* Data = static_cast<UINT8*>(PoolAllocZeroed(1));
  *Data = 20;
  B->SetValueData(Data, 1);
  EXPECT_EQ(B->GetMaxLength(), 3) << "room for the longer bound";
  Empty(B);
  Type(B, u"7");
  Key(B, 9);
  EXPECT_EQ(gRangeErrors, 0);
  EXPECT_EQ(gEvents.back(), "2 9 7");
  Empty(B);
  // Three digits fit the buffer, so it is the range alone that refuses 101.
  Type(B, u"101");
  Key(B, 9);
  EXPECT_EQ(gRangeErrors, 1);
}

TEST_F(EditBoxTest, ANumberBeyondSixtyFourBitsIsOutOfRangeNotWrapped) {
  // A full-range unsigned 64-bit question: twenty nines would wrap modulo
  // 2^64 into 7766279631452241919, which the range would accept.
  CEditBox* B = Box(3);
  auto* H = static_cast<QUESTION_DATA_NUMERIC64*>(PoolAllocZeroed(sizeof(QUESTION_DATA_NUMERIC64)));
  *H = {kQuestionDataUnsigned64, 0, ~0ull, 1, 16};
  B->SetQuestionDataKind(H->Kind);
  B->SetQuestionData(H);
  B->SetValueKind(104);
  UINT64* Data = static_cast<UINT64*>(PoolAllocZeroed(sizeof(UINT64)));
  *Data = 5;
  B->SetValueData(Data, sizeof(UINT64));
  ASSERT_EQ(B->GetMaxLength(), 20) << "room for 18446744073709551615";
  Empty(B);
  // Twenty digits fill the buffer exactly, so the whole text reaches the parser and is refused
  // there, not cut short while typing.
  Type(B, u"99999999999999999999");
  Key(B, 9);
  EXPECT_EQ(gRangeErrors, 1);
  EXPECT_EQ(Shown(B), u"5") << "the old value again";
  Empty(B);
  // The upper bound belongs to the range, and with a minimum of 0 and a step of 1 there is nothing
  // to align.
  Type(B, u"18446744073709551615");
  Key(B, 9);
  EXPECT_EQ(gRangeErrors, 1) << "the largest value is a number of this box";
  EXPECT_EQ(Shown(B), u"18446744073709551615") << "committed";
}

TEST_F(EditBoxTest, PlusAndMinusStepWithinTheBounds) {
  struct Case {
    UINT8 Min, Max, Step, Value;
    char16_t Key;
    const char16_t* Shown;
  };
  // At a bound the value stays, and neither 0 nor 255 wraps. 100 with a step of 150 would pass 200
  // and stays at 100, since a step is not cut to the bound; 195 plus 5 reaches 200 exactly and is
  // taken.
  const Case Cases[] = {{10, 200, 5, 10, u'-', u"10"}, {10, 200, 5, 10, u'+', u"15"}, {0, 255, 1, 0, u'-', u"0"},
                        {0, 255, 1, 255, u'+', u"255"}, {0, 200, 150, 100, u'+', u"100"}, {10, 200, 5, 195, u'+', u"200"}};
  for (const Case& C : Cases) {
    CEditBox* B = Number8(3, C.Min, C.Max, C.Step, 16, C.Value);
    Type(B, std::u16string(1, C.Key));
    EXPECT_EQ(Shown(B), C.Shown) << int{C.Value} << " " << static_cast<char>(C.Key);
  }
}

TEST_F(EditBoxTest, PlusCommitsAtOnceWithAutoCommit) {
  CEditBox* B = Number8(4, 10, 200, 5, 16, 10, {{kPropAutoCommit, 1, 1}});
  Type(B, u"+");
  // StepNumber raises code 31 itself, moves 10 to 15, and the commit that follows raises code 9
  // with the new number.
  EXPECT_EQ(gEvents, (Log{"4 31", "4 9 15"}));
}

TEST_F(EditBoxTest, HexadecimalTakesLettersInUpperCaseAndDecimalDropsThem) {
  CEditBox* Hex = Number8(5, 0, 255, 1, 32, 0x10);
  EXPECT_EQ(Shown(Hex), u"10");
  Empty(Hex);
  Type(Hex, u"a");
  EXPECT_EQ(Shown(Hex), u"A");
  Type(Hex, u"f");
  Key(Hex, 9);
  // The text is "AF", and 10 * 16 + 15 is 175.
  EXPECT_EQ(gEvents.back(), "5 9 175");
  CEditBox* Dec = Number8(6, 0, 255, 1, 16, 1);
  Empty(Dec);
  // The record is filled by hand because Type drops the result of OnKey, which is checked here.
  App->KeyRecord.UnicodeChar = u'x';
  App->KeyRecord.ScanCode = 0;
  EXPECT_TRUE(Dec->OnKey(14)) << "a letter is consumed";
  EXPECT_EQ(Dec->GetEditLength(), 0) << "and dropped";
}

TEST_F(EditBoxTest, AutoCommitReplacesTheShownValueWithTheFirstCharacter) {
  CEditBox* B = Number8(7, 0, 255, 1, 16, 42, {{kPropAutoCommit, 1, 1}});
  // The first key clears the shown 42, so the text is "7" and not "427".
  Type(B, u"7");
  EXPECT_EQ(Shown(B), u"7");
  B->OnKillFocus();
  EXPECT_EQ(gEvents.back(), "7 9 7") << "leaving commits the change";
}

TEST_F(EditBoxTest, StringsCommitWithinTheirLengthsOnly) {
  CEditBox* B = Text(8, 105, 2, 6, u"abc");
  EXPECT_EQ(Shown(B), u"abc");
  // With "abc" already there, "def" fills the six places, and "g" and "h" find no room.
  Type(B, u"defgh");
  EXPECT_EQ(Shown(B), u"abcdef") << "six at most";
  Key(B, 9);
  // The event carries the text itself, and the log shows its first 32 bits as a number: "a" in the
  // low half and "b" in the high half.
  EXPECT_EQ(gEvents.back(), "8 9 " + std::to_string(u'a' | (u'b' << 16)));
  Empty(B);
  Type(B, u"x");
  Key(B, 9);
  // One character is below the minimum of 2. The text that comes back is "abc" and not the
  // committed "abcdef", because a string commit leaves the value text as SetValueData made it.
  EXPECT_EQ(Shown(B), u"abc") << "too short: the old text";
  Type(B, u" ");
  EXPECT_EQ(Shown(B), u"abc ");
}

TEST_F(EditBoxTest, AStringBoxWithAutoCommitSetsTheStepKeyBitDuringItsCommit) {
  CEditBox* B = Text(9, 105, 0, 10, u"name", {{kPropAutoCommit, 1, 1}});
  // The word holds its bit only while the commit runs, so it has to be sampled from within the
  // event.
  widgettest::gEventReaction = [](UINT64, UINT32 Code) {
    if (Code == 9) gStepKeyAtCommit = gStepKeyState;
  };
  Type(B, u"+");
  EXPECT_EQ(gStepKeyAtCommit, 1u);
  Type(B, u"-");
  EXPECT_EQ(gStepKeyAtCommit, 2u);
  EXPECT_EQ(gStepKeyState, 0u) << "cleared afterwards";
}

TEST_F(EditBoxTest, APasswordIsShownMaskedAndRestoredMasked) {
  CEditBox* B = Text(10, 114, 0, 8, u"secret");
  EXPECT_EQ(Shown(B), u"******");
  Empty(B);
  Type(B, u"abc");
  EXPECT_EQ(Shown(B), u"***");
  // The typed characters stay readable in the edit buffer; only the label is given the mask.
  EXPECT_EQ(std::u16string(B->GetEditText()), u"abc");
  Empty(B);
  // Losing the focus with an empty text fills the edit and mask buffers from the value again,
  // which gives six stars for "secret".
  B->OnKillFocus();
  EXPECT_EQ(Shown(B), u"******") << "the old value, as stars";
}

// The owner of a password field refuses "x" and turns "a" into "b".
VOID FilterKeys(UINT64 Context, CONTROL_EVENT* Event, VOID* Extra) {
  widgettest::RecordEvent(Context, Event, Extra);
  // OfferKey uses the key action as the event code: 14 for a letter, 10 for "+". Backspace also
  // hands over a character, under code 12, and is left alone here.
  if (Extra != nullptr && (Event->Code == 14 || Event->Code == 10)) {
    CHAR16* C = static_cast<CHAR16*>(Extra);  // a 16-bit character
    if (*C == u'x') *C = 0;
    if (*C == u'a') *C = u'b';
    if (*C == u'+') *C = 0x2000;
  }
}

TEST_F(EditBoxTest, APasswordCharacterTheOwnerRefusesIsNotStored) {
  CEditBox* B = Text(11, 114, 0, 8, u"");
  B->SetEventCallback(FilterKeys);
  Type(B, u"kx");
  EXPECT_EQ(std::u16string(B->GetEditText()), u"k");
  // Type has left the scan code at 0, so setting the character is enough.
  App->KeyRecord.UnicodeChar = u'x';
  EXPECT_FALSE(B->OnKey(14)) << "a refused key is not consumed";
  // "a" is stored as "b", and "+" is refused with 0x2000, so two characters remain.
  Type(B, u"a+");
  EXPECT_EQ(std::u16string(B->GetEditText()), u"kb") << "the owner may change a character";
  EXPECT_EQ(Shown(B), u"**");
}

TEST_F(EditBoxTest, LongerLimitsBeforeTheNextValueNeverTypeBeyondTheBuffer) {
  CEditBox* B = Text(13, 105, 0, 4, u"ab");
  auto* H = static_cast<QUESTION_DATA_LENGTH*>(PoolAllocZeroed(sizeof(QUESTION_DATA_LENGTH)));
  *H = {kQuestionDataLength, 0, 40};
  B->SetQuestionData(H);
  // Setting the kind again derives the new limits, but the buffer is still the one made for four
  // characters.
  B->SetValueKind(105);
  EXPECT_EQ(B->GetMaxLength(), 40);
  // Room() is the smaller of 40 and 4, so only "c" and "d" are added to "ab".
  Type(B, u"cdefghij");
  EXPECT_EQ(B->GetEditLength(), 4) << "the buffer made with the value holds four";
  EXPECT_EQ(Shown(B), u"abcd");
  UINTN Size = 0;
  VOID* Data = widgettest::WidgetFixture::Text(u"ab", &Size);
  B->SetValueData(Data, Size);
  Type(B, u"cdefghij");
  EXPECT_EQ(Shown(B), u"abcdefghij") << "the next value brings a buffer of the new length";
}

TEST_F(EditBoxTest, WithoutABufferTypingStoresNothing) {
  CEditBox* B = Text(12, 105, 0, 0, u"fixed");
  // A maximum length of 0 makes no buffer, yet the label still shows the whole value text.
  EXPECT_EQ(B->GetEditText(), nullptr);
  Type(B, u"abc");
  EXPECT_EQ(Shown(B), u"fixed");
  App->KeyRecord.UnicodeChar = 0;
  EXPECT_FALSE(B->OnKey(9)) << "Enter without an edit buffer";
}

}  // namespace
