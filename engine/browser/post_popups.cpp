// The POST message, progress and information boxes: see
// engine/post/post_popups.h.
#include "engine/post/post_popups.h"

#include "engine/browser/engine_application.h"
#include "engine/browser/message_box.h"
#include "engine/browser/popup_reader.h"
#include "engine/core/driver_globals.h"
#include "engine/core/engine_language_list.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_string.h"
#include "engine/forms/form_strings.h"
#include "engine/post/text_screen_buffer.h"
#include "engine/post/text_screen_flush.h"

namespace {

// Shows text boxes in three ways: modal message boxes that wait for a button or key, progress
// boxes that the caller opens, updates and closes by handle, and one information box that a timer
// can remove. Texts are first stored as engine strings, because a box is built from a template of
// string ids; MakeBox then creates and initialises it. The screen is saved before a box is drawn
// and put back when it closes. Progress and information boxes outlive the call that shows them, so
// their pointers and saved screens are kept in globals.
constexpr EFI_STRING_ID kProgressTitleId = 0x76;
constexpr EFI_STRING_ID kProgressMessageId = 0x77;
// SetTimer counts in units of 100 ns, so one second is 10,000,000 of them.
constexpr UINT64 kSecondUnits = 10000000;
constexpr UINTN kMaxProgressBoxes = 8;

// The ids start at 0 and are filled by the first call. Later calls reuse them, so the same strings
// are rewritten and the package does not grow with each box.
MESSAGE_TEMPLATE gMessageBoxTemplate = MESSAGE_TEMPLATE{0, kMessageTemplateEngineHandle, 0};
MESSAGE_TEMPLATE gMessageBoxExTemplate = MESSAGE_TEMPLATE{0, kMessageTemplateEngineHandle, 0};
MESSAGE_TEMPLATE gProgressTemplate = MESSAGE_TEMPLATE{kProgressTitleId, kMessageTemplateEngineHandle, kProgressMessageId};
MESSAGE_TEMPLATE gInfoTemplate = MESSAGE_TEMPLATE{0, kMessageTemplateEngineHandle, 0};

// The open progress boxes: a handle that is not one of them is refused.
CONTROL_OBJECT* gProgressBoxes[kMaxProgressBoxes];
// Parallel to gProgressBoxes: the same slot holds the screen saved before that box was drawn.
TEXT_SCREEN_BUFFER* gProgressUnder[kMaxProgressBoxes];

// The information box: one at a time; the generation tells a timer of an
// earlier box from the timer of the box shown now.
CONTROL_OBJECT* gInfoBox = nullptr;
TEXT_SCREEN_BUFFER* gInfoBoxUnder = nullptr;
UINTN gInfoBoxGeneration = 0;

// Stores Text as Id (0: a new string) in every engine language, or in the
// platform language while the language list is not loaded. Returns the id.
EFI_STRING_ID StoreEngineText(EFI_STRING_ID Id, const CHAR16* Text) {
  // An id that no longer names a string of the package gets a new one.
  if (Id != 0) {
    // The fetch only tests whether the id exists; the string itself is freed unused.
    CHAR16* present = HiiFetchString(EngineHiiHandle, Id, nullptr);
    if (present == nullptr) Id = 0;
    PoolFree(present);
  }
  if (EngineLanguageCount != 0 && EngineLanguageList != nullptr)
    return HiiStoreStringAllLanguages(EngineHiiHandle, Id, Text);
  // Without a cached platform language the text is stored under en-US.
  CHAR16* language = gPlatformLangCache[0] != 0 ? AsciiToWideAlloc(gPlatformLangCache) : nullptr;
  EFI_STRING_ID stored = HiiStoreString(EngineHiiHandle, Id, language != nullptr ? language : u"en-US", Text);
  PoolFree(language);
  // 0xFFFF means that storing failed. The id passed in is returned then, and it can be 0.
  return stored == 0xFFFF ? Id : stored;
}

// Writes the ids back into the template, as StoreEngineText may have replaced one that no longer
// existed.
VOID StoreTemplateTexts(MESSAGE_TEMPLATE* Template, const CHAR16* Title, const CHAR16* Message) {
  Template->TitleStringId = StoreEngineText(Template->TitleStringId, Title);
  Template->MessageStringId = StoreEngineText(Template->MessageStringId, Message);
}

struct BUTTON_RESULT {
  CALLBACK_DATA_BUTTON Data;  // first: the box fills it
  UINT8 Result;
};

// The callback data is the address of a whole BUTTON_RESULT, which is why Data has to remain its
// first member. Result changes only for data marked as a button report.
EFI_STATUS StoreReportedButton(VOID*, CONTROL_OBJECT*, VOID* CallbackData) {
  BUTTON_RESULT* result = (BUTTON_RESULT*)CallbackData;
  if (result != nullptr && result->Data.Header.Kind == CALLBACK_KIND_BUTTON) result->Result = result->Data.Button;
  return EFI_SUCCESS;
}

// A new message box over Template, initialised; its colour class, legend
// and buttons set first. On failure nothing is left.
EFI_STATUS MakeBox(MESSAGE_TEMPLATE* Template, UINT32 ColorClass, const CHAR16* Legend, CONTROL_OBJECT** Box) {
  CONTROL_OBJECT* box = nullptr;
  EFI_STATUS status = MessageBoxCreate(&box);
  if (EFI_ERROR(status)) return EFI_OUT_OF_RESOURCES;
  MESSAGE_BOX_OBJECT* mb = (MESSAGE_BOX_OBJECT*)box;
  mb->ColorClass = ColorClass;
  if (Legend != nullptr) {
    // The box gets its own copy, so the caller's legend is not needed after the call.
    mb->StatusText = DuplicateWideString(Legend);
    if (mb->StatusText == nullptr) status = EFI_OUT_OF_RESOURCES;
  }
  CONTROL_RECORD record;
  MessageBoxRecord(Template, &record);
  // Skipped when the legend could not be copied. The box exists by then, so the branch below still
  // has to destroy it.
  if (!EFI_ERROR(status)) status = box->Methods->Initialize(box, &record);
  if (EFI_ERROR(status)) {
    box->Methods->Destroy(box, TRUE);
    return status;
  }
  *Box = box;
  return EFI_SUCCESS;
}

// Hands the key read to the caller's hot-key record, when one was given.
VOID ReportHotKey(const KEY_CODE_DATA& Key, POST_HOT_KEY* HotKey) {
  // HotKey is optional for the callers, so null just means that nobody wants the key.
  if (HotKey == nullptr) return;
  HotKey->ScanCode = Key.Key.ScanCode;
  HotKey->UnicodeChar = Key.Key.UnicodeChar;
  HotKey->ShiftState = Key.KeyShiftState;
}

// Returns kMaxProgressBoxes when the box is not open. The null test matters because empty slots
// are null too and would match a null handle. Callers check the result before they dereference the
// handle.
UINTN ProgressSlot(const VOID* Box) {
  for (UINTN i = 0; i < kMaxProgressBoxes; ++i)
    if (Box != nullptr && gProgressBoxes[i] == Box) return i;
  return kMaxProgressBoxes;
}

// Puts back the cells under the information box (its frame and shadow)
// from the copy taken before it was drawn, and frees the copy.
VOID RestoreUnderInfoBox(CONTROL_OBJECT* Box) {
  // If the box, its copy or the pending screen is missing, nothing can be put back, but the copy
  // is still freed.
  if (gInfoBoxUnder == nullptr || gPendingScreen == nullptr || Box == nullptr) {
    FreePoolAndClear(&gInfoBoxUnder);
    return;
  }
  // The range includes the row under the frame and two columns to its right. A box at left 10 with
  // width 20 restores columns 10 to 31. Cells elsewhere are not touched, so output drawn beside
  // the box while it was up remains.
  UINTN bottom = (UINTN)Box->Top + Box->Height;  // the shadow row below
  for (UINTN row = Box->Top; row <= bottom; ++row)
    for (UINTN column = Box->Left; column < (UINTN)Box->Left + Box->Width + 2; ++column) {
      UINTN cell = TextCellIndex(column, row);
      // A box near the edge can have shadow cells beyond the buffer, and those are skipped.
      if (cell >= TEXT_SCREEN_MAX_CELLS) continue;
      gPendingScreen->Characters[cell] = gInfoBoxUnder->Characters[cell];
      gPendingScreen->Attributes[cell] = gInfoBoxUnder->Attributes[cell];
    }
  MarkTextRowsDirty(Box->Top, bottom);
  FreePoolAndClear(&gInfoBoxUnder);
  FlushScreenBuffer();
}

VOID CloseInfoBox() {
  if (gInfoBox == nullptr) return;
  // Comes before Destroy, because the restore reads the box's position and size.
  RestoreUnderInfoBox(gInfoBox);
  gInfoBox->Methods->Destroy(gInfoBox, TRUE);
  gInfoBox = nullptr;
}

// Context is a generation number, not a pointer. If box 1 has a timer and box 2 replaces it, the
// generation is 2; the old timer arrives with 1 and leaves box 2 alone. The event is closed in
// both cases, so the caller must not use its handle after it has fired.
VOID EFIAPI InfoBoxTimerFired(EFI_EVENT Event, VOID* Context) {
  if ((UINTN)Context == gInfoBoxGeneration) CloseInfoBox();
  gBS->CloseEvent(Event);
}

}  // namespace

