// The frame objects of the text-mode pages.
#include "engine/browser/text_frame.h"

#include "engine/browser/action_reader.h"
#include "engine/browser/control_registry.h"
#include "engine/browser/engine_application.h"
#include "engine/browser/hot_key_object.h"
#include "engine/browser/main_menu_control.h"
#include "engine/browser/message_body.h"
#include "engine/browser/popup_base.h"
#include "engine/browser/subtitle_control.h"
#include "engine/core/engine_hooks.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/question_conditions.h"
#include "engine/forms/setup_pages.h"

namespace {

// Keeps the controls of one page area in a growing array, with a visible window from FirstVisible
// to LastVisible and the index of the current control. A frame is created, initialized with its
// layout and then filled, in that order, because filling reads the layout to choose and size the
// controls. Keys go to the current control first, and those it refuses move the focus or the
// window; timer actions reach every control. Drawing walks the window and gives the controls their
// final rows, so positions set earlier are provisional.
constexpr EFI_STRING_ID kStringVersionBanner = 4;
constexpr CHAR16 kScrollUp = 0x25B2, kScrollDown = 0x25BC, kScrollThumb = 0x2588, kScrollTrack = 0x2591;
constexpr UINT64 kEngineHandle = ~(UINT64)0;

// The slots adapt the typed functions to the root object's method signatures. Their casts rely on
// the root object lying at the start of FRAME_OBJECT.
EFI_STATUS FrameInitializeSlot(ROOT_OBJECT* Object, VOID* Data) {
  return FrameInitialize((FRAME_OBJECT*)Object, (const FRAME_LAYOUT_ENTRY*)Data);
}
EFI_STATUS FrameDestroySlot(ROOT_OBJECT* Object, BOOLEAN FreeIt) { return FrameDestroy((FRAME_OBJECT*)Object, FreeIt); }
EFI_STATUS FrameDrawSlot(ROOT_OBJECT* Object) { return FrameDraw((FRAME_OBJECT*)Object); }
EFI_STATUS FrameActionSlot(ROOT_OBJECT* Object, VOID* Action) {
  return FrameHandleAction((FRAME_OBJECT*)Object, (ACTION_READER*)Action);
}
EFI_STATUS FrameCreateSlot(ROOT_OBJECT** Object) { return FrameCreate((FRAME_OBJECT**)Object); }
EFI_STATUS CreateRootOf(VOID** Object) { return RootObjectCreate((ROOT_OBJECT**)Object); }

// A grayed control counts as shown, so it keeps its row on the screen; whether it takes the focus
// is left to its SetFocus.
BOOLEAN Shown(CONTROL_OBJECT* Control) {
  UINT8 condition = ControlEvalConditions(&Control->ControlData);
  return condition == kConditionShown || condition == kConditionGrayedOut;
}

UINT16 RowsOf(FRAME_OBJECT* Frame, CONTROL_OBJECT* Control) {
  UINT16 rows = 1;
  // A failed or zero height becomes one row, so the drawing position still advances and two
  // controls cannot share a row.
  if (EFI_ERROR(Control->Methods->GetControlHeight(Control, &Frame->Layout, &rows)) || rows == 0) rows = 1;
  return rows;
}

// Keeps FirstVisible and works out how far down the window reaches; RefitFromLast keeps
// LastVisible and works out the top. Set the fixed end before calling either.
VOID RefitFromFirst(FRAME_OBJECT* Frame) { Frame->LastVisible = FrameFitControls(Frame, FRAME_FIT_END::Last); }
VOID RefitFromLast(FRAME_OBJECT* Frame) { Frame->FirstVisible = FrameFitControls(Frame, FRAME_FIT_END::First); }

VOID ScrollTo(FRAME_OBJECT* Frame, UINT32 Index) {
  if (Index < Frame->FirstVisible) {
    Frame->FirstVisible = Index;
    RefitFromFirst(Frame);
  } else if (Index > Frame->LastVisible) {
    Frame->LastVisible = Index;
    // The first fit finds the new top with Index as the last control, and the second recomputes
    // the bottom from that top so both ends agree. With 19 one-row controls visible, going from
    // window 0-18 to index 19 gives 1-19.
    RefitFromLast(Frame);
    RefitFromFirst(Frame);
  }
}

// Moves the focus one control up or down; FALSE when none takes it.
BOOLEAN MoveFocus(FRAME_OBJECT* Frame, BOOLEAN Down) {
  UINT32 count = Frame->ControlCount;
  UINT32 from = Frame->CurrentControl;
  for (UINT32 step = 1; step <= count; ++step) {
    // Signed 64-bit arithmetic lets a step above index 0 become -1 and end the search instead of
    // wrapping. With no current control and a count of 5, moving down starts at 0 and moving up at
    // 4.
    INT64 at = from == kNoCurrentControl ? (Down ? (INT64)step - 1 : (INT64)count - step)
                                         : (Down ? (INT64)from + step : (INT64)from - step);
    if (at < 0 || at >= (INT64)count) return FALSE;
    // A control that is hidden or refuses the focus makes this fail, so the search passes over it
    // to the next one.
    if (FrameFocusControl(Frame, (UINT32)at)) return TRUE;
  }
  return FALSE;
}

// The first control from Index on (or back) of the window that takes the
// focus becomes current; none when none does.
VOID FocusInWindow(FRAME_OBJECT* Frame) {
  CONTROL_OBJECT* old = FrameCurrentControl(Frame);
  for (UINT32 i = Frame->FirstVisible; i <= Frame->LastVisible && i < Frame->ControlCount; ++i) {
    CONTROL_OBJECT* c = Frame->Controls[i];
    if (!Shown(c) || EFI_ERROR(c->Methods->SetFocus(c, TRUE))) continue;
    // The old control is skipped when it is the same one, as this call would take away the focus
    // just given.
    if (old != nullptr && old != c) old->Methods->SetFocus(old, FALSE);
    Frame->CurrentControl = i;
    return;
  }
  // Nothing in the window takes the focus, so the old control loses it too. Keys then go straight
  // to the frame's own scrolling, and a stretch of plain text can still be paged through.
  if (old != nullptr) old->Methods->SetFocus(old, FALSE);
  Frame->CurrentControl = kNoCurrentControl;
}

// Page up and down: FALSE when the window is already at its end.
BOOLEAN PageUp(FRAME_OBJECT* Frame) {
  if (Frame->FirstVisible == 0) return FALSE;
  // The new window ends just above the old one: with 19 one-row controls visible, 19-37 becomes
  // 0-18.
  Frame->LastVisible = Frame->FirstVisible - 1;
  RefitFromLast(Frame);
  // Near the top the fit from the last control may fill only part of the frame. From a window
  // starting at 5 it gives 0-4, and fitting again from the first extends it to 0-18.
  if (Frame->FirstVisible == 0) RefitFromFirst(Frame);
  FocusInWindow(Frame);
  return TRUE;
}

BOOLEAN PageDown(FRAME_OBJECT* Frame) {
  if (Frame->ControlCount == 0 || Frame->LastVisible + 1 >= Frame->ControlCount) return FALSE;
  Frame->FirstVisible = Frame->LastVisible + 1;
  RefitFromFirst(Frame);
  // Near the end the window is pulled back so the frame stays full. With 40 one-row controls and
  // 19 visible, paging on from 19-37 gives 38-39, which becomes 21-39.
  if (Frame->LastVisible + 1 >= Frame->ControlCount) RefitFromLast(Frame);
  FocusInWindow(Frame);
  return TRUE;
}

// Adds a control of Type that the engine makes itself, with no question
// behind it, over Opcode.
EFI_STATUS AddEngineControl(FRAME_OBJECT* Frame, UINT64 HiiHandle, ControlType Type, UINT16 PageId,
                            const UINT8* Opcode) {
  CONTROL_RECORD record = {};
  record.HiiHandle = HiiHandle;
  record.Flags = CONTROL_FLAG_PARSED;
  record.Type = (UINT16)Type;
  record.PageId = PageId;
  record.DestinationPageId = kNoDestinationPage;
  // The record carries the address of the opcode, not its bytes, so the opcode must stay in place
  // while the control uses it.
  record.Opcode = (UINT64)(UINTN)Opcode;
  return FrameAddControl(Frame, &record);
}

// The frame's own text control over its SUBTITLE opcode.
EFI_STATUS AddTextControl(FRAME_OBJECT* Frame, UINT8 Alignment, UINT64 HiiHandle, EFI_STRING_ID Prompt) {
  // The opcode is built in the frame's own buffer, which lives as long as the frame. The string id
  // is stored low byte first: 0x02D1 becomes 0xD1, 0x02.
  Frame->TextOpcode[0] = kIfrSubtitleOpcode;
  Frame->TextOpcode[1] = kIfrSubtitleLength;
  Frame->TextOpcode[2] = (UINT8)Prompt;
  Frame->TextOpcode[3] = (UINT8)(Prompt >> 8);
  EFI_STATUS status = AddEngineControl(Frame, HiiHandle, ControlType::Subtitle, Frame->PageId, Frame->TextOpcode);
  if (EFI_ERROR(status)) return status;
  // FrameAddControl appends, so the control just made is the last one.
  CONTROL_OBJECT* text = Frame->Controls[Frame->ControlCount - 1];
  gSubtitleMethods.SetAlignment(text, Alignment);
  // Replaces the single row that FrameAddControl gave the control with the full height of the
  // frame.
  text->Methods->SetDimensions(text, (UINT16)(Frame->Layout.Width > 4 ? Frame->Layout.Width - 4 : 1),
                               Frame->Layout.Height);
  Frame->CurrentControl = 0;  // the frame's text takes the keys it scrolls with
  return EFI_SUCCESS;
}

}  // namespace

