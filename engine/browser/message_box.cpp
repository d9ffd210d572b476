// The message box and RunMessageBox.
#include "engine/browser/message_box.h"

#include "engine/browser/popup_reader.h"
#include "engine/core/driver_globals.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_format.h"
#include "engine/core/wide_string.h"
#include "engine/post/graphics_screen.h"
#include "engine/core/post_flow_state.h"
#include "engine/post/text_screen_flush.h"
#include "engine/post/text_screen_writer.h"

namespace {

// Shows a box made of a popup frame, a MESSAGE_BODY and either buttons or a progress bar.
// MessageBoxInitialize reads the template and sizes the box, MessageBoxSetType then adds the
// button rows, and MessageBoxDraw lays everything out from the stored type. Keys reach
// MessageBoxHandleAction, which moves SelectedButton or passes a button through Report to the
// callback. RunMessageBox ties these steps together with a callback that stores the button in a
// local result. ColorClass and StatusText are read during Initialize, so they must be set before
// it.
constexpr UINT8 kSelectedAttribute = 0x0F;
constexpr UINTN kFixedButtonColumns = 10;
constexpr CHAR16 kBlock = 0x2588;

MESSAGE_BOX_OBJECT* AsBox(CONTROL_OBJECT* Control) { return (MESSAGE_BOX_OBJECT*)Control; }
// A BoxType of 0x13 gives 3, the Yes/No buttons; the 1 in the high nibble is the alignment.
UINT8 ButtonNibble(const MESSAGE_BOX_OBJECT* Box) { return Box->BoxType & 0x0F; }

EFI_STATUS CreatePopupOf(VOID** Object) { return PopupBaseCreate((CONTROL_OBJECT**)Object); }

// The caller frees the result, which is a pool copy even when the fallback is used.
CHAR16* FetchOr(UINT64 Handle, EFI_STRING_ID Id, const CHAR16* Fallback) {
  CHAR16* text = HiiFetchString((EFI_HII_HANDLE)(UINTN)Handle, Id, nullptr);
  return text != nullptr ? text : DuplicateWideString(Fallback);
}

EFI_STATUS MessageBoxInitialize(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  MESSAGE_BOX_OBJECT* box = AsBox(Control);
  EFI_STATUS status = ControlBaseInitialize(Control, Record);
  if (EFI_ERROR(status)) return status;
  // The record carries the template's address, so the template must still exist when Initialize
  // runs.
  const MESSAGE_TEMPLATE* tmpl = (const MESSAGE_TEMPLATE*)(UINTN)Record->Opcode;
  UINT8 attribute = MessageBoxClassAttribute(box->ColorClass);
  Control->Foreground = attribute & 0x0F;
  Control->Background = attribute & 0xF0;
  Control->CallbackContainer = nullptr;
  box->Popup.Shadow = 1;
  FreePoolAndClear(&box->Popup.Title);
  if (tmpl->TitleStringId != 0) box->Popup.Title = FetchOr(tmpl->HiiHandle, tmpl->TitleStringId, u" ");

  CHAR16* message = FetchOr(tmpl->HiiHandle, tmpl->MessageStringId, u"");
  UINTN widest = PopupWidestLine(message, nullptr);
  PoolFree(message);
  UINTN titleWidth = TextDisplayColumns(box->Popup.Title);
  // A widest line of 30 columns gives a box of 34 and a body of 32, which leaves one column on
  // each side of the centred line.
  UINTN width = (widest > titleWidth ? widest : titleWidth) + 4;
  // A status text sits on the bottom border of a box without buttons, so it can widen the box: 30
  // columns in a box of 20 make it 38. The cap of 45 is applied afterwards.
  if (box->BoxType == 0 && box->StatusText != nullptr) {
    UINTN statusWidth = TextDisplayColumns(box->StatusText);
    if (width < statusWidth) width = statusWidth + 8;
  }
  if (width > kMessageBoxMaxWidth) width = kMessageBoxMaxWidth;
  Control->Width = (UINT16)width;

  // In state 5 the screen under the box is kept for MessageBoxDestroy to put back; in state 7 the
  // screen is cleared and nothing is kept.
  if (PostState == 5) {
    FreePoolAndClear(&box->Popup.SavedScreen);
    box->Popup.SavedScreen = SaveScreenBuffer();
  } else if (PostState == 7) {
    ClearGraphicsScreen();
    ClearScreen(TEXT_SCREEN_DEFAULT_ATTRIBUTE);
  }

  // The body is made once and reused when the box is initialized again.
  if (box->Body == nullptr) {
    status = MessageBodyCreate((CONTROL_OBJECT**)&box->Body);
    if (EFI_ERROR(status)) return status;
  }
  MessageBodySetup(box->Body, tmpl->HiiHandle, tmpl->MessageStringId);
  UINTN lines = MessageBodyLineCount(box->Body, width - 2);
  // One message line gives a height of 5 and a body of 2 rows, drawn from the third row of the
  // box. MessageBoxSetType makes the height 7, which puts the separator on the fifth row, right
  // below the body, and the buttons on the sixth.
  Control->Height = (UINT16)(lines + 4);
  CONTROL_OBJECT* body = &box->Body->Control;
  body->Foreground = Control->Foreground;
  body->Background = Control->Background;
  body->Methods->SetDimensions(body, (UINT16)(width - 2), (UINT16)(Control->Height - 3));
  box->Body->Alignment = BODY_ALIGN_CENTRE;
  return EFI_SUCCESS;
}

// The fixed buttons' texts, each cut to 10 columns.
CHAR16* FixedButtonText(EFI_STRING_ID Id, const CHAR16* Fallback) {
  CHAR16* text = FetchOr(kEngineHiiHandleAlias, Id, Fallback);
  if (text != nullptr) text[FitStringToWidth(text, kFixedButtonColumns)] = 0;
  return text;
}

VOID DrawProgress(MESSAGE_BOX_OBJECT* Box, UINTN Row, UINT8 BoxAttribute) {
  CONTROL_OBJECT& c = Box->Popup.Control;
  UINT64 percent = Box->Percent > 100 ? 100 : Box->Percent;
  UINTN blocks = MessageBoxProgressBlocks(percent, c.Width);
  UINT8 attribute = (UINT8)(c.Background | 0x03);
  for (UINTN i = 0; i < blocks; ++i) PopupPutCell(c.Left + 1 + i, Row, kBlock, attribute);
  CHAR16 text[8];
  FormatWideString(text, sizeof(text) / sizeof(text[0]), u"%d%%", (UINTN)percent);
  // The percentage is written over the middle of the separator, which MessageBoxDraw has already
  // drawn; the status text goes on the bottom border.
  PopupWriteCentred(c.Left + 1, c.Width - 2u, c.Top + c.Height - 3u, text, BoxAttribute, FALSE);
  if (Box->StatusText != nullptr)
    PopupWriteCentred(c.Left + 1, c.Width - 2u, c.Top + c.Height - 1u, Box->StatusText, BoxAttribute, TRUE);
}

VOID DrawButtons(MESSAGE_BOX_OBJECT* Box, UINT8 BoxAttribute) {
  CONTROL_OBJECT& c = Box->Popup.Control;
  UINTN row = c.Top + c.Height - 2u;
  UINTN right = c.Left + c.Width - 1u;
  UINT8 nibble = ButtonNibble(Box);
  if (nibble == MESSAGE_BOX_PROGRESS) return DrawProgress(Box, row, BoxAttribute);
  if (nibble == MESSAGE_BOX_OK_CANCEL || nibble == MESSAGE_BOX_YES_NO) {
    CHAR16* first = nibble == MESSAGE_BOX_YES_NO ? FixedButtonText(kStringYes, u"Yes") : FixedButtonText(kStringOk, u"Ok");
    CHAR16* second =
        nibble == MESSAGE_BOX_YES_NO ? FixedButtonText(kStringNo, u"No") : FixedButtonText(kStringCancel, u"Cancel");
    // In a box 45 wide the third is 15, so the two buttons start 13 and 28 columns from the left
    // edge.
    UINTN third = c.Width / 3u;
    UINTN columns[2] = {c.Left + third - 2, c.Left + 2 * third - 2};
    CHAR16* texts[2] = {first, second};
    for (UINTN i = 0; i < 2; ++i) {
      // A button that would start on or beyond the right border is left out, which also keeps the
      // clip width above zero.
      if (texts[i] == nullptr || columns[i] >= right) continue;
      Box->ButtonWidths[i] = (UINT8)TextDisplayColumns(texts[i]);
      PopupWriteClipped(columns[i], row, texts[i], right - columns[i],
                        Box->SelectedButton == i ? kSelectedAttribute : BoxAttribute);
    }
    PoolFree(first);
    PoolFree(second);
    return;
  }
  if (nibble == MESSAGE_BOX_CUSTOM && Box->CustomButtonCount != 0 && Box->CustomButtons != nullptr) {
    UINTN inner = c.Width - 2u;
    // Three buttons in a box 45 wide get slots of 14 from the 43 inner columns, and the spare
    // column stays at the right. More buttons than columns make the slot 0, and none is drawn.
    UINTN slot = inner / Box->CustomButtonCount;
    for (UINTN i = 0; i < Box->CustomButtonCount && slot != 0; ++i) {
      CHAR16* text = FetchOr(kEngineHiiHandleAlias, Box->CustomButtons[i], u"");
      if (text == nullptr) continue;
      PopupWriteCentred(c.Left + 1 + i * slot, slot, row, text,
                        Box->SelectedButton == i ? kSelectedAttribute : BoxAttribute, FALSE);
      PoolFree(text);
    }
    return;
  }
  // Reached for a single Ok, and also for the custom type when it has no buttons. With no other
  // choice to show, Ok is drawn as selected.
  CHAR16* ok = FetchOr(kEngineHiiHandleAlias, kStringOk, u"Ok");
  UINTN middle = c.Left + c.Width / 2u;
  if (ok != nullptr && middle < right) PopupWriteClipped(middle, row, ok, right - middle, kSelectedAttribute);
  PoolFree(ok);
}

EFI_STATUS MessageBoxDraw(CONTROL_OBJECT* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  MESSAGE_BOX_OBJECT* box = AsBox(Control);
  // The frame must come first, because the separator, body and status text are written over it.
  EFI_STATUS status = PopupBaseDraw(Control);
  if (EFI_ERROR(status)) return status;
  UINT8 attribute = Control->Foreground | Control->Background;
  // The height check keeps Height - 3 from going below zero on a very small box.
  if (box->BoxType != 0 && Control->Height >= 4) {
    PopupDrawSeparator(Control->Left, Control->Top + Control->Height - 3u, Control->Width, Control->Width, 0);
    DrawButtons(box, attribute);
  }
  if (box->Body != nullptr) {
    CONTROL_OBJECT* body = &box->Body->Control;
    // The body is placed again at each draw, so it follows a box that has been moved.
    body->Methods->SetPosition(body, (UINT16)(Control->Left + 1), (UINT16)(Control->Top + 2));
    // The alignment is taken from the type here because MessageBoxSetType can run after
    // Initialize, which only sets centred.
    box->Body->Alignment = box->BoxType >> 4;
    body->Methods->Draw(body);
  }
  if (box->BoxType == 0 && box->StatusText != nullptr) {
    CHAR16* padded = PopupPadded(box->StatusText);
    PopupWriteCentred(Control->Left + 1u, Control->Width - 2u, Control->Top + Control->Height - 1u,
                      padded != nullptr ? padded : box->StatusText, attribute, TRUE);
    PoolFree(padded);
  }
  MarkTextRowsDirty(Control->Top, Control->Top + Control->Height);
  FlushScreenBuffer();
  return EFI_SUCCESS;
}

// Buttons of the box: the two fixed ones of types 2 and 3, the custom
// ones of type 4, else the single Ok (or none).
UINTN ButtonCount(const MESSAGE_BOX_OBJECT* Box) {
  UINT8 nibble = ButtonNibble(Box);
  if (nibble == MESSAGE_BOX_OK_CANCEL || nibble == MESSAGE_BOX_YES_NO) return 2;
  if (nibble == MESSAGE_BOX_CUSTOM) return Box->CustomButtonCount;
  return 1;
}

EFI_STATUS Report(MESSAGE_BOX_OBJECT* Box, UINT8 Button) {
  CONTROL_OBJECT& c = Box->Popup.Control;
  if (c.Callback == nullptr) return EFI_SUCCESS;
  CALLBACK_DATA_BUTTON* data = (CALLBACK_DATA_BUTTON*)c.CallbackData;
  // No kind check is made, so whoever sets the callback must pass data that starts with a
  // CALLBACK_DATA_BUTTON, or null.
  if (data != nullptr) data->Button = Button;
  return c.Callback(c.CallbackContainer, &c, data);
}

EFI_STATUS MessageBoxHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  if (Control == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  if (Reader->Action.Kind != ACTION_KIND_KEY) return EFI_UNSUPPORTED;
  MESSAGE_BOX_OBJECT* box = AsBox(Control);
  UINTN count = ButtonCount(box);
  switch (ActionReaderKeyCode(Reader)) {
    case ACTION_LEFT:
      // The selection stops at the ends instead of wrapping: with two buttons, right goes from 0
      // to 1 and then stays. The box is redrawn even when nothing moved.
      if (count > 1 && box->SelectedButton > 0) --box->SelectedButton;
      Control->Methods->Draw(Control);
      break;
    case ACTION_RIGHT:
      if (count > 1 && box->SelectedButton + 1u < count) ++box->SelectedButton;
      Control->Methods->Draw(Control);
      break;
    case ACTION_ENTER:
      // A box without buttons has nothing to choose, so Enter does not close it.
      if (box->BoxType != 0 && Control->Callback != nullptr) Report(box, box->SelectedButton);
      break;
    case ACTION_ESCAPE:
      // Escape reports 1 whatever the type, even for a single Ok. With custom buttons the caller
      // can't tell it from the second button.
      box->SelectedButton = 1;
      Report(box, 1);
      // The action is cleared so that it isn't handled again by other code that uses the same
      // reader.
      ActionReaderClearAction(Reader);
      break;
    default:
      // Other keys are swallowed with success and change nothing.
      break;
  }
  return EFI_SUCCESS;
}

EFI_STATUS MessageBoxDestroy(CONTROL_OBJECT* Control, BOOLEAN FreeIt) {
  if (Control == nullptr) return EFI_SUCCESS;
  MESSAGE_BOX_OBJECT* box = AsBox(Control);
  if (box->Body != nullptr) {
    box->Body->Control.Methods->Destroy(&box->Body->Control, TRUE);
    // Clearing the pointer makes a later Initialize create a new body.
    box->Body = nullptr;
  }
  FreePoolAndClear(&box->Popup.Title);
  if (PostState == 5) PopupRestoreScreen(&box->Popup.SavedScreen);
  // Without FreeIt the status text and custom buttons survive, so the same box can be initialized
  // and shown again.
  if (!FreeIt) return EFI_SUCCESS;
  FreePoolAndClear(&box->StatusText);
  FreePoolAndClear(&box->CustomButtons);
  return PopupBaseDestroy(Control, TRUE);
}

struct RUN_RESULT {
  CALLBACK_DATA_BUTTON Data;  // first: the box fills it
  UINT8* Result;
};

EFI_STATUS StoreButton(VOID*, CONTROL_OBJECT*, VOID* CallbackData) {
  // The cast works because Data is the first member of RUN_RESULT, so the pointer the box knows as
  // button data is also the address of the whole struct.
  RUN_RESULT* run = (RUN_RESULT*)CallbackData;
  if (run != nullptr && run->Data.Header.Kind == CALLBACK_KIND_BUTTON) *run->Result = run->Data.Button;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS MessageBoxCreate(CONTROL_OBJECT** Box) {
  return CreateDerivedObject((VOID**)Box, sizeof(MESSAGE_BOX_OBJECT), CreatePopupOf, &gMessageBoxMethods);
}

EFI_STATUS MessageBoxSetType(CONTROL_OBJECT* Box, UINT8 BoxType) {
  if (Box == nullptr) return EFI_INVALID_PARAMETER;
  AsBox(Box)->BoxType = BoxType;
  // Adds to the height Initialize computed, for example 5 to 7. It must therefore run after
  // Initialize, which overwrites the height, and once per Initialize, since each call adds two
  // more rows.
  if ((BoxType & 0x0F) != 0) Box->Height = (UINT16)(Box->Height + 2);
  return EFI_SUCCESS;
}

UINT8 MessageBoxClassAttribute(UINT32 ColorClass) {
  switch (ColorClass) {
    case 1: return 0x71;
    case 3: return 0x2F;
    case 4:
    case 5: return 0x4F;
    case 6:
    case 7: return 0x7F;
    default: return 0x1F;
  }
}

UINTN MessageBoxProgressBlocks(UINT64 Percent, UINTN Width) {
  if (Width < 3) return 0;
  UINTN cells = Width - 2;
  // Full progress is handled apart because the unit can be smaller than the row: at 99 percent a
  // box 45 wide shows 33 blocks, at 100 percent all 43.
  if (Percent >= 100) return cells;
  // For a width of 45 the search starts at 43 and stops at 33, which divides 99. The step is then
  // 100 / 33 = 3, and 50 percent gives (50 + 2) / 3 = 17 blocks.
  UINTN unit = cells;
  while (unit > 1 && unit < 100 && 100 % unit != 0 && 99 % unit != 0 && 98 % unit != 0) --unit;
  UINTN step = unit >= 100 ? 1 : 100 / unit;
  UINTN blocks = (UINTN)((Percent + step - 1) / step);
  // Rounding up can pass the row's end: with 49 cells the step is 2, and 99 percent gives 50
  // blocks, cut to 49.
  return blocks > cells ? cells : blocks;
}

VOID MessageBoxRecord(const MESSAGE_TEMPLATE* Template, CONTROL_RECORD* Record) {
  MemZero(Record, sizeof(*Record));
  Record->HiiHandle = kControlHandleNoDriver;
  Record->Flags = CONTROL_FLAG_PARSED;
  // Only the address is stored, so the record is good for as long as the template exists.
  Record->Opcode = (UINT64)(UINTN)Template;
}

UINT8 RunMessageBox(const MESSAGE_TEMPLATE* Template, UINT8 BoxType) {
  // Without key input nothing could close the box, so it isn't shown at all.
  if (Template == nullptr || !PopupKeyInputPresent()) return MESSAGE_BOX_NOT_SHOWN;
  BOOLEAN ownReader = FALSE;
  if (EFI_ERROR(PopupReaderAcquire(&ownReader))) return MESSAGE_BOX_NOT_SHOWN;
  UINT8 result = MESSAGE_BOX_NOT_SHOWN;
  CONTROL_OBJECT* box = nullptr;
  CONTROL_RECORD record;
  MessageBoxRecord(Template, &record);
  RUN_RESULT run = {};
  run.Data.Header.Kind = CALLBACK_KIND_BUTTON;
  run.Data.Header.Size = sizeof(run.Data);
  run.Result = &result;
  // When creation fails box stays null and the clean-up skips it; when Initialize fails the box
  // exists and is still destroyed below.
  if (!EFI_ERROR(MessageBoxCreate(&box)) && !EFI_ERROR(box->Methods->Initialize(box, &record))) {
    MessageBoxSetType(box, BoxType);
    // The box holds the address of run, a local, so it must be destroyed before this function
    // returns.
    box->Methods->SetCallback(box, nullptr, StoreButton, &run);
    ACTION_READER* reader = gPopupActionReader;
    // The loop ends once StoreButton has replaced the 255 in result, which takes Enter on a box
    // with buttons or Escape.
    while (result == MESSAGE_BOX_NOT_SHOWN) {
      if (!PopupDrawAndRead(box, reader)) continue;
      if (EFI_ERROR(box->Methods->HandleAction(box, reader))) result = MESSAGE_BOX_NOT_SHOWN;
      FlushScreenBuffer();
    }
  }
  if (box != nullptr) box->Methods->Destroy(box, TRUE);
  // The reader is released after the box is gone and on the failure paths too, to match the
  // acquire above.
  PopupReaderRelease(ownReader);
  return result;
}

// The base position and size methods suffice: MessageBoxDraw places the body itself, and the
// body's size is set in Initialize.
const MESSAGE_BOX_METHODS gMessageBoxMethods = {
    {
        MessageBoxCreate, MessageBoxDestroy, MessageBoxInitialize, MessageBoxDraw, MessageBoxHandleAction,
        ControlBaseSetCallback, ControlStoreFocus, ControlBaseSetPosition, ControlBaseSetDimensions,
        ControlBaseSetAttributes, ControlUnsupportedHeight,
    },
    MessageBoxSetType,
};
