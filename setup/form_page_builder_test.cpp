// The form page builder over the reference board's forms: the widget and
// style key of every row kind (texts, subtitles, the date, one-ofs, the
// string, the check box, numerics, REFs with their arrow, actions, the
// ":--:" separator, a password), the back row only below a tab's page with
// the path of the titles, a grayed and a suppressed question, a value
// edited through the node event handler landing in the current values,
// an ordered list as one selector row per position whose choices swap,
// the PCIe page built anew on every opening, a page that no longer exists,
// the page timer of the form area reading refreshed values again and
// holding the live readouts for one pass after a value edit, and a
// screenshot of a built page.
#include "setup/form_page_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/platform_variable_guids.h"
#include "engine/forms/question_value.h"
#include "engine/forms/variable_slice.h"
#include "gui/widgets/page_container.h"
#include "setup/question_list_rows.h"
#include "setup/question_rows.h"
#include "setup/setup_node_values.h"
#include "gui/runtime/view/view.h"
#include "setup/form_help_line.h"
#include "setup/setup_widget_event.h"
#include "setup/testing/form_area_fixture.h"

namespace {

using formareatest::FormAreaTest;
using formareatest::NodeText;

class FormPageBuilder : public FormAreaTest {};

SETUP_NODE* PageOfForm(UINT16 FormId) { return FindPageNodeByIndex(FormId); }

TEST_F(FormPageBuilder, EachRowKindGetsItsWidgetAndStyleKeys) {
  struct Case {
    UINT16 Form;
    const char16_t* Prompt;
    UINT32 RowElement, PromptKind, PromptElement, ValueKind, ValueElement;  // value 0: no value node
  } Cases[] = {
      {10003, u"System Information", 0x10020, kKindStaticText, 0x10005, 0, 0},            // a subtitle
      {10003, u"UEFI Version", 0x10020, kKindStaticText, 0x10006, kKindStaticText, 0x10007},  // a text
      {10003, u"System Date", 0x10021, kKindStaticText, 0x10001, kKindDateEdit, 0x1000F},
      {10003, u"System Language", 0x10000, kKindStaticText, 0x1000B, kKindPopupSelector, 0x1000A},
      {10003, u"Asset Tag", 0x10000, kKindStaticText, 0x10001, kKindEditBox, 0x10012},    // a string
      {10003, u"Help Panel", 0x10000, kKindStaticText, 0x10009, kKindCheckBox, 0x10004},
      {10009, u"CPU Configuration", 0x10022, kKindButton, 0x10002, 0, 0},                  // a REF
      {10601, u"Active Cores", 0x10000, kKindStaticText, 0x10001, kKindEditBox, 0x10012},  // a numeric
      {10017, u"Save Changes and Exit", 0x10000, kKindButton, 0x10002, kKindStaticText, 0x10002},  // an action
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Prompt, C.Prompt + std::char_traits<char16_t>::length(C.Prompt)));
    OnTabSelected(FindTabByForm(TopLevelFormOf(PageIdOf(C.Form)))->Item);
    ASSERT_NE(GoToForm(PageIdOf(C.Form)), nullptr);
    SETUP_NODE* Row = RowByPrompt(PageOfForm(C.Form), C.Prompt);
    ASSERT_NE(Row, nullptr);
    EXPECT_EQ(Row->Kind, kKindItemRow);
    EXPECT_EQ(Row->ElementId, C.RowElement);
    EXPECT_EQ(Row->Item->Callback, &ShowQuestionHelp);
    SETUP_NODE* Prompt = ChildOfKind(Row, kItemPrompt);
    EXPECT_EQ(Prompt->Kind, C.PromptKind);
    EXPECT_EQ(Prompt->ElementId, C.PromptElement);
    EXPECT_EQ(Prompt->HasCallback, C.PromptKind == kKindButton ? 1 : 0);
    SETUP_NODE* Value = ChildOfKind(Row, kItemValue);
    if (C.ValueKind == 0) {
      EXPECT_EQ(Value, nullptr);
    } else {
      ASSERT_NE(Value, nullptr);
      EXPECT_EQ(Value->Kind, C.ValueKind);
      EXPECT_EQ(Value->ElementId, C.ValueElement);
      EXPECT_NE(SetupNodeControl(Value), nullptr) << "the value widget is made";
    }
    // Only a REF has the arrow, and it comes first.
    BOOLEAN Ref = C.RowElement == 0x10022;
    EXPECT_EQ(Row->FirstChild->ElementId == kElementRefArrow, Ref);
  }
}

