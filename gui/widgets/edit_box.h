// CEditBox: the value widget of numeric, string and password questions and
// of the edit-box dialog. It keeps the value's text and an edit buffer that
// the keys change (for a password also a buffer of "*" that is shown in
// place of the typed text, which is never drawn). Its limits come from the
// question-data holder; Enter commits: a string within its lengths, a
// number within its range aligned to its step (out of range: the range
// error box), or a password after the focus moved on. "+" and "-" step a
// number at once; a click offers the on-screen input panel.
#pragma once

#include "gui/runtime/control/control.h"

class CTextLabel;
class CEditBox;

// The edit box's own property tag: typing replaces the whole text, "+" and
// "-" commit at once, leaving the box commits a change.
enum : UINT32 { kPropAutoCommit = 355 };

// Events of the edit box besides code 9.
enum : UINT32 { kEventEditBegins = 31 };

// The step-key word the setup extension reports to other drivers: bit 0
// while an auto-commit string box commits on "+", bit 1 on "-".
extern UINT32 gStepKeyState;

// What the graphical setup supplies to every edit box (each may be null):
// the error box of an out-of-range number (shown, and the page shown again
// with the box's context as its focus item, before it returns), and the
// on-screen input panel (offered with a keyboard mode: 3 full, 1 numeric;
// closed; TRUE while its canvas is being dragged).
struct EDIT_BOX_SERVICES {
  VOID (*ShowRangeError)(CEditBox* Box);
  VOID (*OfferInputPanel)(CEditBox* Box, UINT32 Mode);
  VOID (*CloseInputPanel)();
  BOOLEAN (*InputPanelDragging)();
};
extern const EDIT_BOX_SERVICES* gEditBoxServices;

class CEditBox : public CControl {
 public:
  // The label under the content view (text size 20 scaled, top aligned);
  // frame colour the normal state frame, fill 0x33FFFFFF; glow, frame and
  // fill on.
  explicit CEditBox(CView* Parent);
  ~CEditBox() override;

  // Closes the input panel (unless it is being dragged); with auto commit
  // a change is committed.
  VOID OnPointerUpOther(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  // Offers the input panel.
  VOID OnClick(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnPointerEnter(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Buttons, CView* Hit) override;
  BOOLEAN OnKey(UINT32 Action) override;
  VOID OnSetFocus() override;
  // An emptied box shows its value again; with auto commit a change is
  // committed.
  VOID OnKillFocus() override;
  VOID OnWidthChanged() override;
  VOID OnHeightChanged() override;
  VOID SetProperties(PROPERTY_ENTRY* List) override;
  // Stores the kind and derives the limits from the holder.
  VOID SetValueKind(UINT32 Kind) override;
  // The value text, and the edit (and mask) buffer holding it.
  VOID SetValueData(VOID* Buffer, UINTN Size) override;
  VOID SetState(UINT32 NewState) override;
  // The label's view.
  CView* Reserved53() override;
  VOID ApplyStateColours() override;

  CTextLabel* GetLabel() const { return Label; }
  const CHAR16* GetValueText() const { return ValueText; }
  const CHAR16* GetEditText() const { return EditBuffer; }
  UINT16 GetEditLength() const { return EditLength; }
  UINT16 GetMinLength() const { return MinLength; }
  UINT16 GetMaxLength() const { return MaxLength; }
  BOOLEAN IsModified() const { return Modified; }

  UINT8 DisplayFlags = 0;
  BOOLEAN AutoCommit = FALSE;
  // Set by the owner of a password field whose commit it wants reported
  // (the password dialog's field): Enter then raises code 9 with the text.
  BOOLEAN ReportPassword = FALSE;
  CHAR16 MaskCharacter = u'*';

 private:
  BOOLEAN IsNumber() const;
  BOOLEAN IsPassword() const;
  BOOLEAN IsString() const;
  // The holder's limits of a number, sign-extended for a signed kind.
  BOOLEAN NumberLimits(UINT64* Minimum, UINT64* Maximum, UINT32* Step) const;
  BOOLEAN InRange(UINT64 Value, UINT64 Minimum, UINT64 Maximum) const;
  // Parses Text; FALSE when it is no number of this box.
  BOOLEAN ParseNumber(const CHAR16* Text, UINT64* Value) const;
  // Takes Text as value text and edit text when it fits.
  BOOLEAN TakeNumberText(UINT64 Value);
  // The Enter action; FALSE when the box was destroyed meanwhile.
  BOOLEAN Commit(BOOLEAN* Consumed);
  BOOLEAN CommitNumber();
  VOID RestoreValueText();
  VOID ShowEdit();
  // Offers a password character to the owner; FALSE when refused (or the
  // box is gone, *Alive FALSE).
  BOOLEAN OfferKey(UINT32 Action, CHAR16* Character, BOOLEAN* Alive);
  BOOLEAN StoreCharacter(CHAR16 Character);
  BOOLEAN StepNumber(INT32 Direction, BOOLEAN* Alive);
  BOOLEAN Raise(UINT32 Code, VOID* Extra);
  // The edit and mask buffers, wiped whole; the value text, wiped for a
  // password.
  VOID FreeEditBuffers();
  VOID FreeValueText();
  VOID FreeBuffers();
  // Characters the box takes: MaxLength, but never more than the buffers
  // made with the last value hold (the limits may come anew before the
  // next value does).
  UINT16 Room() const;
  VOID ClosePanel();

  CHAR16* ValueText = nullptr;   // owned
  CHAR16* EditBuffer = nullptr;  // owned, BufferLength + 1 characters
  CHAR16* MaskBuffer = nullptr;  // owned, passwords only, as long as EditBuffer
  UINT16 BufferLength = 0;       // MaxLength when the buffers were made
  UINT16 EditLength = 0;
  UINT16 MinLength = 0;
  UINT16 MaxLength = 0;
  BOOLEAN Modified = FALSE;
  CTextLabel* Label = nullptr;
};
