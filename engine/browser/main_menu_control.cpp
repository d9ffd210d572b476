// The main menu control.
#include "engine/browser/main_menu_control.h"

#include "engine/browser/action_reader.h"
#include "engine/browser/engine_application.h"
#include "engine/browser/popup_base.h"
#include "engine/browser/submenu_control.h"
#include "engine/browser/text_control_family.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/page_formset_class.h"
#include "engine/forms/setup_database.h"
#include "engine/forms/setup_page_fixups.h"
#include "engine/forms/setup_pages.h"
#include "engine/post/text_screen_buffer.h"
#include "engine/post/text_screen_writer.h"

namespace {

// Builds and runs the bar of top-level pages. MenuInitialize collects the pages from the setup
// page table, finds the entry above the page being shown and reads the colours; MenuDraw then
// works out which run of items fits the bar and writes it, fetching the titles afresh.
// MenuHandleAction moves CurrentItem and hands the new page id to the callback, so opening the
// page is left to whoever set that callback. The item list, CurrentItem and SubPage are shared by
// all three, and drawing needs a menu width set beforehand.
constexpr UINT32 kPageFlagNotShownFormset = 0x01;
constexpr UINT32 kPageFlagModal = 0x10;

MAIN_MENU_CONTROL* AsMenu(CONTROL_OBJECT* Control) { return (MAIN_MENU_CONTROL*)Control; }

EFI_STATUS CreateBaseOf(VOID** Object) { return ControlBaseCreate((CONTROL_OBJECT**)Object); }

EFI_STATUS MenuCreate(CONTROL_OBJECT** Control) {
  return CreateDerivedObject((VOID**)Control, sizeof(MAIN_MENU_CONTROL), CreateBaseOf, &gMainMenuMethods);
}

// Items goes first because the base may free the control itself when FreeIt is set. The entries
// hold only ids and handles, so the array is the one block to release here.
EFI_STATUS MenuDestroy(CONTROL_OBJECT* Control, BOOLEAN FreeIt) {
  if (Control == nullptr) return EFI_SUCCESS;
  FreePoolAndClear(&AsMenu(Control)->Items);
  return ControlBaseDestroy(Control, FreeIt);
}

// A ParentPageId of 0 means no parent, which is why Id 0 can't be a page of the bar and the scans
// below start at 1.
BOOLEAN IsTopLevelFormsetPage(const PAGE_RECORD* Page, UINTN Id) {
  return Page->HiiHandle != kPageHandleNone && Page->HiiHandle != kPageHandleRemoved && Id != 0 &&
         Page->ParentPageId == 0 && (Page->Flags & kPageFlagNotShownFormset) == 0;
}

// A row with HiiHandle 0 matches the form under any handle; otherwise the handles must agree as
// well. The formset GUID is compared in both cases, since different formsets can use the same form
// id.
BOOLEAN InTopLevelOrder(const PAGE_RECORD* Page, const SPECIAL_PAGE_ROW& Row) {
  if (Page->FormId != Row.FormId || (Row.HiiHandle != 0 && Row.HiiHandle != Page->HiiHandle)) return FALSE;
  const FORMSET_CLASS_RECORD* cls = PageFormsetClass(Page);
  return cls != nullptr && MemCompare(&cls->FormsetGuid, &Row.FormsetGuid, sizeof(EFI_GUID)) == 0;
}

VOID AddItem(MAIN_MENU_CONTROL* Self, const PAGE_RECORD* Page, UINTN Id, UINTN Capacity) {
  // A page that matches two order rows keeps the place the first one gave it.
  for (UINTN i = 0; i < Self->ItemCount; ++i)
    if (Self->Items[i].PageId == Id) return;
  if (Self->ItemCount >= Capacity) return;
  MAIN_MENU_ITEM& item = Self->Items[Self->ItemCount++];
  item.HiiHandle = Page->HiiHandle;
  item.PageId = (UINT16)Id;
  item.TitleId = Page->TitleStringId;
}

// The top-level ancestor of PageId (PageId itself when it is top level).
UINTN TopLevelAncestor(UINTN PageId) {
  PAGE_RECORD* page = nullptr;
  // Climbs one parent at a time: page 12 under page 5, itself without a parent, gives 5. The limit
  // of 64 steps ends the walk if the parent links form a loop, and a failed lookup leaves the last
  // id reached.
  for (UINTN steps = 0; steps < 64 && !EFI_ERROR(GetPageRecord(PageId, &page)) && page->ParentPageId != 0; ++steps)
    PageId = page->ParentPageId;
  return PageId;
}

EFI_STATUS MenuInitialize(CONTROL_OBJECT* Control, const CONTROL_RECORD* Record) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = ControlBaseInitialize(Control, Record);
  if (EFI_ERROR(status)) return status;
  MAIN_MENU_CONTROL* self = AsMenu(Control);
  FreePoolAndClear(&self->Items);
  self->ItemCount = 0;
  UINTN pages = gSetupPageTable != nullptr ? gSetupPageTable->Count : 0;
  // One entry more than the page count keeps the request above zero bytes when there is no page
  // table.
  self->Items = (MAIN_MENU_ITEM*)PoolAllocZeroed((pages + 1) * sizeof(MAIN_MENU_ITEM));
  if (self->Items == nullptr) return EFI_OUT_OF_RESOURCES;
  BOOLEAN ordered = FALSE;
  // Rows are the outer loop, so items come out in table order, and pages matching the same row in
  // id order. A FormId of 0 ends the table early.
  for (UINTN r = 0; r < kTopLevelPageRows && gTopLevelPages[r].FormId != 0; ++r) {
    PAGE_RECORD* page = nullptr;
    for (UINTN id = 1; id < pages; ++id) {
      if (EFI_ERROR(GetPageRecord(id, &page)) || !IsTopLevelFormsetPage(page, id)) continue;
      if (!InTopLevelOrder(page, gTopLevelPages[r])) continue;
      AddItem(self, page, id, pages);
      ordered = TRUE;
    }
  }
  // Runs only when no row matched. Once a row has matched, pages the table doesn't name stay off
  // the bar.
  for (UINTN id = 1; !ordered && id < pages; ++id) {
    PAGE_RECORD* page = nullptr;
    if (!EFI_ERROR(GetPageRecord(id, &page)) && IsTopLevelFormsetPage(page, id)) AddItem(self, page, id, pages);
  }
  UINTN top = TopLevelAncestor(Record->PageId);
  self->SubPage = top != Record->PageId ? 1 : 0;
  // Item 0 stays current when the ancestor has no entry on the bar.
  self->CurrentItem = 0;
  for (UINT16 i = 0; i < self->ItemCount; ++i)
    if (self->Items[i].PageId == top) self->CurrentItem = i;
  UINT8 scheme[kColorSchemeEntries];
  ReadColorScheme(scheme);
  self->CurrentBackground = SchemeEntry(scheme, 3);
  self->CurrentForeground = SchemeEntry(scheme, 4);
  self->OtherForeground = SchemeEntry(scheme, 14);
  self->OtherBackground = SchemeEntry(scheme, 15);
  return EFI_SUCCESS;
}

