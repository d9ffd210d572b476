// The IFR parser and the condition evaluator over a forms package from
// outside: the input is a whole forms package (its header first, its
// length taken from the input's size), parsed
// into a formset's pages and controls the way the loader parses a package
// it exports from the HII database, then every control's conditions are
// weighed. The board's database is the one loaded.
#include <cstring>

#include "engine/core/pool_memory.h"
#include "engine/forms/formset_loader.h"
#include "engine/forms/formset_record.h"
#include "engine/forms/ifr_parser.h"
#include "engine/forms/question_conditions.h"
#include "engine/forms/setup_tables.h"
#include "uefi/hii/hii_package.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr UINT64 kHandle = 0x5A5A0000;

// Weighs the conditions of every control the parse appended.
void WeighControls() {
  UINTN pages = SetupTableListCount(gPageList);
  for (UINTN id = 1; id < pages; id++) {
    UINT32 offset;
    memcpy(&offset, gPageList.Base + 4 + 4 * id, sizeof offset);
    const PAGE_RECORD* page = reinterpret_cast<const PAGE_RECORD*>(gPageBlock.Base + offset);
    for (UINT32 i = 0; i < page->ControlCount; i++) {
      CONTROL_RECORD* control = reinterpret_cast<CONTROL_RECORD*>(gControlTable.Base + PageControlOffset(page, i));
      ControlEvalConditions(control);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Platform();
  fuzz::LoadDatabaseOnce(VELK_FUZZ_BOARD_DATABASE);
  fuzz::RunInput([&] {
    // The loader hands the parser a package whose header holds its length
    // (it exported and checked the package list): the input's first four
    // bytes become that header, its type kept.
    if (size < sizeof(EFI_HII_PACKAGE_HEADER) || size > 0xFFFFFF) return;
    // The formset is the loader's first (the root's record after it), so
    // that the walks find the package that holds an opcode and its end.
    gFormsets = static_cast<FORMSET_RECORD*>(PoolAllocZeroed(2 * sizeof(FORMSET_RECORD)));
    if (gFormsets == nullptr) return;
    gFormsetCount = 2;
    FORMSET_RECORD& formset = gFormsets[0];
    formset.FormsPackage = static_cast<UINT8*>(PoolAlloc(size));
    if (formset.FormsPackage != nullptr) {
      memcpy(formset.FormsPackage, data, size);
      formset.FormsPackage[0] = static_cast<UINT8>(size);
      formset.FormsPackage[1] = static_cast<UINT8>(size >> 8);
      formset.FormsPackage[2] = static_cast<UINT8>(size >> 16);
      formset.HiiHandle = kHandle;
      if (!EFI_ERROR(FormsetParse(&formset))) WeighControls();
    }
    SetupTablesRelease();  // the package and the table with the rest
    gFormsetCount = 0;
  });
  return 0;
}
