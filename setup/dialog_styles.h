// The style entries the dialogs' pages share at 1024 x 768: an element's
// box, the backdrop a dialog opens over (its page over the whole screen, the
// screen dimmed, and the band the dialog sits on) and a dialog button's face.
#pragma once

#include "setup/style_table.h"

// The four entries of an element's box: its place and size.
#define SETUP_STYLE_BOX(E, X, Y, W, H) \
  StyleNumber(E, kPropX, X), StyleNumber(E, kPropY, Y), StyleNumber(E, kPropWidth, W), StyleNumber(E, kPropHeight, H)

// The backdrop's three runs: Page over the whole screen, Dim darkening it,
// and Band, BandHeight high from y 229, in the dialogs' colour.
#define SETUP_DIALOG_BACKDROP(Page, Dim, Band, BandHeight)                                          \
  SETUP_STYLE_BOX(Page, 0, 0, 1024, 768), StyleRunEnd(Page), SETUP_STYLE_BOX(Dim, 0, 0, 1024, 768), \
      StyleNumber(Dim, kPropBackgroundColour, 0x46000000), StyleRunEnd(Dim),                        \
      SETUP_STYLE_BOX(Band, 0, 229, 1024, BandHeight),                                               \
      StyleNumber(Band, kPropBackgroundColour, 0xFF2B2C2D), StyleRunEnd(Band)

// A button of 130 x 35 at X, Y: white 14-point text on the buttons' face.
// The caller adds what else the button has and ends its run.
#define SETUP_DIALOG_BUTTON_FACE(E, X, Y)                                                              \
  SETUP_STYLE_BOX(E, X, Y, 130, 35), StyleNumber(E, kPropFontSize, 14), StyleNumber(E, kPropTextColour, \
                                                                                     0xFFFFFFFF),        \
      StyleNumber(E, kPropBackgroundColour, 0xFF3C3D3E)
