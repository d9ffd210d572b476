// The style tables of the form area: see form_page_styles.h.
#include "setup/form_page_styles.h"

#include "gui/widgets/list_box.h"
#include "gui/widgets/widget_property_tags.h"
#include "gui/runtime/view/gui_scale.h"
#include "setup/form_page_records.h"
#include "setup/setup_gui_session.h"

namespace {

constexpr UINT32 kWhite = 0xFFFFFFFF;
constexpr UINT32 kAccent = 0xFF1CECFE;
constexpr UINT32 kGrey = 0xFF9FA0A0;
constexpr UINT32 kLine = 0xFF727271;
constexpr UINT32 kFieldFill = 0x26FFFFFF;
constexpr UINT32 kRowFocused = 0x55FFFFFF;
constexpr UINT32 kRowHover = 0x20FFFFFF;
constexpr UINT32 kTabFace = 0xFF2B2C2D;
constexpr UINT32 kTabFocused = 0xFF1C7C8E;
constexpr UINT32 kTabHover = 0xFF3C3D3E;
constexpr UINT32 kPageFill = 0x33000000;

constexpr EFI_GUID kFont = gSetupFontFileGuids[0];

#define BOX(E, X, Y, W, H) \
  StyleNumber(E, kPropX, X), StyleNumber(E, kPropY, Y), StyleNumber(E, kPropWidth, W), StyleNumber(E, kPropHeight, H)
#define TEXT(E, COLOUR, SIZE) \
  StyleNumber(E, kPropTextColour, COLOUR), StyleGuid(E, kPropFontGuid, kFont), StyleNumber(E, kPropFontSize, SIZE)
// A question row: auto-height, 816 wide, the flow's margins and gaps, the
// focused and hovered highlight.
#define ROW(E)                                                                                                   \
  StyleNumber(E, kPropAutoHeight, 1), StyleNumber(E, kPropWidth, 816), StyleNumber(E, kPropLayoutMarginX, 50), \
      StyleNumber(E, kPropLayoutMarginY, 5), StyleNumber(E, kPropLayoutGapX, 0),                               \
      StyleNumber(E, kPropLayoutGapY, 10), StyleNumber(E, kPropValue336, kRowFocused),                         \
      StyleNumber(E, kPropValue337, kRowHover), StyleRunEnd(E)
#define LABEL(E, W, COLOUR, SIZE) \
  StyleNumber(E, kPropWidth, W), StyleNumber(E, kPropHeight, 25), TEXT(E, COLOUR, SIZE), StyleRunEnd(E)
// An edit field: margins, a frame and fill by state.
#define FIELD(E)                                                                                                  \
  StyleNumber(E, kPropWidth, 250), StyleNumber(E, kPropHeight, 28), StyleNumber(E, kPropAlignMarginX, 5),       \
      StyleNumber(E, kPropAlignMarginY, 5), TEXT(E, kWhite, 14), StyleNumber(E, 1000, kLine),                   \
      StyleNumber(E, 1001, kAccent), StyleNumber(E, 1002, kLine), StyleNumber(E, 1003, kAccent),                \
      StyleNumber(E, 1004, kAccent), StyleNumber(E, 1005, kFieldFill), StyleNumber(E, 1006, 0xFF000000),        \
      StyleRunEnd(E)
// A button drawn as text (REF, password and action prompts, the back
// button): no face of its own, the label at the left; one line high, taller
// when its text wraps.
#define TEXT_BUTTON(E, W, COLOUR)                                                                                  \
  StyleNumber(E, kPropWidth, W), StyleNumber(E, kPropHeight, 25), StyleNumber(E, kPropAutoHeight, 1),            \
      StyleNumber(E, kPropLabelAutoHeight, 1), TEXT(E, COLOUR, 14), StyleNumber(E, kPropLabelHAlign, 0),         \
      StyleNumber(E, kPropLabelX, 0), StyleRunEnd(E)

// A question's prompt: one line high at least, taller when its text wraps
// (the row follows it). Its minimum height is set for the screen when a
// table is handed out (PromptMinimumHeight).
#define PROMPT(E)                                                                                                  \
  StyleNumber(E, kPropWidth, 500), StyleNumber(E, kPropHeight, 25), StyleNumber(E, kPropAutoHeight, 1),          \
      StyleNumber(E, kPropMinimumHeight, 25), TEXT(E, kWhite, 14), StyleRunEnd(E)

// The runs of every row kind a question list holds, in this order: the
// rows; the prompts (REF, password and action prompts, which are also the
// text values of actions, as buttons); subtitles and text statements with
// their values; the check box and one-of prompts; the check box (a track
// with "On" and "Off" on its halves); the one-of selector, whose drop-down
// list has a focused text colour (it opens on the chosen option) and the
// focused row's colours, so that the row the arrow keys reach shows; date
// and time; the edit fields; the compact texts of form 10096; the separator
// line, the REF arrow and the back row. Both tables carry them, so that a
// row styled again after its list was rebuilt looks as the page built it.
#define QUESTION_ROW_RUNS                                                                                       \
  ROW(0x10000), ROW(0x10020), ROW(0x10021), ROW(0x10022), ROW(kElementBackRow), PROMPT(0x10001),                \
      TEXT_BUTTON(0x10002, 700, kWhite), LABEL(0x10005, 700, kAccent, 14), LABEL(0x1000D, 700, kAccent, 14),    \
      LABEL(0x10006, 500, kWhite, 14), LABEL(0x10007, 250, kGrey, 14), PROMPT(0x10009), PROMPT(0x1000B),        \
      StyleNumber(0x10004, kPropWidth, 100), StyleNumber(0x10004, kPropHeight, 25),                             \
      StyleNumber(0x10004, kPropBackgroundColour, kFieldFill), StyleRunEnd(0x10004),                            \
      StyleNumber(0x1000A, kPropWidth, 250), StyleNumber(0x1000A, kPropHeight, 25), TEXT(0x1000A, kWhite, 14),  \
      StyleNumber(0x1000A, kPropBackgroundColour, kFieldFill),                                                  \
      StyleNumber(0x1000A, kPropListColourFirst + 2, kWhite), StyleNumber(0x1000A, kPropRowColourFirst + 2, kWhite), \
      StyleNumber(0x1000A, kPropRowColourFirst + 3, kTabFocused), StyleRunEnd(0x1000A),                         \
      LABEL(0x1000F, 250, kWhite, 14), LABEL(0x10010, 250, kWhite, 14), FIELD(0x10012), FIELD(0x1000C),         \
      LABEL(0x1001D, 700, kAccent, 12), LABEL(0x1001E, 500, kWhite, 12), LABEL(0x1001F, 250, kGrey, 12),        \
      StyleNumber(kElementSeparatorLine, kPropWidth, 766), StyleNumber(kElementSeparatorLine, kPropHeight, 9),  \
      StyleNumber(kElementSeparatorLine, kPropTextColour, kLine), StyleRunEnd(kElementSeparatorLine),           \
      StyleNumber(kElementRefArrow, kPropWidth, 8), StyleNumber(kElementRefArrow, kPropHeight, 8),              \
      StyleNumber(kElementRefArrow, kPropAlignMarginY, 8),                                                      \
      StyleNumber(kElementRefArrow, kPropBackgroundColour, kAccent), StyleRunEnd(kElementRefArrow),             \
      StyleNumber(kElementBackArrow, kPropWidth, 8), StyleNumber(kElementBackArrow, kPropHeight, 8),            \
      StyleNumber(kElementBackArrow, kPropBackgroundColour, kWhite), StyleRunEnd(kElementBackArrow),            \
      TEXT_BUTTON(kElementBackButton, 700, kAccent)

STYLE_TABLE_ENTRY gFormPageStyles[] = {
    BOX(kElementFormPage, 0, 0, 837, 466), StyleRunEnd(kElementFormPage),
    BOX(kElementFormBackground, 0, 0, 837, 466), StyleNumber(kElementFormBackground, kPropBackgroundColour, kPageFill),
    StyleRunEnd(kElementFormBackground),
    BOX(kElementQuestionList, 0, 4, 837, 458), StyleNumber(kElementQuestionList, kPropListSpacing, 0),
    StyleRunEnd(kElementQuestionList),
    QUESTION_ROW_RUNS,
    StyleTableEnd(),
};

// The question rows alone, for a question list outside the form area.
STYLE_TABLE_ENTRY gQuestionStyles[] = {
    QUESTION_ROW_RUNS,
    StyleTableEnd(),
};

const STYLE_TABLE_ENTRY kFormTabStyles[] = {
    // The bar activates the tab it focuses, so Left and Right open the pages.
    BOX(kElementTabBar, 44, 0, 749, 29), StyleNumber(kElementTabBar, kPropActivateOnFocusList, 1),
    StyleRunEnd(kElementTabBar),
    StyleNumber(kElementTab, kPropWidth, 93), StyleNumber(kElementTab, kPropHeight, 29), TEXT(kElementTab, kWhite, 14),
    StyleNumber(kElementTab, kPropPartWidth, 93), StyleNumber(kElementTab, kPropBackgroundColour, kTabFace),
    StyleNumber(kElementTab, kPropValue336, kTabFocused), StyleNumber(kElementTab, kPropValue337, kTabHover),
    StyleRunEnd(kElementTab),
    StyleTableEnd(),
};

#undef BOX
#undef TEXT
#undef ROW
#undef LABEL
#undef FIELD
#undef TEXT_BUTTON
#undef PROMPT
#undef QUESTION_ROW_RUNS

constexpr UINT32 kPromptElements[] = {0x10001, 0x10009, 0x1000B};
constexpr UINT32 kPromptLineHeight = 25;

// The authored minimum height of the prompts: their one line of 25 pixels
// scaled vertically, as their height is, while the list builder scales the
// minimum height by the horizontal factor; so the value is the least one
// that, scaled horizontally, reaches the line's scaled height (a single-line
// prompt stays as high as with a fixed height, at every screen).
UINT32 PromptMinimumHeight() {
  UINT32 Target = GuiScaleUnsigned(kPromptLineHeight, GuiScaleY);
  UINT32 Value = GuiScaleX > 0.0f ? static_cast<UINT32>(static_cast<float>(Target) / GuiScaleX) : Target;
  while (Value > 0 && GuiScaleUnsigned(Value - 1, GuiScaleX) >= Target) Value--;
  while (GuiScaleUnsigned(Value, GuiScaleX) < Target && Value < Target * 4) Value++;
  return Value;
}

STYLE_TABLE_ENTRY* WithPromptHeights(STYLE_TABLE_ENTRY* Table) {
  STYLE_TABLE_ENTRY Height = StyleNumber(0, kPropMinimumHeight, PromptMinimumHeight());
  for (UINT32 Element : kPromptElements) StyleTableSetValue(Table, Element, kPropMinimumHeight, Height.Value);
  return Table;
}

}  // namespace

const STYLE_TABLE_ENTRY* FormPageStyleTable() { return WithPromptHeights(gFormPageStyles); }
const STYLE_TABLE_ENTRY* FormTabStyleTable() { return kFormTabStyles; }
const STYLE_TABLE_ENTRY* QuestionStyleTable() { return WithPromptHeights(gQuestionStyles); }
