// The engine's text-mode application object: the system never creates it
// (setup pages are drawn by the graphical setup), so it stays null; the
// popups consult it only to decide whose action reader they use.
#pragma once

#include "uefi/uefi_base.h"

extern VOID* gEngineApplication;
