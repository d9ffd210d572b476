// The handler interfaces' destructors: each clears the application entries
// that name the dying object.
#include "gui/runtime/app/gui_application_handlers.h"

#include "gui/runtime/app/gui_application.h"

CKeyHandler::~CKeyHandler() {
  if (CGuiApplication* App = PeekGuiApplication()) App->ForgetKeyHandler(this);
}

CPointerHandler::~CPointerHandler() {
  if (CGuiApplication* App = PeekGuiApplication()) App->ForgetPointerHandler(this);
}

CPeriodicHandler::~CPeriodicHandler() {
  if (CGuiApplication* App = PeekGuiApplication()) App->ForgetPeriodic(this);
}

CEventListener::~CEventListener() {
  if (CGuiApplication* App = PeekGuiApplication()) App->ForgetListener(this);
}
