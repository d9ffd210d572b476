// CListContainer: what the vertical and the horizontal list containers
// share: the scroll bar under the content view, the list's content view in
// its viewport with a linear layout, the sizing of both with the control,
// the layout start and spacing, and the focus-in record.
#pragma once

#include "gui/runtime/control/control.h"

class CLinearLayout;
class CScrollBar;

class CListContainer : public CControl {
 public:
  VOID OnWidthChanged() override;
  VOID OnHeightChanged() override;
  // The base tags, then the layout start (346) and spacing (347), both
  // scaled by the x factor; the content is arranged.
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  // The list's content view: the children are created there.
  CView* Reserved53() override;

  CScrollBar* GetScrollBar() const { return ScrollBar; }
  CView* GetListContent() const { return ListContent; }
  CLinearLayout* GetLayout() const { return Layout; }
  // The child of the list content through which the focus last came in.
  CView* GetRemembered() const;

 protected:
  // A scroll bar of Mode and a layout of Orientation (0 along x: the
  // content's size follows its children; else only its height does).
  CListContainer(CView* Parent, const GUI_CLASS_RECORD* Tag, UINT32 Mode, UINT32 Orientation);
  // Focus-in: the path to the focused view remembered, the container the
  // focused view, the event passed up, the remembered chain marked.
  VOID RecordFocusIn();
  // The scroll margin: the spacing (347) scaled by Scale.
  INT32 Margin(float Scale) const;

  CScrollBar* ScrollBar = nullptr;
  CView* ListContent = nullptr;
  CLinearLayout* Layout = nullptr;
};
