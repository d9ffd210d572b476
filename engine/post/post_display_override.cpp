// The lookup of the POST display override: see post_display_override.h.
#include "engine/post/post_display_override.h"

#include "engine/core/driver_globals.h"
#include "engine/core/engine_language_list.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/post_flow_state.h"
#include "engine/forms/pending_engine_links.h"
#include "engine/post/graphics_screen.h"
#include "engine/post/power_on_screen.h"

// Locates another driver's display protocol, hands it the addresses of engine variables as
// numbered items, then calls its Initialize. The pointer is cached after the first successful
// lookup, but the hand-over and Initialize run again on each later call.
POST_DISPLAY_OVERRIDE_PROTOCOL* gPostDisplayOverride = nullptr;

// Item 7: a value of the engine that stays 0.
static UINT64 gOverrideReservedValue = 0;

EFI_STATUS LocatePostDisplayOverride() {
  if (gPostDisplayOverride == nullptr) {
    VOID* found = nullptr;
    EFI_STATUS status = gBS->LocateProtocol(GuidPtr(gPostDisplayOverrideProtocolGuid), nullptr, &found);
    // The global stays null on failure, so the next call searches again. A successful status with
    // a null interface becomes EFI_NOT_FOUND.
    if (EFI_ERROR(status) || found == nullptr) {
      gPostDisplayOverride = nullptr;
      return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
    }
    gPostDisplayOverride = (POST_DISPLAY_OVERRIDE_PROTOCOL*)found;
  }
  POST_DISPLAY_OVERRIDE_PROTOCOL* o = gPostDisplayOverride;
  // The pointer stays cached here, and Initialize is not called either.
  if (o->SetData == nullptr) return EFI_UNSUPPORTED;
  o->SetData(0, 1, &EngineHiiHandle, nullptr);
  o->SetData(3, 1, &EngineLanguageList, &EngineLanguageCount);
  o->SetData(4, 1, &gGraphicsOutput, nullptr);
  o->SetData(5, 1, nullptr, &PostState);
  o->SetData(6, 1, nullptr, &gLogoScreenShown);
  o->SetData(7, 1, nullptr, &gOverrideReservedValue);
  o->SetData(8, 1, nullptr, &gNextFreeBootOptionNumber);
  o->SetData(9, 1, nullptr, &gNextFreeDriverOptionNumber);
  o->SetData(12, 1, nullptr, &gBootLogoTable);
  // Only this last item's status is returned; Initialize runs whatever it is.
  EFI_STATUS status = o->SetData(13, 1, nullptr, &gBootLogoTableKey);
  if (o->Initialize != nullptr) o->Initialize(gImageHandle, gST);
  return status;
}
