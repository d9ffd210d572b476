// Tests of the pre-parsed pages of the reference board's database: the
// pages, controls and variables loaded from the database equal, field by
// field, those the parser makes at run time from the same packages; the
// root page's links lead to the same pages; and a damaged or shortened
// database is refused or loaded without reading outside it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

#else

TEST(PreParsedPages, DatabasePagesEqualThePagesParsedAtRunTime) {
  GTEST_SKIP() << "the build passes no reference databases";
}

#endif

}  // namespace