EFI_STATUS MenuSetMenuWidth(CONTROL_OBJECT* Control, UINT16 Width) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  // The test keeps small widths from wrapping below zero: 80 gives 78, while 2 or less gives 0.
  AsMenu(Control)->MenuWidth = (UINT8)(Width > 2 ? Width - 2 : 0);
  return EFI_SUCCESS;
}

EFI_STATUS MenuSetDimensions(CONTROL_OBJECT* Control, UINT16 Width, UINT16 Height) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  MenuSetMenuWidth(Control, Width);
  // The base gets the same reduced width as MenuWidth, so a Width of 80 passes 78 to both.
  return ControlBaseSetDimensions(Control, (UINT16)(Width > 2 ? Width - 2 : 0), Height);
}

// The title of an item as the bar shows it (cut to the menu width), or
// null without pool.
CHAR16* ItemTitle(MAIN_MENU_CONTROL* Self, UINTN Index) {
  CHAR16* title = TextControlFetch(Self->Items[Index].HiiHandle, Self->Items[Index].TitleId);
  // The two columns held back are those ItemColumns adds. With MenuWidth 78 a title of 76 columns
  // stays whole and a longer one is cut to 76, so it still fits one part. Below 6 the title is
  // left as it is. The caller frees the result.
  if (title == nullptr || Self->MenuWidth < 6 || TextDisplayColumns(title) <= Self->MenuWidth - 2u) return title;
  CHAR16* cut = PopupCutWithEllipsis(title, Self->MenuWidth - 2u);
  PoolFree(title);
  return cut;
}

UINTN ItemColumns(MAIN_MENU_CONTROL* Self, UINTN Index) {
  CHAR16* title = ItemTitle(Self, Index);
  UINTN columns = TextDisplayColumns(title) + 2;
  PoolFree(title);
  return columns;
}

