// Style tables: the tags a property list carries with their sizes, the
// scaling of lengths at 1024 x 768 and 1280 x 1024 (signed and truncating),
// a run that starts with code 0, two runs of one key, the dropped tags,
// restyling, StyleTableSetValue, and a button styled at 1920 x 1080 taking
// its icon size and width as scaled once.
#include "setup/style_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/pool_memory.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/text/text_label.h"
#include "gui/widgets/button.h"
#include "gui/widgets/testing/widget_test_fixture.h"
#include "setup/testing/setup_test_support.h"

namespace {

// One property copied out of a list. Bytes holds exactly Size bytes of its own, so a Prop stays
// valid after the list is freed.
struct Prop {
  UINT32 Tag;
  UINT16 Size;
  std::vector<UINT8> Bytes;
};

// Keeps the order of the list, which the tests rely on when they index the result; a null list
// gives an empty vector.
std::vector<Prop> Props(const PROPERTY_ENTRY* List) {
  std::vector<Prop> Out;
  for (const PROPERTY_ENTRY* Entry = List; Entry != nullptr; Entry = Entry->Next) {
    const UINT8* Value = PropertyValue(Entry);
    Out.push_back({Entry->Tag, Entry->Size, std::vector<UINT8>(Value, Value + Entry->Size)});
  }
  return Out;
}

// Copies four bytes whatever the size of P, so it may be used on four-byte properties only.
INT32 AsInt(const Prop& P) {
  INT32 Value = 0;
  std::memcpy(&Value, P.Bytes.data(), sizeof(Value));
  return Value;
}

class StyleTable : public setuptest::PlatformTest {
 protected:
  // The scale is global and outlives the test, so it goes back to the design size here; otherwise
  // the next test would start with the last case's screen.
  void TearDown() override {
    FreePropertyList(List);
    SetGuiScale(kGuiDesignWidth, kGuiDesignHeight);
    PlatformTest::TearDown();
  }
  // Shared by the builds of a test: BuildPropertyList frees the previous list, and TearDown frees
  // the last one.
  PROPERTY_ENTRY* List = nullptr;
};

// The factors at 1280 x 1024 are 1.25 across and 1.333 down. -10 across is -12.5 and must give
// -12, where rounding down would give -13; 101 down is 134.67 and gives 134. At 1920 x 1080 they
// are 1.875 and 1.40625, so 100 gives 187 and 140. Tag 305 is not a length and stays 90.
TEST_F(StyleTable, LengthsAreScaledPerTagSignedAndTruncating) {
  struct Case {
    UINT32 Width, Height;
    UINT32 Tag;
    INT32 Authored, Expected;
  } cases[] = {
      {1024, 768, 301, 90, 90},     {1024, 768, 302, 450, 450},   {1280, 1024, 301, 90, 112},
      {1280, 1024, 302, 450, 600},  {1280, 1024, 301, -10, -12},  {1280, 1024, 302, -10, -13},
      {1280, 1024, 322, -3, -3},    {1280, 1024, 303, 101, 126},  {1280, 1024, 304, 101, 134},
      {1280, 1024, 310, 20, 26},    {1280, 1024, 350, 8, 10},     {1280, 1024, 512, 9, 12},
      {1280, 1024, 305, 90, 90},    {1920, 1080, 333, 100, 187},  {1920, 1080, 538, 100, 140},
  };
  for (const Case& c : cases) {
    // Has to come before the build, because lengths are scaled while the list is built and not
    // when it is read.
    SetGuiScale(c.Width, c.Height);
    // No table end is needed here: BuildPropertyList stops at the run's end.
    STYLE_TABLE_ENTRY Run[] = {StyleNumber(7, c.Tag, static_cast<UINT32>(c.Authored)), StyleRunEnd(7)};
    BuildPropertyList(&List, Run);
    std::vector<Prop> Got = Props(List);
    ASSERT_EQ(Got.size(), 1u) << c.Tag;
    EXPECT_EQ(Got[0].Size, 4u) << c.Tag;
    EXPECT_EQ(AsInt(Got[0]), c.Expected) << c.Tag << " at " << c.Width << "x" << c.Height;
  }
}

// Picks tags at the edges of ranges and in the gaps between them, such as 1024, the last one
// carried, and 1025 just after it.
TEST_F(StyleTable, EveryCarriedTagGetsItsSizeAndTheOthersAreDropped) {
  struct Case {
    UINT32 Tag;
    UINT16 Size;  // 0: dropped
  } cases[] = {{301, 4}, {306, 4}, {1024, 4}, {312, 1}, {409, 1}, {372, 2}, {605, 2}, {356, 8}, {387, 8},
               {309, 16}, {581, 16}, {307, 0}, {308, 0}, {311, 0}, {318, 0}, {325, 0}, {369, 0}, {374, 0},
               {380, 0}, {396, 0}, {511, 0}, {572, 0}, {598, 0}, {999, 0}, {1025, 0}};
  for (const Case& c : cases) {
    UINT16 Size = 0;
    PropertyScale Scale = PropertyScale::None;
    EXPECT_EQ(StyleTagLayout(c.Tag, &Size, &Scale), c.Size != 0) << c.Tag;
    // A dropped tag leaves Size as it was, so there is no size to compare.
    if (c.Size != 0) {
      EXPECT_EQ(Size, c.Size) << c.Tag;
    }
  }
}

TEST_F(StyleTable, RunKeepsOrderCopiesSizedValuesAndNeverPassesTag380) {
  const EFI_GUID Font = {0x10131007, 0x9EDD, 0x469F, {0xA0, 0x7A, 0x6D, 0x87, 0x5C, 0x1F, 0xF8, 0x5F}};
  // Five properties go in and four come out. 312 and 372 are given more bytes than their sizes, to
  // show that the rest is cut off: 0x0102 leaves 02, and 0x0A0B0C leaves 0C 0B.
  STYLE_TABLE_ENTRY Table[] = {
      StyleNumber(5, 306, 0xFF112233), StyleNumber(5, 380, 0x1234), StyleGuid(5, 309, Font),
      StyleNumber(5, 312, 0x0102), StyleNumber(5, 372, 0x0A0B0C), StyleRunEnd(5), StyleTableEnd()};
  BuildPropertyList(&List, Table);
  std::vector<Prop> Got = Props(List);
  ASSERT_EQ(Got.size(), 4u);
  EXPECT_EQ(Got[0].Tag, 306u);
  EXPECT_EQ(static_cast<UINT32>(AsInt(Got[0])), 0xFF112233u);
  EXPECT_EQ(Got[1].Tag, 309u);
  // Holds because StyleGuid writes the fields low byte first, which is how a GUID lies in memory
  // on a little-endian machine.
  EXPECT_EQ(std::memcmp(Got[1].Bytes.data(), &Font, 16), 0);
  EXPECT_EQ(Got[2].Tag, 312u);
  EXPECT_EQ(Got[2].Bytes, std::vector<UINT8>({0x02})) << "one byte, the value's first";
  EXPECT_EQ(Got[3].Tag, 372u);
  EXPECT_EQ(Got[3].Bytes, std::vector<UINT8>({0x0C, 0x0B}));
  for (const Prop& P : Got) {
    EXPECT_NE(P.Tag, 380u);
  }
}

TEST_F(StyleTable, RunStartingWithCodeZeroEmptiesTheList) {
  // Gives the second build a list to free; starting from null, a null result would prove nothing.
  STYLE_TABLE_ENTRY First[] = {StyleNumber(5, 301, 4), StyleRunEnd(5)};
  BuildPropertyList(&List, First);
  ASSERT_NE(List, nullptr);
  STYLE_TABLE_ENTRY Empty[] = {StyleRunEnd(5), StyleTableEnd()};
  BuildPropertyList(&List, Empty);
  EXPECT_EQ(List, nullptr) << "the old list is freed and none is built";
}

// Root has the children A, Unknown and Zero, and B lies below A. A and B share a key, which shows
// that a run serves several nodes and that the walk goes below the first level.
TEST_F(StyleTable, TreeIsStyledFromTheFirstRunOfEachKeyAndUnknownKeysKeepTheirList) {
  STYLE_TABLE_ENTRY Table[] = {
      StyleNumber(0x10, 301, 1), StyleRunEnd(0x10),
      StyleNumber(0x20, 301, 2), StyleNumber(0x20, 302, 3), StyleRunEnd(0x20),
      StyleNumber(0x10, 301, 99), StyleNumber(0x10, 303, 99), StyleRunEnd(0x10),  // second run: ignored
      StyleTableEnd()};
  SETUP_NODE Root = {}, A = {}, B = {}, Unknown = {}, Zero = {};
  Root.ElementId = 0x20;
  A.ElementId = 0x10;
  B.ElementId = 0x10;
  Unknown.ElementId = 0x30;
  Zero.ElementId = 0;
  Root.FirstChild = &A;
  A.Parent = &Root;
  A.Next = &Unknown;
  Unknown.Parent = &Root;
  Unknown.Prev = &A;
  Unknown.Next = &Zero;
  Zero.Parent = &Root;
  Zero.Prev = &Unknown;
  A.FirstChild = &B;
  B.Parent = &A;
  // Gives Unknown a list under a tag that Table does not use, so a kept list can be told from a
  // rebuilt one.
  STYLE_TABLE_ENTRY Kept[] = {StyleNumber(1, 306, 7), StyleRunEnd(1)};
  BuildPropertyList(&Unknown.Properties, Kept);
  ApplyStyleTable(&Root, Table);
  for (SETUP_NODE* Node : {&Root, &A, &B, &Unknown, &Zero}) {
    EXPECT_EQ(Node->Dirty, kDirtyValue) << Node->ElementId;
  }
  ASSERT_EQ(Props(Root.Properties).size(), 2u);
  for (SETUP_NODE* Node : {&A, &B}) {
    std::vector<Prop> Got = Props(Node->Properties);
    ASSERT_EQ(Got.size(), 1u) << "first run only";
    // The second run of the key would have given 99, and a second property.
    EXPECT_EQ(AsInt(Got[0]), 1);
  }
  std::vector<Prop> Got = Props(Unknown.Properties);
  ASSERT_EQ(Got.size(), 1u);
  EXPECT_EQ(Got[0].Tag, 306u) << "no run: the list it had";
  EXPECT_EQ(Zero.Properties, nullptr);
  // The nodes are on the stack, so just their lists are freed. Zero is left out because it never
  // received one.
  for (SETUP_NODE* Node : {&Root, &A, &B, &Unknown}) {
    FreePropertyList(Node->Properties);
  }
}

// Table[1] is the end of the first run, so Table[2] is the same key and tag in the second. The
// last two calls miss for different reasons: a key without that tag, and an unknown key.
TEST_F(StyleTable, SetValueChangesTheFirstMatchingEntryOnly) {
  STYLE_TABLE_ENTRY Table[] = {StyleNumber(3, 301, 1), StyleRunEnd(3), StyleNumber(3, 301, 2), StyleRunEnd(3),
                               StyleTableEnd()};
  UINT8 Value[16] = {44};
  EXPECT_TRUE(StyleTableSetValue(Table, 3, 301, Value));
  EXPECT_EQ(Table[0].Value[0], 44);
  EXPECT_EQ(Table[2].Value[0], 2);
  EXPECT_FALSE(StyleTableSetValue(Table, 3, 302, Value));
  EXPECT_FALSE(StyleTableSetValue(Table, 4, 301, Value));
}

TEST_F(StyleTable, BuiltTablesEndAfterWhatFitsAndReportTheRest) {
  // Exactly enough for the four entries of Box and one End, so the Add that follows is the first
  // to be dropped.
  CStyleTableBuilder Builder(5);
  Builder.Box(7, 10, -20, 30, 40);
  Builder.End(7);
  Builder.Add(8, 306, 1);  // beyond the capacity
  EXPECT_TRUE(Builder.Overflowed());
  STYLE_TABLE_ENTRY* Table = Builder.Finish();
  ASSERT_NE(Table, nullptr);
  EXPECT_EQ(Builder.Count, 5u);
  EXPECT_EQ(Table[1].PropertyCode, 302u);
  EXPECT_EQ(Table[4].PropertyCode, 0u);
  EXPECT_EQ(Table[5].ElementId, 0u) << "the table's end always fits";
  SETUP_NODE Node = {};
  Node.ElementId = 7;
  ApplyStyleTable(&Node, Table);
  std::vector<Prop> Got = Props(Node.Properties);
  ASSERT_EQ(Got.size(), 4u);
  // Lengths pass unchanged at the design scale, so this checks that the sign survives the trip
  // through the table.
  EXPECT_EQ(AsInt(Got[1]), -20);
  FreePropertyList(Node.Properties);
  // Finish hands out the builder's own array, and the builder does not free it when it is
  // destroyed.
  PoolFree(Table);
}

// At 1920 x 1080 a button styled from a table gets its icon side (350) and
// its width (351) scaled once, by the list builder.
class StyledButton : public widgettest::WidgetFixture {
 protected:
  UINT32 ScreenMode() const override { return 3; }
};

// 24 x 1.875 is 45 and 100 x 1.875 is 187.5, cut to 187. Scaling twice would show at once, as 45
// would become 84.
TEST_F(StyledButton, IconSizeAndPartWidthAreScaledOnce) {
  struct Case {
    UINT32 Icon, Part;
    INT32 IconSide, Width;
  } cases[] = {{24, 100, 45, 187}, {16, 150, 30, 281}, {40, 120, 75, 225}};
  // The expected numbers hold for this factor alone, so the test stops here if the screen mode
  // gives another.
  ASSERT_FLOAT_EQ(GuiScaleX, 1.875f);
  for (const Case& c : cases) {
    STYLE_TABLE_ENTRY Run[] = {StyleNumber(9, 350, c.Icon), StyleNumber(9, 351, c.Part),
                               StyleNumber(9, 352, 1), StyleRunEnd(9), StyleTableEnd()};
    PROPERTY_ENTRY* List = nullptr;
    BuildPropertyList(&List, Run);
    // Hands the list to the fixture, since the local pointer is gone after this pass while the
    // button has been given the list.
    Lists.push_back(List);
    CButton* B = Make<CButton>(nullptr);
    B->SetProperties(List);
    EXPECT_EQ(B->GetIconView()->GetWidth(), c.IconSide) << c.Icon;
    // The height follows the same horizontal factor as the width; the vertical one would give 33
    // for 24.
    EXPECT_EQ(B->GetIconView()->GetHeight(), c.IconSide) << c.Icon;
    EXPECT_EQ(B->GetView()->GetWidth(), c.Width) << c.Part;
    EXPECT_EQ(B->GetLabel()->GetView()->GetWidth(), c.Width) << "the label takes the part width";
  }
}

}  // namespace
