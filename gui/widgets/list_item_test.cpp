// List items and list item buttons: binding to a delegate, activation with
// the index, the missing target, and the keys of a standalone item.
#include "gui/widgets/list_item_button.h"

#include "gui/widgets/click_delegate.h"
#include "gui/widgets/testing/widget_test_fixture.h"

namespace {

using widgettest::gEvents;

// Exercises rows and button rows through their public calls and checks what reaches the delegate
// or the event log. CountingDelegate records each index it is invoked with, so a plain row can be
// observed without events. The button tests read gEvents instead, whose entries combine the
// reported id with the event code. The last test removes the item from inside its own event.
class CountingDelegate : public CClickDelegate {
 public:
  CountingDelegate() : CClickDelegate(nullptr) {}
  VOID Invoke(UINT32 Index, UINTN, UINTN) override { Indexes.push_back(Index); }
  std::vector<UINT32> Indexes;
};

class ListItemTest : public widgettest::WidgetFixture {};

TEST_F(ListItemTest, AnUnboundItemDoesNothingAndABoundOnePassesItsIndex) {
  CListItem* Item = Report(Make<CListItem>(nullptr, 300), 5);
  EXPECT_EQ(Item->GetView()->GetWidth(), 300);
  Item->OnClick(1, 1, 1, Item->GetView());
  Item->Activate();
  EXPECT_TRUE(gEvents.empty());
  auto* Target = new CountingDelegate();
  EXPECT_EQ(Item->BindInvokeTarget(Target, 4), Target);
  // One reference from creation and one taken by the item, which is why the test must release its
  // own at the end.
  EXPECT_EQ(Target->GetRefCount(), 2u);
  Item->OnClick(1, 1, 1, Item->GetView());
  Item->Activate();
  // One 4 comes from OnClick and one from Activate, since both take the same path.
  EXPECT_EQ(Target->Indexes, (std::vector<UINT32>{4, 4}));
  EXPECT_TRUE(gEvents.empty()) << "a plain item raises nothing of its own";
  Root->RemoveChild(Item->GetView());  // the item releases its reference
  EXPECT_EQ(Target->GetRefCount(), 1u);
  Target->Release();
}

TEST_F(ListItemTest, AnItemTakesTheFocusMarkWithoutAFocusEvent) {
  CListItem* Item = Make<CListItem>(nullptr, 200);
  CView* Before = CurrentFocusView;
  Item->OnSetFocus();
  EXPECT_TRUE(Item->Focused);
  EXPECT_EQ(CurrentFocusView, Before);
  EXPECT_EQ(Item->Reserved53(), nullptr);
}

TEST_F(ListItemTest, AButtonItemRaisesCodeNineOnEnterAndClick) {
  CListItemButton* B = Report(Make<CListItemButton>(nullptr), 11);
  // This 9 is a key action, while the 9 in the expected "11 9" is the event code and 11 the
  // reported id.
  EXPECT_TRUE(B->OnKey(9));
  B->OnClick(1, 1, 1, B->GetView());
  EXPECT_EQ(gEvents, (std::vector<std::string>{"11 9", "11 9"}));
  gEvents.clear();
  EXPECT_FALSE(B->OnKey(7)) << "Tab is left to the parents";
  B->GetView()->SetFocusable(FALSE);
  // OnKey returns TRUE for Enter whatever Activate achieved, so the key counts as used even when
  // no event follows.
  EXPECT_TRUE(B->OnKey(9)) << "consumed";
  EXPECT_TRUE(gEvents.empty()) << "but not raised without focusability";
}

TEST_F(ListItemTest, AButtonItemDestroyedByItsOwnEventIsNotTouchedAfterIt) {
  CListItemButton* B = Report(Make<CListItemButton>(nullptr), 12);
  UINTN Live = CGuiObject::LiveCount();
  static CView* sRoot;
  static CView* sItem;
  // The statics let the lambda reach the views without capturing anything.
  sRoot = Root;
  sItem = B->GetView();
  widgettest::gEventReaction = [](UINT64, UINT32) { sRoot->RemoveChild(sItem); };
  // The removal happens inside Activate. OnKey then returns a constant and reads no member of the
  // destroyed item.
  EXPECT_TRUE(B->OnKey(9));
  EXPECT_EQ(gEvents.size(), 1u);
  EXPECT_EQ(CGuiObject::LiveCount(), Live - 2) << "the item and its label are gone";
}

}  // namespace