const FRAME_METHODS gFrameMethods = {
    {FrameCreateSlot, FrameDestroySlot, FrameInitializeSlot, FrameDrawSlot, FrameActionSlot, RootObjectSetCallback},
    FrameAddControl,
};

EFI_STATUS FrameCreate(FRAME_OBJECT** Frame) {
  EFI_STATUS status = CreateDerivedObject((VOID**)Frame, sizeof(FRAME_OBJECT), CreateRootOf, &gFrameMethods);
  // Index 0 is a valid control, so a new frame must be marked explicitly as having no current one.
  if (!EFI_ERROR(status)) (*Frame)->CurrentControl = kNoCurrentControl;
  return status;
}

EFI_STATUS FrameDestroy(FRAME_OBJECT* Frame, BOOLEAN FreeIt) {
  if (Frame == nullptr) return EFI_SUCCESS;
  // The controls are destroyed before the array that holds their pointers. FreeIt applies to the
  // frame object alone; its controls are destroyed in either case.
  for (UINT32 i = 0; Frame->Controls != nullptr && i < Frame->ControlCount; ++i)
    if (Frame->Controls[i] != nullptr) Frame->Controls[i]->Methods->Destroy(Frame->Controls[i], TRUE);
  FreePoolAndClear(&Frame->Controls);
  FreePoolAndClear(&Frame->BlankLine);
  // Resetting the count and the current index leaves an empty frame when the object itself is
  // kept, with no index into the freed array.
  Frame->ControlCount = 0;
  Frame->CurrentControl = kNoCurrentControl;
  return RootObjectDestroy(&Frame->Root, FreeIt);
}

