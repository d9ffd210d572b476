// The secure-erase request: see secure_erase_request.h.
#include "engine/post/secure_erase_request.h"

#include "engine/core/post_flow_state.h"
#include "engine/post/flag_variable.h"

// Raises EnterSetupFlag from a stored one-byte flag, testing the read status before the value; it
// never clears it.
VOID CheckSecureEraseRequest() {
  UINT8 flag = 0;
  if (!EFI_ERROR(ReadFlagVariable(kSecureEraseVariableName, &gSecureEraseVariableGuid, &flag)) && flag != 0)
    EnterSetupFlag = 1;
}
