// The Advanced-mode page until the Advanced-mode frame exists: one static
// page built from a row table through the node tree, a style table and the
// widget factory, with the title "VELK UEFI Utility BIOS - Advanced Mode",
// one button per top-level engine page (the page's title, in page order)
// and an Exit button that ends the session's main loop. It stands in for
// the Advanced frame (it is gAdvancedMainPage, so the hot keys of Advanced
// mode act on it); ESC asks "Exit Without Saving" as the frame does on a
// top-level tab; forms that drivers add or remove while it is shown give
// it a new list of buttons. It is replaced by the Advanced-mode entry and
// its frame.
#pragma once

#include "setup/setup_node.h"

// At most this many page buttons; further pages are left out.
constexpr UINTN kPlaceholderPageButtons = 12;

// The design-screen (1024 x 768) rectangle of the Exit button.
constexpr INT32 kPlaceholderExitX = 40;
constexpr INT32 kPlaceholderExitY = 690;
constexpr INT32 kPlaceholderExitWidth = 200;
constexpr INT32 kPlaceholderExitHeight = 44;

// The entry's first steps (the enter-setup flag cleared, the setup-entry
// signal, the formsets parsed when nothing is, always for SendForm, and the
// drivers' form-open callbacks), then builds the page, makes it the current
// page and shows it with the first button focused.
VOID RunAdvancedPlaceholderPage();

// The page's tree, or null while none is built.
SETUP_NODE* AdvancedPlaceholderPage();
// The number of page buttons of the page built last.
UINTN AdvancedPlaceholderPageButtons();

// Stops following the forms and releases the page's tree (its widgets go
// with the root views).
VOID ReleaseAdvancedPlaceholderPage();
