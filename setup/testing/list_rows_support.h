// Test support of the list-type question rows: a formset compiled when the
// test runs and published, the page record of one of its forms, and the
// freeing of the rows a question list holds.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/core/pool_memory.h"
#include "engine/forms/setup_pages.h"
#include "engine/forms/testing/ifr_test_support.h"
#include "setup/question_list_rows.h"
#include "setup/setup_node_tree.h"
#include "setup/setup_node_values.h"
#include "setup/testing/setup_test_support.h"

namespace setuptest {

// Compiles Vfr with the strings of Uni and publishes the package list of
// its formset (ifrtest::kFormsetGuid); null, with a test failure, when
// either fails.
inline EFI_HII_HANDLE PublishCompiledFormset(EFI_HII_DATABASE_PROTOCOL* Db, const std::string& Vfr,
                                             const std::string& Uni) {
  vfrc::VfrCompiler C;
  if (!C.Compile({vfrc::SourceText{"t.vfr", Vfr}}, {vfrc::SourceText{"t.uni", Uni}})) {
    ADD_FAILURE() << C.Error() << "\n" << Vfr;
    return nullptr;
  }
  ifrtest::Bytes List = C.PackageList(ifrtest::kFormsetGuid);
  EFI_HII_HANDLE Handle = nullptr;
  EXPECT_EQ(Db->NewPackageList(Db, reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(List.data()), nullptr, &Handle),
            EFI_SUCCESS);
  return Handle;
}

// The page record of form Form of the formset published under Handle.
inline PAGE_RECORD* FormPageOf(EFI_HII_HANDLE Handle, UINT16 Form) {
  for (UINTN Id = 1; gSetupPageTable != nullptr && Id < gSetupPageTable->Count; Id++) {
    PAGE_RECORD* Page = nullptr;
    if (!EFI_ERROR(GetPageRecord(Id, &Page)) && Page->HiiHandle == reinterpret_cast<UINT64>(Handle) &&
        Page->FormId == Form)
      return Page;
  }
  return nullptr;
}

// Frees the rows of List (their items, child nodes and entry copies) and
// leaves it empty.
inline void FreeListRows(SETUP_NODE* List) {
  for (SETUP_NODE* Row = List->FirstChild; Row != nullptr;) {
    SETUP_NODE* Next = Row->Next;
    CONTROL_RECORD* Copy = SetupItemControl(Row->Item);
    SetupNodeReleaseTree(Row);
    for (SETUP_NODE* Child = Row->FirstChild; Child != nullptr;) {
      SETUP_NODE* After = Child->Next;
      PoolFree(Child);
      Child = After;
    }
    PoolFree(Row);
    FreeExpandedControl(Copy);
    Row = Next;
  }
  List->FirstChild = nullptr;
}

}  // namespace setuptest