EFI_STATUS ShowPostMessageBox(const CHAR16* Title, const CHAR16* Message, UINT8 BoxType, UINT8* Button) {
  if (Title == nullptr || Message == nullptr) return EFI_INVALID_PARAMETER;
  StoreTemplateTexts(&gMessageBoxTemplate, Title, Message);
  // Stays FALSE when an application is running, since no reader is acquired then. The release is
  // told which case it was.
  BOOLEAN made = FALSE;
  if (gEngineApplication == nullptr) {
    EFI_STATUS status = PopupReaderAcquire(&made);
    if (EFI_ERROR(status)) return status;
  }
  // The box is modal: the screen under it comes back when it closes.
  TEXT_SCREEN_BUFFER* under = SaveScreenBuffer();
  UINT8 chosen = RunMessageBox(&gMessageBoxTemplate, BoxType);
  PopupRestoreScreen(&under);
  PopupReaderRelease(made);
  // The caller may pass null when the choice does not matter.
  if (Button != nullptr) *Button = chosen;
  return EFI_SUCCESS;
}

EFI_STATUS ShowPostMessageBoxEx(const CHAR16* Title, const CHAR16* Message, const CHAR16* Legend, UINT32 TypeFlags,
                                UINT8 BoxKind, const UINT16* ButtonIds, UINT16 ButtonCount,
                                const POST_HOT_KEY* HotKeys, UINT16 HotKeyCount, UINT8* Button, POST_HOT_KEY* HotKey) {
  if (gST == nullptr || gST->ConIn == nullptr) return EFI_NOT_READY;
  if (Title == nullptr || Message == nullptr || (BoxKind == MESSAGE_BOX_CUSTOM && ButtonIds == nullptr) ||
      (ButtonCount != 0 && ButtonIds == nullptr) || (HotKeyCount != 0 && HotKeys == nullptr))
    return EFI_INVALID_PARAMETER;
  // Checked before any text is stored or reader acquired, so this refusal has nothing to undo.
  if (BoxKind == MESSAGE_BOX_CUSTOM && ButtonCount > kPostBoxMaxButtons) return EFI_UNSUPPORTED;
  StoreTemplateTexts(&gMessageBoxExTemplate, Title, Message);
  BOOLEAN made = FALSE;
  if (gEngineApplication == nullptr) {
    EFI_STATUS status = PopupReaderAcquire(&made);
    if (EFI_ERROR(status)) return status;
  }
  CONTROL_OBJECT* box = nullptr;
  UINT16* buttons = nullptr;
  EFI_STATUS status = EFI_SUCCESS;
  if (ButtonCount != 0) {
    // A pool copy, since the box refers to the ids through CustomButtons after it is built.
    buttons = (UINT16*)PoolAlloc(ButtonCount * sizeof(UINT16));
    if (buttons == nullptr) status = EFI_OUT_OF_RESOURCES;
    else MemCopy(buttons, ButtonIds, ButtonCount * sizeof(UINT16));
  }
  // The clear-screen flag is meant for this function and is masked out; the rest of TypeFlags
  // becomes the colour class.
  if (!EFI_ERROR(status)) status = MakeBox(&gMessageBoxExTemplate, TypeFlags & ~POST_BOX_FLAG_CLEAR_SCREEN, Legend, &box);
  if (EFI_ERROR(status)) {
    // The box does not hold the ids yet, so they are freed here. Once CustomButtons is assigned
    // this function no longer frees them.
    PoolFree(buttons);
    PopupReaderRelease(made);
    return status;
  }
  MESSAGE_BOX_OBJECT* mb = (MESSAGE_BOX_OBJECT*)box;
  mb->CustomButtons = buttons;
  mb->CustomButtonCount = buttons != nullptr ? ButtonCount : 0;
  MessageBoxSetType(box, BoxKind);
  BUTTON_RESULT result = {};
  result.Data.Header.Kind = CALLBACK_KIND_BUTTON;
  result.Data.Header.Size = sizeof(result.Data);
  // 0xFF stands for "no button yet" and keeps the loop below running.
  result.Result = 0xFF;
  box->Methods->SetCallback(box, nullptr, StoreReportedButton, &result);
  TEXT_SCREEN_BUFFER* under = SaveScreenBuffer();
  // Cleared only after the save, so closing the box brings the earlier screen back.
  if (TypeFlags & POST_BOX_FLAG_CLEAR_SCREEN) ClearScreen(TEXT_SCREEN_DEFAULT_ATTRIBUTE);
  ACTION_READER* reader = gPopupActionReader;
  BOOLEAN ended = FALSE;
  while (result.Result == 0xFF && !ended && reader != nullptr) {
    if (!PopupDrawAndRead(box, reader)) continue;
    ACTION_DATA action = reader->Action;  // the box may clear it
    box->Methods->HandleAction(box, reader);
    FlushScreenBuffer();
    // A button reported for this key ends the loop before hot keys are looked at.
    if (action.Kind != ACTION_KIND_KEY || result.Result != 0xFF) continue;
    if (HotKeyCount == 0) {
      // Without hot keys, one key press closes a box that has no buttons; other kinds keep waiting
      // for a button.
      ended = BoxKind == MESSAGE_BOX_NO_BUTTONS;
      continue;
    }
    // When hot keys are given, only a match or a button ends the box. The first matching entry
    // wins and other keys are ignored.
    for (UINT16 i = 0; i < HotKeyCount; ++i) {
      const POST_HOT_KEY& wanted = HotKeys[i];
      if (!ActionKeyIsHotKey(action.Data.Key, wanted.ScanCode, wanted.UnicodeChar, wanted.ShiftState)) continue;
      ReportHotKey(action.Data.Key, HotKey);
      ended = TRUE;
      break;
    }
  }
  // A box ended by a hot key leaves Button as it was, so the caller can tell the two endings
  // apart.
  if (result.Result != 0xFF && Button != nullptr) *Button = result.Result;
  box->Methods->Destroy(box, TRUE);
  PopupRestoreScreen(&under);
  PopupReaderRelease(made);
  return EFI_SUCCESS;
}

