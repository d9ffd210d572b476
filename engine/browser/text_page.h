// The page objects of the text-mode application: one per page record, with
// the six frames of the current layout table; the page draws its frames
// with the help of the current control, passes actions to them, and goes
// back on Escape.
#pragma once

#include "engine/browser/text_frame.h"
#include "engine/forms/page_record.h"

struct ACTION_READER;

struct PAGE_OBJECT {
  ROOT_OBJECT Root;
  UINT8 Header[40];  // the first 40 bytes of the page record
  UINT32 FrameCount;
  FRAME_OBJECT** Frames;  // in layout order
  UINT16 TitleId;
  UINT16 SubtitleId;
  UINT16 PageId;
};

extern const OBJECT_METHODS gPageMethods;

EFI_STATUS PageCreate(PAGE_OBJECT** Page);
EFI_STATUS PageDestroy(PAGE_OBJECT* Page, BOOLEAN FreeIt);
EFI_STATUS PageInitialize(PAGE_OBJECT* Page, const PAGE_RECORD* Record);
EFI_STATUS PageDraw(PAGE_OBJECT* Page);
EFI_STATUS PageHandleAction(PAGE_OBJECT* Page, ACTION_READER* Reader);

// The page's frame of FrameId, or null.
FRAME_OBJECT* PageFrame(const PAGE_OBJECT* Page, UINT32 FrameId);
// The Escape of the page: back in the navigation history, or to the page
// it was opened from. EFI_UNSUPPORTED on a top-level page with nothing to
// go back to (the application asks whether to leave).
EFI_STATUS PageEscape(PAGE_OBJECT* Page);
// Makes the control of the page's Position-th control record current in
// the main frame.
VOID PageFocusControlAt(PAGE_OBJECT* Page, UINTN Position);
