// EFI_SIMPLE_TEXT_INPUT_PROTOCOL: the basic keyboard of the console.
#pragma once

#include "uefi/uefi_base.h"

// Gives callers a keyboard they can poll: ReadKeyStroke hands out one pending EFI_INPUT_KEY and
// returns EFI_NOT_READY when there is none. WaitForKey is the event to wait on between reads.
inline constexpr EFI_GUID gEfiSimpleTextInProtocolGuid = {
    0x387477C1, 0x69C7, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

struct EFI_INPUT_KEY {
  // Holds SCAN_NULL for a key that yields a character; for keys such as the arrows it is non-zero
  // and UnicodeChar is CHAR_NULL. Test both members.
  UINT16 ScanCode;
  CHAR16 UnicodeChar;
};

// Scan codes.
constexpr UINT16 SCAN_NULL = 0x00;
constexpr UINT16 SCAN_UP = 0x01;
constexpr UINT16 SCAN_DOWN = 0x02;
constexpr UINT16 SCAN_RIGHT = 0x03;
constexpr UINT16 SCAN_LEFT = 0x04;
constexpr UINT16 SCAN_HOME = 0x05;
constexpr UINT16 SCAN_END = 0x06;
constexpr UINT16 SCAN_INSERT = 0x07;
constexpr UINT16 SCAN_DELETE = 0x08;
constexpr UINT16 SCAN_PAGE_UP = 0x09;
constexpr UINT16 SCAN_PAGE_DOWN = 0x0A;
// F1 to F12 are consecutive, so Fn is 0x0A + n: F12 is 0x0A + 12 = 0x16.
constexpr UINT16 SCAN_F1 = 0x0B;
constexpr UINT16 SCAN_F2 = 0x0C;
constexpr UINT16 SCAN_F3 = 0x0D;
constexpr UINT16 SCAN_F4 = 0x0E;
constexpr UINT16 SCAN_F5 = 0x0F;
constexpr UINT16 SCAN_F6 = 0x10;
constexpr UINT16 SCAN_F7 = 0x11;
constexpr UINT16 SCAN_F8 = 0x12;
constexpr UINT16 SCAN_F9 = 0x13;
constexpr UINT16 SCAN_F10 = 0x14;
constexpr UINT16 SCAN_F11 = 0x15;
constexpr UINT16 SCAN_F12 = 0x16;
constexpr UINT16 SCAN_ESC = 0x17;
// Lies outside the unbroken run 0x00 to 0x17, so a range check ending at SCAN_ESC misses it.
constexpr UINT16 SCAN_PAUSE = 0x48;

constexpr CHAR16 CHAR_NULL = 0x0000;
constexpr CHAR16 CHAR_BACKSPACE = 0x0008;
constexpr CHAR16 CHAR_TAB = 0x0009;
constexpr CHAR16 CHAR_LINEFEED = 0x000A;
constexpr CHAR16 CHAR_CARRIAGE_RETURN = 0x000D;

struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_INPUT_RESET)(IN EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, IN BOOLEAN ExtendedVerification);
typedef EFI_STATUS(EFIAPI* EFI_INPUT_READ_KEY)(IN EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, OUT EFI_INPUT_KEY* Key);

struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL {
  EFI_INPUT_RESET Reset;
  EFI_INPUT_READ_KEY ReadKeyStroke;
  EFI_EVENT WaitForKey;
};
