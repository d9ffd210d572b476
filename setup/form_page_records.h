// The records of the Advanced frame's form area: the element ids and row
// keys of the tab bar, the form pages and the help line, and the payloads
// of a tab and of a page's back button. Both payloads start with the
// generic row payload, so that the node event handler finds the activate
// function where it looks for it.
#pragma once

#include "engine/forms/page_record.h"
#include "setup/setup_node.h"

// Element ids (style keys and search keys).
constexpr UINT32 kElementTabBar = 30744;
constexpr UINT32 kElementTab = 30745;
constexpr UINT32 kElementBackButton = 30746;
constexpr UINT32 kElementFormPages = 30747;
constexpr UINT32 kElementFormPage = 30748;
constexpr UINT32 kElementFormBackground = 30749;
constexpr UINT32 kElementQuestionList = 30750;
constexpr UINT32 kElementHelpLine = 30753;
constexpr UINT32 kElementLevelFirst = 30783;  // one per level step, 30783 + k for k = 0 to 3
constexpr UINT32 kElementLevelHigh = 30787;
constexpr UINT32 kElementLevelUnknown = 30788;
constexpr UINT32 kElementSeparatorLine = 30789;
constexpr UINT32 kElementRefArrow = 30790;
constexpr UINT32 kElementBackArrow = 30791;
// Element ids of the question rows the form page builder makes.
constexpr UINT32 kElementBackRow = 0x10011;
constexpr UINT32 kElementStatementRow = 0x10020;
constexpr UINT32 kElementDateTimeRow = 0x10021;
constexpr UINT32 kElementRefRow = 0x10022;
constexpr UINT32 kElementPlainSubtitle = 0x1000D;

// Row keys.
constexpr UINT32 kRowKeyTab = 28697;
constexpr UINT32 kRowKeyQuestionList = 28700;

// Form ids the form area treats apart.
constexpr UINT16 kFormRoot = 10001;
constexpr UINT16 kFormFavourites = 10002;
constexpr UINT16 kFormNeverShown = 10004;
constexpr UINT16 kFormMain = 10003;
constexpr UINT16 kFormHwMonitor = 10012;
constexpr UINT16 kFormPcie = 10625;
constexpr UINT16 kFormCompactTexts = 10096;

// The payload of a tab (ItemKind 0x10004): the tab's form, the page last
// opened under it and the tab's own page.
struct FORM_TAB_PAYLOAD {
  SETUP_ROW_PAYLOAD Head;  // Activate: the tab handler
  UINT16 FormId;
  EFI_GUID FormsetGuid;    // of the page's formset class (zero without one)
  UINT16 LastPageId;       // starts as PageId
  UINT16 PageId;
  UINT16 FormIdAgain;
  UINT16 ParentPageId;
};

// The payload of a back button (ItemKind 0x10018): the page it leads back
// from; its text is the path of the page's titles.
struct FORM_BACK_PAYLOAD {
  SETUP_ROW_PAYLOAD Head;  // Activate: the back handler
  PAGE_RECORD* Page;
  UINT16 PageId;
  UINT16 FormId;
  UINT16 ParentPageId;
};
