// The update queue: delegates linked at the head, one Invoke per pass
// however often a delegate is marked, repeated walks when an Invoke marks
// others, and delegates that release themselves or others from Invoke.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/runtime/draw/update_queue.h"
#include "gui/runtime/view/view.h"

namespace {

// Each test drives the singleton queue through Flush and checks the order of events in a log: a
// TestDelegate appends its name when invoked and its name plus " freed" when destroyed. The
// fixture points gLog at its own vector for the length of one test. Delegates must be freed before
// TearDown clears gLog, because the destructor writes through it without a check.
std::vector<std::string>* gLog = nullptr;

class TestDelegate : public CDelegate {
 public:
  explicit TestDelegate(std::string Name) : Name(std::move(Name)) { Live++; }
  ~TestDelegate() override {
    Live--;
    gLog->push_back(Name + " freed");
  }
  VOID Invoke() override {
    gLog->push_back(Name);
    // Every action works once: its field is cleared before it acts, so a later Invoke only logs
    // the name.
    if (MarkOther != nullptr) {
      CDelegate* Other = MarkOther;
      MarkOther = nullptr;
      Other->MarkPending();
    }
    if (ReleaseOther != nullptr) {
      CDelegate* Other = ReleaseOther;
      ReleaseOther = nullptr;
      Other->Release();
    }
    if (ReleaseSelf) {
      ReleaseSelf = FALSE;
      // Under a walk this takes the count from 2 to 1, so the object outlives its own Invoke and
      // the walk's release destroys it.
      Release();
    }
  }
  std::string Name;
  CDelegate* MarkOther = nullptr;
  CDelegate* ReleaseOther = nullptr;
  BOOLEAN ReleaseSelf = FALSE;
  // Shared by all tests, so a delegate leaked in one also breaks the zero checks of later ones.
  static inline int Live = 0;
};

class UpdateQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The queue outlives each test; this drops links and a pending mark left by an earlier one.
    GetUpdateQueue()->Reset();
    gLog = &Log;
  }
  void TearDown() override {
    GetUpdateQueue()->Reset();
    gLog = nullptr;
  }
  std::vector<std::string> Log;
};

TEST_F(UpdateQueueTest, NewDelegatesGoToTheHeadAndLeaveWhenFreed) {
  auto* A = new TestDelegate("a");
  auto* B = new TestDelegate("b");
  EXPECT_EQ(GetUpdateQueue()->GetHead(), B);
  EXPECT_EQ(B->GetNext(), A);
  EXPECT_EQ(A->GetPrev(), B);
  EXPECT_EQ(A->GetRefCount(), 1);
  EXPECT_FALSE(A->GetIsPending());
  B->Release();
  EXPECT_EQ(GetUpdateQueue()->GetHead(), A);
  EXPECT_EQ(A->GetPrev(), nullptr);
  A->Release();
  EXPECT_EQ(GetUpdateQueue()->GetLength(), 0u);
  EXPECT_EQ(TestDelegate::Live, 0);
}

TEST_F(UpdateQueueTest, MarkedTwiceInvokedOnceAndAMarkFromInvokeWalksAgain) {
  auto* A = new TestDelegate("a");
  auto* B = new TestDelegate("b");  // head: walked first
  A->MarkPending();
  A->MarkPending();
  EXPECT_TRUE(GetUpdateQueue()->IsPending());
  A->MarkOther = B;  // B was already passed in this walk
  // The first walk passes b unmarked, then a marks b and the queue again, so Flush makes a second
  // walk that runs b.
  GetUpdateQueue()->Flush();
  EXPECT_EQ(Log, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(GetUpdateQueue()->IsPending());
  EXPECT_FALSE(A->GetIsPending());
  Log.clear();
  GetUpdateQueue()->Flush();
  EXPECT_TRUE(Log.empty());
  A->Release();
  B->Release();
}

TEST_F(UpdateQueueTest, ADelegateThatReleasesItselfOrTheNextOne) {
  auto* C = new TestDelegate("c");
  auto* B = new TestDelegate("b");
  auto* A = new TestDelegate("a");  // order a, b, c
  A->ReleaseSelf = TRUE;
  A->ReleaseOther = B;  // the one the walk goes to next
  A->MarkPending();
  B->MarkPending();
  C->MarkPending();
  // Freeing b during a's Invoke relinks a to c, and the walk reads the next link only afterwards,
  // so it goes on to c.
  GetUpdateQueue()->Flush();
  EXPECT_EQ(Log, (std::vector<std::string>{"a", "b freed", "a freed", "c"}))
      << "b is freed before its turn and never run; a lives until the walk lets go";
  EXPECT_EQ(GetUpdateQueue()->GetHead(), C);
  EXPECT_EQ(GetUpdateQueue()->GetLength(), 1u);
  C->Release();
  EXPECT_EQ(TestDelegate::Live, 0);
}

TEST_F(UpdateQueueTest, ADelegateThatKeepsMarkingItselfIsCutOff) {
  class Looping : public CDelegate {
   public:
    VOID Invoke() override {
      Calls++;
      MarkPending();
    }
    int Calls = 0;
  };
  auto* L = new Looping();
  L->MarkPending();
  GetUpdateQueue()->Flush();
  EXPECT_EQ(L->Calls, static_cast<int>(kUpdateQueueMaxWalks));
  EXPECT_TRUE(GetUpdateQueue()->IsPending()) << "it goes on in the next pass";
  L->Release();
}

TEST_F(UpdateQueueTest, ViewsHoldDelegatesAsSubscribers) {
  auto* D = new TestDelegate("d");
  CView* V = new CView();
  V->AddSubscriber(D, kViewNotifyX);
  EXPECT_EQ(D->GetRefCount(), 2);
  V->SetX(5);
  EXPECT_TRUE(D->GetIsPending());
  D->Release();  // the view's reference keeps it
  // The walk's own reference lifts the count from 1 to 2, enough to pass its RefCount > 1 test.
  GetUpdateQueue()->Flush();
  EXPECT_EQ(Log, (std::vector<std::string>{"d"}));
  V->Release();
  EXPECT_EQ(TestDelegate::Live, 0);
}

}  // namespace