EFI_STATUS ShowPostProgressBox(UINT8 Action, const CHAR16* Title, const CHAR16* Message, const CHAR16* Legend,
                               UINTN Percent, VOID** BoxHandle, POST_HOT_KEY* HotKey) {
  if (Action == POST_PROGRESS_OPEN) {
    if (BoxHandle == nullptr || Title == nullptr || Message == nullptr) return EFI_INVALID_PARAMETER;
    // Takes the first free slot; with all eight in use the open is refused.
    UINTN slot = 0;
    for (; slot < kMaxProgressBoxes && gProgressBoxes[slot] != nullptr; ++slot) {
    }
    if (slot == kMaxProgressBoxes) return EFI_UNSUPPORTED;
    gProgressTemplate.TitleStringId = StoreEngineText(kProgressTitleId, Title);
    gProgressTemplate.MessageStringId = StoreEngineText(kProgressMessageId, Message);
    CONTROL_OBJECT* box = nullptr;
    EFI_STATUS status = MakeBox(&gProgressTemplate, 0, Legend, &box);
    // Lack of memory is reported as EFI_UNSUPPORTED here, while other errors pass through.
    if (EFI_ERROR(status)) return status == EFI_OUT_OF_RESOURCES ? EFI_UNSUPPORTED : status;
    MessageBoxSetType(box, MESSAGE_BOX_PROGRESS);
    ((MESSAGE_BOX_OBJECT*)box)->Percent = 0;
    gProgressBoxes[slot] = box;
    // Saved before the first Draw, so the copy does not contain the box itself.
    gProgressUnder[slot] = SaveScreenBuffer();
    *BoxHandle = box;
    box->Methods->Draw(box);
    FlushScreenBuffer();
    return EFI_SUCCESS;
  }
  if (Action == POST_PROGRESS_UPDATE) {
    // The handle is looked up among the open boxes before it is cast, so a closed or foreign one
    // is refused without being dereferenced.
    if (BoxHandle == nullptr || ProgressSlot(*BoxHandle) == kMaxProgressBoxes) return EFI_UNSUPPORTED;
    CONTROL_OBJECT* box = (CONTROL_OBJECT*)*BoxHandle;
    MESSAGE_BOX_OBJECT* mb = (MESSAGE_BOX_OBJECT*)box;
    mb->Percent = Percent;
    if (Message != nullptr && mb->Body != nullptr) {
      // Id 0 asks for a new string, so the message string that progress boxes share when they open
      // is not rewritten.
      EFI_STRING_ID id = StoreEngineText(0, Message);
      if (id != 0) MessageBodySetPrompt(mb->Body, id);
    }
    box->Methods->Draw(box);
    FlushScreenBuffer();
    ACTION_READER* reader = nullptr;
    if (!EFI_ERROR(ActionReaderCreate(&reader))) {
      // One read per update, through a reader made for this call. HotKey is untouched unless a key
      // was read, and the key does not close the box.
      if (!EFI_ERROR(ActionReaderGetAction(reader)) && reader->Action.Kind == ACTION_KIND_KEY)
        ReportHotKey(reader->Action.Data.Key, HotKey);
      ActionReaderRelease(&reader);
    }
    return EFI_SUCCESS;
  }
  if (Action == POST_PROGRESS_CLOSE) {
    UINTN slot = BoxHandle != nullptr ? ProgressSlot(*BoxHandle) : kMaxProgressBoxes;
    if (slot == kMaxProgressBoxes) return EFI_UNSUPPORTED;
    gProgressBoxes[slot]->Methods->Destroy(gProgressBoxes[slot], TRUE);
    // The slot is emptied and the caller's handle set to null below, so a second close finds no
    // box and returns EFI_UNSUPPORTED.
    gProgressBoxes[slot] = nullptr;
    PopupRestoreScreen(&gProgressUnder[slot]);
    *BoxHandle = nullptr;
    return EFI_SUCCESS;
  }
  // Other Action values do nothing and count as success.
  return EFI_SUCCESS;
}

