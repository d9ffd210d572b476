// CTimeEdit: the value widget of a time question: the date editor with
// hour, minute and second in place of day, month and year. Set writes only
// the time fields of the record; no step carries into the next field.
#pragma once

#include "gui/widgets/date_edit.h"

class CTimeEdit : public CDateEdit {
 public:
  // The date editor's construction with the value text in 0xFF404040.
  explicit CTimeEdit(CView* Parent);

 protected:
  VOID ReadFields(const EFI_TIME* Time) override;
  VOID WriteFields(EFI_TIME* Time) const override;
  // Hour 23 wraps to 0 and 0 to 23; minute and second 59 to 0 and 0 to 59.
  VOID StepField(UINT32 Index, INT32 Direction) override;
  // " %02d " for hour and minute, "%02d" for the second.
  VOID FormatField(UINT32 Index, CHAR16* Text) const override;
};
