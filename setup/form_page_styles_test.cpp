// The question rows' styles: the values the row, the prompt, the REF
// prompt and the edit fields are given, in the form pages' table and in the
// question rows' own; every node a question row is built with has a run,
// the same in both tables, and every node of the board's form pages is
// styled; and on the screen of the form area a long prompt, a long REF
// and a long back path wrap and their rows grow by the lines they need
// (prompts with either table), prompts are drawn in the setup's first
// font, and at every screen size of the board one-line prompts keep the
// height of one line.
#include "setup/form_page_styles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/forms/question_value.h"
#include "gui/gfx/gfx_text_paint.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/text/gui_font_table.h"
#include "gui/runtime/text/text_label.h"
#include "gui/runtime/text/text_measure.h"
#include "gui/runtime/view/view.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/widgets/static_text.h"
#include "setup/question_rows.h"
#include "setup/setup_gui_session.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_values.h"
#include "setup/setup_node_widgets.h"
#include "setup/testing/form_area_fixture.h"
#include "setup/testing/setup_test_support.h"

namespace {

using Bytes = std::vector<UINT8>;

// The property list the first run of ElementId in Table gives, as (tag,
// value bytes) pairs in list order; empty when the table has no run.
std::vector<std::pair<UINT32, Bytes>> RunOf(const STYLE_TABLE_ENTRY* Table, UINT32 ElementId) {
  std::vector<std::pair<UINT32, Bytes>> Out;
  for (const STYLE_TABLE_ENTRY* Entry = Table; Entry->ElementId != 0; Entry++) {
    if (Entry->ElementId != ElementId) continue;
    PROPERTY_ENTRY* List = nullptr;
    BuildPropertyList(&List, Entry);
    for (const PROPERTY_ENTRY* P = List; P != nullptr; P = P->Next) {
      const UINT8* Value = PropertyValue(P);
      Out.push_back({P->Tag, Bytes(Value, Value + P->Size)});
    }
    FreePropertyList(List);
    break;
  }
  return Out;
}

BOOLEAN HasRun(const STYLE_TABLE_ENTRY* Table, UINT32 ElementId) {
  for (const STYLE_TABLE_ENTRY* Entry = Table; Entry->ElementId != 0; Entry++) {
    if (Entry->ElementId == ElementId) return TRUE;
  }
  return FALSE;
}

Bytes Number(UINT32 Value) { return Bytes{UINT8(Value), UINT8(Value >> 8), UINT8(Value >> 16), UINT8(Value >> 24)}; }
Bytes GuidBytes(const EFI_GUID& Guid) {
  const UINT8* P = reinterpret_cast<const UINT8*>(&Guid);
  return Bytes(P, P + sizeof Guid);
}

struct Table {
  const char* Name;
  const STYLE_TABLE_ENTRY* Entries;
};
const Table kTables[] = {{"question rows", QuestionStyleTable()}, {"form pages", FormPageStyleTable()}};

class QuestionRowStyles : public setuptest::PlatformTest {};

// The row, the prompt, the REF prompt and the numeric and string fields,
// at 1024 x 768 (lengths as authored).
TEST_F(QuestionRowStyles, TheRowsPromptsAndFieldsCarryTheirValues) {
  struct Case {
    UINT32 ElementId;
    UINT32 Tag;
    Bytes Value;
  } Cases[] = {
      {0x10000, 330, {1}},  // the row's automatic height
      {0x10000, 303, Number(816)},
      {0x10000, 342, Number(50)},
      {0x10000, 343, Number(5)},
      {0x10000, 344, Number(0)},
      {0x10000, 345, Number(10)},
      {0x10000, 336, Number(0x55FFFFFF)},
      {0x10000, 337, Number(0x20FFFFFF)},
      {0x10001, 305, Number(0xFFFFFFFF)},
      {0x10001, 303, Number(500)},
      {0x10001, 304, Number(25)},
      {0x10001, 310, Number(14)},
      {0x10001, 309, GuidBytes(gSetupFontFileGuids[0])},  // the setup's first font
      {0x10002, 303, Number(700)},
      {0x10002, 304, Number(25)},
      {0x10002, 310, Number(14)},
      {0x10012, 322, Number(5)},
      {0x10012, 323, Number(5)},
      {0x10012, 303, Number(250)},
      {0x10012, 304, Number(28)},
      {0x10012, 1000, Number(0xFF727271)},
      {0x10012, 1001, Number(0xFF1CECFE)},
      {0x10012, 1002, Number(0xFF727271)},
      {0x10012, 1003, Number(0xFF1CECFE)},
      {0x10012, 1004, Number(0xFF1CECFE)},
      {0x10012, 1005, Number(0x26FFFFFF)},
      {0x10012, 1006, Number(0xFF000000)},
  };
  for (const Table& T : kTables) {
    for (const Case& C : Cases) {
      SCOPED_TRACE(testing::Message() << T.Name << ": element 0x" << std::hex << C.ElementId << std::dec << " tag "
                                      << C.Tag);
      std::vector<std::pair<UINT32, Bytes>> Run = RunOf(T.Entries, C.ElementId);
      UINTN Found = 0;
      for (const auto& [Tag, Value] : Run) {
        if (Tag != C.Tag) continue;
        Found++;
        EXPECT_EQ(Value, C.Value);
      }
      EXPECT_EQ(Found, 1u) << "the tag stands once in the run";
    }
  }
}

// Every node of a row of each question kind (as the rows of list entries
// are built) finds a run that gives its widget a size, and the question
// rows' table styles it as the form pages' table does.
TEST_F(QuestionRowStyles, EveryNodeOfEachRowKindIsStyledAlikeByBothTables) {
  Bytes Sub = {0x02, 0x07, 0, 0, 0, 0, 0};
  Bytes TextOp = {0x03, 0x08, 0, 0, 0, 0, 0, 0};
  struct Case {
    ControlType Type;
    const Bytes* Opcode;
  } Cases[] = {
      {ControlType::Goto, nullptr},     {ControlType::Action, nullptr},   {ControlType::Label, nullptr},
      {ControlType::Text, &TextOp},     {ControlType::Date, nullptr},     {ControlType::Time, nullptr},
      {ControlType::OneOf, nullptr},    {ControlType::CheckBox, nullptr}, {ControlType::Numeric, nullptr},
      {ControlType::Password, nullptr}, {ControlType::String, nullptr},   {ControlType::Subtitle, &Sub},
  };
  std::vector<CONTROL_RECORD> Records(sizeof Cases / sizeof Cases[0]);
  SETUP_NODE List = {};
  for (size_t I = 0; I < Records.size(); I++) {
    Records[I].Type = static_cast<UINT16>(Cases[I].Type);
    Records[I].HiiHandle = 0x1234;
    if (Cases[I].Opcode != nullptr) Records[I].Opcode = reinterpret_cast<UINT64>(Cases[I].Opcode->data());
    ASSERT_NE(SetupNodeBuildQuestionRow(&List, &Records[I]), nullptr);
  }
  size_t Checked = 0;
  for (SETUP_NODE* Row = List.FirstChild; Row != nullptr; Row = Row->Next) {
    std::vector<SETUP_NODE*> Nodes = {Row};
    for (SETUP_NODE* Child = Row->FirstChild; Child != nullptr; Child = Child->Next) Nodes.push_back(Child);
    for (SETUP_NODE* Node : Nodes) {
      SCOPED_TRACE(testing::Message() << "type " << SetupItemControl(Row->Item)->Type << " element 0x" << std::hex
                                      << Node->ElementId);
      std::vector<std::pair<UINT32, Bytes>> Own = RunOf(QuestionStyleTable(), Node->ElementId);
      bool Width = false, Height = false;
      for (const auto& [Tag, Value] : Own) {
        Width |= Tag == kPropWidth;
        Height |= Tag == kPropHeight || (Tag == kPropAutoHeight && Value == Bytes{1});
      }
      EXPECT_TRUE(Width && Height) << "a width and a height";
      EXPECT_EQ(Own, RunOf(FormPageStyleTable(), Node->ElementId));
      Checked++;
    }
  }
  EXPECT_GE(Checked, 2 * Records.size());
  for (SETUP_NODE* Row = List.FirstChild; Row != nullptr;) {
    SETUP_NODE* Next = Row->Next;
    SetupNodeReleaseTree(Row);
    SetupNodeFreeTree(Row);
    Row = Next;
  }
  // Whatever else the question rows' table styles, the form pages' table
  // styles the same way.
  for (const STYLE_TABLE_ENTRY* Entry = QuestionStyleTable(); Entry->ElementId != 0; Entry++) {
    if (Entry->PropertyCode != 0) continue;
    SCOPED_TRACE(testing::Message() << "element 0x" << std::hex << Entry->ElementId);
    EXPECT_EQ(RunOf(QuestionStyleTable(), Entry->ElementId), RunOf(FormPageStyleTable(), Entry->ElementId));
  }
}

using formareatest::FormAreaTest;

class QuestionRowScreen : public FormAreaTest {
 protected:
  // The number of lit text pixels (white on the page's dark fill) in the
  // box, and their leftmost and rightmost columns.
  UINTN Ink(INT32 X, INT32 Y, INT32 W, INT32 H, INT32* Left = nullptr, INT32* Right = nullptr) const {
    UINTN Lit = 0;
    INT32 L = X + W, R = X - 1;
    for (INT32 Py = Y; Py < Y + H; Py++) {
      for (INT32 Px = X; Px < X + W; Px++) {
        if ((Fb(Px, Py) & 0xFF) <= 0xA0) continue;
        Lit++;
        L = Px < L ? Px : L;
        R = Px > R ? Px : R;
      }
    }
    if (Left != nullptr) *Left = L;
    if (Right != nullptr) *Right = R;
    return Lit;
  }
  // The prompt of Row takes Text (its string in the form driver's package).
  void SetPrompt(SETUP_NODE* Row, const char16_t* Text) {
    CONTROL_RECORD* Control = SetupItemControl(Row->Item);
    ASSERT_NE(Control, nullptr);
    EFI_HII_HANDLE Handle = reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Control->HiiHandle));
    ASSERT_NE(HiiStoreString(Handle, SetupControlPromptToken(Control), u"en-US", reinterpret_cast<const CHAR16*>(Text)),
              0xFFFF);
  }
  // The current page's question list styled with Styles and its widgets
  // made again, then drawn.
  void Restyle(const STYLE_TABLE_ENTRY* Styles) {
    SETUP_NODE* List = SetupNodeFindById(gCurrentFormPage, kElementQuestionList);
    ASSERT_NE(List, nullptr);
    ApplyStyleTable(List, Styles);
    SetupNodeRefreshTexts(gCurrentFormPage);
    gCurrentFormPage->Dirty = kDirtyRebuild;
    SetupNodeApplyDirty(gCurrentFormPage);
    Settle();
  }
};

