// SETUP_NODE and its companions: one node of a screen's tree (which widget
// class shows it, where its text and value come from, how it is styled and
// what must be refreshed), the item that binds it to an engine question, a
// static layout row or a pair of strings, the generic row payload, and the
// rows of a static page table.
#pragma once

#include "uefi/uefi_base.h"

struct PROPERTY_ENTRY;
struct SETUP_NODE_ITEM;

// Item origins.
enum : UINT32 {
  kItemOriginEngine = 0x1000,     // engine question or statement (Data: its CONTROL_RECORD)
  kItemOriginLayoutRow = 0x1001,  // static layout row (Data: the row payload)
  kItemOriginStringPair = 0x1002, // pair of string ids (Data: SETUP_STRING_PAIR)
};

// ItemKinds of engine items.
enum : UINT32 {
  kItemPrompt = 0x10000,
  kItemHelp = 0x10001,
  kItemValue = 0x10002,
  kItemReadout = 0x10005,
  kItemSearchedPage = 0x10010,
  kItemQuestionList = 0x10011,
  kItemQuestionRow = 0x10012,
  kItemFocusableStatement = 0x40001,
};

// ItemKinds of layout-row items that the tree itself interprets.
enum : UINT32 {
  kItemFormTitle = 0x10004,
  kItemTextLabel = 0x10013,
  kItemFormArea = 0x10014,
  kItemButtonLabel = 0x10015,
  kItemNeverFocusable = 0x10017,
  kItemPagePath = 0x10018,
  kItemOptionList = 0x1001E,
  kItemGlobalText = 0x1001F,
  kItemYear = 0x10020,
  kItemMonth = 0x10021,
  kItemDay = 0x10022,
  kItemHour = 0x10023,
  kItemMinute = 0x10024,
  kItemSecond = 0x10025,
  kItemNeverFocusable2 = 0x10026,
  kItemLabelA = 0x10027,
  kItemLabelB = 0x10028,
  kItemOptionList2 = 0x10029,
  kItemLanguageList = 0x1002A,
  kItemLabel = 0x10030,
  kItemBootDevice = 0x10073,
  kItemFixedSetup = 0x10080,
  kItemFixedBoot = 0x10081,
  kItemFixedBootOrder = 0x10082,
  kItemFixedBbs = 0x10083,
  kItemPageRoot = 0x10100,
  kItemSharedPayload = 0x10141,
  kItemForeignQuestion = 0x41001,
  kItemSelectedOptions = 0x41002,
  kItemSwitchA = 0x41003,
  kItemSwitchB = 0x41004,
};

// Dirty values (others are cleared without effect).
enum : UINT8 {
  kDirtyNone = 0,
  kDirtyCondition = 1,
  kDirtyText = 2,
  kDirtyValue = 4,
  kDirtyRebuild = 8,
};

// Condition classes of an item.
enum : UINT8 {
  kItemClassNormal = 0,
  kItemClassGrayed = 1,
  kItemClassHidden = 2,
};

// Widget class codes of the factory.
enum : UINT32 {
  kKindStaticText = 1001,
  kKindButton = 1002,
  kKindCheckBox = 1003,
  kKindListBox = 1004,
  kKindStateLabel = 1005,
  kKindEditBox = 1006,
  kKindPlainView = 1007,
  kKindPopupSelector = 1008,
  kKindRulerSlider = 1009,
  kKindDateEdit = 1010,
  kKindTimeEdit = 1011,
  kKindSlider = 1012,
  kKindListItemButton = 1013,
  kKindClock = 1015,
  kKindMiniChart = 1016,
  kKindTextStateLabel = 1017,
  kKindSeparator = 1018,
  kKindAnimatedImage = 1019,
  kKindIconButton = 1020,
  kKindToggleSwitch = 1021,
  kKindValueButton = 1022,
  kKindPageContainer = 2001,
  kKindVerticalList = 2002,
  kKindHorizontalList = 2003,
  kKindItemRow = 2004,
  kKindSlideOut = 2005,
  kKindScrollView = 2006,
  kKindDragList = 2007,
  kKindTreeNode = 2008,
  kKindFanCurveChart = 2009,
  kKindSlidingPage = 2010,
  kKindSetupPage = 2011,
};

