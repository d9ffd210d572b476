// Driver callbacks of questions: the driver call, the question callback
// with its typed value and write-back, the saved old value, the callbacks
// of every question and the deferred refresh of refresh event groups.
#include "engine/forms/driver_callbacks.h"

#include "engine/core/driver_globals.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/engine_language_list.h"
#include "engine/core/hii_protocols.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/callback_context.h"
#include "engine/forms/form_browser_actions.h"
#include "engine/forms/package_change_queue.h"
#include "engine/forms/question_value.h"
#include "engine/forms/question_value_storage.h"
#include "engine/forms/refresh_events.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/variable_slice.h"

// The action of the driver call in progress. ConfigAccessCallback sets it and puts the outer
// action back afterwards, so nested calls each see their own.
EFI_BROWSER_ACTION gCurrentBrowserAction;
// Cleared before the question's driver call; when it is set by the time the call returns, the
// value is not written back.
BOOLEAN gDiscardedByDriver;
// Scales the width of an ordered list, so it must match the control before its value is saved or
// its callback is run.
UINTN gOrderedListEntryCount;
// The question's value from before an edit, owned here. PrepareValue puts it back into the
// variable for the time of the driver call.
VOID* gSavedOldValue;
UINTN gSavedOldValueSize;
// For a password question PrepareValue hands this text to the driver in place of the variable's
// bytes. Both save functions release the two copies first, so they leave at most one of them set.
CHAR16* gSavedOldString;
UINTN gDroppedRefreshes;

namespace {

// Controls marked by RefreshEventNotify and waiting for RunPendingRefreshes. The pointers are not
// owned and may outlive their event, so each is looked up in gRefreshEvents before use.
CONTROL_RECORD* gPendingRefreshes[kMaxPendingRefreshes];
UINTN gPendingRefreshCount;

EFI_HII_HANDLE HandleOf(const CONTROL_RECORD* Control) {
  return reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Control->HiiHandle));
}

// The UEFI browser action of an engine action; FALSE for one the engine
// does not pass on.
BOOLEAN MapEngineAction(UINTN Action, EFI_BROWSER_ACTION* Browser) {
  switch (Action) {
    // A change starts as CHANGING; ControlInvokeCallback makes the CHANGED call itself once the
    // new value is stored.
    case kEngineActionChange:
      *Browser = EFI_BROWSER_ACTION_CHANGING;
      return TRUE;
    case kEngineActionRetrieve:
    case kEngineActionFormOpen:
    case kEngineActionFormClose:
    case EFI_BROWSER_ACTION_DEFAULT_STANDARD:
    case EFI_BROWSER_ACTION_DEFAULT_MANUFACTURING:
      *Browser = Action;
      return TRUE;
    default:
      return FALSE;
  }
}

BOOLEAN IsTextQuestion(UINT8 Op) { return Op == EFI_IFR_PASSWORD_OP || Op == EFI_IFR_STRING_OP; }

// The opcodes whose change is followed by a "changed" call.
BOOLEAN FollowsWithChanged(UINT8 Op) {
  switch (Op) {
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_CHECKBOX_OP:
    case EFI_IFR_NUMERIC_OP:
    case EFI_IFR_PASSWORD_OP:
    case EFI_IFR_ACTION_OP:
    case EFI_IFR_DATE_OP:
    case EFI_IFR_TIME_OP:
    case EFI_IFR_STRING_OP:
    case EFI_IFR_ORDERED_LIST_OP:
      return TRUE;
    default:
      return FALSE;
  }
}

// The question's value width; an ordered list's from its first shown
// option and the entry count its control recorded.
UINTN CallbackValueWidth(CONTROL_RECORD* Control, const UINT8* Op) {
  if (Op[0] != EFI_IFR_ORDERED_LIST_OP) return QuestionValueWidth(Op);
  UINT8 Type = 0;
  UINTN Size = 0;
  QuestionFirstOptionType(Control, &Type, &Size);
  // Four entries of 2-byte options give 8 bytes; a count of 0 gives width 0, which means no value
  // is read or written.
  return Size * gOrderedListEntryCount;
}

// Nonzero storage bits in byte 13 of a date or time place the value in the clock or wakeup time
// instead of a variable, so WriteBackValue leaves it alone. An opcode too short to have that byte
// counts as variable storage.
BOOLEAN KeepsValueInVariable(const UINT8* Op) {
  if (Op[0] != EFI_IFR_DATE_OP && Op[0] != EFI_IFR_TIME_OP) return TRUE;
  return IfrOpLength(Op) < 14 || (Op[13] & EFI_QF_DATE_STORAGE) == 0;
}

