// Test support of the parser and the loader: VFR sources compiled to forms
// packages with the forms compiler when the tests run, formset records
// around them, readers of the working tables, and the reset of the
// parser's and the loader's globals.
#pragma once

#include <string>
#include <vector>

#include "engine/forms/formset_loader.h"
#include "engine/forms/ifr_parse_state.h"
#include "engine/forms/ifr_parser.h"
#include "engine/forms/package_change_queue.h"
#include "engine/forms/pending_ifr_links.h"
#include "engine/forms/refresh_events.h"
#include "engine/forms/setup_table_merge.h"
#include "engine/forms/setup_tables.h"
#include "engine/forms/testing/forms_test_fixture.h"
#include "hosttools/vfrc/vfr_compiler.h"
#include "uefi/protocol/hii_database.h"

namespace ifrtest {

using formstest::Bytes;

// The formset GUID of the sources and its VFR text.
constexpr EFI_GUID kFormsetGuid = {0x01020304, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}};
inline const char kFormsetGuidText[] = "{0x01020304, 0x0506, 0x0708, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}}";
constexpr UINT64 kHandle = 0x5A5A0000;

// A formset with store S (varid 1, 43 bytes: U8 0, U16 1, U32 3, U64 7,
// Flag 15, List 16, Name 20, Day 36, Clock 40), `extra` at formset level
// and `body` in form 1, with `more` after form 1 (further forms).
inline std::string Source(const std::string& extra, const std::string& body, const std::string& more = "",
                          const std::string& classGuid = "") {
  std::string s =
      "typedef struct {\n"
      "  UINT8 U8; UINT16 U16; UINT32 U32; UINT64 U64; BOOLEAN Flag;\n"
      "  UINT8 List[4]; CHAR16 Name[8]; EFI_HII_DATE Day; EFI_HII_TIME Clock;\n"
      "} DATA;\n"
      "formset guid = " + std::string(kFormsetGuidText) + ", title = STRING_TOKEN(1), help = STRING_TOKEN(2),\n";
  if (!classGuid.empty()) s += "  classguid = " + classGuid + ",\n";
  s += "  varstore DATA, varid = 1, name = S, guid = " + std::string(kFormsetGuidText) + ";\n" + extra + "\n" +
       "  form formid = 1, title = STRING_TOKEN(3);\n" + body + "\n  endform;\n" + more + "\nendformset;\n";
  return s;
}

// The forms package (header included) of the first formset of a source.
inline Bytes CompileForms(const std::string& vfr, std::string* error = nullptr) {
  vfrc::VfrCompiler c;
  if (!c.Compile({vfrc::SourceText{"t.vfr", vfr}}, {})) {
    if (error != nullptr) *error = c.Error();
    ADD_FAILURE() << c.Error() << "\n" << vfr;
    return {};
  }
  return c.FormsPackage(0);
}

// A forms package around raw IFR bytes.
inline Bytes PackageOf(const Bytes& ifr) {
  Bytes p(4);
  uint32_t header = static_cast<uint32_t>(ifr.size() + 4) | (uint32_t{EFI_HII_PACKAGE_FORMS} << 24);
  memcpy(p.data(), &header, 4);
  p.insert(p.end(), ifr.begin(), ifr.end());
  return p;
}

inline UINT32 ListEntry(const SETUP_TABLE& list, size_t i) {
  UINT32 v;
  memcpy(&v, list.Base + 4 + 4 * i, 4);
  return v;
}
inline size_t PageCount() { return SetupTableListCount(gPageList); }
// Page id (1 on); slot 0 is the root page.
inline const PAGE_RECORD* Page(size_t id) {
  if (id == 0 || id >= PageCount()) return nullptr;
  return reinterpret_cast<const PAGE_RECORD*>(gPageBlock.Base + ListEntry(gPageList, id));
}
inline std::vector<const CONTROL_RECORD*> Controls(const PAGE_RECORD* page) {
  std::vector<const CONTROL_RECORD*> out;
  for (UINT32 i = 0; page != nullptr && i < page->ControlCount; i++) {
    out.push_back(reinterpret_cast<const CONTROL_RECORD*>(gControlTable.Base + PageControlOffset(page, i)));
  }
  return out;
}
inline std::vector<uint16_t> Types(const PAGE_RECORD* page) {
  std::vector<uint16_t> t;
  for (const CONTROL_RECORD* c : Controls(page)) t.push_back(c->Type);
  return t;
}
inline size_t VariableCount() { return SetupTableListCount(gVariableList); }
inline const VARIABLE_RECORD* Variable(size_t i) {
  if (i >= VariableCount()) return nullptr;
  return reinterpret_cast<const VARIABLE_RECORD*>(gVariableBlock.Base + ListEntry(gVariableList, i));
}
inline std::u16string Name(const VARIABLE_RECORD* v) { return v == nullptr ? u"" : std::u16string(v->Name); }
inline int FindVariable(const std::u16string& name) {
  for (size_t i = 0; i < VariableCount(); i++)
    if (Name(Variable(i)) == name) return static_cast<int>(i);
  return -1;
}
inline Bytes Std(const CONTROL_RECORD* c) {
  const UINT8* p = reinterpret_cast<const UINT8*>(c) + 64 + c->Width;
  return Bytes(p, p + c->Width);
}
inline Bytes Mfg(const CONTROL_RECORD* c) {
  const UINT8* p = reinterpret_cast<const UINT8*>(c) + 64;
  return Bytes(p, p + c->Width);
}
inline const PAGE_RECORD* Root() { return static_cast<const PAGE_RECORD*>(gRootPage.Buffer); }


