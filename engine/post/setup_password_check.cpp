// The setup passwords at POST and at setup entry: see setup_password_check.h.
#include "engine/post/setup_password_check.h"

#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/firmware_support.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/password_hash.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/question_value.h"
#include "engine/forms/saved_variable_image.h"
#include "engine/forms/variable_slice.h"
#include "engine/post/password_prompt.h"
#include "engine/post/post_display_override.h"
#include "engine/core/post_flow_state.h"
#include "engine/post/read_engine_setup_variable.h"
#include "engine/post/text_screen_buffer.h"
#include "engine/post/text_screen_flush.h"
#include "engine/post/text_screen_writer.h"

namespace {

constexpr EFI_STRING_ID kEnterPasswordString = 0x13;
constexpr EFI_STRING_ID kInvalidPasswordString = 0x14;
// Room for the 20 characters of a password field and a terminating zero: 21 * 2 = 42 bytes.
constexpr UINTN kPasswordInputBytes = 42;
constexpr UINTN kUserFieldOffset = 0;
// The user field fills bytes 0 to 39 of the record and the administrator field bytes 40 to 79; the
// last of the 81 bytes belongs to neither.
constexpr UINTN kAdminFieldOffset = kPasswordFieldBytes;

constexpr UINT32 kProgressCode = 0x00000001;
constexpr UINT32 kMajorErrorCode = 0x80000002;
constexpr UINT32 kPasswordPromptStarted = 0x03051006;
constexpr UINT32 kPasswordPromptFailed = 0x03051001;

// Moments of the prompt announced to other drivers.
constexpr EFI_GUID kPromptStartGuid = {0x073E7E01, 0x2611, 0x4E85, {0xB8, 0x96, 0xA3, 0xB6, 0x76, 0x7C, 0xBA, 0x00}};
constexpr EFI_GUID kAdminPassedGuid = {0x541D5A75, 0x95EE, 0x43C7, {0x9E, 0x5D, 0x23, 0x94, 0xDC, 0x48, 0x62, 0x49}};
constexpr EFI_GUID kUserPassedGuid = {0xAB1404CA, 0x4801, 0x4208, {0x98, 0xBF, 0x30, 0xD5, 0x21, 0xDA, 0xD4, 0xD3}};
constexpr EFI_GUID kPromptFailedGuid = {0xD69240C0, 0xDD40, 0x4F2D, {0x98, 0x63, 0x48, 0x48, 0xDA, 0x6E, 0x61, 0x5F}};
constexpr EFI_GUID kPromptEndedGuid = {0xB9B038B0, 0xE2B6, 0x4AAB, {0x94, 0x35, 0x41, 0x65, 0xCE, 0xFE, 0xD0, 0x32}};

// Prompt kinds of the display override.
constexpr UINTN kOverridePromptAtPost = 0;
constexpr UINTN kOverridePromptAtSetup = 1;

// VIRERIDivev when it is whole (81 bytes); the caller wipes and frees it.
UINT8* ReadWholeEngineVariable() {
  UINT8* record = nullptr;
  UINTN size = 0;
  if (EFI_ERROR(ReadEngineSetupVariable(&record, &size))) return nullptr;
  // Callers index both fields without a length check of their own, so a record of another size
  // must not get through. It may still hold password bytes and is wiped before it is freed.
  if (size != kEngineStateVariableSize) {
    PasswordWipe(record, size);
    PoolFree(record);
    return nullptr;
  }
  return record;
}

VOID FreeEngineVariable(UINT8* Record) {
  if (Record == nullptr) return;
  // The fixed size is right because ReadWholeEngineVariable returns no record of any other length.
  PasswordWipe(Record, kEngineStateVariableSize);
  PoolFree(Record);
}

// A stored field may be a hash, so its first character says nothing reliable: one nonzero byte
// anywhere in the 40 makes the field count as set.
BOOLEAN FieldIsSet(const UINT8* Field) {
  UINT8 any = 0;
  for (UINTN i = 0; i < kPasswordFieldBytes; ++i) any |= Field[i];
  return any != 0;
}

// 2 when Typed is the administrator password, else 1 when it is the user
// password, else 0. Both fields are always checked, so the time taken
// does not tell which one matched.
UINT8 MatchTypedPassword(const CHAR16* Typed) {
  UINT8* record = ReadWholeEngineVariable();
  if (record == nullptr) return 0;
  BOOLEAN admin = PasswordFieldMatches(Typed, record + kAdminFieldOffset);
  BOOLEAN user = PasswordFieldMatches(Typed, record + kUserFieldOffset);
  FreeEngineVariable(record);
  // The administrator is tested first, so the same text in both fields gives level 2.
  return admin ? kAccessAdministrator : (user ? kAccessUser : 0);
}

// The prompt of the display override, when it has one.
BOOLEAN OverridePrompt(UINTN Kind, UINT8* Level) {
  if (gPostDisplayOverride == nullptr || gPostDisplayOverride->PasswordCheck == nullptr) return FALSE;
  auto prompt = (POST_OVERRIDE_PASSWORD_CHECK)gPostDisplayOverride->PasswordCheck;
  *Level = prompt(Kind, kPasswordRetries, 0);
  // Stored even when the override returns 0, which leaves the level undecided and sends the
  // callers into the lock-out.
  AccessLevel = *Level;
  return TRUE;
}

// Kind matters only to the override; the engine's own prompt is the same at POST and at setup
// entry. The count is a fresh local, so tries used at one prompt do not shorten the next.
UINT8 RunPrompt(UINTN Kind) {
  UINT8 level = 0;
  if (OverridePrompt(Kind, &level)) return level;
  UINTN retries = kPasswordRetries;
  return CheckSystemPassword(0, &retries);
}

}  // namespace

