// SendForm (see send_form.h).
#include "engine/post/send_form.h"

#include "engine/core/driver_globals.h"
#include "engine/core/firmware_support.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/ifr_parse_state.h"
#include "engine/forms/package_change_queue.h"
#include "engine/forms/variable_cache.h"
#include "engine/post/post_and_boot_flow.h"
#include "engine/post/power_on_screen.h"
#include "engine/post/setup_entry.h"
#include "engine/post/version_banner.h"

namespace {

// The TPL the caller runs at.
EFI_TPL CurrentTpl() {
  // The boot services have no call that just reads the TPL, but RaiseTPL returns the level it
  // replaces. Going to the top and straight back yields that level and leaves it unchanged.
  EFI_TPL Tpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(Tpl);
  return Tpl;
}

VOID ShowNestedRefusal() {
  VOID* Interface = nullptr;
  // Without the POST manager nothing is drawn, and SendForm's EFI_UNSUPPORTED is then the only
  // sign of the refusal.
  if (EFI_ERROR(gBS->LocateProtocol(GuidPtr(gPostManagerProtocolGuid), nullptr, &Interface)) || Interface == nullptr)
    return;
  auto* Post = static_cast<POST_MANAGER_PROTOCOL*>(Interface);
  CHAR16* Title = HiiFetchString(EngineHiiHandle, kStringSendFormUnsupported, nullptr);
  CHAR16* Text = HiiFetchString(EngineHiiHandle, kStringSendFormNotNested, nullptr);
  UINT8 Button = 0;
  if (Post->PostMessageBox != nullptr) Post->PostMessageBox(Title, Text, 1, &Button);
  PoolFree(Title);
  PoolFree(Text);
}

// Keeps the handles that carry forms.
EFI_STATUS CollectHandles(EFI_HII_HANDLE* Handles, UINTN Count) {
  // Sized for the case that every handle carries forms. When none does, the array stays allocated
  // with a count of 0, so the caller must run ReleaseHandles after a failure too.
  gSendFormHandles = static_cast<EFI_HII_HANDLE*>(PoolAllocZeroed(Count * sizeof(EFI_HII_HANDLE)));
  if (gSendFormHandles == nullptr) return EFI_OUT_OF_RESOURCES;
  gSendFormHandleCount = 0;
  for (UINTN I = 0; I < Count; I++) {
    // The export only probes for forms: the copy is freed at once and the handle is kept. Kept
    // handles close up, so for one handle without forms followed by one with forms, the second
    // lands in slot 0 and the count is 1.
    UINT8* Forms = FormsetExportForms(Handles[I], nullptr);
    if (Forms == nullptr) continue;
    PoolFree(Forms);
    gSendFormHandles[gSendFormHandleCount++] = Handles[I];
  }
  return gSendFormHandleCount != 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
}

VOID ReleaseHandles() {
  FreePoolAndClear(&gSendFormHandles);
  gSendFormHandleCount = 0;
  // This pointer is the caller's own, not a copy, so it must not stay in the global once SendForm
  // returns.
  gSendFormFormsetGuid = nullptr;
  gSendFormRunning = FALSE;
}

EFI_STATUS RunSession() {
  if (gCurrentValues == nullptr) {
    FreeNvramVariableCopy();
    LoadVariableCache(nullptr);
  }
  VersionBannerRefresh();
  if (gST->ConIn != nullptr) gST->ConIn->Reset(gST->ConIn, FALSE);
  // The session can clear this flag on its way out. Saving it keeps a setup request that was
  // pending before the call.
  UINT8 SavedEnterSetup = EnterSetupFlag;
  // With the timer closed and its pointer cleared here, SetupSessionEnter skips its own timer
  // step.
  if (gHotKeyTimer != nullptr) CloseEventAndClear(&gHotKeyTimer);
  gSendFormRunning = TRUE;
  EFI_STATUS Status = SetupSessionEnter();
  gSendFormRunning = FALSE;
  EnterSetupFlag = SavedEnterSetup;
  // The tables built for these handles alone do not outlive the call: the
  // next setup entry loads every formset again.
  SetupTablesRelease();
  return Status;
}

}  // namespace

EFI_STATUS EFIAPI SendForm(IN CONST EFI_FORM_BROWSER2_PROTOCOL* This, IN EFI_HII_HANDLE* Handle,
                           IN UINTN HandleCount, IN EFI_GUID* FormSetGuid, IN EFI_FORM_ID FormId,
                           IN CONST EFI_SCREEN_DESCRIPTOR* ScreenDimensions,
                           OUT EFI_BROWSER_ACTION_REQUEST* ActionRequest) {
  (VOID) This;
  (VOID) FormId;
  (VOID) ScreenDimensions;
  if (ActionRequest != nullptr) *ActionRequest = EFI_BROWSER_ACTION_REQUEST_NONE;
  EFI_TPL Caller = CurrentTpl();
  EFI_STATUS Status;
  // Tested before the handles, so a nested call without handles gets the refusal, not
  // EFI_INVALID_PARAMETER. It must also precede any use of the gSendForm globals, because
  // ReleaseHandles would otherwise free the list of the session that is still running.
  if (gInSetupSession) {
    ShowNestedRefusal();
    Status = EFI_UNSUPPORTED;
  } else if (Handle == nullptr || HandleCount == 0) {
    Status = EFI_INVALID_PARAMETER;
  } else {
    if (gConsoleControl == nullptr) {
      InitPostScreen();
      StartPostInput();
    }
    gSendFormFormsetGuid = FormSetGuid;
    Status = CollectHandles(Handle, HandleCount);
    if (!EFI_ERROR(Status)) Status = RunSession();
    ReleaseHandles();
  }
  // Reached on every path, including the refused and invalid calls.
  if (gPackageChangePending || gPackageChangeQueue.First != nullptr) PackageQueueClear();
  FreeNvramVariableCopy();
  // Whatever the session did to the TPL, the caller gets its own back.
  gBS->RaiseTPL(TPL_HIGH_LEVEL);
  // RestoreTPL may only lower the level, hence the raise before it. If the session ended at
  // TPL_APPLICATION and the caller came in at TPL_CALLBACK, a direct restore would be an illegal
  // step upwards.
  gBS->RestoreTPL(Caller);
  return Status;
}