EFI_STATUS FrameInitialize(FRAME_OBJECT* Frame, const FRAME_LAYOUT_ENTRY* Layout) {
  if (Frame == nullptr || Layout == nullptr) return EFI_INVALID_PARAMETER;
  MemCopy(&Frame->Layout, Layout, sizeof(FRAME_LAYOUT_ENTRY));
  // Freeing the earlier line lets a frame be initialized again without leaking it.
  FreePoolAndClear(&Frame->BlankLine);
  // The extra character stays zero and ends the string: a width of 80 takes 81 characters, 80 of
  // them spaces.
  Frame->BlankLine = (CHAR16*)PoolAllocZeroed((Layout->Width + 1u) * sizeof(CHAR16));
  if (Frame->BlankLine == nullptr) return EFI_OUT_OF_RESOURCES;
  for (UINTN i = 0; i < Layout->Width; ++i) Frame->BlankLine[i] = u' ';
  return EFI_SUCCESS;
}

CONTROL_OBJECT* FrameCurrentControl(const FRAME_OBJECT* Frame) {
  // The range check also turns a stale index into null, so callers need to test just the pointer.
  if (Frame == nullptr || Frame->CurrentControl == kNoCurrentControl || Frame->CurrentControl >= Frame->ControlCount)
    return nullptr;
  return Frame->Controls[Frame->CurrentControl];
}

