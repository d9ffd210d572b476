// The order of the virtual operations of CGuiObject and CView: each
// operation sits at its slot, the deleting destructor taking two entries at
// its own slot (the Itanium C++ ABI that the host and the driver share).
#include <gtest/gtest.h>

#include <cstring>

#include "gui/runtime/control/control.h"
#include "gui/runtime/control/widget.h"
#include "gui/runtime/view/gui_object.h"
#include "gui/runtime/view/line_shape.h"
#include "gui/runtime/view/root_window.h"
#include "gui/runtime/view/view.h"

namespace {

// The table index a pointer to a virtual member function carries (its
// pointer half is 1 + the byte offset in the table).
template <typename M>
UINTN TableIndex(M Member) {
  // Both halves are pointer-sized, so the struct overlays the two words of a member pointer under
  // this ABI. A struct is used because the language gives no cast from a member pointer to an
  // integer.
  struct {
    UINTN Pointer;
    // The second word holds the adjustment of the this pointer. It plays no part in the index and
    // is declared so that the sizes agree and the copy takes the whole value.
    INTN Adjust;
  } Raw;
  // The copy below takes sizeof(Raw) bytes from Member. An ABI with one-word or longer member
  // pointers must fail here at compile time, as the copy would otherwise read past Member or
  // decode a different layout.
  static_assert(sizeof(Member) == sizeof(Raw), "two-word member pointers");
  // The bytes are copied rather than read through a cast pointer, which would break the aliasing
  // rules.
  std::memcpy(&Raw, &Member, sizeof(Raw));
  // For a function that isn't virtual the first word is its plain address, which is even when code
  // is aligned, so bit 0 tells the two kinds apart. EXPECT is used since ASSERT needs a function
  // returning void. After a failure the function still returns a number, but a meaningless one.
  EXPECT_EQ(Raw.Pointer & 1, 1u) << "not a virtual function";
  // Removes the marker bit and turns the byte offset into an entry index. With 8-byte pointers the
  // third entry is at offset 16 and its pointer word is 17, so (17 - 1) / 8 gives 2.
  return (Raw.Pointer - 1) / sizeof(VOID*);
}

// One operation to check: the index the compiler really gave it beside the slot it must have. The
// rows hold slots in the documented numbering, where the destructor counts once, and Expected
// converts them to table indices when they are compared.
struct SlotRow {
  // Measured by TableIndex from the member pointer, so it counts both destructor entries.
  UINTN Index;
  // The required position, with the destructor counted as a single slot.
  UINTN Slot;
  // The operation's name from the macro, printed when a row fails, since two differing numbers
  // alone wouldn't tell which declaration moved.
  const char* Name;
};

// Taking the address needs a name that is accessible here and not overloaded. With an overload the
// template argument couldn't be deduced and the row wouldn't compile.
#define SLOT(Class, Name, Slot) {TableIndex(&Class::Name), Slot, #Name}

// Slots after the destructor's are one entry further on.
UINTN Expected(UINTN Slot, UINTN DestructorSlot) { return Slot < DestructorSlot ? Slot : Slot + 1; }

// CGuiObject's destructor has slot 36, so it fills indices 36 and 37. Slots 0 to 35 keep their
// number, while slot 37 is expected at index 38 and slot 38 at index 39.
TEST(GuiSlotOrderTest, GuiObject) {
  // Slot 36 has no row because C++ forbids taking a destructor's address. Its place is proved by
  // its neighbours: HasClassTag must be at index 35 and SetClassTag at 38, which leaves exactly
  // two entries between them.
  const SlotRow Rows[] = {
      SLOT(CGuiObject, GetView, 0),
      SLOT(CGuiObject, AttachView, 1),
      SLOT(CGuiObject, OnDraw, 2),
      SLOT(CGuiObject, OnEvent3, 3),
      SLOT(CGuiObject, OnPointerDown, 4),
      SLOT(CGuiObject, OnPointerUp, 5),
      SLOT(CGuiObject, OnPointerUpOther, 6),
      SLOT(CGuiObject, OnClick, 7),
      SLOT(CGuiObject, ReservedSlot08, 8),
      SLOT(CGuiObject, ReservedSlot09, 9),
      SLOT(CGuiObject, OnThirdButton, 10),
      SLOT(CGuiObject, ReservedSlot11, 11),
      SLOT(CGuiObject, ReservedSlot12, 12),
      SLOT(CGuiObject, ReservedSlot13, 13),
      SLOT(CGuiObject, OnPointerMove, 14),
      SLOT(CGuiObject, OnPointerEnter, 15),
      SLOT(CGuiObject, OnPointerLeave, 16),
      SLOT(CGuiObject, ReservedSlot17, 17),
      SLOT(CGuiObject, ReservedSlot18, 18),
      SLOT(CGuiObject, ReservedSlot19, 19),
      SLOT(CGuiObject, ReservedSlot20, 20),
      SLOT(CGuiObject, OnKey, 21),
      SLOT(CGuiObject, OnSetFocus, 22),
      SLOT(CGuiObject, OnKillFocus, 23),
      SLOT(CGuiObject, OnXChanged, 24),
      SLOT(CGuiObject, OnYChanged, 25),
      SLOT(CGuiObject, OnWidthChanged, 26),
      SLOT(CGuiObject, OnHeightChanged, 27),
      SLOT(CGuiObject, OnTimer, 28),
      SLOT(CGuiObject, OnViewQuery1, 29),
      SLOT(CGuiObject, OnViewNotify1, 30),
      SLOT(CGuiObject, OnViewQuery2, 31),
      SLOT(CGuiObject, OnViewNotify2, 32),
      SLOT(CGuiObject, OnEvent, 33),
      SLOT(CGuiObject, OnActiveMarkChanged, 34),
      SLOT(CGuiObject, HasClassTag, 35),
      SLOT(CGuiObject, SetClassTag, 37),
      SLOT(CGuiObject, GetClassTag, 38),
  };
  // Slots 0 to 35 make 36 rows, and slots 37 and 38 make 38. The loop below can only check rows
  // that exist, so this count catches one that was dropped from the list.
  EXPECT_EQ(sizeof(Rows) / sizeof(Rows[0]), 38u);
  for (const SlotRow& Row : Rows) {
    // A failure here doesn't stop the loop. A virtual function inserted or removed in the class
    // shifts every later entry, so the first name reported is the one closest to the change.
    EXPECT_EQ(Row.Index, Expected(Row.Slot, 36)) << Row.Name;
  }
  // The root window overrides only the destructor: the other slots stay.
  EXPECT_EQ(TableIndex(&CRootWindow::OnEvent), Expected(33, 36));
  // Where a class doesn't redeclare an operation, this expression names the inherited member and
  // has the base class's type. Either way the index must be the same, since an override reuses the
  // entry of the function it replaces. Slot 38 lies behind the destructor and so is expected at
  // index 39.
  EXPECT_EQ(TableIndex(&CRootWindow::GetClassTag), Expected(38, 36));
}

// CView's destructor is its first virtual function, at slot 0, and takes indices 0 and 1. No slot
// is below 0, so every row is expected one entry further on: GetAbsX at 2 and SetActiveMark, slot
// 195, at 196.
TEST(GuiSlotOrderTest, View) {
  // The rows begin at slot 1 because slot 0 is the destructor, whose address can't be taken.
  const SlotRow Rows[] = {
      SLOT(CView, GetAbsX, 1),
      SLOT(CView, GetAbsY, 2),
      SLOT(CView, CompareX, 3),
      SLOT(CView, CompareY, 4),
      SLOT(CView, GetEffectiveAlpha, 5),
      SLOT(CView, GetParent, 6),
      SLOT(CView, SetParent, 7),
      SLOT(CView, GetListener, 8),
      SLOT(CView, SetListener, 9),
      SLOT(CView, AddChild, 10),
      SLOT(CView, NotifyLayoutChildAdded, 11),
      SLOT(CView, RemoveChild, 12),
      SLOT(CView, MoveChildToEnd, 13),
      SLOT(CView, BringToFront, 14),
      SLOT(CView, MoveChildToHead, 15),
      SLOT(CView, SendToBack, 16),
      SLOT(CView, Invalidate, 17),
      SLOT(CView, RequestLayout, 18),
      SLOT(CView, Render, 19),
      SLOT(CView, Paint, 20),
      SLOT(CView, OnLayoutRequested, 21),
      SLOT(CView, ClearCacheValid, 22),
      SLOT(CView, IsLayoutPending, 23),
      SLOT(CView, AddSubscriber, 24),
      SLOT(CView, RemoveSubscriber, 25),
      SLOT(CView, Notify, 26),
      SLOT(CView, ReleaseSurfaces, 27),
      SLOT(CView, CullIfOffScreen, 28),
      SLOT(CView, GetBounds, 29),
      SLOT(CView, GetSurface, 30),
      SLOT(CView, EnsureSurface, 31),
      SLOT(CView, ContainsPoint, 32),
      SLOT(CView, IntersectsScreen, 33),
      SLOT(CView, GetNextSibling, 34),
      SLOT(CView, SetNextSibling, 35),
      SLOT(CView, GetPrevSibling, 36),
      SLOT(CView, SetPrevSibling, 37),
      SLOT(CView, GetFirstChild, 38),
      SLOT(CView, SetFirstChild, 39),
      SLOT(CView, GetLastChild, 40),
      SLOT(CView, SetLastChild, 41),
      SLOT(CView, FindById, 42),
      SLOT(CView, QueryListener1, 43),
      SLOT(CView, NotifyListener1, 44),
      SLOT(CView, QueryListener2, 45),
      SLOT(CView, NotifyListener2, 46),
      SLOT(CView, FireSetFocus, 47),
      SLOT(CView, FireKillFocus, 48),
      SLOT(CView, MoveIntoViewport, 49),
      SLOT(CView, HitTest, 50),
      SLOT(CView, FindViewport, 51),
      SLOT(CView, AutoSize, 52),
      SLOT(CView, AutoSizeAndRelayout, 53),
      SLOT(CView, RunLayout, 54),
      SLOT(CView, GetLayout, 55),
      SLOT(CView, SetLayout, 56),
      SLOT(CView, BroadcastEvent, 57),
      SLOT(CView, FireEvent, 58),
      SLOT(CView, ReservedSlot59, 59),
      SLOT(CView, SendEventToParent, 60),
      SLOT(CView, FindNextFocusable, 61),
      SLOT(CView, FindPrevFocusable, 62),
      SLOT(CView, GetActiveChild, 63),
      SLOT(CView, SetActiveChild, 64),
      SLOT(CView, SetColorMatrix, 65),
      SLOT(CView, SetImageById, 66),
      SLOT(CView, SetImageFromMemory, 67),
      SLOT(CView, GetImage, 68),
      SLOT(CView, FireKey, 69),
      SLOT(CView, ReservedSlot70, 70),
      SLOT(CView, ReservedSlot71, 71),
      SLOT(CView, FireEvent3, 72),
      SLOT(CView, FirePointerDown, 73),
      SLOT(CView, FirePointerUp, 74),
      SLOT(CView, FireClick, 75),
      SLOT(CView, FirePointerUpOther, 76),
      SLOT(CView, OnRightDown, 77),
      SLOT(CView, OnRightUp, 78),
      SLOT(CView, FireThirdButton, 79),
      SLOT(CView, OnPointerEvent6, 80),
      SLOT(CView, OnPointerEvent7, 81),
      SLOT(CView, OnPointerEvent8, 82),
      SLOT(CView, FirePointerMove, 83),
      SLOT(CView, FirePointerEnter, 84),
      SLOT(CView, FirePointerLeave, 85),
      SLOT(CView, ReservedSlot86, 86),
      SLOT(CView, ReservedSlot87, 87),
      SLOT(CView, ReservedSlot88, 88),
      SLOT(CView, ReservedSlot89, 89),
      SLOT(CView, FireTimer, 90),
      SLOT(CView, UpdateActiveMark, 91),
      SLOT(CView, GetId, 92),
      SLOT(CView, SetId, 93),
      SLOT(CView, GetX, 94),
      SLOT(CView, SetX, 95),
      SLOT(CView, GetY, 96),
      SLOT(CView, SetY, 97),
      SLOT(CView, GetWidth, 98),
      SLOT(CView, SetWidth, 99),
      SLOT(CView, GetHeight, 100),
      SLOT(CView, SetHeight, 101),
      SLOT(CView, GetRotation, 102),
      SLOT(CView, SetRotation, 103),
      SLOT(CView, GetPivotX, 104),
      SLOT(CView, SetPivotX, 105),
      SLOT(CView, GetPivotY, 106),
      SLOT(CView, SetPivotY, 107),
      SLOT(CView, GetAlpha, 108),
      SLOT(CView, SetAlpha, 109),
      SLOT(CView, GetBackgroundColour, 110),
      SLOT(CView, SetBackgroundColour, 111),
      SLOT(CView, GetForegroundColour, 112),
      SLOT(CView, SetForegroundColour, 113),
      SLOT(CView, GetCacheEnabled, 114),
      SLOT(CView, SetCacheEnabled, 115),
      SLOT(CView, GetFocusable, 116),
      SLOT(CView, SetFocusable, 117),
      SLOT(CView, GetPassKeysToNext, 118),
      SLOT(CView, SetPassKeysToNext, 119),
      SLOT(CView, GetClipChildren, 120),
      SLOT(CView, SetClipChildren, 121),
      SLOT(CView, GetUserFlag, 122),
      SLOT(CView, SetUserFlag, 123),
      SLOT(CView, GetEnabled, 124),
      SLOT(CView, SetEnabled, 125),
      SLOT(CView, GetBoxGlow, 126),
      SLOT(CView, SetBoxGlow, 127),
      SLOT(CView, GetBoxFrame, 128),
      SLOT(CView, SetBoxFrame, 129),
      SLOT(CView, GetBoxFill, 130),
      SLOT(CView, SetBoxFill, 131),
      SLOT(CView, GetHAlign, 132),
      SLOT(CView, SetHAlign, 133),
      SLOT(CView, GetVAlign, 134),
      SLOT(CView, SetVAlign, 135),
      SLOT(CView, GetVisible, 136),
      SLOT(CView, SetVisible, 137),
      SLOT(CView, GetUseParentOrigin, 138),
      SLOT(CView, SetUseParentOrigin, 139),
      SLOT(CView, GetChildOrigin, 140),
      SLOT(CView, SetChildOrigin, 141),
      SLOT(CView, GetOrigin, 142),
      SLOT(CView, SetOrigin, 143),
      SLOT(CView, GetShadowEnabled, 144),
      SLOT(CView, SetShadowEnabled, 145),
      SLOT(CView, GetGlowBlurStyle, 146),
      SLOT(CView, SetGlowBlurStyle, 147),
      SLOT(CView, GetShadowRadius, 148),
      SLOT(CView, SetShadowRadius, 149),
      SLOT(CView, GetAlignMarginX, 150),
      SLOT(CView, SetAlignMarginX, 151),
      SLOT(CView, GetAlignMarginY, 152),
      SLOT(CView, SetAlignMarginY, 153),
      SLOT(CView, GetFloatTag, 154),
      SLOT(CView, SetFloatTag, 155),
      SLOT(CView, GetHitTestable, 156),
      SLOT(CView, SetHitTestable, 157),
      SLOT(CView, GetBlurBackdrop, 158),
      SLOT(CView, SetBlurBackdrop, 159),
      SLOT(CView, GetAuxPointer, 160),
      SLOT(CView, SetImageByName, 161),
      SLOT(CView, GetBackgroundImageEnabled, 162),
      SLOT(CView, SetBackgroundImageEnabled, 163),
      SLOT(CView, GetHasContent, 164),
      SLOT(CView, SetHasContent, 165),
      SLOT(CView, GetOpaque, 166),
      SLOT(CView, SetOpaque, 167),
      SLOT(CView, GetLayoutExcluded, 168),
      SLOT(CView, SetLayoutExcluded, 169),
      SLOT(CView, GetByteTag, 170),
      SLOT(CView, SetByteTag, 171),
      SLOT(CView, GetPaddingX, 172),
      SLOT(CView, SetPaddingX, 173),
      SLOT(CView, GetPaddingY, 174),
      SLOT(CView, SetPaddingY, 175),
      SLOT(CView, GetAutoSize, 176),
      SLOT(CView, SetAutoSize, 177),
      SLOT(CView, GetAutoWidth, 178),
      SLOT(CView, SetAutoWidth, 179),
      SLOT(CView, GetAutoHeight, 180),
      SLOT(CView, SetAutoHeight, 181),
      SLOT(CView, GetKeepInViewport, 182),
      SLOT(CView, SetKeepInViewport, 183),
      SLOT(CView, GetUseColorMatrix, 184),
      SLOT(CView, SetUseColorMatrix, 185),
      SLOT(CView, GetScale, 186),
      SLOT(CView, SetScale, 187),
      SLOT(CView, GetKeepContents, 188),
      SLOT(CView, SetKeepContents, 189),
      SLOT(CView, GetActiveLeaf, 190),
      SLOT(CView, SetActiveLeaf, 191),
      SLOT(CView, GetActiveMarkGroup, 192),
      SLOT(CView, SetActiveMarkGroup, 193),
      SLOT(CView, GetActiveMark, 194),
      SLOT(CView, SetActiveMark, 195),
  };
  // Slots 1 to 195 without a gap make 195 rows.
  EXPECT_EQ(sizeof(Rows) / sizeof(Rows[0]), 195u);
  for (const SlotRow& Row : Rows) {
    // The second argument is the destructor's slot, 0 here and 36 for the CGuiObject family.
    // Passing the wrong one would shift the expectation for the slots between the two.
    EXPECT_EQ(Row.Index, Expected(Row.Slot, 0)) << Row.Name;
  }
}

// Overrides must stay at the indices of the CGuiObject operations with the same slots, and the
// widget's own GetDragState must follow directly. A signature that no longer matched the base
// would declare a new function, which would get an entry at the end of the table and fail its row.
TEST(GuiSlotOrderTest, Widget) {
  // A selection of slots, not the whole table, so gaps between the numbers are intended.
  // GetDragState at slot 39 comes right after CGuiObject's last slot, 38, and is expected at index
  // 40. It would therefore also move if the base class gained a virtual function at its end.
  const SlotRow Rows[] = {
      SLOT(CWidget, GetView, 0),
      SLOT(CWidget, OnDraw, 2),
      SLOT(CWidget, OnPointerDown, 4),
      SLOT(CWidget, OnPointerUp, 5),
      SLOT(CWidget, OnPointerEnter, 15),
      SLOT(CWidget, OnWidthChanged, 26),
      SLOT(CWidget, OnHeightChanged, 27),
      SLOT(CWidget, GetClassTag, 38),
      SLOT(CWidget, GetDragState, 39),
  };
  for (const SlotRow& Row : Rows) {
    // The destructor keeps the base's two entries in a derived table, so 36 applies here too.
    EXPECT_EQ(Row.Index, Expected(Row.Slot, 36)) << Row.Name;
  }
}

// Covers three layers of one table: slots up to 38 are shared with CGuiObject, 39 with CWidget,
// and 40 to 61 continue with the control's operations. A virtual function added to either lower
// class would move all of the control's operations from slot 40 on.
TEST(GuiSlotOrderTest, Control) {
  // Below slot 39 only some of the operations are listed. From 39 to 61 the list has no gap, and
  // ApplyStateColours at slot 61 is expected at index 62.
  const SlotRow Rows[] = {
      SLOT(CControl, OnDraw, 2),
      SLOT(CControl, OnPointerDown, 4),
      SLOT(CControl, OnPointerUp, 5),
      SLOT(CControl, OnPointerEnter, 15),
      SLOT(CControl, OnPointerLeave, 16),
      SLOT(CControl, OnKey, 21),
      SLOT(CControl, OnSetFocus, 22),
      SLOT(CControl, OnKillFocus, 23),
      SLOT(CControl, OnWidthChanged, 26),
      SLOT(CControl, OnHeightChanged, 27),
      SLOT(CControl, OnEvent, 33),
      SLOT(CControl, OnActiveMarkChanged, 34),
      SLOT(CControl, HasClassTag, 35),
      SLOT(CControl, GetClassTag, 38),
      SLOT(CControl, GetDragState, 39),
      SLOT(CControl, Activate, 40),
      SLOT(CControl, SetProperties, 41),
      SLOT(CControl, SetEventContext, 42),
      SLOT(CControl, GetEventContext, 43),
      SLOT(CControl, SetValueKind, 44),
      SLOT(CControl, SetQuestionDataKind, 45),
      SLOT(CControl, SetEventCallback, 46),
      SLOT(CControl, SetValueData, 47),
      SLOT(CControl, SetState, 48),
      SLOT(CControl, GetState, 49),
      SLOT(CControl, SetQuestionData, 50),
      SLOT(CControl, SetFocusable, 51),
      SLOT(CControl, RegisterFocusable, 52),
      SLOT(CControl, Reserved53, 53),
      SLOT(CControl, GetLastUnicodeChar, 54),
      SLOT(CControl, GetLastScanCode, 55),
      SLOT(CControl, FocusNavigate, 56),
      SLOT(CControl, ReorderFocusables, 57),
      SLOT(CControl, InsertFocusablesAfter, 58),
      SLOT(CControl, RemoveFocusablesAfter, 59),
      SLOT(CControl, GetLastKeyData, 60),
      SLOT(CControl, ApplyStateColours, 61),
  };
  // 14 rows up to slot 38 and 23 from slot 39 to 61.
  EXPECT_EQ(sizeof(Rows) / sizeof(Rows[0]), 37u);
  for (const SlotRow& Row : Rows) {
    EXPECT_EQ(Row.Index, Expected(Row.Slot, 36)) << Row.Name;
  }
}

// Checks one operation on each side of the destructor: slot 2 stays at index 2, slot 38 is
// expected at 39.
TEST(GuiSlotOrderTest, LineShape) {
  // The line shape replaces only the drawing: the table is CGuiObject's.
  EXPECT_EQ(TableIndex(&CLineShape::OnDraw), Expected(2, 36));
  EXPECT_EQ(TableIndex(&CLineShape::GetClassTag), Expected(38, 36));
}

}  // namespace
