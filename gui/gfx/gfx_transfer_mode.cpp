// Transfer modes as Cairo operators.
#include "gui/gfx/gfx_transfer_mode.h"

#include <cairo/cairo.h>

// Maps a transfer mode to the Cairo operator at the same index of a table, after the range check
// that the lookup depends on. A value outside the enum gives the over operator, and a separate
// query tells whether drawing may be confined to the shape.
int GfxCairoOperator(GfxTransferMode Mode) {
  static const cairo_operator_t kOperators[] = {
      CAIRO_OPERATOR_CLEAR,       CAIRO_OPERATOR_SOURCE,      CAIRO_OPERATOR_DEST,
      CAIRO_OPERATOR_OVER,        CAIRO_OPERATOR_DEST_OVER,   CAIRO_OPERATOR_IN,
      CAIRO_OPERATOR_DEST_IN,     CAIRO_OPERATOR_OUT,         CAIRO_OPERATOR_DEST_OUT,
      CAIRO_OPERATOR_ATOP,        CAIRO_OPERATOR_DEST_ATOP,   CAIRO_OPERATOR_XOR,
      CAIRO_OPERATOR_ADD,         CAIRO_OPERATOR_MULTIPLY,    CAIRO_OPERATOR_SCREEN,
      CAIRO_OPERATOR_OVERLAY,     CAIRO_OPERATOR_DARKEN,      CAIRO_OPERATOR_LIGHTEN,
      CAIRO_OPERATOR_COLOR_DODGE, CAIRO_OPERATOR_COLOR_BURN,  CAIRO_OPERATOR_HARD_LIGHT,
      CAIRO_OPERATOR_SOFT_LIGHT,  CAIRO_OPERATOR_DIFFERENCE,  CAIRO_OPERATOR_EXCLUSION,
      CAIRO_OPERATOR_HSL_HUE,     CAIRO_OPERATOR_HSL_SATURATION, CAIRO_OPERATOR_HSL_COLOR,
      CAIRO_OPERATOR_HSL_LUMINOSITY};
  // Catches a missing entry but not a swapped one: a new mode needs its operator at the same
  // position.
  static_assert(sizeof(kOperators) / sizeof(kOperators[0]) == static_cast<UINTN>(GfxTransferMode::Count),
                "one operator per mode");
  return GfxModeIsValid(Mode) ? kOperators[static_cast<UINTN>(Mode)] : CAIRO_OPERATOR_OVER;
}

BOOLEAN GfxModeIsBounded(GfxTransferMode Mode) {
  // With S = 0 and Sa = 0 these four give 0 (SrcIn: S x Da = 0), so they erase D outside the shape
  // too.
  return Mode != GfxTransferMode::SrcIn && Mode != GfxTransferMode::DstIn && Mode != GfxTransferMode::SrcOut &&
         Mode != GfxTransferMode::DstATop;
}

BOOLEAN GfxModeIsValid(GfxTransferMode Mode) {
  return static_cast<UINTN>(Mode) < static_cast<UINTN>(GfxTransferMode::Count);
}
