// The engine's text-mode application object (never created).
#include "engine/browser/engine_application.h"

VOID* gEngineApplication = nullptr;
