// The Advanced-mode frame ("VELK UEFI Utility BIOS - Advanced Mode"): one
// static page with the top bar (title, clock and the tool buttons), the
// content area that hosts the tab bar, the form pages and the help line,
// the hardware-monitor panel on the right, the bottom bar and the version
// banner; its two style sets authored at 1024 x 768; the panel's readouts
// and their refresh on the frame's timer; the buttons' tooltips and
// activations; the switch between Advanced mode and Vy mode; and the
// program's formatted string store.
//
// The tabs, the form pages, the navigation and the help text live with the
// form-page navigation, which finds its places in the frame by the element
// ids below (the tab bar, the form-page container and the help line).
#pragma once

#include "setup/setup_node.h"
#include "setup/style_table.h"
#include "uefi/hii/hii_types.h"

// Row keys of the frame's rows.
enum : UINT32 {
  kFrameRowRoot = 28672,
  kFrameRowBackdrop = 28673,
  kFrameRowDecorFirst = 28674,  // 28674 to 28677: the state labels of the root
  kFrameRowBanner = 28678,
  kFrameRowTopBar = 28679,
  kFrameRowClockBox = 28680,
  kFrameRowClock = 28681,
  kFrameRowLogo = 28682,
  kFrameRowTopMark = 28683,
  kFrameRowTopButtons = 28684,
  kFrameRowHotKeys = 28685,
  kFrameRowMyFavorite = 28687,
  kFrameRowLanguage = 28690,
  kFrameRowZfan = 28691,
  kFrameRowWizard = 28693,
  kFrameRowContent = 28695,
  kFrameRowTabBar = 28696,
  kFrameRowFormPages = 28698,
  kFrameRowHelpIcon = 28702,
  kFrameRowHelpLine = 28703,
  kFrameRowMonitor = 28704,
  kFrameRowMonitorList = 28705,
  kFrameRowMonitorHeading = 28706,
  kFrameRowMonitorIcon = 28707,
  kFrameRowMonitorTitle = 28708,
  kFrameRowBottomBar = 28712,
  kFrameRowLastModified = 28715,
  kFrameRowSeparator = 28716,  // three rows share it
  kFrameRowVyMode = 28717,
  kFrameRowFaq = 28718,
  kFrameRowTitle = 28724,  // the screen's title in the top bar
};

// Element ids (style keys) the other screens look the frame up by.
enum : UINT32 {
  kFrameElementRoot = 30720,
  kFrameElementBanner = 30726,
  kFrameElementTopBar = 30727,
  kFrameElementClock = 30729,
  kFrameElementTopButtons = 30732,
  kFrameElementHotKeys = 30733,
  kFrameElementMyFavorite = 30735,
  kFrameElementLanguage = 30738,
  kFrameElementZfan = 30739,
  kFrameElementWizard = 30741,
  kFrameElementContent = 30743,
  kFrameElementTabBar = 30744,
  kFrameElementTab = 30745,
  kFrameElementFormPages = 30747,
  kFrameElementHelpIcon = 30752,
  kFrameElementHelpLine = 30753,
  kFrameElementMonitor = 30754,
  kFrameElementMonitorList = 30755,
  kFrameElementMonitorHeading = 30756,
  kFrameElementGroupTitle = 30759,
  kFrameElementHalfRow = 30760,
  kFrameElementFullRow = 30761,
  kFrameElementHalfLabel = 30762,
  kFrameElementFullLabel = 30763,
  kFrameElementHalfValue = 30764,
  kFrameElementFullValue = 30765,
  kFrameElementGroupSeparator = 30766,
  kFrameElementBottomBar = 30767,
  kFrameElementLastModified = 30770,
  kFrameElementSeparator = 30771,
  kFrameElementVyMode = 30772,
  kFrameElementFaq = 30773,
  kFrameElementFaqPanel = 30774,
  kFrameElementTitle = 30779,
};

// ItemKinds the frame's rows get.
enum : UINT32 {
  kItemFrameRoot = 0x10014,     // the form area: back and the question refresh
  kItemFramePanel = 0x10019,    // the hardware monitor: the timer refresh
  kItemTabBar = 0x1000F,
  kItemToolButton = 0x10028,
};

// The rows of the frame's table (the 35 of the layout and the title).
constexpr UINTN kFrameRowCount = 36;
// The rows of the FAQ panel.
constexpr UINTN kFaqRowCount = 5;

// The hardware-monitor refresh table: 12 readouts, one per timer event,
// and the position that redraws them (a cycle is 13 events).
constexpr UINTN kMonitorRefreshRows = 12;
struct MONITOR_REFRESH_ROW {
  UINTN ProviderId;  // a text id of QuerySystemInfo
  EFI_STRING_ID LabelToken;
  EFI_STRING_ID ValueToken;
};
extern const MONITOR_REFRESH_ROW gMonitorRefreshTable[kMonitorRefreshRows];

