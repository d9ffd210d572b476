// The body of the engine's message box: a control over a 7-byte SUBTITLE
// opcode whose prompt is the message; it wraps the message to its width
// and draws the lines aligned in its rectangle. The prompt is read at every
// Draw, so a caller that replaces it (the progress box) sees the new text.
#pragma once

#include "engine/browser/control_base.h"
#include "uefi/hii/hii_types.h"

constexpr UINT8 kIfrSubtitleOpcode = 0x02;
constexpr UINT8 kIfrSubtitleLength = 7;

// Alignment of the lines: as the message-box type's high nibble.
constexpr UINT8 BODY_ALIGN_CENTRE = 0;
constexpr UINT8 BODY_ALIGN_LEFT = 1;
constexpr UINT8 BODY_ALIGN_RIGHT = 2;

struct MESSAGE_BODY {
  CONTROL_OBJECT Control;
  UINT8 Opcode[kIfrSubtitleLength];  // SUBTITLE: prompt id at byte 2
  UINT8 Alignment;
};

extern const CONTROL_METHODS gMessageBodyMethods;

EFI_STATUS MessageBodyCreate(CONTROL_OBJECT** Control);
// Builds the subtitle opcode for PromptId and keeps HiiHandle.
EFI_STATUS MessageBodySetup(MESSAGE_BODY* Body, UINT64 HiiHandle, EFI_STRING_ID PromptId);
// Replaces the prompt (the message shown).
VOID MessageBodySetPrompt(MESSAGE_BODY* Body, EFI_STRING_ID PromptId);
// Lines of the message wrapped to Columns (at least 1 for an empty text).
UINTN MessageBodyLineCount(MESSAGE_BODY* Body, UINTN Columns);
// The message text (a new copy, " "-less: an empty text when the fetch
// fails), or null without pool.
CHAR16* MessageBodyText(MESSAGE_BODY* Body);
