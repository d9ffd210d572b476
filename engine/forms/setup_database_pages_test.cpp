// Tests of the pre-parsed pages of the reference board's database: the
// pages, controls and variables loaded from the database equal, field by
// field, those the parser makes at run time from the same packages; the
// root page's links lead to the same pages; and a damaged or shortened
// database is refused or loaded without reading outside it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/forms/setup_database.h"
#include "engine/forms/setup_pages.h"
#include "uefi/hii/ifr.h"
#include "engine/forms/setup_variables_init.h"
#include "hosttools/setupdb/engine_tables.h"

namespace {

using Bytes = std::vector<uint8_t>;

#if defined(VELK_FORMS_REFERENCE_DB) && defined(VELK_FORMS_REFERENCE_PAGES_DB)

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> BoardLists() {
  std::vector<std::string> lists;
  for (const char* f : {"reference_setup_forms.hii", "reference_storage_security_forms.hii",
                        "reference_network_device_forms.hii"})
    lists.push_back(std::string(VELK_BINARY_DIR) + "/boards/reference/forms/" + f);
  return lists;
}

struct Loaded {
  std::vector<std::string> Root;   // the root page's lines
  std::vector<std::string> Other;  // every other line
  uint64_t Parsed = 0;
};

// Loads a database with the board's forms and splits the dump.
Loaded LoadAndDump(const Bytes& db) {
  Loaded out;
  setupdb::EngineSession session;
  std::string error;
  EXPECT_TRUE(session.Load(db, BoardLists(), &error)) << error;
  out.Parsed = session.ParsedFormsets();
  std::istringstream text(setupdb::DumpEngineTables());
  bool root = false;
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("page ", 0) == 0) root = line.rfind("page 0 ", 0) == 0;
    (root ? out.Root : out.Other).push_back(line);
  }
  return out;
}

// The "dest=N handle=H" of the root page's links.
std::multiset<std::string> RootLinks(const std::vector<std::string>& lines) {
  std::multiset<std::string> links;
  for (const std::string& l : lines) {
    if (l.find(" type=1 ") == std::string::npos) continue;
    size_t h = l.find(" handle="), d = l.find(" dest=");
    links.insert(l.substr(d + 1, l.find(' ', d + 1) - d - 1) + " " + l.substr(h + 1, l.find(' ', h + 1) - h - 1));
  }
  return links;
}

TEST(PreParsedPages, DatabasePagesEqualThePagesParsedAtRunTime) {
  Loaded parsed = LoadAndDump(ReadAll(VELK_FORMS_REFERENCE_DB));
  Loaded stored = LoadAndDump(ReadAll(VELK_FORMS_REFERENCE_PAGES_DB));
  EXPECT_EQ(parsed.Parsed, 3u) << "without pages every formset is parsed";
  EXPECT_EQ(stored.Parsed, 0u) << "with them no formset is";
  ASSERT_GT(parsed.Other.size(), 100u);
  ASSERT_EQ(stored.Other.size(), parsed.Other.size());
  for (size_t i = 0; i < parsed.Other.size(); i++) {
    if (parsed.Other[i].rfind("# ", 0) == 0) continue;
    EXPECT_EQ(stored.Other[i], parsed.Other[i]) << "line " << i;
  }
  // Every link the parser put on the root page is there; the database adds
  // the links of the special pages of the board's setup formset.
  std::multiset<std::string> want = RootLinks(parsed.Root), have = RootLinks(stored.Root);
  for (const std::string& link : want) EXPECT_EQ(have.count(link), want.count(link)) << link;
  EXPECT_EQ(have.size(), want.size() + 8) << "eight special pages";
}

