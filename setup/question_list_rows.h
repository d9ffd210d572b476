// The rows of list-type questions and the upkeep of question pages: a
// question whose condition names a special list (the boot order, the
// driver order, the legacy groups, the driver-health list, the driver
// forms...) becomes one row per list entry, each over a private copy of the
// question; run-time prompts of special controls; a page whose lists
// changed rebuilt; rows pointed at new engine records after the forms were
// reloaded; and the refresh of a page's rows on the page timer.
#pragma once

#include "engine/forms/control_record.h"
#include "engine/forms/page_record.h"
#include "engine/forms/special_control_record.h"
#include "setup/setup_node.h"

// The kinds of special-control records read here.
enum : UINT32 {
  kSpecialBootDevices = 1,
  kSpecialMenuAction = 2,
  kSpecialFormsetList = 3,
  kSpecialLanguages = 5,
  kSpecialLegacyGroups = 7,
  kSpecialDiskSecurity = 8,
  kSpecialDriverForms = 14,
  kSpecialDriverHealth = 16,
  kSpecialDriverHealthControllers = 17,
  kSpecialDriverOptions = 18,
};

// The condition value of a list-type question (its entries are expanded).
constexpr UINT16 kListControlCondition = 0xFFFF;

// Set by RebuildPageControls when it rebuilt a list, for the form page
// navigation (the focus is put back after the rebuild).
extern BOOLEAN gRestoreFocusAfterRebuild;
// The page id that the driver forms' pages get as parent (the page of the
// driver form list), remembered by the list's prompts.
extern UINT16 gDriverFormListPageId;
// Set when a value edit (a numeric, string or ordered-list commit) has
// refreshed the current page; the next pass of the page timer over the
// form area takes it as an edit (the live readouts wait) and clears it.
extern BOOLEAN gSetupEditRefresh;

/**
  Expands an ordered list (an ORDERED_LIST question) into one row per
  position of its list, appended to List: each entry is a private copy of
  the question that covers one element (its storage moved to the element,
  one container), prompted "<prompt> #n"; its value chooses the option
  that stands at that position.

  @return The first row built, or null (no container, no opcode, no pool).
**/
SETUP_NODE* ExpandOrderedList(SETUP_NODE* List, CONTROL_RECORD* Control);
// For an entry of an expanded ordered list: the whole list's question and
// the entry's position in it. FALSE for any other control.
BOOLEAN OrderedListEntryPlace(const CONTROL_RECORD* Entry, CONTROL_RECORD** Whole, UINTN* Position);

/**
  Expands a list-type question: one entry per element of its list (the
  count is the first 16-bit value of the list variable that its condition
  compares, 1 for "PlatformLangCodes"); each entry is a private copy of
  the question whose special comparison holds the entry's position, with
  its prompt numbered (a one-of: "%d" of the prompt is the visible entry's
  number, and the one-of edits its 16-bit element of the order), its
  options built at run time and its run-time prompt. Hidden boot and
  driver options give no entry; the numbers stay consecutive.

  @param Cursor   Build: the question list the rows are appended to.
                  Rebind: the first row to re-point.
  @param Control  The question (the page's own record).
  @param Special  Its special-control record, or null to look it up.
  @param Build    TRUE: append rows; FALSE: point the rows from Cursor on
                  at the new copies (their old copies are freed).
  @return Build: Cursor. Rebind: the first row after the re-pointed ones
          (null when the rows ran out).
**/
SETUP_NODE* ExpandQuestionControls(SETUP_NODE* Cursor, CONTROL_RECORD* Control,
                                   const SPECIAL_CONTROL_RECORD* Special, BOOLEAN Build);

// The run-time prompt of a special REF: the boot device's name, a listed
// formset's prompt and help, the legacy group's title, the drive's name,
// a driver form's title (with its destination and its page's parent), the
// driver-health texts. Rebind: Node's item must be an engine item; its
// old control is the one remembered as the driver form list's page.
// Nothing happens without a condition value or for another type.
VOID SetDynamicPromptText(SETUP_NODE* Node, CONTROL_RECORD* Control, BOOLEAN Rebind);

// For every list-type control of Page, in order, the rows of its entries
// in Page's question list are built anew in their place (a list that grew
// or shrank); when a list was rebuilt the list is styled again (a page of
// the form area with the form page table its rows were built with, any
// other with the question style table), the focus is marked to be
// restored and PageNode's widgets are rebuilt (Dirty 8).
// Also records whether the page's last control belongs to a deletion list.
VOID RebuildPageControls(SETUP_NODE* PageNode, PAGE_RECORD* Page);

// Points the rows of PageNode at Page's new records after a reload of the
// forms: the page item and the question list take Page, the header's page
// path takes it, every question row (and its prompt, value and third
// child) the control of its position, list entries new copies. Nothing
// happens when the node was built for another page or form; rows beyond
// the record's controls keep their records.
VOID RebindPageQuestions(SETUP_NODE* PageNode, PAGE_RECORD* Page);

// After the engine reloaded its forms: the built form page of every page
// record with an HII handle has its rows pointed at the new records
// (RebindPageQuestions); records without a built page are left alone.
VOID RebindFormQuestions(UINTN Ignored);

// The page timer's pass over a subtree (pre-order): refresh countdowns,
// the driver asked for questions that refresh, readouts marked, stored
// values read again; *Changed is set when anything was refreshed.
VOID RefreshNodeStates(SETUP_NODE* Node, BOOLEAN* Changed);

// TRUE for a control that is an entry copy made by ExpandQuestionControls.
BOOLEAN IsExpandedControl(const CONTROL_RECORD* Control);
// The question whose copy Control is (null for any other control).
const CONTROL_RECORD* ExpandedControlSource(const CONTROL_RECORD* Control);
// Frees one entry copy (nothing for any other control).
VOID FreeExpandedControl(CONTROL_RECORD* Control);
// Frees every entry copy (the end of the Advanced pages; their rows must
// be gone or freed first).
VOID ReleaseExpandedControls();
