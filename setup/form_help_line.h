// The help line of the Advanced frame's form area: the help text of the
// question row that has the focus or the pointer, the PCIe page's own
// help, and the two words that identify a row's question (the page item
// remembers them for the next opening of the page).
#pragma once

#include "setup/setup_node.h"

// The engine string the PCIe page shows in the help line.
constexpr UINT16 kStringPcieHelp = 716;

// The item callback of every question row, the form pages' own and the
// rows of a list's entries (hover and focus):
// Data null when the focus or the pointer enters the row, non-null when it
// leaves. Entering shows the question's help and remembers the row in the
// current form page's item; leaving empties the line (or shows the PCIe
// help on the PCIe page).
VOID ShowQuestionHelp(SETUP_NODE_ITEM* Item, VOID* Data);

// On the PCIe page (form 10625) the help line shows the page's own help;
// TRUE then, FALSE on any other page.
BOOLEAN ShowPcieHelp();

// Sets the help line's text (null: empty); nothing without a help line.
VOID SetFormHelpText(const CHAR16* Text);
// The help line's node (element 30753 of the Advanced frame), or null.
SETUP_NODE* FormHelpLine();

// The two words that identify the question of a row's item; FALSE for an
// item without an engine question. A page's own question is known by its
// HII handle, question id, prompt, page and type; an entry of an expanded
// list by its place in the list instead of its prompt (the list's rows get
// new prompt strings each time they are built), so that the same entry is
// found again after its list was rebuilt.
BOOLEAN FormRowKeys(const SETUP_NODE_ITEM* Item, UINT64 Words[2]);
