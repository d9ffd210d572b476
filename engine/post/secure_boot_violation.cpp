// The "Secure Boot Violation" box: see secure_boot_violation.h.
#include "engine/post/secure_boot_violation.h"

#include "engine/core/driver_globals.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/post/graphics_screen.h"
#include "engine/post/power_on_screen.h"
#include "engine/post/text_screen_buffer.h"

namespace {

// Shows a one-button message box when a boot attempt ended in a security refusal. The two entry
// points filter the status, each with its own set of accepted codes, and share ShowViolationBox,
// which switches to text mode, clears the screen and calls the box through gPostManager. Only the
// image path changes PostState around the box.
constexpr EFI_STRING_ID kViolationTitle = 0x7E;
constexpr EFI_STRING_ID kViolationText = 0x7F;
constexpr UINT16 kOkButton = 0x38;
constexpr UINT32 kBoxType = 5;
constexpr UINT8 kCustomButtons = 4;
constexpr UINT64 kPostStateViolationBox = 5;

VOID ShowViolationBox() {
  SelectTextMode();
  ClearScreen(TEXT_SCREEN_DEFAULT_ATTRIBUTE);
  CHAR16* title = HiiFetchString(EngineHiiHandle, kViolationTitle, nullptr);
  CHAR16* text = HiiFetchString(EngineHiiHandle, kViolationText, nullptr);
  if (gPostManager.PostMessageBoxEx != nullptr) {
    UINT16 buttons[1] = {kOkButton};
    UINT8 chosen = 0;
    gPostManager.PostMessageBoxEx(title, text, nullptr, kBoxType, kCustomButtons, buttons, 1, nullptr, 0, &chosen,
                                  nullptr);
  }
  // Both strings stay allocated until the box has returned, and are freed even when there is no
  // box service.
  PoolFree(title);
  PoolFree(text);
}

}  // namespace

VOID ShowLegacyBootViolation(EFI_STATUS Status) {
  if (Status != EFI_SECURITY_VIOLATION) return;
  ShowViolationBox();
}

VOID ShowImageLoadViolation(EFI_STATUS Status) {
  if (Status != EFI_SECURITY_VIOLATION && Status != EFI_ACCESS_DENIED) return;
  // The caller's phase is saved and put back: 3 becomes 5 for the box and is 3 again on return.
  UINT64 kept = PostState;
  PostState = kPostStateViolationBox;
  ShowViolationBox();
  InvalidateBootLogoTable();
  PostState = kept;
}