// The value handed to the driver and the buffer it lives in.
struct CALLBACK_VALUE {
  UINT8* Buffer;  // at least Width + 2 bytes and one EFI_IFR_TYPE_VALUE
  UINTN Width;
  UINTN Offset;
  UINT8 Type;
  EFI_STRING_ID TemporaryString;  // PASSWORD and STRING
};

// Steps 2 and 3: the value and its type. FALSE for a question kind that
// has no callback value.
EFI_STATUS PrepareValue(CONTROL_RECORD* Control, const UINT8* Op, UINTN Action, CALLBACK_VALUE* Value) {
  if (Action == kEngineActionFormOpen) {
    Value->Type = EFI_IFR_TYPE_UNDEFINED;
  } else if (Op[0] != EFI_IFR_ACTION_OP && Op[0] != EFI_IFR_REF_OP) {
    // Actions and references skip this and keep width 0, so the variable is neither read nor
    // restored for them.
    Value->Offset = ControlVarOffset(Control);
    Value->Width = CallbackValueWidth(Control, Op);
  }
  // The driver gets a pointer to the whole union, so a 1-byte value, which asks for only 3 bytes,
  // still gets the union's full size.
  UINTN Room = Value->Width + 2 > sizeof(EFI_IFR_TYPE_VALUE) ? Value->Width + 2 : sizeof(EFI_IFR_TYPE_VALUE);
  Value->Buffer = static_cast<UINT8*>(PoolAllocZeroed(Room));
  if (Value->Buffer == nullptr) return EFI_OUT_OF_RESOURCES;
  // A form-open call passes a zeroed value of undefined type; the question's variable is not
  // touched.
  if (Action == kEngineActionFormOpen) return EFI_SUCCESS;
  if (Value->Width != 0) {
    if (Op[0] == EFI_IFR_PASSWORD_OP && gSavedOldString != nullptr) {
      UINTN Bytes = WideStrLen(gSavedOldString) * sizeof(CHAR16);
      MemCopy(Value->Buffer, gSavedOldString, Bytes < Value->Width ? Bytes : Value->Width);
    } else {
      ReadVariableSlice(Control->VariableIndex, Value->Offset, Value->Width, Value->Buffer, FALSE);
    }
    // Runs after the new value was read into the buffer. When an edit turns 3 into 5, the driver
    // is offered 5 while the variable holds 3 again; WriteBackValue stores 5 if the driver
    // accepts, and a refusal simply leaves 3. The size test keeps a shorter copy from being read
    // past its end.
    if (gSavedOldValue != nullptr && gSavedOldValueSize >= Value->Width) {
      WriteVariableSlice(Control->VariableIndex, Value->Offset, Value->Width, gSavedOldValue);
    }
  }
  auto* Typed = reinterpret_cast<EFI_IFR_TYPE_VALUE*>(Value->Buffer);
  switch (Op[0]) {
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_NUMERIC_OP:
      // The low two bits of the flags are the size type: 0x12 gives 2, a 32-bit number.
      Value->Type = IfrOpLength(Op) > 13 ? (Op[13] & EFI_IFR_NUMERIC_SIZE) : 0;
      return EFI_SUCCESS;
    case EFI_IFR_CHECKBOX_OP:
      Value->Type = EFI_IFR_TYPE_BOOLEAN;
      return EFI_SUCCESS;
    case EFI_IFR_PASSWORD_OP:
    case EFI_IFR_STRING_OP: {
      Value->Type = EFI_IFR_TYPE_STRING;
      // The text stays terminated: the buffer has two bytes beyond Width.
      EFI_STRING_ID Id = AddStringAllLanguages(HandleOf(Control), reinterpret_cast<CHAR16*>(Value->Buffer));
      // 0xFFFF becomes 0, the mark for no temporary string, so the clean-up has nothing to blank.
      if (Id == 0xFFFF) Id = 0;
      Value->TemporaryString = Id;
      // Typed points into the same buffer, so the text must already be in the string package here.
      // It is wiped before the ID is stored, leaving the driver only the ID.
      MemZero(Value->Buffer, Room);
      Typed->string = Id;
      return EFI_SUCCESS;
    }
    case EFI_IFR_DATE_OP:
      Value->Type = EFI_IFR_TYPE_DATE;
      return EFI_SUCCESS;
    case EFI_IFR_TIME_OP:
      Value->Type = EFI_IFR_TYPE_TIME;
      return EFI_SUCCESS;
    case EFI_IFR_ORDERED_LIST_OP:
      Value->Type = EFI_IFR_TYPE_BUFFER;
      return EFI_SUCCESS;
    case EFI_IFR_ACTION_OP:
      Value->Type = EFI_IFR_TYPE_OTHER;
      // The action's configuration string ID takes bytes 13 and 14, hence the minimum length of
      // 15.
      Typed->u16 = IfrOpLength(Op) >= 15 ? QuestionRead16(Op, 13) : 0;
      return EFI_SUCCESS;
    case EFI_IFR_REF_OP:
      Value->Type = EFI_IFR_TYPE_REF;
      return EFI_SUCCESS;
    default:
      // The buffer is already allocated at this point; ControlInvokeCallback frees it on this path
      // too.
      return EFI_UNSUPPORTED;
  }
}

