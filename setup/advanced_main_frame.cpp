// The Advanced-mode frame: see advanced_main_frame.h.
#include "setup/advanced_main_frame.h"

#include "engine/core/driver_globals.h"
#include "engine/core/hii_languages.h"
#include "engine/core/hii_utilities.h"
#include "engine/core/pool_memory.h"
#include "engine/core/wide_format.h"
#include "gui/runtime/app/gui_application.h"
#include "gui/runtime/draw/render_manager.h"
#include "gui/runtime/draw/screen_buffer.h"
#include "gui/runtime/text/tooltip_box.h"
#include "gui/runtime/view/gui_image_package.h"
#include "gui/runtime/view/gui_scale.h"
#include "gui/runtime/view/root_window.h"
#include "gui/runtime/view/view.h"
#include "gui/widgets/widget_property_tags.h"
#include "setup/menu_actions.h"
#include "setup/question_rows.h"
#include "setup/setup_gui_session.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_widgets.h"
#include "setup/setup_placeholders.h"
#include "setup/style_table.h"
#include "setup/system_info.h"

// Builds, refreshes and takes down the Advanced mode's main page: tab bar, form area, hardware
// monitor, bar buttons and FAQ panel. BuildAdvancedFrame releases the last frame and resets the
// form navigation, turns a row table and a style table into nodes, then has the tabs and first
// form pages built inside them. The monitor takes one reading per call, passes it through string
// tokens and redraws at the end of a cycle. The node arrays and style table belong to this code;
// tabs and form pages are only hosted, so the release unlinks them before it frees the nodes.
UINT8 gFrameStyleSet = 0;
// Next row of gMonitorRefreshTable to read; the value kMonitorRefreshRows means that the cycle is
// complete and the next call draws instead of reading.
UINTN gMonitorRefreshPosition = 0;
// The item that had the focus when the user left for the Vy dashboard. OnModeToggleKey gives the
// focus back to it; ReleaseAdvancedFrame clears it so that it can't outlive the frame.
SETUP_NODE_ITEM* gVyModeReturnItem = nullptr;
SETUP_NODE_ITEM* gAdvancedFrameFocusItem = nullptr;

// Each row holds a provider id, a label token and a value token. The value tokens must match those
// of the monitor entry tables below, since a reading reaches the panel only through the string
// that both name: CPU temperature is written to 207, and the processor entry with label 206 shows
// 207. The order here is the order of reading, not of display.
const MONITOR_REFRESH_ROW gMonitorRefreshTable[kMonitorRefreshRows] = {
    {SYSINFO_TEXT_CPU_TEMPERATURE, 206, 207},   {SYSINFO_TEXT_REFERENCE_CLOCK, 208, 209},
    {SYSINFO_TEXT_CPU_CORE_VOLTAGE, 210, 211},  {SYSINFO_TEXT_MULTIPLIER, 212, 213},
    {SYSINFO_TEXT_CPU_MHZ, 204, 205},           {SYSINFO_TEXT_MEMORY_MHZ, 215, 216},
    {SYSINFO_TEXT_DRAM_VOLTAGE, 217, 219},      {SYSINFO_TEXT_DRAM_TERM_VOLTAGE, 218, 220},
    {SYSINFO_TEXT_MEMORY_MB, 221, 222},         {SYSINFO_TEXT_12V, 224, 225},
    {SYSINFO_TEXT_5V, 226, 227},                {SYSINFO_TEXT_3V3, 228, 229},
};

