// Throwing the edits of a setup session away, and leaving without saving.
#include "engine/forms/current_legacy_group.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/firmware_support.h"
#include "engine/forms/default_images.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/exit_actions.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/variable_store.h"

EFI_STATUS DiscardChanges(BOOLEAN Confirm) {
  if (Confirm) {
    MESSAGE_BOX_FUNCTION Box = gExitActionMessageBox != nullptr ? gExitActionMessageBox : &ExitConfirmNotShown;
    UINT8 Answer = Box(&kTemplateDiscard, kMessageBoxYesNo);
    // Any answer but 0 leaves before the session is touched, and the answer itself becomes the
    // return value.
    if (Answer != 0) return Answer;
  }
  // The group number is noted before the variable copies are dropped and reloaded, and put back
  // once the discard hook has run.
  UINT16 Group = 0;
  BOOLEAN HadGroup = CurrentLegacyGroupNumber(&Group);
  FreeNvramVariableCopy();
  LoadVariableCache(nullptr);
  // Language edits are stored at once: the language of the session's
  // start is put back.
  if (gStoredLanguageCopy != nullptr && gStoredLanguageCopySize != 0)
    WriteVariableByIndex(kVarPlatformLanguage, gStoredLanguageCopy, gStoredLanguageCopySize);
  CallHook(ENGINE_HOOK_AFTER_DISCARD, nullptr);
  RestoreCurrentLegacyGroup(HadGroup, Group);
  // Changes saved earlier in the session may still need the reset, so the flag is cleared only
  // when nothing was saved.
  if (!gChangesSaved) gResetOnExit = FALSE;
  SetupInvokeCallbacksAll(kEngineActionRetrieve);
  return SignalProtocolListeners(&gChangesDiscardedSignalGuid);
}

BOOLEAN ExitWithoutSaving() {
  if (!ExitActionConfirmed(&kTemplateExitWithoutSaving)) return FALSE;
  if (!gChangesSaved) gResetOnExit = FALSE;
  // FALSE because the user has just been asked. gChangesSaved is cleared only afterwards, since
  // DiscardChanges still reads it to decide about gResetOnExit.
  DiscardChanges(FALSE);
  gChangesSaved = FALSE;
  return TRUE;
}
