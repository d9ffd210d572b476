// The control registry and its callbacks.
#include "engine/browser/control_registry.h"

#include "engine/browser/date_time_control.h"
#include "engine/browser/engine_application.h"
#include "engine/browser/frame_fit.h"
#include "engine/browser/main_menu_control.h"
#include "engine/browser/numeric_control.h"
#include "engine/browser/one_of_control.h"
#include "engine/browser/password_control.h"
#include "engine/browser/statement_controls.h"
#include "engine/browser/string_control.h"
#include "engine/browser/submenu_control.h"
#include "engine/browser/subtitle_control.h"
#include "engine/browser/text_page.h"
#include "engine/browser/text_statement_control.h"
#include "engine/core/password_encoding.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/question_value.h"
#include "engine/forms/question_value_storage.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/variable_slice.h"
#include "engine/post/hdd_security.h"

namespace {

// These records are single static instances shared by the controls whose rows name them: String,
// OneOf, CheckBox, Numeric and OrderedList all use gValueData. Its contents hold only until the
// next control fills it, so a callback must use them during the call.
CALLBACK_DATA_PAGE gMenuData = {{CALLBACK_KIND_MENU, sizeof(CALLBACK_DATA_PAGE)}, 0, 0};
CALLBACK_DATA_PAGE gSubmenuData = {{CALLBACK_KIND_PAGE, sizeof(CALLBACK_DATA_PAGE)}, 0, 0};
CALLBACK_DATA_VALUE gValueData = {{CALLBACK_KIND_VALUE, sizeof(CALLBACK_DATA_VALUE)}, 0, 0, 0, 0, nullptr};
CALLBACK_DATA_VALUE gPasswordData = {{CALLBACK_KIND_PASSWORD, 40}, 0, 0, 0, 0, nullptr};
// Goes with EmptyCallback, which reads no data. Kind 0 is refused by the callbacks that do check
// the kind.
CONTROL_CALLBACK_DATA gNoData = {0, sizeof(CONTROL_CALLBACK_DATA)};

EFI_STATUS EmptyCallback(VOID*, CONTROL_OBJECT*, VOID*) { return EFI_SUCCESS; }

constexpr UINT64 Type(ControlType T) { return (UINT64)T; }

}  // namespace

// The row of type 0 must stay last, as ControlRegistryFind has no other end mark. Rows with
// HasCallback 0 carry a null callback and null data, so the flag has to be tested before either is
// used. CheckBox shares the operation table of OneOf.
const CONTROL_TYPE_ENTRY gControlRegistry[] = {
    {Type(ControlType::Menu), &gMainMenuMethods.Control, 1, MenuSelectPage, &gMenuData.Header},
    {Type(ControlType::Goto), &gSubmenuControlMethods, 1, SubmenuGotoPage, &gSubmenuData.Header},
    {Type(ControlType::Label), &gLabelControlMethods, 1, EmptyCallback, &gNoData},
    {Type(ControlType::Text), &gTextStatementMethods.Control, 0, nullptr, nullptr},
    {Type(ControlType::String), &gStringControlMethods, 1, ControlSetCallbackAction, &gValueData.Header},
    {Type(ControlType::Date), &gDateControlMethods, 0, nullptr, nullptr},
    {Type(ControlType::Time), &gTimeControlMethods, 0, nullptr, nullptr},
    {Type(ControlType::OneOf), &gOneOfControlMethods, 1, ControlSetCallbackAction, &gValueData.Header},
    {Type(ControlType::CheckBox), &gOneOfControlMethods, 1, ControlSetCallbackAction, &gValueData.Header},
    {Type(ControlType::Subtitle), &gSubtitleMethods.Control, 0, nullptr, nullptr},
    {Type(ControlType::Numeric), &gNumericControlMethods, 1, ControlSetCallbackAction, &gValueData.Header},
    {Type(ControlType::OrderedList), &gOrderedListControlMethods, 1, ControlSetCallbackAction, &gValueData.Header},
    {Type(ControlType::Password), &gPasswordControlMethods, 1, PasswordControlCallback, &gPasswordData.Header},
    {Type(ControlType::Action), &gActionControlMethods, 1, EmptyCallback, &gNoData},
    {Type(ControlType::ResetButton), &gResetControlMethods, 1, EmptyCallback, &gNoData},
    {0, nullptr, 0, nullptr, nullptr},
};