// Every node of every question row on the board's form pages (each page
// built) got a property list from the form pages' table: no row, prompt,
// value, arrow or separator is left with its widget's defaults.
TEST_F(QuestionRowScreen, EveryNodeOfTheBoardsFormPagesIsStyled) {
  ASSERT_NE(gSetupPageTable, nullptr);
  BuildFormPages(0, static_cast<UINT16>(gSetupPageTable->Count));
  SETUP_NODE* Pages = FormPagesContainer();
  ASSERT_NE(Pages, nullptr);
  size_t PageCount = 0, NodeCount = 0;
  for (SETUP_NODE* Page = Pages->FirstChild; Page != nullptr; Page = Page->Next) {
    PageCount++;
    for (SETUP_NODE* Row : Rows(Page)) {
      std::vector<SETUP_NODE*> Nodes = {Row};
      for (SETUP_NODE* Child = Row->FirstChild; Child != nullptr; Child = Child->Next) Nodes.push_back(Child);
      for (SETUP_NODE* Node : Nodes) {
        if (Node->Kind == 0) continue;  // a value without a widget (a reset button's)
        NodeCount++;
        EXPECT_NE(Node->Properties, nullptr) << "form " << FormPageFormId(Page) << ": element 0x" << std::hex
                                              << Node->ElementId << " kind " << std::dec << Node->Kind;
      }
    }
  }
  EXPECT_GT(PageCount, 10u);
  EXPECT_GT(NodeCount, 200u);
}