// Step 6: the value the driver returned goes into the current values,
// clipped to the question's width.
EFI_STATUS WriteBackValue(CONTROL_RECORD* Control, const UINT8* Op, CALLBACK_VALUE* Value) {
  if (!KeepsValueInVariable(Op)) return EFI_SUCCESS;
  if (!IsTextQuestion(Op[0])) {
    if (Value->Width == 0) return EFI_SUCCESS;
    return WriteVariableSlice(Control->VariableIndex, Value->Offset, Value->Width, Value->Buffer);
  }
  if (Value->Width == 0) return EFI_OUT_OF_RESOURCES;
  // Read after the driver call, so a driver may answer with a string ID of its own in place of the
  // temporary one.
  EFI_STRING_ID Id = reinterpret_cast<EFI_IFR_TYPE_VALUE*>(Value->Buffer)->string;
  CHAR16* Text = Id != 0 ? HiiFetchString(HandleOf(Control), Id, nullptr) : nullptr;
  // No string to store is not an error: the variable stays as PrepareValue left it.
  if (Text == nullptr) return EFI_SUCCESS;
  UINT8* Stored = static_cast<UINT8*>(PoolAllocZeroed(Value->Width));
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
  if (Stored != nullptr) {
    UINTN Bytes = WideStrLen(Text) * sizeof(CHAR16);
    // Five characters are 10 bytes; with a width of 8 only the first four are stored, without a
    // terminator.
    MemCopy(Stored, Text, Bytes < Value->Width ? Bytes : Value->Width);
    // The encoder works in place on the full zero-padded width, so it must run after the copy and
    // before the write.
    if (Op[0] == EFI_IFR_PASSWORD_OP && PasswordStoredEncoded(Control)) {
      CallHookWithArgs(ENGINE_HOOK_ENCODE_PASSWORD, nullptr, reinterpret_cast<UINTN>(Stored), Value->Width);
    }
    Status = WriteVariableSlice(Control->VariableIndex, Value->Offset, Value->Width, Stored);
    // The buffer may hold password text, so it is wiped before going back to the pool.
    MemZero(Stored, Value->Width);
    PoolFree(Stored);
  }
  WipeAndFreeString(&Text);
  return Status;
}

EFI_STATUS CallWithContext(CONTROL_RECORD* Control, UINT16 QuestionId, UINT8 Type, EFI_IFR_TYPE_VALUE* Value,
                           EFI_BROWSER_ACTION Action) {
  // A context nested deeper than the stack holds is refused.
  EFI_STATUS Status = CallbackContextPushPop(HandleOf(Control), Control->VariableIndex);
  if (EFI_ERROR(Status)) return Status;
  Status = ConfigAccessCallback(HandleOf(Control), QuestionId, Type, Value, Action);
  // The null handle takes the context off again, whatever the driver returned, so pushes and pops
  // stay paired.
  CallbackContextPushPop(nullptr, 0);
  return Status;
}

// True while Control is the context of an event of the refresh list: a
// mark whose event (and header copy) went away is dropped.
BOOLEAN IsRegisteredRefresh(const CONTROL_RECORD* Control) {
  for (UINTN I = 0; gRefreshEvents != nullptr && I < gRefreshEventCount; I++) {
    // The pointer is only compared, not followed, so a mark whose control is gone can still be
    // tested.
    if (gRefreshEvents[I].Control == Control && gRefreshEvents[I].Event != nullptr) return TRUE;
  }
  return FALSE;
}

