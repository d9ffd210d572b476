// CListBox: a scrolling column of rows, one CListItem per option of a
// one-of holder: the drop-down list of the popup selector, the list of the
// popup-list dialog and the option list of some pages. At most ten rows
// count as visible; the keys move a focused row, Enter or a click chooses
// it (code 9 with its index, or, while a dialog runs its modal loop, the
// dialog's chosen row), "+" and "-" choose the next or previous option at
// once, and Esc dismisses the list (code 13).
#pragma once

#include "gui/runtime/control/control.h"
#include "gui/widgets/click_delegate.h"

class CListItem;
class CLinearLayout;
class CScrollBar;

constexpr INT16 kListBoxVisibleRows = 10;
constexpr UINT32 kListBoxRoleCount = 4;  // normal, focused, hover, hover and focused

// The list box's own property tags.
enum : UINT32 {
  kPropListAutoHeight = 390,     // 1: the list view's auto-height and auto-size
  kPropDismissOutside = 408,     // 1: a release outside raises code 13
  kPropListColourFirst = 1010,   // 1010-1015: the list's 305, 306, 314, 336, 316 and 337 colours
  kPropListColourLast = 1015,
  kPropRowColourFirst = 1016,    // 1016-1023: row text and background, by role
  kPropRowColourLast = 1023,
};

class CListBox : public CControl {
 public:
  // The scroll bar under the content view with the list view as its
  // content (a vertical linear layout, auto-height); glow, frame and fill
  // on, white frame, black fill.
  explicit CListBox(CView* Parent);
  ~CListBox() override;

  // Code 13 when dismiss-on-outside is set (callback and focusable view).
  VOID OnPointerUpOther(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  BOOLEAN OnKey(UINT32 Action) override;
  VOID OnSetFocus() override;
  VOID OnKillFocus() override;
  VOID OnXChanged() override;
  VOID OnYChanged() override;
  VOID OnWidthChanged() override;
  VOID OnHeightChanged() override;
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  // With an index value (kind 106) the selection, and the focus moves to it.
  VOID SetValueData(VOID* Buffer, UINTN Size) override;
  // A one-of holder (kind 202): a row per option (rows made before are
  // reused; rows left over from a longer list are hidden).
  VOID SetQuestionData(VOID* Holder) override;
  // The list view.
  CView* Reserved53() override;

  INT16 GetSelectedIndex() const { return SelectedIndex; }
  INT16 GetFocusedRow() const { return FocusedRow; }
  INT16 GetVisibleRows() const { return VisibleRows; }
  INT32 GetRowCount() const { return RowCount; }
  CListItem* GetRow(INT32 Index) const;
  CView* GetListView() const { return ListView; }
  CScrollBar* GetScrollBar() const { return ScrollBar; }
  // Applies the list's and its rows' colour tags (1010-1023) of List.
  VOID ApplyColourProperties(const PROPERTY_ENTRY* List);
  // The focus highlight moves to the selected row.
  VOID FocusSelectedRow();
  // TRUE when the holder's third and last option is a fixed message.
  BOOLEAN HasTrailingMessage() const;

  UINT32 RowTextColours[kListBoxRoleCount] = {};
  UINT32 RowBackgroundColours[kListBoxRoleCount] = {};
  BOOLEAN DismissOutside = FALSE;

 private:
  class CListBoxClickDelegate : public CClickDelegate {
   public:
    explicit CListBoxClickDelegate(CListBox* Box) : CClickDelegate(Box) {}
    VOID Invoke(UINT32 Index, UINTN Value1, UINTN Value2) override;
  };

  UINT32 OptionCount() const;
  VOID ApplyOwnProperty(const PROPERTY_ENTRY* Entry);
  CListItem* MakeRow();
  VOID StyleRow(CListItem* Row);
  VOID FillRow(CListItem* Row, UINT32 Option);
  VOID MoveFocus(INT32 To);
  // Scrolls Row into the visible area, its top (Mode 1) or bottom (2) aligned.
  VOID ScrollRow(INT32 Row, UINT32 Mode);
  INT32 RowTop(INT32 Row) const;
  INT32 RowBottom(INT32 Row) const;
  INT32 VisibleTop() const;
  INT32 VisibleBottom() const;
  // "+" (Step 1) and "-" (Step -1).
  BOOLEAN StepChoice(INT32 Step);
  VOID RaiseDismiss();

  INT16 SelectedIndex = 0;
  INT16 FocusedRow = 0;
  INT16 VisibleRows = kListBoxVisibleRows;
  INT32 RowCount = 0;
  CView* ListView = nullptr;
  CScrollBar* ScrollBar = nullptr;
  CLinearLayout* Layout = nullptr;
  CListItem** Rows = nullptr;  // owned array of RowCount
};
