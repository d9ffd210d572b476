// The form page builder of the Advanced frame: one page node per engine
// page, built on demand under the frame's form-page container, holding a
// background and the question list in which every question or statement
// of the page is a row with the widget its kind needs; a back row on pages
// below a tab; the lookups of the built pages; stale pages that are built
// anew on every opening.
#pragma once

#include "engine/forms/control_record.h"
#include "engine/forms/page_record.h"
#include "setup/setup_node.h"

// The page id of the root page (the page of form 10001); 0 until a walk
// over the page list met it.
extern UINT16 gFormRootPageId;

// The frame's form-page container (element 30747 under gAdvancedMainPage),
// or null.
SETUP_NODE* FormPagesContainer();

// FALSE for a page that is never shown as a form page: no record or no
// HII handle, form 10004, form 1 of the boot-flow formset while the engine
// holds no boot-flow page, and the root form 10001 (which only sets
// gFormRootPageId).
BOOLEAN FormPageIsShown(PAGE_RECORD* Page);

/**
  Builds the page nodes of the page ids FirstPageId to EndPageId - 1 in the
  form-page container: a page that is not shown is passed over; a page
  already built (and not stale) is left as it is.

  @retval EFI_SUCCESS           every shown page of the range is built
  @retval EFI_NOT_READY         the frame has no form-page container
  @retval EFI_OUT_OF_RESOURCES  a page could not be built; it stays without
                                the rows that found no memory and the rest
                                of the range is not built
**/
EFI_STATUS BuildFormPages(UINT16 FirstPageId, UINT16 EndPageId);

// The built page node of PageId that is not stale, or null.
SETUP_NODE* FindFormPageNode(UINT16 PageId);
// The first built page node (not stale) of form FormId, or null.
SETUP_NODE* FindPageNodeByIndex(UINT16 FormId);
// The page id and form id a page node was built for (0 for another node).
UINT16 FormPageId(const SETUP_NODE* Page);
UINT16 FormPageFormId(const SETUP_NODE* Page);
// The page record of a page node, or null.
PAGE_RECORD* FormPageRecord(const SETUP_NODE* Page);

// Puts a page node on the stale list: it stays in the tree (hidden) but is
// no longer found, so that the next opening builds it anew. The list is
// bounded: when it is full, its oldest page that is neither the current
// nor the previous form page is removed from the tree and freed.
VOID MarkPageStale(SETUP_NODE* Page, PAGE_RECORD* Record);

// Appends the question row of Control (a page of form FormId) to List, by
// the builder's own rules (element ids, the REF arrow, the ":--:"
// separator, the compact texts of form 10096, the refresh counts). The row,
// or null without memory (nothing is appended then).
SETUP_NODE* BuildFormQuestionRow(SETUP_NODE* List, CONTROL_RECORD* Control, UINT16 FormId);

// Removes every form page from the container and frees it (the end of the
// Advanced frame, tests); the stale list and the root page id are reset.
VOID ReleaseFormPages();

// The nodes the form area owns under the frame's nodes (tabs and pages),
// kept so that they are freed even after the frame unlinked them: a node
// is kept when built and forgotten when freed on its own.
VOID KeepFormNode(SETUP_NODE* Node);
VOID ForgetFormNode(SETUP_NODE* Node);
// Frees every node still kept, without touching its parent (the frame's
// nodes may be gone).
VOID FreeKeptFormNodes();

// Frees a subtree whose nodes were allocated one by one: each node's
// property list, its item (with the payload it owns) and the node.
VOID FreeFormNodeTree(SETUP_NODE* Node);
