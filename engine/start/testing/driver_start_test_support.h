// Test support for driver start-up: the driver's globals outlive one test
// (its platform and pool do not), so every test that starts the driver puts
// them back to a fresh load's first, forgetting what pointed into the old
// platform's pool.
#pragma once

#include "engine/core/driver_globals.h"
#include "engine/core/driver_start.h"
#include "engine/core/engine_language_list.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/post_flow_state.h"
#include "engine/core/post_manager_protocol.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/testing/setup_session_reset.h"
#include "engine/forms/variable_cache.h"
#include "engine/post/hdd_security.h"
#include "engine/post/post_message_area.h"
#include "engine/post/power_on_screen.h"
#include "engine/post/text_screen_buffer.h"

inline void ResetDriverStartGlobals() {
  for (CONSOLE_NOTIFY_RECORD& r : gConsoleNotifyRecords) {
    r.Handle = nullptr;
    r.Event = nullptr;
    r.Registration = nullptr;
    r.Interface = nullptr;
  }
  gConsoleArrivalMask = 0;
  // The language list an earlier start built lives in a pool that is gone.
  EngineLanguageList = nullptr;
  EngineLanguageCount = 0;
  HddForgetState();
  gPostInputStarted = 0;
  gConsoleControl = nullptr;
  gGraphicsOutput = nullptr;
  gHotKeyTimer = gPostTimer = nullptr;
  gLogoScreenShown = 0;
  gPendingScreen = gShownScreen = nullptr;
  ResetMessageArea();
  gPostManagerHandle = nullptr;
  EngineHiiHandle = nullptr;
  PostState = 0;
  gPostScreenState = nullptr;
  gSetupDatabase = SETUP_DATABASE{};
  gSetupPageBlob = nullptr;
  gSetupPageTable = nullptr;
  gSetupControlBlob = nullptr;
  gSetupVariableTable = nullptr;
  gFormsetClassList = nullptr;
  gFirstFormsetClassRecord = nullptr;
  gCurrentValues = gMfgDefaultValues = gStdDefaultValues = gNvramValues = nullptr;
  gCurrentValueCount = gMfgDefaultValueCount = gStdDefaultValueCount = gNvramValueCount = 0;
  ForgetSetupSessionState();
}

// At the end of a test's start, while its platform still exists: frees the
// setup database and the value caches the driver keeps for its life, then
// forgets every global that points into the platform's pool.
inline void ReleaseDriverStartGlobals() {
  SetupDataFree();
  FreeVariableCaches();
  ResetDriverStartGlobals();
}
