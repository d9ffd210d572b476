// The engine's password encoding hook and the copy the password controls
// compare and store: a set or changed setup password becomes the salted
// one-way field of password_hash.h.
#pragma once

#include "uefi/uefi_base.h"

// Default (and only handler) of ENGINE_HOOK_ENCODE_PASSWORD: Buffer is a
// UTF-16 password of Size bytes, replaced in place by its stored form. A
// buffer of at least 40 bytes gets the salted one-way field in its first
// 40 bytes and zeros behind; a smaller one keeps its text folded to upper
// case (it cannot hold the field). An empty password (first character 0)
// and an already encoded field are left as they are.
UINTN EncodePasswordDefault(UINTN Buffer, UINTN Size);

// Password itself when it is empty; else a new pool copy of Size bytes on
// which ENGINE_HOOK_ENCODE_PASSWORD ran; null without pool. The caller
// wipes and frees a copy.
CHAR16* PasswordCopyEncoded(CHAR16* Password, UINTN Size);