UINT8 GetPasswordState() {
  UINT8* record = ReadWholeEngineVariable();
  if (record == nullptr) return 0;
  UINT8 state = 0;
  if (FieldIsSet(record + kUserFieldOffset)) state |= kPasswordUserSet;
  if (FieldIsSet(record + kAdminFieldOffset)) state |= kPasswordAdminSet;
  FreeEngineVariable(record);
  return state;
}

EFI_STATUS SetSystemAccess(UINT8 Level) {
  // Set before the services are checked, so the engine keeps the level even when the variable
  // cannot be written.
  AccessLevel = Level;
  // An undecided level writes nothing, and an earlier "SystemAccess" keeps its value.
  if (Level == kAccessUndecided) return EFI_SUCCESS;
  UINT8 value = Level == kAccessUser ? 1 : 0;
  if (gST == nullptr || gRT == nullptr) return EFI_NOT_READY;
  // Without the non-volatile attribute the variable does not survive a reset, so each boot has to
  // decide the access again.
  return gRT->SetVariable(const_cast<CHAR16*>(u"SystemAccess"), GuidPtr(gSystemAccessVariableGuid),
                          EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof value, &value);
}

UINT8 CheckSystemPassword(UINTN Unused, UINTN* Retries) {
  SignalProtocolListeners(&kPromptStartGuid);
  ReportStatusCodeValue(kProgressCode, kPasswordPromptStarted);
  CallHookWithArgs(ENGINE_HOOK_POST_KEY_POLL, &PollPostHotKeys, 0, 0);
  // Drops keys already queued on ConIn, so that strokes made before the box appears do not become
  // part of the password.
  if (gST->ConIn != nullptr) gST->ConIn->Reset(gST->ConIn, FALSE);
  // Has to come before the box is drawn, since this copy is what a passed prompt puts back.
  TEXT_SCREEN_BUFFER* saved = SaveScreenBuffer();

  // Fetched only to be measured: the box is made wide enough for the error text as well as for 20
  // typed characters. A text of 16 columns gives a width of 20, one of 24 columns gives 24.
  CHAR16* message = HiiFetchString(EngineHiiHandle, kInvalidPasswordString, nullptr);
  UINTN width = message != nullptr ? TextDisplayColumns(message) : 0;
  PoolFree(message);
  if (width <= kPasswordFieldChars) width = kPasswordFieldChars;
  UINTN column = 0, row = 0;
  DrawPasswordPromptBox(kEnterPasswordString, width, &column, &row);

  UINT8 state = GetPasswordState();
  CHAR16* typed = (CHAR16*)PoolAllocZeroed(kPasswordInputBytes);
  UINT8 result = 0;
  // A null Retries means no tries at all, so the loop is skipped and the prompt ends as failed; a
  // failed allocation of the input buffer ends the same way.
  UINTN triesLeft = Retries != nullptr ? *Retries : 0;
  while (typed != nullptr && triesLeft != 0) {
    EFI_STATUS status = ReadPasswordString(typed, kPasswordFieldChars, column, row);
    // ESC comes back as EFI_ABORTED and starts the entry again without using a try. Any other
    // error ends the prompt with the remaining tries unspent.
    if (status == EFI_ABORTED) continue;
    if (EFI_ERROR(status)) break;
    // The access levels and the state bits share their values (user 1, administrator 2), so the
    // mask drops a match on a field that was not set. With only the user password set, 1 & 1 stays
    // 1, while 2 & 1 becomes 0.
    result = (UINT8)(MatchTypedPassword(typed) & state);
    // Wiped before the message is shown, so the typed text does not stay in memory while that
    // waits.
    PasswordWipe(typed, kPasswordInputBytes);
    if (result != 0) break;
    ShowPasswordPromptMessage(kPasswordFieldChars, kInvalidPasswordString, column, row, triesLeft != 1);
    --triesLeft;
  }
  if (typed != nullptr) {
    PasswordWipe(typed, kPasswordInputBytes);
    PoolFree(typed);
  }
  if (Retries != nullptr) *Retries = triesLeft;

  UINT8 level = 0;
  if (result != 0) {
    ClearScreen(TEXT_SCREEN_DEFAULT_ATTRIBUTE);
    FlushScreenBuffer();
    // Without an administrator password the user password gives full access: state 1 and result 1
    // become level 2. With both set, state 3 and result 1 stay level 1.
    level = (state & kPasswordAdminSet) != 0 ? result : kAccessAdministrator;
    SetSystemAccess(level);
    SignalProtocolListeners(level == kAccessAdministrator ? &kAdminPassedGuid : &kUserPassedGuid);
  } else {
    // The failure path does not touch AccessLevel or "SystemAccess"; both stay as they were before
    // the prompt.
    SignalProtocolListeners(&kPromptFailedGuid);
    ReportStatusCodeValue(kMajorErrorCode, kPasswordPromptFailed);
    ShowPasswordPromptMessage(kPasswordFieldChars, kInvalidPasswordString, column, row, FALSE);
  }
  // Sent on both paths, after the passed or failed signal, so listeners see the outcome before the
  // end.
  SignalProtocolListeners(&kPromptEndedGuid);
  // After a failure "Invalid Password" stays on the screen for the lock-out.
  if (level != 0 && saved != nullptr) {
    RestoreScreenBuffer(saved);
  } else {
    PoolFree(saved);
  }
  return level;
}

