// The temporary text-screen setup session: see setup_gui_session_placeholder.h.
#include "engine/post/setup_gui_session_placeholder.h"

#include "engine/core/hii_protocols.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/forms/formset_loader.h"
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

// The pages get their HII handles when the formsets are parsed, as the
// graphical setup does at its first entry: parsed here when no page has
// one yet and the HII database holds forms.
VOID LoadFormsetsForTitles() {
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
  SetupDataLoad();
}

// The titles of the top-level pages that belong to a formset, in page
// order, at most kMaxListedPages of them.
VOID WritePageTitles(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Out) {
  UINTN count = gSetupPageTable != nullptr ? gSetupPageTable->Count : 0;
  UINTN listed = 0;
  for (UINTN id = 1; id < count && listed < kMaxListedPages; ++id) {
    PAGE_RECORD* page = nullptr;
    if (EFI_ERROR(GetPageRecord(id, &page)) || page == nullptr) continue;
    if (!IsListedPage(page)) continue;
    CHAR16* title = HiiFetchString((EFI_HII_HANDLE)(UINTN)page->HiiHandle, page->TitleStringId, nullptr);
    if (title == nullptr) continue;
    Out->OutputString(Out, const_cast<CHAR16*>(u"  "));
    WriteLine(Out, title);
    PoolFree(title);
    ++listed;
  }
}

// One key: the key-code reader when the console-input handle has one,
// else ConIn.
EFI_STATUS ReadKey(EFI_SYSTEM_TABLE* SystemTable, KEY_CODE_PROTOCOL* KeyCode, EFI_INPUT_KEY* Key) {
  EFI_BOOT_SERVICES* bs = SystemTable->BootServices;
  EFI_EVENT wait = KeyCode != nullptr ? KeyCode->WaitForKeyCode : SystemTable->ConIn->WaitForKey;
  UINTN index = 0;
  EFI_STATUS status = bs->WaitForEvent(1, &wait, &index);
  if (EFI_ERROR(status)) return status;
  if (KeyCode == nullptr) return SystemTable->ConIn->ReadKeyStroke(SystemTable->ConIn, Key);
  KEY_CODE_DATA data = {};
  status = KeyCode->ReadKeyCode(KeyCode, &data);
  if (!EFI_ERROR(status)) *Key = data.Key;
  return status;
}

EFI_STATUS WaitForEscape(EFI_SYSTEM_TABLE* SystemTable) {
  KEY_CODE_PROTOCOL* keyCode = nullptr;
  if (SystemTable->ConsoleInHandle == nullptr ||
      EFI_ERROR(SystemTable->BootServices->HandleProtocol(SystemTable->ConsoleInHandle, GuidPtr(gKeyCodeProtocolGuid),
                                                          (VOID**)&keyCode)))
    keyCode = nullptr;
  if (keyCode == nullptr && SystemTable->ConIn == nullptr) return EFI_NOT_READY;
  for (;;) {
    EFI_INPUT_KEY key = {};
    EFI_STATUS status = ReadKey(SystemTable, keyCode, &key);
    if (status == EFI_NOT_READY) continue;
    if (EFI_ERROR(status)) return status;
    if (key.ScanCode == SCAN_ESC) return EFI_SUCCESS;
  }
}

}  // namespace

EFI_STATUS SetupGuiSession(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE* SystemTable) {
  ++gSetupGuiSessionPlaceholderRuns;
  if (SystemTable == nullptr || SystemTable->ConOut == nullptr || SystemTable->BootServices == nullptr)
    return EFI_NOT_READY;
  SetupEntrySignal();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = SystemTable->ConOut;
  out->ClearScreen(out);
  LoadFormsetsForTitles();
  CHAR16* version = HiiFetchString(EngineHiiHandle, kVersionLineStringId, nullptr);
  CHAR16* line = FormatVersionLine(version);  // null once the fields are filled in
  WriteLine(out, line != nullptr ? line : version != nullptr ? version : u"Setup");
  PoolFree(line);
  PoolFree(version);
  WriteLine(out, u"Setup pages:");
  WritePageTitles(out);
  WriteLine(out, u"Press ESC to leave setup.");
  EFI_STATUS status = WaitForEscape(SystemTable);
  out->ClearScreen(out);
  // Leaving setup ends the request that brought the boot here: the boot
  // loop then boots instead of coming back to setup.
  EnterSetupFlag = 0;
  return status;
}
