// The password control of a text-mode page: the question's prompt alone
// (a password is never drawn); Enter runs the entry flow: the current
// password when one is set (not for the password of the drive shown,
// whose drive checks it), the new one, its confirmation, or the question
// whether to clear the old one. Every entry is wiped once it has been
// compared or handed on.
#pragma once

#include "engine/browser/control_base.h"
#include "engine/browser/text_control_family.h"

struct PASSWORD_CONTROL {
  CONTROL_OBJECT Control;
  QUESTION_COLOURS Colours;
  UINT16 HelpId;
};

extern const CONTROL_METHODS gPasswordControlMethods;

// The engine's variables whose passwords are folded to upper case.
constexpr UINT32 kSetupPasswordVariable = 5;
constexpr UINT32 kDrivePasswordVariable = 6;

// Entry (at most Size / 2 characters) in a new zeroed pool buffer of Size
// bytes and a terminator; null without pool. The caller wipes and frees it.
CHAR16* PasswordPaddedEntry(const CHAR16* Entry, UINTN Size);
// TRUE when Entry is the password stored for Question (Size bytes at its
// offset): a one-way field is checked as such, any other stored form byte
// by byte, in constant time. Every copy is wiped.
BOOLEAN PasswordMatchesStored(const CONTROL_RECORD* Question, const CHAR16* Entry, UINTN Size);
