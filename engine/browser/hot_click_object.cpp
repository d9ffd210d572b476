// The pointer regions and their handlers.
#include "engine/browser/hot_click_object.h"

#include "engine/browser/action_reader.h"
#include "engine/browser/control_base.h"
#include "engine/browser/engine_application.h"
#include "engine/browser/hot_key_object.h"
#include "engine/browser/text_page.h"
#include "engine/forms/exit_actions.h"
#include "engine/forms/setup_pages.h"

namespace {

// Turns pointer clicks on the text screen into setup actions. A region object takes its rectangle
// from a row of gClickRegionTable; its action method tests the reader's pending click against that
// rectangle, runs the callback with the object's owner and then clears the action. The handlers
// take that owner as the application and report back through its ExitByte. The navigation help
// calls the hot-key functions, so a click there and the matching key have the same effect.
EFI_STATUS CreateRootOf(VOID** Object) { return RootObjectCreate((ROOT_OBJECT**)Object); }
EFI_STATUS HotClickCreateSlot(ROOT_OBJECT** Object) { return HotClickCreate((HOT_CLICK_OBJECT**)Object); }
EFI_STATUS HotClickInitializeSlot(ROOT_OBJECT* Object, VOID* Data) {
  return HotClickInitialize((HOT_CLICK_OBJECT*)Object, (const CLICK_REGION_ROW*)Data);
}
EFI_STATUS HotClickDraw(ROOT_OBJECT*) { return EFI_SUCCESS; }

EFI_STATUS HotClickHandleAction(ROOT_OBJECT* Object, VOID* Action) {
  HOT_CLICK_OBJECT* click = (HOT_CLICK_OBJECT*)Object;
  ACTION_READER* reader = (ACTION_READER*)Action;
  if (click == nullptr || reader == nullptr || reader->Action.Kind != ACTION_KIND_POINTER) return EFI_UNSUPPORTED;
  // On a modal page the click is refused but stays pending in the reader, as it does on every
  // EFI_UNSUPPORTED return here.
  if (PageIsModal(TextCurrentPageIndex())) return EFI_UNSUPPORTED;
  const ACTION_POINTER_DATA& p = reader->Action.Data.Pointer;
  // All four edges belong to the region: columns 1 to 65 hit the first row of the table, and
  // column 66 hits none.
  if (p.Column < click->Left || p.Column > click->Right || p.Row < click->Top || p.Row > click->Bottom)
    return EFI_UNSUPPORTED;
  // The callback's result is dropped, so a click inside the rectangle is used up even when there
  // is no handler or the handler refuses it.
  if (click->Root.Callback != nullptr) click->Root.Callback(click->Root.Owner, click, reader);
  // Cleared only after the callback, because the handlers still read the click from the reader.
  ActionReaderClearAction(reader);
  return EFI_SUCCESS;
}

constexpr UINT32 kClickKindSelect = 1;

}  // namespace

const OBJECT_METHODS gHotClickMethods = {
    HotClickCreateSlot, RootObjectDestroy, HotClickInitializeSlot, HotClickDraw, HotClickHandleAction,
    RootObjectSetCallback,
};

const CLICK_REGION_ROW gClickRegionTable[kClickRegionRows] = {
    {1, 3, 65, 29, MainAreaClickHandler, 0}, {67, 3, 99, 14, nullptr, 1}, {67, 16, 99, 29, NavHelpClickHandler, 1},
    {1, 3, 52, 21, MainAreaClickHandler, 0}, {54, 3, 78, 11, nullptr, 1}, {54, 13, 78, 21, NavHelpClickHandler, 1},
    {0, 0, 0, 0, nullptr, 0},
};

EFI_STATUS HotClickCreate(HOT_CLICK_OBJECT** Click) {
  return CreateDerivedObject((VOID**)Click, sizeof(HOT_CLICK_OBJECT), CreateRootOf, &gHotClickMethods);
}

// Copies the rectangle and Flag only. Row->Handler is not attached here; it takes effect only once
// it is set as the object's callback.
EFI_STATUS HotClickInitialize(HOT_CLICK_OBJECT* Click, const CLICK_REGION_ROW* Row) {
  if (Click == nullptr || Row == nullptr) return EFI_INVALID_PARAMETER;
  Click->Left = Row->Left;
  Click->Top = Row->Top;
  Click->Right = Row->Right;
  Click->Bottom = Row->Bottom;
  Click->Flag = Row->Flag;
  return EFI_SUCCESS;
}

EFI_STATUS MainAreaClickHandler(VOID* Application, VOID*, VOID* Context) {
  APPLICATION_OBJECT* application = (APPLICATION_OBJECT*)Application;
  ACTION_READER* reader = (ACTION_READER*)Context;
  if (application == nullptr || reader == nullptr || reader->Action.Kind != ACTION_KIND_POINTER ||
      reader->Action.Data.Pointer.ClickKind != kClickKindSelect)
    return EFI_UNSUPPORTED;
  // Written both ways: a declined question puts the exit byte back to 0.
  application->ExitByte = ExitWithoutSaving() ? 1 : 0;
  return EFI_SUCCESS;
}

EFI_STATUS NavHelpClickHandler(VOID* Application, VOID* Click, VOID* Context) {
  APPLICATION_OBJECT* application = (APPLICATION_OBJECT*)Application;
  HOT_CLICK_OBJECT* region = (HOT_CLICK_OBJECT*)Click;
  ACTION_READER* reader = (ACTION_READER*)Context;
  if (application == nullptr || region == nullptr || reader == nullptr || reader->Action.Kind != ACTION_KIND_POINTER)
    return EFI_UNSUPPORTED;
  UINT32 code = ActionReaderClickCode(reader);
  if (code != ACTION_CLICK_SELECT && code != ACTION_ENTER) return EFI_UNSUPPORTED;
  // The hit test has already made sure that Row is not above Top, so the unsigned difference
  // cannot wrap. Screen row 20 in the region with Top 16 gives 4, as does row 17 in the one with
  // Top 13.
  UINT32 row = reader->Action.Data.Pointer.Row - region->Top;
  BOOLEAN formPage = TextCurrentPageIndex() != 0;
  switch (row) {
    case 4:
      return formPage ? HotKeyGeneralHelp(application, nullptr, nullptr) : EFI_SUCCESS;
    case 5:
      return formPage ? HotKeyPreviousValues(application, nullptr, nullptr) : EFI_SUCCESS;
    case 6:
      return formPage ? HotKeyOptimizedDefaults(application, nullptr, nullptr) : EFI_SUCCESS;
    case 7:
      return HotKeySaveAndExit(application, nullptr, nullptr);
    case 8:
      // The page gets the escape first. Only EFI_UNSUPPORTED passes it on to the application's
      // exit question; any other result, an error included, ends here.
      if (PageEscape(TextCurrentPage()) == EFI_UNSUPPORTED) return HotKeyEscape(application, nullptr, nullptr);
      return EFI_SUCCESS;
    default:
      return EFI_SUCCESS;
  }
}