BOOLEAN FrameFocusControl(FRAME_OBJECT* Frame, UINT32 Index) {
  if (Frame == nullptr || Index >= Frame->ControlCount) return FALSE;
  CONTROL_OBJECT* next = Frame->Controls[Index];
  // The new control must accept before the old one loses the focus, so a refusal leaves the frame
  // as it was.
  if (!Shown(next) || EFI_ERROR(next->Methods->SetFocus(next, TRUE))) return FALSE;
  CONTROL_OBJECT* old = FrameCurrentControl(Frame);
  if (old != nullptr && old != next) old->Methods->SetFocus(old, FALSE);
  Frame->CurrentControl = Index;
  ScrollTo(Frame, Index);
  return TRUE;
}

VOID FrameFocusFirst(FRAME_OBJECT* Frame) {
  if (Frame == nullptr) return;
  for (UINT32 i = 0; i < Frame->ControlCount; ++i) {
    CONTROL_OBJECT* c = Frame->Controls[i];
    if (!Shown(c) || EFI_ERROR(c->Methods->SetFocus(c, TRUE))) continue;
    CONTROL_OBJECT* old = FrameCurrentControl(Frame);
    if (old != nullptr && old != c) old->Methods->SetFocus(old, FALSE);
    Frame->CurrentControl = i;
    // The window starts again at the top and scrolls only if the first control that takes the
    // focus lies below it. If none takes it, the window and the current control stay unchanged.
    Frame->FirstVisible = 0;
    RefitFromFirst(Frame);
    ScrollTo(Frame, i);
    return;
  }
}

VOID FrameSetText(FRAME_OBJECT* Frame, UINT64 HiiHandle, EFI_STRING_ID Id) {
  // The first opcode byte marks a frame that owns a text. FrameFill clears it for the menu bar, so
  // a text set there is ignored.
  if (Frame == nullptr || Frame->ControlCount == 0 || Frame->TextOpcode[0] != kIfrSubtitleOpcode) return;
  // The id is changed inside the opcode the control's record points to, so the control need not be
  // made again.
  Frame->TextOpcode[2] = (UINT8)Id;
  Frame->TextOpcode[3] = (UINT8)(Id >> 8);
  Frame->Controls[0]->ControlData.HiiHandle = HiiHandle;
}

