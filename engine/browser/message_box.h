// The engine's message box: a framed text with a row of buttons ("Ok",
// "Ok"/"Cancel", "Yes"/"No", up to four custom buttons) or a progress bar,
// built on the popup base; and RunMessageBox, the one-call modal form the
// engine's confirmations use ("Load Optimized Defaults?", "Quit without
// saving?", "Invalid Password" ...). It is the driver's
// gExitActionMessageBox (engine/forms/message_template.h).
//
// Usage for a confirmation:
//   MESSAGE_TEMPLATE t = MESSAGE_TEMPLATE{TitleId, kMessageTemplateEngineHandle, MessageId};
//   UINT8 button = RunMessageBox(&t, MESSAGE_BOX_YES_NO);
//   // 0 first button (Yes/Ok), 1 second button or Escape, 255 not shown.
#pragma once

#include "engine/browser/message_body.h"
#include "engine/forms/message_template.h"
#include "engine/browser/popup_base.h"

// Box types: low nibble the buttons, high nibble the alignment of the lines
// (0 centred, 1 left, 2 right). 0 as a whole: no buttons.
constexpr UINT8 MESSAGE_BOX_NO_BUTTONS = 0x00;
constexpr UINT8 MESSAGE_BOX_OK = 0x01;
constexpr UINT8 MESSAGE_BOX_OK_CANCEL = 0x02;
constexpr UINT8 MESSAGE_BOX_YES_NO = 0x03;
constexpr UINT8 MESSAGE_BOX_CUSTOM = 0x04;
constexpr UINT8 MESSAGE_BOX_PROGRESS = 0x05;
constexpr UINT8 MESSAGE_BOX_ALIGN_LEFT = 0x10;
constexpr UINT8 MESSAGE_BOX_ALIGN_RIGHT = 0x20;

// RunMessageBox's result when no box was shown.
constexpr UINT8 MESSAGE_BOX_NOT_SHOWN = kMessageBoxNotShown;

// The widest a message box grows.
constexpr UINT16 kMessageBoxMaxWidth = 45;

// The engine's strings of the fixed buttons.
constexpr EFI_STRING_ID kStringOk = 0x0038;
constexpr EFI_STRING_ID kStringCancel = 0x0039;
constexpr EFI_STRING_ID kStringYes = 0x003A;
constexpr EFI_STRING_ID kStringNo = 0x003B;

struct MESSAGE_BOX_OBJECT {
  POPUP_OBJECT Popup;
  MESSAGE_BODY* Body;
  UINT8 BoxType;
  UINT8 SelectedButton;
  UINT8 ButtonWidths[2];
  CHAR16* StatusText;      // owned: bottom border (type 0) or under the bar (type 5)
  UINT32 ColorClass;       // 1 0x71, 3 0x2F, 4/5 0x4F, 6/7 0x7F, others 0x1F
  UINT16* CustomButtons;   // owned: string ids of the type-4 buttons
  UINT16 CustomButtonCount;
  UINT64 Percent;          // type 5: 0 to 100
};

struct MESSAGE_BOX_METHODS {
  CONTROL_METHODS Control;
  // Stores the box type; a type with buttons adds the two rows of the
  // button row and its separator.
  EFI_STATUS (*SetType)(CONTROL_OBJECT* Box, UINT8 BoxType);
};

extern const MESSAGE_BOX_METHODS gMessageBoxMethods;

EFI_STATUS MessageBoxCreate(CONTROL_OBJECT** Box);
EFI_STATUS MessageBoxSetType(CONTROL_OBJECT* Box, UINT8 BoxType);

// The colour attribute of a colour class.
UINT8 MessageBoxClassAttribute(UINT32 ColorClass);
// The progress bar's block count for Percent (capped at 100) on a box
// Width columns wide: the unit starts at Width - 2 and goes down until it
// is 100 or more or divides 100, 99 or 98; one block for every 100/unit
// percent started, never more than Width - 2; at 100 percent the row.
UINTN MessageBoxProgressBlocks(UINT64 Percent, UINTN Width);

// A CONTROL_RECORD header for a box over Template: the engine's handle,
// the parsed flag and the template as the opcode.
VOID MessageBoxRecord(const MESSAGE_TEMPLATE* Template, CONTROL_RECORD* Record);

// Shows the box modally and returns the button chosen (0 for the first),
// 1 when Escape closed it, 255 when it was not shown (no pool, no key
// input, an initialisation failure). Keys come from gPopupActionReader;
// when there is none a reader is made for the call and released after it.
UINT8 RunMessageBox(const MESSAGE_TEMPLATE* Template, UINT8 BoxType);
