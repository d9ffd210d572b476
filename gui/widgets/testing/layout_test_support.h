// A small fixture for the layout tests: a platform for the pool, a parent
// view with a layout and children of given sizes, released at the end with
// the pool checked.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "emu/testing/driver_test_platform.h"
#include "gui/runtime/view/layout.h"
#include "gui/runtime/view/view.h"

namespace layouttest {

class LayoutFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform = std::make_unique<emu::DriverTestPlatform>();
    PoolBefore = Platform->core().LivePoolAllocations();
    Parent = new CView(nullptr);
  }
  void TearDown() override {
    Parent->Release();
    EXPECT_EQ(Platform->core().LivePoolAllocations(), PoolBefore) << "pool blocks left behind";
  }
  // Attaches Layout the way a container does: the view takes a reference,
  // the creator drops its own.
  template <typename T>
  T* Attach(T* Layout) {
    Parent->SetLayout(Layout);
    Layout->Release();
    return Layout;
  }
  // A child of W x H appended and recorded as a widget's view would be.
  CView* Child(INT32 W, INT32 H) {
    CView* V = new CView(Parent);
    V->SetWidth(W);
    V->SetHeight(H);
    Parent->NotifyLayoutChildAdded(V);
    Children.push_back(V);
    return V;
  }
  std::vector<INT32> Xs() const {
    std::vector<INT32> R;
    for (CView* V : Children) R.push_back(V->GetX());
    return R;
  }
  std::vector<INT32> Ys() const {
    std::vector<INT32> R;
    for (CView* V : Children) R.push_back(V->GetY());
    return R;
  }
  std::vector<CView*> SiblingOrder() const {
    std::vector<CView*> R;
    for (CView* V = Parent->GetFirstChild(); V != nullptr; V = V->GetNextSibling()) R.push_back(V);
    return R;
  }

  std::unique_ptr<emu::DriverTestPlatform> Platform;
  size_t PoolBefore = 0;
  CView* Parent = nullptr;
  std::vector<CView*> Children;
};

}  // namespace layouttest