// A prompt too long for its column wraps; the row grows by the lines it
// needs and the rows below move down by as much, the value stays on the
// first line; a one-line prompt keeps the row as it was. The same with the
// form pages' table and with the question rows' own.
TEST_F(QuestionRowScreen, ALongPromptWrapsAndItsRowGrowsWithIt) {
  const char16_t* kLong =
      u"System Date of the board's real-time clock as the firmware keeps it, a prompt that runs over "
      u"more than one line of the prompt column and needs a second and a third";
  struct Case {
    const char* What;
    const STYLE_TABLE_ENTRY* Styles;
    const char16_t* Prompt;
    bool Wraps;
  } Cases[] = {
      {"form pages, one line", FormPageStyleTable(), u"System Date", false},
      {"form pages, long", FormPageStyleTable(), kLong, true},
      {"question rows, long", QuestionStyleTable(), kLong, true},
      {"question rows, one line", QuestionStyleTable(), u"System Date", false},
  };
  OnTabSelected(FindTabByForm(10003)->Item);
  Settle();
  SETUP_NODE* Row = RowByPrompt(gCurrentFormPage, u"System Date");
  ASSERT_NE(Row, nullptr);
  ASSERT_NE(Row->Next, nullptr);
  const INT32 OneLineRow = SetupNodeView(Row)->GetHeight();
  const INT32 NextY = SetupNodeView(Row->Next)->GetAbsY();
  const INT32 PromptLines = 25;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    ASSERT_NO_FATAL_FAILURE(SetPrompt(Row, C.Prompt));
    ASSERT_NO_FATAL_FAILURE(Restyle(C.Styles));
    Screenshot(std::string("row_") + (C.Styles == FormPageStyleTable() ? "form_" : "question_") +
               (C.Wraps ? "long" : "short"));
    SETUP_NODE* Prompt = ChildOfKind(Row, kItemPrompt);
    SETUP_NODE* Value = ChildOfKind(Row, kItemValue);
    CView* RowView = SetupNodeView(Row);
    CView* PromptView = SetupNodeView(Prompt);
    CView* ValueView = SetupNodeView(Value);
    ASSERT_TRUE(RowView != nullptr && PromptView != nullptr && ValueView != nullptr);
    const INT32 Y = PromptView->GetAbsY(), X = PromptView->GetAbsX();
    EXPECT_EQ(PromptView->GetWidth(), 500);
    EXPECT_EQ(ValueView->GetAbsY(), Y) << "the value stands on the first line";
    EXPECT_EQ(ValueView->GetAbsX(), X + 500);
    if (!C.Wraps) {
      EXPECT_EQ(PromptView->GetHeight(), PromptLines);
      EXPECT_EQ(RowView->GetHeight(), OneLineRow);
      EXPECT_EQ(SetupNodeView(Row->Next)->GetAbsY(), NextY);
      EXPECT_EQ(Ink(X, Y + PromptLines, 500, RowView->GetHeight() - PromptLines - 5), 0u) << "one line of text";
      continue;
    }
    const INT32 H = PromptView->GetHeight();
    const INT32 Grown = H - PromptLines;
    EXPECT_GE(H, 3 * 17) << "three lines at 14 pixels";
    EXPECT_EQ(RowView->GetHeight(), OneLineRow + Grown) << "the row follows its prompt";
    EXPECT_EQ(SetupNodeView(Row->Next)->GetAbsY(), NextY + Grown);
    // Text below the first line, down to the third, not cut after the first.
    EXPECT_GT(Ink(X, Y + PromptLines, 500, H - PromptLines), 80u) << "the second and third lines";
    EXPECT_GT(Ink(X, Y + 2 * H / 3, 500, H / 3), 20u) << "the third line";
  }
}

