// Tests of the pop-up list in question mode: the options of a one-of
// question, the title from its prompt, paging and the reported index.
#include "engine/browser/popup_list.h"

#include "engine/browser/action_reader.h"
#include "engine/forms/testing/question_value_test_support.h"
#include "engine/post/text_screen_buffer.h"

namespace qtest {
namespace {

// Runs a pop-up list on a six-option question built in memory and checks both its state and the
// characters it leaves in the pending screen buffer. The fixture sets up a text screen of 31 rows
// by 100 columns on top of QuestionWorld, and FindRow searches that buffer for text. Key puts a
// key into a reader's action and hands it straight to HandleAction, so no console input is
// involved. Record collects what the list reports in the static Reports.
class QuestionListTest : public QuestionWorld {
 protected:
  void SetUp() override {
    QuestionWorld::SetUp();
    gTextRows = 31;
    gTextColumns = 100;
    gPendingScreen = gShownScreen = nullptr;
    ASSERT_EQ(AllocateScreenBuffers(0), EFI_SUCCESS);
  }
  void TearDown() override {
    FreePoolAndClear(&gPendingScreen);
    FreePoolAndClear(&gShownScreen);
    HiiReleaseGlyphWidthCache();
    QuestionWorld::TearDown();
  }
  // The buffer is one flat run of cells, so row 2 starts at cell 200. The 100 here and the 31 in
  // FindRow must match the sizes given in SetUp.
  static std::u16string Row(UINTN R) { return std::u16string(gPendingScreen->Characters + R * 100, 100); }
  static int FindRow(const std::u16string& Text) {
    for (UINTN r = 0; r < 31; ++r)
      if (Row(r).find(Text) != std::u16string::npos) return (int)r;
    return -1;
  }
  static inline std::vector<int> Reports;
  static EFI_STATUS Record(VOID*, CONTROL_OBJECT*, VOID* Data) {
    // A null Data is stored as -1, which no u16 index can equal, so Escape stays distinct from
    // choosing row 0.
    Reports.push_back(Data != nullptr ? *(UINT16*)Data : -1);
    return EFI_SUCCESS;
  }
  static void Key(CONTROL_OBJECT* List, ACTION_READER* Reader, UINT16 Scan, CHAR16 Char) {
    ActionReaderClearAction(Reader);
    Reader->Action.Kind = ACTION_KIND_KEY;
    Reader->Action.Data.Key.Key.ScanCode = Scan;
    Reader->Action.Data.Key.Key.UnicodeChar = Char;
    EXPECT_EQ(List->Methods->HandleAction(List, Reader), EFI_SUCCESS);
  }
};

TEST_F(QuestionListTest, OffersTheOptionsOfAOneOf) {
  Ifr ifr;
  ifr.Op(EFI_IFR_FORM_OP, Le16(1) + Le16(1), true);
  size_t oneOf = ifr.Number(EFI_IFR_ONE_OF_OP, 2, kVarStoreEfi, 1, 0, 1, 0, 0, 0, true);
  // Option i takes string id 1 + i and value i, so ids 1 to 6 name the values 0 to 5.
  for (uint16_t i = 0; i < 6; ++i) ifr.Option(1 + i, EFI_IFR_TYPE_NUM_SIZE_16, i);
  ifr.End();
  ifr.End();
  ControlDef def;
  def.Type = ControlType::OneOf, def.Opcode = oneOf, def.QuestionId = 2, def.Flags = CONTROL_FLAG_PARSED;
  std::vector<std::u16string> strings = {u"Option one", u"Option two", u"Option three", u"Option four",
                                         u"Option five", u"Option six"};
  strings.resize(0x10, u"unused");
  strings[0x0F] = u"Boot mode";  // id 0x10: the question's prompt
  Build(ifr, {{def}}, strings);
  CONTROL_OBJECT* list = nullptr;
  ASSERT_EQ(PopupListCreate(&list), EFI_SUCCESS);
  ASSERT_EQ(list->Methods->Initialize(list, Control(1, 0)), EFI_SUCCESS);
  auto* pl = (POPUP_LIST_OBJECT*)list;
  EXPECT_EQ(pl->ItemCount, 6u);
  EXPECT_EQ(list->Height, 8u) << "the options and the frame";
  // Reports is static and would otherwise keep entries from an earlier test.
  Reports.clear();
  list->Methods->SetCallback(list, nullptr, Record, nullptr);
  ASSERT_EQ(list->Methods->Draw(list), EFI_SUCCESS);
  int first = FindRow(u"Option one");
  ASSERT_GE(first, 0);
  EXPECT_EQ(FindRow(u"Option six"), first + 5);
  EXPECT_EQ(FindRow(u" Boot mode "), first - 1) << "the question's prompt is the title";
  ACTION_READER* reader = nullptr;
  ASSERT_EQ(ActionReaderCreate(&reader), EFI_SUCCESS);
  // The height of 8 gives a step of 5, which moves the selection from 0 to 5.
  Key(list, reader, 0x0A, 0);  // page down: height - 3 rows
  EXPECT_EQ(pl->Selected, 5u);
  Key(list, reader, 0x0A, 0);
  EXPECT_EQ(pl->Selected, 5u) << "clamped to the last";
  Key(list, reader, 0x02, 0);
  EXPECT_EQ(pl->Selected, 0u) << "down on the last wraps";
  Key(list, reader, 0x09, 0);
  EXPECT_EQ(pl->Selected, 0u) << "page up clamped to the first";
  Key(list, reader, 0x01, 0);
  EXPECT_EQ(pl->Selected, 5u) << "up on the first wraps";
  Key(list, reader, 0, 0x0D);
  Key(list, reader, 0x17, 0);
  EXPECT_EQ(Reports, (std::vector<int>{5, -1})) << "enter reports the index, escape no data";
  reader->Action.Kind = ACTION_KIND_TIMER;
  EXPECT_EQ(list->Methods->HandleAction(list, reader), EFI_UNSUPPORTED);
  ActionReaderRelease(&reader);
  list->Methods->Destroy(list, TRUE);
  // The pending buffer is searched without another draw, so Destroy itself must have put the old
  // cells back.
  EXPECT_EQ(FindRow(u"Option one"), -1) << "the screen under the list is back";
}

}  // namespace
}  // namespace qtest
