// The graphical popup selection list: a modal page with a title, a legend,
// a list box of the selectable menu items and "Ok"/"Cancel". While the GUI
// runs it answers the POST manager's PostMenu.
#pragma once

#include "setup/setup_node.h"
#include "uefi/hii/hii_types.h"

// Rows of the popup-list page.
constexpr UINT32 kPopupRowRoot = 17;
constexpr UINT32 kPopupRowTitle = 20;
constexpr UINT32 kPopupRowList = 21;
constexpr UINT32 kPopupRowOk = 22;
constexpr UINT32 kPopupRowCancel = 23;
constexpr UINT32 kPopupRowLegend = 27;

extern SETUP_NODE* gPopupListPage;

// Builds the popup-list page anew. EFI_SUCCESS / EFI_OUT_OF_RESOURCES.
EFI_STATUS BuildPopupListPage();
VOID ReleasePopupListPage();
SETUP_NODE* PopupListRow(UINT32 RowKey);

/**
  The PostMenu replacement: shows the selectable items (state neither 2
  nor 3, text token not 1) of the 40-byte menu items and lets the user
  choose one. An item whose text token is 1 gets state 2 in Items.

  @param HiiHandle  the items' strings (null: the engine's)
  @param Selection  out: the chosen item's position in Items

  @retval EFI_SUCCESS           a row was chosen
  @retval EFI_UNSUPPORTED       "Ok" or "Cancel" without a row, or nothing
                                selectable (an "ERROR" box was shown)
  @retval EFI_INVALID_PARAMETER no items or no Selection
  @retval EFI_OUT_OF_RESOURCES  no memory
**/
EFI_STATUS EFIAPI PopupSelectionList(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID TitleToken, EFI_STRING_ID LegendToken,
                                     VOID* Items, UINT16 ItemCount, UINT16* Selection);

// The list box of Subtree (RowKey 21) takes a copy of Item as a question's
// value node; the copy is kept for the next popup, which shows that
// question's options. The saved copy is dropped when that popup closes.
VOID PopupListApplyItem(SETUP_NODE* Subtree, const SETUP_NODE_ITEM* Item);

// The list box's callback: Row -1 fills, -2 leaves, others choose.
VOID PopupListSelect(SETUP_NODE_ITEM* Item, VOID* Row);
// Both buttons' handler.
VOID ClosePopupList(SETUP_NODE_ITEM* Item);