namespace {

constexpr UINT32 kTextKind = 105;
constexpr EFI_STRING_ID kVersionBanner = 0x0004;
constexpr EFI_STRING_ID kTitleToken = 0x0016;  // "VELK UEFI Utility BIOS - Advanced Mode"
// The root form 10001 stands first, so its page id is recorded before any other page is built.
// Forms not listed here, such as sub-form 10601, are not built by the frame.
constexpr UINT16 kFormsBuiltAhead[] = {10001, 10003, 10008, 10009, 10002, 10012, 10014, 10016, 10017};

// The artwork of the frame (the program's image set).
enum : UINT16 {
  // Backdrop, top glow and content panel come in pairs, one id for each palette. The other
  // pictures serve both style sets.
  kImageBackdrop = 4001,
  kImageBackdropAlternate = 4002,
  kImageTopGlow = 4003,
  kImageTopGlowAlternate = 4004,
  kImageLogo = 4005,
  kImageHelp = 4006,
  kImageMonitor = 4007,
  kImageBarSeparator = 4008,
  kImageGroupSeparator = 4009,
  kImageFaqCard = 4010,
  kImageFaqClose = 4011,
  kImageContentPanel = 4012,
  kImageContentPanelAlternate = 4013,
};

// The colours of a style set.
struct FRAME_PALETTE {
  UINT32 Screen;         // behind everything
  UINT32 TopBar;
  UINT32 Monitor;        // the hardware-monitor panel
  UINT32 BottomBar;
  UINT32 Text;
  UINT32 DimText;        // the help line
  UINT32 BannerText;     // the version banner
  UINT32 Accent;         // focused buttons
  UINT32 Hover;          // buttons under the pointer
  UINT32 ButtonFace;     // bottom-bar buttons
  UINT16 Backdrop;       // image ids
  UINT16 TopGlow;
  UINT16 ContentPanel;
};

// The first set: slate with a blue accent; the second ("Setup" byte 671
// not 0): the alternate colour theme, charcoal with an amber accent.
constexpr FRAME_PALETTE kPalettes[2] = {
    {0xFF0B121B, 0xFF121C28, 0xFF0E1720, 0xFF101A25, 0xFFFFFFFF, 0xFFA9B4C0, 0xFFD0DCE8, 0xFF2F7FD0, 0xFF26405E,
     0xFF1B2938, kImageBackdrop, kImageTopGlow, kImageContentPanel},
    {0xFF141210, 0xFF1E1A16, 0xFF15120E, 0xFF1B1711, 0xFFFFFFFF, 0xFFC2B8A8, 0xFFE0D8CC, 0xFFC8841E, 0xFF5A4222,
     0xFF2C251C, kImageBackdropAlternate, kImageTopGlowAlternate, kImageContentPanelAlternate},
};

// Monitor readouts, in the Part's colours.
constexpr UINT32 kMonitorHeadingColour = 0xFF1CECFE;
constexpr UINT32 kMonitorLabelColour = 0xFF9FA0A0;
constexpr UINT32 kMonitorValueColour = 0xFFFFFFFF;

// The monitor groups: an information id, the label and the value token.
struct MONITOR_ENTRY {
  UINT32 InfoId;
  UINT16 LabelToken;
  UINT16 ValueToken;
  UINT32 Reserved;
};
constexpr MONITOR_ENTRY kProcessorEntries[] = {
    {0, 204, 205, 4}, {4, 206, 207, 4}, {1, 208, 209, 4}, {3, 210, 211, 4}, {2, 212, 213, 4}};
constexpr MONITOR_ENTRY kMemoryEntries[] = {{7, 215, 216, 4}, {8, 217, 219, 4}, {10, 221, 222, 4}, {9, 218, 220, 4}};
constexpr MONITOR_ENTRY kVoltageEntries[] = {{11, 224, 225, 4}, {12, 226, 227, 4}, {13, 228, 229, 4}};
// Ties a heading and its entry table to a live counter. RowCount is a pointer, so the count is
// read at each build of the panel and not fixed when this table is initialised.
struct MONITOR_GROUP {
  EFI_STRING_ID Heading;
  const MONITOR_ENTRY* Entries;
  UINTN TableRows;
  const UINTN* RowCount;  // the providers' row count of the group
};
const MONITOR_GROUP kMonitorGroups[3] = {
    {0xCB, kProcessorEntries, sizeof(kProcessorEntries) / sizeof(kProcessorEntries[0]), &gMonitorProcessorRows},
    {0xD6, kMemoryEntries, sizeof(kMemoryEntries) / sizeof(kMemoryEntries[0]), &gMonitorMemoryRows},
    {0xDF, kVoltageEntries, sizeof(kVoltageEntries) / sizeof(kVoltageEntries[0]), &gMonitorVoltageRows},
};
// Rows of the panel at most: per group a heading row and its text, per
// entry a row, a label and a value; two separators.
constexpr UINTN kMonitorRowCapacity = 3 * 2 + (5 + 4 + 3) * 3 + 2;
// Keys run upward from here, so a full panel of 44 rows uses 0x7100 to 0x712B. Key 0 stays free
// because it marks a row without a parent and a failed Add.
constexpr UINT32 kMonitorFirstRowKey = 0x7100;
constexpr UINT32 kFaqRowClose = 28722;

// Array of kFrameRowCount nodes, owned here. gAdvancedMainPage points at its first element while
// this frame is the main page.
SETUP_NODE* gFrameNodes = nullptr;
// The monitor's rows live in an array of their own, so the panel can be rebuilt without touching
// the frame. Its top rows are linked under the frame's monitor list and must be unlinked before
// the array is freed.
SETUP_NODE* gMonitorNodes = nullptr;
UINTN gMonitorNodeCount = 0;
SETUP_NODE* gFaqNodes = nullptr;
SETUP_NODE* gFaqRoot = nullptr;
STYLE_TABLE_ENTRY* gFrameStyles = nullptr;  // the style set's table while the frame exists

// Lengths are written for 1024 x 768. At 1920 wide the horizontal factor is 1.875, so 837 becomes
// 1569; the vertical factor is separate, so don't use one for the other.
INT32 ScaledX(INT32 Value) { return GuiScaleSigned(Value, GuiScaleX); }
INT32 ScaledY(INT32 Value) { return GuiScaleSigned(Value, GuiScaleY); }

// --- Styles. -------------------------------------------------------------------

constexpr UINTN kFrameStyleCapacity = 420;

// Leaves the element open: call it between Box and End. Each font of the frame comes from the
// first file guid, and only the size varies.
VOID AddFont(CStyleTableBuilder& Styles, UINT32 Element, UINT32 Size) {
  Styles.AddGuid(Element, kPropFontGuid, gSetupFontFileGuids[0]);
  Styles.Add(Element, kPropFontSize, Size);
}

// A complete entry, closed with End. Add nothing more to the element after this call.
VOID AddText(CStyleTableBuilder& Styles, UINT32 Element, INT32 X, INT32 Y, INT32 Width, INT32 Height, UINT32 Colour,
             UINT32 FontSize) {
  Styles.Box(Element, X, Y, Width, Height);
  Styles.Add(Element, kPropTextColour, Colour);
  AddFont(Styles, Element, FontSize);
  Styles.End(Element);
}

VOID AddPicture(CStyleTableBuilder& Styles, UINT32 Element, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                UINT16 Image) {
  Styles.Box(Element, X, Y, Width, Height);
  Styles.Image(Element, gGuiImagePackageGuid, Image);
  Styles.End(Element);
}

// Unlike AddText and AddPicture, this leaves the element open so that the caller can add
// properties. Each call therefore needs a matching End before the next element starts.
VOID AddPanel(CStyleTableBuilder& Styles, UINT32 Element, INT32 X, INT32 Y, INT32 Width, INT32 Height,
              UINT32 Colour) {
  Styles.Box(Element, X, Y, Width, Height);
  // A colour of 0 means that no background property is written at all, which the purely grouping
  // containers use to let the layers below show.
  if (Colour != 0) {
    Styles.Add(Element, kPropBackgroundColour, Colour);
  }
}

// A button of the bars: its face, its label, focus and hover colours, and
// the hover events its tooltip needs.
VOID AddButton(CStyleTableBuilder& Styles, UINT32 Element, INT32 Width, INT32 Height, UINT32 FontSize,
               UINT32 Face, const FRAME_PALETTE& Palette) {
  // The position stays 0, 0 because the buttons sit in list or row containers, which carry the
  // spacing for them.
  Styles.Box(Element, 0, 0, Width, Height);
  Styles.Add(Element, kPropTextColour, Palette.Text);
  Styles.Add(Element, kPropBackgroundColour, Face);
  Styles.Add(Element, kPropValue336, Palette.Accent);
  Styles.Add(Element, kPropValue337, Palette.Hover);
  Styles.Add(Element, kPropHoverEvents, 1);
  Styles.Add(Element, kPropLabelHAlign, 1);
  AddFont(Styles, Element, FontSize);
  Styles.End(Element);
}

// The frame's table for one style set. Lengths at 1024 x 768; children
// are placed inside their parents.
STYLE_TABLE_ENTRY* BuildFrameStyles(UINT8 StyleSet) {
  // Any value other than 0 selects the second palette, so the index stays within the two entries
  // whatever the setup byte holds.
  const FRAME_PALETTE& P = kPalettes[StyleSet != 0 ? 1 : 0];
  CStyleTableBuilder S(kFrameStyleCapacity);
  AddPanel(S, kFrameElementRoot, 0, 0, 1024, 768, P.Screen);
  S.End(kFrameElementRoot);
  // Behind everything: the screen's colour, the backdrop picture, the rule
  // under the top bar, the form area's panel and the bottom band.
  AddPanel(S, 30721, 0, 0, 1024, 768, P.Screen);
  S.End(30721);
  // The backdrop layers and the widgets above them are separate elements that must line up by
  // hand: the content panel picture and the content element both start at y 81 and are 607 high,
  // ending at 688. Move both together.
  AddPicture(S, 30722, 0, 0, 1024, 768, P.Backdrop);
  AddPicture(S, 30723, 0, 75, 1024, 6, P.TopGlow);
  AddPicture(S, 30724, 0, 81, 837, 607, P.ContentPanel);
  AddPanel(S, 30725, 0, 700, 1024, 68, P.BottomBar);
  S.End(30725);
  S.Box(kFrameElementBanner, 0, 738, 1024, 24);
  S.Add(kFrameElementBanner, kPropTextColour, P.BannerText);
  S.Add(kFrameElementBanner, kPropLabelHAlign, 1);
  AddFont(S, kFrameElementBanner, 14);
  S.End(kFrameElementBanner);
  // The top bar: the mark, the title, the clock and the tool buttons.
  AddPanel(S, kFrameElementTopBar, 0, 0, 1024, 75, P.TopBar);
  S.End(kFrameElementTopBar);
  AddPanel(S, 30728, 0, 0, 208, 75, 0);
  S.End(30728);
  // At y 36, not 43: the weekday under the date stays inside the 75-high bar.
  S.Box(kFrameElementClock, 18, 36, 170, 36);
  S.Add(kFrameElementClock, kPropTextColour, P.Text);
  S.Add(kFrameElementClock, 314, P.Accent);
  AddFont(S, kFrameElementClock, 16);
  S.End(kFrameElementClock);
  AddPicture(S, 30730, 18, 6, 32, 32, kImageLogo);
  AddPicture(S, 30731, 208, 68, 816, 2, P.TopGlow);
  AddText(S, kFrameElementTitle, 60, 8, 640, 30, P.Text, 20);
  AddPanel(S, kFrameElementTopButtons, 208, 46, 816, 20, 0);
  // Four buttons of 160 with three gaps of 12 take 676 of the bar's 816, so there is room for
  // wider labels but not for a fifth button of this size: that would need 848.
  S.Add(kFrameElementTopButtons, kPropListSpacing, 12);
  S.End(kFrameElementTopButtons);
  const UINT32 TopButtons[] = {kFrameElementLanguage, kFrameElementMyFavorite, kFrameElementZfan,
                               kFrameElementWizard};
  // 160 wide, not 120: "Vy Tuning Wizard(F11)" needs it at font 13.
  for (UINT32 Element : TopButtons) {
    AddButton(S, Element, 160, 18, 13, P.TopBar, P);
  }
  // The content area: tabs, form pages and the help line.
  AddPanel(S, kFrameElementContent, 0, 81, 1024, 607, 0);
  S.End(kFrameElementContent);
  AddPanel(S, kFrameElementTabBar, 44, 0, 749, 29, 0);
  // The gap is tight on purpose of fit: eight tabs of 90 with seven gaps of 4 take 748 of the
  // bar's 749. A wider tab or gap, or a ninth tab, no longer fits.
  S.Add(kFrameElementTabBar, kPropListSpacing, 4);
  S.End(kFrameElementTabBar);
  // A tab: the form's title on the bar's colour, lit when focused.
  S.Box(kFrameElementTab, 0, 0, 90, 29);
  S.Add(kFrameElementTab, kPropTextColour, P.Text);
  S.Add(kFrameElementTab, kPropBackgroundColour, P.ButtonFace);
  S.Add(kFrameElementTab, kPropValue336, P.Accent);
  S.Add(kFrameElementTab, kPropValue337, P.Hover);
  S.Add(kFrameElementTab, kPropLabelHAlign, 1);
  AddFont(S, kFrameElementTab, 13);
  S.End(kFrameElementTab);
  AddPanel(S, kFrameElementFormPages, 0, 30, 837, 466, 0);
  // Keeps what a page draws within its 837 x 466 area. That area ends at 496 inside the content
  // element, above the help icon and help line, which start at 518 and 514.
  S.Add(kFrameElementFormPages, kPropClipChildren, 1);
  S.End(kFrameElementFormPages);
  AddPicture(S, kFrameElementHelpIcon, 11, 518, 26, 26, kImageHelp);
  AddText(S, kFrameElementHelpLine, 50, 514, 777, 86, P.DimText, 13);
  // The hardware monitor on the right.
  AddPanel(S, kFrameElementMonitor, 844, 80, 180, 608, P.Monitor);
  S.Add(kFrameElementMonitor, kPropTickPeriod, 3);
  S.End(kFrameElementMonitor);
  AddPanel(S, kFrameElementMonitorList, 12, 0, 160, 608, 0);
  S.End(kFrameElementMonitorList);
  // This element id styles both the panel's own heading row and the heading row of each group, so
  // a change of height here moves all of them.
  AddPanel(S, kFrameElementMonitorHeading, 0, 0, 160, 36, 0);
  S.End(kFrameElementMonitorHeading);
  AddPicture(S, 30757, 0, 8, 22, 22, kImageMonitor);
  AddText(S, 30758, 26, 4, 134, 30, P.Text, 15);
  AddText(S, kFrameElementGroupTitle, 0, 6, 156, 24, kMonitorHeadingColour, 14);
  // Two half rows of 78 fill the width of one full row of 156. Inside the 40-high row the label
  // covers y 2 to 20 and the value y 20 to 38, so they don't overlap.
  AddPanel(S, kFrameElementHalfRow, 0, 0, 78, 40, 0);
  S.End(kFrameElementHalfRow);
  AddPanel(S, kFrameElementFullRow, 0, 0, 156, 40, 0);
  S.End(kFrameElementFullRow);
  AddText(S, kFrameElementHalfLabel, 0, 2, 78, 18, kMonitorLabelColour, 12);
  AddText(S, kFrameElementFullLabel, 0, 2, 156, 18, kMonitorLabelColour, 12);
  AddText(S, kFrameElementHalfValue, 0, 20, 78, 18, kMonitorValueColour, 12);
  AddText(S, kFrameElementFullValue, 0, 20, 156, 18, kMonitorValueColour, 12);
  AddPicture(S, kFrameElementGroupSeparator, 0, 0, 156, 10, kImageGroupSeparator);
  // The bottom bar.
  AddPanel(S, kFrameElementBottomBar, 0, 708, 1024, 29, 0);
  // The margin starts the row at 150. With four buttons of 150, three separators of 2 and six gaps
  // of 12 it ends at 828, inside the 1024 of the bar.
  S.Add(kFrameElementBottomBar, kPropLayoutMarginX, 150);
  S.Add(kFrameElementBottomBar, kPropLayoutGapX, 12);
  S.End(kFrameElementBottomBar);
  const UINT32 BottomButtons[] = {kFrameElementLastModified, kFrameElementVyMode, kFrameElementHotKeys,
                                  kFrameElementFaq};
  for (UINT32 Element : BottomButtons) {
    AddButton(S, Element, 150, 26, 14, P.ButtonFace, P);
  }
  AddPicture(S, kFrameElementSeparator, 0, 3, 2, 20, kImageBarSeparator);
  // The FAQ panel (a page of its own).
  AddPanel(S, kFrameElementFaqPanel, 0, 0, 1024, 768, 0x80000000);
  S.End(kFrameElementFaqPanel);
  AddPicture(S, 30775, 362, 214, 300, 300, kImageFaqCard);
  AddPanel(S, 30776, 362, 520, 300, 40, 0);
  S.End(30776);
  // Placed inside element 30776, which starts at x 362: 362 + 266 + 34 is 662, the right edge of
  // the card above it.
  AddPicture(S, 30777, 266, 0, 34, 34, kImageFaqClose);
  AddText(S, 30778, 362, 470, 300, 40, P.Text, 14);
  // The caller owns the result. BuildAdvancedFrameRows treats a null table as out of memory and
  // frees a good one with PoolFree.
  return S.Finish();
}

// --- Rows. ---------------------------------------------------------------------

UINT32 FrameItemKind(const SETUP_LAYOUT_ROW* Row) {
  switch (Row->RowKey) {
    case kFrameRowRoot:
      return kItemFrameRoot;
    case kFrameRowClock:
    case kFrameRowLastModified:
    case kFrameRowVyMode:
      // OnLastModifiedButton and OnVyModeButton ignore the mode and act on every call, whereas
      // OnHotKeysButton, OnLanguageButton and OnFaqButton tell hover from activation. Check the
      // callback before moving a row from one kind to the other.
      return kItemButtonLabel;
    case kFrameRowHotKeys:
    case kFrameRowMyFavorite:
    case kFrameRowLanguage:
    case kFrameRowZfan:
    case kFrameRowWizard:
    case kFrameRowFaq:
      return kItemToolButton;
    case kFrameRowContent:
    case kFrameRowFormPages:
      return kItemSearchedPage;
    case kFrameRowTabBar:
      return kItemTabBar;
    case kFrameRowMonitor:
      return kItemFramePanel;
    default:
      // Catches the plain texts, which are the banner, the title and the monitor heading. Pictures
      // and containers have no string id and get kind 0.
      return Row->StringId != 0 && Row->Handler == 0 ? static_cast<UINT32>(kItemTextLabel) : 0;
  }
}

UINT64 HandlerOf(SETUP_ROW_HANDLER Function) { return reinterpret_cast<UINT64>(Function); }

// The row table: the layout's 35 rows and the title.
VOID FillFrameRows(SETUP_LAYOUT_ROW* Rows) {
  // The fields are handler, string id, value format, widget kind, parent key, own key and style
  // element. The root must stay the first row, because AdvancedFrameNode and ReleaseAdvancedFrame
  // take &gFrameNodes[0] for it. The three separators share one key, so a search by key can't tell
  // them apart.
  const SETUP_LAYOUT_ROW Table[kFrameRowCount] = {
      {0, 0, 0, kKindPageContainer, 0, kFrameRowRoot, kFrameElementRoot},
      {0, 0, 0, kKindPageContainer, kFrameRowRoot, kFrameRowBackdrop, 30721},
      {0, 0, 0, kKindStateLabel, kFrameRowRoot, 28674, 30722},
      {0, 0, 0, kKindStateLabel, kFrameRowRoot, 28675, 30723},
      {0, 0, 0, kKindStateLabel, kFrameRowRoot, 28676, 30724},
      {0, 0, 0, kKindStateLabel, kFrameRowRoot, 28677, 30725},
      {0, kVersionBanner, kTextKind, kKindStaticText, kFrameRowRoot, kFrameRowBanner, kFrameElementBanner},
      {0, 0, 0, kKindSetupPage, kFrameRowRoot, kFrameRowContent, kFrameElementContent},
      {0, 0, 0, kKindHorizontalList, kFrameRowContent, kFrameRowTabBar, kFrameElementTabBar},
      {0, 0, 0, kKindPageContainer, kFrameRowContent, kFrameRowFormPages, kFrameElementFormPages},
      {0, 0, 0, kKindStateLabel, kFrameRowContent, kFrameRowHelpIcon, kFrameElementHelpIcon},
      {0, 0, 0, kKindStaticText, kFrameRowContent, kFrameRowHelpLine, kFrameElementHelpLine},
      {0, 0, 0, kKindPageContainer, kFrameRowRoot, kFrameRowTopBar, kFrameElementTopBar},
      {0, 0, 0, kKindPageContainer, kFrameRowTopBar, kFrameRowClockBox, 30728},
      {0, 0, 0, kKindClock, kFrameRowClockBox, kFrameRowClock, kFrameElementClock},
      {0, 0, 0, kKindStateLabel, kFrameRowTopBar, kFrameRowLogo, 30730},
      {0, 0, 0, kKindStateLabel, kFrameRowTopBar, kFrameRowTopMark, 30731},
      {0, kTitleToken, kTextKind, kKindStaticText, kFrameRowTopBar, kFrameRowTitle, kFrameElementTitle},
      {0, 0, 0, kKindHorizontalList, kFrameRowTopBar, kFrameRowTopButtons, kFrameElementTopButtons},
      {0, 0xC3, kTextKind, kKindButton, kFrameRowTopButtons, kFrameRowLanguage,
       kFrameElementLanguage},
      {0, 0xC4, kTextKind, kKindButton, kFrameRowTopButtons, kFrameRowMyFavorite,
       kFrameElementMyFavorite},
      {0, 0xC8, kTextKind, kKindButton, kFrameRowTopButtons, kFrameRowZfan,
       kFrameElementZfan},
      {0, 0xC9, kTextKind, kKindButton, kFrameRowTopButtons, kFrameRowWizard,
       kFrameElementWizard},
      {0, 0, 0, kKindItemRow, kFrameRowRoot, kFrameRowBottomBar, kFrameElementBottomBar},
      {0, 0x123, kTextKind, kKindButton, kFrameRowBottomBar, kFrameRowLastModified,
       kFrameElementLastModified},
      {0, 0, 0, kKindStateLabel, kFrameRowBottomBar, kFrameRowSeparator, kFrameElementSeparator},
      {0, 0x124, kTextKind, kKindButton, kFrameRowBottomBar, kFrameRowVyMode,
       kFrameElementVyMode},
      {0, 0, 0, kKindStateLabel, kFrameRowBottomBar, kFrameRowSeparator, kFrameElementSeparator},
      {0, 0xC7, kTextKind, kKindButton, kFrameRowBottomBar, kFrameRowHotKeys,
       kFrameElementHotKeys},
      {0, 0, 0, kKindStateLabel, kFrameRowBottomBar, kFrameRowSeparator, kFrameElementSeparator},
      {0, 0x233, kTextKind, kKindButton, kFrameRowBottomBar, kFrameRowFaq, kFrameElementFaq},
      {HandlerOf(&RefreshHardwareMonitor), 0, 0, kKindPageContainer, kFrameRowRoot, kFrameRowMonitor,
       kFrameElementMonitor},
      {0, 0, 0, kKindItemRow, kFrameRowMonitor, kFrameRowMonitorList, kFrameElementMonitorList},
      {0, 0, 0, kKindItemRow, kFrameRowMonitorList, kFrameRowMonitorHeading, kFrameElementMonitorHeading},
      {0, 0, 0, kKindStateLabel, kFrameRowMonitorHeading, kFrameRowMonitorIcon, 30757},
      {0, 0xCA, kTextKind, kKindStaticText, kFrameRowMonitorHeading, kFrameRowMonitorTitle, 30758},
  };
  MemCopy(Rows, Table, sizeof(Table));
}

// The buttons' callbacks take (item, mode): they are the payload's
// activate function, which the node events call for the buttons' ItemKinds.
struct ROW_ACTIVATION {
  UINT32 RowKey;
  SETUP_ITEM_FUNCTION Activate;
};

VOID CloseFaqPanel(SETUP_NODE_ITEM* Item, VOID* Unused);

// One table serves the frame and the FAQ panel, so row keys must differ between the two. A key
// found in neither set of nodes is simply not matched.
const ROW_ACTIVATION kActivations[] = {
    {kFrameRowClock, &OpenDateTimeDialog},
    {kFrameRowLanguage, &OnLanguageButton},
    {kFrameRowMyFavorite, &MyFavoritesButton},
    {kFrameRowZfan, &ZfanControlButton},
    {kFrameRowWizard, &TuningWizardButton},
    {kFrameRowLastModified, &OnLastModifiedButton},
    {kFrameRowVyMode, &OnVyModeButton},
    {kFrameRowHotKeys, &OnHotKeysButton},
    {kFrameRowFaq, &OnFaqButton},
    {kFaqRowClose, &CloseFaqPanel},
};

// Each row with an activation gets it in its payload and reports its
// events.
VOID SetActivations(SETUP_NODE* Nodes, UINTN Count) {
  for (UINTN Index = 0; Index < Count; Index++) {
    SETUP_NODE_ITEM* Item = Nodes[Index].Item;
    // Rows without an item or payload can't hold a callback. For a listed key the payload must be
    // a SETUP_ROW_PAYLOAD, because the cast below is unchecked.
    if (!SetupItemPresent(Item) || Item->Data == nullptr) {
      continue;
    }
    for (const ROW_ACTIVATION& Row : kActivations) {
      if (Row.RowKey == Nodes[Index].RowKey) {
        static_cast<SETUP_ROW_PAYLOAD*>(Item->Data)->Activate = Row.Activate;
        Nodes[Index].HasCallback = 1;
      }
    }
  }
}

// --- The FAQ panel. ------------------------------------------------------------

VOID CloseFaqPanel(SETUP_NODE_ITEM* Item, VOID* Unused) {
  CView* View = SetupNodeView(gFaqRoot);
  if (View != nullptr) {
    // The panel is only put behind the page. Its nodes and widgets stay until the frame is
    // released, so hovering over the FAQ button can raise it again.
    View->SendToBack();
  }
  // Shows the page that was current with its focused item, so the keyboard focus returns to where
  // the panel was opened from.
  SetupNodeShowPage(gCurrentPageNode, gCurrentFocusItem);
}

UINT32 FaqItemKind(const SETUP_LAYOUT_ROW* Row) {
  switch (Row->RowKey) {
    case 28719:
      return kItemPageRoot;
    case kFaqRowClose:
      return kItemButtonLabel;
    case 28723:
      return kItemTextLabel;
    default:
      return 0;
  }
}

// Makes the nodes only; the widgets are created when the FAQ button is activated. The style table
// is the frame's own, so BuildAdvancedFrameRows has to run first.
EFI_STATUS BuildFaqPanel(const STYLE_TABLE_ENTRY* Styles) {
  const SETUP_LAYOUT_ROW Rows[kFaqRowCount] = {
      {0, 0, 0, kKindSlidingPage, 0, 28719, kFrameElementFaqPanel},
      {0, 0, 0, kKindStateLabel, 28719, 28720, 30775},
      {0, 0, 0, kKindPageContainer, 28719, 28721, 30776},
      {0, 0, 0, kKindStateLabel, 28721, kFaqRowClose, 30777},
      {0, 0x234, kTextKind, kKindStaticText, 28719, 28723, 30778},
  };
  EFI_STATUS Status = SetupNodeBuildFromRows(Rows, kFaqRowCount, FaqItemKind, Styles, &gFaqNodes, &gFaqRoot);
  if (!EFI_ERROR(Status)) {
    SetActivations(gFaqNodes, kFaqRowCount);
  }
  return Status;
}

// --- The hardware monitor. -----------------------------------------------------

struct MONITOR_BUILD {
  SETUP_LAYOUT_ROW Rows[kMonitorRowCapacity];
  UINTN Count;
  // Must be set to a value other than 0 before the first Add. In the zeroed block the first key
  // would be 0, which callers read as a full table.
  UINT32 NextKey;
  // Appends a row; its key, or 0 when the table is full.
  UINT32 Add(UINT32 StringId, UINT32 ValueFormat, UINT32 Kind, UINT32 ParentKey, UINT32 ElementId) {
    // The check comes before a key is taken, so a refused row changes neither Count nor NextKey.
    if (Count >= kMonitorRowCapacity) {
      return 0;
    }
    UINT32 Key = NextKey++;
    Rows[Count++] = {0, StringId, ValueFormat, Kind, ParentKey, Key, ElementId};
    return Key;
  }
};

UINT32 MonitorItemKind(const SETUP_LAYOUT_ROW* Row) {
  // Labels, values and group titles carry a string id and become texts; rows that only group
  // others, and separators, get kind 0.
  return Row->StringId != 0 ? static_cast<UINT32>(kItemTextLabel) : 0;
}

// The entries a group shows: its providers' row count, at most its table.
UINTN GroupEntries(const MONITOR_GROUP& Group) {
  // The smaller of the two counts wins. If the providers report 7 processor rows, the 5 of the
  // table are shown; if they report 3, only the first three entries appear.
  UINTN Rows = *Group.RowCount;
  return Rows < Group.TableRows ? Rows : Group.TableRows;
}

// Adds a heading row with its title, then for each entry a row holding a label and a value. The
// heading and entry rows get parent key 0, which BuildHardwareMonitorPanel later reads as the sign
// to hang them under the monitor list.
VOID AddMonitorGroup(MONITOR_BUILD* Build, const MONITOR_GROUP& Group) {
  UINTN Entries = GroupEntries(Group);
  UINT32 Heading = Build->Add(0, 0, kKindItemRow, 0, kFrameElementMonitorHeading);
  if (Heading != 0) {
    Build->Add(Group.Heading, kTextKind, kKindStaticText, Heading, kFrameElementGroupTitle);
  }
  for (UINTN Entry = 0; Entry < Entries; Entry++) {
    // The last entry of an odd group takes the whole width.
    BOOLEAN Full = (Entries % 2) == 1 && Entry + 1 == Entries;
    // With five entries the first four are half rows, two to a line, and the fifth is full width.
    // With four entries all are half rows.
    UINT32 Row = Build->Add(0, 0, kKindItemRow, 0, Full ? kFrameElementFullRow : kFrameElementHalfRow);
    if (Row == 0) {
      return;
    }
    Build->Add(Group.Entries[Entry].LabelToken, kTextKind, kKindStaticText, Row,
               Full ? kFrameElementFullLabel : kFrameElementHalfLabel);
    Build->Add(Group.Entries[Entry].ValueToken, kTextKind, kKindStaticText, Row,
               Full ? kFrameElementFullValue : kFrameElementHalfValue);
  }
}

VOID ReleaseMonitorGroups() {
  SETUP_NODE* List = AdvancedFrameNode(kFrameElementMonitorList);
  for (UINTN Index = 0; List != nullptr && Index < gMonitorNodeCount; Index++) {
    // Only the top rows are children of the list; labels and values hang under their own rows.
    // Without this unlinking the list would keep pointers into the array freed below.
    if (gMonitorNodes[Index].Parent == List) {
      SetupNodeRemoveChild(List, &gMonitorNodes[Index]);
    }
  }
  SetupNodeFreeRowNodes(gMonitorNodes, gMonitorNodeCount);
  gMonitorNodes = nullptr;
  gMonitorNodeCount = 0;
}

// Every value token "N/A" again, as the package ships them (the readouts
// of an earlier visit stay in the package otherwise).
VOID ResetMonitorValues() {
  for (const MONITOR_REFRESH_ROW& Row : gMonitorRefreshTable) {
    HiiSetStringFormatted(EngineHiiHandle, Row.ValueToken, u"N/A");
  }
}

// --- Tooltips. -----------------------------------------------------------------

CTooltipBox* FrameTooltip() { return static_cast<CTooltipBox*>(GetRootWindow()->GetTooltip()); }

UINT32 ScreenWidth() { return GetScreenBuffer()->GetScreenWidth(); }
UINT32 ScreenHeight() { return GetScreenBuffer()->GetScreenHeight(); }

}  // namespace