// A REF's prompt and the back row's path are buttons drawn as text: too
// long for their 700 pixels they wrap too, and their rows grow by the
// lines they need, the rows below moving down by as much.
TEST_F(QuestionRowScreen, ALongReferenceAndPathWrapAndTheirRowsGrow) {
  const char16_t* kLong =
      u"CPU Configuration of the processor cores, their clocks, their power states and the virtualisation "
      u"and security features that the board offers for them";
  OnTabSelected(FindTabByForm(10009)->Item);
  Settle();
  SETUP_NODE* Ref = RowByPrompt(gCurrentFormPage, u"CPU Configuration");
  ASSERT_NE(Ref, nullptr);
  CONTROL_RECORD* Control = SetupItemControl(Ref->Item);
  const UINT16 Destination = Control->DestinationPageId;
  const INT32 OneLineRow = SetupNodeView(Ref)->GetHeight();
  ASSERT_NO_FATAL_FAILURE(SetPrompt(Ref, kLong));
  // The REF's page with the long prompt, then its destination page, whose
  // back row shows the path of the titles ending in it.
  struct Case {
    const char* What;
    UINT16 Page;
    UINT32 RowElement;
  } Cases[] = {{"a REF", PageIdOf(10009), 0x10022}, {"the back row", Destination, kElementBackRow}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    ASSERT_NE(GoToForm(C.Page), nullptr);
    SetupNodeRefreshTexts(gCurrentFormPage);
    SetupNodeApplyDirty(gCurrentFormPage);
    Settle();
    Screenshot(C.RowElement == kElementBackRow ? "back_row" : "ref_row");
    SETUP_NODE* Row = nullptr;
    for (SETUP_NODE* Candidate : Rows(gCurrentFormPage)) {
      if (Candidate->ElementId == C.RowElement && (C.RowElement == kElementBackRow || Candidate == Ref)) Row = Candidate;
    }
    ASSERT_NE(Row, nullptr);
    ASSERT_NE(Row->Next, nullptr);
    SETUP_NODE* Button = Row->FirstChild;
    while (Button != nullptr && Button->Kind != kKindButton) Button = Button->Next;
    ASSERT_NE(Button, nullptr);
    CView* RowView = SetupNodeView(Row);
    CView* ButtonView = SetupNodeView(Button);
    ASSERT_TRUE(RowView != nullptr && ButtonView != nullptr);
    const INT32 H = ButtonView->GetHeight();
    EXPECT_GT(H, 25 + 10) << "a second line";
    EXPECT_EQ(RowView->GetHeight(), OneLineRow + H - 25) << "the row follows its button";
    EXPECT_EQ(SetupNodeView(Row->Next)->GetAbsY(), RowView->GetAbsY() + RowView->GetHeight());
    EXPECT_GT(Ink(ButtonView->GetAbsX(), ButtonView->GetAbsY() + H / 2 + 2, 700, H / 2 - 2), 80u)
        << "text on the second line";
  }
}