// The item callback of question rows (shows the question's help).
typedef VOID (*SETUP_ITEM_CALLBACK)(SETUP_NODE_ITEM* Item, VOID* Data);
// The row handler of a generic row payload.
typedef VOID (*SETUP_ROW_HANDLER)(SETUP_NODE_ITEM* Item);

// Option vector of a one-of question: a count, the entries, the HII handle.
#pragma pack(push, 1)
struct SETUP_OPTION_ENTRY {
  UINT16 StringId;
  UINT64 Value;
};
#pragma pack(pop)
struct SETUP_OPTION_VECTOR {
  UINT16 Count;
  SETUP_OPTION_ENTRY* Entries;  // owned by the vector's allocation (follows it)
  VOID* HiiHandle;
};

struct SETUP_NODE_ITEM {
  UINT32 Origin;
  UINT32 ItemKind;
  SETUP_OPTION_VECTOR* Options;  // owned
  VOID* Data;                    // owned when OwnsData is set
  UINT8 ConditionClass;
  VOID* Text;                    // owned cached text or value bytes
  UINT32 TextLength;             // bytes of Text, the terminator included
  UINT8 RefreshCountdown;
  UINT8 RefreshReload;
  SETUP_ITEM_CALLBACK Callback;
  UINT64 LastRowKey1;
  UINT64 LastRowKey2;
  UINT16 PageId;
  UINT16 FormId;
  // Set when the item owns Data: the payloads the row builders make. Engine
  // items point at the engine's records, and copies and shared payloads own
  // nothing, so that releasing a tree frees every payload once.
  BOOLEAN OwnsData;
};

// The payload of the generic row builders (Origin 0x1001): a string id and
// the row's handler, then room for the select and activate functions that
// the event handler calls for some ItemKinds.
typedef VOID (*SETUP_ITEM_FUNCTION)(SETUP_NODE_ITEM* Item, VOID* Data);
struct SETUP_ROW_PAYLOAD {
  UINT16 StringId;
  SETUP_ROW_HANDLER Handler;
  SETUP_ITEM_FUNCTION Select;
  SETUP_ITEM_FUNCTION Activate;
  UINT32 ActionCode;  // what a dialog button does (the message box's buttons)
};

// A pair of string ids (Origin 0x1002); 0 is none.
struct SETUP_STRING_PAIR {
  UINT16 First;
  UINT16 Second;
};

// The all-ones item value: a node without item.
#define SETUP_NO_ITEM (reinterpret_cast<SETUP_NODE_ITEM*>(~static_cast<UINTN>(0)))

struct SETUP_NODE {
  SETUP_NODE_ITEM* Item;
  UINT32 ValueFormat;   // value kind of the text (0: no text)
  UINT32 ValueSource;   // holder kind of the value record (0: none)
  UINT32 Kind;          // widget class code
  VOID* Widget;         // a CControl, or a CView for Kind 1007; null until created
  PROPERTY_ENTRY* Properties;
  UINT8 Dirty;
  UINT8 HasCallback;
  UINT32 ElementId;
  UINT32 RowKey;
  SETUP_NODE* Parent;
  SETUP_NODE* FirstChild;
  SETUP_NODE* Next;
  SETUP_NODE* Prev;
};

// One row of a static page table.
struct SETUP_LAYOUT_ROW {
  UINT64 Handler;      // SETUP_ROW_HANDLER as a number, 0 for none
  UINT32 StringId;
  UINT32 ValueFormat;
  UINT32 Kind;
  UINT32 ParentKey;    // RowKey of the parent row, 0 at the top
  UINT32 RowKey;
  UINT32 ElementId;
};

// True for a real item (neither null nor the all-ones value).
inline BOOLEAN SetupItemPresent(const SETUP_NODE_ITEM* Item) { return Item != nullptr && Item != SETUP_NO_ITEM; }
