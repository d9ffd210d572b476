// The text-screen setup session of the POST-flow tests: see text_setup_session.h.
#include "engine/post/testing/text_setup_session.h"

#include "engine/core/hii_protocols.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/wide_format.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/exit_actions.h"
#include "engine/forms/form_browser_actions.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/ifr_parse_state.h"
#include "engine/forms/package_change_queue.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/page_record.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "engine/post/setup_entry.h"
#include "uefi/hii/hii_package.h"
#include "uefi/protocol/hii_database.h"
#include "uefi/protocol/key_code.h"

UINTN gSetupGuiSessionPlaceholderRuns = 0;

namespace {

constexpr UINTN kMaxListedPages = 20;

VOID WriteLine(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Out, const CHAR16* Text) {
  if (Text != nullptr) Out->OutputString(Out, const_cast<CHAR16*>(Text));
  Out->OutputString(Out, const_cast<CHAR16*>(u"\r\n"));
}

BOOLEAN IsListedPage(const PAGE_RECORD* Page) {
  return Page->HiiHandle != kPageHandleNone && Page->HiiHandle != kPageHandleRemoved && Page->ParentPageId == 0;
}

constexpr UINT64 kQueuePollPeriod = 500000;  // 50 ms in 100 ns units

// The pages get their HII handles when the formsets are parsed, as the
// graphical setup does at its first entry: parsed here when no page has
// one yet and the HII database holds forms, and always for SendForm, whose
// handles alone are shown. The drivers then hear that their forms opened.
VOID LoadFormsetsForTitles() {
  if (gSendFormRunning) {
    if (!EFI_ERROR(SetupDataLoad())) SetupInvokeCallbacksAll(kEngineActionFormOpen);
    return;
  }
  UINTN count = gSetupPageTable != nullptr ? gSetupPageTable->Count : 0;
  for (UINTN id = 1; id < count; ++id) {
    PAGE_RECORD* page = nullptr;
    if (!EFI_ERROR(GetPageRecord(id, &page)) && page != nullptr && page->HiiHandle != kPageHandleNone) return;
  }
  EFI_HII_DATABASE_PROTOCOL* database = HiiDatabaseProtocol();
  UINTN size = 0;
  if (database == nullptr ||
      database->ListPackageLists(database, EFI_HII_PACKAGE_FORMS, nullptr, &size, nullptr) != EFI_BUFFER_TOO_SMALL)
    return;
  if (!EFI_ERROR(SetupDataLoad())) SetupInvokeCallbacksAll(kEngineActionFormOpen);
}

// The first listed page: the one the action requests of drivers work on.
UINT32 FirstListedPage() {
  UINTN count = gSetupPageTable != nullptr ? gSetupPageTable->Count : 0;
  for (UINTN id = 1; id < count; ++id) {
    PAGE_RECORD* page = nullptr;
    if (!EFI_ERROR(GetPageRecord(id, &page)) && page != nullptr && IsListedPage(page)) return static_cast<UINT32>(id);
  }
  return 0;
}

// The titles of the top-level pages that belong to a formset, in page
// order with their page ids, at most kMaxListedPages of them.
VOID WritePageTitles(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Out) {
  UINTN count = gSetupPageTable != nullptr ? gSetupPageTable->Count : 0;
  UINTN listed = 0;
  for (UINTN id = 1; id < count && listed < kMaxListedPages; ++id) {
    PAGE_RECORD* page = nullptr;
    if (EFI_ERROR(GetPageRecord(id, &page)) || page == nullptr) continue;
    if (!IsListedPage(page)) continue;
    CHAR16* title = HiiFetchString((EFI_HII_HANDLE)(UINTN)page->HiiHandle, page->TitleStringId, nullptr);
    if (title == nullptr) continue;
    CHAR16 number[16];
    FormatWideString(number, sizeof number / sizeof number[0], u"  [%u] ", (UINT32)id);
    Out->OutputString(Out, number);
    WriteLine(Out, title);
    PoolFree(title);
    ++listed;
  }
}

VOID DrawScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out) {
  out->ClearScreen(out);
  CHAR16* version = HiiFetchString(EngineHiiHandle, kVersionLineStringId, nullptr);
  CHAR16* line = FormatVersionLine(version);  // null once the fields are filled in
  WriteLine(out, line != nullptr ? line : version != nullptr ? version : u"Setup");
  PoolFree(line);
  PoolFree(version);
  WriteLine(out, u"Setup pages:");
  WritePageTitles(out);
  CHAR16 count[80];
  FormatWideString(count, sizeof count / sizeof count[0], u"Page ids in use: %u; formsets parsed at run time: %u",
                   (UINT32)(gSetupPageTable != nullptr ? gSetupPageTable->Count : 0), (UINT32)gDynamicPageCount);
  WriteLine(out, count);
  WriteLine(out, u"Press ESC to leave setup.");
  WriteLine(out, u"F10 saves the values and leaves.");
}

