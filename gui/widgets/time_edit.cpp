// CTimeEdit: the fields of a time.
#include "gui/widgets/time_edit.h"

#include "gui/runtime/text/text_label.h"
#include "gui/runtime/view/view.h"

// Supplies the time-specific steps of the date editor: hour, minute and second are loaded into
// Fields 0 to 2, stepped or formatted one at a time, and written back in the same order.
CTimeEdit::CTimeEdit(CView* Parent) : CDateEdit(Parent) {
  if (GetValueLabel() != nullptr && GetValueLabel()->GetView() != nullptr) {
    GetValueLabel()->GetView()->SetForegroundColour(0xFF404040);
  }
}

VOID CTimeEdit::ReadFields(const EFI_TIME* Time) {
  Fields[0] = Time->Hour;
  Fields[1] = Time->Minute;
  Fields[2] = Time->Second;
}

VOID CTimeEdit::WriteFields(EFI_TIME* Time) const {
  Time->Hour = static_cast<UINT8>(Fields[0]);
  Time->Minute = static_cast<UINT8>(Fields[1]);
  Time->Second = static_cast<UINT8>(Fields[2]);
}

// Zero counts as a step down. A value past the end also wraps: minute 75 steps up to 0.
VOID CTimeEdit::StepField(UINT32 Index, INT32 Direction) {
  INT32 Last = Index == 0 ? 23 : 59;
  INT32& Value = Fields[Index];
  if (Direction > 0) {
    Value = Value >= Last ? 0 : Value + 1;
  } else {
    Value = Value <= 0 ? Last : Value - 1;
  }
}

// Text needs room for five characters with the terminator. Hour 7 gives " 07 ", second 7 gives
// "07", and a negative field prints as zero.
VOID CTimeEdit::FormatField(UINT32 Index, CHAR16* Text) const {
  INT32 Value = Fields[Index] < 0 ? 0 : Fields[Index];
  UINTN At = 0;
  if (Index != 2) Text[At++] = u' ';
  Text[At++] = static_cast<CHAR16>(u'0' + (Value / 10) % 10);
  Text[At++] = static_cast<CHAR16>(u'0' + Value % 10);
  if (Index != 2) Text[At++] = u' ';
  Text[At] = 0;
}