EFI_STATUS MenuDraw(CONTROL_OBJECT* Control) {
  if (Control == nullptr) return EFI_INVALID_PARAMETER;
  MAIN_MENU_CONTROL* self = AsMenu(Control);
  UINT8 plain = (UINT8)((self->OtherForeground & 0x0F) | (self->OtherBackground & 0xF0));
  // Blanking comes before the empty check, so a menu without items still clears its row.
  TextControlBlank(Control->Left, Control->Top, self->MenuWidth + 2u, plain);
  if (self->ItemCount == 0) return EFI_SUCCESS;
  // The parts: runs of items that fit the menu width; find the current's.
  UINTN width = self->MenuWidth, partStart = 0, used = 0, part = 0, currentPart = 0, currentStart = 0, parts = 1;
  for (UINTN i = 0; i < self->ItemCount; ++i) {
    UINTN columns = ItemColumns(self, i);
    // With width 20 and items of 8, 9 and 7 columns, the third would reach 24 and so starts part
    // 1. The check on used lets an item wider than the bar stand alone instead of leaving an empty
    // part before it.
    if (used != 0 && used + columns > width) {
      ++part;
      ++parts;
      partStart = i;
      used = 0;
    }
    used += columns;
    if (i == self->CurrentItem) {
      currentPart = part;
      currentStart = partStart;
    }
  }
  self->FirstShown = (UINT16)currentStart;
  self->PartsBefore = (UINT16)currentPart;
  self->PartCount = (UINT16)parts;
  UINTN column = Control->Left + 1, shown = 0;
  if (currentPart > 0 && !self->SubPage) PopupPutCell(Control->Left, Control->Top, kMenuPartsBefore, plain);
  used = 0;
  for (UINTN i = currentStart; i < self->ItemCount; ++i) {
    UINTN columns = ItemColumns(self, i);
    // This must stay the same test as in the first pass, or the items drawn would not be the part
    // that was counted.
    if (used != 0 && used + columns > width) break;
    used += columns;
    ++shown;
    // Skipped items do not advance column, so the lone tab sits at the left end; they still count
    // in ItemsShown.
    if (self->SubPage && i != self->CurrentItem) continue;
    CHAR16* title = ItemTitle(self, i);
    CHAR16* padded = title != nullptr ? PopupPadded(title) : nullptr;
    BOOLEAN current = i == self->CurrentItem;
    UINT8 attribute =
        current ? (UINT8)((self->CurrentForeground & 0x0F) | (self->CurrentBackground & 0xF0)) : plain;
    TextControlWrite(column, Control->Top, padded, columns, attribute);
    column += columns;
    PoolFree(padded);
    PoolFree(title);
  }
  self->ItemsShown = (UINT16)shown;
  // This arrow goes in the last screen column, not at the control's own edge. Both arrows are left
  // out on a sub page, where MenuHandleAction refuses left and right.
  if (currentPart + 1 < parts && !self->SubPage)
    PopupPutCell(TextScreenColumns() - 1, Control->Top, kMenuPartsAfter, plain);
  TextControlMarkDirty(Control);
  return EFI_SUCCESS;
}

EFI_STATUS MenuHandleAction(CONTROL_OBJECT* Control, ACTION_READER* Reader) {
  if (Control == nullptr || Reader == nullptr) return EFI_INVALID_PARAMETER;
  MAIN_MENU_CONTROL* self = AsMenu(Control);
  // While a control of the page holds an edit the arrows are its own (a
  // numeric entry commits on them); the page stays.
  if (Reader->Action.Kind != ACTION_KIND_KEY || TextCurrentPage() == nullptr || PageHasControlInEdit())
    return EFI_UNSUPPORTED;
  PAGE_RECORD* page = nullptr;
  if (!EFI_ERROR(GetPageRecord(TextCurrentPageIndex(), &page)) && (page->Flags & kPageFlagModal) != 0)
    return EFI_UNSUPPORTED;
  UINT32 code = ActionReaderKeyCode(Reader);
  if ((code != ACTION_LEFT && code != ACTION_RIGHT) || self->SubPage || self->ItemCount == 0) return EFI_UNSUPPORTED;
  // Both ends wrap: with 5 items, left from 0 goes to 4 and right from 4 goes to 0. ItemCount is
  // nonzero here, so the subtraction can't underflow. A single item leads back to itself and still
  // reaches the callback.
  if (code == ACTION_LEFT) self->CurrentItem = self->CurrentItem == 0 ? self->ItemCount - 1 : self->CurrentItem - 1;
  if (code == ACTION_RIGHT) self->CurrentItem = self->CurrentItem + 1 >= self->ItemCount ? 0 : self->CurrentItem + 1;
  CALLBACK_DATA_PAGE* data = (CALLBACK_DATA_PAGE*)Control->CallbackData;
  // The kind is checked because the data is written as a CALLBACK_DATA_PAGE. The callback's status
  // is dropped, so a handled arrow reports success whatever it returns.
  if (data != nullptr && data->Header.Kind == CALLBACK_KIND_MENU && Control->Callback != nullptr) {
    data->Page = self->Items[self->CurrentItem].PageId;
    Control->Callback(Control->CallbackContainer, Control, data);
  }
  return EFI_SUCCESS;
}

EFI_STATUS MenuSetFocus(CONTROL_OBJECT* Control, BOOLEAN Focus) { return ControlStoreFocus(Control, Focus); }

}  // namespace

// Entries are positional and must follow the field order of CONTROL_METHODS, with SetMenuWidth
// after them.
const MAIN_MENU_METHODS gMainMenuMethods = {
    {MenuCreate, MenuDestroy, MenuInitialize, MenuDraw, MenuHandleAction, ControlBaseSetCallback, MenuSetFocus,
     ControlBaseSetPosition, MenuSetDimensions, ControlBaseSetAttributes, ControlUnsupportedHeight},
    MenuSetMenuWidth,
};
