// The gallery of the value widgets: check boxes and toggle switches (and
// the later value controls) built from property lists on the headless
// screen at 1024 x 768 and 1920 x 1080, in each state, driven by keys and
// the pointer with an owner that stores what they report, written as PNG
// screenshots into the test's folder and checked by pixel probes.
#include <map>
#include <string>

#include "gui/runtime/draw/testing/render_test_support.h"
#include "gui/runtime/text/text_label.h"
#include "gui/widgets/button.h"
#include "gui/widgets/check_box.h"
#include "gui/widgets/date_edit.h"
#include "gui/widgets/edit_box.h"
#include "gui/widgets/list_box.h"
#include "gui/widgets/list_item.h"
#include "gui/widgets/popup_selector.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/testing/image_set_fixture.h"
#include "gui/widgets/testing/option_holder.h"
#include "gui/widgets/time_edit.h"
#include "gui/widgets/toggle_switch.h"

namespace {

using widgettest::PROP;

constexpr UINT32 kPageColour = 0xFF182430;

// The middle of the lit half of each check-box track and the middle of the
// toggle's track (0xRRGGBB, from the artwork).
constexpr uint32_t kTrackOn = 0x2C74C4, kTrackOff = 0x5A6878, kTrackOnFocused = 0x3A8AE0,
                   kTrackOnDisabled = 0x4A4A4A, kSwitchOff = 0x3A4450, kSwitchOn = 0x2C74C4;

// The owner: stores the value a check box asks for and flips a toggle.
std::map<UINT64, CControl*> gOwned;

// Plays the application's part: a control reports the value it wants, and Owner stores it in the
// control. The report is recorded first; then events with a code other than 9, or with a context
// that is not in gOwned, are dropped. What Extra points to depends on the control's value kind, so
// the order of the branches matters: the typed kinds are sorted out before the general ones.
VOID Owner(UINT64 Context, CONTROL_EVENT* Event, VOID* Extra) {
  widgettest::RecordEvent(Context, Event, Extra);
  auto Found = gOwned.find(Context);
  if (Event->Code != 9 || Found == gOwned.end()) {
    return;
  }
  // For this kind Extra is a 64-bit number, of which the low byte is stored because the value is
  // one byte wide.
  if (Found->second->ValueKind == 101 && Extra != nullptr) {
    UINT8* Number = static_cast<UINT8*>(PoolAllocZeroed(1));
    *Number = static_cast<UINT8>(*static_cast<UINT64*>(Extra));
    Found->second->SetValueData(Number, 1);
  } else if ((Found->second->ValueKind == 108 || Found->second->ValueKind == 109) && Extra != nullptr) {
    // The whole record is copied, so the stored value does not depend on the event's own data
    // after this call.
    auto* Copy = static_cast<EFI_TIME*>(PoolAllocZeroed(sizeof(EFI_TIME)));
    *Copy = *static_cast<EFI_TIME*>(Extra);
    Found->second->SetValueData(Copy, sizeof(EFI_TIME));
  } else if (Found->second->ValueKind == 114 || Found->second->ValueKind == 108 || Found->second->ValueKind == 109) {
    // Reached by a password, and by a date or time that comes without data; nothing is stored.
    // Without this branch a password's data would be read as a 32-bit number further down, and a
    // date or time without data would be cast to a toggle.
    return;
  } else if (Found->second->ValueKind == 106 && Extra != nullptr) {
    // The index arrives as 32 bits and is stored as the 16 bits a one-of value holds.
    UINT16 Index = static_cast<UINT16>(*static_cast<UINT32*>(Extra));
    Found->second->SetValueData(widgettest::IndexValue(Index), sizeof(UINT16));
  } else if (Extra != nullptr) {
    // Data that matched no kind above comes from a check box: a 32-bit number, kept as the one
    // byte of its value.
    UINT8* Value = static_cast<UINT8*>(PoolAllocZeroed(1));
    *Value = static_cast<UINT8>(*static_cast<UINT32*>(Extra));
    Found->second->SetValueData(Value, 1);
    Found->second->SetState(Found->second->GetState());
  } else {
    // A report without data is taken as one from a toggle, which is flipped from its current
    // position. The cast holds as long as no other control reaches this point with a null Extra.
    CToggleSwitch* Switch = static_cast<CToggleSwitch*>(Found->second);
    Switch->SetOn(!Switch->IsOn());
  }
}

// Holds the builders, the pixel probes and one routine for each family of controls; the two
// derived fixtures run the same routines on different screens. Builders therefore take positions
// in unscaled units, while the probes work from the views' actual positions and sizes in screen
// pixels.
class ValueGallery : public widgettest::ImageSetFixture {
 protected:
  void SetUp() override {
    ImageSetFixture::SetUp();
    Root->SetBackgroundColour(kPageColour);
    // The map is global and outlives the fixture, so entries from an earlier test must not be
    // found by this one.
    gOwned.clear();
  }
  void TearDown() override {
    // Emptied before the base class tears down, so that an event reported during that step would
    // find no control and Owner would return at once.
    gOwned.clear();
    ImageSetFixture::TearDown();
  }
  // Converts an unscaled length to screen pixels, for places where a test sets or compares pixels
  // itself instead of going through Scaled.
  INT32 Sx(INT32 V) const { return GuiScaleSigned(V, GuiScaleX); }
  INT32 Sy(INT32 V) const { return GuiScaleSigned(V, GuiScaleY); }
  // Turns Entries into a property list scaled for the current screen and keeps the list in Lists
  // as well. Each value is passed by address with its own size, so a 2- or 4-byte property takes
  // the low bytes, which come first on a little-endian machine.
  PROPERTY_ENTRY* Scaled(const std::vector<PROP>& Entries) {
    PROPERTY_ENTRY* List = nullptr;
    for (const PROP& P : Entries) {
      EXPECT_EQ(PropertyListAppendScaled(&List, P.Tag, P.Size, &P.Value), EFI_SUCCESS) << P.Tag;
    }
    Lists.push_back(List);
    return List;
  }
  template <typename T>
  T* Owned(T* Control, UINT64 Context) {
    // Context is the key by which Owner finds the control again. Controls of one test need
    // different numbers, since a repeated one would replace the earlier entry and its reports
    // would change the wrong control.
    Control->SetEventContext(Context);
    Control->SetEventCallback(Owner);
    Control->GetView()->SetFocusable(TRUE);
    App->RegisterFocusable(Control->GetView(), TRUE);
    gOwned[Context] = Control;
    return Control;
  }
  // Builds an enabled check box. Style is passed as property 398: the gallery uses 1 for the "On"
  // and "OFF" labels, 2 for a box whose first label reads "PWM", and 0 for one whose first label
  // is hidden. Value is the starting byte, 1 for on.
  CCheckBox* Check(INT32 X, INT32 Y, UINT32 Style, UINT8 Value, UINT64 Context) {
    CCheckBox* B = Owned(Make<CCheckBox>(nullptr), Context);
    B->SetProperties(Scaled({{kPropX, 4, static_cast<UINT64>(X)},
                             {kPropY, 4, static_cast<UINT64>(Y)},
                             {kPropWidth, 4, 100},
                             {kPropHeight, 4, 30},
                             {kPropTextColour, 4, 0xFFE0E0E0},
                             {314, 4, 0xFFFFFFFF},
                             {315, 4, 0xFF8A8A8A},
                             {316, 4, 0xFFFFFFFF},
                             {398, 4, Style},
                             {549, 2, 3120}, {550, 2, 3121}, {557, 2, 3122}, {558, 2, 3123},
                             {555, 2, 3124}, {556, 2, 3125}, {551, 2, 3126}, {552, 2, 3127}}));
    UINT8* Data = static_cast<UINT8*>(PoolAllocZeroed(1));
    *Data = Value;
    // Owner tests for no branch of its own for 107, so reports with data from this control end in
    // its one-byte branch.
    B->SetValueKind(107);
    B->SetValueData(Data, 1);
    B->SetState(kControlStateEnabled);
    return B;
  }
  // A toggle gets no value kind and no value data here. Its position is the On field, set before
  // the state, and Owner flips it when a report comes without data.
  CToggleSwitch* Toggle(INT32 X, INT32 Y, BOOLEAN On, UINT64 Context) {
    CToggleSwitch* S = Owned(Make<CToggleSwitch>(nullptr), Context);
    S->SetProperties(Scaled({{kPropX, 4, static_cast<UINT64>(X)}, {kPropY, 4, static_cast<UINT64>(Y)},
                             {kPropWidth, 4, 60}, {kPropHeight, 4, 30},
                             {kPropImageId0, 2, 3130}, {kPropImageId1, 2, 3131},
                             {kPropImageId3, 2, 3132}, {kPropImageId4, 2, 3133}}));
    S->On = On;
    S->SetState(kControlStateEnabled);
    return S;
  }
  // Not passed through Owned: a caption has no event callback here and is not registered for
  // focus.
  CStaticText* Caption(INT32 X, INT32 Y, const char16_t* Text) {
    CStaticText* T = Make<CStaticText>(nullptr);
    T->SetProperties(Scaled({{kPropX, 4, static_cast<UINT64>(X)}, {kPropY, 4, static_cast<UINT64>(Y)},
                             {kPropWidth, 4, 200}, {kPropHeight, 4, 24}, {kPropFontSize, 4, 14},
                             {kPropTextColour, 4, 0xFFB0C0D0}}));
    T->SetState(kControlStateEnabled);
    SetText(T, Text);
    return T;
  }
  // The lit half of a check box's track (left for on, right for off),
  // clear of its label.
  uint32_t TrackProbe(CCheckBox* B) {
    CView* V = B->GetView();
    // A tenth of the width from the left edge when on and from the right edge when off: x = 10 or
    // x = 90 for a width of 100. Since the side follows IsOn, a probe checks the value and the
    // drawn side together.
    INT32 X = B->IsOn() ? V->GetWidth() / 10 : V->GetWidth() * 9 / 10;
    return Fb(V->GetAbsX() + X, V->GetAbsY() + V->GetHeight() / 2);
  }
  // The switch's track between knob positions.
  uint32_t SwitchProbe(CToggleSwitch* S) {
    CView* V = S->GetView();
    return Fb(V->GetAbsX() + V->GetWidth() / 2, V->GetAbsY() + V->GetHeight() / 2);
  }
  // X counts from the control's left edge in screen pixels, so a caller must scale it first; the
  // height is the control's middle. The move comes before the press so that the pointer already
  // stands over the control when the button goes down.
  VOID Click(CControl* C, INT32 X) {
    CView* V = C->GetView();
    INT32 AbsX = V->GetAbsX() + X;
    INT32 AbsY = V->GetAbsY() + V->GetHeight() / 2;
    Dispatcher->OnPointerMove(AbsX, AbsY, 0);
    Dispatcher->OnLeftDown(AbsX, AbsY, 1);
    Dispatcher->OnLeftUp(AbsX, AbsY, 0);
  }
  // Builds an enabled selector whose value is Index, counted from 0, into the options of Holder.
  // Parent lets a selector sit inside another control's content view, and its X and Y then count
  // from there.
  CPopupSelector* Selector(CView* Parent, INT32 X, INT32 Y, QUESTION_DATA_OPTIONS* Holder, UINT16 Index,
                           UINT64 Context) {
    CPopupSelector* S = Owned(Make<CPopupSelector>(Parent), Context);
    S->SetProperties(Scaled({{kPropX, 4, static_cast<UINT64>(X)}, {kPropY, 4, static_cast<UINT64>(Y)},
                             {kPropWidth, 4, 220}, {kPropHeight, 4, 32}, {kPropFontSize, 4, 16},
                             {kPropTextColour, 4, 0xFFE0E0E0}, {314, 4, 0xFFFFFFFF}, {315, 4, 0xFF8A8A8A},
                             {kPropAlignMarginX, 4, 2},
                             {kPropDropButtonWidth, 4, 24}, {kPropDropButtonHeight, 4, 24},
                             {1000, 4, 0xFF5A7090}, {1001, 4, 0xFF9FCAFF}, {1005, 4, 0xFF243244}, {1006, 4, 0xFF2A3E58},
                             {1010, 4, 0xFFDDE6F0}, {1011, 4, 0xFF101820}, {1012, 4, 0xFFFFFFFF},
                             {1013, 4, 0xFF2C74C4}, {1019, 4, 0xFF2C74C4}}));
    // The drop button is a control of its own, so it needs its own images and its own state beside
    // those of the selector.
    S->GetButton()->SetProperties(Scaled({{kPropImageId0, 2, 3140}, {kPropImageId1, 2, 3141}, {kPropImageId3, 2, 3141}}));
    S->GetButton()->SetState(kControlStateEnabled);
    S->SetQuestionDataKind(kQuestionDataOptions);
    S->SetValueKind(106);
    S->SetQuestionData(Holder);
    S->SetValueData(widgettest::IndexValue(Index), sizeof(UINT16));
    S->SetState(kControlStateEnabled);
    return S;
  }
  // A pixel inside the open list, left of the rows' texts, in row Row.
  uint32_t ListProbe(CPopupSelector* S, INT32 Row) {
    // Reads the drawn screen, so the list has to be open and a frame drawn before the call. Three
    // pixels from the left edge keeps the probe off the row's text.
    CView* R = S->GetListBox()->GetRow(Row)->GetView();
    return Fb(R->GetAbsX() + 3, R->GetAbsY() + R->GetHeight() / 2);
  }
  // Becomes part of the screenshot names, so the runs on the two screens do not overwrite each
  // other's pictures.
  std::string Size() const { return std::to_string(Width) + "x" + std::to_string(Height); }