TEST_F(FormPageBuilder, SeparatorTextAndPasswordRowsHoldNoValue) {
  SETUP_NODE* Main = PageOfForm(10003);
  ASSERT_NE(Main, nullptr);
  SETUP_NODE* Separator = nullptr;
  for (SETUP_NODE* Row : Rows(Main)) {
    SETUP_NODE* Prompt = ChildOfKind(Row, kItemPrompt);
    if (Prompt != nullptr && Prompt->Kind == kKindSeparator) Separator = Row;
  }
  ASSERT_NE(Separator, nullptr) << "the \":--:\" text is a separator line";
  EXPECT_EQ(ChildOfKind(Separator, kItemPrompt)->ElementId, kElementSeparatorLine);
  EXPECT_EQ(ChildOfKind(Separator, kItemPrompt)->ValueFormat, 0u);
  EXPECT_EQ(ChildOfKind(Separator, kItemValue), nullptr);

  // A password (the board's published forms have none): a button prompt
  // and no value node; so is an action, which keeps its value text.
  struct Case {
    ControlType Type;
    UINT32 PromptKind;
    BOOLEAN Value;
  } Cases[] = {{ControlType::Password, kKindButton, FALSE},
               {ControlType::Action, kKindButton, TRUE},
               {ControlType::Numeric, kKindStaticText, TRUE}};
  for (const Case& C : Cases) {
    CONTROL_RECORD Control = {};
    Control.Type = static_cast<UINT16>(C.Type);
    Control.HiiHandle = 0x1234;
    SETUP_NODE List = {};
    SETUP_NODE* Row = BuildFormQuestionRow(&List, &Control, 10003);
    ASSERT_NE(Row, nullptr);
    EXPECT_EQ(ChildOfKind(Row, kItemPrompt)->Kind, C.PromptKind);
    EXPECT_EQ(ChildOfKind(Row, kItemValue) != nullptr, C.Value) << static_cast<int>(C.Type);
    FreeFormNodeTree(Row);
  }
}

TEST_F(FormPageBuilder, OnlyPagesBelowATabHaveABackRowWithThePathOfTitles) {
  SETUP_NODE* Advanced = PageOfForm(10009);
  ASSERT_NE(Advanced, nullptr);
  EXPECT_NE(Rows(Advanced).front()->ElementId, kElementBackRow) << "the tab's own page has none";
  OnTabSelected(FindTabByForm(10009)->Item);
  SETUP_NODE* Cpu = GoToForm(PageIdOf(10601));
  ASSERT_NE(Cpu, nullptr);
  SETUP_NODE* Back = Rows(Cpu).front();
  ASSERT_EQ(Back->ElementId, kElementBackRow);
  EXPECT_EQ(Back->Item->Origin, kItemOriginLayoutRow) << "the back row holds no question";
  SETUP_NODE* Button = SetupNodeFindById(Back, kElementBackButton);
  ASSERT_NE(Button, nullptr);
  EXPECT_EQ(NodeText(Button), u"Advanced\\CPU Configuration");
  // Every page of the board: a back row exactly when the parent is not the
  // root page.
  for (SETUP_NODE* Page = FormPagesContainer()->FirstChild; Page != nullptr; Page = Page->Next) {
    PAGE_RECORD* Record = FormPageRecord(Page);
    ASSERT_NE(Record, nullptr);
    BOOLEAN BackRow = !Rows(Page).empty() && Rows(Page).front()->ElementId == kElementBackRow;
    EXPECT_EQ(BackRow, Record->ParentPageId != 0 && Record->ParentPageId != gFormRootPageId) << Record->FormId;
  }
}