// Swaps the saved copies with Other (the refresh keeps an edit's copies).
struct SAVED_COPIES {
  VOID* Value;
  UINTN Size;
  CHAR16* String;
};
// Used in pairs: the first call, with an empty struct, parks the globals and leaves them null; the
// second puts them back.
VOID SwapSavedCopies(SAVED_COPIES* Other) {
  SAVED_COPIES Mine = {gSavedOldValue, gSavedOldValueSize, gSavedOldString};
  gSavedOldValue = Other->Value;
  gSavedOldValueSize = Other->Size;
  gSavedOldString = Other->String;
  *Other = Mine;
}

}  // namespace

EFI_STATUS FindConfigAccess(EFI_HII_HANDLE HiiHandle, EFI_HII_CONFIG_ACCESS_PROTOCOL** Access) {
  if (HiiHandle == nullptr || Access == nullptr) return EFI_INVALID_PARAMETER;
  EFI_HANDLE Driver = nullptr;
  EFI_STATUS Status = HiiPackageListDriver(HiiHandle, &Driver);
  if (EFI_ERROR(Status)) return Status;
  VOID* Interface = nullptr;
  Status = gBS->HandleProtocol(Driver, GuidPtr(gEfiHiiConfigAccessProtocolGuid), &Interface);
  if (EFI_ERROR(Status)) return Status;
  auto* Found = static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL*>(Interface);
  // An interface without a callback function is reported as unsupported, so the caller may use the
  // pointer unchecked. The output is written only on success.
  if (Found == nullptr || Found->Callback == nullptr) return EFI_UNSUPPORTED;
  *Access = Found;
  return EFI_SUCCESS;
}

EFI_STATUS ConfigAccessCallback(EFI_HII_HANDLE HiiHandle, UINT16 QuestionId, UINT8 Type, EFI_IFR_TYPE_VALUE* Value,
                                EFI_BROWSER_ACTION Action) {
  EFI_HII_CONFIG_ACCESS_PROTOCOL* Access = nullptr;
  EFI_STATUS Status = FindConfigAccess(HiiHandle, &Access);
  if (EFI_ERROR(Status)) return Status;
  // The earlier values are kept and put back instead of FALSE, since a callback can run inside
  // another one.
  BOOLEAN WasInCallback = gInDriverCallback;
  BOOLEAN WasRunning = gCallbacksRunning;
  EFI_BROWSER_ACTION OuterAction = gCurrentBrowserAction;
  gInDriverCallback = TRUE;
  gCallbacksRunning = TRUE;
  gCurrentBrowserAction = Action;
  EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
  Status = Access->Callback(Access, Action, QuestionId, Type, Value, &Request);
  gCurrentBrowserAction = OuterAction;
  gCallbacksRunning = WasRunning;
  gInDriverCallback = WasInCallback;
  // After a driver error neither the pending setup changes nor the driver's action request is
  // carried out.
  if (EFI_ERROR(Status)) return Status;
  Status = ApplyPendingSetupChanges();
  // The request runs after the pending changes, and its status replaces theirs.
  if (Request != EFI_BROWSER_ACTION_REQUEST_NONE) Status = BrowserApplyActionRequest(Request);
  return Status;
}

