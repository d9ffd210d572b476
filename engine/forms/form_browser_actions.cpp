// The action requests of drivers and the page tree walks (see
// form_browser_actions.h).
#include "engine/forms/form_browser_actions.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/config_string.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/exit_actions.h"
#include "engine/forms/question_value.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/variable_slice.h"
#include "engine/forms/variable_store.h"

// Carries a driver's action request through to the setup values: requests for the whole setup go
// through the confirming calls, while form requests walk the page tree from gGuiCurrentPageId. The
// walk goes depth first along links, records each page it enters in the visited list so that
// circular links end, and exchanges each question's bytes between the stored image and the current
// values. The list outlives a walk, so whoever calls PageSubmitTree or PageDiscardTree directly
// has to clear it before the next one.
UINT32 gGuiCurrentPageId;
BOOLEAN gSetupLeaveRequested;
UINT32* gVisitedPages;
UINTN gVisitedPageCount;

UINTN gVisitedPageRoom;

namespace {

BOOLEAN IsLink(const CONTROL_RECORD* Control) {
  ControlType Type = ControlTypeOf(Control);
  return Type == ControlType::Goto || Type == ControlType::GotoFormset;
}

// A page whose formset is present.
BOOLEAN IsLivePage(UINT32 PageId) {
  PAGE_RECORD* Page = nullptr;
  // An id without a page record counts as not live, so a link to it is passed over instead of
  // ending the walk with an error.
  if (EFI_ERROR(GetPageRecord(PageId, &Page))) return FALSE;
  return Page->HiiHandle != kPageHandleNone && Page->HiiHandle != kPageHandleRemoved;
}

// The stored bytes of a question: its offset and width in its variable.
BOOLEAN QuestionSlice(CONTROL_RECORD* Control, UINTN* Offset, UINTN* Width) {
  const UINT8* Op = ControlOpcode(Control);
  if (Op == nullptr || !IsQuestionOpcode(Op[0])) return FALSE;
  *Offset = ControlVarOffset(Control);
  if (Op[0] == EFI_IFR_ORDERED_LIST_OP) {
    UINT8 Type = 0;
    UINTN Size = 0;
    // An ordered list stores one element per entry: a storage width of 4 with 2-byte options gives
    // 8 bytes. While Size stays 0 the width is 0 too, and the question is refused below.
    QuestionFirstOptionType(Control, &Type, &Size);
    *Width = ControlStorageWidth(Control) * Size;
  } else {
    *Width = QuestionValueWidth(Op);
  }
  return *Width != 0 && Control->VariableIndex != 0;
}

EFI_STATUS StoreImage(UINTN Index, const VOID* Image, UINTN Size) {
  VARIABLE_RECORD* Record = GetVariableRecord(Index);
  // With no record, or one marked as not stored, there is nothing to write, which counts as
  // success.
  if (Record == nullptr || (Record->Flags & VARIABLE_FLAG_NOT_STORED) != 0) return EFI_SUCCESS;
  if (IsDirectVariable(Index, Record)) {
    UINT32 Attributes = Record->Attributes != 0 ? Record->Attributes
                                               : EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                                     EFI_VARIABLE_RUNTIME_ACCESS;
    // The local copy gets a terminator in its last place, so a name that fills the whole array
    // still ends.
    CHAR16 Name[kVariableNameChars];
    MemCopy(Name, Record->Name, sizeof Name);
    Name[kVariableNameChars - 1] = 0;
    EFI_GUID Guid = Record->VendorGuid;
    return gRT->SetVariable(Name, &Guid, Attributes, Size, const_cast<VOID*>(Image));
  }
  return VariableRouteConfig(Record, Image, 0, Size);
}

// One question: Submit writes the current value into the stored image,
// otherwise the stored bytes go into the current value.
VOID SyncQuestion(CONTROL_RECORD* Control, BOOLEAN Submit) {
  UINTN Offset = 0, Width = 0;
  if (!QuestionSlice(Control, &Offset, &Width)) return;
  UINTN Size = 0;
  // The image is read afresh for each question, so a question that shares a variable with an
  // earlier one starts from bytes that already hold the earlier write.
  UINT8* Image = static_cast<UINT8*>(ReadVariableByIndex(Control->VariableIndex, &Size));
  // Only bytes inside the stored image are exchanged.
  if (Image != nullptr && Offset + Width <= Size) {
    if (Submit) {
      // If the current value cannot be read, nothing is stored and the variable keeps its old
      // contents.
      if (!EFI_ERROR(ReadVariableSlice(Control->VariableIndex, Offset, Width, Image + Offset, FALSE)))
        StoreImage(Control->VariableIndex, Image, Size);
    } else if (gCurrentValues != nullptr) {
      AccessVariableSlice(TRUE, gCurrentValues, Control->VariableIndex, Offset, Width, Image + Offset);
    }
  }
  PoolFree(Image);
}

EFI_STATUS WalkTree(UINT32 PageId, BOOLEAN Submit) {
  // Recorded before its controls are looked at: if page 3 links to 5 and 5 links back to 3, page 5
  // finds 3 in the list and does not enter it again.
  EFI_STATUS Status = VisitedPagesAdd(PageId);
  if (EFI_ERROR(Status)) return Status;
  if (!IsLivePage(PageId)) return EFI_SUCCESS;
  UINTN Count = 0;
  Status = GetPageControlCount(PageId, &Count);
  if (EFI_ERROR(Status)) return Status;
  for (UINTN I = 0; I < Count; I++) {
    CONTROL_RECORD* Control = nullptr;
    Status = GetPageControl(PageId, I, &Control);
    if (EFI_ERROR(Status)) return Status;
    if (ControlOpcode(Control) == nullptr) continue;
    if (IsLink(Control) && Control->DestinationPageId != kNoDestinationPage &&
        !VisitedPagesContains(Control->DestinationPageId)) {
      // The linked page is finished before this control and the ones after it. An error ends the
      // whole walk, and questions exchanged up to then stay exchanged.
      Status = WalkTree(Control->DestinationPageId, Submit);
      if (EFI_ERROR(Status)) return Status;
    }
    SyncQuestion(Control, Submit);
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS VisitedPagesAdd(UINT32 PageId) {
  if (gVisitedPageCount >= gVisitedPageRoom) {
    UINTN Room = gVisitedPageRoom + kVisitedPagesStep;
    // The globals change after the allocation has succeeded, so on failure the old list still
    // matches its count and room.
    VOID* Grown = ReallocateCopy(gVisitedPages, gVisitedPageRoom * sizeof(UINT32), Room * sizeof(UINT32));
    if (Grown == nullptr) return EFI_OUT_OF_RESOURCES;
    gVisitedPages = static_cast<UINT32*>(Grown);
    gVisitedPageRoom = Room;
  }
  gVisitedPages[gVisitedPageCount++] = PageId;
  return EFI_SUCCESS;
}

BOOLEAN VisitedPagesContains(UINT32 PageId) {
  for (UINTN I = 0; I < gVisitedPageCount; I++) {
    if (gVisitedPages[I] == PageId) return TRUE;
  }
  return FALSE;
}

// Room returns to 0 together with the pointer, which makes the next add allocate a new list
// instead of writing through null.
VOID VisitedPagesClear() {
  FreePoolAndClear(&gVisitedPages);
  gVisitedPageCount = 0;
  gVisitedPageRoom = 0;
}

EFI_STATUS PageSubmitTree(UINT32 PageId) { return WalkTree(PageId, TRUE); }

EFI_STATUS PageDiscardTree(UINT32 PageId) { return WalkTree(PageId, FALSE); }

EFI_STATUS BrowserApplyActionRequest(EFI_BROWSER_ACTION_REQUEST Request) {
  switch (Request) {
    case EFI_BROWSER_ACTION_REQUEST_RESET:
      if (ExitActionConfirmed(&kTemplateResetWithoutSaving)) {
        DiscardChanges(FALSE);
        gResetOnExit = TRUE;
        gSetupLeaveRequested = TRUE;
      }
      break;
    case EFI_BROWSER_ACTION_REQUEST_SUBMIT:
      if (SaveChanges(&kTemplateSaveAndExit)) {
        gChangesSaved = TRUE;
        gSetupLeaveRequested = TRUE;
      }
      break;
    case EFI_BROWSER_ACTION_REQUEST_EXIT:
      if (ExitWithoutSaving()) gSetupLeaveRequested = TRUE;
      break;
    case EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT:
      PageSubmitTree(gGuiCurrentPageId);
      gSetupLeaveRequested = TRUE;
      break;
    case EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT:
      gDiscardedByDriver = TRUE;
      PageDiscardTree(gGuiCurrentPageId);
      gSetupLeaveRequested = TRUE;
      break;
    case EFI_BROWSER_ACTION_REQUEST_FORM_APPLY:
      PageSubmitTree(gGuiCurrentPageId);
      break;
    case EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD:
      gDiscardedByDriver = TRUE;
      PageDiscardTree(gGuiCurrentPageId);
      break;
    default:
      break;
  }
  // Unknown requests end here too. Entries left over would make a later walk skip linked pages it
  // has to visit.
  VisitedPagesClear();
  return EFI_SUCCESS;
}
