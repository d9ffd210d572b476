// The frame objects of a text-mode page: one per entry of the layout table
// (title, menu bar, main, help, navigation help, status line), each with
// its controls, the current one and the visible window. The main frame
// holds the page's question controls and moves the focus among them; the
// other frames hold one text control (the menu bar the main menu).
#pragma once

#include "engine/browser/frame_fit.h"
#include "engine/forms/page_record.h"
#include "uefi/hii/hii_types.h"

struct ACTION_READER;

struct FRAME_METHODS {
  OBJECT_METHODS Object;
  EFI_STATUS (*AddControl)(FRAME_OBJECT* Frame, const CONTROL_RECORD* Record);
};

extern const FRAME_METHODS gFrameMethods;

// Frame ids.
constexpr UINT32 kFrameMain = 0;
constexpr UINT32 kFrameTitle = 1;
constexpr UINT32 kFrameHelp = 2;
constexpr UINT32 kFrameNavigationHelp = 3;
constexpr UINT32 kFrameMenuBar = 4;
constexpr UINT32 kFrameStatus = 5;

EFI_STATUS FrameCreate(FRAME_OBJECT** Frame);
// Releases the controls (and the record when FreeIt).
EFI_STATUS FrameDestroy(FRAME_OBJECT* Frame, BOOLEAN FreeIt);
// Copies the layout entry (a FRAME_LAYOUT_ENTRY) and builds the blank line.
EFI_STATUS FrameInitialize(FRAME_OBJECT* Frame, const FRAME_LAYOUT_ENTRY* Layout);
EFI_STATUS FrameDraw(FRAME_OBJECT* Frame);
// Offers the pending action of Reader to the current control, then moves
// the focus or the window for the navigation codes; timer actions go to
// every control.
EFI_STATUS FrameHandleAction(FRAME_OBJECT* Frame, ACTION_READER* Reader);
// Adds the control of Record's type (EFI_UNSUPPORTED for a type the
// registry lacks: nothing is added).
EFI_STATUS FrameAddControl(FRAME_OBJECT* Frame, const CONTROL_RECORD* Record);
// Fills the frame by its id for the page of Record.
// @retval EFI_INVALID_PARAMETER  A frame id outside the table.
EFI_STATUS FrameFill(FRAME_OBJECT* Frame, const PAGE_RECORD* Record);
// Adds a label over a static opcode of the engine's own strings; the first
// label that takes the focus becomes current (*Found remembers it); *Index
// grows by one.
EFI_STATUS FrameAddLabel(FRAME_OBJECT* Frame, const UINT8* Opcode, UINTN* Index, BOOLEAN* Found);
// The current control, or null.
CONTROL_OBJECT* FrameCurrentControl(const FRAME_OBJECT* Frame);
// Makes control Index current (focused) and scrolls it into view; FALSE
// when it does not take the focus.
BOOLEAN FrameFocusControl(FRAME_OBJECT* Frame, UINT32 Index);
// Makes the first control that takes the focus current and the first
// visible one.
VOID FrameFocusFirst(FRAME_OBJECT* Frame);
// Sets the text of a frame's own text control: string Id of HiiHandle.
VOID FrameSetText(FRAME_OBJECT* Frame, UINT64 HiiHandle, EFI_STRING_ID Id);