EFI_STATUS ShowPostInfoBox(const CHAR16* Title, const CHAR16* Message, UINTN Seconds, EFI_EVENT* TimerEvent) {
  if (Title == nullptr || Message == nullptr || (Seconds != 0 && TimerEvent == nullptr)) return EFI_INVALID_PARAMETER;
  // The earlier box goes first. Otherwise the screen saved below would include it, and closing the
  // new box would draw it back.
  CloseInfoBox();
  StoreTemplateTexts(&gInfoTemplate, Title, Message);
  CONTROL_OBJECT* box = nullptr;
  EFI_STATUS status = MakeBox(&gInfoTemplate, 0, nullptr, &box);
  if (EFI_ERROR(status)) return status;
  MessageBoxSetType(box, MESSAGE_BOX_NO_BUTTONS);
  gInfoBoxUnder = SaveScreenBuffer();
  gInfoBox = box;
  // From here on, timers of earlier boxes no longer match and cannot close this one.
  ++gInfoBoxGeneration;
  box->Methods->Draw(box);
  // Without a timer the box stays until the next call replaces it. TimerEvent is not written, and
  // may be null in this case.
  if (Seconds == 0) return EFI_SUCCESS;
  EFI_EVENT event = nullptr;
  status = gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, InfoBoxTimerFired,
                            (VOID*)gInfoBoxGeneration, &event);
  if (EFI_ERROR(status)) return status;
  // Limits the seconds so that the product fits 64 bits: the largest count is 1844674407370, and
  // one more would overflow.
  UINT64 maxSeconds = ~0ull / kSecondUnits;
  status = gBS->SetTimer(event, TimerRelative, (Seconds > maxSeconds ? maxSeconds : Seconds) * kSecondUnits);
  if (EFI_ERROR(status)) {
    gBS->CloseEvent(event);
    return status;
  }
  *TimerEvent = event;
  return EFI_SUCCESS;
}

BOOLEAN PostInfoBoxShown() { return gInfoBox != nullptr; }
