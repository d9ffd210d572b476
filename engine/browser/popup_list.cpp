// The pop-up list: question mode and item mode.
#include "engine/browser/popup_list.h"

#include "engine/browser/action_reader.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/question_value.h"
#include "engine/post/text_screen_flush.h"
#include "engine/post/text_screen_writer.h"

namespace {

// Lists the options of a question or the items of a menu and reports the row chosen.
// PopupListInitialize sets up question mode and PopupListSetItems item mode; both work out a width
// and height and end in Finish, which adds the margins and resets the selection. Drawing derives
// the visible window from Selected, and key handling changes Selected and redraws. The callback
// receives the chosen index, or null for Escape, and PopupListDestroy puts the screen back.
constexpr UINT8 kSelectedAttribute = 0x0F;

POPUP_LIST_OBJECT* AsList(CONTROL_OBJECT* Control) { return (POPUP_LIST_OBJECT*)Control; }
UINT16* OptionPrompts(const POPUP_LIST_OBJECT* List) { return (UINT16*)List->Popup.Owned1; }

EFI_STATUS CreatePopupOf(VOID** Object) { return PopupBaseCreate((CONTROL_OBJECT**)Object); }

// The result is a new text that the caller frees. A missing string gives an empty one, so only a
// failed allocation can give null.
CHAR16* FetchText(const POPUP_LIST_OBJECT* List, EFI_STRING_ID Id) {
  CHAR16* text = Id != 0 ? HiiFetchString((EFI_HII_HANDLE)(UINTN)List->HiiHandle, Id, nullptr) : nullptr;
  return text != nullptr ? text : DuplicateWideString(u"");
}

UINTN TextColumnsOf(const POPUP_LIST_OBJECT* List, EFI_STRING_ID Id) {
  CHAR16* text = FetchText(List, Id);
  UINTN width = TextDisplayColumns(text);
  PoolFree(text);
  return width;
}

EFI_STRING_ID RowPrompt(const POPUP_LIST_OBJECT* List, UINTN Row) {
  if (List->Popup.ItemMode) return PopupListItems(List)[Row].PromptId;
  return OptionPrompts(List) != nullptr ? OptionPrompts(List)[Row] : 0;
}

// The sizes both modes share, from the width of the widest entry.
VOID Finish(POPUP_LIST_OBJECT* List) {
  CONTROL_OBJECT& c = List->Popup.Control;
  UINTN rows = TextScreenRows();
  // The four columns are a border and a blank on each side, matching the Left + 2 and Width - 4 of
  // the draw code.
  c.Width = (UINT16)(c.Width + 4);
  // A preselected row has to be stored after the list is set up, since this clears it.
  List->Selected = List->FirstVisible = 0;
  // On 25 screen rows a list of 20 options, 22 high, is cut to 15: 13 options show, 0 to 12, and
  // the width grows by one for the scroll bar. A list 6 high keeps its size and shows 0 to 3.
  if (rows > 13 && c.Height > rows - 10) {
    c.Height = (UINT16)(rows - 10);
    c.Width = (UINT16)(c.Width + 1);
    List->LastVisible = (UINT16)(rows - 13);
  } else {
    List->LastVisible = (UINT16)(c.Height >= 3 ? c.Height - 3 : 0);
  }
  PopupSchemeColours(&c);
  List->Popup.Shadow = 1;
  if (List->Popup.SavedScreen == nullptr) List->Popup.SavedScreen = SaveScreenBuffer();
}

// The visible window around the selection, for Visible rows.
VOID ScrollToSelection(POPUP_LIST_OBJECT* List, UINTN Visible) {
  if (Visible == 0) return;
  if (List->Selected < List->FirstVisible) List->FirstVisible = List->Selected;
  // With 13 visible rows from 0, selecting row 13 moves the window to rows 1 to 13.
  if (List->Selected >= List->FirstVisible + Visible) List->FirstVisible = (UINT16)(List->Selected - Visible + 1);
  UINTN rows = PopupListRows(List);
  // Pulls the window back when it would run past the end: with 20 rows and 13 visible it starts at
  // 7 at the latest.
  if (List->FirstVisible + Visible > rows) List->FirstVisible = (UINT16)(rows > Visible ? rows - Visible : 0);
  List->LastVisible = (UINT16)(List->FirstVisible + Visible - 1);
}

VOID DrawScrollBar(POPUP_LIST_OBJECT* List, UINTN Rows) {
  CONTROL_OBJECT& c = List->Popup.Control;
  UINTN column = c.Left + c.Width - 2u;
  UINT8 attribute = c.Foreground | c.Background;
  UINTN top = c.Top + 1u, bottom = c.Top + c.Height - 2u;
  PopupPutCell(column, top, 0x25B2, attribute);
  PopupPutCell(column, bottom, 0x25BC, attribute);
  // Rows must not be 0. With Top 5 and Height 15 the track has 11 cells; for 20 rows with 0 to 12
  // visible the thumb covers cells 0 to 6, and with 7 to 19 visible cells 3 to 10. As LastVisible
  // stays below Rows, the thumb does not pass the end of the track.
  UINTN track = bottom > top + 1 ? bottom - top - 1 : 0;
  UINTN thumbFirst = track * List->FirstVisible / Rows, thumbLast = track * List->LastVisible / Rows;
  for (UINTN i = 0; i < track; ++i)
    PopupPutCell(column, top + 1 + i, i >= thumbFirst && i <= thumbLast ? 0x2588 : 0x2591, attribute);
}

EFI_STATUS PopupListDraw(CONTROL_OBJECT* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  POPUP_LIST_OBJECT* list = AsList(Control);
  EFI_STATUS status = PopupBaseDraw(Control);
  if (EFI_ERROR(status)) return status;
  UINTN rows = PopupListRows(list);
  UINTN visible = Control->Height > 2 ? Control->Height - 2u : 0;
  // The limit agrees with Finish: on 25 screen rows the bar appears from 14 list rows on, which is
  // when Finish has cut the height.
  list->ScrollBar = TextScreenRows() > 12 && rows > TextScreenRows() - 12 ? 1 : 0;
  if (list->ScrollBar || rows > visible) ScrollToSelection(list, visible);
  else list->FirstVisible = 0;
  UINT8 frame = Control->Foreground | Control->Background;
  UINTN textColumns = Control->Width > 4u + list->ScrollBar ? Control->Width - 4u - list->ScrollBar : 0;
  for (UINTN n = 0; n < visible && list->FirstVisible + n < rows; ++n) {
    UINTN index = list->FirstVisible + n;
    UINTN row = Control->Top + 1u + n;
    EFI_STRING_ID prompt = RowPrompt(list, index);
    BOOLEAN disabled = list->Popup.ItemMode && PopupListItems(list)[index].Kind == POPUP_ITEM_DISABLED;
    if (list->Popup.ItemMode && prompt == 0) {
      // Beside a scroll bar the separator stops two columns short, so that it covers neither the
      // bar nor the right border.
      UINTN last = list->ScrollBar ? Control->Width - 2u : Control->Width;
      PopupDrawSeparator(Control->Left, row, Control->Width, last, frame);
      continue;
    }
    UINT8 attribute = disabled ? (UINT8)(Control->Background | 0x07) : frame;
    if (index == list->Selected) attribute = disabled ? (UINT8)(Control->Background | 0x07) : kSelectedAttribute;
    CHAR16* text = FetchText(list, prompt);
    // The blanks colour the full text width, so the selection shows as a bar and not just behind
    // the letters.
    for (UINTN i = 0; i < textColumns; ++i) PopupPutCell(Control->Left + 2u + i, row, u' ', attribute);
    PopupWriteClipped(Control->Left + 2u, row, text, textColumns, attribute);
    PoolFree(text);
  }
  if (list->ScrollBar && rows != 0) DrawScrollBar(list, rows);
  // The range starts at the title box of item mode, two rows above the list, and ends below the
  // body text.
  MarkTextRowsDirty(Control->Top >= 2 ? Control->Top - 2u : 0,
                    (UINTN)Control->Top + Control->Height + 3u + list->Popup.BodyLineCount);
  return EFI_SUCCESS;
}

// Index points at a variable of the caller and is valid only during the callback; null reports
// Escape.
EFI_STATUS Report(POPUP_LIST_OBJECT* List, UINT16* Index) {
  CONTROL_OBJECT& c = List->Popup.Control;
  if (c.Callback == nullptr) return EFI_SUCCESS;
  return c.Callback(c.CallbackContainer, &c, Index);
}

// One step up or down, wrapping, and on past rows that cannot be chosen.
VOID Step(POPUP_LIST_OBJECT* List, BOOLEAN Down) {
  UINTN rows = PopupListRows(List);
  if (rows == 0) return;
  UINTN at = List->Selected;
  // The last of the rows tries lands on the starting row, so the loop ends and Selected stays as
  // it was when no other row can be chosen.
  for (UINTN tries = 0; tries < rows; ++tries) {
    at = Down ? (at + 1 >= rows ? 0 : at + 1) : (at == 0 ? rows - 1 : at - 1);
    if (PopupListSelectable(List, at)) {
      List->Selected = (UINT16)at;
      return;
    }
  }
}

// Item mode: the hot keys of the items of kinds 0 and 2, from the
// selection on, then from the first item.
EFI_STATUS MatchHotKey(POPUP_LIST_OBJECT* List, const KEY_CODE_DATA& Key) {
  const POPUP_MENU_ITEM* items = PopupListItems(List);
  // With row 3 of 6 items selected the order is 3, 4, 5, then 0, 1, 2, so among items sharing a
  // hot key the first from the selection on wins. ItemCount includes the trailing items that are
  // not drawn, so their keys work too.
  for (UINTN pass = 0; pass < 2; ++pass) {
    UINTN from = pass == 0 ? List->Selected : 0;
    UINTN to = pass == 0 ? List->ItemCount : List->Selected;
    for (UINTN i = from; i < to; ++i) {
      const POPUP_MENU_ITEM& item = items[i];
      if (item.Kind != POPUP_ITEM_NORMAL && item.Kind != POPUP_ITEM_HOT_KEY) continue;
      if (item.ScanCode == 0 && item.UnicodeChar == 0 && item.ShiftState == 0) continue;
      if (!ActionKeyIsHotKey(Key, item.ScanCode, item.UnicodeChar, item.ShiftState)) continue;
      UINT16 index = (UINT16)i;
      // Only a normal item moves the selection; a hot-key item is reported by its index and leaves
      // the highlight where it was.
      if (item.Kind == POPUP_ITEM_NORMAL) {
        List->Selected = index;
        List->Popup.Control.Methods->Draw(&List->Popup.Control);
      }
      return Report(List, &index);
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS PopupListHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  if (Control == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  if (Reader->Action.Kind != ACTION_KIND_KEY) return EFI_UNSUPPORTED;
  POPUP_LIST_OBJECT* list = AsList(Control);
  UINTN rows = PopupListRows(list);
  // A page is one less than the visible rows, so one stays in view: Height 15 shows 13 rows and
  // moves by 12.
  UINTN page = Control->Height > 3 ? Control->Height - 3u : 1;
  switch (ActionReaderKeyCode(Reader)) {
    case ACTION_UP:
      Step(list, FALSE);
      break;
    case ACTION_DOWN:
      Step(list, TRUE);
      break;
    case ACTION_PAGE_UP:
      // Item mode ignores the page keys; a page jump, unlike Step, does not check whether the row
      // it lands on can be chosen.
      if (!list->Popup.ItemMode) list->Selected = (UINT16)(list->Selected > page ? list->Selected - page : 0);
      break;
    case ACTION_PAGE_DOWN:
      if (!list->Popup.ItemMode && rows != 0)
        list->Selected = (UINT16)(list->Selected + page < rows ? list->Selected + page : rows - 1);
      break;
    case ACTION_ENTER: {
      UINT16 index = list->Selected;
      // The callback's result is dropped. Enter and Escape return at once, without a redraw or
      // other use of the control.
      return Report(list, &index), EFI_SUCCESS;
    }
    case ACTION_ESCAPE:
      Report(list, nullptr);
      return EFI_SUCCESS;
    default:
      if (list->Popup.ItemMode) MatchHotKey(list, Reader->Action.Data.Key);
      return EFI_SUCCESS;
  }
  Control->Methods->Draw(Control);
  return EFI_SUCCESS;
}

EFI_STATUS PopupListInitialize(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  POPUP_LIST_OBJECT* list = AsList(Control);
  EFI_STATUS status = ControlBaseInitialize(Control, Record);
  if (EFI_ERROR(status)) return status;
  EFI_HII_HANDLE handle = nullptr;
  UINT16* prompts = nullptr;
  UINT64* values = nullptr;
  UINTN count = 0;
  BOOLEAN hasCallback = FALSE;
  UINT16 questionId = 0;
  status = QuestionGetOptions(&Control->ControlData, &handle, &prompts, &values, &count, &hasCallback, &questionId);
  // Only the prompts are needed. The values are released before the status is looked at, so this
  // happens on failure too.
  PoolFree(values);
  if (EFI_ERROR(status)) return status;
  FreePoolAndClear(&list->Popup.Owned1);
  // From here on the list owns the prompt array, and PopupBaseDestroy frees it.
  list->Popup.Owned1 = prompts;
  list->HiiHandle = (UINT64)(UINTN)handle;
  list->ItemCount = (UINT16)(count > 0xFFFF ? 0xFFFF : count);
  list->TrailingCount = 0;
  UINTN columns = TextScreenColumns(), widest = 0;
  for (UINTN i = 0; i < list->ItemCount; ++i) {
    UINTN w = TextColumnsOf(list, prompts[i]);
    if (w > widest) widest = w;
  }
  // The 6 leaves room for the 4 columns Finish adds and one for the scroll bar: on 80 columns,
  // options cut to 74 make a box of at most 79.
  if (columns > 6 && widest > columns - 6) widest = columns - 6;
  Control->Width = (UINT16)widest;
  Control->Height = (UINT16)(list->ItemCount + 2);
  const UINT8* opcode = (const UINT8*)(UINTN)Control->ControlData.Opcode;
  EFI_STRING_ID titleId = opcode != nullptr ? (EFI_STRING_ID)(opcode[2] | opcode[3] << 8) : 0;
  FreePoolAndClear(&list->Popup.Title);
  list->Popup.Title = titleId != 0 ? FetchText(list, titleId) : nullptr;
  if (list->Popup.Title != nullptr) {
    if (columns > 9) list->Popup.Title[FitStringToWidth(list->Popup.Title, columns - 9)] = 0;
    UINTN titleWidth = TextDisplayColumns(list->Popup.Title);
    // A 20-column title over 10-column options gives a width of 27, and 31 after Finish.
    if (Control->Width < titleWidth + 7) Control->Width = (UINT16)(titleWidth + 7);
  }
  Finish(list);
  return EFI_SUCCESS;
}

EFI_STATUS PopupListDestroy(CONTROL_OBJECT* Control, BOOLEAN FreeIt) {
  if (Control == nullptr) return EFI_SUCCESS;
  POPUP_LIST_OBJECT* list = AsList(Control);
  PopupRestoreScreen(&list->Popup.SavedScreen);
  if (!FreeIt) return EFI_SUCCESS;
  return PopupBaseDestroy(Control, TRUE);
}

}  // namespace

EFI_STATUS PopupListCreate(CONTROL_OBJECT** List) {
  return CreateDerivedObject((VOID**)List, sizeof(POPUP_LIST_OBJECT), CreatePopupOf, &gPopupListMethods);
}

const POPUP_MENU_ITEM* PopupListItems(const POPUP_LIST_OBJECT* List) {
  return (const POPUP_MENU_ITEM*)List->Popup.Owned2;
}

// Of 8 items with 2 trailing ones, 6 are rows; the rest are there only for their hot keys.
UINT16 PopupListRows(const POPUP_LIST_OBJECT* List) {
  return List->ItemCount > List->TrailingCount ? (UINT16)(List->ItemCount - List->TrailingCount) : 0;
}

BOOLEAN PopupListSelectable(const POPUP_LIST_OBJECT* List, UINTN Index) {
  if (Index >= PopupListRows(List)) return FALSE;
  if (!List->Popup.ItemMode) return TRUE;
  const POPUP_MENU_ITEM& item = PopupListItems(List)[Index];
  return item.Kind == POPUP_ITEM_NORMAL && item.PromptId != 0;
}

EFI_STATUS PopupListSetItems(CONTROL_OBJECT* Control, const POPUP_MENU_DESCRIPTION* Description) {
  if (Control == nullptr || Description == nullptr || Description->Items == nullptr || Description->ItemCount == 0)
    return EFI_INVALID_PARAMETER;
  POPUP_LIST_OBJECT* list = AsList(Control);
  if (Description->Record != nullptr) MemCopy(&Control->ControlData, Description->Record, kControlRecordHeaderSize);
  list->HiiHandle = Control->ControlData.HiiHandle;
  UINTN size = Description->ItemCount * sizeof(POPUP_MENU_ITEM);
  // The items are copied before the old array is freed, so a failed allocation leaves the old one
  // in place. The caller may release its own array afterwards.
  POPUP_MENU_ITEM* items = (POPUP_MENU_ITEM*)PoolAlloc(size);
  if (items == nullptr) return EFI_OUT_OF_RESOURCES;
  MemCopy(items, Description->Items, size);
  FreePoolAndClear(&list->Popup.Owned2);
  list->Popup.Owned2 = items;
  list->Popup.ItemMode = 1;
  list->ItemCount = Description->ItemCount;
  list->TrailingCount = Description->HotKeyOnlyCount > list->ItemCount ? list->ItemCount : Description->HotKeyOnlyCount;
  UINTN columns = TextScreenColumns(), widest = 0;
  for (UINTN i = 0; i < list->ItemCount; ++i) {
    if (items[i].Kind != POPUP_ITEM_NORMAL && items[i].Kind != POPUP_ITEM_DISABLED) continue;
    UINTN w = TextColumnsOf(list, items[i].PromptId);
    if (w > widest) widest = w;
  }
  if (columns > 6 && widest > columns - 6) widest = columns - 6;
  Control->Width = (UINT16)widest;
  FreePoolAndClear(&list->Popup.Title);
  if (Description->TitleId != 0) list->Popup.Title = FetchText(list, Description->TitleId);
  FreePoolAndClear(&list->Popup.BodyText);
  list->Popup.BodyLineCount = 0;
  if (Description->BodyTextId != 0) {
    list->Popup.BodyText = FetchText(list, Description->BodyTextId);
    UINTN lines = 0;
    UINTN bodyWidth = PopupWidestLine(list->Popup.BodyText, &lines);
    list->Popup.BodyLineCount = (UINT16)lines;
    if (Control->Width < bodyWidth + 4) Control->Width = (UINT16)(bodyWidth + 4);
  }
  if (list->Popup.Title != nullptr) {
    UINTN titleWidth = TextDisplayColumns(list->Popup.Title) + 2;
    if (Control->Width < titleWidth) Control->Width = (UINT16)titleWidth;
  }
  Control->Height = (UINT16)(PopupListRows(list) + 2);
  // Finish comes last, as it works on the width and height set above.
  Finish(list);
  return EFI_SUCCESS;
}

const POPUP_LIST_METHODS gPopupListMethods = {
    {
        PopupListCreate, PopupListDestroy, PopupListInitialize, PopupListDraw, PopupListHandleAction,
        ControlBaseSetCallback, ControlStoreFocus, ControlBaseSetPosition, ControlBaseSetDimensions,
        ControlBaseSetAttributes, ControlUnsupportedHeight,
    },
    PopupListSetItems,
};