// The tooltip's size and its distance below the pointer.
constexpr INT32 kTooltipWidth = 115;
constexpr INT32 kTooltipHeight = 25;
constexpr INT32 kTooltipBelowPointer = 32;
// The hints of the buttons.
constexpr EFI_STRING_ID kHintHotKeys = 554;
constexpr EFI_STRING_ID kHintMyFavorite = 555;
constexpr EFI_STRING_ID kHintZfan = 556;
constexpr EFI_STRING_ID kHintWizard = 558;
constexpr EFI_STRING_ID kHintLanguage = 559;

// The frame's style set: 0 the first, else the second (the "Setup" byte
// 671 that the Advanced-mode entry reads).
extern UINT8 gFrameStyleSet;
// The readout position of the panel (0 to 12).
extern UINTN gMonitorRefreshPosition;
// The item focused when the user switched to Vy mode.
extern SETUP_NODE_ITEM* gVyModeReturnItem;
// The Advanced frame's own focus item (the tab or row last activated).
extern SETUP_NODE_ITEM* gAdvancedFrameFocusItem;

/**
  Builds the frame: the rows, the tabs, the FAQ panel and the
  hardware-monitor panel, then the form pages built ahead (forms 10001,
  10003, 10008, 10009, 10002, 10012, 10014, 10016 and 10017). A frame built
  before is released first.

  @retval EFI_SUCCESS           the frame is gAdvancedMainPage
  @retval EFI_OUT_OF_RESOURCES  no memory for the rows (no frame)
**/
EFI_STATUS BuildAdvancedFrame();

// The frame's rows, linked and styled with the style set of
// gFrameStyleSet; the root becomes gAdvancedMainPage.
EFI_STATUS BuildAdvancedFrameRows();

// The hardware-monitor groups under the monitor list (ElementId 30755):
// processor, memory and voltage, each with a heading and one row per
// entry, as many entries as the group's row count of the information
// providers allows (at most the group's table). Nothing without the list.
VOID BuildHardwareMonitorPanel();

// One readout of the refresh table per call (the frame's timer event);
// every thirteenth call redraws the texts of the cycle before at once.
// Nothing while the pointer driver says it is busy.
VOID RefreshHardwareMonitor(SETUP_NODE_ITEM* Item);

// The buttons of the bars: Mode null is an activation, *Mode 0 the pointer
// entering the button (its tooltip shows), 1 leaving it (it hides).
VOID OnHotKeysButton(SETUP_NODE_ITEM* Item, VOID* Mode);
VOID OnLanguageButton(SETUP_NODE_ITEM* Item, VOID* Mode);
VOID OnFaqButton(SETUP_NODE_ITEM* Item, VOID* Mode);
// The bottom bar's two row buttons (activation only).
VOID OnLastModifiedButton(SETUP_NODE_ITEM* Item, VOID* Unused);
VOID OnVyModeButton(SETUP_NODE_ITEM* Item, VOID* Unused);
// F7: from the frame to the dashboard, from the dashboard back; nothing on
// any other page.
VOID OnModeToggleKey();

// The tooltip under the pointer with the button's hint (115 x 25, 32 below
// the pointer, in front). With MoveAtEdge it moves to x = screen width - 125
// when the box would reach the right or the bottom edge; without it, it
// stays where it was shown last in that case.
VOID ShowButtonTooltip(EFI_STRING_ID Hint, BOOLEAN MoveAtEdge);
// The tooltip sent behind and laid out again.
VOID HideButtonTooltip();
// Mode of a button callback: 0xFFFF for an activation (null), else the
// low 16 bits of *Mode.
UINT16 ButtonCallbackMode(const VOID* Mode);

// The frame, the FAQ panel and the monitor groups released, their widgets
// first: call it while the root views still exist.
VOID ReleaseAdvancedFrame();
// The FAQ panel's tree (null until the frame is built).
SETUP_NODE* AdvancedFaqPanel();
// The style table of the frame's style set while the frame exists (the
// tabs are styled with it), else null.
const STYLE_TABLE_ENTRY* AdvancedFrameStyleTable();
// The node of the frame with this element id (the frame's root excluded).
SETUP_NODE* AdvancedFrameNode(UINT32 ElementId);

/**
  Formats into a buffer of 1028 characters (a longer text is cut at 1027)
  and stores the text as string Token of HiiHandle in every language of
  the package.

  @retval EFI_SUCCESS           stored
  @retval EFI_INVALID_PARAMETER no format
  @retval others                as the store returned
**/
EFI_STATUS EFIAPI HiiSetStringFormatted(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID Token, const CHAR16* Format, ...);
constexpr UINTN kFormattedStringChars = 1028;
