// The engine's password encoding hook: see password_encoding.h.
#include "engine/core/password_encoding.h"

#include "engine/core/engine_hook_handlers.h"
#include "engine/core/password_hash.h"
#include "engine/core/pool_memory.h"

UINTN EncodePasswordDefault(UINTN Buffer, UINTN Size) {
  CHAR16* text = (CHAR16*)Buffer;
  if (text == nullptr || Size < sizeof(CHAR16) || text[0] == 0) return 0;
  if (Size < kPasswordFieldBytes) {
    for (UINTN i = 0; i < Size / 2; ++i)
      if (text[i] >= u'a' && text[i] <= u'z') text[i] = (CHAR16)(text[i] - u'a' + u'A');
    return 0;
  }
  if (PasswordFieldIsHashed((const UINT8*)text)) return 0;
  // The text may fill the buffer without a terminator.
  CHAR16 password[kPasswordFieldChars + 1] = {};
  for (UINTN i = 0; i < kPasswordFieldChars && i < Size / 2 && text[i] != 0; ++i) password[i] = text[i];
  UINT8 salt[kPasswordSaltBytes];
  PasswordSalt(salt);
  UINT8 field[kPasswordFieldBytes];
  EFI_STATUS status = PasswordHashField(password, salt, gPasswordHashKiloIterations, field);
  PasswordWipe(password, sizeof password);
  PasswordWipe((VOID*)Buffer, Size);
  // Without pool for the digest the field still must not read as "no
  // password": the marker alone, with no iterations, never matches.
  if (EFI_ERROR(status)) {
    MemZero(field, sizeof field);
    field[0] = (UINT8)(kPasswordHashMarker & 0xFF);
    field[1] = (UINT8)(kPasswordHashMarker >> 8);
  }
  MemCopy((VOID*)Buffer, field, kPasswordFieldBytes);
  PasswordWipe(field, sizeof field);
  return 0;
}

CHAR16* PasswordCopyEncoded(CHAR16* Password, UINTN Size) {
  if (Password == nullptr || Password[0] == 0) return Password;
  CHAR16* copy = (CHAR16*)PoolAllocZeroed(Size);
  if (copy == nullptr) return nullptr;
  MemCopy(copy, Password, Size);
  CallHookWithArgs(ENGINE_HOOK_ENCODE_PASSWORD, &EncodePasswordDefault, (UINTN)copy, Size);
  return copy;
}
