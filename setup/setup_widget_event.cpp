// The node event handler: see setup_widget_event.h.
#include "setup/setup_widget_event.h"

#include "engine/core/driver_globals.h"
#include "engine/core/pool_memory.h"
#include "engine/forms/control_condition.h"
#include "engine/forms/control_record.h"
#include "engine/forms/driver_callbacks.h"
#include "engine/forms/ifr_walk.h"
#include "engine/forms/question_value.h"
#include "engine/forms/question_value_storage.h"
#include "engine/forms/setup_session_flags.h"
#include "engine/forms/variable_slice.h"
#include "engine/post/graphics_screen.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/control_event.h"
#include "setup/edit_box.h"
#include "setup/form_navigation.h"
#include "setup/menu_actions.h"
#include "setup/password_dialog.h"
#include "setup/password_page.h"
#include "setup/question_list_rows.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_values.h"
#include "setup/setup_node_widgets.h"
#include "setup/setup_placeholders.h"
#include "setup/special_controls.h"

UINT8 gSetupMonitorRefresh = 1;
const SETUP_HOT_KEY_ROW* gSetupHotKeyTable = nullptr;
UINTN gSetupHotKeyCount = 0;

namespace {

// The most elements an ordered list has (its container count is a byte).
constexpr UINTN kMaxOrderedListContainers = 255;

constexpr UINT32 kCodeEnter = 1;
constexpr UINT32 kCodeEnter2 = 2;
constexpr UINT32 kCodePointerOver = 3;
constexpr UINT32 kCodeActivate = 9;
constexpr UINT32 kCodeBack = 13;
constexpr UINT32 kCodeTimer = 23;
constexpr UINT32 kCodeLabelChange = 26;
constexpr UINT32 kCodeLabelChange2 = 27;
constexpr UINT32 kCodeSwitchChange = 28;
constexpr UINT32 kCodeSwitchChange2 = 29;
constexpr UINT32 kCodeRememberFocus = 30;
constexpr UINT32 kCodeTimeField = 31;
constexpr UINT32 kCodeFocusValue = 32;
constexpr UINT32 kMonitorRefreshOn = 3002;
constexpr UINT32 kMonitorRefreshOff = 3001;
constexpr UINT16 kScanF12 = 0x16;
constexpr UINT16 kNoDestination = 0xFFFF;
constexpr UINT8 kStorageMask = 0x30;
constexpr UINTN kQuestionFlagsOffset = 13;  // the date and time opcodes' own flags

// Layout ItemKinds named by the handler's tables.
constexpr UINT32 kItemFavourite = 0x1001C;
constexpr UINT32 kItemDialogButton = 0x1001B;
constexpr UINT32 kItemBootPriorityPage = 0x10050;
constexpr UINT32 kItemBootMenuPage = 0x10071;
constexpr UINT32 kItemMonitorRow = 0x10019;
constexpr UINT32 kItemPasswordPage = 0x10140;
constexpr UINT32 kItemToolA = 0x41006;
constexpr UINT32 kItemToolB = 0x41007;
constexpr UINT32 kItemToolC = 0x41008;

SETUP_ROW_PAYLOAD* PayloadOf(SETUP_NODE_ITEM* Item) {
  return Item->Origin == kItemOriginLayoutRow ? static_cast<SETUP_ROW_PAYLOAD*>(Item->Data) : nullptr;
}

VOID CallRowHandler(SETUP_NODE_ITEM* Item) {
  SETUP_ROW_PAYLOAD* Payload = PayloadOf(Item);
  if (Payload != nullptr && Payload->Handler != nullptr) {
    Payload->Handler(Item);
  }
}

VOID CallSelect(SETUP_NODE_ITEM* Item, VOID* Data) {
  SETUP_ROW_PAYLOAD* Payload = PayloadOf(Item);
  if (Payload != nullptr && Payload->Select != nullptr) {
    Payload->Select(Item, Data);
  }
}

VOID CallActivate(SETUP_NODE_ITEM* Item, VOID* Data) {
  SETUP_ROW_PAYLOAD* Payload = PayloadOf(Item);
  if (Payload != nullptr && Payload->Activate != nullptr) {
    Payload->Activate(Item, Data);
  }
}

ControlType TypeOf(const CONTROL_RECORD* Control) {
  return static_cast<ControlType>(Control->Type & kControlTypeMask);
}

BOOLEAN HasCallback(const CONTROL_RECORD* Control) { return (Control->Flags & CONTROL_FLAG_CALLBACK) != 0; }

// The node of Item in the current page, marked to recompute its text after
// a failed driver callback.
VOID MarkCallbackFailed(SETUP_NODE_ITEM* Item) {
  SETUP_NODE* Node = SetupNodeFindByItem(Item, gCurrentPageNode);
  SetupNodeRaiseDirty(Node, kDirtyText);
}

VOID CallDriver(CONTROL_RECORD* Control, SETUP_NODE_ITEM* Item) {
  if (HasCallback(Control) && EFI_ERROR(ControlInvokeCallback(Control, Control->QuestionId, kEngineActionChange))) {
    MarkCallbackFailed(Item);
  }
}

VOID RefreshTabPage() {
  SetupNodeRefreshTexts(gCurrentTabPageNode);
  SetupNodeApplyDirty(gCurrentTabPageNode);
}

// REF: the special action, the driver's callback and the navigation.
VOID ActivateRef(CONTROL_RECORD* Control, SETUP_NODE_ITEM* Item) {
  UINT8 Special = SetupNodeSpecialAction(Control, Item);
  if (Control->DestinationPageId == kNoDestination) {
    return;
  }
  ControlSaveOldValue(nullptr);
  if (HasCallback(Control)) {
    EFI_STATUS Status = ControlInvokeCallback(Control, Control->QuestionId, kEngineActionChange);
    if (EFI_ERROR(Status) && Status != EFI_UNSUPPORTED) {
      GoToForm(Control->PageId);
      return;
    }
  } else if (Special != 0) {
    return;
  }
  if (Control->DestinationPageId != Control->PageId) {
    PushHistory(Control->PageId, Control->DestinationPageId);
  }
  GoToForm(Control->DestinationPageId);
}

// DATE and TIME: the new fields go to the real-time clock.
BOOLEAN ActivateDateTime(CONTROL_RECORD* Control, SETUP_NODE_ITEM* Item, const EFI_TIME* Data) {
  if (Data == nullptr) {
    SetupRefreshCurrentPage(0);
    return TRUE;
  }
  EFI_TIME Time = {};
  if (gRT == nullptr || EFI_ERROR(gRT->GetTime(&Time, nullptr))) {
    return FALSE;
  }
  if (TypeOf(Control) == ControlType::Date) {
    Time.Year = Data->Year;
    Time.Month = Data->Month;
    Time.Day = Data->Day;
  } else {
    Time.Hour = Data->Hour;
    Time.Minute = Data->Minute;
    Time.Second = Data->Second;
  }
  ControlSaveOldValue(Control);
  EFI_STATUS Status = gRT->SetTime(&Time);
  const UINT8* Opcode = ControlOpcode(Control);
  UINT8 Storage = Opcode != nullptr ? IfrU8(Opcode, kQuestionFlagsOffset) & kStorageMask : 0;
  if (HasCallback(Control) && Storage == 0) {
    CallDriver(Control, Item);
  }
  SetupRefreshCurrentPage(0);
  return !EFI_ERROR(Status);
}

// ONE_OF: the value of option number *Data, after checking the number
// against the options the item holds.
BOOLEAN ActivateOneOf(CONTROL_RECORD* Control, SETUP_NODE_ITEM* Item, const VOID* Data) {
  if (Data == nullptr) {
    return FALSE;
  }
  if (Item->Options == nullptr && EFI_ERROR(SetupItemLoadOptions(Item))) {
    return FALSE;
  }
  UINT32 Chosen = 0;
  MemCopy(&Chosen, Data, sizeof(Chosen));
  if (Chosen >= Item->Options->Count) {
    return FALSE;
  }
  UINT64 Value = Item->Options->Entries[Chosen].Value;
  UINTN Width = ControlStorageWidth(Control);
  if (Width == 0 || Width > sizeof(Value)) {
    return FALSE;
  }
  ControlSaveOldValue(Control);
  EFI_STATUS Status =
      WriteVariableSlice(Control->VariableIndex, QuestionVarOffset(ControlOpcode(Control)), Width, &Value);
  CallDriver(Control, Item);
  if (gSetupRefreshAll) {
    SetupRefreshTopAreas();
    SetupNodeApplyDirty(gCurrentPageNode);
  } else {
    RefreshTabPage();
  }
  return !EFI_ERROR(Status);
}

// CHECKBOX and the other value questions: the data's bytes of the
// question's width.
BOOLEAN ActivateValue(CONTROL_RECORD* Control, SETUP_NODE_ITEM* Item, const VOID* Data, BOOLEAN CheckBox) {
  UINTN Width = ControlStorageWidth(Control);
  if (Data == nullptr || Width == 0) {
    return FALSE;
  }
  ControlSaveOldValue(Control);
  EFI_STATUS Status =
      WriteVariableSlice(Control->VariableIndex, QuestionVarOffset(ControlOpcode(Control)), Width, Data);
  CallDriver(Control, Item);
  if (CheckBox) {
    RefreshTabPage();
  } else {
    SetupNodeMarkNumericValues(SetupNodeFindByItem(Item, gCurrentPageNode));
    // The next pass of the page timer takes this refresh as an edit's.
    gSetupEditRefresh = TRUE;
    SetupRefreshCurrentPage(0);
  }
  return !EFI_ERROR(Status);
}

// An entry of an expanded ordered list: the chosen option (option number
// *Data, checked against the options the item holds) goes to the entry's
// position; the position that held it takes the entry's old value, so the
// list keeps each value once. The whole list is written with its width.
BOOLEAN ActivateOrderedEntry(CONTROL_RECORD* Entry, SETUP_NODE_ITEM* Item, const VOID* Data) {
  CONTROL_RECORD* Whole = nullptr;
  UINTN Position = 0;
  if (Data == nullptr || !OrderedListEntryPlace(Entry, &Whole, &Position)) {
    return FALSE;
  }
  if (Item->Options == nullptr && EFI_ERROR(SetupItemLoadOptions(Item))) {
    return FALSE;
  }
  UINT32 Chosen = 0;
  MemCopy(&Chosen, Data, sizeof(Chosen));
  UINTN Width = ControlStorageWidth(Whole);
  UINT8 Order[kMaxOrderedListContainers] = {};
  if (Chosen >= Item->Options->Count || Width == 0 || Width > sizeof(Order) || Position >= Width) {
    return FALSE;
  }
  UINTN Offset = QuestionVarOffset(ControlOpcode(Whole));
  if (EFI_ERROR(ReadVariableSlice(Whole->VariableIndex, Offset, Width, Order, FALSE))) {
    return FALSE;
  }
  UINT8 Value = static_cast<UINT8>(Item->Options->Entries[Chosen].Value);
  for (UINTN Other = 0; Other < Width; Other++) {
    if (Other != Position && Order[Other] == Value) {
      Order[Other] = Order[Position];
      break;
    }
  }
  Order[Position] = Value;
  ControlSaveOldValue(Whole);
  EFI_STATUS Status = WriteVariableSlice(Whole->VariableIndex, Offset, Width, Order);
  CallDriver(Whole, Item);
  // Every entry shows its position again (two of them changed).
  RefreshTabPage();
  return !EFI_ERROR(Status);
}

BOOLEAN ResetRequiredType(ControlType Type) {
  return Type == ControlType::OneOf || Type == ControlType::CheckBox || Type == ControlType::Numeric ||
         Type == ControlType::OrderedList || Type == ControlType::String;
}

VOID ActivateEngineItem(SETUP_NODE_ITEM* Item, VOID* Data) {
  CONTROL_RECORD* Control = SetupItemControl(Item);
  if (Control == nullptr || Item->ItemKind == 0) {
    return;
  }
  ControlType Type = TypeOf(Control);
  BOOLEAN Done = TRUE;
  switch (Type) {
    case ControlType::Goto:
      ActivateRef(Control, Item);
      break;
    case ControlType::Date:
    case ControlType::Time:
      Done = ActivateDateTime(Control, Item, static_cast<const EFI_TIME*>(Data));
      break;
    case ControlType::OneOf:
      Done = ActivateOneOf(Control, Item, Data);
      break;
    case ControlType::OrderedList:
      Done = IsExpandedControl(Control) ? ActivateOrderedEntry(Control, Item, Data) : ActivateValue(Control, Item, Data, FALSE);
      break;
    case ControlType::CheckBox:
      Done = ActivateValue(Control, Item, Data, TRUE);
      break;
    case ControlType::Password:
      // Enter in a box of the open dialog is the dialog's own.
      if (!SetupPasswordDialogEnter(Item)) {
        SetupShowPasswordDialog(Item);
      }
      break;
    case ControlType::Action:
      ActionRouteConfig(Control);
      if (HasCallback(Control)) {
        ControlSaveOldValue(nullptr);
        ControlInvokeCallback(Control, Control->QuestionId, kEngineActionChange);
      }
      break;
    case ControlType::Text:
    case ControlType::Subtitle:
    case ControlType::Label:
      // Statements hold no value: nothing to write.
      SetupRefreshCurrentPage(0);
      Done = FALSE;
      break;
    default:
      Done = ActivateValue(Control, Item, Data, FALSE);
      break;
  }
  if (Done && ResetRequiredType(Type) && (Control->Flags & CONTROL_FLAG_RESET_REQUIRED) != 0) {
    gResetOnExit = TRUE;
  }
}

VOID ActivateLayoutItem(SETUP_NODE_ITEM* Item, VOID* Data) {
  switch (Item->ItemKind) {
    case 0x10003:
    case 0x10004:
    case 0x1000A:
    case 0x1000B:
    case 0x1000C:
    case 0x1000D:
    case kItemButtonLabel:
    case 0x10018:
    case 0x10026:
    case 0x10038:
    case 0x10054:
      CallActivate(Item, nullptr);
      return;
    case kItemLabelA:
    case kItemLabelB:
      CallActivate(Item, Data);
      return;
    case kItemGlobalText:
      // The edit box's field commits its text into the caller's buffer.
      EditBoxStoreText(Data);
      CallRowHandler(Item);
      return;
    case kItemForeignQuestion:
    case kItemOptionList:
    case kItemOptionList2:
    case kItemLanguageList:
      CallSelect(Item, Data);
      return;
    case kItemYear:
    case kItemMonth:
    case kItemDay:
    case kItemHour:
    case kItemMinute:
    case kItemSecond:
      if (Data != nullptr) {
        INT32 Value = 0;
        MemCopy(&Value, Data, sizeof(UINT16));
        SetupClampEditedTimeField(Item->ItemKind, static_cast<INT16>(Value));
      }
      CallActivate(Item, nullptr);
      return;
    default:
      CallRowHandler(Item);
      return;
  }
}

VOID HandleBack(SETUP_NODE_ITEM* Item) {
  CONTROL_RECORD* Control = SetupItemControl(Item);
  if (Control != nullptr && (TypeOf(Control) == ControlType::Date || TypeOf(Control) == ControlType::Time)) {
    SetupRefreshCurrentPage(0);
  }
  switch (Item->ItemKind) {
    case kItemFavourite:
    case 0x1004C:
    case 0x1004D:
    case kItemToolA:
    case kItemToolB:
    case kItemToolC:
      CallActivate(Item, nullptr);
      return;
    case kItemOptionList2: {
      INT16 Leave = -2;
      CallSelect(Item, &Leave);
      return;
    }
    case kItemBootPriorityPage:
    case kItemBootMenuPage:
      SetupShowMessageBox(0, 0, Item->ItemKind == kItemBootPriorityPage ? 15 : 24);
      return;
    case kItemFormArea:
      LeaveCurrentForm();
      return;
    case kItemPasswordPage:
      // ESC closes the password dialog as its "Cancel" does.
      if (gSetupDialogOpen != 1) {
        OnPasswordCancel(Item);
        return;
      }
      GetGuiApplication()->ModalExitRequested = TRUE;
      return;
    case kItemDialogButton:
    case kItemOptionList:
    case kItemLanguageList:
    case kItemPageRoot:
      if (gSetupDialogOpen == 1) {
        GetGuiApplication()->ModalExitRequested = TRUE;
      } else {
        SetupNodeShowPage(gCurrentPageNode, gCurrentFocusItem);
      }
      return;
    default:
      return;
  }
}

VOID HandleTimer(SETUP_NODE_ITEM* Item, VOID* Data) {
  if (Data != nullptr) {
    UINT32 Flag = 0;
    MemCopy(&Flag, Data, sizeof(Flag));
    if (Flag == kMonitorRefreshOn) {
      gSetupMonitorRefresh = 1;
    } else if (Flag == kMonitorRefreshOff) {
      gSetupMonitorRefresh = 0;
    }
  }
  if (gLastShownPage == nullptr || gLastShownPage != gAdvancedMainPage) {
    return;
  }
  if (Item->ItemKind == kItemFormArea && gCurrentPageNode != nullptr && gSetupMonitorRefresh == 1) {
    // Only the questions whose refresh interval ran out are read again, and
    // the page is redrawn only when one of them was: a redraw of every row
    // gives each widget its value again, which would move the focus of an
    // open list back to the chosen option while the user steps through it.
    BOOLEAN Changed = FALSE;
    RefreshNodeStates(gCurrentTabPageNode, &Changed);
    // The edit's refresh has been seen by this pass.
    gSetupEditRefresh = FALSE;
    if (Changed) {
      SetupNodeApplyDirty(gCurrentPageNode);
    }
  } else if (Item->ItemKind == kItemMonitorRow) {
    // The frame's hardware monitor: its row handler is the refresh.
    CallRowHandler(Item);
  }
}

// The setup page container reports the focused control by pointing Data
// at that control's event context, a word that lives only during the
// call: the context is the control's node item, and that item (never the
// word's address) is what the current page gives the focus to again. A
// control without an item leaves the remembered one in place.
VOID RememberFocusItem(const VOID* Data) {
  if (Data == nullptr) {
    return;
  }
  UINT64 Context = 0;
  MemCopy(&Context, Data, sizeof(Context));
  SETUP_NODE_ITEM* Focused = reinterpret_cast<SETUP_NODE_ITEM*>(static_cast<UINTN>(Context));
  if (SetupItemPresent(Focused)) {
    gCurrentFocusItem = Focused;
  }
}

VOID HandleKeys(SETUP_NODE_ITEM* Item, UINT32 Code, VOID* Data) {
  CGuiApplication* App = GetGuiApplication();
  CONTROL_RECORD* Control = SetupItemControl(Item);
  GUI_KEY_RECORD Key = App->KeyRecord;
  // The boxes of the password dialog offer each character they would store
  // (and Backspace) to the dialog's texts, which refuse what they do not
  // take; no key offered there is a hot key. A password row of a form page
  // (its prompt) keeps the hot keys of every row.
  if (Control != nullptr && TypeOf(Control) == ControlType::Password && PasswordPageTextOf(Item) != kPasswordTextCount) {
    SetupPasswordDialogKey(Item, Code, Data);
    return;
  }
  if (Item->ItemKind == kItemFavourite || Item->ItemKind == kItemToolA || Item->ItemKind == kItemToolB) {
    CallActivate(Item, nullptr);
    return;
  }
  BOOLEAN F12 = App->KeyRecord.ScanCode == kScanF12;
  if (gSetupDialogOpen != 1 && !F12) {
    MatchSetupHotKey(&Key);
  }
  if (F12) {
    MatchSetupHotKey(&App->KeyRecord);
  }
}

}  // namespace

