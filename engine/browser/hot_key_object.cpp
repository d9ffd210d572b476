// The hot-key objects and the text browser's hot-key table.
#include "engine/browser/hot_key_object.h"

#include "engine/browser/action_reader.h"
#include "engine/browser/engine_application.h"
#include "engine/browser/message_box.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/engine_hooks.h"
#include "engine/forms/exit_actions.h"
#include "engine/forms/message_template.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/variable_cache.h"
#include "uefi/protocol/simple_text_input.h"

namespace {

// Ties single keys to the setup actions of the text screen. Each object holds the key codes of one
// row of gTextHotKeyTable; its action method compares them with the reader's pending key, runs the
// callback with the owner and clears the action. The action functions take that owner as the
// application and leave their outcome in ExitByte or Redraw. They also accept a null application,
// in which case the action's own effect is all that remains, or nothing at all for the escape.
EFI_STATUS CreateRootOf(VOID** Object) { return RootObjectCreate((ROOT_OBJECT**)Object); }

EFI_STATUS HotKeyCreateSlot(ROOT_OBJECT** Object) { return HotKeyCreate((HOT_KEY_OBJECT**)Object); }
EFI_STATUS HotKeyInitializeSlot(ROOT_OBJECT* Object, VOID* Data) {
  return HotKeyInitialize((HOT_KEY_OBJECT*)Object, (const TEXT_HOT_KEY_ROW*)Data);
}
EFI_STATUS HotKeyDraw(ROOT_OBJECT*) { return EFI_SUCCESS; }

EFI_STATUS HotKeyHandleAction(ROOT_OBJECT* Object, VOID* Action) {
  HOT_KEY_OBJECT* key = (HOT_KEY_OBJECT*)Object;
  ACTION_READER* reader = (ACTION_READER*)Action;
  if (key == nullptr || reader == nullptr || reader->Action.Kind != ACTION_KIND_KEY) return EFI_UNSUPPORTED;
  if (!ActionKeyIsHotKey(reader->Action.Data.Key, key->ScanCode, key->UnicodeChar, key->ShiftState))
    return EFI_UNSUPPORTED;
  // The callback's result is dropped and a missing callback is no error: a matching key is used up
  // either way, so it is not offered further.
  if (key->Root.Callback != nullptr) key->Root.Callback(key->Root.Owner, key, key->Root.Context);
  ActionReaderClearAction(reader);
  return EFI_SUCCESS;
}

// A row with this callback still counts as a hot key: TextHotKeyMatches returns TRUE for F3
// although nothing runs.
EFI_STATUS NothingInTextMode(VOID*, VOID*, VOID*) { return EFI_SUCCESS; }

APPLICATION_OBJECT* AsApplication(VOID* Owner) { return (APPLICATION_OBJECT*)Owner; }

}  // namespace

const OBJECT_METHODS gHotKeyMethods = {
    HotKeyCreateSlot, RootObjectDestroy, HotKeyInitializeSlot, HotKeyDraw, HotKeyHandleAction, RootObjectSetCallback,
};

// Flag is 1 for F2, F5 and F1, the same three actions that NavHelpClickHandler skips on page 0.
const TEXT_HOT_KEY_ROW gTextHotKeyTable[kTextHotKeyCount] = {
    {SCAN_F3, 0, 0, NothingInTextMode, 0},         {SCAN_F7, 0, 0, NothingInTextMode, 0},
    {SCAN_F8, 0, 0, NothingInTextMode, 0},         {SCAN_F12, 0, 0, NothingInTextMode, 0},
    {SCAN_F6, 0, 0, NothingInTextMode, 0},         {SCAN_F10, 0, 0, HotKeySaveAndExit, 0},
    {SCAN_F2, 0, 0, HotKeyPreviousValues, 1},      {SCAN_F5, 0, 0, HotKeyOptimizedDefaults, 1},
    {SCAN_F1, 0, 0, HotKeyGeneralHelp, 1},         {SCAN_ESC, 0, 0, HotKeyEscape, 0},
    {SCAN_F11, 0, 0, NothingInTextMode, 0},
};