EFI_STATUS FrameAddControl(FRAME_OBJECT* Frame, const CONTROL_RECORD* Record) {
  if (Frame == nullptr || Record == nullptr) return EFI_INVALID_PARAMETER;
  const CONTROL_TYPE_ENTRY* row = ControlRegistryFind(Record->Type);
  if (row == nullptr) return EFI_UNSUPPORTED;
  CONTROL_OBJECT* control = nullptr;
  EFI_STATUS status = row->Methods->Create(&control);
  if (EFI_ERROR(status)) return status;
  // The callback is attached before Initialize and takes the frame as its container.
  if (row->HasCallback) control->Methods->SetCallback(control, Frame, row->Callback, row->CallbackData);
  control->FrameId = Frame->Layout.FrameId;
  // Outside the menu bar a control is four columns narrower than its frame: 80 gives 76. A frame
  // of four columns or fewer gives 1, so the subtraction cannot wrap.
  UINT16 width = Frame->Layout.FrameId == kFrameMenuBar ? Frame->Layout.Width
                                                        : (UINT16)(Frame->Layout.Width > 4 ? Frame->Layout.Width - 4 : 1);
  control->Methods->SetDimensions(control, width, 1);
  status = control->Methods->Initialize(control, Record);
  if (EFI_ERROR(status)) {
    control->Methods->Destroy(control, TRUE);
    return status;
  }
  // The size is set again so that the width and the single row hold whatever Initialize made of
  // them.
  control->Methods->SetDimensions(control, width, 1);
  // This row assumes one row for each earlier control; FrameDraw replaces it once hidden and
  // taller controls are known.
  control->Methods->SetPosition(control, (UINT16)(Frame->Layout.Left + 2), (UINT16)(Frame->Layout.Top + Frame->ControlCount));
  // The larger array is allocated before the old one is touched, so a failure costs the new
  // control alone and the frame keeps its others.
  CONTROL_OBJECT** grown = (CONTROL_OBJECT**)PoolAllocZeroed((Frame->ControlCount + 1u) * sizeof(CONTROL_OBJECT*));
  if (grown == nullptr) {
    control->Methods->Destroy(control, TRUE);
    return EFI_OUT_OF_RESOURCES;
  }
  if (Frame->ControlCount != 0) MemCopy(grown, Frame->Controls, Frame->ControlCount * sizeof(CONTROL_OBJECT*));
  PoolFree(Frame->Controls);
  Frame->Controls = grown;
  Frame->Controls[Frame->ControlCount++] = control;
  // The new control may still fit in the window, so its lower end is recomputed after every
  // addition.
  RefitFromFirst(Frame);
  return EFI_SUCCESS;
}

