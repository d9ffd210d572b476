// The property tags the widget classes read themselves, after the base
// tags (gui/runtime/property_tags.h), with their value sizes. Lengths among
// them are stored unscaled and scaled by the widget when applied, except
// 333, 350 and 351, which the list builder scales.
#pragma once

#include "gui/runtime/control/property_tags.h"

enum : UINT32 {
  kPropLabelHAlign = 312,         // 1: the label's horizontal alignment (the base keeps it as the text flag)
  kPropLabelVAlign = 328,         // 1: the label's vertical alignment
  kPropLabelX = 333,              // 4: x of a button's label
  kPropLayoutMarginX = 342,       // 4: a row's layout margins and gaps (metrics, scaled by the row)
  kPropLayoutMarginY = 343,
  kPropLayoutGapX = 344,
  kPropLayoutGapY = 345,
  kPropListStart = 346,           // 4: a list's layout start
  kPropListSpacing = 347,         // 4: a list's spacing and scroll margin
  kPropFaceAutoSize = 349,        // 1: a button's face view auto-size
  kPropIconSize = 350,            // 4: a button's icon width and height (scaled by the list builder)
  kPropPartWidth = 351,           // 4: a button's width and part width (scaled by the list builder)
  kPropIconMode = 352,            // 1: 0 text, 1 icon left, 2 icon right, 3 icon above
  kPropNavigationMode = 353,      // 1: a page container's navigation mode
  kPropTickPeriod = 354,          // 1: a page container's tick in 100 ms units
  kPropActivateOnFocusList = 388, // 1: a horizontal list activates each child it focuses
  kPropActivateOnFocus = 392,     // 1: a button activates when it gains the focus
  kPropLabelBackground = 396,     // 4: a button's label background
  kPropFocusLabelBackground = 397,// 4: a button's focused label background
  kPropActivateUnfocusable = 399, // 1: a button activates without being focusable
  kPropStopAtEnds = 400,          // 1: a horizontal list does not wrap
  kPropHoverEvents = 401,         // 1: a button raises codes 28 and 29
  kPropMinimumHeight = 402,       // 2: a static text's minimum height
  kPropClipChildren = 405,        // any: a page container clips its children
  kPropLabelAutoHeight = 406,     // any: a button's label: auto-size off, auto-height on
  kPropFlowMode = 407,            // 4: a row's flow mode
};
