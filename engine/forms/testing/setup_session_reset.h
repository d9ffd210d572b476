// Forgets the state that setup sessions, driver callbacks and forms-package
// changes leave in the engine's globals, as a fresh start of the driver has
// it. What an earlier test's platform owned is forgotten, not freed.
#pragma once

#include "engine/forms/callback_context.h"
#include "engine/forms/current_legacy_group.h"
#include "engine/forms/form_browser_actions.h"
#include "engine/forms/formset_dynamic.h"
#include "engine/forms/message_template.h"
#include "engine/forms/package_change_queue.h"
#include "engine/forms/setup_tables.h"

inline void ForgetSetupSessionState() {
  gPackageChangeQueue = {};
  gPackageChangePending = FALSE;
  gDynamicPendingHandle = nullptr;
  gSetupDynamicUpdate = FALSE;
  CallbackContextReset();
  gGuiCurrentPageId = 0;
  gSetupLeaveRequested = FALSE;
  gGuiCurrentPageGone = FALSE;
  gCurrentLegacyGroup = nullptr;
  gExitActionMessageBox = &ExitConfirmNotShown;
  gVisitedPages = nullptr;
  gVisitedPageCount = 0;
  gVisitedPageRoom = 0;
}
