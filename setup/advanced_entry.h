// Entering Advanced mode: on the first entry of a session the engine's
// forms and variable caches are loaded, the drivers hear that their forms
// open, the page hooks run, the snapshots that discarding and the change
// log need are taken and the tool pages and the Advanced frame are built;
// every entry shows the frame on its first tab and then acts on the
// one-shot requests left in NVRAM ("WizardRaidFlag", "SecureErase") and
// on the Vy-mode choice ("Setup" byte 644). Also the leaving of the
// current form after a driver asked to submit or discard and exit.
#pragma once

#include "engine/forms/variable_cache.h"
#include "uefi/uefi_base.h"

// The form the Advanced frame opens on (its first tab).
constexpr UINT16 kAdvancedFirstTabForm = 10003;
// The bytes of "Setup" the entry reads.
constexpr UINTN kSetupVariableSize = 673;
constexpr UINTN kSetupByteVyMode = 644;
constexpr UINTN kSetupByteStyleSet = 671;

// The copy of every variable's value taken when the Advanced pages were
// built (the log of changed settings compares with it), one entry per
// variable; null until then.
extern VARIABLE_CACHE_ENTRY* gEntryValues;
extern UINTN gEntryValueCount;
// Runs of the first-entry work (tests read it).
extern UINTN gAdvancedEntryLoads;

// Shows Advanced mode (from the session's start and from Vy mode's switch
// to it). A failure to load the forms or the caches leaves the blank page
// shown.
VOID EnterAdvancedSetupGui();

/**
  Leaves the engine's current form after a driver's submit-and-exit or
  discard-and-exit request: the parent page of a page below the top is
  opened; at the top the "Exit Without Saving" box is shown.

  @retval EFI_SUCCESS    the parent page was opened or the box shown
  @retval EFI_NOT_FOUND  no current page record
**/
EFI_STATUS LeaveCurrentPage(UINTN Ignored);

// True when a one-shot request may open its tool: no setup password is
// set, or the prompt gave the administrator level.
BOOLEAN ToolRequestAllowed();

// Frees the entry-values copy (the session's end, with the engine's
// teardown).
VOID ReleaseEntryValues();