// One key, or none when the queue timer woke the wait: the key-code reader
// when the console-input handle has one, else ConIn.
EFI_STATUS ReadKey(EFI_SYSTEM_TABLE* SystemTable, KEY_CODE_PROTOCOL* KeyCode, EFI_EVENT Timer, EFI_INPUT_KEY* Key,
                   BOOLEAN* GotKey) {
  EFI_BOOT_SERVICES* bs = SystemTable->BootServices;
  EFI_EVENT wait[2] = {KeyCode != nullptr ? KeyCode->WaitForKeyCode : SystemTable->ConIn->WaitForKey, Timer};
  UINTN index = 0;
  *GotKey = FALSE;
  EFI_STATUS status = bs->WaitForEvent(Timer != nullptr ? 2 : 1, wait, &index);
  if (EFI_ERROR(status)) return status;
  if (index == 1) return EFI_SUCCESS;
  *GotKey = TRUE;
  if (KeyCode == nullptr) return SystemTable->ConIn->ReadKeyStroke(SystemTable->ConIn, Key);
  KEY_CODE_DATA data = {};
  status = KeyCode->ReadKeyCode(KeyCode, &data);
  if (!EFI_ERROR(status)) *Key = data.Key;
  return status;
}

// Until ESC, F10 (the values are saved first) or a driver's request to
// leave; between keys the forms-package changes are applied, as the
// graphical setup's main loop does, and the page list is drawn again.
EFI_STATUS RunUntilLeft(EFI_SYSTEM_TABLE* SystemTable) {
  KEY_CODE_PROTOCOL* keyCode = nullptr;
  if (SystemTable->ConsoleInHandle == nullptr ||
      EFI_ERROR(SystemTable->BootServices->HandleProtocol(SystemTable->ConsoleInHandle, GuidPtr(gKeyCodeProtocolGuid),
                                                          (VOID**)&keyCode)))
    keyCode = nullptr;
  if (keyCode == nullptr && SystemTable->ConIn == nullptr) return EFI_NOT_READY;
  EFI_BOOT_SERVICES* bs = SystemTable->BootServices;
  EFI_EVENT timer = nullptr;
  if (EFI_ERROR(bs->CreateEvent(EVT_TIMER, TPL_CALLBACK, nullptr, nullptr, &timer)) ||
      EFI_ERROR(bs->SetTimer(timer, TimerPeriodic, kQueuePollPeriod))) {
    if (timer != nullptr) bs->CloseEvent(timer);
    timer = nullptr;
  }
  EFI_STATUS result = EFI_SUCCESS;
  for (;;) {
    if (gPackageChangePending && !gInDriverCallback) {
      ApplyPackageChangeQueue();
      DrawScreen(SystemTable->ConOut);
    }
    if (gSetupLeaveRequested) {
      gSetupLeaveRequested = FALSE;
      break;
    }
    EFI_INPUT_KEY key = {};
    BOOLEAN gotKey = FALSE;
    EFI_STATUS status = ReadKey(SystemTable, keyCode, timer, &key, &gotKey);
    if (status == EFI_NOT_READY || (!EFI_ERROR(status) && !gotKey)) continue;
    if (EFI_ERROR(status)) {
      result = status;
      break;
    }
    if (key.ScanCode == SCAN_ESC) break;
    if (key.ScanCode == SCAN_F10) {
      SaveChanges(nullptr);
      break;
    }
  }
  if (timer != nullptr) bs->CloseEvent(timer);
  return result;
}

}  // namespace

EFI_STATUS TextSetupSession(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  ++gSetupGuiSessionPlaceholderRuns;
  if (SystemTable == nullptr || SystemTable->ConOut == nullptr || SystemTable->BootServices == nullptr)
    return EFI_NOT_READY;
  SetupEntrySignal();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = SystemTable->ConOut;
  out->ClearScreen(out);
  LoadFormsetsForTitles();
  gGuiCurrentPageId = FirstListedPage();
  gSetupLeaveRequested = FALSE;
  DrawScreen(out);
  EFI_STATUS status = RunUntilLeft(SystemTable);
  out->ClearScreen(out);
  // Leaving setup ends the request that brought the boot here: the boot
  // loop then boots instead of coming back to setup.
  EnterSetupFlag = 0;
  return status;
}
