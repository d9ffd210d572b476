// The property tags that CControl::SetProperties applies (the base tags),
// with their value sizes and the axis by which the list builder scales the
// lengths among them. Widget classes read their own tags from the same list.
#pragma once

#include "uefi/uefi_base.h"

enum : UINT32 {
  kPropX = 301,                    // 4, scaled horizontally: view SetX
  kPropY = 302,                    // 4, vertical: view SetY
  kPropWidth = 303,                // 4, horizontal: view SetWidth
  kPropHeight = 304,               // 4, vertical: view SetHeight
  kPropTextColour = 305,           // 4: TextColour and the view's foreground
  kPropBackgroundColour = 306,     // 4: BackgroundColour and the view's background
  kPropText = 308,                 // any size: TextData
  kPropFontGuid = 309,             // 16: FontGuid
  kPropFontSize = 310,             // 4, vertical: FontSize
  kPropTextFlag = 312,             // 1: the text flag
  kPropNormalImage = 313,          // 16: NormalImageData, shown
  kPropColourFirst = 314,          // 314-317, 4 each: the four colours
  kPropColourLast = 317,
  kPropAlignMarginX = 322,         // 4, horizontal: margins of both views, content view x
  kPropAlignMarginY = 323,         // 4, vertical: margins of both views, content view y
  kPropPressedImage = 324,         // 16: PressedImageData, shown
  kPropFocusImage = 326,           // 16: FocusImageData, shown
  kPropExtraImage = 327,           // 16: ExtraImageData, shown
  kPropAlpha = 329,                // 1: view SetAlpha
  kPropAutoHeight = 330,           // 1: view SetAutoHeight
  kPropAutoWidth = 331,            // 1: view SetAutoWidth
  kPropAutoSize = 332,             // 1: view SetAutoSize
  kPropWidgetLength1 = 333,        // 4, horizontal: the widget classes' own
  kPropWidgetLength2 = 334,        // 4, horizontal: the widget classes' own
  kPropFocusable = 335,            // 1: view SetFocusable
  kPropValue336 = 336,             // 336-339, 4 each: the four values (field order 336, 339, 337, 338)
  kPropValue337 = 337,
  kPropValue338 = 338,
  kPropValue339 = 339,
  kPropMetricFirst = 340,          // 340-347, 4 each: the eight metrics
  kPropMetricLast = 347,
  kPropActiveMarkGroup = 366,      // 1: view SetActiveMarkGroup
  kPropImageGuid0 = 367,           // 16: GUID of image record 0 (368: 1, 370: 3, 371: 4)
  kPropImageGuid1 = 368,
  kPropImageGuid3 = 370,
  kPropImageGuid4 = 371,
  kPropImageId0 = 372,             // 2: id of image record 0 (373: 1, 375: 3, 376: 4)
  kPropImageId1 = 373,
  kPropImageId3 = 375,
  kPropImageId4 = 376,
  kPropIconGuidFirst = 377,        // 377-381, 16 each: GUIDs of image records 5-9
  kPropIconGuidLast = 381,
  kPropIconIdFirst = 382,          // 382-386, 2 each: ids of image records 5-9
  kPropIconIdLast = 386,
  kPropBoxFill = 393,              // 1: view SetBoxFill
  kPropBoxFrame = 394,             // 1: view SetBoxFrame
  kPropBoxGlow = 395,              // 1: view SetBoxGlow
  kPropPassKeysToNext = 409,       // 1: view SetPassKeysToNext
  kPropStateFrameFirst = 1000,     // 1000-1004, 4 each: frame colours by state
  kPropStateFrameLast = 1004,
  kPropStateFillFirst = 1005,      // 1005-1009, 4 each: fill colours by state
  kPropStateFillLast = 1009,
  kPropExtraValue = 1024,          // 4: the extra value
};

// How the list builder scales a tag's 4-byte value to the screen.
enum class PropertyScale : UINT8 {
  None,
  HorizontalSigned,    // x GuiScaleX, read as INT32
  VerticalSigned,      // x GuiScaleY, read as INT32
  HorizontalUnsigned,  // x GuiScaleX, read as UINT32
  VerticalUnsigned,    // x GuiScaleY, read as UINT32
};

// The scaling of a base tag (None for every tag that is not a length).
PropertyScale PropertyTagScale(UINT32 Tag);