TEST_F(FormPageBuilder, GrayedAndSuppressedQuestionsFollowTheirConditions) {
  OnTabSelected(FindTabByForm(10016)->Item);
  SETUP_NODE* Csm = GoToForm(PageIdOf(10701));
  ASSERT_NE(Csm, nullptr);
  SETUP_NODE* Grayed = RowByPrompt(Csm, u"CSM State");
  ASSERT_NE(Grayed, nullptr);
  EXPECT_EQ(Grayed->Item->ConditionClass, kItemClassGrayed);
  EXPECT_FALSE(SetupNodeView(ChildOfKind(Grayed, kItemValue))->GetEnabled()) << "grayed: shown but disabled";

  // Boot Failure Guard set to Disabled through its popup selector's commit
  // hides the guard count; Enabled shows it again.
  SETUP_NODE* Boot = GoToForm(PageIdOf(10016));
  ASSERT_NE(Boot, nullptr);
  SETUP_NODE* Guard = ChildOfKind(RowByPrompt(Boot, u"Boot Failure Guard"), kItemValue);
  SETUP_NODE* Count = RowByPrompt(Boot, u"Boot Failure Guard Count");
  ASSERT_NE(Guard, nullptr);
  ASSERT_NE(Count, nullptr);
  EXPECT_EQ(Count->Item->ConditionClass, kItemClassNormal);
  CONTROL_RECORD* GuardControl = static_cast<CONTROL_RECORD*>(Guard->Item->Data);
  for (UINT32 Option : {0u, 1u}) {
    CONTROL_EVENT Commit = {9};
    SetupWidgetEvent(reinterpret_cast<UINT64>(Guard->Item), &Commit, &Option);
    UINT8 Stored = 0xEE;
    ASSERT_EQ(ReadVariableSlice(GuardControl->VariableIndex, 4, 1, &Stored, FALSE), EFI_SUCCESS);
    EXPECT_EQ(Stored, Option) << "the current value holds the choice";
    EXPECT_EQ(Count->Item->ConditionClass, Option == 0 ? kItemClassHidden : kItemClassNormal);
    EXPECT_EQ(SetupNodeView(Count)->GetVisible(), Option != 0);
  }
  std::vector<uint8_t> Nvram;
  ASSERT_TRUE(Platform->GetVariable(u"Setup", EFI_GUID{0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}},
                                    &Nvram));
  ASSERT_GT(Nvram.size(), 4u);
  EXPECT_EQ(Nvram[4], 1) << "NVRAM is written only by a save";
}

TEST_F(FormPageBuilder, ThePcieFormIsBuiltAnewOnEveryOpening) {
  OnTabSelected(FindTabByForm(10009)->Item);
  SETUP_NODE* First = GoToForm(PageIdOf(kFormPcie));
  ASSERT_NE(First, nullptr);
  SETUP_NODE* Second = GoToForm(PageIdOf(kFormPcie));
  ASSERT_NE(Second, nullptr);
  EXPECT_NE(First, Second);
  EXPECT_EQ(FindFormPageNode(PageIdOf(kFormPcie)), Second) << "the first node is no longer found";
  EXPECT_FALSE(SetupNodeView(First)->GetVisible());
  // Many openings keep the stale list bounded: the old nodes go.
  for (int Opening = 0; Opening < 20; Opening++) ASSERT_NE(GoToForm(PageIdOf(kFormPcie)), nullptr);
  UINTN Nodes = 0;
  for (SETUP_NODE* Page = FormPagesContainer()->FirstChild; Page != nullptr; Page = Page->Next) {
    Nodes += FormPageFormId(Page) == kFormPcie ? 1 : 0;
  }
  EXPECT_LE(Nodes, 9u);
}

TEST_F(FormPageBuilder, APageThatDoesNotExistLeavesTheCurrentPage) {
  OnTabSelected(FindTabByForm(10009)->Item);
  SETUP_NODE* Advanced = gCurrentFormPage;
  ASSERT_NE(Advanced, nullptr);
  for (UINT16 Missing : {UINT16{0}, UINT16{1}, UINT16{500}, UINT16{0xFFFF}}) {
    EXPECT_EQ(GoToForm(Missing), nullptr) << Missing;
    EXPECT_EQ(gCurrentFormPage, Advanced);
    EXPECT_TRUE(SetupNodeView(Advanced)->GetVisible());
  }
}

TEST_F(FormPageBuilder, RefreshCountsOfTheMonitorReadings) {
  SETUP_NODE* Monitor = PageOfForm(kFormHwMonitor);
  ASSERT_NE(Monitor, nullptr);
  UINTN Refreshed = 0;
  for (SETUP_NODE* Row : Rows(Monitor)) {
    SETUP_NODE* Value = ChildOfKind(Row, kItemValue);
    if (Value == nullptr) continue;
    CONTROL_RECORD* Control = static_cast<CONTROL_RECORD*>(Value->Item->Data);
    UINT8 Byte = static_cast<UINT8>((Control->Flags & CONTROL_FLAG_REFRESH_MASK) >> CONTROL_FLAG_REFRESH_SHIFT);
    if (Byte != 0) {
      Refreshed++;
      EXPECT_EQ(Value->Item->RefreshCountdown, Byte / 10);
    }
  }
  EXPECT_GT(Refreshed, 0u) << "the readings refresh every second";
}