// Runs one question through the whole exchange: PrepareValue builds the typed value, the driver is
// called, WriteBackValue stores the answer and a CHANGED call may follow. The end releases the
// temporary string, the buffer and the saved copies, on failure as well.
EFI_STATUS ControlInvokeCallback(CONTROL_RECORD* Control, UINT16 QuestionId, UINTN Action) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  EFI_BROWSER_ACTION Browser = 0;
  if (!MapEngineAction(Action, &Browser)) return EFI_UNSUPPORTED;
  if (Control->HiiHandle == kControlHandleNoDriver) return EFI_SUCCESS;
  const UINT8* Op = ControlOpcode(Control);
  if (Op == nullptr) {
    ReleaseSavedOldValues();
    return EFI_UNSUPPORTED;
  }
  CALLBACK_VALUE Value = {};
  EFI_STATUS Status = PrepareValue(Control, Op, Action, &Value);
  if (!EFI_ERROR(Status)) {
    auto* Typed = reinterpret_cast<EFI_IFR_TYPE_VALUE*>(Value.Buffer);
    gDiscardedByDriver = FALSE;
    Status = CallWithContext(Control, QuestionId, Value.Type, Typed, Browser);
    // EFI_NOT_FOUND still has the value written back, so the edit PrepareValue took out of the
    // variable is not lost. It remains the return value, though, and no CHANGED call follows.
    BOOLEAN Answered = !EFI_ERROR(Status) || Status == EFI_NOT_FOUND;
    if (ControlTypeOf(Control) != ControlType::Goto) {
      if (Answered && Op[0] != EFI_IFR_ACTION_OP && Op[0] != EFI_IFR_REF_OP && !gDiscardedByDriver &&
          Action != kEngineActionFormOpen) {
        EFI_STATUS Written = WriteBackValue(Control, Op, &Value);
        // A failed write is reported only when the driver itself succeeded, and it then also holds
        // back the CHANGED call.
        if (EFI_ERROR(Written) && !EFI_ERROR(Status)) Status = Written;
      }
      // The handle is looked at after the first call, so a control marked free by then gets no
      // second one.
      if (Browser == EFI_BROWSER_ACTION_CHANGING && !EFI_ERROR(Status) && FollowsWithChanged(Op[0]) &&
          Control->HiiHandle != kControlHandleFree) {
        // The value is already stored, so the result of this call does not count.
        CallWithContext(Control, QuestionId, Value.Type, Typed, EFI_BROWSER_ACTION_CHANGED);
        Status = EFI_SUCCESS;
      }
    }
  }
  // Has to wait until after the write-back, which may fetch the text through this same ID.
  if (Value.TemporaryString != 0) BlankStringAllLanguages(HandleOf(Control), Value.TemporaryString);
  if (Value.Buffer != nullptr) {
    // Repeats the size PrepareValue allocated, so all of the buffer is wiped.
    MemZero(Value.Buffer, Value.Width + 2 > sizeof(EFI_IFR_TYPE_VALUE) ? Value.Width + 2 : sizeof(EFI_IFR_TYPE_VALUE));
    PoolFree(Value.Buffer);
  }
  ReleaseSavedOldValues();
  return Status;
}

// Makes a single CHANGING call with a value on the stack: no variable is read, nothing is written
// back and no CHANGED call follows.
EFI_STATUS RefInvokeCallback(CONTROL_RECORD* Control, UINT16 QuestionId) {
  const UINT8* Op = Control != nullptr ? ControlOpcode(Control) : nullptr;
  if (Op == nullptr) return EFI_INVALID_PARAMETER;
  EFI_IFR_TYPE_VALUE Value = {};
  Value.ref.QuestionId = IfrOpLength(Op) >= 4 ? QuestionRead16(Op, 2) : 0;
  return CallWithContext(Control, QuestionId, EFI_IFR_TYPE_OTHER, &Value, EFI_BROWSER_ACTION_CHANGING);
}

VOID ReleaseSavedOldValues() {
  // The wipe needs the size, so it comes before the size is reset.
  if (gSavedOldValue != nullptr) MemZero(gSavedOldValue, gSavedOldValueSize);
  FreePoolAndClear(&gSavedOldValue);
  gSavedOldValueSize = 0;
  WipeAndFreeString(&gSavedOldString);
}

// Has to run before the edit reaches the variable. If no copy can be made, the callback still
// runs, but the variable keeps the new value during the driver call.
VOID ControlSaveOldValue(CONTROL_RECORD* Control) {
  ReleaseSavedOldValues();
  if (Control == nullptr || (Control->Flags & CONTROL_FLAG_CALLBACK) == 0) return;
  const UINT8* Op = ControlOpcode(Control);
  if (Op == nullptr) return;
  UINTN Width = CallbackValueWidth(Control, Op);
  if (Width == 0) return;
  VOID* Copy = PoolAllocZeroed(Width);
  if (Copy == nullptr) return;
  if (EFI_ERROR(ReadVariableSlice(Control->VariableIndex, ControlVarOffset(Control), Width, Copy, FALSE))) {
    PoolFree(Copy);
    return;
  }
  gSavedOldValue = Copy;
  gSavedOldValueSize = Width;
}

