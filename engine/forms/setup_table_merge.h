// The merge of the working tables into the current tables (classes,
// variables, pages) and the resolution of references across formsets.
#pragma once

#include "engine/forms/control_record.h"
#include "engine/forms/page_record.h"

// The merged blocks the current tables point into.
extern UINT8* gMergedPageTable;
extern UINT8* gMergedVariableTable;
extern UINT8* gMergedClassTable;

// One block = the working class list, then the class records.
EFI_STATUS MergeFormsetClassTables();
// One block = the working variable list, then the records; the value
// caches grow first when the variable count changed.
EFI_STATUS MergeVariableTables();
// One block = the page list, the root page, then the page block; then every
// REF control is resolved across formsets.
EFI_STATUS MergePageTables();
// Frees the merged blocks.
VOID SetupMergedTablesFree();

// Whether Address lies in the block of the root formset's package and the
// special pages' links (the load's own: no formset package and no
// expression block shares it).
BOOLEAN InRootFormsetBlock(const VOID* Address);

// Resolves the destination page and target question of a REF control of
// Page in the merged tables.
VOID ResolveCrossFormsetRef(const PAGE_RECORD* Page, CONTROL_RECORD* Control);
