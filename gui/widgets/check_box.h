// CCheckBox: the two-state value widget of a check-box question (and of the
// PWM/DC switch of the fan page): a track that shows an image per state and
// value, with a label on each half ("On"/"Off", or "PWM"/"DC"). Enter, or a
// click on the half that stands for the other value, reports the opposite
// of the value to the owner (code 9); the box never changes its own value.
#pragma once

#include "gui/runtime/control/control.h"
#include "gui/widgets/click_delegate.h"

class CTextLabel;

// Label styles (property 398).
enum : UINT32 {
  kCheckBoxNoLabels = 0,
  kCheckBoxOnOff = 1,
  // any other value: "PWM" and "DC"
};

constexpr UINT32 kCheckBoxImageCount = 10;

// The check box's own property tags.
enum : UINT32 {
  kPropCheckBoxStyle = 398,      // 4: the label style
  kPropCheckBoxGuidFirst = 501,  // 501-510: an image GUID per role and value (any size)
  kPropCheckBoxGuidLast = 510,
  kPropCheckBoxSetFirst = 539,   // 539-548: an image set per role and value (16)
  kPropCheckBoxSetLast = 548,
  kPropCheckBoxIdFirst = 549,    // 549-558: an image id per role and value (2)
  kPropCheckBoxIdLast = 558,
};

class CCheckBox : public CControl {
 public:
  // The track view under the content view with a label on each half (text
  // size 14 scaled, 0xFFF2B700, auto-size); style 1; the ten image sets
  // hold the program's image set; margins 0.
  explicit CCheckBox(CView* Parent);
  ~CCheckBox() override;

  // A click on the half of the other value activates (on: x > width / 2;
  // off: x < width / 2); nothing while disabled or hidden.
  VOID OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  // Hover mark, state images and code 28 (extra 0) or 29 (extra 1).
  VOID OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  // Enter activates; other keys are the navigation keys.
  BOOLEAN OnKey(UINT32 Action) override;
  VOID OnSetFocus() override;
  VOID OnKillFocus() override;
  VOID OnXChanged() override;
  VOID OnYChanged() override;
  VOID OnWidthChanged() override;
  VOID OnHeightChanged() override;
  // Code 9 with a pointer to the opposite of the value (32-bit).
  VOID Activate() override;
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  // Keeps the value: on when its first byte is not 0.
  VOID SetValueData(VOID* Buffer, UINTN Size) override;
  VOID SetState(UINT32 NewState) override;
  // The track view.
  CView* Reserved53() override;
  // The track image by state and value; the labels' text colour by state.
  VOID ApplyStateColours() override;

  BOOLEAN IsOn() const { return On; }
  UINT32 GetStyle() const { return Style; }
  CView* GetTrackView() const { return TrackView; }
  CTextLabel* GetFirstLabel() const { return FirstLabel; }
  CTextLabel* GetSecondLabel() const { return SecondLabel; }
  const CHAR16* GetFirstText() const { return FirstText; }
  const CHAR16* GetSecondText() const { return SecondText; }

 private:
  class CCheckBoxClickDelegate : public CClickDelegate {
   public:
    explicit CCheckBoxClickDelegate(CCheckBox* Box) : CClickDelegate(Box) {}
    VOID Invoke(UINT32 Index, UINTN Value1, UINTN Value2) override;
  };

  // One image of a role and value: indices of its GUID, set and id tags.
  struct IMAGE_ROLE {
    UINT8 Guid;
    UINT8 Set;
    UINT8 Id;
  };

  VOID ApplyOwnProperty(const PROPERTY_ENTRY* Entry);
  VOID UpdateRoleMarks();
  // Takes the fixed texts not chosen yet and gives them to the labels.
  VOID MakeTexts(const CHAR16* OnText, const CHAR16* OffText);
  VOID ShowGuid(UINT8 Index);
  VOID ShowSet(UINT8 Index, UINT8 IdIndex);
  // The GUID image of the value when both values have one, else its set
  // image when both values have a set (and the id is not 0); FALSE when
  // neither applied.
  BOOLEAN ApplyRole(const IMAGE_ROLE* Pair, BOOLEAN NeedBothIds);
  VOID SetLabelColour(UINT32 Colour);

  UINT32 Style = kCheckBoxOnOff;
  CTextLabel* FirstLabel = nullptr;
  CTextLabel* SecondLabel = nullptr;
  // The texts the labels were first given (one of the fixed texts): they
  // stay for the box's life.
  const CHAR16* FirstText = nullptr;
  const CHAR16* SecondText = nullptr;
  CView* TrackView = nullptr;
  EFI_GUID* Guids[kCheckBoxImageCount] = {};  // owned, by tag 501 + n
  UINTN GuidSizes[kCheckBoxImageCount] = {};
  UINT16 Ids[kCheckBoxImageCount] = {};       // by tag 549 + n
  EFI_GUID* Sets[kCheckBoxImageCount] = {};   // owned, by tag 539 + n
  BOOLEAN On = FALSE;
  CClickDelegate* ClickDelegate = nullptr;
};
