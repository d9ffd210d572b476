// Question values in their stores: date and time, the refresh re-read,
// the password encoding rule and the direct driver calls of a question.
#include "engine/forms/question_value_storage.h"

#include "engine/core/driver_globals.h"
#include "engine/core/hii_protocols.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/config_string.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/package_change_queue.h"
#include "engine/forms/page_formset_class.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/variable_cache.h"
#include "engine/forms/variable_slice.h"
#include "engine/forms/variable_store.h"

namespace {

// Moves question values between a control and the place that holds them. Date and time questions
// pass through DateTimeStorage, which picks the variable, the clock or the wake-up timer. A write
// first reads the old value back, so fields the question does not own survive. A refresh takes the
// stored bytes through ReadStoredSlice, compares them with the cached ones and updates only what
// differs. Calls into a driver run with gInDriverCallback set, and its former value is put back
// afterwards.
constexpr UINT8 kStorageVariable = 0x00;
constexpr UINT8 kStorageClock = 0x10;
constexpr UINT8 kStorageWakeup = 0x20;
constexpr UINTN kDateBytes = 4;
constexpr UINTN kTimeBytes = 3;

// One row of the password exception table.
struct PASSWORD_ENCODING_EXCEPTION {
  // A row applies only when both the formset GUID and the question id match. Its Encoded value
  // then decides alone, whichever variable the question uses.
  EFI_GUID FormsetClassGuid;
  UINT32 QuestionId;
  UINT8 Encoded;
};
// This configuration's table: one row, all zero.
constexpr PASSWORD_ENCODING_EXCEPTION kPasswordExceptions[] = {{{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, 0, 0}};

BOOLEAN IsDate(const CONTROL_RECORD* Control) {
  const UINT8* Op = ControlOpcode(Control);
  // The opcode decides when there is one; the control's own type counts only for a control without
  // an opcode.
  if (Op != nullptr) return Op[0] == EFI_IFR_DATE_OP;
  return ControlTypeOf(Control) == ControlType::Date;
}

BOOLEAN IsDateOrTime(const CONTROL_RECORD* Control) {
  const UINT8* Op = ControlOpcode(Control);
  if (Op != nullptr) return Op[0] == EFI_IFR_DATE_OP || Op[0] == EFI_IFR_TIME_OP;
  return ControlTypeOf(Control) == ControlType::Date || ControlTypeOf(Control) == ControlType::Time;
}

UINT8 DateTimeStorage(const CONTROL_RECORD* Control) {
  const UINT8* Op = ControlOpcode(Control);
  if (Op == nullptr) return kStorageClock;
  // The flags byte is at offset 13, after the 2-byte opcode header and the 11-byte question
  // header. A shorter opcode has no such byte, so reading it would run into the next opcode.
  if (IfrOpLength(Op) < 14) return kStorageVariable;
  // Only the storage bits are kept. A result of 0x30 matches none of the three storage constants,
  // and both the read and the write turn it down.
  return Op[13] & EFI_QF_DATE_STORAGE;
}

UINT8 InRange(UINT8 Given, UINT8 Stored, UINT8 Low, UINT8 High, UINT8 Fallback) {
  // With Low 1, High 12 and Fallback 1, a given 13 over a stored 5 yields 5, and a given 13 over a
  // stored 14 yields 1.
  if (Given >= Low && Given <= High) return Given;
  if (Stored >= Low && Stored <= High) return Stored;
  return Fallback;
}

// Stored bytes of a control's question: Width bytes at Offset, or
// nothing (null) when the store cannot give them.
UINT8* ReadStoredSlice(UINTN Index, UINTN Offset, UINTN Width) {
  // The caller owns the returned buffer and must release it with PoolFree. Null covers a missing
  // record, a zero width, a store that is too small and a failed read or allocation alike.
  VARIABLE_RECORD* Record = GetVariableRecord(Index);
  if (Record == nullptr || Width == 0) return nullptr;
  if (!IsDirectVariable(Index, Record)) {
    // The slice must end inside the variable: Offset 8 and Width 3 need a Size of at least 11.
    if (static_cast<UINTN>(Record->Size) < Offset + Width) return nullptr;
    VOID* Value = nullptr;
    if (EFI_ERROR(VariableExtractConfig(Record, &Value, Offset, Width))) return nullptr;
    return static_cast<UINT8*>(Value);
  }
  UINTN Size = 0;
  // A direct variable is read whole and the slice is cut from it, so the bounds are checked
  // against the size actually read and not the size in the record.
  UINT8* Whole = static_cast<UINT8*>(ReadVariableByIndex(Index, &Size));
  if (Whole == nullptr) return nullptr;
  UINT8* Slice = nullptr;
  if (Size >= Offset + Width) {
    Slice = static_cast<UINT8*>(PoolAlloc(Width));
    if (Slice != nullptr) MemCopy(Slice, Whole + Offset, Width);
  }
  // The whole image is released on the short-store path too, where Slice is still null.
  PoolFree(Whole);
  return Slice;
}

BOOLEAN RefreshKeepsValue(ControlType Type) {
  // For a type not listed here, ControlRefreshValue reports EFI_UNSUPPORTED once stored bytes have
  // been read.
  switch (Type) {
    case ControlType::Date:
    case ControlType::Time:
    case ControlType::OneOf:
    case ControlType::CheckBox:
    case ControlType::Numeric:
    case ControlType::Password:
    case ControlType::OrderedList:
    case ControlType::String:
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

EFI_STATUS DateTimeQuestionRead(CONTROL_RECORD* Control, EFI_TIME* Time) {
  if (Control == nullptr || Time == nullptr) return EFI_INVALID_PARAMETER;
  if (!IsDateOrTime(Control)) return EFI_UNSUPPORTED;
  // Results gather in a local value, so the caller's Time stays untouched when a read fails.
  EFI_TIME Value = {};
  EFI_STATUS Status;
  switch (DateTimeStorage(Control)) {
    case kStorageClock:
      Status = gRT->GetTime(&Value, nullptr);
      break;
    case kStorageWakeup: {
      BOOLEAN Enabled = FALSE, Pending = FALSE;
      Status = gRT->GetWakeupTime(&Enabled, &Pending, &Value);
      break;
    }
    case kStorageVariable: {
      UINT8 Bytes[kDateBytes] = {};
      BOOLEAN Date = IsDate(Control);
      Status = ReadVariableSlice(Control->VariableIndex, ControlVarOffset(Control),
                                 Date ? kDateBytes : kTimeBytes, Bytes, FALSE);
      if (Date) {
        // The year is stored low byte first: E8 07 gives 0x07E8, which is 2024.
        Value.Year = static_cast<UINT16>(Bytes[0] | (Bytes[1] << 8));
        Value.Month = Bytes[2];
        Value.Day = Bytes[3];
      } else {
        Value.Hour = Bytes[0];
        Value.Minute = Bytes[1];
        Value.Second = Bytes[2];
      }
      break;
    }
    default:
      // Returning here also keeps Status from being tested without a value.
      return EFI_UNSUPPORTED;
  }
  if (EFI_ERROR(Status)) return Status;
  *Time = Value;
  return EFI_SUCCESS;
}

EFI_STATUS DateTimeQuestionWrite(CONTROL_RECORD* Control, const EFI_TIME* Time) {
  if (Control == nullptr || Time == nullptr) return EFI_INVALID_PARAMETER;
  if (!IsDateOrTime(Control)) return EFI_UNSUPPORTED;
  UINT8 Storage = DateTimeStorage(Control);
  // Unknown storage is turned down before anything is read or written.
  if (Storage != kStorageVariable && Storage != kStorageClock && Storage != kStorageWakeup) return EFI_UNSUPPORTED;
  // The stored value supplies the fields the question does not own and
  // the replacements of out-of-range ones.
  EFI_TIME Stored = {};
  // A failed read does not stop the write. The zeroed value makes invalid months and days fall
  // back to 1, and invalid hours, minutes and seconds to 0.
  if (EFI_ERROR(DateTimeQuestionRead(Control, &Stored))) MemZero(&Stored, sizeof Stored);
  // Starting from the stored value keeps the other half: a time write to the clock carries the
  // current date along, and a date write the current time.
  EFI_TIME Value = Stored;
  if (IsDate(Control)) {
    Value.Year = Time->Year;
    Value.Month = InRange(Time->Month, Stored.Month, 1, 12, 1);
    Value.Day = InRange(Time->Day, Stored.Day, 1, 31, 1);
  } else {
    Value.Hour = InRange(Time->Hour, Stored.Hour, 0, 23, 0);
    Value.Minute = InRange(Time->Minute, Stored.Minute, 0, 59, 0);
    Value.Second = InRange(Time->Second, Stored.Second, 0, 59, 0);
  }
  if (Storage == kStorageClock) {
    // Matters for a time question whose clock read failed: the date is then all zero, and SetTime
    // does not accept month 0 or day 0.
    if (Value.Month == 0) Value.Month = 1;
    if (Value.Day == 0) Value.Day = 1;
    return gRT->SetTime(&Value);
  }
  // Writing the wake-up time also arms the timer, because Enable is passed as TRUE.
  if (Storage == kStorageWakeup) return gRT->SetWakeupTime(TRUE, &Value);
  UINT8 Bytes[kDateBytes];
  // Size follows the question kind, so a time question writes three bytes and leaves the byte
  // after them alone.
  UINTN Size;
  if (IsDate(Control)) {
    Bytes[0] = static_cast<UINT8>(Value.Year);
    Bytes[1] = static_cast<UINT8>(Value.Year >> 8);
    Bytes[2] = Value.Month;
    Bytes[3] = Value.Day;
    Size = kDateBytes;
  } else {
    Bytes[0] = Value.Hour;
    Bytes[1] = Value.Minute;
    Bytes[2] = Value.Second;
    Size = kTimeBytes;
  }
  return WriteVariableSlice(Control->VariableIndex, ControlVarOffset(Control), Size, Bytes);
}

EFI_STATUS ControlRefreshValue(CONTROL_RECORD* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  const UINT8* Op = ControlOpcode(Control);
  UINTN Offset = ControlVarOffset(Control);
  UINTN Length, Width;
  if (ControlTypeOf(Control) == ControlType::OrderedList) {
    // One entry per option of this list (what another list last recorded
    // says nothing of it).
    UINT8 Type = 0;
    UINTN Size = 0;
    QuestionFirstOptionType(Control, &Type, &Size);
    // Three options of two bytes each make a slice of 6 bytes. Both widths are equal here, so the
    // check for a store that is too narrow cannot fail for a list.
    Length = Width = Size * ControlOptionCount(Control);
  } else {
    // Length is what the opcode says the value needs and Width is what the control's storage
    // offers; the comparison below relies on keeping them apart.
    Length = QuestionValueWidth(Op);
    Width = ControlStorageWidth(Control);
  }
  UINT8* Stored = ReadStoredSlice(Control->VariableIndex, Offset, Width);
  // A store that gives nothing is no error: the cached value stays as it is. This comes before the
  // type check, so even an unsupported type returns success here.
  if (Stored == nullptr) return EFI_SUCCESS;
  EFI_STATUS Status = EFI_SUCCESS;
  if (Width < Length || !RefreshKeepsValue(ControlTypeOf(Control))) {
    Status = EFI_UNSUPPORTED;
  } else if (IsDateOrTime(Control) && DateTimeStorage(Control) != kStorageVariable) {
    Status = EFI_SUCCESS;
  } else if (Length != 0) {
    UINT8* Current = static_cast<UINT8*>(PoolAllocZeroed(Length));
    if (Current == nullptr) {
      Status = EFI_OUT_OF_RESOURCES;
    } else {
      Status = ReadVariableSlice(Control->VariableIndex, Offset, Length, Current, FALSE);
      // A cached slice that cannot be read is treated like a changed one and filled from the
      // store.
      if (EFI_ERROR(Status) || MemCompare(Current, Stored, Length) != 0) {
        Status = AccessVariableSlice(TRUE, gCurrentValues, Control->VariableIndex, Offset, Length, Stored);
      } else if ((Control->Flags & CONTROL_FLAG_CALLBACK) != 0) {
        Status = ControlInvokeCallback(Control, Control->QuestionId, kEngineActionRetrieve);
      }
      PoolFree(Current);
    }
  }
  PoolFree(Stored);
  return Status;
}

BOOLEAN PasswordStoredEncoded(const CONTROL_RECORD* Control) {
  if (Control == nullptr) return FALSE;
  PAGE_RECORD* Page = nullptr;
  // When the page lookup fails there is no formset to match, and the variable rule below decides.
  const FORMSET_CLASS_RECORD* Class =
      EFI_ERROR(GetPageRecord(Control->PageId, &Page)) ? nullptr : PageFormsetClass(Page);
  if (Class != nullptr) {
    for (const PASSWORD_ENCODING_EXCEPTION& Row : kPasswordExceptions) {
      if (Row.QuestionId == Control->QuestionId &&
          MemCompare(&Row.FormsetClassGuid, &Class->FormsetGuid, sizeof(EFI_GUID)) == 0) {
        return Row.Encoded != 0;
      }
    }
  }
  return Control->VariableIndex == kVarEngineState || Control->VariableIndex == kVarDriveSecurity;
}

EFI_STATUS ActionRouteConfig(CONTROL_RECORD* Control) {
  const UINT8* Op = Control != nullptr ? ControlOpcode(Control) : nullptr;
  if (Op == nullptr) return EFI_UNSUPPORTED;
  // An action with a configuration string is 15 bytes long: 13 bytes of headers and a 2-byte
  // string id at offset 13. Other lengths and opcodes have nothing to route and count as success.
  if (Op[0] != EFI_IFR_ACTION_OP || IfrOpLength(Op) != 15) return EFI_SUCCESS;
  EFI_STRING_ID ConfigId = QuestionRead16(Op, 13);
  if (ConfigId == 0) return EFI_SUCCESS;
  CHAR16* Text = HiiFetchString(reinterpret_cast<EFI_HII_HANDLE>(static_cast<UINTN>(Control->HiiHandle)), ConfigId,
                                nullptr);
  if (Text == nullptr || Text[0] == 0) {
    FreePoolAndClear(&Text);
    return EFI_SUCCESS;
  }
  EFI_HII_CONFIG_ROUTING_PROTOCOL* Router = HiiConfigRoutingProtocol();
  if (Router == nullptr) {
    // The protocols are looked up once more when the router is not known yet; if it is still
    // missing, the result is EFI_NOT_FOUND.
    HiiLocateProtocols();
    Router = HiiConfigRoutingProtocol();
  }
  EFI_STATUS Status = EFI_NOT_FOUND;
  if (Router != nullptr) {
    // The old flag is saved rather than assumed FALSE, so a call made from within another driver
    // callback does not clear the outer one's mark.
    BOOLEAN WasInCallback = gInDriverCallback;
    gInDriverCallback = TRUE;
    EFI_STRING Progress = nullptr;
    Status = Router->RouteConfig(Router, Text, &Progress);
    gInDriverCallback = WasInCallback;
  }
  FreePoolAndClear(&Text);
  return Status;
}

EFI_STATUS DriverCallbackChanged(EFI_HII_HANDLE HiiHandle, UINT16 QuestionId, UINT64 Value) {
  EFI_HII_CONFIG_ACCESS_PROTOCOL* Access = nullptr;
  EFI_STATUS Status = FindConfigAccess(HiiHandle, &Access);
  if (EFI_ERROR(Status)) return Status;
  EFI_IFR_TYPE_VALUE TypedValue = {};
  // The union member must agree with the EFI_IFR_TYPE_NUM_SIZE_64 passed to the callback, since
  // the driver picks the member to read by that type.
  TypedValue.u64 = Value;
  EFI_BROWSER_ACTION_REQUEST Request = EFI_BROWSER_ACTION_REQUEST_NONE;
  BOOLEAN WasInCallback = gInDriverCallback;
  gInDriverCallback = TRUE;
  Status = Access->Callback(Access, EFI_BROWSER_ACTION_CHANGED, QuestionId, EFI_IFR_TYPE_NUM_SIZE_64, &TypedValue,
                            &Request);
  // Restored before the status is looked at, so a failing callback cannot leave the flag set.
  gInDriverCallback = WasInCallback;
  if (EFI_ERROR(Status)) return Status;
  // Runs only after a successful callback, and its status becomes the result of the whole call.
  return ApplyPendingSetupChanges();
}
