// The password dialog's texts and check: see password_dialog.h.
#include "setup/password_dialog.h"

#include "engine/browser/control_registry.h"
#include "engine/browser/password_control.h"
#include "engine/core/password_hash.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/question_value.h"
#include "engine/post/hdd_security.h"
#include "engine/post/setup_password_check.h"
#include "setup/setup_node_values.h"
#include "uefi/hii/ifr.h"

// Collects the typed texts for one bound password question and decides whether they may replace
// its stored value. All functions share one global state: PasswordDialogBind picks the question
// and sizes the texts, PasswordDialogKey fills them, and PasswordDialogCheck compares and stores
// them. A request to empty the password takes two steps: the check only sets ClearVerified, and
// PasswordDialogClearConfirmed uses that flag up. A check leaves the texts empty but the question
// bound, so a later confirmation still knows its target.
PASSWORD_DIALOG_STATE gPasswordDialog = {};

namespace {

// The password question of Item, or null.
CONTROL_RECORD* PasswordQuestionOf(const SETUP_NODE_ITEM* Item) {
  if (Item == nullptr) return nullptr;
  CONTROL_RECORD* Question = SetupItemControl(Item);
  if (Question == nullptr) return nullptr;
  const UINT8* Opcode = ControlOpcode(Question);
  if (Opcode == nullptr || Opcode[0] != EFI_IFR_PASSWORD_OP) return nullptr;
  return Question;
}

BOOLEAN FoldsCase(const CONTROL_RECORD* Question) {
  return Question->VariableIndex == kSetupPasswordVariable || Question->VariableIndex == kDrivePasswordVariable;
}

// Folds in place and changes only a to z, so digits and punctuation stay: 'q' (0x71) becomes 0x51,
// 'Q'. A text never typed into is null and ends the loop at once.
VOID FoldText(CHAR16* Text) {
  for (CHAR16* C = Text; C != nullptr && *C != 0; ++C) {
    if (*C >= u'a' && *C <= u'z') *C = static_cast<CHAR16>(*C - u'a' + u'A');
  }
}

// A drive password is tried through the unlock request; any other is compared with the question's
// stored value over Width bytes.
BOOLEAN CurrentMatches(const CONTROL_RECORD* Question, const CHAR16* Typed, UINTN Width) {
  if (Question->VariableIndex == kDrivePasswordVariable) {
    return HddPasswordFromQuestion(Question, Typed, kHddQuestionUnlock) == EFI_SUCCESS;
  }
  return PasswordMatchesStored(Question, Typed, Width);
}

BOOLEAN TextsEqual(const CHAR16* A, UINTN LengthA, const CHAR16* B, UINTN LengthB) {
  if (LengthA != LengthB) return FALSE;
  // Returns before the pointers are used, because a text without keys may still be null.
  if (LengthA == 0) return TRUE;
  return PasswordBytesEqual(reinterpret_cast<const UINT8*>(A), reinterpret_cast<const UINT8*>(B),
                            LengthA * sizeof(CHAR16));
}

// Stores Text (Width bytes, zero-padded) as the question's new password.
EFI_STATUS StoreText(CONTROL_RECORD* Question, const CHAR16* Text, UINTN Width) {
  CHAR16* Value = PasswordPaddedEntry(Text != nullptr ? Text : u"", Width);
  if (Value == nullptr) return EFI_OUT_OF_RESOURCES;
  // Must precede the store, while the question still holds the old password.
  ControlSaveOldValue(Question);
  EFI_STATUS Status = StoreQuestionPassword(Question, Question->VariableIndex, ControlVarOffset(Question), Width, Value);
  // The padded copy holds the password in plain form, so it is wiped, terminator included, before
  // the pool gets it back.
  PasswordWipe(Value, Width + sizeof(CHAR16));
  PoolFree(Value);
  HddSecurityStatusToVariable();
  // The callback runs only after a successful store, so a refused write is not announced as a
  // change.
  if (!EFI_ERROR(Status) && (Question->Flags & CONTROL_FLAG_CALLBACK) != 0) {
    ControlInvokeCallback(Question, Question->QuestionId, kEngineActionChange);
  }
  return Status;
}

}  // namespace

BOOLEAN PasswordQuestionItem(const SETUP_NODE_ITEM* Item) { return PasswordQuestionOf(Item) != nullptr; }

BOOLEAN PasswordIsSet(const SETUP_NODE_ITEM* Item) {
  CONTROL_RECORD* Question = PasswordQuestionOf(Item);
  return Question != nullptr && PasswordControlIsSet(Question);
}

VOID ClearPasswordTexts() {
  for (UINTN I = 0; I < kPasswordTextCount; I++) {
    if (gPasswordDialog.Texts[I] != nullptr) {
      // The size comes from Capacity, so Capacity must still be the value the buffers were
      // allocated with.
      PasswordWipe(gPasswordDialog.Texts[I], (gPasswordDialog.Capacity + 1) * sizeof(CHAR16));
      PoolFree(gPasswordDialog.Texts[I]);
      gPasswordDialog.Texts[I] = nullptr;
    }
    gPasswordDialog.Lengths[I] = 0;
  }
}