// The root page of the board's database ends with the links of its eight
// special pages: each after one spacer (two before the link that joins
// the root page's seventh), a GOTO record of its own that the parser's
// flag marks, leading to the page by a REF with the page's title.
TEST(PreParsedPages, TheSpecialPagesLinksCloseTheRootPage) {
  setupdb::EngineSession session;
  std::string error;
  ASSERT_TRUE(session.Load(ReadAll(VELK_FORMS_REFERENCE_PAGES_DB), BoardLists(), &error)) << error;
  const SETUP_DATABASE& d = gSetupDatabase;
  ASSERT_NE(d.PageList, nullptr);
  const PAGE_RECORD* stored = reinterpret_cast<const PAGE_RECORD*>(d.Base + SetupListEntry(d.PageList, 0));
  UINTN links = 0;  // the root page's links before the special pages'
  for (UINTN j = 1; j < d.PageList->Count; j++) {
    links += reinterpret_cast<const PAGE_RECORD*>(d.Base + SetupListEntry(d.PageList, j))->ParentPageId == 0;
  }
  PAGE_RECORD* root = nullptr;
  ASSERT_EQ(GetPageRecord(0, &root), EFI_SUCCESS);
  UINTN at = stored->ControlCount;  // the database's own controls of the root page come first
  UINTN special = 0;
  while (at < root->ControlCount) {
    SCOPED_TRACE("special link " + std::to_string(special));
    UINTN zeros = links + special == 7 ? 2 : 1;
    for (UINTN z = 0; z < zeros; z++) {
      ASSERT_LT(at, root->ControlCount);
      EXPECT_EQ(PageControlOffset(root, at++), 0u) << "a spacer";
    }
    ASSERT_LT(at, root->ControlCount);
    UINT32 offset = PageControlOffset(root, at++);
    EXPECT_EQ(offset % 8, 0u);
    CONTROL_RECORD link;
    memcpy(&link, gSetupControlBlob + offset, sizeof link);
    PAGE_RECORD* page = nullptr;
    ASSERT_EQ(GetPageRecord(link.DestinationPageId, &page), EFI_SUCCESS);
    CONTROL_RECORD want{};
    want.HiiHandle = page->HiiHandle;
    want.Type = static_cast<UINT16>(ControlType::Goto);
    want.DestinationPageId = link.DestinationPageId;
    want.Flags = CONTROL_FLAG_PARSED;
    want.Opcode = link.Opcode;
    want.PromptStringId = page->TitleStringId;
    EXPECT_EQ(memcmp(&link, &want, sizeof link), 0) << "the link's record, all else zero";
    const UINT8* ref = reinterpret_cast<const UINT8*>(link.Opcode);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref[0], EFI_IFR_REF_OP);
    EXPECT_EQ(ref[1], 15);
    EXPECT_EQ(ref[2] | ref[3] << 8, page->TitleStringId);
    special++;
  }
  EXPECT_EQ(special, 8u);
}

// The network device's name/value store: every value name (a string of
// its package) is a variable of its own with the question's width, in the
// database built with the board and when parsed at run time.
TEST(PreParsedPages, EachNameOfTheNameValueStoreIsAVariable) {
  const std::vector<std::string> want = {"name=VlanId ", "name=LinkSpeed ", "name=WakeOnLan ", "name=Mtu "};
  const std::vector<std::string> sizes = {"size=2", "size=1", "size=1", "size=2"};
  for (const char* path : {VELK_FORMS_REFERENCE_PAGES_DB, VELK_FORMS_REFERENCE_DB}) {
    SCOPED_TRACE(path);
    Loaded dump = LoadAndDump(ReadAll(path));
    std::vector<std::string> names, widths;
    for (const std::string& l : dump.Other) {
      if (l.rfind("variable ", 0) != 0 || l.find("guid=3E9B7F20-C41A-4D5E-862F-0B94E157A36C") == std::string::npos)
        continue;
      size_t n = l.find("name="), z = l.find(" size=");
      names.push_back(l.substr(n, l.find(' ', n) - n + 1));
      widths.push_back(l.substr(z + 1, l.find(' ', z + 1) - z - 1));
    }
    EXPECT_EQ(names, want);
    EXPECT_EQ(widths, sizes);
  }
}