// --- Building. -------------------------------------------------------------------

SETUP_NODE* AdvancedFaqPanel() { return gFaqRoot; }

SETUP_NODE* AdvancedFrameNode(UINT32 ElementId) {
  // Answers only while the main page is this frame. Another page set in gAdvancedMainPage, or no
  // frame at all, gives null, so callers must check the result.
  return gAdvancedMainPage != nullptr && gAdvancedMainPage == &gFrameNodes[0]
             ? SetupNodeFindById(gAdvancedMainPage, ElementId)
             : nullptr;
}

// A borrowed pointer: the next build or release of the frame frees the table.
const STYLE_TABLE_ENTRY* AdvancedFrameStyleTable() { return gFrameStyles; }

EFI_STATUS BuildAdvancedFrameRows() {
  SETUP_LAYOUT_ROW* Rows = static_cast<SETUP_LAYOUT_ROW*>(PoolAlloc(kFrameRowCount * sizeof(SETUP_LAYOUT_ROW)));
  // Replaces a table left from a build that stopped later on, since ReleaseAdvancedFrame returns
  // early when there are no nodes and then doesn't reach the table.
  PoolFree(gFrameStyles);
  // The style set is read here only, so a change of gFrameStyleSet shows at the next build of the
  // frame.
  gFrameStyles = BuildFrameStyles(gFrameStyleSet);
  if (Rows == nullptr || gFrameStyles == nullptr) {
    PoolFree(Rows);
    return EFI_OUT_OF_RESOURCES;
  }
  FillFrameRows(Rows);
  SETUP_NODE* Root = nullptr;
  EFI_STATUS Status = SetupNodeBuildFromRows(Rows, kFrameRowCount, FrameItemKind, gFrameStyles, &gFrameNodes, &Root);
  PoolFree(Rows);
  if (EFI_ERROR(Status) || Root == nullptr) {
    SetupNodeFreeRowNodes(gFrameNodes, kFrameRowCount);
    gFrameNodes = nullptr;
    return EFI_ERROR(Status) ? Status : EFI_OUT_OF_RESOURCES;
  }
  // The frame's root and its content area take the form area's events.
  Root->HasCallback = 1;
  SETUP_NODE* Content = SetupNodeFindById(Root, kFrameElementContent);
  if (Content != nullptr) {
    Content->HasCallback = 1;
  }
  SetActivations(gFrameNodes, kFrameRowCount);
  // Set last, after the nodes are complete. From here on AdvancedFrameNode finds elements, which
  // the monitor panel's build depends on.
  gAdvancedMainPage = Root;
  return EFI_SUCCESS;
}

