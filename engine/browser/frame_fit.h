// The frame record of the engine's text-mode pages as the screen routines
// see it, and the fitting of a frame's visible window of controls.
#pragma once

#include "engine/browser/control_base.h"
#include "engine/browser/text_screen_layout.h"

struct FRAME_OBJECT {
  ROOT_OBJECT Root;
  FRAME_LAYOUT_ENTRY Layout;  // the copy of its layout entry
  UINT32 ControlCount;
  UINT32 CurrentControl;
  CONTROL_OBJECT** Controls;  // in the order they were added
  UINT32 FirstVisible;
  UINT32 LastVisible;
  UINT16 PageId;
  CHAR16* BlankLine;  // owned: Width blanks
  UINT8 TextOpcode[8];  // the SUBTITLE opcode of a frame's own text control
};

// The index of no current control.
constexpr UINT32 kNoCurrentControl = 0xFFFFFFFF;

// Which end of the window FrameFitControls computes from the other.
enum class FRAME_FIT_END { Last, First };

// Walks forward from the first visible control (End Last) or backward from
// the last (End First) and returns the index where the window ends: a
// control whose condition class is neither 0 nor 3 is hidden and takes no
// rows; a shown one counts while the rows taken stay below the frame's
// height. The walk stops at the first control that does not fit, at the
// end of the array or at index 0. The frame's own index is not changed.
UINT32 FrameFitControls(const FRAME_OBJECT* Frame, FRAME_FIT_END End);