EFI_STATUS PasswordDialogBind(SETUP_NODE_ITEM* Item) {
  // Comes before Capacity is reset, or the wipe would cover one character instead of the whole
  // buffer.
  ClearPasswordTexts();
  gPasswordDialog.Question = nullptr;
  gPasswordDialog.Capacity = 0;
  gPasswordDialog.CurrentRequired = FALSE;
  gPasswordDialog.ClearVerified = FALSE;
  CONTROL_RECORD* Question = PasswordQuestionOf(Item);
  if (Question == nullptr) return EFI_INVALID_PARAMETER;
  UINT64 Maximum = QuestionMaximum(ControlOpcode(Question));
  // At the limit of 0x7FFF characters a text buffer takes 65536 bytes. A refusal here leaves the
  // dialog unbound, as Question is set only below.
  if (Maximum == 0 || Maximum > 0x7FFF) return EFI_INVALID_PARAMETER;
  gPasswordDialog.Question = Question;
  gPasswordDialog.Capacity = static_cast<UINTN>(Maximum);
  if (Question->VariableIndex == kDrivePasswordVariable) {
    gPasswordDialog.CurrentRequired = HddPasswordFromQuestion(Question, nullptr, kHddQuestionCheck) == EFI_SUCCESS;
  } else {
    gPasswordDialog.CurrentRequired = PasswordControlIsSet(Question);
  }
  return EFI_SUCCESS;
}

VOID PasswordDialogKey(UINT8 Text, UINT8 Code, CHAR16 Char) {
  PASSWORD_DIALOG_STATE& State = gPasswordDialog;
  if (Text >= kPasswordTextCount || State.Question == nullptr) return;
  if (Text == kPasswordTextCurrent && !State.CurrentRequired) return;
  UINTN& Length = State.Lengths[Text];
  if (Code == kPasswordKeyBackspace) {
    // With length 3, index 2 is zeroed and the length becomes 2, so the text stays terminated.
    if (Length > 0) State.Texts[Text][--Length] = 0;
    return;
  }
  // Only printable ASCII is taken. A refused key leaves the length unchanged, which is how the
  // caller can notice it.
  if (Char < 0x20 || Char > 0x7E || Length >= State.Capacity) return;
  if (State.Texts[Text] == nullptr) {
    // The zeroed extra character keeps even a full text terminated.
    State.Texts[Text] = static_cast<CHAR16*>(PoolAllocZeroed((State.Capacity + 1) * sizeof(CHAR16)));
    if (State.Texts[Text] == nullptr) return;
  }
  State.Texts[Text][Length++] = Char;
}

UINTN PasswordDialogCheck() {
  PASSWORD_DIALOG_STATE& State = gPasswordDialog;
  CONTROL_RECORD* Question = State.Question;
  // A clear verified by an earlier check must not outlive a new one.
  State.ClearVerified = FALSE;
  if (Question == nullptr) {
    ClearPasswordTexts();
    return kPasswordCheckInvalid;
  }
  const UINT8* Opcode = ControlOpcode(Question);
  UINT64 Minimum = QuestionMinimum(Opcode);
  UINT64 Maximum = QuestionMaximum(Opcode);
  UINTN Width = State.Capacity * sizeof(CHAR16);
  // Folding comes before every comparison and the store, so "Secret1" is both checked and stored
  // as "SECRET1".
  if (FoldsCase(Question)) {
    for (UINTN I = 0; I < kPasswordTextCount; I++) FoldText(State.Texts[I]);
  }
  const CHAR16* Current = State.Texts[kPasswordTextCurrent];
  const CHAR16* New = State.Texts[kPasswordTextNew];
  const CHAR16* Confirm = State.Texts[kPasswordTextConfirm];
  UINTN NewLength = State.Lengths[kPasswordTextNew];
  UINTN ConfirmLength = State.Lengths[kPasswordTextConfirm];
  BOOLEAN CurrentTyped = State.Lengths[kPasswordTextCurrent] > 0;
  UINTN Result;
  // A wrong current password is reported before any fault in the new texts.
  if (CurrentTyped && !CurrentMatches(Question, Current, Width)) {
    Result = kPasswordCheckWrongCurrent;
  } else if (CurrentTyped && NewLength == 0 && ConfirmLength == 0 && Question->VariableIndex != kDrivePasswordVariable) {
    State.ClearVerified = TRUE;
    Result = kPasswordCheckClear;
  } else if (NewLength < Minimum || NewLength > Maximum || ConfirmLength < Minimum || ConfirmLength > Maximum ||
             (!CurrentTyped && State.CurrentRequired)) {
    // With a minimum of 6, "abcde" ends here. So does a missing current password, since nothing
    // was typed that could be wrong.
    Result = kPasswordCheckInvalid;
  } else if (!TextsEqual(New, NewLength, Confirm, ConfirmLength)) {
    Result = kPasswordCheckInvalid;
  } else {
    EFI_STATUS Status = StoreText(Question, New, Width);
    // EFI error codes have the top bit set and cannot collide with the small check results.
    Result = EFI_ERROR(Status) ? Status : kPasswordCheckStored;
  }
  ClearPasswordTexts();
  return Result;
}

EFI_STATUS PasswordDialogClearConfirmed() {
  if (gPasswordDialog.Question == nullptr || !gPasswordDialog.ClearVerified) return EFI_ACCESS_DENIED;
  // Reset before the store, so even a failed store needs a new check.
  gPasswordDialog.ClearVerified = FALSE;
  return StoreText(gPasswordDialog.Question, u"", gPasswordDialog.Capacity * sizeof(CHAR16));
}