VOID BuildHardwareMonitorPanel() {
  SETUP_NODE* List = AdvancedFrameNode(kFrameElementMonitorList);
  if (List == nullptr) {
    return;
  }
  // The old groups must go before new ones are built, because the build below overwrites
  // gMonitorNodes.
  ReleaseMonitorGroups();
  MONITOR_BUILD* Build = static_cast<MONITOR_BUILD*>(PoolAllocZeroed(sizeof(MONITOR_BUILD)));
  if (Build == nullptr) {
    return;
  }
  Build->NextKey = kMonitorFirstRowKey;
  BOOLEAN Processor = GroupEntries(kMonitorGroups[0]) != 0;
  BOOLEAN Memory = GroupEntries(kMonitorGroups[1]) != 0;
  BOOLEAN Voltage = GroupEntries(kMonitorGroups[2]) != 0;
  if (Processor) {
    AddMonitorGroup(Build, kMonitorGroups[0]);
  }
  // A separator is added only between groups that are shown. With no memory rows, processor and
  // voltage still get one between them; a single group gets none. All three full groups need 17 +
  // 1 + 14 + 1 + 11 = 44 rows, exactly the capacity.
  if (Processor && Memory) {
    Build->Add(0, 0, kKindStateLabel, 0, kFrameElementGroupSeparator);
  }
  if (Memory) {
    AddMonitorGroup(Build, kMonitorGroups[1]);
  }
  if (Voltage && (Processor || Memory)) {
    Build->Add(0, 0, kKindStateLabel, 0, kFrameElementGroupSeparator);
  }
  if (Voltage) {
    AddMonitorGroup(Build, kMonitorGroups[2]);
  }
  SETUP_NODE* First = nullptr;
  if (Build->Count != 0 &&
      !EFI_ERROR(SetupNodeBuildFromRows(Build->Rows, Build->Count, MonitorItemKind, nullptr, &gMonitorNodes, &First))) {
    // Recorded only after a successful build, so the later release frees as many nodes as the
    // array holds.
    gMonitorNodeCount = Build->Count;
    // The groups' top rows go under the monitor list in table order.
    for (UINTN Index = 0; Index < Build->Count; Index++) {
      if (Build->Rows[Index].ParentKey == 0) {
        SetupNodeAppendChild(List, &gMonitorNodes[Index]);
      }
    }
    if (gFrameStyles != nullptr) {
      // The rows were built without a table, so their styles are applied here, once they hang
      // under the list.
      ApplyStyleTable(List, gFrameStyles);
    }
  }
  PoolFree(Build);
  // Starts a new cycle, so the next refresh reads the first row. Until a value has been read its
  // token shows the "N/A" written next.
  gMonitorRefreshPosition = 0;
  ResetMonitorValues();
}

