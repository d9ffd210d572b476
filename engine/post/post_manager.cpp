// The engine's POST_MANAGER_PROTOCOL instance. The state methods work; the
// message, popup and progress methods answer EFI_UNSUPPORTED until the POST
// screen and popups exist (their calls are counted with the placeholders).
#include "engine/post/post_manager_protocol.h"

#include "engine/post/post_flow_state.h"
#include "engine/post/post_placeholders.h"
#include "engine/post/text_screen_buffer.h"

UINT8 gPostTextAttribute = 0x07;

static EFI_STATUS EFIAPI ShowPostMessage(CHAR16*) { return ++gPostPlaceholderRuns.PostPopups, EFI_UNSUPPORTED; }
static EFI_STATUS EFIAPI ShowPostMessageAtCursor(CHAR16*, UINTN) {
  return ++gPostPlaceholderRuns.PostPopups, EFI_UNSUPPORTED;
}
static EFI_STATUS EFIAPI DrawPostGraphicsText(CHAR16*, UINTN, UINTN, UINTN, UINT32, UINT32) {
  return ++gPostPlaceholderRuns.PostPopups, EFI_UNSUPPORTED;
}
static EFI_STATUS EFIAPI PostMessageBox(CHAR16*, CHAR16*, UINT8, UINT8*) {
  return ++gPostPlaceholderRuns.PostPopups, EFI_UNSUPPORTED;
}
static EFI_STATUS EFIAPI SwitchToPostTextScreen() { return ++gPostPlaceholderRuns.PostPopups, EFI_UNSUPPORTED; }
static EFI_STATUS EFIAPI SetPostCursor(UINTN, UINTN) { return ++gPostPlaceholderRuns.PostPopups, EFI_UNSUPPORTED; }
static EFI_STATUS EFIAPI GetPostCursor(UINTN*, UINTN*) { return ++gPostPlaceholderRuns.PostPopups, EFI_UNSUPPORTED; }
static EFI_STATUS EFIAPI ProgressBarStart(UINTN, UINTN, UINTN, UINTN, UINTN) {
  return ++gPostPlaceholderRuns.PostPopups, EFI_UNSUPPORTED;
}
static EFI_STATUS EFIAPI ProgressBarAdvance() { return ++gPostPlaceholderRuns.PostPopups, EFI_UNSUPPORTED; }
static UINT64 EFIAPI GetPostState() { return PostState; }
static EFI_STATUS EFIAPI PostInfoBox(CHAR16*, CHAR16*, UINTN, EFI_EVENT*) {
  return ++gPostPlaceholderRuns.PostPopups, EFI_UNSUPPORTED;
}
static EFI_STATUS EFIAPI SetPostTextAttribute(UINT8 Attribute) {
  gPostTextAttribute = Attribute;
  return EFI_SUCCESS;
}
static EFI_STATUS EFIAPI PostMenu(EFI_HII_HANDLE, EFI_STRING_ID, EFI_STRING_ID, VOID*, UINT16, UINT16*) {
  return ++gPostPlaceholderRuns.PostPopups, EFI_UNSUPPORTED;
}
static EFI_STATUS EFIAPI PostMessageBoxEx(CHAR16*, CHAR16*, CHAR16*, UINT8, UINT8, UINT16*, UINT16, VOID*, UINT16,
                                          UINT8*, UINT16*) {
  return ++gPostPlaceholderRuns.PostPopups, EFI_UNSUPPORTED;
}
static EFI_STATUS EFIAPI PostProgressBox(UINT8, CHAR16*, CHAR16*, CHAR16*, UINTN, VOID**, VOID*) {
  return ++gPostPlaceholderRuns.PostPopups, EFI_UNSUPPORTED;
}
static EFI_STATUS EFIAPI GetPostTextAttribute(UINT8* Attribute) {
  if (Attribute == nullptr) return EFI_INVALID_PARAMETER;
  *Attribute = gPostTextAttribute;
  return EFI_SUCCESS;
}
static EFI_STATUS EFIAPI PostEntryForm(EFI_HII_HANDLE, EFI_STRING_ID, VOID*, UINT16, VOID*) {
  return ++gPostPlaceholderRuns.PostPopups, EFI_UNSUPPORTED;
}

POST_MANAGER_PROTOCOL gPostManager = {
    RunPostAndBoot,   ShowPostMessage,   ShowPostMessageAtCursor, DrawPostGraphicsText, PostMessageBox,
    SwitchToPostTextScreen, SetPostCursor, GetPostCursor,   ProgressBarStart,     ProgressBarAdvance,
    GetPostState,     PostInfoBox,       SetPostTextAttribute,    PostMenu,             PostMessageBoxEx,
    PostProgressBox,  GetPostTextAttribute, PostEntryForm,     31,                   100,
};
