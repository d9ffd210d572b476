// The submenu control.
#include "engine/browser/submenu_control.h"

#include "engine/browser/action_reader.h"
#include "engine/browser/engine_application.h"
#include "engine/browser/popup_base.h"
#include "engine/browser/text_control_family.h"
#include "engine/browser/text_screen_layout.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_format.h"
#include "engine/core/wide_string.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/question_value.h"
#include "engine/post/text_screen_writer.h"

namespace {

// Draws a prompt behind a marker and, on Enter, reports the destination page to the control's
// owner. The control does not change pages itself: it writes the page id into the callback data
// attached to it and calls the owner's callback. The question's driver may be asked afterwards,
// and if it refuses, the owner is called again with the current page. Timer actions only work the
// refresh counter, and Style selects between three looks of the row.
SUBMENU_CONTROL* AsSubmenu(CONTROL_OBJECT* Control) { return (SUBMENU_CONTROL*)Control; }

// Gives ControlBaseCreate the parameter type that CreateDerivedObject calls it with.
EFI_STATUS CreateBaseOf(VOID** Object) { return ControlBaseCreate((CONTROL_OBJECT**)Object); }

EFI_STATUS SubmenuCreate(CONTROL_OBJECT** Control) {
  return CreateDerivedObject((VOID**)Control, sizeof(SUBMENU_CONTROL), CreateBaseOf, &gSubmenuControlMethods);
}

// Leaves the control unfocused and in style 0, so another style or the focus has to be set after
// this call.
EFI_STATUS SubmenuInitialize(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = ControlBaseInitialize(Control, Record);
  if (EFI_ERROR(status)) return status;
  SUBMENU_CONTROL* self = AsSubmenu(Control);
  self->HelpId = TextControlHelpId(Control);
  self->RefreshCounter = TextControlRefreshCount(Control);
  self->ValueColumn = (UINT8)gValueColumn;
  self->Style = 0;
  Control->Focused = 0;
  UINT8 scheme[kColorSchemeEntries];
  ReadColorScheme(scheme);
  self->PlainBackground = SchemeEntry(scheme, 1);
  self->PlainForeground = SchemeEntry(scheme, 2);
  self->MarkerFocusedForeground = SchemeEntry(scheme, 10);
  self->MarkerUnfocusedForeground = SchemeEntry(scheme, 11);
  TextControlTakeRowColours(Control, scheme, &self->Colours);
  return EFI_SUCCESS;
}

EFI_STATUS SubmenuDraw(CONTROL_OBJECT* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  SUBMENU_CONTROL* self = AsSubmenu(Control);
  UINT8 foreground = Control->Focused ? self->Colours.FocusedForeground : self->Colours.UnfocusedForeground;
  UINT8 background = Control->Focused ? self->Colours.FocusedBackground : self->Colours.UnfocusedBackground;
  // May replace the foreground chosen above, so it has to run before the attribute is put
  // together.
  EFI_STATUS look = TextControlDrawCondition(Control, &foreground);
  if (look == EFI_UNSUPPORTED) return look;
  // A plain unfocused row gets a fixed foreground in place of the scheme's, but a grayed row keeps
  // the colour that the condition check supplied.
  if (self->Style == 0 && !Control->Focused && look != kDrawGrayed) foreground = 0x01;
  CHAR16* prompt = TextControlFetch(Control->ControlData.HiiHandle, QuestionPromptToken(ControlOpcode(&Control->ControlData)));
  if (prompt == nullptr) return EFI_NOT_FOUND;
  // Marker, space and terminator need three more characters than the prompt; a prompt of 4 gets 8
  // where 7 are used.
  UINTN size = WideStrLen(prompt) + 4;
  CHAR16* text = (CHAR16*)PoolAllocZeroed(size * sizeof(CHAR16));
  if (text == nullptr) {
    PoolFree(prompt);
    return EFI_OUT_OF_RESOURCES;
  }
  // Style 2 prints a blank where the marker would be, so its prompt starts in the same column as
  // the others.
  FormatWideString(text, size, u"%c %s", self->Style == 2 ? u' ' : kSubmenuMarker, prompt);
  PoolFree(prompt);
  // The marker and its space sit in the two columns before the control, so Left 5 starts at 3.
  // Below 2 the start is held at 0, as the unsigned subtraction would wrap.
  UINTN left = Control->Left >= 2 ? Control->Left - 2u : 0;
  UINT8 attribute = (UINT8)((foreground & 0x0F) | (background & 0xF0));
  // Style 1 overrides the colours chosen so far, including the grayed one.
  if (self->Style == 1) attribute = 0x1F;
  // The width test keeps Width - 2 from reaching zero or wrapping. Without a cut copy, the full
  // text is written below, limited to the same Width + 2 columns.
  CHAR16* shown = Control->Width > 2 ? TextControlCutValue(text, Control->Width - 2u, Control->Width + 2u) : nullptr;
  TextControlBlank(left, Control->Top, Control->Width + 2u, attribute);
  TextControlWrite(left, Control->Top, shown != nullptr ? shown : text, Control->Width + 2u, attribute);
  PoolFree(shown);
  // Style 1 adds a bracketed hint in the value column. If its string or buffer cannot be had, the
  // row is drawn without it and still succeeds.
  if (self->Style == 1) {
    CHAR16* press = TextControlFetch(kEngineStringsHandle, kStringPressEnter);
    if (press != nullptr) {
      // Two brackets and the terminator: a hint of 5 characters needs 8.
      UINTN pressSize = WideStrLen(press) + 3;
      CHAR16* value = (CHAR16*)PoolAllocZeroed(pressSize * sizeof(CHAR16));
      if (value != nullptr) {
        FormatWideString(value, pressSize, u"[%s]", press);
        TextControlWrite(Control->Left + self->ValueColumn, Control->Top, value, TextDisplayColumns(value), attribute);
      }
      PoolFree(value);
      PoolFree(press);
    }
  }
  PoolFree(text);
  TextControlMarkDirty(Control);
  return look;
}

// The kind is checked before Page is written, because callback data of another kind need not have
// that field. When data or callback is missing, it returns without telling the caller.
VOID CallBackWithPage(CONTROL_OBJECT* Control, UINT16 Page) {
  CALLBACK_DATA_PAGE* data = (CALLBACK_DATA_PAGE*)Control->CallbackData;
  if (data == nullptr || data->Header.Kind != CALLBACK_KIND_PAGE || Control->Callback == nullptr) return;
  data->Page = Page;
  Control->Callback(Control->CallbackContainer, Control, data);
}

// Timer actions come before the focus test, so an unfocused row still refreshes, whereas Enter
// works only on the focused row.
EFI_STATUS SubmenuHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  if (Control == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  if (Reader->Action.Kind == ACTION_KIND_TIMER)
    return TextControlRefreshTick(Control, &AsSubmenu(Control)->RefreshCounter) ? EFI_SUCCESS : EFI_UNSUPPORTED;
  if (!Control->Focused || TextControlActionCode(Control, Reader) != ACTION_ENTER) return EFI_UNSUPPORTED;
  CONTROL_RECORD* record = &Control->ControlData;
  // Without a destination, Enter counts as handled, but neither the owner nor the driver is
  // called.
  if (record->DestinationPageId == kNoDestinationPage) return EFI_SUCCESS;
  // The owner hears of the new page before the driver is asked. Going from page 3 to page 7 with a
  // driver that returns an error gives the owner 7 and then 3.
  CallBackWithPage(Control, record->DestinationPageId);
  if ((record->Flags & CONTROL_FLAG_CALLBACK) != 0) {
    EFI_STATUS status = ControlInvokeCallback(record, record->QuestionId, kEngineActionChange);
    // EFI_UNSUPPORTED does not count as a refusal; any other status than success does, and that
    // includes warnings.
    if (status != EFI_SUCCESS && status != EFI_UNSUPPORTED) {
      CallBackWithPage(Control, record->PageId);  // the driver refused: stay on the page
      return EFI_SUCCESS;
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

// The base destroy function is enough, because the strings made while drawing are freed there and
// the control keeps no buffers of its own.
const CONTROL_METHODS gSubmenuControlMethods = {
    SubmenuCreate,       ControlBaseDestroy,     SubmenuInitialize,    SubmenuDraw,
    SubmenuHandleAction, ControlBaseSetCallback, ControlBaseSetFocus,  ControlBaseSetPosition,
    ControlBaseSetDimensions, ControlBaseSetAttributes, ControlBaseGetControlHeight,
};
