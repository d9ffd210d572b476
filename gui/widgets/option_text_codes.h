// The codes an option text of a one-of may begin with. A colour code
// "[:C" gives the shown text its own text and background colours; the
// fixed-message prefix "[:" ... "]" of a one-of's third option makes the
// popup selector show a fixed coloured message in place of a choice. A
// text too short to hold its code is a plain text.
#pragma once

#include "uefi/uefi_base.h"

// The colour code: "[:C" at 0, the length in two hexadecimal digits at 4,
// the text colour in eight at 7, the background colour in eight at 16; the
// text from 25 on.
constexpr UINTN kColourCodeLength = 25;
// The fixed-message prefix: "[:" at 0, the mode at 2 ("N" 1, else 2), the
// length in two hexadecimal digits at 4, the colour letter at 7, "]" at 12;
// the message from 13 on.
constexpr UINTN kFixedMessagePrefixLength = 13;
constexpr UINT32 kFixedMessageRed = 0xFFFF0037;
constexpr UINT32 kFixedMessageWhite = 0xFFFFFFFF;

struct OPTION_COLOUR_CODE {
  UINTN Length;          // characters of the text, clipped to what follows the code
  const CHAR16* Text;    // the first of them
  UINT32 TextColour;
  UINT32 BackgroundColour;
};

struct FIXED_MESSAGE_PREFIX {
  UINT32 Mode;           // 1 ("N") or 2
  UINTN Length;          // characters of the message, clipped to the text
  const CHAR16* Message;
  UINT32 Colour;
};

// TRUE when Text holds a whole colour code; *Code describes it (a length
// of 0 is a code too).
BOOLEAN ReadColourCode(const CHAR16* Text, OPTION_COLOUR_CODE* Code);

// TRUE when Text holds a whole fixed-message prefix ("[", ":" and "]" in
// their places); *Prefix describes it.
BOOLEAN ReadFixedMessagePrefix(const CHAR16* Text, FIXED_MESSAGE_PREFIX* Prefix);