EFI_STATUS BuildAdvancedFrame() {
  // The order matters: the old frame must let go of the tabs and form pages before
  // ResetFormNavigation frees them, or its containers would still point at freed nodes.
  ReleaseAdvancedFrame();
  ResetFormNavigation();
  gCurrentTabPageNode = nullptr;
  EFI_STATUS Status = BuildAdvancedFrameRows();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  BuildTabBar();
  // A failure here is not passed on: the frame comes up without its FAQ panel, and activating the
  // FAQ button returns early while gFaqRoot is null.
  BuildFaqPanel(gFrameStyles);
  BuildHardwareMonitorPanel();
  for (UINT16 Form : kFormsBuiltAhead) {
    // The root form (10001) is no page of its own: building it records
    // the root page id.
    PAGE_RECORD* Page = FindFormByQuestionKey(Form);
    // A board that lacks one of the listed forms is not an error; the form is skipped.
    if (Page != nullptr) {
      BuildFormPages(Page->PageId, static_cast<UINT16>(Page->PageId + 1));
    }
  }
  return EFI_SUCCESS;
}

VOID ReleaseAdvancedFrame() {
  // Makes a second call harmless in effect and lets BuildAdvancedFrame call this before any frame
  // exists.
  if (gFrameNodes == nullptr && gFaqNodes == nullptr) {
    return;
  }
  // The widgets go first, while the items they report to still exist.
  CGuiApplication* App = GetGuiApplication();
  // The application drops its focus lists and pointer targets before the widgets are destroyed, so
  // that neither leads to a view that is gone.
  App->ClearFocusLists();
  App->ResetPointerTargets();
  // The FAQ panel has widgets only if its button was activated at least once, so the node alone
  // doesn't prove that there is something to destroy.
  if (gFaqRoot != nullptr && gFaqRoot->Widget != nullptr) {
    SetupNodeDestroyWidgets(gFaqRoot);
  }
  if (gFrameNodes != nullptr && gFrameNodes[0].Widget != nullptr) {
    SetupNodeDestroyWidgets(&gFrameNodes[0]);
  }
  // Has to run while gAdvancedMainPage is still set. Once that is null, AdvancedFrameNode no
  // longer finds the monitor list, the groups would be freed while still linked, and the searches
  // for the host containers below would walk into them.
  ReleaseMonitorGroups();
  ReleaseTabBar();
  if (gFrameNodes != nullptr && gAdvancedMainPage == &gFrameNodes[0]) {
    // The current and last shown page are cleared only if they are this frame. If another page
    // such as the dashboard is on screen, its page and focus are left alone.
    if (gCurrentPageNode == gAdvancedMainPage) {
      gCurrentPageNode = nullptr;
      gCurrentFocusItem = nullptr;
    }
    if (gLastShownPage == gAdvancedMainPage) {
      gLastShownPage = nullptr;
      gLastShownItem = nullptr;
    }
    gAdvancedMainPage = nullptr;
    gCurrentTabPageNode = nullptr;
  }
  // The tabs and the form pages hang under the frame's tab bar and
  // form-page container; they are the navigation's, so they are unlinked,
  // not released, here.
  const UINT32 Hosts[] = {kFrameElementTabBar, kFrameElementFormPages};
  for (UINT32 Host : Hosts) {
    SETUP_NODE* Node = gFrameNodes != nullptr ? SetupNodeFindById(&gFrameNodes[0], Host) : nullptr;
    if (Node != nullptr) {
      Node->FirstChild = nullptr;
    }
  }
  SetupNodeFreeRowNodes(gFrameNodes, kFrameRowCount);
  gFrameNodes = nullptr;
  SetupNodeFreeRowNodes(gFaqNodes, kFaqRowCount);
  gFaqNodes = nullptr;
  gFaqRoot = nullptr;
  PoolFree(gFrameStyles);
  gFrameStyles = nullptr;
  gVyModeReturnItem = nullptr;
  gAdvancedFrameFocusItem = nullptr;
}