class IfrTest : public formstest::FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    ZeroParser();
  }
  void TearDown() override {
    ResetParser();
    for (FORMSET_RECORD& f : Formsets_) PoolFree(f.FormsPackage);
    Formsets_.clear();
    FormsTest::TearDown();
  }
  static void ResetParser() {
    SetupTablesRelease();
    ZeroParser();
  }
  // The globals as a fresh start of the driver has them (what an earlier
  // test's platform owned is forgotten, not freed).
  static void ZeroParser() {
    gRefreshEvents = nullptr;
    gRefreshEventCount = 0;
    gControlTable = gPageBlock = gPageList = gVariableBlock = gVariableList = gClassBlock = gClassList = {};
    gRootPage = {};
    gFormsets = nullptr;
    gFormsetCount = 0;
    gFormsetHandles = nullptr;
    gRootFormsetBuffer = nullptr;
    gMergedPageTable = gMergedVariableTable = gMergedClassTable = nullptr;
    for (EFI_HANDLE& h : gFormsNotifyHandles) h = nullptr;
    gDynamicPageCount = 0;
    gSendFormHandles = nullptr;
    gSendFormHandleCount = 0;
    gSetupDynamicUpdate = FALSE;
    gFatalSetupErrorCount = 0;
    gDatabaseFormsetGuids = nullptr;
    gDatabaseFormsetGuidCount = 0;
    gSendFormRunning = FALSE;
    gSendFormFormsetGuid = nullptr;
    gAddedFormsetParentPage = 0;
    gPackageChangeQueue = {};
    gPackageChangePending = FALSE;
    gDynamicPendingHandle = nullptr;
    memset(&gIfrParse, 0, sizeof gIfrParse);
  }

  // Parses a package (a pool copy kept until the test ends).
  EFI_STATUS Parse(const Bytes& package, UINT64 handle = kHandle) {
    FORMSET_RECORD f{};
    f.FormsPackage = static_cast<UINT8*>(PoolAlloc(package.size() ? package.size() : 1));
    memcpy(f.FormsPackage, package.data(), package.size());
    f.HiiHandle = handle;
    Formsets_.push_back(f);
    EFI_STATUS st = FormsetParse(&Formsets_.back());
    Parsed_ = Formsets_.back().Parsed;
    return st;
  }
  const UINT8* PackageBase() const { return Formsets_.back().FormsPackage; }

  std::vector<FORMSET_RECORD> Formsets_;
  UINT8 Parsed_ = 0;
};

// The parser's world with package lists published in the platform's HII
// database.
class PublishingTest : public IfrTest {
 protected:
  EFI_HII_DATABASE_PROTOCOL* Db() {
    EFI_HII_DATABASE_PROTOCOL* db = nullptr;
    EXPECT_EQ(Platform_->bs()->LocateProtocol(GuidPtr(gEfiHiiDatabaseProtocolGuid), nullptr, (VOID**)&db),
              EFI_SUCCESS);
    return db;
  }
  EFI_HII_HANDLE Publish(const Bytes& forms, const EFI_GUID* guid = nullptr) {
    EFI_HII_HANDLE h = TryPublish(forms, guid);
    EXPECT_NE(h, nullptr);
    return h;
  }
  // Publishes a package list holding the forms package `forms` (and END);
  // every list gets a GUID of its own unless one is given. Null when the
  // platform refuses it.
  EFI_HII_HANDLE TryPublish(const Bytes& forms, const EFI_GUID* guid = nullptr) {
    EFI_GUID own = kListGuid;
    own.Data1 += Lists_++;
    Bytes list(20);
    memcpy(list.data(), guid != nullptr ? guid : &own, 16);
    list.insert(list.end(), forms.begin(), forms.end());
    const uint8_t end[4] = {4, 0, 0, EFI_HII_PACKAGE_END};
    list.insert(list.end(), end, end + 4);
    uint32_t length = static_cast<uint32_t>(list.size());
    memcpy(list.data() + 16, &length, 4);
    EFI_HII_HANDLE h = nullptr;
    if (EFI_ERROR(Db()->NewPackageList(Db(), (EFI_HII_PACKAGE_LIST_HEADER*)list.data(), nullptr, &h))) return nullptr;
    return h;
  }
  // The forms package of Source("", body) with the formset GUID replaced.
  static Bytes FormsWith(const std::string& body, const char* guidText = kFormsetGuidText) {
    std::string src = Source("", body);
    for (size_t at = src.find(kFormsetGuidText); at != std::string::npos; at = src.find(kFormsetGuidText, at + 1))
      src.replace(at, strlen(kFormsetGuidText), guidText);
    return CompileForms(src);
  }
  // The index of the first variable named `name`; -1 when none.
  static int VariableNamed(const std::u16string& name) {
    for (UINTN i = 0; i < GetVariableCount(); i++)
      if (std::u16string(GetVariableRecord(i)->Name) == name) return static_cast<int>(i);
    return -1;
  }
  static constexpr EFI_GUID kListGuid = {0x6E0B7C11, 0x2D4A, 0x4F3B, {0x91, 0x0C, 0x55, 0x3E, 0x77, 0x21, 0xA0, 0x9B}};
  uint32_t Lists_ = 0;
};

}  // namespace ifrtest