// The form area's page timer: a question whose countdown runs out reads
// its stored value again; after a numeric commit the next pass takes the
// refresh as an edit's and leaves the live readouts alone, the pass after
// it refreshes them again.
TEST_F(FormPageBuilder, ThePageTimerReadsValuesAgainAndHoldsReadoutsAfterAnEdit) {
  UseFakePointer();
  OnTabSelected(FindTabByForm(10009)->Item);
  ASSERT_NE(GoToForm(PageIdOf(10601)), nullptr);
  Settle();
  SETUP_NODE* Row = RowByPrompt(gCurrentFormPage, u"Active Cores");
  ASSERT_NE(Row, nullptr);
  SETUP_NODE* Value = ChildOfKind(Row, kItemValue);
  ASSERT_NE(Value, nullptr);
  CONTROL_RECORD* Control = SetupItemControl(Value->Item);
  ASSERT_NE(Control, nullptr);
  const UINTN Offset = QuestionVarOffset(ControlOpcode(Control));
  auto Tick = [&] {
    CONTROL_EVENT Timer = {23};
    SetupWidgetEvent(reinterpret_cast<UINT64>(FrameRoot->Item), &Timer, nullptr);
  };
  // The stored "Setup" changes under the page: the timer reads it again.
  UINT8 Setup[673] = {};
  UINTN Size = sizeof Setup;
  UINT32 Attributes = 0;
  ASSERT_EQ(gRT->GetVariable(const_cast<CHAR16*>(u"Setup"), GuidPtr(gSetupVariableGuid), &Attributes, &Size, Setup),
            EFI_SUCCESS);
  Setup[Offset] = 7;
  ASSERT_EQ(gRT->SetVariable(const_cast<CHAR16*>(u"Setup"), GuidPtr(gSetupVariableGuid), Attributes, Size, Setup),
            EFI_SUCCESS);
  Value->Item->RefreshCountdown = 1;
  Value->Item->RefreshReload = 2;
  Tick();
  UINT8 Now = 0;
  ASSERT_EQ(ReadVariableSlice(Control->VariableIndex, Offset, 1, &Now, FALSE), EFI_SUCCESS);
  EXPECT_EQ(Now, 7) << "read again when the countdown ran out";
  EXPECT_EQ(Value->Item->RefreshCountdown, 2) << "and restarted from its reload value";
  // A live readout beside the question, on the screen.
  SETUP_NODE* Readout = SetupNewEngineNode(kItemReadout, Control);
  ASSERT_NE(Readout, nullptr);
  Readout->Kind = kKindStaticText;
  Readout->Dirty = kDirtyNone;
  SetupNodeAppendChild(Row, Readout);
  SetupNodeCreateWidgets(Readout);
  ASSERT_NE(SetupNodeView(Readout), nullptr);
  gPageTransitionDone = 1;
  struct Case {
    BOOLEAN Edit;
    BOOLEAN Refreshed;
  } Cases[] = {{FALSE, TRUE}, {TRUE, FALSE}, {FALSE, TRUE}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Edit ? "after an edit" : "no edit");
    if (C.Edit) {
      UINT8 Cores = 3;
      CONTROL_EVENT Commit = {9};
      SetupWidgetEvent(reinterpret_cast<UINT64>(Value->Item), &Commit, &Cores);
      ASSERT_EQ(ReadVariableSlice(Control->VariableIndex, Offset, 1, &Now, FALSE), EFI_SUCCESS);
      EXPECT_EQ(Now, 3) << "the commit reached the current values";
    }
    Readout->Item->RefreshCountdown = 1;
    Readout->Item->RefreshReload = 3;
    Readout->Dirty = kDirtyNone;
    BOOLEAN Changed = FALSE;
    RefreshNodeStates(Row, &Changed);
    EXPECT_EQ(Changed != FALSE, C.Refreshed);
    EXPECT_EQ(Readout->Dirty, C.Refreshed ? kDirtyText : kDirtyNone);
    // The form area's own pass, which also ends the edit's hold.
    Tick();
  }
  SetupNodeDestroyWidgets(Readout);
  SetupNodeRemoveChild(Row, Readout);
  FreeFormNodeTree(Readout);
  gPageTransitionDone = 0;
}

