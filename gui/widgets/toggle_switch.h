// CToggleSwitch: an image-only on/off switch. It shows the off, on and
// highlighted pictures of its image set (records 0, 1, 3 and 4: tags 372,
// 373, 375 and 376 with the set of tag 367) on a base view, with a focus
// overlay above it; Enter or a click raises the activate event (code 9).
// The owner keeps the on mark and writes it back.
#pragma once

#include "gui/runtime/control/control.h"
#include "gui/widgets/click_delegate.h"

class CToggleSwitch : public CControl {
 public:
  // The base view, then the overlay view, under the content view.
  explicit CToggleSwitch(CView* Parent);
  ~CToggleSwitch() override;

  VOID OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  BOOLEAN OnKey(UINT32 Action) override;
  VOID OnSetFocus() override;
  VOID OnKillFocus() override;
  VOID OnWidthChanged() override;
  VOID OnHeightChanged() override;
  // Code 9 (no extra) under the full guard, then the state images unless
  // the owner destroyed the switch.
  VOID Activate() override;
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  VOID SetState(UINT32 NewState) override;
  // The base view.
  CView* Reserved53() override;
  VOID ApplyStateColours() override;

  // The owner's write of the on mark, with the images it calls for.
  VOID SetOn(BOOLEAN Value) {
    On = Value;
    ApplyStateColours();
  }
  BOOLEAN IsOn() const { return On; }
  CView* GetBaseView() const { return BaseView; }
  CView* GetOverlayView() const { return OverlayView; }

  BOOLEAN On = FALSE;

 private:
  VOID ShowBase(UINT32 Record);

  CView* BaseView = nullptr;
  CView* OverlayView = nullptr;
  CClickDelegate* ClickDelegate = nullptr;
};
