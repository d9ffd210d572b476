// CListItem: one row of a list box: a static text that hands its
// activation (Enter on the list, a click) to the click delegate it is bound
// to, with its row index. It takes the focus mark without becoming the
// application's focused view.
#pragma once

#include "gui/widgets/static_text.h"

class CClickDelegate;

class CListItem : public CStaticText {
 public:
  // A row Width wide at (0, 0), height 0; the label one line per word run,
  // inset 10, white; the view a focusable pointer target.
  CListItem(CView* Parent, INT32 Width);
  ~CListItem() override;

  VOID OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  // Focused and the state colours; no focus event.
  VOID OnSetFocus() override;
  // The bound delegate's Invoke with the index; nothing when unbound.
  VOID Activate() override;
  // The static text's rules; then the label's view auto-height and as wide
  // as the parent of the row's view.
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  // A row has no display view of its own.
  CView* Reserved53() override;
  // Holds one reference on Target (a target bound before is released) and
  // passes Index to it; returns Target.
  virtual CClickDelegate* BindInvokeTarget(CClickDelegate* Target, UINT32 NewIndex);

  CClickDelegate* GetInvokeTarget() const { return InvokeTarget; }
  UINT32 GetIndex() const { return Index; }

 protected:
  CClickDelegate* InvokeTarget = nullptr;
  UINT32 Index = 0;
};
