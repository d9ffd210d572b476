// The hexadecimal forms of HII configuration strings: digit runs read into
// byte buffers (as one number, or as 16-bit words), and bytes, numbers and
// UTF-16 names written as digits.
#pragma once

#include "uefi/uefi_base.h"

// Reads the run of hex digits at Text (ended by any other character) as one
// number, most significant digit first, into Buffer least significant byte
// first: the last digit is the low nibble of byte 0. Needs (digits + 1) / 2
// bytes; DigitCount (optional) receives the number of digits.
// @retval EFI_SUCCESS           Buffer holds the number; *Size = bytes written
//                               (0 without digits).
// @retval EFI_BUFFER_TOO_SMALL  *Size = the bytes needed; nothing written.
// @retval EFI_INVALID_PARAMETER Size or Text null, or Buffer null when bytes
//                               are to be written.
EFI_STATUS HexStringToBuffer(UINT8* Buffer, UINTN* Size, const CHAR16* Text, UINTN* DigitCount);

// As HexStringToBuffer for digits in groups of four: each group is a 16-bit
// word, high digit first, stored little-endian ("1234" gives 0x34, 0x12). A
// shorter last group is the word of its digits in the bytes that remain.
EFI_STATUS HexWordsToBuffer(UINT8* Buffer, UINTN* Size, const CHAR16* Text, UINTN* DigitCount);

// Writes Count bytes of Data as two upper-case digits each, last byte first
// (number form), so that byte 0 takes the two characters just before
// Text[End]; sets Text[End] = 0 and *Length = End + 1.
// @retval EFI_INVALID_PARAMETER  a pointer is null or End < 2 * Count.
EFI_STATUS BufferToHexString(CHAR16* Text, UINTN* Length, const UINT8* Data, UINTN Count, UINTN End);

// A new text of the value of Data. Count above 8: Data is a UTF-16 string
// (up to its terminator within Count bytes), every character four upper-case
// digits, high nibble first; *Size = characters * 8 + 2. Count 8 or less: a
// number of Count bytes as 2 * Count upper-case digits, most significant
// byte first; *Size = Count * 4 + 2.
// @retval EFI_OUT_OF_RESOURCES   no pool for the text.
// @retval EFI_INVALID_PARAMETER  Text or Size null, or Data null with Count > 0.
EFI_STATUS ValueToConfigHex(CHAR16** Text, UINTN* Size, const UINT8* Data, UINTN Count);

// The NAME= form of String: four lower-case digits per character, high byte
// first, into Text of *Size bytes. Needs characters * 8 + 2 bytes.
// @retval EFI_BUFFER_TOO_SMALL   *Size = the bytes needed; nothing written.
// @retval EFI_INVALID_PARAMETER  String or Size null, or Text null with room asked.
EFI_STATUS WideToConfigHex(CHAR16* Text, UINTN* Size, const CHAR16* String);

// Two lower-case digits per byte, bytes in memory order, into Text (room for
// 2 * Count + 1 characters), terminated.
VOID BufferToConfigHex(CHAR16* Text, const UINT8* Data, UINTN Count);
