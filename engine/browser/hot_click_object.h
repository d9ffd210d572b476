// The pointer regions of the text-mode application: the main area, the
// help and the navigation help of the 100-column screen, then those of the
// 80-column screen, each a rectangle in text cells with its handler.
#pragma once

#include "engine/browser/object_model.h"

struct HOT_CLICK_OBJECT {
  ROOT_OBJECT Root;
  UINT32 Left;
  UINT32 Top;
  UINT32 Right;
  UINT32 Bottom;
  UINT64 Flag;
};

struct CLICK_REGION_ROW {
  UINT32 Left;
  UINT32 Top;
  UINT32 Right;
  UINT32 Bottom;
  OBJECT_CALLBACK Handler;  // null: the region does nothing
  UINT64 Flag;
};
static_assert(sizeof(CLICK_REGION_ROW) == 32, "a click-region row is 32 bytes");

// Six rows and the zero row that ends them.
constexpr UINTN kClickRegionRows = 7;
constexpr UINTN kClickRegionsPerScreen = 3;
extern const CLICK_REGION_ROW gClickRegionTable[kClickRegionRows];
extern const OBJECT_METHODS gHotClickMethods;

EFI_STATUS HotClickCreate(HOT_CLICK_OBJECT** Click);
EFI_STATUS HotClickInitialize(HOT_CLICK_OBJECT* Click, const CLICK_REGION_ROW* Row);

// A click of kind 1 in the main area asks "Quit without saving?".
EFI_STATUS MainAreaClickHandler(VOID* Application, VOID* Click, VOID* Context);
// A click in the navigation help runs the action of its row: 4 help,
// 5 previous values, 6 optimized defaults (these three not on page 0),
// 7 save and exit, 8 the escape of the current page.
EFI_STATUS NavHelpClickHandler(VOID* Application, VOID* Click, VOID* Context);
