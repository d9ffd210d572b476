// CSetupItemRow: the row that wraps one question of a setup page: the
// question's prompt and value widgets sit side by side or wrapped in its
// item view by a flow layout; the row grows with what it holds, shows a
// highlight bar (or a state image) while it has the focus or the pointer,
// tells its owner when the focus enters or leaves it, and moves the focus
// between its children with Left, Right and Tab when its mode asks for it.
#pragma once

#include "gui/runtime/control/control.h"
#include "gui/runtime/draw/update_queue.h"

class CFlowLayout;

constexpr INT32 kRowHighlightInset = 3;  // the bar's distance from the row's top and bottom

class CSetupItemRow : public CControl {
 public:
  // The highlight view, then the item view with a flow layout (margins and
  // gaps 0, mode 0), both under the content view, which does not clip.
  explicit CSetupItemRow(CView* Parent);
  ~CSetupItemRow() override;

  // Keys are not the row's.
  BOOLEAN OnKey(UINT32 Action) override;
  // The pointer over the row itself counts as over its children.
  VOID OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnYChanged() override;
  VOID OnWidthChanged() override;
  // Follows the layout's content height when the item view sizes itself,
  // else the row's height; the bar 6 pixels shorter (0 for 5 pixels or
  // less).
  VOID OnHeightChanged() override;
  VOID OnEvent(UINT32 Code) override;
  // The base tags, 407 (flow mode) and 342 to 345 (layout margins and gaps,
  // scaled).
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  VOID SetState(UINT32 NewState) override;
  // The item view: the row's children are created there.
  CView* Reserved53() override;

  CView* GetItemView() const { return ItemView; }
  CView* GetHighlightView() const { return HighlightView; }
  CFlowLayout* GetLayout() const { return Layout; }

  INT32 LastContentHeight = -1;
  UINT32 FlowMode = 0;
  BOOLEAN RowHovered = FALSE;
  BOOLEAN RowFocused = FALSE;

 private:
  class CHeightDelegate : public CDelegate {
   public:
    explicit CHeightDelegate(CSetupItemRow* Row) { Owner = Row; }
    VOID Forget() { Owner = nullptr; }
    VOID Invoke() override {
      if (Owner != nullptr) static_cast<CSetupItemRow*>(Owner)->OnHeightChanged();
    }
  };

  BOOLEAN HasStateImage() const;
  VOID ShowStateImage();
  VOID HideStateImage();
  VOID Circle(BOOLEAN Forward);
  VOID FocusIn();
  VOID FocusOut();
  VOID PointerIn();
  VOID PointerOut();

  CView* ItemView = nullptr;
  CView* HighlightView = nullptr;
  CFlowLayout* Layout = nullptr;
  CHeightDelegate* HeightDelegate = nullptr;
};