// Bits outside kControlTypeMask do not affect the lookup. A type without a row, or one that is 0
// after masking, runs to the end row and gives null.
const CONTROL_TYPE_ENTRY* ControlRegistryFind(UINT16 Type) {
  for (const CONTROL_TYPE_ENTRY* row = gControlRegistry; row->ControlType != 0; ++row)
    if (row->ControlType == (Type & kControlTypeMask)) return row;
  return nullptr;
}

EFI_STATUS MenuSelectPage(VOID*, CONTROL_OBJECT*, VOID* Data) {
  CALLBACK_DATA_PAGE* data = (CALLBACK_DATA_PAGE*)Data;
  if (data == nullptr || data->Header.Kind != CALLBACK_KIND_MENU) return EFI_INVALID_PARAMETER;
  ApplicationOpenPage(data->Page, 1);
  return EFI_SUCCESS;
}

EFI_STATUS SubmenuGotoPage(VOID*, CONTROL_OBJECT* Control, VOID* Data) {
  CALLBACK_DATA_PAGE* data = (CALLBACK_DATA_PAGE*)Data;
  if (data == nullptr || data->Header.Kind != CALLBACK_KIND_PAGE) return EFI_INVALID_PARAMETER;
  ApplicationOpenPage(data->Page, 2);
  // The page is opened first because the focus is set on the current page. A target question that
  // is not found leaves the page open with the focus it has, and the call still succeeds.
  UINTN position = 0;
  if (Control != nullptr && Control->ControlData.TargetQuestionId != 0 &&
      !EFI_ERROR(PageFindQuestionControl(data->Page, Control->ControlData.TargetQuestionId, &position)))
    PageFocusControlAt(TextCurrentPage(), position);
  return EFI_SUCCESS;
}

EFI_STATUS ControlSetCallbackAction(VOID*, CONTROL_OBJECT* Control, VOID* Data) {
  CALLBACK_DATA_VALUE* data = (CALLBACK_DATA_VALUE*)Data;
  if (data == nullptr || data->Header.Kind != CALLBACK_KIND_VALUE || data->Value == nullptr) return EFI_INVALID_PARAMETER;
  // An unknown variable or an empty width is refused before anything is written.
  if (data->VariableIndex >= GetVariableCount() || data->Width == 0) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = WriteVariableSlice(data->VariableIndex, data->Offset, data->Width, data->Value);
  // The callbacks only set gResetOnExit and do not clear it, so a later change to a question
  // without the flag keeps the reset pending.
  if (Control != nullptr && (Control->ControlData.Flags & CONTROL_FLAG_RESET_REQUIRED) != 0) gResetOnExit = TRUE;
  return status;
}

EFI_STATUS PasswordControlCallback(VOID*, CONTROL_OBJECT* Control, VOID* Data) {
  CALLBACK_DATA_VALUE* data = (CALLBACK_DATA_VALUE*)Data;
  if (data == nullptr || data->Header.Kind != CALLBACK_KIND_PASSWORD || data->Value == nullptr || Control == nullptr)
    return EFI_INVALID_PARAMETER;
  if (data->VariableIndex >= GetVariableCount() || data->Width == 0) return EFI_INVALID_PARAMETER;
  EFI_STATUS status =
      StoreQuestionPassword(&Control->ControlData, data->VariableIndex, data->Offset, data->Width, (CHAR16*)data->Value);
  if ((Control->ControlData.Flags & CONTROL_FLAG_RESET_REQUIRED) != 0) gResetOnExit = TRUE;
  return status;
}

EFI_STATUS StoreQuestionPassword(const CONTROL_RECORD* Question, UINTN VariableIndex, UINTN Offset, UINTN Width,
                                 CHAR16* Password) {
  // Only EFI_UNSUPPORTED means that the question is not a drive's. Any other result, error
  // included, is final, so a password the drive refused does not end up in a variable.
  EFI_STATUS status = HddPasswordChange(Question, Password);
  if (status != EFI_UNSUPPORTED) return status;
  // From here on stored is either a separate pool copy or Password itself, and comparing the two
  // pointers tells which.
  CHAR16* stored = PasswordStoredEncoded(Question) ? PasswordCopyEncoded(Password, Width) : Password;
  if (stored == nullptr) return EFI_OUT_OF_RESOURCES;
  status = WriteVariableSlice(VariableIndex, Offset, Width, stored);
  // Only the encoded copy belongs to this routine. It is zeroed before it is freed so that the
  // password does not stay behind in pool memory; the caller keeps its own buffer.
  if (stored != Password) {
    MemZero(stored, Width);
    PoolFree(stored);
  }
  return status;
}
