// Tests of the parser's working tables: control record alignment, growth,
// reuse of free records in a dynamic update, the page list's root slot,
// page records under construction, and the reported limits.
#include "engine/forms/testing/forms_test_fixture.h"

namespace formstest {
namespace {

// Fills the whole record with `fill` and then copies the header over its front, so the fill shows
// only past the header. Width 0 gives 64 bytes, all header; width 3 gives 70, of which the last 6
// keep the fill. A handle of 0 makes a record that a dynamic update takes as free.
Bytes ControlBytes(uint16_t width, uint8_t extra, uint64_t handle, uint8_t fill) {
  Bytes r(ControlRecordSize(width, extra), fill);
  CONTROL_RECORD header{};
  header.HiiHandle = handle;
  header.Width = header.WidthCopy = width;
  header.ExtraDefaultCount = extra;
  memcpy(r.data(), &header, sizeof header);
  return r;
}

// The offset starts at 0xFFFFFFFF because 0 is a valid result: a call that left it unwritten would
// otherwise pass for an append at the table's start. The check is an EXPECT, as gtest's ASSERT
// macros do not compile in a function that returns a value.
UINT32 Append(const Bytes& record) {
  UINT32 offset = 0xFFFFFFFF;
  EXPECT_EQ(AppendControlRecord(reinterpret_cast<const CONTROL_RECORD*>(record.data()), record.size(), &offset),
            EFI_SUCCESS);
  return offset;
}

// Returns a copy, which stays good after the table moves or is freed. The range is not checked, so
// the caller keeps offset + size within the table's allocation.
Bytes At(const SETUP_TABLE& t, size_t offset, size_t size) { return Bytes(t.Base + offset, t.Base + offset + size); }

// The tests count on starting with empty tables, no messages counted and gSetupDynamicUpdate
// clear; the dynamic update test sets that flag and does not reset it itself.
class SetupTablesTest : public FormsTest {};

TEST_F(SetupTablesTest, ControlRecordsSitAtEightByteAlignment) {
  Bytes seventy = ControlBytes(3, 0, 1, 0xA1);
  ASSERT_EQ(seventy.size(), 70u);
  EXPECT_EQ(Append(seventy), 0u);
  Bytes next = ControlBytes(0, 0, 1, 0xB2);
  // The first record ends at 70, which rounds up to the next multiple of 8, 72.
  EXPECT_EQ(Append(next), 72u);
  EXPECT_EQ(At(gControlTable, 0, 70), seventy);
  EXPECT_EQ(At(gControlTable, 70, 2), Bytes(2, 0)) << "padding is zero";
  EXPECT_EQ(At(gControlTable, 72, 64), next);
  EXPECT_EQ(gControlTable.Used, 136u);
  CONTROL_RECORD header{};
  UINT32 offset;
  // 63 is one byte short of the smallest record, the 64 bytes of width 0. The offset is never
  // read, so it needs no starting value.
  EXPECT_EQ(AppendControlRecord(&header, 63, &offset), EFI_INVALID_PARAMETER);
  EXPECT_EQ(AppendControlRecord(nullptr, 64, &offset), EFI_INVALID_PARAMETER);
}

TEST_F(SetupTablesTest, ControlBlockGrowsKeepingEveryRecord) {
  std::vector<UINT32> offsets;
  // 200 records at a stride of 72 take 14400 bytes, several times the 4096-byte step, so the block
  // must grow along the way. Each record has its own fill value (0 to 199 fits a byte), so one
  // lost or misplaced by a grow shows up below.
  for (int i = 0; i < 200; i++) offsets.push_back(Append(ControlBytes(3, 0, 1, (uint8_t)i)));
  EXPECT_GE(gControlTable.Allocated, 200u * 72);
  EXPECT_EQ(gControlTable.Allocated % 4096, 0u);
  for (int i = 0; i < 200; i++) {
    EXPECT_EQ(offsets[i], (UINT32)(72 * i));
    EXPECT_EQ(At(gControlTable, offsets[i] + 64, 6), Bytes(6, (uint8_t)i));
  }
}

TEST_F(SetupTablesTest, DynamicUpdateReusesTheFirstFreeRecordOfTheSameSize) {
  Append(ControlBytes(3, 0, 0, 1));  // free, 70 bytes, at 0
  Append(ControlBytes(0, 0, 0, 2));  // free, 64 bytes, at 72
  Append(ControlBytes(3, 0, 0, 3));  // free, 70 bytes, at 136
  Bytes fresh = ControlBytes(3, 0, 9, 0xEE);
  // The third record ends at 136 + 70 = 206, so the next slot is 208. The free records before it
  // are passed over while the flag is clear.
  EXPECT_EQ(Append(fresh), 208u) << "outside a dynamic update records are appended";
  gSetupDynamicUpdate = TRUE;
  EXPECT_EQ(Append(fresh), 0u) << "offset 0 is a valid reuse";
  EXPECT_EQ(At(gControlTable, 0, 70), fresh);
  // The reuse above wrote handle 9 at offset 0, so that record is no longer free. The search
  // passes the free one at 72 as well, since its 64 bytes are not the 70 asked for.
  EXPECT_EQ(Append(fresh), 136u);
  Bytes small = ControlBytes(0, 0, 9, 0);
  EXPECT_EQ(Append(small), 72u);
  // The table's last record ends at 208 + 70 = 278, which rounds up to 280.
  EXPECT_EQ(Append(small), 280u) << "no free record left of that size";
}

TEST_F(SetupTablesTest, PageListKeepsSlotZeroForTheRootPage) {
  // A header of 32 bytes and two u32 control offsets, matching the ControlCount of 2 set below.
  Bytes page(32 + 8, 0);
  PAGE_RECORD* p = reinterpret_cast<PAGE_RECORD*>(page.data());
  p->ControlCount = 2;
  p->FormId = 7;
  ASSERT_EQ(AppendPageRecord(p, page.size()), EFI_SUCCESS);
  ASSERT_EQ(AppendPageRecord(p, page.size()), EFI_SUCCESS);
  // Two pages and the root page's slot. Slot 0 is counted although no append filled it, so the
  // first page is entry 1.
  EXPECT_EQ(SetupTableListCount(gPageList), 3u);
  EXPECT_EQ(gPageList.Allocated, 512u);
  const SETUP_DATA_LIST* list = reinterpret_cast<const SETUP_DATA_LIST*>(gPageList.Base);
  EXPECT_EQ(SetupListEntry(list, 1), 0u);
  EXPECT_EQ(SetupListEntry(list, 2), 40u);
  EXPECT_EQ(At(gPageBlock, 40, 40), page);
  // A record larger than the step grows the block by its size rounded down
  // to 4096, plus 4096.
  Bytes big(5000, 0x5A);
  // The copied header still says 2 controls, which would need only 40 bytes. The append goes by
  // the size passed, not by the count, so all 5000 bytes must land.
  memcpy(big.data(), page.data(), 32);
  ASSERT_EQ(AppendPageRecord(reinterpret_cast<PAGE_RECORD*>(big.data()), big.size()), EFI_SUCCESS);
  // 80 + 5000 bytes do not fit the first 4096. The grow adds 4096 (5000 rounded down) + 4096 =
  // 8192.
  EXPECT_EQ(gPageBlock.Allocated, 4096u + 8192u);
  EXPECT_EQ(At(gPageBlock, 80, 5000), big);
}

TEST_F(SetupTablesTest, PageRecordSpaceIsListedAndFilledInPlace) {
  // Spaces of 40 bytes and then one past the block's first step: each is
  // listed at its offset and lies where the list says, even after a grow.
  const UINTN sizes[] = {40, 40, 5000, 32};
  UINTN offset = 0;
  for (UINTN i = 0; i < 4; i++) {
    PAGE_RECORD* record = nullptr;
    ASSERT_EQ(AppendPageRecordSpace(sizes[i], &record), EFI_SUCCESS);
    // Fatal on a mismatch, because the memset below would otherwise write through a wrong pointer.
    ASSERT_EQ(reinterpret_cast<UINT8*>(record), gPageBlock.Base + offset);
    // Filled before the next append, which may move the block and leave this pointer stale. The
    // first two fills must then be carried over when the 5000-byte space forces a grow.
    memset(record, int(0x30 + i), sizes[i]);
    offset += sizes[i];
    EXPECT_EQ(gPageBlock.Used, offset);
  }
  // Taken only after the last append, since the list's base may change as it grows.
  const SETUP_DATA_LIST* list = reinterpret_cast<const SETUP_DATA_LIST*>(gPageList.Base);
  ASSERT_EQ(list->Count, 5u);
  offset = 0;
  for (UINTN i = 0; i < 4; i++) {
    EXPECT_EQ(SetupListEntry(list, i + 1), offset);
    EXPECT_EQ(At(gPageBlock, offset, sizes[i]), Bytes(sizes[i], UINT8(0x30 + i)));
    offset += sizes[i];
  }
  PAGE_RECORD* record = nullptr;
  // One byte below a page header. A refused call must not add a list entry either, which the count
  // below checks.
  EXPECT_EQ(AppendPageRecordSpace(31, &record), EFI_INVALID_PARAMETER);
  EXPECT_EQ(AppendPageRecordSpace(32, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(list->Count, 5u);
}

TEST_F(SetupTablesTest, PageUnderConstructionGrowsByControlOffsets) {
  PAGE_RECORD header{};
  VOID* buffer = nullptr;
  UINTN allocated = 0, used = 0;
  // The null buffer marks the first call. The header holds no controls, so used is the header's 32
  // bytes.
  ASSERT_EQ(AppendToBuffer(&buffer, &allocated, &used, &header, 32), EFI_SUCCESS);
  EXPECT_EQ(allocated, 32u);
  EXPECT_EQ(used, 32u);
  for (UINT32 i = 0; i < 40; i++) {
    UINT32 offset = 72 * i;
    // Each append also raises ControlCount in the header at the buffer's front, and may replace
    // `buffer`, so no pointer into it is kept across the loop.
    ASSERT_EQ(AppendToBuffer(&buffer, &allocated, &used, &offset, 4), EFI_SUCCESS);
  }
  const PAGE_RECORD* page = static_cast<const PAGE_RECORD*>(buffer);
  EXPECT_EQ(page->ControlCount, 40u);
  EXPECT_EQ(used, 32u + 160u);
  // The first offset already overflows the exact 32 bytes and grows the buffer to 160, room for 32
  // offsets. The 33rd grows it to 288, which holds the remaining 8.
  EXPECT_EQ(allocated, 32u + 128u + 128u);
  for (UINT32 i = 0; i < 40; i++) EXPECT_EQ(PageControlOffset(page, i), 72 * i);
  PoolFree(buffer);
  // A copied header that already holds controls is used to its size.
  Bytes withControls(32 + 8, 0);
  reinterpret_cast<PAGE_RECORD*>(withControls.data())->ControlCount = 2;
  // Back to null, so that the next call counts as a first one. `allocated` and `used` still hold
  // the freed buffer's 288 and 192, and the call must overwrite them.
  buffer = nullptr;
  ASSERT_EQ(AppendToBuffer(&buffer, &allocated, &used, withControls.data(), withControls.size()), EFI_SUCCESS);
  EXPECT_EQ(used, 40u);
  PoolFree(buffer);
}

TEST_F(SetupTablesTest, PageUnderConstructionWithRoomTakesThatManyBytesInPlace) {
  struct Case {
    UINTN room;
    UINT32 appends;  // of 4 bytes each
    bool moves;
  };
  // Room for 8, 36 or 68 bytes is filled exactly by 2, 9 or 17 offsets and must not move the
  // buffer. One offset more, as in 36 with 10 or 0 with 1, must move it.
  const Case cases[] = {{0, 1, true}, {8, 2, false}, {36, 9, false}, {36, 10, true}, {68, 17, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "room " << c.room << ", " << c.appends << " appends");
    PAGE_RECORD header{};
    header.FormId = 7;
    VOID* buffer = nullptr;
    UINTN allocated = 0, used = 0;
    ASSERT_EQ(AppendToBufferWithRoom(&buffer, &allocated, &used, &header, 32, c.room), EFI_SUCCESS);
    // The room counts as allocated but not as used, so the first offset goes right after the
    // header.
    EXPECT_EQ(allocated, 32u + c.room);
    EXPECT_EQ(used, 32u);
    // The room is zeroed over the pool's fill, as a grown buffer's is.
    const UINT8* bytes = static_cast<const UINT8*>(buffer);
    EXPECT_EQ(Bytes(bytes + 32, bytes + 32 + c.room), Bytes(c.room, 0));
    const VOID* first = buffer;
    for (UINT32 i = 0; i < c.appends; i++) {
      UINT32 offset = 0x100 + i;
      ASSERT_EQ(AppendToBuffer(&buffer, &allocated, &used, &offset, 4), EFI_SUCCESS);
    }
    // Only the addresses are compared; after a move `first` must not be read through.
    EXPECT_EQ(buffer != first, c.moves);
    const PAGE_RECORD* page = static_cast<const PAGE_RECORD*>(buffer);
    EXPECT_EQ(page->FormId, 7u);
    ASSERT_EQ(page->ControlCount, c.appends);
    for (UINT32 i = 0; i < c.appends; i++) EXPECT_EQ(PageControlOffset(page, i), 0x100 + i);
    PoolFree(buffer);
  }
  PAGE_RECORD header{};
  VOID* buffer = nullptr;
  UINTN allocated = 0, used = 0;
  // One byte past the bound. This call answers EFI_INVALID_PARAMETER, where ReservePageRecords
  // answers EFI_OUT_OF_RESOURCES for the same excess. The buffer stays null, so there is nothing
  // to free.
  EXPECT_EQ(AppendToBufferWithRoom(&buffer, &allocated, &used, &header, 32, kMaxPageReserveBytes + 1),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(buffer, nullptr);
}

TEST_F(SetupTablesTest, VariableLimitIsReportedFromTheThreeHundredthOn) {
  VARIABLE_RECORD record{};
  // Exactly kMaxSupportedVariables records, at indexes 0 to 298, with no message yet.
  for (UINTN i = 0; i < 299; i++) ASSERT_EQ(AppendVariableRecord(&record), EFI_SUCCESS);
  EXPECT_EQ(gFatalSetupErrorCount, 0u);
  EXPECT_EQ(gLastAppendedVariableIndex, 298u);
  ASSERT_EQ(AppendVariableRecord(&record), EFI_SUCCESS);
  EXPECT_EQ(gFatalSetupErrorCount, 1u);
  // The message comes again for each record past the limit, and the append still succeeds.
  ASSERT_EQ(AppendVariableRecord(&record), EFI_SUCCESS);
  EXPECT_EQ(gFatalSetupErrorCount, 2u);
  EXPECT_EQ(SetupTableListCount(gVariableList), 301u) << "the records stay in the table";
  EXPECT_EQ(gVariableBlock.Used, 301u * 128);
  const SETUP_DATA_LIST* list = reinterpret_cast<const SETUP_DATA_LIST*>(gVariableList.Base);
  // Unlike the page list, the variable list has no root slot: entry 300 is the 301st record.
  EXPECT_EQ(SetupListEntry(list, 300), 300u * 128);
}

TEST_F(SetupTablesTest, ControlLimitIsReportedFrom65534On) {
  // The limit itself is still allowed; the message starts one above it.
  CheckPageControlLimit(65533);
  EXPECT_EQ(gFatalSetupErrorCount, 0u);
  CheckPageControlLimit(65534);
  EXPECT_EQ(gFatalSetupErrorCount, 1u);
}

TEST_F(SetupTablesTest, ClassRecordsAreListed) {
  FORMSET_CLASS_RECORD record{};
  for (uint16_t i = 0; i < 30; i++) {
    record.Class = i;
    ASSERT_EQ(AppendFormsetClassRecord(&record), EFI_SUCCESS);
  }
  EXPECT_EQ(SetupTableListCount(gClassList), 30u);
  const SETUP_DATA_LIST* list = reinterpret_cast<const SETUP_DATA_LIST*>(gClassList.Base);
  // The class list has no root slot either, so entry 29 is the last of the 30 records.
  const FORMSET_CLASS_RECORD* r29 =
      reinterpret_cast<const FORMSET_CLASS_RECORD*>(gClassBlock.Base + SetupListEntry(list, 29));
  EXPECT_EQ(r29->Class, 29);
}

// A reserve made ahead holds the appends it was made for without moving
// the tables; one past the bound is refused and leaves them as they were.
TEST_F(SetupTablesTest, ReservesHoldTheirAppendsWithoutMovingTheTables) {
  VARIABLE_RECORD record{};
  // A record is appended first so that the reserve has to grow tables in use and keep what they
  // hold.
  ASSERT_EQ(AppendVariableRecord(&record), EFI_SUCCESS);
  ASSERT_EQ(ReserveVariableRecords(40), EFI_SUCCESS);
  // Taken after the reserve, which may itself move the tables; from here on the 40 appends must
  // not.
  const UINT8* block = gVariableBlock.Base;
  const UINT8* list = gVariableList.Base;
  for (UINT32 i = 0; i < 40; i++) {
    record.Attributes = i;
    ASSERT_EQ(AppendVariableRecord(&record), EFI_SUCCESS);
  }
  EXPECT_EQ(gVariableBlock.Base, block);
  EXPECT_EQ(gVariableList.Base, list);
  EXPECT_EQ(SetupTableListCount(gVariableList), 41u);
  VARIABLE_RECORD last{};
  // The record appended before the reserve has index 0, so index 40 holds the last one of the
  // loop, with Attributes 39.
  memcpy(&last, gVariableBlock.Base + 40 * sizeof last, sizeof last);
  EXPECT_EQ(last.Attributes, 39u);
  UINTN allocated = gVariableBlock.Allocated;
  EXPECT_EQ(ReserveVariableRecords(kMaxVariableReserve + 1), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(gVariableBlock.Base, block);
  EXPECT_EQ(gVariableBlock.Allocated, allocated);

  // The fill makes the header's fields meaningless, which does no harm here: the append takes its
  // length from the size argument.
  Bytes page(kPageRecordHeaderSize, 0x11);
  ASSERT_EQ(ReservePageRecords(20 * page.size()), EFI_SUCCESS);
  const UINT8* pages = gPageBlock.Base;
  for (int i = 0; i < 20; i++)
    ASSERT_EQ(AppendPageRecord(reinterpret_cast<PAGE_RECORD*>(page.data()), page.size()), EFI_SUCCESS);
  EXPECT_EQ(gPageBlock.Base, pages);
  EXPECT_EQ(gPageBlock.Used, 20 * page.size());
  EXPECT_EQ(ReservePageRecords(kMaxPageReserveBytes + 1), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(gPageBlock.Base, pages);
}

// A run of records laid out as the control block holds them lands at the
// next 8-byte slot in one copy, as single appends of them would.
TEST_F(SetupTablesTest, RunOfRecordsLandsAsSingleAppendsWould) {
  Bytes seventy = ControlBytes(3, 0, 1, 0xA1), plain = ControlBytes(0, 0, 1, 0xB2);
  Bytes run = seventy;
  // Pads the first record from 70 to 72 bytes, so that the second starts on an 8-byte boundary as
  // the run's layout demands. The run is then 72 + 64 = 136 bytes.
  run.resize(72, 0);
  run.insert(run.end(), plain.begin(), plain.end());
  EXPECT_EQ(Append(seventy), 0u);
  UINT32 offset = 0;
  ASSERT_EQ(AppendControlRun(run.data(), run.size(), &offset), EFI_SUCCESS);
  EXPECT_EQ(offset, 72u);
  EXPECT_EQ(At(gControlTable, 70, 2), Bytes(2, 0)) << "padding before the run is zero";
  EXPECT_EQ(At(gControlTable, 72, run.size()), run);
  EXPECT_EQ(gControlTable.Used, 72 + run.size());
  // The run covers 72 up to 72 + 136 = 208, already a multiple of 8.
  EXPECT_EQ(Append(plain), 208u) << "the next append follows the run";
  struct Case {
    const UINT8* Records;
    UINTN Bytes;
    UINT32* Offset;
  } bad[] = {{nullptr, 64, &offset}, {run.data(), 63, &offset}, {run.data(), run.size(), nullptr}};
  for (const Case& c : bad) EXPECT_EQ(AppendControlRun(c.Records, c.Bytes, c.Offset), EFI_INVALID_PARAMETER);
  // 208 plus the 64 bytes of the last append.
  EXPECT_EQ(gControlTable.Used, 272u) << "a refused run appends nothing";
}

// A database's list of variables lands as its records appended one by one
// would: the same block, list, count, last index and limit messages, the
// records taken from their entries' offsets (not in list order here), onto
// tables that may hold records already.
TEST_F(SetupTablesTest, VariableListLandsAsSingleAppendsWould) {
  // In the last case the listed records become the 299th, 300th and 301st, so both ways of
  // appending must show two messages.
  struct Case {
    const char* Name;
    UINTN Before;  // records appended first
    UINTN Listed;  // records in the list
  } cases[] = {{"empty list", 0, 0}, {"into empty tables", 0, 3}, {"after two records", 2, 3}, {"past the limit", 298, 3}};
  struct Tables {
    Bytes Block, List;
    UINTN Last, Messages;
  };
  // Copies the used bytes, because the tables are freed before the second path runs.
  auto snapshot = [] {
    return Tables{At(gVariableBlock, 0, gVariableBlock.Used), At(gVariableList, 0, gVariableList.Used),
                  gLastAppendedVariableIndex, gFatalSetupErrorCount};
  };
  // Names repeat every 260 indexes: 1000 gives "m8", as 220 does. With 298 records appended first
  // that name is already in the table, and the count checked at the end shows that equal names are
  // not merged.
  auto record = [](UINTN i) {
    VARIABLE_RECORD r{};
    r.Name[0] = static_cast<CHAR16>(u'a' + i % 26);
    r.Name[1] = static_cast<CHAR16>(u'0' + i / 26 % 10);
    return r;
  };
  for (const Case& c : cases) {
    // The list: its count, the entries, then the records last one first.
    Bytes list(4 + 4 * c.Listed + sizeof(VARIABLE_RECORD) * c.Listed, 0);
    UINT32 count = static_cast<UINT32>(c.Listed);
    memcpy(list.data(), &count, 4);
    for (UINTN i = 0; i < c.Listed; i++) {
      // With three records listed the entries are 272, 144 and 16. Code that read the records
      // straight through instead of following the entries would take them in reverse.
      UINT32 offset = static_cast<UINT32>(4 + 4 * c.Listed + sizeof(VARIABLE_RECORD) * (c.Listed - 1 - i));
      memcpy(list.data() + 4 + 4 * i, &offset, 4);
      VARIABLE_RECORD r = record(1000 + i);
      memcpy(list.data() + offset, &r, sizeof r);
    }
    Tables single, whole;
    // Path 0 appends the records singly and path 1 as a list, each from the same starting state.
    for (int path = 0; path < 2; path++) {
      SetupTablesFree();
      // Both counters are part of the snapshot, so they restart from 0 for each path, as the
      // tables do.
      gFatalSetupErrorCount = 0;
      gLastAppendedVariableIndex = 0;
      for (UINTN i = 0; i < c.Before; i++) {
        VARIABLE_RECORD r = record(i);
        ASSERT_EQ(AppendVariableRecord(&r), EFI_SUCCESS);
      }
      const SETUP_DATA_LIST* l = reinterpret_cast<const SETUP_DATA_LIST*>(list.data());
      if (path == 0) {
        // The reserve also opens the list, which no append does in the empty case. The comparison
        // of the lists then shows whether AppendVariableList opens it for zero records too.
        ASSERT_EQ(ReserveVariableRecords(c.Listed), EFI_SUCCESS);
        for (UINTN i = 0; i < c.Listed; i++) {
          ASSERT_EQ(AppendVariableRecord(reinterpret_cast<const VARIABLE_RECORD*>(list.data() + SetupListEntry(l, i))),
                    EFI_SUCCESS);
        }
        single = snapshot();
      } else {
        ASSERT_EQ(AppendVariableList(l), EFI_SUCCESS) << c.Name;
        whole = snapshot();
      }
    }
    EXPECT_EQ(whole.Block, single.Block) << c.Name;
    EXPECT_EQ(whole.List, single.List) << c.Name;
    EXPECT_EQ(whole.Last, single.Last) << c.Name;
    EXPECT_EQ(whole.Messages, single.Messages) << c.Name;
    // Reads the tables the second path left, so it checks the total itself and not just that the
    // two paths agree.
    EXPECT_EQ(SetupTableListCount(gVariableList), c.Before + c.Listed) << c.Name;
  }
  EXPECT_EQ(AppendVariableList(nullptr), EFI_INVALID_PARAMETER);
}

// The room a reserve adds is left to the appends; what they leave reads
// as zeros once the slack is cleared, in every table, as in tables grown
// by appends alone (fresh pool memory is never zero on this platform).
TEST_F(SetupTablesTest, SlackLeftByTheReservesIsCleared) {
  // Each reserve asks for more than the single append that follows it uses, 4 slots of 72 bytes
  // against one 70-byte record here, so that room is left to clear.
  ASSERT_EQ(ReserveControlRecords(4 * 72), EFI_SUCCESS);
  ASSERT_EQ(ReserveVariableRecords(3), EFI_SUCCESS);
  ASSERT_EQ(ReservePageRecords(3 * kPageRecordHeaderSize), EFI_SUCCESS);
  Append(ControlBytes(3, 0, 1, 0xC3));
  VARIABLE_RECORD record{};
  ASSERT_EQ(AppendVariableRecord(&record), EFI_SUCCESS);
  Bytes page(kPageRecordHeaderSize, 0x22);
  ASSERT_EQ(AppendPageRecord(reinterpret_cast<PAGE_RECORD*>(page.data()), page.size()), EFI_SUCCESS);
  // Called after the appends, as it clears from each table's used end on; what they wrote lies
  // before that.
  SetupTablesClearSlack();
  struct Case {
    const char* Name;
    const SETUP_TABLE& Table;
  } cases[] = {{"controls", gControlTable}, {"variables", gVariableBlock}, {"variable list", gVariableList},
               {"pages", gPageBlock},       {"page list", gPageList}};
  for (const Case& c : cases) {
    ASSERT_NE(c.Table.Base, nullptr) << c.Name;
    // Without room past the used end the comparison below would pass on nothing. The page list
    // gets its room from its own first append, since ReservePageRecords leaves it alone.
    ASSERT_LT(c.Table.Used, c.Table.Allocated) << c.Name << ": the reserve left room";
    EXPECT_EQ(At(c.Table, c.Table.Used, c.Table.Allocated - c.Table.Used), Bytes(c.Table.Allocated - c.Table.Used, 0))
        << c.Name;
  }
  EXPECT_EQ(At(gControlTable, 64, 6), Bytes(6, 0xC3)) << "the appended record is kept";
}

}  // namespace
}  // namespace formstest
