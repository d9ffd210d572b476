// Tests of the visible window of a frame's controls.
#include "engine/browser/frame_fit.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/post_flow_state.h"

namespace {

// Checks the index FrameFitControls returns for frames built in memory, without any page or
// screen. Each case gives a height, the access flags of its controls, a starting end and a
// direction; Frame turns these into control records, and the loop compares the result. AccessLevel
// is global and the access flags are judged against it, so it is 1 for the cases and goes back to
// 0 afterwards.
constexpr UINT32 kHidden = 3u << CONTROL_FLAG_ACCESS_SHIFT;   // hidden from the user level
constexpr UINT32 kGrayed = 2u << CONTROL_FLAG_ACCESS_SHIFT;   // grayed out for the user level

// Object points into Pointers, which points into Records. Records gets its full size before any
// address is taken, and a copied Frame would still point at the vectors of the first one.
struct Frame {
  std::vector<CONTROL_OBJECT> Records;
  std::vector<CONTROL_OBJECT*> Pointers;
  FRAME_OBJECT Object = {};
  Frame(UINT8 Height, const std::vector<UINT32>& Flags) : Records(Flags.size()) {
    for (size_t i = 0; i < Flags.size(); ++i) {
      Records[i].Methods = &gControlBaseMethods;  // one row each
      Records[i].ControlData.Flags = CONTROL_FLAG_PARSED | Flags[i];
      Pointers.push_back(&Records[i]);
    }
    Object.Layout.Height = Height;
    Object.Controls = Pointers.data();
    Object.ControlCount = (UINT32)Pointers.size();
  }
};

TEST(FrameFitTest, WindowsOfOneRowControls) {
  AccessLevel = 1;
  struct Case {
    const char* Name;
    UINT8 Height;
    std::vector<UINT32> Flags;
    UINT32 First, Last;
    FRAME_FIT_END End;
    UINT32 Result;
  } cases[] = {
      {"a frame of 20 rows shows 19", 20, std::vector<UINT32>(30, 0), 0, 0, FRAME_FIT_END::Last, 18},
      {"all fit", 20, std::vector<UINT32>(5, 0), 0, 0, FRAME_FIT_END::Last, 4},
      {"hidden controls take no rows", 4, {0, kHidden, kHidden, 0, 0, 0, 0}, 0, 0, FRAME_FIT_END::Last, 4},
      {"grayed controls take their row", 4, {0, kGrayed, 0, 0, 0}, 0, 0, FRAME_FIT_END::Last, 2},
      {"from a later first control", 4, std::vector<UINT32>(10, 0), 5, 0, FRAME_FIT_END::Last, 7},
      {"backward from the last", 4, std::vector<UINT32>(10, 0), 0, 9, FRAME_FIT_END::First, 7},
      {"backward stops at index 0", 20, std::vector<UINT32>(5, 0), 0, 4, FRAME_FIT_END::First, 0},
  };
  // For the hidden case, indexes 0, 3 and 4 take three rows and index 5 would reach the height of
  // 4, so the window ends at 4.
  for (Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Frame f(c.Height, c.Flags);
    f.Object.FirstVisible = c.First;
    f.Object.LastVisible = c.Last;
    EXPECT_EQ(FrameFitControls(&f.Object, c.End), c.Result);
  }
  AccessLevel = 0;
  FRAME_OBJECT empty = {};
  EXPECT_EQ(FrameFitControls(&empty, FRAME_FIT_END::Last), 0u);
  EXPECT_EQ(FrameFitControls(nullptr, FRAME_FIT_END::First), 0u);
}

}  // namespace
