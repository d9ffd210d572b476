// The subtitle control of a text-mode page: a SUBTITLE's text (or a FORM's
// title) wrapped to the control's width over as many rows as it needs,
// aligned left, centred or right. In the help frame a text longer than the
// frame scrolls with "k" and "m". The page's title, help and status lines
// are subtitle controls over an opcode the frame owns.
#pragma once

#include "engine/browser/control_base.h"
#include "uefi/hii/hii_types.h"

struct SUBTITLE_CONTROL {
  CONTROL_OBJECT Control;
  CHAR16* BlankLine;  // owned: Width blanks
  UINT8 Alignment;    // 0 centred, 1 left, 2 right
  UINT16 LinesDrawn;
  UINT16 ScrollOffset;
  UINT8 RefreshCounter;
};

struct SUBTITLE_METHODS {
  CONTROL_METHODS Control;
  // 0 to 2; larger values are refused (EFI_INVALID_PARAMETER).
  EFI_STATUS (*SetAlignment)(CONTROL_OBJECT* Control, UINT8 Alignment);
};

extern const SUBTITLE_METHODS gSubtitleMethods;

// The frame id of the help frame, the one frame whose subtitle scrolls.
constexpr UINT32 kHelpFrameId = 2;
