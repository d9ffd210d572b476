// Adding and removing one formset while setup runs, keeping the page ids
// of every other page, and growing the value caches for the variables an
// added formset brought.
#pragma once

#include "engine/forms/formset_record.h"
#include "uefi/hii/hii_types.h"

// The user interface's page that went away with its formset.
extern BOOLEAN gGuiCurrentPageGone;
extern UINT16 gGuiCurrentPageGoneFormId;
extern UINT64 gGuiCurrentPageGoneHandle;
// The user interface's re-binding of its pages after a rebuild moved the
// page records (null: no interface to tell); it gets the old page table.
extern VOID (*gGuiRebindFormQuestions)(UINTN OldPageTable);

// Adds the formset of Handle: Package (a pool copy whose ownership passes
// here) or, when null, the list's exported forms. Its pages get the next
// page ids; "DynamicPageCount" grows by one when it parsed.
// @retval EFI_SUCCESS           Added (or no formset table: nothing done).
// @retval EFI_NOT_FOUND         No forms package.
// @retval EFI_OUT_OF_RESOURCES  No pool.
// @retval other                 The parser's status (its pages are kept).
EFI_STATUS FormsetAddDynamic(EFI_HII_HANDLE Handle, UINT8* Package);
// Removes the formset of Handle: its pages keep their ids with handle
// 0xFFFF, its controls become free records, their refresh events close;
// "DynamicPageCount" drops by one.
// @retval EFI_SUCCESS / EFI_NOT_FOUND (no formset of that handle)
EFI_STATUS FormsetRemoveDynamic(EFI_HII_HANDLE Handle);
// Parses one formset again into the current tables.
EFI_STATUS SetupDataRebuild(FORMSET_RECORD* Formset);
// Copies the merged tables back into the parser's working tables.
// @retval EFI_OUT_OF_RESOURCES  A copy could not be allocated.
EFI_STATUS SetupTablesSplit();
// After the variable list grew past PreviousCount: the caches get entries
// for the new variables (read from their stores, copied into both default
// images) and the pages of the formset of Handle put their defaults in.
VOID SetupCachesGrow(EFI_HII_HANDLE Handle, UINTN PreviousCount);
// Writes gDynamicPageCount to "DynamicPageCount" (a boot-service variable;
// not written again when it holds that count already) and its cached copy.
VOID StoreDynamicPageCount();
// Takes over the forms package a formset gives up (parsed again from a new
// copy, or removed) and keeps it until the tables go: the control records
// of the formset's earlier pages still point into it. *Package becomes
// null.
VOID FormsPackageRetire(UINT8** Package);
// Frees the packages FormsPackageRetire kept (with the tables).
VOID FormsPackagesRetiredFree();