  VOID TwoStateControls();
  VOID Selectors();
  VOID EditBoxes();
  VOID DateAndTime();
  // Serves both the date and the time editor, which take the same properties and an EFI_TIME as
  // value; Kind, 108 or 109, tells which part of the record is meant. No fixed height is given, as
  // automatic height is switched on.
  template <typename T>
  T* DateLike(INT32 X, INT32 Y, UINT32 Kind, const EFI_TIME& Time, UINT64 Context) {
    T* E = Owned(Make<T>(nullptr), Context);
    E->SetProperties(Scaled({{kPropX, 4, static_cast<UINT64>(X)}, {kPropY, 4, static_cast<UINT64>(Y)},
                             {kPropWidth, 4, 200}, {kPropAutoHeight, 1, 1}, {kPropFontSize, 4, 18},
                             {kPropTextColour, 4, 0xFFE0E0E0}, {314, 4, 0xFFFFE080},
                             {527, 4, static_cast<UINT64>(Sx(60))}, {528, 4, static_cast<UINT64>(Sy(30))},
                             {344, 4, 4}, {345, 4, 4},
                             {582, 2, 3150}, {584, 2, 3151}, {585, 2, 3151},
                             {586, 2, 3152}, {588, 2, 3153}, {589, 2, 3153},
                             {590, 2, 3154}, {592, 2, 3155}, {593, 2, 3155},
                             {594, 2, 3156}, {596, 2, 3157}, {597, 2, 3157}}));
    E->SetValueKind(Kind);
    // The value is a pool copy, because Time belongs to the caller and may be a local variable.
    auto* Record = static_cast<EFI_TIME*>(PoolAllocZeroed(sizeof(EFI_TIME)));
    *Record = Time;
    E->SetValueData(Record, sizeof(EFI_TIME));
    E->SetState(kControlStateEnabled);
    return E;
  }
  // Leaves the value kind, the question data, the value and the state to the caller, as a number
  // box and a password box need different ones.
  CEditBox* Edit(INT32 X, INT32 Y, UINT64 Context) {
    CEditBox* E = Owned(Make<CEditBox>(nullptr), Context);
    E->SetProperties(Scaled({{kPropX, 4, static_cast<UINT64>(X)}, {kPropY, 4, static_cast<UINT64>(Y)},
                             {kPropWidth, 4, 200}, {kPropHeight, 4, 32}, {kPropFontSize, 4, 18},
                             {kPropTextColour, 4, 0xFFE0E0E0}, {314, 4, 0xFFFFFFFF}, {336, 4, 0xFF2C74C4},
                             {kPropAlignMarginX, 4, 6}, {1000, 4, 0xFF5A7090}, {1001, 4, 0xFF9FCAFF}}));
    return E;
  }
};

// Takes both editors closed, then changes and commits the date, then opens the time, steps it and
// closes it again, with a screenshot at each stage.
VOID ValueGallery::DateAndTime() {
  Caption(40, 20, u"Date and time");
  // The moment lies on two edges: 2024 is a leap year, so stepping from 31 January to February
  // must bring the day down to 29, and stepping hour 23 must wrap to 0.
  EFI_TIME When = {};
  When.Year = 2024;
  When.Month = 1;
  When.Day = 31;
  When.Hour = 23;
  When.Minute = 59;
  When.Second = 30;
  CDateEdit* Day = DateLike<CDateEdit>(40, 50, 108, When, 41);
  CTimeEdit* Clock = DateLike<CTimeEdit>(300, 50, 109, When, 42);
  FlushUpdateQueue();
  Frame();
  Screenshot("date_time_closed_" + Size());
  EXPECT_EQ(std::u16string(Day->GetValueLabel()->GetText()), u"01/31/2024");
  EXPECT_EQ(std::u16string(Clock->GetValueLabel()->GetText()), u"23:59:30");
  EXPECT_FALSE(Day->GetPanel()->GetVisible());
  // Open the date, step the month up: 31 January becomes 29 February.
  App->SetFocus(Day->GetView());
  // Action 9 opens the editor here; sent again further down, it commits the change and closes it.
  Focus->OnKeyAction(9);
  // Key 2 moves on to the month and key 3 steps it up.
  Day->OnKey(2);
  Day->OnKey(3);
  Frame();
  // Stops here if the editor did not open, since the checks below look at the parts of its open
  // panel.
  ASSERT_TRUE(Day->IsEditing());
  // Fields are not numbered in display order: field 0 is the day and field 1 the month, although
  // the label shows the month first.
  EXPECT_EQ(Day->GetField(1), 2);
  EXPECT_EQ(Day->GetField(0), 29);
  CView* Up = Day->GetStepUp(1)->GetView();
  EXPECT_GT(Up->GetWidth(), 0);
  // Four pixels in from the left edge at half height, compared with a tolerance because the face
  // is drawn artwork.
  EXPECT_TRUE(rendertest::Near(Fb(Up->GetAbsX() + 4, Up->GetAbsY() + Up->GetHeight() / 2), 0x34475F, 24))
      << "the step-up face";
  CView* Set = Day->GetSetButton()->GetView();
  EXPECT_TRUE(rendertest::Near(Fb(Set->GetAbsX() + 4, Set->GetAbsY() + Set->GetHeight() / 2), 0x2E6B3C, 24))
      << "the Set face";
  EXPECT_GT(Day->GetFieldLabel(0)->GetView()->GetAbsY(), Up->GetAbsY()) << "the fields below their step-up buttons";
  Screenshot("date_open_" + Size());
  Focus->OnKeyAction(9);
  EXPECT_FALSE(Day->IsEditing());
  // Fetched after the commit, because Owner has put a new record in place by then; a pointer taken
  // earlier would be the old one.
  const EFI_TIME* Written = static_cast<const EFI_TIME*>(Day->ValueData);
  EXPECT_EQ(Written->Month, 2);
  EXPECT_EQ(Written->Day, 29);
  EXPECT_EQ(std::u16string(Day->GetValueLabel()->GetText()), u"02/29/2024") << "the owner stored the date";
  // The time opens with the pointer-free keys too and closes with Esc.
  App->SetFocus(Clock->GetView());
  Focus->OnKeyAction(9);
  // In the time editor field 0 is the hour, so the step key works at once without moving to
  // another field first.
  Clock->OnKey(3);
  Frame();
  EXPECT_EQ(Clock->GetField(0), 0) << "23 h up";
  Screenshot("time_open_" + Size());
  Clock->OnKey(13);
  Frame();
  EXPECT_FALSE(Clock->GetPanel()->GetVisible());
  Screenshot("date_time_driven_" + Size());
}

// Commits a typed number and shows that a password is drawn as stars. The two boxes stand side by
// side so that one frame holds a focused box and an unfocused one.
VOID ValueGallery::EditBoxes() {
  Caption(40, 20, u"Edit boxes");
  CEditBox* Number = Edit(40, 50, 31);
  auto* H = static_cast<QUESTION_DATA_NUMERIC8*>(PoolAllocZeroed(sizeof(QUESTION_DATA_NUMERIC8)));
  *H = {kQuestionDataUnsigned8, 10, 200, 5, 16};
  // The kind is taken from the holder itself, so the control and its question data cannot
  // disagree.
  Number->SetQuestionDataKind(H->Kind);
  Number->SetQuestionData(H);
  Number->SetValueKind(101);
  UINT8* Value = static_cast<UINT8*>(PoolAllocZeroed(1));
  *Value = 50;
  Number->SetValueData(Value, 1);
  Number->SetState(kControlStateEnabled);
  CEditBox* Secret = Edit(300, 50, 32);
  auto* L = static_cast<QUESTION_DATA_LENGTH*>(PoolAllocZeroed(sizeof(QUESTION_DATA_LENGTH)));
  *L = {kQuestionDataLength, 0, 12};
  Secret->SetQuestionDataKind(kQuestionDataLength);
  Secret->SetQuestionData(L);
  Secret->SetValueKind(114);
  UINTN Bytes = 0;
  // Text fills in Bytes, so it must finish before SetValueData uses it. Within a single call the
  // order in which arguments are evaluated would not be fixed.
  VOID* Password = Text(u"hunter2", &Bytes);
  Secret->SetValueData(Password, Bytes);
  Secret->SetState(kControlStateEnabled);
  FlushUpdateQueue();
  Frame();
  Screenshot("edit_boxes_" + Size());
  EXPECT_EQ(std::u16string(Number->GetLabel()->GetText()), u"50");
  // Seven stars for the seven characters of the value.
  EXPECT_EQ(std::u16string(Secret->GetLabel()->GetText()), u"*******") << "never the password";
  // Focus the number and type 123: the step aligns it to 120.
  App->SetFocus(Number->GetView());
  // One press for each of the two characters of "50", so that 123 replaces the old number instead
  // of joining it.
  for (int I = 0; I < 2; I++) Number->OnKey(12);
  for (char16_t C : std::u16string(u"123")) {
    // The typed character travels in the application's key record and not in the action, so the
    // record is filled before each call. A zero scan code marks the key as a character in UEFI's
    // key data.
    App->KeyRecord.ScanCode = 0;
    App->KeyRecord.UnicodeChar = C;
    Focus->OnKeyAction(15);
  }
  Frame();
  Screenshot("edit_box_typing_" + Size());
  CView* V = Number->GetView();
  uint32_t Focused = Fb(V->GetAbsX() + V->GetWidth() - 4, V->GetAbsY() + V->GetHeight() / 2);
  // Compares channels instead of an exact colour: the low byte is blue and bits 16 to 23 are red.
  // For 0x2C74C4 that is 196 against 44 + 60.
  EXPECT_GT(Focused & 0xFF, ((Focused >> 16) & 0xFF) + 60) << "the focused background is blue";
  uint32_t Other = Fb(Secret->GetView()->GetAbsX() + Secret->GetView()->GetWidth() - 4,
                      Secret->GetView()->GetAbsY() + Secret->GetView()->GetHeight() / 2);
  EXPECT_LT(Other & 0xFF, (Focused & 0xFF) - 60) << "the other box is not";
  // Clears the last typed "3", so that the commit does not run with a character still in the
  // record.
  App->KeyRecord.UnicodeChar = 0;
  Focus->OnKeyAction(9);
  Frame();
  // With steps of 5, 123 lies between 120 and 125 and is brought down to 120.
  EXPECT_EQ(std::u16string(Number->GetLabel()->GetText()), u"120");
  Screenshot("edit_box_committed_" + Size());
}

// Covers a plain closed selector, two whose option texts carry codes, one opened by keys and one
// near the bottom edge opened by the pointer. The closed ones are checked first, because the
// driven part changes values.
VOID ValueGallery::Selectors() {
  Caption(40, 20, u"Popup selectors");
  // A page near the screen's bottom edge holds a row with the last selector.
  CControl* Page = Make<CControl>(nullptr);
  // Without insets the content views start at their controls' edges, so the positions given below
  // count from the edge of the page and the row.
  Page->ContentInsetX = Page->ContentInsetY = 0;
  Page->GetView()->SetWidth(Width);
  Page->GetView()->SetHeight(Height);
  // The size was set on the view directly, so the control is told of it by these two calls.
  Page->OnWidthChanged();
  Page->OnHeightChanged();
  CControl* Row = Make<CControl>(Page->GetContentView());
  Row->ContentInsetX = Row->ContentInsetY = 0;
  // The row starts 60 units above the bottom edge. The selector inside it starts at 4 and is 32
  // tall, which leaves 24 units below it, so its list is expected to open upward.
  Row->GetView()->SetY(Height - Sy(60));
  Row->GetView()->SetWidth(Sx(400));
  Row->GetView()->SetHeight(Sy(40));
  // The page lets a list reach out of its rows.
  Page->GetContentView()->SetClipChildren(FALSE);
  // Needed on the row as well: it is 40 units tall, and clipping would cut a list that reaches
  // above it.
  Row->GetContentView()->SetClipChildren(FALSE);
  CPopupSelector* Closed = Selector(nullptr, 40, 50, widgettest::MakeOptions({u"Disabled", u"Enabled", u"Auto"}), 1, 21);
  CPopupSelector* Open = Selector(nullptr, 300, 50, widgettest::NumberedOptions(6), 2, 22);
  CPopupSelector* Message =
      Selector(nullptr, 560, 50, widgettest::MakeOptions({u"Off", u"On", u"[:B 0E R    ]Fan not found!"}), 0, 23);
  CPopupSelector* Coded =
      Selector(nullptr, 40, 110, widgettest::MakeOptions({u"Normal", u"[:C 05 FF1A1A1A FFF2B700 Turbo"}), 1, 24);
  CPopupSelector* Low = Selector(Row->GetContentView(), 40, 4, widgettest::NumberedOptions(4), 0, 25);
  FlushUpdateQueue();
  Frame();
  Screenshot("selectors_closed_" + Size());
  EXPECT_EQ(std::u16string(Closed->GetLabel()->GetText()), u"Enabled");
  EXPECT_FALSE(Closed->GetListBox()->GetView()->GetVisible());
  // The chosen option is "Off" at index 0, yet the label shows the text of the third option
  // without its bracketed part. The message takes the place of the choice, and the drop button is
  // hidden.
  EXPECT_TRUE(Message->IsStyled());
  EXPECT_EQ(std::u16string(Message->GetLabel()->GetText()), u"Fan not found!");
  EXPECT_FALSE(Message->GetButton()->GetView()->GetVisible());
  CView* Drop = Closed->GetButton()->GetView();
  EXPECT_EQ(Drop->GetWidth(), Sx(24));
  EXPECT_TRUE(rendertest::Near(Fb(Drop->GetAbsX() + Drop->GetWidth() / 5, Drop->GetAbsY() + Drop->GetHeight() / 2), 0x34475F, 24))
      << "the drop button's face";
  CView* CodedLabel = Coded->GetLabel()->GetView();
  // The code in the option text gives two colours: the first, FF1A1A1A, is the label's text colour
  // and the second, FFF2B700, the fill probed next.
  EXPECT_EQ(CodedLabel->GetForegroundColour(), 0xFF1A1A1Au);
  EXPECT_TRUE(rendertest::Near(Fb(Coded->GetView()->GetAbsX() + Coded->GetView()->GetWidth() - Sx(40),
                                  Coded->GetView()->GetAbsY() + Coded->GetView()->GetHeight() / 2),
                               0xF2B700, 24))
      << "the code's background fills the selector";

  // Open with the keys: the selected row carries the highlight.
  App->SetFocus(Open->GetView());
  Focus->OnKeyAction(9);
  Frame();
  // Stops here if the list stayed closed, since the following checks read its rows.
  ASSERT_TRUE(Open->IsOpen());
  CView* List = Open->GetListBox()->GetView();
  EXPECT_GT(List->GetAbsY(), Open->GetView()->GetAbsY()) << "below";
  // The list opens on the row of the current value, index 2, and not on the first row.
  EXPECT_EQ(Open->GetListBox()->GetFocusedRow(), 2);
  EXPECT_TRUE(rendertest::Near(ListProbe(Open, 2), 0x2C74C4, 16)) << "the focused row";
  // The row next to it must lack the highlight, or the probe before would prove no more than the
  // list's own background.
  EXPECT_FALSE(rendertest::Near(ListProbe(Open, 1), 0x2C74C4, 16));
  Screenshot("selector_open_" + Size());
  // Action 4 moves the focus from row 2 to row 3, and action 9 chooses it. The texts are numbered
  // from 0, so row 3 reads "Option 3".
  Focus->OnKeyAction(4);
  Focus->OnKeyAction(9);
  EXPECT_FALSE(Open->IsOpen());
  EXPECT_EQ(std::u16string(Open->GetLabel()->GetText()), u"Option 3") << "the owner stored the choice";

  // Open with the pointer near the bottom: the list opens above.
  Click(Low, Sx(40));
  Frame();
  ASSERT_TRUE(Low->IsOpen());
  CView* Up = Low->GetListBox()->GetView();
  // The lower edge of the list must lie above the selector's top, and the next check keeps its
  // upper edge on the screen.
  EXPECT_LT(Up->GetAbsY() + Up->GetHeight(), Low->GetView()->GetAbsY()) << "above the selector";
  EXPECT_GE(Up->GetAbsY(), 0);
  Screenshot("selector_open_upward_" + Size());
  // A click on a row chooses it.
  CView* Third = Low->GetListBox()->GetRow(3)->GetView();
  Dispatcher->OnPointerMove(Third->GetAbsX() + Sx(20), Third->GetAbsY() + Third->GetHeight() / 2, 0);
  Dispatcher->OnLeftDown(Third->GetAbsX() + Sx(20), Third->GetAbsY() + Third->GetHeight() / 2, 1);
  Dispatcher->OnLeftUp(Third->GetAbsX() + Sx(20), Third->GetAbsY() + Third->GetHeight() / 2, 0);
  EXPECT_FALSE(Low->IsOpen());
  EXPECT_EQ(std::u16string(Low->GetLabel()->GetText()), u"Option 3");
  Frame();
  Screenshot("selectors_driven_" + Size());
}

// Puts the states side by side in one frame, checks each by colour or label, then drives some of
// them and checks the new picture. The boxes with contexts 1 to 7 and the switches with 11 to 15
// are told apart by Owner through those numbers.
VOID ValueGallery::TwoStateControls() {
  Caption(40, 20, u"Check boxes");
  CCheckBox* On = Check(40, 50, 1, 1, 1);
  CCheckBox* Off = Check(160, 50, 1, 0, 2);
  CCheckBox* Focused = Check(280, 50, 1, 1, 3);
  CCheckBox* Hovered = Check(400, 50, 1, 0, 4);
  CCheckBox* Disabled = Check(520, 50, 1, 1, 5);
  CCheckBox* Pwm = Check(640, 50, 2, 0, 6);
  CCheckBox* Plain = Check(760, 50, 0, 1, 7);
  // Check has already enabled the box; changing the state afterwards leaves its value at 1, so it
  // shows as on and disabled.
  Disabled->SetState(kControlStateDisabled);
  Caption(40, 100, u"Toggle switches");
  CToggleSwitch* SOff = Toggle(40, 130, FALSE, 11);
  CToggleSwitch* SOn = Toggle(120, 130, TRUE, 12);
  CToggleSwitch* SFocused = Toggle(200, 130, TRUE, 13);
  CToggleSwitch* SHovered = Toggle(280, 130, FALSE, 14);
  CToggleSwitch* SDisabled = Toggle(360, 130, TRUE, 15);
  SDisabled->SetState(kControlStateDisabled);
  FlushUpdateQueue();
  App->SetFocus(Focused->GetView());
  // The application's focus is on the check box, so the switch's focus handler is called directly.
  // That way both show their focused look in the same screenshot.
  SFocused->OnSetFocus();
  Dispatcher->OnPointerMove(Hovered->GetView()->GetAbsX() + 4, Hovered->GetView()->GetAbsY() + 4, 0);
  // Called directly for the same reason: the one pointer already stands over a check box.
  SHovered->OnPointerEnter(1, 1, 0, SHovered->GetView());
  Frame();
  Screenshot("two_state_" + Size());

  EXPECT_EQ(On->GetView()->GetWidth(), Sx(100));
  EXPECT_EQ(On->GetTrackView()->GetHeight(), Sy(30));
  EXPECT_TRUE(rendertest::Near(TrackProbe(On), kTrackOn, 16));
  EXPECT_TRUE(rendertest::Near(TrackProbe(Off), kTrackOff, 16));
  EXPECT_TRUE(rendertest::Near(TrackProbe(Focused), kTrackOnFocused, 16));
  EXPECT_TRUE(Hovered->Hovered == 1) << "the pointer is over it";
  // Hovering leaves the track colour of an off box as it is.
  EXPECT_TRUE(rendertest::Near(TrackProbe(Hovered), kTrackOff, 16));
  EXPECT_TRUE(rendertest::Near(TrackProbe(Disabled), kTrackOnDisabled, 16));
  EXPECT_EQ(std::u16string(Pwm->GetFirstLabel()->GetText()), u"PWM");
  EXPECT_FALSE(Plain->GetFirstLabel()->GetView()->GetVisible());
  // The label "On" stands in the left half, "OFF" in the right.
  CView* OnLabel = On->GetFirstLabel()->GetView();
  // Compares the middle of the label with the middle of the box, so the label's own width does not
  // matter.
  EXPECT_LT(OnLabel->GetAbsX() + OnLabel->GetWidth() / 2, On->GetView()->GetAbsX() + On->GetView()->GetWidth() / 2);
  EXPECT_TRUE(rendertest::Near(SwitchProbe(SOff), kSwitchOff, 16));
  EXPECT_TRUE(rendertest::Near(SwitchProbe(SOn), kSwitchOn, 16));
  EXPECT_EQ(SFocused->GetOverlayView()->GetBackgroundImageEnabled(), TRUE) << "the focus overlay";

  // Driven: Enter on the focused box asks for off, the owner stores it.
  Focus->OnKeyAction(9);
  EXPECT_FALSE(Focused->IsOn());
  // A click on the left half of an off box turns it on; on the right half
  // of the same box (now on) turns it off again; the other halves do nothing.
  Click(Off, Off->GetView()->GetWidth() / 4);
  EXPECT_TRUE(Off->IsOn());
  // A second click on the same half leaves the box on: a click asks for the state of the half it
  // hits and does not flip the current one.
  Click(Off, Off->GetView()->GetWidth() / 4);
  EXPECT_TRUE(Off->IsOn());
  Click(Pwm, Pwm->GetView()->GetWidth() / 4);
  EXPECT_TRUE(Pwm->IsOn());
  // A toggle has no halves, so a click in its middle flips it.
  Click(SOff, SOff->GetView()->GetWidth() / 2);
  EXPECT_TRUE(SOff->IsOn());
  // Three quarters across is the half for off, which would switch an enabled box off.
  Click(Disabled, Disabled->GetView()->GetWidth() * 3 / 4);
  EXPECT_TRUE(Disabled->IsOn()) << "disabled";
  // Moves the pointer into the corner, away from the controls, so that no hover look affects the
  // probes and the last screenshot.
  Dispatcher->OnPointerMove(Width - 2, Height - 2, 0);
  Frame();
  Screenshot("two_state_driven_" + Size());
  EXPECT_TRUE(rendertest::Near(TrackProbe(Off), kTrackOn, 16));
  EXPECT_TRUE(rendertest::Near(SwitchProbe(SOff), kSwitchOn, 16));
}

// Keeps the base fixture's screen mode, which the check-box test below asserts to be 1024 pixels
// wide.
class ValueGallery1024 : public ValueGallery {};

TEST_F(ValueGallery1024, DateAndTimeEditorsClosedAndOpen) {
  DateAndTime();
}

TEST_F(ValueGallery1024, EditBoxesTypedAndCommitted) {
  EditBoxes();
}

TEST_F(ValueGallery1024, PopupSelectorsClosedAndOpen) {
  Selectors();
}

class ValueGallery1920 : public ValueGallery {
 protected:
  // Replaces the base fixture's screen mode; the check-box test below asserts that mode 3 is 1920
  // pixels wide. The routines stay the same, so their expectations must hold at both scales.
  UINT32 ScreenMode() const override { return 3; }
};

TEST_F(ValueGallery1024, CheckBoxesAndToggleSwitches) {
  // Stops before anything is drawn if the screen has another size, since the screenshot names are
  // built from it.
  ASSERT_EQ(Width, 1024);
  TwoStateControls();
}

TEST_F(ValueGallery1920, DateAndTimeEditorsClosedAndOpenScaled) {
  DateAndTime();
}

TEST_F(ValueGallery1920, EditBoxesTypedAndCommittedScaled) {
  EditBoxes();
}

TEST_F(ValueGallery1920, PopupSelectorsClosedAndOpenScaled) {
  Selectors();
}

TEST_F(ValueGallery1920, CheckBoxesAndToggleSwitchesScaled) {
  ASSERT_EQ(Width, 1920);
  TwoStateControls();
}

}  // namespace