BOOLEAN MatchSetupHotKey(const GUI_KEY_RECORD* Key) {
  if (Key == nullptr || gSetupHotKeyTable == nullptr) {
    return FALSE;
  }
  for (UINTN Row = 0; Row < gSetupHotKeyCount; Row++) {
    const SETUP_HOT_KEY_ROW& Entry = gSetupHotKeyTable[Row];
    if (Entry.ScanCode == Key->ScanCode && Entry.UnicodeChar == Key->UnicodeChar &&
        KeyShiftStateMatch(Key->KeyShiftState, Entry.ShiftPattern) && Entry.Handler != nullptr) {
      Entry.Handler();
    }
  }
  return FALSE;
}

VOID SetupClampEditedTimeField(UINT32 ItemKind, INT32 Value) {
  EFI_TIME& Time = gSetupEditedTime;
  switch (ItemKind) {
    case kItemYear:
      Time.Year = static_cast<UINT16>(Value < 1998 ? 1998 : Value > 2097 ? 2097 : Value);
      break;
    case kItemMonth: {
      Time.Month = static_cast<UINT8>(Value < 1 ? 1 : Value > 12 ? 12 : Value);
      UINT8 Days = SetupDaysInMonth(Time.Year, Time.Month);
      if (Time.Day > Days) {
        Time.Day = Days;
      }
      break;
    }
    case kItemDay: {
      INT32 Days = SetupDaysInMonth(Time.Year, Time.Month);
      Time.Day = static_cast<UINT8>(Value < 1 ? 1 : Value > Days ? Days : Value);
      break;
    }
    case kItemHour:
      Time.Hour = static_cast<UINT8>(Value < 0 || Value > 23 ? 0 : Value);
      break;
    case kItemMinute:
      Time.Minute = static_cast<UINT8>(Value < 0 || Value > 59 ? 0 : Value);
      break;
    case kItemSecond:
      Time.Second = static_cast<UINT8>(Value < 0 || Value > 59 ? 0 : Value);
      break;
    default:
      break;
  }
}

