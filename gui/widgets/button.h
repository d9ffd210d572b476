// CButton: the push button: a face view that shows a background image or
// colour per state, a text label on the face and an optional icon beside
// or above the text; it activates on Enter or a click (or on gaining the
// focus) and reports focus, hover and activation to its owner.
#pragma once

#include "gui/runtime/control/control.h"
#include "gui/widgets/click_delegate.h"

class CTextLabel;

// Icon modes (property 352).
enum : UINT32 {
  kIconModeTextOnly = 0,
  kIconModeLeft = 1,
  kIconModeRight = 2,
  kIconModeAbove = 3,
};

// The presence marks of the image roles, in CControl::ImageFlags.
enum : UINT32 {
  kImageMarkFocused = 0,
  kImageMarkDisabled = 1,
  kImageMarkHover = 2,
  kImageMarkHoverFocused = 3,
};

// The image records of the roles (CControl::Images): face roles, then the
// icon roles in the same order of states.
enum : UINT32 {
  kImageRecordNormal = 0,
  kImageRecordFocused = 1,
  kImageRecordDisabled = 2,
  kImageRecordHover = 3,
  kImageRecordHoverFocused = 4,
  kImageRecordIconNormal = 5,
  kImageRecordIconFocused = 6,
  kImageRecordIconHover = 7,
  kImageRecordIconHoverFocused = 8,
  kImageRecordIconDisabled = 9,
};

constexpr UINT32 kButtonPartWidth = 200;
constexpr UINT8 kViewFocusedAlpha = 0x14;  // the focused background of a button marked only by its view

class CButton : public CControl {
 public:
  // The icon and face views under the content view, the label on the face
  // (text size 20 scaled, centred, 0xFF404040, auto-size); the view
  // focusable; icon mode 0, part width 200.
  explicit CButton(CView* Parent);
  ~CButton() override;

  VOID OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  // Enter activates (used); other keys are the navigation keys.
  BOOLEAN OnKey(UINT32 Action) override;
  VOID OnSetFocus() override;
  VOID OnKillFocus() override;
  VOID OnWidthChanged() override;
  VOID OnHeightChanged() override;
  VOID OnActiveMarkChanged() override;
  // The click delegate's activation (hover-left 29 first with hover events,
  // then code 9), then the state colours unless the owner destroyed the
  // button.
  VOID Activate() override;
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  // Keeps the value and shows its text, laid out by the icon mode.
  VOID SetValueData(VOID* Buffer, UINTN Size) override;
  VOID SetState(UINT32 NewState) override;
  // The face view.
  CView* Reserved53() override;
  // Face image or background, label colours and icon image by state.
  VOID ApplyStateColours() override;

  // Shows Text (not the button's value: the Set and Cancel of the date and
  // time editors); null changes nothing.
  VOID SetText(const CHAR16* Text);

  CTextLabel* GetLabel() const { return Label; }
  CView* GetFaceView() const { return FaceView; }
  CView* GetIconView() const { return IconView; }
  const CHAR16* GetValueText() const { return ValueText; }

  UINT32 IconMode = kIconModeTextOnly;
  UINT32 PartWidth = kButtonPartWidth;
  BOOLEAN ActivateOnFocus = FALSE;
  UINT32 FocusedLabelBackground = 0;
  UINT32 LabelBackground = 0;
  UINT16 SavedAlpha = 255;
  BOOLEAN ActivateUnfocusable = FALSE;
  BOOLEAN HoverEvents = FALSE;

 private:
  // The button variant of the click delegate.
  class CButtonClickDelegate : public CClickDelegate {
   public:
    explicit CButtonClickDelegate(CButton* Button) : CClickDelegate(Button) {}
    VOID Invoke(UINT32 Index, UINTN Value1, UINTN Value2) override;
  };

  // The activation; FALSE when the owner destroyed the button.
  BOOLEAN RunActivation();
  BOOLEAN HasIcon() const;
  VOID ApplyOwnProperty(const PROPERTY_ENTRY* Entry);
  VOID SideLayout(BOOLEAN AutoSizeCase);
  VOID ShowText(const CHAR16* Text);
  // The face image of a role when marked (TRUE), else nothing (FALSE).
  BOOLEAN ShowFaceImage(BOOLEAN Marked, VOID* Guid, UINT32 Record);
  VOID SetBackgroundIf(UINT32 Colour, BOOLEAN EvenZero);
  VOID SetTextColourIf(UINT32 Colour);
  VOID SetLabelBackgroundIf(UINT32 Colour, BOOLEAN EvenZero);
  VOID ShowIcon(UINT32 Record);

  CHAR16* ValueText = nullptr;  // owned
  CTextLabel* Label = nullptr;
  CView* FaceView = nullptr;
  CView* IconView = nullptr;
  CClickDelegate* ClickDelegate = nullptr;
};

// Store the hover role (SetFocusImage) or the focused role (SetPressedImage)
// of any control and set that role's presence mark when the role now has an
// image GUID or an image id.
VOID SetFocusImageAndMark(CControl* Control, UINTN Size, const VOID* Data, UINT16 ImageId);
VOID SetPressedImageAndMark(CControl* Control, UINTN Size, const VOID* Data, UINT16 ImageId);
