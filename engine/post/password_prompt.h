// The password prompt of the text screen, shared by the setup passwords and
// the drive passwords: the blue box with its title, the message line under
// it and the reader that echoes one "*" per typed character. When the
// platform's POST display override is present, each routine hands its call
// to the override's counterpart and passes its result through.
#pragma once

#include "uefi/hii/hii_types.h"
#include "uefi/uefi_base.h"

// Attributes of the box and message line, and of the input field.
constexpr UINT8 kPasswordBoxAttribute = 0x1F;
constexpr UINT8 kPasswordFieldAttribute = 0x71;
// No title (DrawPasswordPromptBox).
constexpr EFI_STRING_ID kPasswordNoTitle = 0xFFFF;

// The display override's password routines (entries 10 to 12 and 16).
typedef EFI_STATUS(EFIAPI* POST_OVERRIDE_READ_PASSWORD)(IN OUT CHAR16* Buffer, IN UINTN Maximum, IN UINTN Column,
                                                         IN UINTN Row, IN UINTN Reserved);
typedef EFI_STATUS(EFIAPI* POST_OVERRIDE_PASSWORD_BOX)(IN EFI_STRING_ID Title, IN UINTN Width, OUT UINTN* Column,
                                                        OUT UINTN* Row);
typedef EFI_STATUS(EFIAPI* POST_OVERRIDE_PASSWORD_MESSAGE)(IN UINTN Width, IN EFI_STRING_ID Message, IN UINTN Column,
                                                            IN UINTN Row, IN BOOLEAN Wait);
typedef UINT8(EFIAPI* POST_OVERRIDE_PASSWORD_CHECK)(IN UINTN Kind, IN UINTN Retries, IN UINTN Reserved);

// Clears the graphics screen and draws a 5-row box in attribute 0x1F,
// centred on the text screen, at least Width + 4 columns wide (and the
// title's width + 6), with the title of the engine's string Title centred
// on its top row (kPasswordNoTitle: none). A box as wide as the screen is
// cut to columns - 2 and its title to columns - 9 characters ending "...".
// *Column and *Row receive where the input field starts (both optional).
// @retval EFI_SUCCESS  The box is drawn (or the override's status).
EFI_STATUS DrawPasswordPromptBox(EFI_STRING_ID Title, UINTN Width, UINTN* Column, UINTN* Row);

// Writes the engine's string Message over Width blanks in attribute 0x1F at
// (Column, Row). With Wait it then waits for Enter and blanks the message.
EFI_STATUS ShowPasswordPromptMessage(UINTN Width, EFI_STRING_ID Message, UINTN Column, UINTN Row, BOOLEAN Wait);

// Reads a password of at most Maximum characters (0x20 to 0x7E) into
// Buffer (Maximum + 1 characters, zeroed first) with an echo field at
// (Column, Row). Backspace removes the last character; a character past
// Maximum is ignored. Nothing typed stays in the reader's own memory.
// @retval EFI_SUCCESS   Enter: Buffer holds the text.
// @retval EFI_ABORTED   ESC: Buffer is empty.
// @retval EFI_NOT_FOUND No key reader on the console input.
// @retval EFI_TIMEOUT   The override's reader timed out.
EFI_STATUS ReadPasswordString(CHAR16* Buffer, UINTN Maximum, UINTN Column, UINTN Row);

// Waits until a key record with the character 13 (Enter) is read.
VOID WaitForEnterKey();