// The Boot page's ordered list of device kinds: one row per position, each
// a popup selector of the four kinds showing the kind at its position;
// choosing a kind for a position swaps it with the position that held it,
// so each kind stays once, and an option number past the options changes
// nothing.
TEST_F(FormPageBuilder, AnOrderedListGivesASelectorRowPerPositionAndAChoiceSwaps) {
  OnTabSelected(FindTabByForm(10016)->Item);
  Settle();
  SETUP_NODE* Page = PageOfForm(10016);
  ASSERT_NE(Page, nullptr);
  std::vector<SETUP_NODE*> Values;
  for (char16_t N = u'1'; N <= u'4'; N++) {
    SETUP_NODE* Row = RowByPrompt(Page, std::u16string(u"Boot Device Priorities #") + N);
    ASSERT_NE(Row, nullptr) << char(N);
    SETUP_NODE* Value = ChildOfKind(Row, kItemValue);
    ASSERT_NE(Value, nullptr);
    EXPECT_EQ(Value->Kind, kKindPopupSelector);
    EXPECT_NE(SetupNodeControl(Value), nullptr) << "the selector is made";
    Values.push_back(Value);
  }
  EXPECT_EQ(RowByPrompt(Page, u"Boot Device Priorities #5"), nullptr) << "four containers, four rows";
  EXPECT_EQ(RowByPrompt(Page, u"Boot Device Priorities"), nullptr) << "no row for the whole list";
  CONTROL_RECORD* Whole = nullptr;
  UINTN Position = 9;
  ASSERT_TRUE(OrderedListEntryPlace(SetupItemControl(Values[2]->Item), &Whole, &Position));
  EXPECT_EQ(Position, 2u);
  const UINTN Offset = QuestionVarOffset(ControlOpcode(Whole));
  auto Order = [&] {
    std::vector<UINT8> Bytes(4);
    EXPECT_EQ(ReadVariableSlice(Whole->VariableIndex, Offset, 4, Bytes.data(), FALSE), EFI_SUCCESS);
    return Bytes;
  };
  const UINT8 Start[4] = {1, 2, 4, 3};
  ASSERT_EQ(WriteVariableSlice(Whole->VariableIndex, Offset, 4, Start), EFI_SUCCESS);
  // The options in the form's order: disk 1, USB 2, network 3, optical 4.
  struct Case {
    UINTN Entry;
    UINT32 Option;
    std::vector<UINT8> After;
  } Cases[] = {
      {0, 2, {3, 2, 4, 1}},  // network first; the disk takes its old place
      {3, 1, {3, 1, 4, 2}},  // USB last; the disk moves up to the second
      {1, 0, {3, 1, 4, 2}},  // the kind it already has
      {2, 4, {3, 1, 4, 2}},  // no such option
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "entry " << C.Entry << " option " << C.Option);
    CONTROL_EVENT Commit = {9};
    UINT32 Option = C.Option;
    SetupWidgetEvent(reinterpret_cast<UINT64>(Values[C.Entry]->Item), &Commit, &Option);
    EXPECT_EQ(Order(), C.After);
    for (UINTN Entry = 0; Entry < 4; Entry++) {
      UINT64 Index = 99;
      ASSERT_TRUE(SetupOneOfCurrentIndex(Values[Entry]->Item, &Index));
      ASSERT_LT(Index, Values[Entry]->Item->Options->Count);
      UINT64 Shown = 0;  // the entries are packed
      std::memcpy(&Shown, &Values[Entry]->Item->Options->Entries[Index].Value, sizeof Shown);
      EXPECT_EQ(Shown, C.After[Entry]) << "entry " << Entry << " shows its kind";
    }
  }
}

TEST_F(FormPageBuilder, ScreenshotOfTheMainPage) {
  OnTabSelected(FindTabByForm(10003)->Item);
  Settle();
  Screenshot("main_page");
  // The first row's prompt is drawn where the page starts: text pixels
  // in the row band, the page's dark fill beside it.
  SETUP_NODE* First = Rows(gCurrentFormPage).front();
  CView* View = SetupNodeView(First);
  ASSERT_NE(View, nullptr);
  INT32 X = View->GetAbsX(), Y = View->GetAbsY();
  UINTN Lit = 0;
  for (INT32 Px = X + 50; Px < X + 300; Px++)
    for (INT32 Py = Y; Py < Y + 25; Py++) Lit += (Fb(Px, Py) & 0xFF) > 0xA0 ? 1 : 0;
  EXPECT_GT(Lit, 20u) << "the subtitle's text is drawn";
}

}  // namespace