UINT8 SetupNodeSpecialAction(CONTROL_RECORD* Control, SETUP_NODE_ITEM* Item) {
  if (RunControlMenuAction(Control, Item)) return 1;
  const SPECIAL_CONTROL_RECORD* Special = nullptr;
  UINT16 Value = Control != nullptr ? ControlConditionValue(Control, &Special) : kNoConditionValue;
  if (Value == kNoConditionValue || Special == nullptr) return 0;
  return SetupRunSpecialRecord(Control, Value, Special);
}

VOID SetupWidgetEvent(UINT64 Context, CONTROL_EVENT* Event, VOID* Data) {
  SETUP_NODE_ITEM* Item = reinterpret_cast<SETUP_NODE_ITEM*>(static_cast<UINTN>(Context));
  if (Event == nullptr || !SetupItemPresent(Item)) {
    return;
  }
  switch (Event->Code) {
    case kCodeEnter:
    case kCodeEnter2:
      return;
    case kCodePointerOver:
      if (Item->ItemKind == kItemQuestionRow && Item->Callback != nullptr) {
        Item->Callback(Item, Data);
      } else if (Item->ItemKind == kItemForeignQuestion) {
        CallSelect(Item, Data);
      }
      return;
    case kCodeActivate:
      if (Item->Origin == kItemOriginEngine) {
        ActivateEngineItem(Item, Data);
      } else {
        ActivateLayoutItem(Item, Data);
      }
      return;
    case kCodeBack:
      HandleBack(Item);
      return;
    case kCodeTimer:
      HandleTimer(Item, Data);
      return;
    case kCodeLabelChange:
    case kCodeLabelChange2:
      if (Item->ItemKind == kItemLabelA) {
        CallActivate(Item, Data);
      }
      return;
    case kCodeSwitchChange:
    case kCodeSwitchChange2:
      if (Item->ItemKind == kItemLabelB) {
        CallActivate(Item, Data);
      } else if (Item->ItemKind == kItemSwitchB) {
        CallRowHandler(Item);
      }
      return;
    case kCodeRememberFocus:
      RememberFocusItem(Data);
      return;
    case kCodeTimeField:
      if (Item->ItemKind >= kItemYear && Item->ItemKind <= kItemSecond) {
        EFI_TIME Scratch = gSetupEditedTime;
        CallActivate(Item, &Scratch);
      }
      return;
    case kCodeFocusValue: {
      SETUP_NODE* Node = SetupNodeFindByItem(Item, gCurrentPageNode);
      if (Item->Origin == kItemOriginEngine && Node != nullptr && Node->Parent != nullptr &&
          SetupItemPresent(Node->Parent->Item) && Node->Parent->Item->ItemKind == kItemQuestionRow) {
        CView* View = SetupNodeView(Node);
        CView* Parent = View != nullptr ? View->GetParent() : nullptr;
        CView* Next = Parent != nullptr ? Parent->FindNextFocusable(View->GetNextSibling()) : nullptr;
        if (Next != nullptr) {
          GetGuiApplication()->SetFocus(Next);
        }
      }
      return;
    }
    default:
      HandleKeys(Item, Event->Code, Data);
      return;
  }
}