// --- The monitor's refresh. ----------------------------------------------------------

VOID RefreshHardwareMonitor(SETUP_NODE_ITEM* Item) {
  CGuiApplication* App = GetGuiApplication();
  // While the pointer device is busy the call ends without moving the position, so the same
  // reading is tried again at the next call and none is lost.
  if (App->PointerDevice != nullptr && gSetupPointerDriver != nullptr && gSetupPointerDriver->IsBusy != nullptr &&
      gSetupPointerDriver->IsBusy(App->PointerDevice) != 0) {
    return;
  }
  // With 12 rows, positions 0 to 11 each read one value and position 12 draws, so a full cycle
  // takes 13 calls. Reading a single provider per call keeps each call short.
  if (gMonitorRefreshPosition >= kMonitorRefreshRows) {
    // The readouts of the cycle are drawn together.
    gMonitorRefreshPosition = 0;
    SETUP_NODE* Panel = AdvancedFrameNode(kFrameElementMonitor);
    SetupNodeRefreshTexts(Panel);
    SetupNodeApplyDirty(Panel);
    return;
  }
  const MONITOR_REFRESH_ROW& Row = gMonitorRefreshTable[gMonitorRefreshPosition];
  CHAR16* Text = nullptr;
  UINT64 Value = 0;
  if (gQuerySystemInfo != nullptr) {
    gQuerySystemInfo(Row.ProviderId, &Text, &Value);
  }
  // A provider that returns no text leaves the token as it was, and the cycle still moves on, so
  // one missing reading can't hold up the others.
  if (Text != nullptr) {
    // The text goes in as an argument of "%s" and not as the format, so a percent sign in a
    // reading is printed as it stands. The string is this function's to free.
    HiiSetStringFormatted(EngineHiiHandle, Row.ValueToken, u"%s", Text);
    PoolFree(Text);
  }
  gMonitorRefreshPosition++;
}