EFI_STATUS HotKeyCreate(HOT_KEY_OBJECT** HotKey) {
  return CreateDerivedObject((VOID**)HotKey, sizeof(HOT_KEY_OBJECT), CreateRootOf, &gHotKeyMethods);
}

// Takes the key codes and Flag but not the row's callback, which has to be set on the object
// separately.
EFI_STATUS HotKeyInitialize(HOT_KEY_OBJECT* HotKey, const TEXT_HOT_KEY_ROW* Row) {
  if (HotKey == nullptr || Row == nullptr) return EFI_INVALID_PARAMETER;
  HotKey->ScanCode = Row->ScanCode;
  HotKey->UnicodeChar = Row->UnicodeChar;
  HotKey->ShiftState = Row->ShiftState;
  HotKey->Flag = Row->Flag;
  return EFI_SUCCESS;
}

// Reads the table and not the objects, so it gives an answer even when no application exists.
BOOLEAN TextHotKeyMatches(const KEY_CODE_DATA& Key) {
  for (const TEXT_HOT_KEY_ROW& row : gTextHotKeyTable)
    if (ActionKeyIsHotKey(Key, row.ScanCode, row.UnicodeChar, row.ShiftState)) return TRUE;
  return FALSE;
}

EFI_STATUS HotKeySaveAndExit(VOID* Application, VOID*, VOID*) {
  APPLICATION_OBJECT* application = AsApplication(Application);
  // gChangesSaved is set only on success and never cleared here, while ExitByte follows the result
  // both ways: a save that returns FALSE keeps the loop running.
  BOOLEAN saved = SaveChanges(&kTemplateSaveAndExit);
  if (saved) gChangesSaved = TRUE;
  if (application != nullptr) application->ExitByte = saved ? 1 : 0;
  return EFI_SUCCESS;
}

EFI_STATUS HotKeyPreviousValues(VOID* Application, VOID*, VOID*) {
  DiscardChanges(TRUE);
  if (Application != nullptr) AsApplication(Application)->Redraw = 1;
  return EFI_SUCCESS;
}

EFI_STATUS HotKeyOptimizedDefaults(VOID* Application, VOID*, VOID*) {
  // Runs through the hook with LoadDefaultsHandler passed along; the hook takes its arguments as
  // UINTN, hence the casts of both pointers.
  CallHookWithArgs(ENGINE_HOOK_LOAD_DEFAULTS, &LoadDefaultsHandler, (UINTN)gStdDefaultValues,
                   (UINTN)&kTemplateLoadDefaults);
  if (Application != nullptr) AsApplication(Application)->Redraw = 1;
  return EFI_SUCCESS;
}

EFI_STATUS HotKeyGeneralHelp(VOID* Application, VOID*, VOID*) {
  // The template lives on the stack, which is enough because it is used only for the call that
  // follows.
  MESSAGE_TEMPLATE help = {kStringGeneralHelp, kMessageTemplateEngineHandle, kStringGeneralHelpText};
  RunMessageBox(&help, MESSAGE_BOX_OK | MESSAGE_BOX_ALIGN_LEFT);
  if (Application != nullptr) AsApplication(Application)->Redraw = 1;
  return EFI_SUCCESS;
}

EFI_STATUS HotKeyEscape(VOID* Application, VOID*, VOID*) {
  APPLICATION_OBJECT* application = AsApplication(Application);
  // Without an application there is no loop to end, so the question is not asked.
  if (application == nullptr) return EFI_SUCCESS;
  // Declining leaves ExitByte as it was, unlike in HotKeySaveAndExit. The redraw is requested
  // after either answer.
  if (ExitWithoutSaving()) application->ExitByte = 1;
  application->Redraw = 1;
  return EFI_SUCCESS;
}
