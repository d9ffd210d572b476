// The message body: wrapped, aligned lines of one HII string.
#include "engine/browser/message_body.h"

#include "engine/browser/popup_base.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/post/text_screen_writer.h"

namespace {

// Shows one HII string as wrapped lines in a control's rectangle. MessageBodySetup packs the
// prompt id into an opcode held in the object and points the control record at it;
// MessageBodySetPrompt can swap the id later. MessageBodyDraw and MessageBodyLineCount both fetch
// through MessageBodyText and wrap with the same routine, so a caller can size the control from
// the line count before drawing at the same width.
EFI_STATUS CreateControlBaseOf(VOID** Object) { return ControlBaseCreate((CONTROL_OBJECT**)Object); }

EFI_STATUS MessageBodyDraw(CONTROL_OBJECT* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  MESSAGE_BODY* body = (MESSAGE_BODY*)Control;
  CHAR16* text = MessageBodyText(body);
  if (text == nullptr) return EFI_OUT_OF_RESOURCES;
  UINT16 lines = 0;
  // With a width of 0 there is nothing to wrap to, and the draw ends in success without output.
  CHAR16* wrapped = Control->Width != 0 ? WrapTextToWidth(text, Control->Width, &lines) : nullptr;
  PoolFree(text);
  if (wrapped == nullptr) return EFI_SUCCESS;
  UINT8 attribute = Control->Foreground | Control->Background;
  CHAR16* line = wrapped;
  for (UINTN row = 0; row < Control->Height && *line != 0; ++row) {
    CHAR16* next = PopupCutLine(line);
    UINTN width = TextDisplayColumns(line);
    UINTN column = Control->Left;
    // In 43 columns a 10-column line starts 16 in when centred, (43 - 10) / 2, and 33 in when
    // right aligned. A line as wide as the control skips this, which keeps the subtraction from
    // going below zero.
    if (width < Control->Width) {
      if (body->Alignment == BODY_ALIGN_CENTRE) column += (Control->Width - width) / 2;
      else if (body->Alignment == BODY_ALIGN_RIGHT) column += Control->Width - width;
    }
    PopupWriteClipped(column, Control->Top + row, line, Control->Left + Control->Width - column, attribute);
    line = next;
  }
  PoolFree(wrapped);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS MessageBodyCreate(CONTROL_OBJECT** Control) {
  return CreateDerivedObject((VOID**)Control, sizeof(MESSAGE_BODY), CreateControlBaseOf, &gMessageBodyMethods);
}

EFI_STATUS MessageBodySetup(MESSAGE_BODY* Body, UINT64 HiiHandle, EFI_STRING_ID PromptId) {
  if (Body == nullptr) return EFI_INVALID_PARAMETER;
  MemZero(Body->Opcode, sizeof(Body->Opcode));
  Body->Opcode[0] = kIfrSubtitleOpcode;
  Body->Opcode[1] = kIfrSubtitleLength;
  MessageBodySetPrompt(Body, PromptId);
  CONTROL_RECORD& record = Body->Control.ControlData;
  MemZero(&record, sizeof(record));
  record.HiiHandle = HiiHandle;
  record.Type = (UINT16)ControlType::Subtitle;
  record.Flags = CONTROL_FLAG_PARSED;
  // The record points into the body itself, so the body must not be moved after this.
  record.Opcode = (UINT64)(UINTN)Body->Opcode;
  return EFI_SUCCESS;
}

VOID MessageBodySetPrompt(MESSAGE_BODY* Body, EFI_STRING_ID PromptId) {
  if (Body == nullptr) return;
  // Low byte first: 0x01B1 is stored as 0xB1, 0x01, and MessageBodyText joins the bytes the same
  // way.
  Body->Opcode[2] = (UINT8)PromptId;
  Body->Opcode[3] = (UINT8)(PromptId >> 8);
}

CHAR16* MessageBodyText(MESSAGE_BODY* Body) {
  if (Body == nullptr) return nullptr;
  EFI_STRING_ID prompt = (EFI_STRING_ID)(Body->Opcode[2] | Body->Opcode[3] << 8);
  CHAR16* text = prompt != 0 ? HiiFetchString((EFI_HII_HANDLE)(UINTN)Body->Control.ControlData.HiiHandle, prompt,
                                              nullptr)
                             : nullptr;
  // With this fallback, null can only mean a failed allocation. The caller frees the string in
  // both cases.
  return text != nullptr ? text : DuplicateWideString(u"");
}

UINTN MessageBodyLineCount(MESSAGE_BODY* Body, UINTN Columns) {
  CHAR16* text = MessageBodyText(Body);
  if (text == nullptr || Columns == 0) {
    PoolFree(text);
    return 1;
  }
  UINT16 lines = 0;
  CHAR16* wrapped = WrapTextToWidth(text, Columns, &lines);
  PoolFree(text);
  PoolFree(wrapped);
  return lines == 0 ? 1 : lines;
}

// The base Destroy is enough because the opcode lies inside the object.
const CONTROL_METHODS gMessageBodyMethods = {
    MessageBodyCreate,        ControlBaseDestroy,       ControlBaseInitialize,  MessageBodyDraw,
    ControlBaseHandleAction,  ControlBaseSetCallback,   ControlStoreFocus,      ControlBaseSetPosition,
    ControlBaseSetDimensions, ControlBaseSetAttributes, ControlBaseGetControlHeight,
};