// A board whose drivers publish only some of the formsets the database
// lists: the pages of the missing ones stay in the tables without their
// controls' opcodes, and resolving the gotos never follows those.
TEST(PreParsedPages, FormsetsNobodyPublishedLeaveTheirPagesDetached) {
  Bytes db = ReadAll(VELK_FORMS_REFERENCE_PAGES_DB);
  std::vector<std::string> all = BoardLists();
  for (size_t keep : {size_t(0), size_t(1)}) {
    std::vector<std::string> lists(all.begin(), all.begin() + keep);
    setupdb::EngineSession session;
    std::string error;
    ASSERT_TRUE(session.Load(db, lists, &error)) << keep << " lists: " << error;
    EXPECT_EQ(session.ParsedFormsets(), 0u);
    std::string dump = setupdb::DumpEngineTables();
    EXPECT_NE(dump.find("page 0 "), std::string::npos) << "the root page is still built";
  }
}

// Words of the database overwritten in turn, and shortened copies: each is
// refused or loads, and nothing reads outside it (AddressSanitizer).
TEST(PreParsedPages, DamagedDatabasesAreRefusedOrLoadedWithinBounds) {
  Bytes good = ReadAll(VELK_FORMS_REFERENCE_PAGES_DB);
  ASSERT_GT(good.size(), 1000u);
  size_t loaded = 0, refused = 0;
  const size_t stride = good.size() / 60 | 1;
  for (size_t at = 16; at + 4 <= good.size(); at += stride) {
    for (uint8_t value : {uint8_t(0xFF), uint8_t(0x7F)}) {
      Bytes bad = good;
      for (size_t i = 0; i < 4; i++) bad[at + i] = value;
      setupdb::EngineSession session;
      std::string error;
      (session.Load(bad, BoardLists(), &error) ? loaded : refused)++;
    }
  }
  for (size_t length : {size_t(16), size_t(100), good.size() / 3, good.size() / 2, good.size() - 8}) {
    Bytes cut(good.begin(), good.begin() + length);
    setupdb::EngineSession session;
    std::string error;
    EXPECT_FALSE(session.Load(cut, BoardLists(), &error)) << length;
  }
  EXPECT_GT(refused, 0u);
  EXPECT_GT(loaded, 0u) << "damage inside records (ids, defaults) still loads";
}

// The forms package (header first) of a package list file.
Bytes FormsPackageOf(const Bytes& list) {
  for (size_t at = 20; at + 4 <= list.size();) {
    uint32_t header = list[at] | list[at + 1] << 8 | list[at + 2] << 16 | uint32_t(list[at + 3]) << 24;
    uint32_t length = header & 0xFFFFFF;
    if (length < 4 || at + length > list.size()) break;
    if ((header >> 24) == 2) return Bytes(list.begin() + at, list.begin() + at + length);
    at += length;
  }
  return {};
}

// Where, in the database file, the first control of the first page of the
// formset with the network-device package's GUID keeps its opcode offset.
size_t FirstNetworkControlAt(const Bytes& db, uint64_t* opcode) {
  Bytes forms = FormsPackageOf(ReadAll(BoardLists()[2]));
  EXPECT_GT(forms.size(), 22u);
  if (forms.size() <= 22) return 0;
  EFI_GUID guid;
  memcpy(&guid, forms.data() + 6, sizeof guid);
  setupdb::EngineSession session;
  std::string error;
  EXPECT_TRUE(session.Load(db, BoardLists(), &error)) << error;
  const SETUP_DATABASE& d = gSetupDatabase;
  for (UINTN j = 1; d.PageList != nullptr && j < d.PageList->Count; j++) {
    const PAGE_RECORD* page = reinterpret_cast<const PAGE_RECORD*>(d.Base + SetupListEntry(d.PageList, j));
    const SETUP_DATA_LIST* classes = d.FormsetClassList;
    if (page->ControlCount == 0 || classes == nullptr || page->FormsetClassIndex >= classes->Count) continue;
    const FORMSET_CLASS_RECORD* c = reinterpret_cast<const FORMSET_CLASS_RECORD*>(
        reinterpret_cast<const UINT8*>(classes) + SetupListEntry(classes, page->FormsetClassIndex));
    if (memcmp(&c->FormsetGuid, &guid, sizeof guid) != 0) continue;
    const UINT8* control = d.ControlBlock + PageControlOffset(page, 0);
    memcpy(opcode, control + offsetof(CONTROL_RECORD, Opcode), sizeof *opcode);
    return static_cast<size_t>(control + offsetof(CONTROL_RECORD, Opcode) - d.Section);
  }
  ADD_FAILURE() << "no page of the network-device formset";
  return 0;
}

