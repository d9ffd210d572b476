// The display text of a control's value: its value data read by its value
// kind with display flags 0, a one-of index through the control's holder.
#pragma once

#include "gui/runtime/control/control.h"
#include "gui/widgets/typed_value.h"

// A new pool buffer the caller frees, or null (see ValueToText).
inline CHAR16* ControlValueText(const CControl* Control) {
  return ValueToText(Control->ValueData, Control->ValueSize, Control->ValueKind, kDisplaySignedDecimal,
                     Control->QuestionData, Control->QuestionDataKind);
}