VOID ControlSaveOldString(CONTROL_RECORD* Control, const CHAR16* Text) {
  ReleaseSavedOldValues();
  if (Control == nullptr || Text == nullptr || (Control->Flags & CONTROL_FLAG_CALLBACK) == 0) return;
  UINTN Width = QuestionValueWidth(ControlOpcode(Control));
  if (Width == 0) return;
  CHAR16* Copy = static_cast<CHAR16*>(PoolAllocZeroed(Width + sizeof(CHAR16)));
  if (Copy == nullptr) return;
  // A width of 8 keeps at most 4 characters; the extra zeroed CHAR16 of the buffer terminates
  // them.
  UINTN Bytes = WideStrnLen(Text, Width / sizeof(CHAR16)) * sizeof(CHAR16);
  MemCopy(Copy, Text, Bytes);
  gSavedOldString = Copy;
}

// Walks the page numbers from 0 until one has no record. Single callback failures are ignored, so
// one driver cannot stop the rest.
EFI_STATUS SetupInvokeCallbacksAll(UINTN Action) {
  // Held over the whole walk: ConfigAccessCallback restores the value it found, so the flag stays
  // TRUE between calls.
  BOOLEAN WasRunning = gCallbacksRunning;
  gCallbacksRunning = TRUE;
  for (UINTN PageId = 0;; PageId++) {
    PAGE_RECORD* Page = nullptr;
    if (EFI_ERROR(GetPageRecord(PageId, &Page))) break;
    // Skipped rather than ending the walk, since later page numbers may still be in use.
    if (Page->HiiHandle == kPageHandleNone || Page->HiiHandle == kPageHandleRemoved) continue;
    for (UINTN I = 0; I < Page->ControlCount; I++) {
      CONTROL_RECORD* Control = nullptr;
      if (EFI_ERROR(GetPageControl(PageId, I, &Control))) continue;
      if ((Control->Flags & CONTROL_FLAG_CALLBACK) == 0) continue;
      if (Action == kEngineActionRetrieve && Control->QuestionId == kRetrieveSkippedQuestion) continue;
      // A copy left from another question would otherwise be written into this one's variable by
      // PrepareValue if it were long enough.
      ReleaseSavedOldValues();
      ControlInvokeCallback(Control, Control->QuestionId, Action);
    }
  }
  gCallbacksRunning = WasRunning;
  return EFI_SUCCESS;
}

// Only marks the control; the driver work waits for RunPendingRefreshes. A control already marked
// is not added twice, and marks beyond the full list are just counted.
VOID EFIAPI RefreshEventNotify(EFI_EVENT Event, VOID* Context) {
  auto* Control = static_cast<CONTROL_RECORD*>(Context);
  if (Control == nullptr) return;
  for (UINTN I = 0; I < gPendingRefreshCount; I++) {
    if (gPendingRefreshes[I] == Control) return;
  }
  if (gPendingRefreshCount >= kMaxPendingRefreshes) {
    gDroppedRefreshes++;
    return;
  }
  gPendingRefreshes[gPendingRefreshCount++] = Control;
}

UINTN RunPendingRefreshes() {
  // Take the marks with notifications held off, so that none is lost or
  // handled twice.
  CONTROL_RECORD* Marked[kMaxPendingRefreshes];
  EFI_TPL Old = gBS->RaiseTPL(TPL_NOTIFY);
  UINTN Count = gPendingRefreshCount;
  for (UINTN I = 0; I < Count; I++) Marked[I] = gPendingRefreshes[I];
  // Emptied before any callback runs, so marks made during the callbacks wait for the next run.
  gPendingRefreshCount = 0;
  gBS->RestoreTPL(Old);
  for (UINTN I = 0; I < Count; I++) {
    CONTROL_RECORD* Control = Marked[I];
    if (!IsRegisteredRefresh(Control)) continue;
    EFI_STATUS Status = ControlRefreshValue(Control);
    if (EFI_ERROR(Status) || (Control->Flags & CONTROL_FLAG_CALLBACK) == 0) continue;
    // An edit in progress keeps its saved value: the refresh works on
    // copies of its own.
    SAVED_COPIES Edit = {};
    SwapSavedCopies(&Edit);
    // The copy is taken after ControlRefreshValue, so what PrepareValue puts back is the refreshed
    // value, not the one from before.
    ControlSaveOldValue(Control);
    ControlInvokeCallback(Control, Control->QuestionId, kEngineActionChange);
    ReleaseSavedOldValues();
    SwapSavedCopies(&Edit);
  }
  // Counts the marks taken, including those skipped because their event is gone or they have no
  // callback.
  return Count;
}

VOID ClearPendingRefreshes() {
  gPendingRefreshCount = 0;
  gDroppedRefreshes = 0;
}
