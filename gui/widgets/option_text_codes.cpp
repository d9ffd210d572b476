// Reading the colour code and the fixed-message prefix of option texts.
#include "gui/widgets/option_text_codes.h"

#include "engine/core/wide_string.h"

namespace {

// "0"-"9" and "A"-"F"; any other character counts 0.
UINT32 HexDigit(CHAR16 C) {
  if (C >= u'0' && C <= u'9') return static_cast<UINT32>(C - u'0');
  if (C >= u'A' && C <= u'F') return static_cast<UINT32>(C - u'A' + 10);
  return 0;
}

// Reads the most significant digit first: "1F" gives 1, then 1 * 16 + 15 = 31. Eight digits fill
// the 32 bits exactly. An invalid character adds a zero digit and does not make the reading fail.
UINT32 HexNumber(const CHAR16* Digits, UINTN Count) {
  UINT32 Value = 0;
  for (UINTN Index = 0; Index < Count; Index++) {
    Value = (Value << 4) | HexDigit(Digits[Index]);
  }
  return Value;
}

}  // namespace

BOOLEAN ReadColourCode(const CHAR16* Text, OPTION_COLOUR_CODE* Code) {
  UINTN Length = WideStrLen(Text);
  // The length is tested first, which keeps every fixed offset read below inside the text.
  if (Length < kColourCodeLength || Text[0] != u'[' || Text[1] != u':' || Text[2] != u'C') {
    return FALSE;
  }
  UINTN Wanted = HexNumber(Text + 4, 2);
  UINTN Available = Length - kColourCodeLength;
  // A stated length of 10 with 5 characters left after the code gives 5, so a reader using Length
  // stays within the string.
  Code->Length = Wanted < Available ? Wanted : Available;
  Code->Text = Text + kColourCodeLength;
  Code->TextColour = HexNumber(Text + 7, 8);
  Code->BackgroundColour = HexNumber(Text + 16, 8);
  return TRUE;
}

BOOLEAN ReadFixedMessagePrefix(const CHAR16* Text, FIXED_MESSAGE_PREFIX* Prefix) {
  UINTN Length = WideStrLen(Text);
  if (Length < kFixedMessagePrefixLength || Text[0] != u'[' || Text[1] != u':' || Text[12] != u']') {
    return FALSE;
  }
  Prefix->Mode = Text[2] == u'N' ? 1 : 2;
  UINTN Wanted = HexNumber(Text + 4, 2);
  UINTN Available = Length - kFixedMessagePrefixLength;
  Prefix->Length = Wanted < Available ? Wanted : Available;
  Prefix->Message = Text + kFixedMessagePrefixLength;
  // Any letter other than "R" selects white.
  Prefix->Colour = Text[7] == u'R' ? kFixedMessageRed : kFixedMessageWhite;
  return TRUE;
}
