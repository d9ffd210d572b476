// Tests of the NVRAM record reader: the walk over valid records, names in
// ASCII and UTF-16, GUIDs inline and by index, update chains ending in
// data-only records, checksums, the GetVariable-like lookup and damaged
// stores read without leaving them.
#include "engine/forms/nvar_store.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/forms/testing/nvar_store_test_support.h"

namespace {

using namespace nvartest;

// Looks a variable up; the data or an empty vector with the status.
Bytes Lookup(const Bytes& store, const std::u16string& name, const EFI_GUID& guid, EFI_STATUS* status = nullptr) {
  NVAR_STORE s;
  NvarStoreOpen(&s, store.data(), store.size(), 0);
  UINTN size = 0;
  EFI_STATUS st = NvarStoreGetVariable((const CHAR16*)name.c_str(), &guid, nullptr, &size, nullptr, &s);
  if (status) *status = st;
  if (st != EFI_BUFFER_TOO_SMALL) return {};
  Bytes data(size);
  st = NvarStoreGetVariable((const CHAR16*)name.c_str(), &guid, nullptr, &size, data.data(), &s);
  if (status) *status = st;
  return st == EFI_SUCCESS ? data : Bytes{};
}

TEST(NvarStore, FindsVariablesByNameAndGuidInEitherForm) {
  StoreBuilder b;
  b.Add({"Alpha", kGuidA, {1, 2, 3}});
  b.Add({"Alpha", kGuidB, {9}, /*Ascii=*/true});
  b.Add({"Beta", kGuidB, {4, 5}, false, /*InlineGuid=*/true});
  b.Add({"Gamma", kGuidA, {6}, true, true, true, /*Checksum=*/true});
  Bytes store = b.Build();
  EXPECT_EQ(Lookup(store, u"Alpha", kGuidA), (Bytes{1, 2, 3}));
  EXPECT_EQ(Lookup(store, u"Alpha", kGuidB), (Bytes{9})) << "an ASCII name matches its UTF-16 form";
  EXPECT_EQ(Lookup(store, u"Beta", kGuidB), (Bytes{4, 5}));
  EXPECT_EQ(Lookup(store, u"Gamma", kGuidA), (Bytes{6})) << "the extended area is not data";
  EFI_STATUS st;
  EXPECT_TRUE(Lookup(store, u"Beta", kGuidA, &st).empty());
  EXPECT_EQ(st, EFI_NOT_FOUND);
  EXPECT_TRUE(Lookup(store, u"Alph", kGuidA, &st).empty());
  EXPECT_EQ(st, EFI_NOT_FOUND) << "a prefix is not the name";
  EXPECT_TRUE(Lookup(store, u"AlphaX", kGuidA, &st).empty());
  EXPECT_EQ(st, EFI_NOT_FOUND);
}

TEST(NvarStore, UpdateChainGivesTheLastRecordsData) {
  StoreBuilder b;
  size_t first = b.Add({"Setup", kGuidA, {1, 1, 1, 1}});
  b.Add({"Other", kGuidA, {7}});
  size_t second = b.Add({"", kGuidA, {2, 2, 2, 2}});
  size_t third = b.Add({"", kGuidA, {3, 3, 3, 3, 3}});
  b.Chain(first, second);
  b.Chain(second, third);
  Bytes store = b.Build();
  EXPECT_EQ(Lookup(store, u"Setup", kGuidA), (Bytes{3, 3, 3, 3, 3}));
  // A damaged last link ends the chain at the record before it.
  store[third] = 'X';
  EXPECT_EQ(Lookup(store, u"Setup", kGuidA), (Bytes{2, 2, 2, 2}));
  // Data-only records are never found by the walk themselves.
  NVAR_STORE s;
  NvarStoreOpen(&s, store.data(), store.size(), 0);
  std::vector<size_t> walked;
  for (const UINT8* r = NvarFirstRecord(&s); r != nullptr; r = NvarNextRecord(r, &s)) walked.push_back(r - store.data());
  EXPECT_EQ(walked, (std::vector<size_t>{first, b.Starts[1]}));
}

TEST(NvarStore, InvalidAndBadChecksumRecordsAreSkipped) {
  StoreBuilder b;
  b.Add({"Dead", kGuidA, {1}, false, false, /*Valid=*/false});
  b.Add({"Sum", kGuidA, {2}, false, false, true, true, /*CorruptChecksum=*/1});
  b.Add({"Sum", kGuidA, {3}, false, false, true, true});
  Bytes store = b.Build();
  EFI_STATUS st;
  EXPECT_TRUE(Lookup(store, u"Dead", kGuidA, &st).empty());
  EXPECT_EQ(st, EFI_NOT_FOUND);
  EXPECT_EQ(Lookup(store, u"Sum", kGuidA), (Bytes{3})) << "the record whose checksum fails is skipped";
}

TEST(NvarStore, GetVariableChecksItsArguments) {
  StoreBuilder b;
  b.Add({"Val", kGuidA, {1, 2, 3, 4}});
  Bytes store = b.Build();
  NVAR_STORE s;
  NvarStoreOpen(&s, store.data(), store.size(), 0);
  UINTN size = 2;
  uint8_t small[2] = {0xEE, 0xEE};
  EXPECT_EQ(NvarStoreGetVariable(u"Val", &kGuidA, nullptr, &size, small, &s), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(small[0], 0xEE) << "nothing copied into a buffer too small";
  size = 4;
  EXPECT_EQ(NvarStoreGetVariable(u"Val", &kGuidA, nullptr, &size, nullptr, &s), EFI_INVALID_PARAMETER);
  EXPECT_EQ(NvarStoreGetVariable(nullptr, &kGuidA, nullptr, &size, small, &s), EFI_INVALID_PARAMETER);
  EXPECT_EQ(NvarStoreGetVariable(u"Val", nullptr, nullptr, &size, small, &s), EFI_INVALID_PARAMETER);
  EXPECT_EQ(NvarStoreGetVariable(u"Val", &kGuidA, nullptr, nullptr, small, &s), EFI_INVALID_PARAMETER);
  size = 0;
  EXPECT_EQ(NvarStoreGetVariable(u"Val", &kGuidA, nullptr, &size, nullptr, &s), EFI_BUFFER_TOO_SMALL);
}

TEST(NvarStore, StartOffsetAndEmptyStores) {
  StoreBuilder b;
  b.Add({"One", kGuidA, {1}});
  size_t second = b.Add({"Two", kGuidA, {2}});
  Bytes store = b.Build();
  NVAR_STORE s;
  NvarStoreOpen(&s, store.data(), store.size(), second);
  EXPECT_EQ(NvarFirstRecord(&s), store.data() + second);
  UINTN nameSize = 0;
  EXPECT_EQ(NvarFindVariable(u"One", &kGuidA, &nameSize, &s), nullptr) << "the walk starts at the offset";
  EXPECT_NE(NvarFindVariable(u"Two", &kGuidA, &nameSize, &s), nullptr);
  EXPECT_EQ(nameSize, 8u);
  // Nothing but free space: empty.
  Bytes blank(64, 0xFF);
  NvarStoreOpen(&s, blank.data(), blank.size(), 0);
  EXPECT_EQ(s.End, s.Current);
  EXPECT_EQ(NvarFirstRecord(&s), nullptr);
  // Too small for a GUID table, or a start past it.
  NvarStoreOpen(&s, store.data(), 15, 0);
  EXPECT_EQ(NvarFirstRecord(&s), nullptr);
  NvarStoreOpen(&s, store.data(), store.size(), store.size());
  EXPECT_EQ(NvarFirstRecord(&s), nullptr);
}

// Every record field damaged in turn and every truncation of the store:
// the reader stays inside the bytes (AddressSanitizer watches) and finds
// nothing it should not.
TEST(NvarStore, DamagedStoresAreReadWithinTheirBounds) {
  StoreBuilder b;
  size_t first = b.Add({"Setup", kGuidA, {1, 2, 3, 4}, false, false, true, true});
  size_t update = b.Add({"", kGuidA, {5, 6, 7, 8}});
  b.Chain(first, update);
  b.Add({"Name", kGuidB, {9}, true});
  Bytes good = b.Build(0);
  for (size_t length = 0; length <= good.size(); length++) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + length);
    cut.shrink_to_fit();
    Lookup(cut, u"Setup", kGuidA);
    Lookup(cut, u"Name", kGuidB);
  }
  for (size_t at = 0; at < b.Records.size(); at++) {
    for (uint8_t value : {uint8_t(0), uint8_t(0xFF), uint8_t(0x7F), uint8_t(0x0B)}) {
      Bytes bad = good;
      bad[at] = value;
      Bytes data = Lookup(bad, u"Setup", kGuidA);
      EXPECT_LE(data.size(), 8u) << "byte " << at;
      Lookup(bad, u"Name", kGuidB);
    }
  }
  // A record whose size runs past the end of the store is not accepted.
  Bytes over = good;
  over[first + 4] = 0xF0;
  over[first + 5] = 0x0F;
  EFI_STATUS st;
  Lookup(over, u"Setup", kGuidA, &st);
  EXPECT_EQ(st, EFI_NOT_FOUND);
}

// A record too short for the inline GUID its flags announce ends the store:
// its GUID is not read past the record (AddressSanitizer watches).
TEST(NvarStore, InlineGuidShorterThanItsRecordIsNotRead) {
  for (size_t size : {size_t(11), size_t(16), size_t(25)}) {
    Bytes store = {'N', 'V', 'A', 'R', uint8_t(size), 0, 0xFF, 0xFF, 0xFF, 0x84};
    const uint8_t* g = reinterpret_cast<const uint8_t*>(&kGuidA);
    store.insert(store.end(), g, g + (size - kNvarHeaderSize));
    store.resize(std::max<size_t>(size, 16), 0xFF);
    store.shrink_to_fit();
    EFI_STATUS st;
    Lookup(store, u"A", kGuidA, &st);
    EXPECT_EQ(st, EFI_NOT_FOUND) << size;
  }
}

}  // namespace
