// CPopupSelector: the value widget of a one-of question. Closed, it shows
// the chosen option's text on a label with a small button at its right
// end; opened (Enter, a click or the button) its list box drops down below
// it, or above it where the page has no room. Choosing a row closes the
// list and reports the row's index to the owner (code 9); "+" and "-"
// choose the next or previous option without opening the list. A one-of
// whose third and last option is a fixed-message prefix of mode 2 shows
// that message, in its colour, in place of a choice.
#pragma once

#include "gui/runtime/control/control.h"

class CButton;
class CListBox;
class CTextLabel;

// The popup selector's own property tags (besides those it hands on to
// its list box and its button).
enum : UINT32 {
  kPropLabelInset = 334,          // 4, scaled: the label's text inset
  kPropOpenUpward = 391,          // 1: the list may open above the selector
  kPropDropButtonWidth = 512,     // 4, scaled: the button's width
  kPropDropButtonHeight = 513,    // 4, scaled: the button's height
};

class CPopupSelector : public CControl {
 public:
  // The label (text size 20 scaled, centred, one line, 300 wide,
  // 0xFF404040) and the button under the content view, which does not clip
  // (the list reaches beyond it); the list box under the own view, hidden.
  explicit CPopupSelector(CView* Parent);
  ~CPopupSelector() override;

  // A release elsewhere than on the button or the list closes the list.
  VOID OnPointerUpOther(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  // Opens or closes the list.
  VOID OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  // Closed: Enter opens, "+" and "-" go to the list; open: Left and Right
  // close, the rest goes to the list.
  BOOLEAN OnKey(UINT32 Action) override;
  VOID OnSetFocus() override;
  // Also closes the list.
  VOID OnKillFocus() override;
  VOID OnWidthChanged() override;
  VOID OnHeightChanged() override;
  // View events are not passed on.
  VOID OnEvent(UINT32 Code) override;
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  VOID SetValueKind(UINT32 Kind) override;
  VOID SetQuestionDataKind(UINT32 Kind) override;
  // The value goes to the list box, which owns it; the shown text follows.
  VOID SetValueData(VOID* Buffer, UINTN Size) override;
  VOID SetState(UINT32 NewState) override;
  // The holder goes to the list box, which owns it and builds its rows.
  VOID SetQuestionData(VOID* Holder) override;
  // The label's view.
  CView* Reserved53() override;
  VOID ApplyStateColours() override;

  VOID Open();
  VOID Close();

  BOOLEAN IsOpen() const { return Opened; }
  BOOLEAN IsStyled() const { return Styled; }
  CTextLabel* GetLabel() const { return Label; }
  CButton* GetButton() const { return Button; }
  CListBox* GetListBox() const { return ListBox; }
  const CHAR16* GetDisplayText() const { return DisplayText; }

  BOOLEAN OpenUpward = TRUE;

 private:
  static VOID ButtonEvent(UINT64 Context, CONTROL_EVENT* Event, VOID* Extra);
  static VOID ListEvent(UINT64 Context, CONTROL_EVENT* Event, VOID* Extra);
  VOID ApplyOwnProperty(const PROPERTY_ENTRY* Entry);
  VOID SetFrameAttributes(BOOLEAN On);
  VOID ShowText(const CHAR16* Text, UINTN Length);
  VOID RestoreColours();

  CTextLabel* Label = nullptr;
  CButton* Button = nullptr;
  CListBox* ListBox = nullptr;
  CHAR16* DisplayText = nullptr;  // owned
  BOOLEAN Opened = FALSE;
  BOOLEAN Styled = FALSE;
  BOOLEAN ColoursSaved = FALSE;
  UINT32 SavedColours[4] = {};    // 305, 314, 315, 316 after the properties
};