VOID PasswordLockOut() {
  for (;;) {
    if (gST->ConIn == nullptr) {
      gBS->Stall(1000000);
      continue;
    }
    UINTN index = 0;
    // A failing wait would turn the loop into a busy one, hence the pause of one second (1000000
    // microseconds).
    if (EFI_ERROR(gBS->WaitForEvent(1, &gST->ConIn->WaitForKey, &index))) gBS->Stall(1000000);
    EFI_INPUT_KEY key;
    // The key is thrown away, but it must be read: while it stays queued, WaitForKey keeps being
    // signalled and the wait returns at once.
    gST->ConIn->ReadKeyStroke(gST->ConIn, &key);
  }
}

UINTN BootPasswordCheck() {
  // A level decided earlier in this boot is kept, so no second prompt appears.
  if (AccessLevel != kAccessUndecided) return 0;
  // An administrator password alone does not stop the boot; only the user bit brings up the prompt
  // here.
  if ((GetPasswordState() & kPasswordUserSet) == 0) return 0;
  // 1 tells the caller that a password was asked for and accepted, 0 that nothing was asked.
  if (RunPrompt(kOverridePromptAtPost) != 0) return 1;
  PasswordLockOut();
  return 0;
}

// The platform's POST state does not decide whether the boot-time check
// runs: a machine with a password always asks for it.
UINTN ConditionalBootPasswordCheck() { return BootPasswordCheck(); }

UINTN SetupEntryPasswordCheck() {
  if (AccessLevel != kAccessUndecided) return 0;
  // With no administrator password, setup opens with full access and no prompt, even if a user
  // password is set.
  if ((GetPasswordState() & kPasswordAdminSet) == 0) {
    SetSystemAccess(kAccessAdministrator);
    return 0;
  }
  // The user password is enough to get in. Every return here is 0, so the level granted has to be
  // read from AccessLevel.
  if (RunPrompt(kOverridePromptAtSetup) != 0) return 0;
  PasswordLockOut();
  return 0;
}

BOOLEAN PasswordControlIsSet(const CONTROL_RECORD* Control) {
  if (Control == nullptr) return FALSE;
  const UINT8* opcode = ControlOpcode(Control);
  if (opcode == nullptr) return FALSE;
  // The question's maximum counts characters, so 20 of them make 40 bytes.
  UINTN size = (UINTN)QuestionMaximum(opcode) * sizeof(CHAR16);
  if (size == 0 || size > 0xFFFF) return FALSE;
  CHAR16* value = (CHAR16*)PoolAllocZeroed(size + sizeof(CHAR16));
  if (value == nullptr) return FALSE;
  BOOLEAN set = !EFI_ERROR(ReadVariableSlice(Control->VariableIndex, ControlVarOffset(Control), size, value, FALSE)) &&
                value[0] != 0;
  // The buffer may hold a stored password, so it is cleared before it goes back to the pool.
  MemZero(value, size);
  PoolFree(value);
  return set;
}