// --- Tooltips and buttons. ------------------------------------------------------------

UINT16 ButtonCallbackMode(const VOID* Mode) {
  // No mode at all means that the button was activated, reported as 0xFFFF. The hover calls pass a
  // pointer to a 16-bit value, 0 to show the hint and 1 to hide it; it is copied bytewise, so it
  // needs no alignment.
  if (Mode == nullptr) {
    return 0xFFFF;
  }
  UINT16 Value = 0;
  MemCopy(&Value, Mode, sizeof(Value));
  return Value;
}

VOID ShowButtonTooltip(EFI_STRING_ID Hint, BOOLEAN MoveAtEdge) {
  // FrameTooltip casts the root window's tooltip without a check, so whatever is installed there
  // must be a CTooltipBox.
  CTooltipBox* Box = FrameTooltip();
  CView* Cursor = GetRenderManager()->GetCursorView();
  if (Box == nullptr || Box->GetView() == nullptr) {
    return;
  }
  CView* View = Box->GetView();
  INT32 X = Cursor != nullptr ? Cursor->GetX() : 0;
  INT32 Y = Cursor != nullptr ? Cursor->GetY() : 0;
  INT32 Width = ScaledX(kTooltipWidth);
  INT32 Height = ScaledY(kTooltipHeight);
  BOOLEAN AtEdge = X + Width >= static_cast<INT32>(ScreenWidth()) ||
                   Y + ScaledY(kTooltipBelowPointer + kTooltipHeight) >= static_cast<INT32>(ScreenHeight());
  if (AtEdge && !MoveAtEdge) {
    // Left where it was shown last.
    View->SetVisible(TRUE);
    View->BringToFront();
    return;
  }
  // The fetched string belongs to this function, which frees it after handing it to the box.
  CHAR16* Text = HiiFetchString(EngineHiiHandle, Hint, nullptr);
  Box->SetText(Text);
  PoolFree(Text);
  View->SetX(AtEdge ? static_cast<INT32>(ScreenWidth()) - ScaledX(kTooltipWidth + 10) : X);
  View->SetY(Y + ScaledY(kTooltipBelowPointer));
  View->SetWidth(Width);
  View->SetHeight(Height);
  View->SetVisible(TRUE);
  View->BringToFront();
}

