// The in-memory formset table: one record per formset the engine loaded,
// the synthetic root formset last.
#pragma once

#include "uefi/uefi_base.h"

struct FORMSET_RECORD {
  UINT8* FormsPackage;  // copy: the 4-byte package header, then FORM_SET and the rest
  UINT64 HiiHandle;     // of the package list
  UINT16 Class;
  UINT64 ExportSize;    // size reported by the export of the package list
  UINT8 Parsed;         // 1 once the formset's pages exist
  UINT16 Subclass;
  // Where each opcode of the package starts (one bit per byte), after the
  // package in its block: made by the load's exports and read while the
  // load runs; null otherwise.
  const UINT64* OpcodeStarts;
};