// The prompts are drawn in the setup's first font, not in whatever font the
// table holds first: with a heavier face first in the table, a prompt's text
// is as wide as the first font measures it.
TEST_F(QuestionRowScreen, PromptsAreDrawnInTheFirstFont) {
  std::vector<uint8_t> Heavy = formareatest::ReadFile("/usr/share/fonts/truetype/open-sans/OpenSans-ExtraBold.ttf");
  ASSERT_FALSE(Heavy.empty()) << "fonts-open-sans is installed";
  GfxTypeface* HeavyFace = GfxTypeface::CreateFromMemory(Heavy.data(), Heavy.size());
  ASSERT_NE(HeavyFace, nullptr);
  ASSERT_GE(GuiFontTable.Count, 2);
  ASSERT_NE(std::memcmp(&GuiFontTable.Entries[0].Guid, &gSetupFontFileGuids[0], sizeof(EFI_GUID)), 0)
      << "another font stands first";
  GuiFontTable.Entries[0].Typeface->Release();
  GuiFontTable.Entries[0].Typeface = HeavyFace;
  OnTabSelected(FindTabByForm(10003)->Item);
  Settle();
  // A prompt of one line, long enough that the faces' widths differ well.
  const char16_t* kPrompt = u"Hour, minute and second of the clock";
  SETUP_NODE* Time = RowByPrompt(gCurrentFormPage, u"System Time");
  ASSERT_NE(Time, nullptr);
  ASSERT_NO_FATAL_FAILURE(SetPrompt(Time, kPrompt));
  struct Case {
    const char* What;
    const STYLE_TABLE_ENTRY* Styles;
  } Cases[] = {{"form pages", FormPageStyleTable()}, {"question rows", QuestionStyleTable()}};
  auto Measure = [&](GfxTypeface* Face) {
    GfxTextPaint Paint;
    Paint.SetTypeface(Face);
    Paint.SetTextSize(14);
    const CHAR16* Text = reinterpret_cast<const CHAR16*>(kPrompt);
    INT32 Width = MeasureText(Text, Text + std::char_traits<char16_t>::length(kPrompt), &Paint);
    Paint.Reset();
    return Width;
  };
  const INT32 First = Measure(FindGuiFont(&gSetupFontFileGuids[0]));
  const INT32 Other = Measure(HeavyFace);
  ASSERT_GT(Other - First, 20) << "the two faces tell apart";
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    ASSERT_NO_FATAL_FAILURE(Restyle(C.Styles));
    Screenshot(std::string("font_") + (C.Styles == FormPageStyleTable() ? "form" : "question"));
    SETUP_NODE* Row = RowByPrompt(gCurrentFormPage, kPrompt);
    ASSERT_NE(Row, nullptr);
    CView* PromptView = SetupNodeView(ChildOfKind(Row, kItemPrompt));
    ASSERT_NE(PromptView, nullptr);
    INT32 Left = 0, Right = 0;
    ASSERT_GT(Ink(PromptView->GetAbsX(), PromptView->GetAbsY(), 500, 25, &Left, &Right), 40u);
    INT32 Drawn = Right - Left + 1;
    EXPECT_LE(std::abs(Drawn - First), 3) << "drawn " << Drawn << ", first font " << First << ", other " << Other;
  }
}