VOID HideButtonTooltip() {
  CTooltipBox* Box = FrameTooltip();
  if (Box == nullptr || Box->GetView() == nullptr) {
    return;
  }
  // The box is put behind the other views and not made invisible; ShowButtonTooltip raises it
  // again.
  Box->GetView()->SendToBack();
  Box->GetView()->RequestLayout();
}

VOID OnHotKeysButton(SETUP_NODE_ITEM* Item, VOID* Mode) {
  switch (ButtonCallbackMode(Mode)) {
    case 0:
      ShowButtonTooltip(kHintHotKeys, TRUE);
      return;
    case 1:
      HideButtonTooltip();
      return;
    case 0xFFFF:
      OnHelpKey();
      return;
    default:
      return;
  }
}

VOID OnLanguageButton(SETUP_NODE_ITEM* Item, VOID* Mode) {
  switch (ButtonCallbackMode(Mode)) {
    case 0:
      ShowButtonTooltip(kHintLanguage, FALSE);
      return;
    case 1:
      HideButtonTooltip();
      return;
    case 0xFFFF:
      break;
    default:
      return;
  }
  // Records the button as the focused item before the list is built, replacing whatever had the
  // focus.
  gCurrentFocusItem = Item;
  SETUP_NODE* List = BuildLanguageList();
  SETUP_NODE* Button = SetupNodeFindByItem(Item, gAdvancedMainPage);
  CView* ButtonView = SetupNodeView(Button);
  CView* ListView = SetupNodeView(List);
  if (ButtonView != nullptr && ListView != nullptr) {
    // Absolute coordinates are used because the button sits inside the top bar. The list opens 3
    // pixels below it: a button at y 46 with a height of 18 puts the list at 67.
    ListView->SetX(ButtonView->GetAbsX());
    ListView->SetY(ButtonView->GetAbsY() + ButtonView->GetHeight() + 3);
  }
}

VOID OnFaqButton(SETUP_NODE_ITEM* Item, VOID* Mode) {
  CView* Panel = SetupNodeView(gFaqRoot);
  switch (ButtonCallbackMode(Mode)) {
    case 0:
      if (Panel != nullptr) {
        Panel->BringToFront();
      }
      return;
    case 1:
      if (Panel != nullptr) {
        Panel->SendToBack();
      }
      return;
    case 0xFFFF:
      break;
    default:
      return;
  }
  if (gFaqRoot == nullptr) {
    return;
  }
  // Runs at each activation: widgets are created and bound first, and only then can the texts and
  // pending changes be applied to them.
  SetupNodeCreateWidgets(gFaqRoot);
  SetupNodeBindWidgets(gFaqRoot, 1);
  SetupNodeRefreshTexts(gFaqRoot);
  SetupNodeApplyDirty(gFaqRoot);
  SetupNodeShowPage(gAdvancedMainPage, nullptr);
  SetupNodeShowPage(gAdvancedMainPage, Item);
  // Fetched again because the view read at the top may be null, as the widgets were only just
  // created. It is raised after both page calls, so the page doesn't end up over the panel.
  Panel = SetupNodeView(gFaqRoot);
  if (Panel != nullptr) {
    Panel->BringToFront();
  }
}

VOID OnLastModifiedButton(SETUP_NODE_ITEM* Item, VOID* Unused) { ShowLastModifiedDialog(); }

VOID OnVyModeButton(SETUP_NODE_ITEM* Item, VOID* Unused) {
  // Does nothing outside the Advanced mode, so gVyModeReturnItem isn't overwritten with the focus
  // of some other page.
  if (InAdvancedMode()) {
    gVyModeReturnItem = gCurrentFocusItem;
    ShowVyDashboard();
  }
}

VOID OnModeToggleKey() {
  if (InAdvancedMode()) {
    gVyModeReturnItem = gCurrentFocusItem;
    ShowVyDashboard();
  } else if (OnDashboard()) {
    // Restored before the switch, so the old focus is already in place when the Advanced mode is
    // shown. On a page that is neither of the two modes the key has no effect.
    gCurrentFocusItem = gVyModeReturnItem;
    ShowAdvancedMode();
  }
}

// --- Strings. ---------------------------------------------------------------------

EFI_STATUS EFIAPI HiiSetStringFormatted(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID Token, const CHAR16* Format, ...) {
  if (Format == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The size is in bytes for the allocation but in characters for WideFormatList, which gets the
  // buffer's capacity as its limit.
  CHAR16* Buffer = static_cast<CHAR16*>(PoolAllocZeroed(kFormattedStringChars * sizeof(CHAR16)));
  if (Buffer == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_VA_LIST Args;
  EFI_VA_START(Args, Format);
  WideFormatList(Buffer, kFormattedStringChars, Format, Args);
  EFI_VA_END(Args);
  // The status of the string write is what the caller gets; the buffer is freed on success and
  // failure alike.
  EFI_STATUS Status = HiiWriteString(HiiHandle, Token, Buffer);
  PoolFree(Buffer);
  return Status;
}
