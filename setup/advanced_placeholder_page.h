// The Advanced-mode page until the Advanced-mode frame exists: one static
// page built from a row table through the node tree, a style table and the
// widget factory, with the title "VELK UEFI Utility BIOS - Advanced Mode",
// one button per top-level engine page (the page's title) and an Exit
// button that ends the session's main loop. It is replaced by the
// Advanced-mode entry and its frame.
#pragma once

#include "setup/setup_node.h"

// At most this many page buttons; further pages are left out.
constexpr UINTN kPlaceholderPageButtons = 12;

// The design-screen (1024 x 768) rectangle of the Exit button.
constexpr INT32 kPlaceholderExitX = 40;
constexpr INT32 kPlaceholderExitY = 690;
constexpr INT32 kPlaceholderExitWidth = 200;
constexpr INT32 kPlaceholderExitHeight = 44;

// Builds the page (the engine's formsets parsed first when nothing is),
// makes it the current page and shows it with the first button focused.
VOID RunAdvancedPlaceholderPage();

// The page's tree, or null while none is built.
SETUP_NODE* AdvancedPlaceholderPage();
// The number of page buttons of the page built last.
UINTN AdvancedPlaceholderPageButtons();

// Releases the page's tree (its widgets go with the root views).
VOID ReleaseAdvancedPlaceholderPage();