EFI_STATUS FrameAddLabel(FRAME_OBJECT* Frame, const UINT8* Opcode, UINTN* Index, BOOLEAN* Found) {
  if (Frame == nullptr || Opcode == nullptr || Index == nullptr || Found == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = AddEngineControl(Frame, kEngineHandle, ControlType::Label, Frame->PageId, Opcode);
  // Found carries over between calls, so the focus goes to the first label that accepts it and
  // later labels leave it there. Index advances even when the label could not be added.
  if (!EFI_ERROR(status) && !*Found && FrameFocusControl(Frame, Frame->ControlCount - 1)) *Found = TRUE;
  ++*Index;
  return status;
}

EFI_STATUS FrameFill(FRAME_OBJECT* Frame, const PAGE_RECORD* Record) {
  if (Frame == nullptr || Record == nullptr) return EFI_INVALID_PARAMETER;
  UINT8 fill[kColorSchemeEntries] = {};
  UINT8 background = Frame->Layout.Background;
  // The frame's background goes into scheme entries 1, 3, 5, 7, 9 and 15, one above the array
  // index. Entries 5 and 7 are the row backgrounds that TextControlTakeRowColours reads.
  fill[0] = fill[2] = fill[4] = fill[6] = fill[8] = fill[14] = background;
  const UINT8* previous = gColorSchemeFill;
  // The global points to an array on this stack frame while controls are made. Each case must
  // therefore leave by break, not return, so that the old pointer is restored at the end.
  gColorSchemeFill = fill;
  EFI_STATUS status = EFI_SUCCESS;
  switch (Frame->Layout.FrameId) {
    case kFrameMain: {
      UINTN count = 0;
      if (!EFI_ERROR(GetPageControlCount(Record->PageId, &count))) {
        for (UINTN i = 0; i < count; ++i) {
          CONTROL_RECORD* control = nullptr;
          // A control that cannot be added is passed over, so one failure does not cost the page
          // its other controls.
          if (!EFI_ERROR(GetPageControl(Record->PageId, i, &control))) FrameAddControl(Frame, control);
        }
      }
      // The focus is chosen after the last control is in, so the window is fitted over the
      // complete list.
      FrameFocusFirst(Frame);
      break;
    }
    case kFrameTitle:
      status = AddTextControl(Frame, 0, Record->HiiHandle, Record->TitleStringId);
      break;
    case kFrameStatus:
      status = AddTextControl(Frame, 0, kEngineHandle, kStringVersionBanner);
      break;
    case kFrameHelp:
    case kFrameNavigationHelp:
      // The help frames start with string id 0; FrameSetText can put a text in later.
      status = AddTextControl(Frame, 1, kEngineHandle, 0);
      break;
    case kFrameMenuBar: {
      fill[2] = 0x70;
      fill[3] = 0x01;
      fill[13] = 0x07;
      fill[14] = 0x10;
      Frame->TextOpcode[0] = kIfrSubtitleOpcode;
      Frame->TextOpcode[1] = kIfrSubtitleLength;
      status = AddEngineControl(Frame, kEngineHandle, ControlType::Menu, Record->PageId, Frame->TextOpcode);
      Frame->TextOpcode[0] = 0;  // no text of its own
      if (!EFI_ERROR(status)) Frame->CurrentControl = 0;
      break;
    }
    // This frame id is accepted and stays without controls.
    case 7:
      break;
    default:
      status = EFI_INVALID_PARAMETER;
      break;
  }
  gColorSchemeFill = previous;
  return status;
}

EFI_STATUS FrameDraw(FRAME_OBJECT* Frame) {
  if (Frame == nullptr) return EFI_INVALID_PARAMETER;
  if (!Frame->Layout.Shown) return EFI_SUCCESS;
  // The low four bits are the foreground and the high four the background: 0x0F on 0x10 gives
  // 0x1F.
  UINT8 attribute = (UINT8)((Frame->Layout.Foreground & 0x0F) | (Frame->Layout.Background & 0xF0));
  // The whole area is blanked first, so a control that is now hidden or scrolled away leaves no
  // text behind.
  for (UINTN r = 0; r < Frame->Layout.Height; ++r)
    PopupWriteClipped(Frame->Layout.Left, Frame->Layout.Top + r, Frame->BlankLine, Frame->Layout.Width, attribute);
  if (Frame->ControlCount == 0) return EFI_SUCCESS;
  UINTN row = Frame->Layout.Top;
  CONTROL_OBJECT* editing = nullptr;
  for (UINT32 i = Frame->FirstVisible; i <= Frame->LastVisible && i < Frame->ControlCount; ++i) {
    CONTROL_OBJECT* control = Frame->Controls[i];
    // A hidden control is skipped before the row advances, so it leaves no gap.
    if (!Shown(control)) continue;
    UINT16 rows = RowsOf(Frame, control);
    control->Methods->SetPosition(control, control->Left, (UINT16)row);
    // Outside the main frame and the menu bar a control covers the whole frame. Elsewhere the
    // height changes only for a control of several rows.
    if (control->FrameId != kFrameMenuBar && Frame->Layout.FrameId != kFrameMain) control->Height = Frame->Layout.Height;
    else if (rows > 1) control->Height = rows;
    row += rows;
    // The current control in edit is put off until after the scroll bar, so what it draws over its
    // neighbours is not painted over.
    if (control->Editing && i == Frame->CurrentControl) {
      editing = control;
      continue;
    }
    control->Methods->Draw(control);
  }
  if (Frame->FirstVisible > 0 || Frame->LastVisible + 1 < Frame->ControlCount) {
    UINTN column = Frame->Layout.Left + Frame->Layout.Width - 1u, top = Frame->Layout.Top;
    UINTN height = Frame->Layout.Height;
    // The two arrows take the first and last rows. A height of 2 leaves no track, and a height of
    // 1 shows just the upper arrow.
    UINTN track = height > 2 ? height - 2 : 0;
    UINTN count = Frame->ControlCount;
    // Scales the window to the track. With height 20, 40 controls and window 0-18, the track is 18
    // and the thumb covers 0 to 7 (18 * 19 / 40 = 8, exclusive). At 21-39 it covers 9 to 17.
    UINTN first = track * Frame->FirstVisible / count, last = track * (Frame->LastVisible + 1) / count;
    // Integer division can give equal ends in a long list, so the thumb keeps at least one cell.
    if (last <= first) last = first + 1;
    PopupPutCell(column, top, kScrollUp, attribute);
    for (UINTN r = 0; r < track; ++r)
      PopupPutCell(column, top + 1 + r, r >= first && r < last ? kScrollThumb : kScrollTrack, attribute);
    if (height > 1) PopupPutCell(column, top + height - 1, kScrollDown, attribute);
  }
  if (editing != nullptr) editing->Methods->Draw(editing);
  return EFI_SUCCESS;
}

EFI_STATUS FrameHandleAction(FRAME_OBJECT* Frame, ACTION_READER* Reader) {
  if (Frame == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  if (Frame->ControlCount == 0) return EFI_UNSUPPORTED;
  if (Reader->Action.Kind == ACTION_KIND_TIMER) {
    EFI_STATUS result = EFI_UNSUPPORTED;
    // Timer actions also reach controls outside the window and without focus, so their countdowns
    // keep running. The loop goes on after a success, and the first success is the result.
    for (UINT32 i = 0; i < Frame->ControlCount; ++i) {
      EFI_STATUS status = Frame->Controls[i]->Methods->HandleAction(Frame->Controls[i], Reader);
      if (!EFI_ERROR(status) && EFI_ERROR(result)) result = status;
    }
    return result;
  }
  if (Reader->Action.Kind != ACTION_KIND_KEY) {
    CONTROL_OBJECT* current = FrameCurrentControl(Frame);
    return current != nullptr ? current->Methods->HandleAction(current, Reader) : EFI_UNSUPPORTED;
  }
  CONTROL_OBJECT* current = FrameCurrentControl(Frame);
  if (current != nullptr) {
    // The current control sees the key before the frame does, so a control that uses an arrow key
    // itself keeps the focus from moving.
    EFI_STATUS status = current->Methods->HandleAction(current, Reader);
    if (!EFI_ERROR(status)) return status;
  }
  if (Reader->Action.Kind != ACTION_KIND_KEY) return EFI_UNSUPPORTED;  // a modal loop took it
  UINT32 code = ActionReaderKeyCode(Reader);
  // A key without an action code goes on only if it matches a hot key. It then passes the
  // consistency check below and is returned as not handled, for the caller to use.
  if (code == ACTION_NONE && !TextHotKeyMatches(Reader->Action.Data.Key)) return EFI_UNSUPPORTED;
  // On the main frame this check comes before any move. When it reports an inconsistency the key
  // is used up, and the focus and the window stay where they are.
  if (Frame->Layout.FrameId == kFrameMain && PageCheckInconsistent(Frame->PageId)) {
    ActionReaderClearAction(Reader);
    return EFI_SUCCESS;
  }
  switch (code) {
    case ACTION_UP:
      return MoveFocus(Frame, FALSE) ? EFI_SUCCESS : EFI_UNSUPPORTED;
    case ACTION_DOWN:
      return MoveFocus(Frame, TRUE) ? EFI_SUCCESS : EFI_UNSUPPORTED;
    case ACTION_PAGE_UP:
      return PageUp(Frame) ? EFI_SUCCESS : EFI_UNSUPPORTED;
    case ACTION_PAGE_DOWN:
      return PageDown(Frame) ? EFI_SUCCESS : EFI_UNSUPPORTED;
    case ACTION_HOME: {
      BOOLEAN moved = FALSE;
      // Home is repeated paging, with the control count as an upper bound on the steps. With the
      // window already at the top nothing moves and the key is reported as unused.
      for (UINTN guard = 0; guard < Frame->ControlCount && PageUp(Frame); ++guard) moved = TRUE;
      return moved ? EFI_SUCCESS : EFI_UNSUPPORTED;
    }
    case ACTION_END: {
      BOOLEAN moved = FALSE;
      // Mirrors Home: it pages down until PageDown finds no control below the window, and that
      // last window is a full one.
      for (UINTN guard = 0; guard < Frame->ControlCount && PageDown(Frame); ++guard) moved = TRUE;
      return moved ? EFI_SUCCESS : EFI_UNSUPPORTED;
    }
    default:
      return EFI_UNSUPPORTED;
  }
}