// At every screen size of the board a one-line prompt is one 25-pixel line
// high, scaled vertically as a fixed height would be, and a long prompt
// grows its row by what it needs beyond that.
class QuestionRowSizes : public FormAreaTest, public testing::WithParamInterface<UINT32> {
 protected:
  UINT32 ScreenMode() const override { return GetParam(); }
};

TEST_P(QuestionRowSizes, OneLinePromptsKeepTheirLineAndLongOnesGrow) {
  OnTabSelected(FindTabByForm(10003)->Item);
  Settle();
  const INT32 Line = GuiScaleSigned(25, GuiScaleY);
  for (const char16_t* Prompt : {u"System Time", u"System Language", u"Asset Tag"}) {
    SETUP_NODE* Row = RowByPrompt(gCurrentFormPage, Prompt);
    ASSERT_NE(Row, nullptr);
    EXPECT_EQ(SetupNodeView(ChildOfKind(Row, kItemPrompt))->GetHeight(), Line)
        << std::string(Prompt, Prompt + std::char_traits<char16_t>::length(Prompt));
  }
  OnTabSelected(FindTabByForm(10009)->Item);
  Settle();
  SETUP_NODE* Ref = RowByPrompt(gCurrentFormPage, u"DRAM Configuration");
  ASSERT_NE(Ref, nullptr);
  EXPECT_EQ(SetupNodeView(ChildOfKind(Ref, kItemPrompt))->GetHeight(), Line) << "a REF's prompt";
  OnTabSelected(FindTabByForm(10003)->Item);
  Settle();
  SETUP_NODE* Row = RowByPrompt(gCurrentFormPage, u"System Date");
  ASSERT_NE(Row, nullptr);
  const INT32 Before = SetupNodeView(Row)->GetHeight();
  EXPECT_EQ(SetupNodeView(ChildOfKind(Row, kItemPrompt))->GetHeight(), Line);
  CONTROL_RECORD* Control = SetupItemControl(Row->Item);
  EFI_HII_HANDLE Handle = reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Control->HiiHandle));
  ASSERT_NE(HiiStoreString(Handle, SetupControlPromptToken(Control), u"en-US",
                           u"System Date of the board's real-time clock as the firmware keeps it, a prompt that runs "
                           u"over more than one line of the prompt column"),
            0xFFFF);
  SetupNodeRefreshTexts(gCurrentFormPage);
  SetupNodeApplyDirty(gCurrentFormPage);
  Settle();
  const INT32 Prompt = SetupNodeView(ChildOfKind(Row, kItemPrompt))->GetHeight();
  EXPECT_GT(Prompt, Line) << "a second line";
  EXPECT_EQ(SetupNodeView(Row)->GetHeight(), Before + Prompt - Line);
}

INSTANTIATE_TEST_SUITE_P(BoardModes, QuestionRowSizes, testing::Values(0u, 1u, 2u, 3u));

}  // namespace