// A database whose control offsets no longer name whole opcodes of a
// package that kept its length: the formset is parsed at run time, and the
// first-boot defaults never read outside the package (AddressSanitizer).
TEST(PreParsedPages, ControlsThatNameNoWholeOpcodeMakeTheFormsetParsed) {
  Bytes good = ReadAll(VELK_FORMS_REFERENCE_PAGES_DB);
  uint64_t opcode = 0;
  size_t at = FirstNetworkControlAt(good, &opcode);
  ASSERT_NE(at, 0u);
  ASSERT_EQ(opcode, 69u) << "the board's first network-device control";
  struct Case {
    const char* Name;
    size_t Field;     // offset of the control record field changed
    uint64_t Value;
  };
  const Case cases[] = {
      {"the opcode moved onto bytes inside an opcode that look like a long one-of", at, 185},
      {"the opcode moved one byte into its own opcode", at, 70},
      {"the opcode moved to the last byte of the package", at, 191},
      {"the condition moved into the middle of an opcode", at + 8, uint64_t(-3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes bad = good;
    memcpy(bad.data() + c.Field, &c.Value, sizeof c.Value);
    setupdb::EngineSession session;
    std::string error;
    ASSERT_TRUE(session.Load(bad, BoardLists(), &error)) << error;
    EXPECT_EQ(session.ParsedFormsets(), 1u) << "the changed formset is parsed, the others are used";
    EXPECT_EQ(InitializeSetupVariables(), EFI_SUCCESS);
  }
  // Unchanged, no formset is parsed.
  setupdb::EngineSession session;
  std::string error;
  ASSERT_TRUE(session.Load(good, BoardLists(), &error)) << error;
  EXPECT_EQ(session.ParsedFormsets(), 0u);
  EXPECT_EQ(InitializeSetupVariables(), EFI_SUCCESS);
}

// The root page's spacer records (type 0) belong to a formset: the record
// at offset 0 of the control block never looks free to a dynamic update.
TEST(PreParsedPages, RootSpacersTakeAFormsetsHandle) {
  setupdb::EngineSession session;
  std::string error;
  ASSERT_TRUE(session.Load(ReadAll(VELK_FORMS_REFERENCE_PAGES_DB), BoardLists(), &error)) << error;
  // The root page has no handle of its own: read its records directly.
  ASSERT_NE(gSetupPageTable, nullptr);
  const PAGE_RECORD* root = reinterpret_cast<const PAGE_RECORD*>(gSetupPageBlob + SetupListEntry(gSetupPageTable, 0));
  size_t spacers = 0;
  for (UINTN i = 0; i < root->ControlCount; i++) {
    const CONTROL_RECORD* c = reinterpret_cast<const CONTROL_RECORD*>(gSetupControlBlob + PageControlOffset(root, i));
    if (ControlTypeOf(c) != ControlType::None) continue;
    spacers++;
    EXPECT_NE(c->HiiHandle, kControlHandleFree) << "root control " << i;
  }
  EXPECT_GT(spacers, 0u) << "the board's root page has spacers";
  const CONTROL_RECORD* first = reinterpret_cast<const CONTROL_RECORD*>(gSetupControlBlob);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->HiiHandle, kControlHandleFree);
}

#else

TEST(PreParsedPages, DatabasePagesEqualThePagesParsedAtRunTime) {
  GTEST_SKIP() << "the build passes no reference databases";
}

#endif

}  // namespace
