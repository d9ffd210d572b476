// CDateEdit: the value widget of a date question. Collapsed it shows the
// date as one text line; Enter opens a panel inside it with three fields
// (day, month, year), a step-up button above and a step-down button below
// each, and "Set" and "Cancel". The arrows move between the fields and step
// them; Set (or Enter) writes the date into the value record and raises
// code 9 with it, Cancel raises code 9 with no record, Esc and a release
// outside just close. Opening and closing raise code 23 with 3001 and 3002.
// The time editor is the same control with other fields.
#pragma once

#include "gui/runtime/control/control.h"
#include "gui/runtime/draw/update_queue.h"

class CButton;
class CFlowLayout;
class CTextLabel;

constexpr UINT32 kDateEditFieldCount = 3;
constexpr UINT32 kDateEditFieldTextChars = 6;  // a field's text: 5 characters at most and the terminator
constexpr UINT32 kDateEditImageRoles = 12;  // step up, step down, Set, Cancel: normal, focused, pressed
constexpr UINT32 kPanelOpened = 3001;
constexpr UINT32 kPanelClosed = 3002;

class CDateEdit : public CControl {
 public:
  explicit CDateEdit(CView* Parent);
  ~CDateEdit() override;

  // Closes an open panel when the pointer is released outside the editor.
  VOID OnPointerUpOther(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override {}
  VOID OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override {}
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override {}
  BOOLEAN OnKey(UINT32 Action) override;
  VOID OnSetFocus() override;
  VOID OnKillFocus() override;
  VOID OnWidthChanged() override;
  VOID OnHeightChanged() override;
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  VOID SetValueData(VOID* Buffer, UINTN Size) override;
  VOID SetState(UINT32 NewState) override;
  // The holder is not the editor's: it is forgotten, never freed.
  VOID SetQuestionData(VOID* Holder) override;
  CView* Reserved53() override;
  VOID ApplyStateColours() override;

  BOOLEAN IsEditing() const { return Editing; }
  INT32 GetField(UINT32 Index) const { return Fields[Index]; }
  CTextLabel* GetValueLabel() const { return ValueLabel; }
  CTextLabel* GetFieldLabel(UINT32 Index) const { return FieldLabels[Index]; }
  CButton* GetStepUp(UINT32 Index) const { return StepUp[Index]; }
  CButton* GetStepDown(UINT32 Index) const { return StepDown[Index]; }
  CButton* GetSetButton() const { return SetButton; }
  CButton* GetCancelButton() const { return CancelButton; }
  CView* GetPanel() const { return Panel; }
  // The field whose label has the focus; -1 for none (Set, Cancel or none).
  INT32 FocusedField() const;

 protected:
  // The working fields of a value record and back, and one field's step
  // and text (into kDateEditFieldTextChars characters); the time editor
  // gives its own.
  virtual VOID ReadFields(const EFI_TIME* Time);
  virtual VOID WriteFields(EFI_TIME* Time) const;
  virtual VOID StepField(UINT32 Index, INT32 Direction);
  virtual VOID FormatField(UINT32 Index, CHAR16* Text) const;

  VOID Step(UINT32 Index, INT32 Direction);
  VOID ShowField(UINT32 Index);

  INT32 Fields[kDateEditFieldCount] = {};

 private:
  // Runs the editor's height rules after each layout of an auto-height
  // panel, while the editor lives.
  class CPanelHeightDelegate : public CDelegate {
   public:
    explicit CPanelHeightDelegate(CDateEdit* Edit) { Owner = Edit; }
    VOID Forget() { Owner = nullptr; }
    VOID Invoke() override;
  };

  static VOID StepEvent(UINT64 Context, CONTROL_EVENT* Event, UINT32 Index, INT32 Direction);
  static VOID UpEvent0(UINT64 C, CONTROL_EVENT* E, VOID* X) { StepEvent(C, E, 0, 1); }
  static VOID UpEvent1(UINT64 C, CONTROL_EVENT* E, VOID* X) { StepEvent(C, E, 1, 1); }
  static VOID UpEvent2(UINT64 C, CONTROL_EVENT* E, VOID* X) { StepEvent(C, E, 2, 1); }
  static VOID DownEvent0(UINT64 C, CONTROL_EVENT* E, VOID* X) { StepEvent(C, E, 0, -1); }
  static VOID DownEvent1(UINT64 C, CONTROL_EVENT* E, VOID* X) { StepEvent(C, E, 1, -1); }
  static VOID DownEvent2(UINT64 C, CONTROL_EVENT* E, VOID* X) { StepEvent(C, E, 2, -1); }
  static VOID SetEvent(UINT64 Context, CONTROL_EVENT* Event, VOID* Extra);
  static VOID CancelEvent(UINT64 Context, CONTROL_EVENT* Event, VOID* Extra);

  CButton* NewButton(CONTROL_EVENT_CALLBACK Callback);
  CTextLabel* NewLabel(CView* Parent, UINT32 Colour);
  BOOLEAN ValueRecord(EFI_TIME** Time) const;
  BOOLEAN BeginEdit();
  // Close: FALSE when the owner destroyed the editor.
  BOOLEAN Close();
  VOID EndEdit();
  // Set: writes the fields and raises code 9 with the record, then closes.
  VOID Commit();
  VOID CancelPanel();
  VOID MarkField(INT32 Old, INT32 New);
  VOID MoveField(INT32 Direction);
  VOID ApplyRoleImage(UINT32 Role);
  VOID SizeButtons();
  CButton* RoleButtons(UINT32 Role, CButton** Out) const;

  CTextLabel* ValueLabel = nullptr;
  CHAR16* ValueText = nullptr;  // owned
  BOOLEAN Editing = FALSE;
  CView* Panel = nullptr;
  CFlowLayout* Layout = nullptr;
  INT32 PanelHeight = -1;
  CButton* StepUp[kDateEditFieldCount] = {};
  CButton* StepDown[kDateEditFieldCount] = {};
  CButton* SetButton = nullptr;
  CButton* CancelButton = nullptr;
  CTextLabel* FieldLabels[kDateEditFieldCount] = {};
  CView* FocusList[kDateEditFieldCount] = {};
  UINT16 ImageIds[kDateEditImageRoles] = {};
  EFI_GUID* ImageSets[kDateEditImageRoles] = {};  // owned
  CPanelHeightDelegate* HeightDelegate = nullptr;
};

// Days of Month in Year by the Gregorian calendar (0 for a month outside
// 1 to 12).
INT32 DaysInMonth(INT32 Month, INT32 Year);
