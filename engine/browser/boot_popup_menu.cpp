// The boot popup as a POST manager menu: see boot_popup_menu.h.
#include "engine/browser/boot_popup_menu.h"

#include "engine/boot/boot_devices.h"
#include "engine/browser/text_screen_layout.h"
#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/engine_language_list.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/core/stub_routines.h"
#include "engine/post/boot_flow_table.h"
#include "engine/post/boot_popup.h"
#include "engine/post/post_popup_records.h"
#include "engine/post/text_screen_buffer.h"

namespace {

// The name as a string of the engine's package in every engine language;
// before the platform's languages are loaded, in the engine's own language.
EFI_STRING_ID DeviceNameString(const CHAR16* Name) {
  // Both routines report failure as 0xFFFF. When the second fails too, the device gets the hidden
  // id: it loses its row, but its item stays in place.
  EFI_STRING_ID id = AddStringAllLanguages(EngineHiiHandle, Name);
  if (id == 0xFFFF) id = HiiStoreString(EngineHiiHandle, 0, nullptr, Name);
  return id == 0xFFFF ? kBootPopupHiddenItemId : id;
}

}  // namespace

UINTN ShowGraphicalBootPopup() {
  if (gBS == nullptr) return EFI_NOT_READY;
  POST_MANAGER_PROTOCOL* post = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(GuidPtr(gPostManagerProtocolGuid), nullptr, (VOID**)&post);
  if (EFI_ERROR(status)) return status;
  if (post == nullptr || post->PostMenu == nullptr) return EFI_NOT_FOUND;
  ClearScreen(7);
  TextScreenMetrics();
  // One item more than there are devices: three devices give four items, with Enter Setup at index
  // 3. Hidden devices keep their slot, so item i and gBootPopupEntries[i] share an index and the
  // menu's answer can be stored as gBootPopupSelection unchanged.
  const UINTN itemCount = (UINTN)gBootPopupCount + 1;
  POPUP_MENU_ITEM* items = static_cast<POPUP_MENU_ITEM*>(PoolAllocZeroed(sizeof(POPUP_MENU_ITEM) * itemCount));
  if (items == nullptr) return EFI_OUT_OF_RESOURCES;
  for (UINT32 i = 0; i < gBootPopupCount; ++i) {
    const CHAR16* name = gBootPopupEntries[i].Name;
    items[i].PromptId = IsBootDeviceDisabled(gBootPopupEntries[i].DeviceIndex, TRUE, FALSE) || name == nullptr
                            ? kBootPopupHiddenItemId
                            : DeviceNameString(name);
    items[i].Kind = POPUP_ITEM_NORMAL;
  }
  items[gBootPopupCount].PromptId = kBootPopupEnterSetupId;
  // Reset before the menu runs, so that Esc, a menu error or Enter Setup leaves the first entry
  // selected.
  gBootPopupSelection = 0;
  UINT16 selection = 0;
  status = post->PostMenu(EngineHiiHandle, kBootPopupMenuTitleId, kBootPopupMenuHelpId, items,
                          static_cast<UINT16>(itemCount), &selection);
  if (status == EFI_ABORTED) {
    CallHook(ENGINE_HOOK_BOOT_PREPARE, static_cast<ENGINE_HOOK_PLAIN>(&DoNothing));
  } else if (!EFI_ERROR(status) && selection < itemCount) {
    // Enter Setup is recognised by its prompt id and leaves gBootPopupSelection at 0.
    if (items[selection].PromptId == kBootPopupEnterSetupId) {
      EnterSetupFlag = 1;
    } else {
      gBootPopupSelection = selection;
    }
  }
  FreePoolAndClear(&items);
  // Each outcome of the menu ends here. The caller gets the status of storing the cleared boot
  // flow, so a failed menu is not reported as an error.
  BootFlowValue = 0;
  return WriteStoredBootFlow(BootFlowValue);
}
