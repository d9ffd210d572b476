// Tests of the variable services' semantics on a memory-only store:
// attributes, sizes, deletion, appends, the name walk and the space report.
#include "emu/runtime/variable_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace emu {
namespace {

constexpr UINT32 NV = EFI_VARIABLE_NON_VOLATILE;
constexpr UINT32 BS = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 RT = EFI_VARIABLE_RUNTIME_ACCESS;
// Asks for an operation and is not a property of the variable: the store strips it before keeping
// the attributes.
constexpr UINT32 APPEND = EFI_VARIABLE_APPEND_WRITE;

// Two vendors, because a variable is identified by its name and vendor GUID together.
constexpr EFI_GUID kVendorA = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
constexpr EFI_GUID kVendorB = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {0xDD, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}};

class VariableStoreTest : public ::testing::Test {
 protected:
  // Empty data becomes size 0 with a null pointer, so Set with {} is a deletion, or an append of
  // nothing when APPEND is given.
  EFI_STATUS Set(const char16_t* name, UINT32 attrs, const std::vector<uint8_t>& data,
                 const EFI_GUID& guid = kVendorA) {
    return Store.SetVariable(name, &guid, attrs, data.size(), data.empty() ? nullptr : data.data());
  }
  // The value of a variable, or an empty vector with *status set.
  std::vector<uint8_t> Get(const char16_t* name, UINT32* attrs = nullptr, EFI_STATUS* status = nullptr,
                           const EFI_GUID& guid = kVendorA) {
    // Large enough for any value the fixture's store accepts, as its limit of 4096 bytes per
    // variable also covers the record header and the name.
    std::vector<uint8_t> buf(4096);
    UINTN size = buf.size();
    // size goes in as the buffer's capacity and comes back as the value's length, which the resize
    // below relies on.
    EFI_STATUS s = Store.GetVariable(name, &guid, attrs, &size, buf.data());
    if (status) *status = s;
    if (s != EFI_SUCCESS) return {};
    buf.resize(size);
    return buf;
  }
  // Every variable in walk order as "name" strings.
  std::vector<std::u16string> Walk() {
    std::vector<std::u16string> names;
    // An empty name asks for the first variable. After that, name and guid hold the last result
    // and act as the cursor for the next call.
    CHAR16 name[256] = {0};
    EFI_GUID guid{};
    for (;;) {
      // Reset on each pass because the call replaces it with the length of the name found. Without
      // this, a short name would leave too little room for a longer one after it.
      UINTN size = sizeof name;
      EFI_STATUS s = Store.GetNextVariableName(&size, name, &guid);
      if (s == EFI_NOT_FOUND) break;
      EXPECT_EQ(s, EFI_SUCCESS);
      // EXPECT does not stop the function, so without this break an unexpected error could repeat
      // forever.
      if (s != EFI_SUCCESS) break;
      // The size is in bytes and counts the NUL: "Zeta" gives (4 + 1) * 2 = 10.
      EXPECT_EQ(size, (std::u16string(name).size() + 1) * 2);
      names.push_back(name);
    }
    return names;
  }

  // Never opened on a file, so it works in memory alone. The arguments are the total size and the
  // limit for one variable, and gtest builds a new fixture, hence an empty store, for each test.
  VariableStore Store{64 * 1024, 4096};
};

// Shared by the tables for SetVariable and QueryVariableInfo, which answer some of the same
// attributes with different codes.
struct AttributeCase {
  const char* What;
  UINT32 Attributes;
  EFI_STATUS Expected;
};

TEST_F(VariableStoreTest, AttributeRulesOnCreate) {
  // Runtime access needs boot service access beside it, with or without the non-volatile bit. The
  // authenticated kinds are refused with codes of their own, so a caller can tell them from a
  // malformed combination.
  const AttributeCase cases[] = {
      {"boot service only", BS, EFI_SUCCESS},
      {"boot and runtime", BS | RT, EFI_SUCCESS},
      {"non-volatile, all access", NV | BS | RT, EFI_SUCCESS},
      {"runtime without boot service", RT, EFI_INVALID_PARAMETER},
      {"non-volatile runtime without boot service", NV | RT, EFI_INVALID_PARAMETER},
      {"hardware error record", NV | BS | RT | EFI_VARIABLE_HARDWARE_ERROR_RECORD, EFI_INVALID_PARAMETER},
      {"unknown attribute bit", NV | BS | 0x100, EFI_INVALID_PARAMETER},
      {"authenticated write", NV | BS | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS, EFI_UNSUPPORTED},
      {"enhanced authenticated", NV | BS | EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS, EFI_UNSUPPORTED},
      {"time-based authenticated", NV | BS | RT | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS,
       EFI_SECURITY_VIOLATION},
  };
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(c.What);
    // A new store per row. In a shared one, Var from an earlier row would turn later rows into
    // rewrites with other attributes, which are refused with the same EFI_INVALID_PARAMETER and
    // would hide the rule under test.
    VariableStore fresh(64 * 1024, 4096);
    std::vector<uint8_t> data = {1, 2, 3};
    EXPECT_EQ(fresh.SetVariable(u"Var", GuidPtr(kVendorA), c.Attributes, data.size(), data.data()), c.Expected);
    UINT32 attrs = 0;
    std::vector<uint8_t> got;
    bool found = fresh.Find(u"Var", kVendorA, &attrs, &got);
    // A refused creation must leave nothing behind, whichever code it returned.
    EXPECT_EQ(found, c.Expected == EFI_SUCCESS);
    if (found) {
      EXPECT_EQ(attrs, c.Attributes);
      EXPECT_EQ(got, data);
    }
  }
}

TEST_F(VariableStoreTest, ArgumentChecks) {
  uint8_t byte = 7;
  UINTN size = 1;
  // Each call has just one bad argument, so the error can be traced to it.
  EXPECT_EQ(Store.SetVariable(nullptr, GuidPtr(kVendorA), BS, 1, &byte), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Store.SetVariable(u"X", nullptr, BS, 1, &byte), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Store.SetVariable(u"", GuidPtr(kVendorA), BS, 1, &byte), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Store.SetVariable(u"X", GuidPtr(kVendorA), BS, 1, nullptr), EFI_INVALID_PARAMETER);
  // None of the four refused calls created a variable.
  EXPECT_EQ(Store.Count(), 0u);
  // X has to exist for the checks below, so that a bad argument is not mistaken for a missing
  // variable.
  ASSERT_EQ(Set(u"X", BS, {9}), EFI_SUCCESS);
  EXPECT_EQ(Store.GetVariable(nullptr, GuidPtr(kVendorA), nullptr, &size, &byte), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Store.GetVariable(u"X", nullptr, nullptr, &size, &byte), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Store.GetVariable(u"X", GuidPtr(kVendorA), nullptr, nullptr, &byte), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Store.GetVariable(u"", GuidPtr(kVendorA), nullptr, &size, &byte), EFI_INVALID_PARAMETER);
  // One byte is enough for X, so the null buffer is itself the error. With a size of 0 a null
  // buffer is accepted and the answer is EFI_BUFFER_TOO_SMALL, as the next test shows.
  EXPECT_EQ(Store.GetVariable(u"X", GuidPtr(kVendorA), nullptr, &size, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Store.GetVariable(u"Y", GuidPtr(kVendorA), nullptr, &size, &byte), EFI_NOT_FOUND);
  // The name exists but under the other vendor, which counts as not found.
  EXPECT_EQ(Store.GetVariable(u"X", GuidPtr(kVendorB), nullptr, &size, &byte), EFI_NOT_FOUND);
  EXPECT_EQ(Store.GetVariable(u"x", GuidPtr(kVendorA), nullptr, &size, &byte), EFI_NOT_FOUND);  // names are exact
}

TEST_F(VariableStoreTest, BufferTooSmallReportsSizeAndAttributes) {
  ASSERT_EQ(Set(u"Blob", NV | BS | RT, {1, 2, 3, 4, 5}), EFI_SUCCESS);
  // All below the 5 bytes stored: 0 is the usual size query, and 4 is one byte short.
  const UINTN sizes[] = {0, 1, 4};
  for (UINTN given : sizes) {
    SCOPED_TRACE(given);
    // Filled with a value absent from the data, so even a partial copy would be seen.
    uint8_t buf[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    UINTN size = given;
    UINT32 attrs = 0;
    // A null buffer is passed just for size 0, the way callers ask for the length before
    // allocating.
    EXPECT_EQ(Store.GetVariable(u"Blob", GuidPtr(kVendorA), &attrs, &size, given ? buf : nullptr),
              EFI_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 5u);
    // The attributes are delivered even though the read failed for lack of room.
    EXPECT_EQ(attrs, NV | BS | RT);
    EXPECT_EQ(buf[0], 0xEE);  // nothing copied
  }
  uint8_t buf[8] = {0};
  UINTN size = sizeof buf;
  UINT32 attrs = 0;
  ASSERT_EQ(Store.GetVariable(u"Blob", GuidPtr(kVendorA), &attrs, &size, buf), EFI_SUCCESS);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(buf[4], 5);
  // The buffer has 8 bytes and the value 5, so what follows the value must stay as it was.
  EXPECT_EQ(buf[5], 0);
  // An exact fit is enough, and the attributes pointer may be null.
  size = 5;
  EXPECT_EQ(Store.GetVariable(u"Blob", GuidPtr(kVendorA), nullptr, &size, buf), EFI_SUCCESS);
}

TEST_F(VariableStoreTest, RewriteWithOtherAttributesIsRefused) {
  ASSERT_EQ(Set(u"Mode", NV | BS, {1}), EFI_SUCCESS);
  // One drops the non-volatile bit, one adds runtime access, and one does both. Any difference
  // counts, whether it removes or adds a right.
  const UINT32 others[] = {BS, NV | BS | RT, BS | RT};
  for (UINT32 a : others) {
    SCOPED_TRACE(a);
    EXPECT_EQ(Set(u"Mode", a, {2}), EFI_INVALID_PARAMETER);
    UINT32 attrs = 0;
    // The refusal leaves both the old value and the old attributes in place.
    EXPECT_EQ(Get(u"Mode", &attrs), std::vector<uint8_t>{1});
    EXPECT_EQ(attrs, NV | BS);
  }
  EXPECT_EQ(Set(u"Mode", NV | BS, {3}), EFI_SUCCESS);
  EXPECT_EQ(Get(u"Mode"), std::vector<uint8_t>{3});
  // The same name under another vendor is another variable.
  EXPECT_EQ(Set(u"Mode", BS, {4}, kVendorB), EFI_SUCCESS);
  // Read again after the write for the other vendor, which stored 4 and must not have reached this
  // one.
  EXPECT_EQ(Get(u"Mode"), std::vector<uint8_t>{3});
}

struct DeleteCase {
  const char* What;
  UINT32 Attributes;
  // Passes size 0 with a valid pointer, so the size alone decides and not a null pointer.
  bool ZeroSize;
  EFI_STATUS Expected;
  // Whether the variable must be absent afterwards. Expected cannot tell, since the empty append
  // succeeds and yet keeps it.
  bool Gone;
};

TEST_F(VariableStoreTest, DeletionTable) {
  // There are two ways to delete: size zero with matching attributes, or attributes without any
  // access bit, where the data is ignored. A size of zero with other attributes is refused as a
  // mismatch, and the append bit turns size zero into a no-op.
  const DeleteCase cases[] = {
      {"size zero, same attributes", NV | BS, true, EFI_SUCCESS, true},
      {"attributes zero, with data", 0, false, EFI_SUCCESS, true},
      {"attributes zero, size zero", 0, true, EFI_SUCCESS, true},
      {"no access attribute, with data", NV, false, EFI_SUCCESS, true},
      {"size zero, other attributes", BS, true, EFI_INVALID_PARAMETER, false},
      {"append with size zero changes nothing", NV | BS | APPEND, true, EFI_SUCCESS, false},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Each row needs its own store, because most rows remove the variable they act on.
    VariableStore s(64 * 1024, 4096);
    uint8_t data[2] = {5, 6};
    ASSERT_EQ(s.SetVariable(u"Tmp", GuidPtr(kVendorA), NV | BS, 2, data), EFI_SUCCESS);
    EXPECT_EQ(s.SetVariable(u"Tmp", GuidPtr(kVendorA), c.Attributes, c.ZeroSize ? 0 : 2, data), c.Expected);
    std::vector<uint8_t> got;
    EXPECT_EQ(!s.Find(u"Tmp", kVendorA, nullptr, &got), c.Gone);
    // Where the variable stays, its bytes must be the ones first written.
    if (!c.Gone) {
      EXPECT_EQ(got, (std::vector<uint8_t>{5, 6}));
    }
  }
}

TEST_F(VariableStoreTest, DeletingMissingVariableIsNotFound) {
  // Both ways of deleting report a missing variable. The second carries data, and still creates
  // nothing because its attributes are zero.
  EXPECT_EQ(Set(u"Ghost", NV | BS, {}), EFI_NOT_FOUND);
  EXPECT_EQ(Set(u"Ghost", 0, {1}), EFI_NOT_FOUND);
  ASSERT_EQ(Set(u"Ghost", BS, {1}), EFI_SUCCESS);
  EXPECT_EQ(Set(u"Ghost", BS, {}), EFI_SUCCESS);
  // The first deletion worked, so repeating it finds nothing.
  EXPECT_EQ(Set(u"Ghost", BS, {}), EFI_NOT_FOUND);
}

TEST_F(VariableStoreTest, AppendWrite) {
  EXPECT_EQ(Set(u"Log", NV | BS | APPEND, {1, 2}), EFI_SUCCESS);  // creates it
  EXPECT_EQ(Set(u"Log", NV | BS | APPEND, {3}), EFI_SUCCESS);
  UINT32 attrs = 0;
  EXPECT_EQ(Get(u"Log", &attrs), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(attrs, NV | BS);  // the append bit is not kept
  // The attributes are compared without the append bit: BS against the stored NV | BS is a
  // mismatch, so the append is refused.
  EXPECT_EQ(Set(u"Log", BS | APPEND, {4}), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Set(u"Log", NV | BS, {9}), EFI_SUCCESS);  // a plain write replaces
  EXPECT_EQ(Get(u"Log"), std::vector<uint8_t>{9});
  // An empty append to a missing variable succeeds without creating it, whereas a plain empty
  // write to one returns EFI_NOT_FOUND.
  EXPECT_EQ(Set(u"None", BS | APPEND, {}), EFI_SUCCESS);
  EXPECT_EQ(Store.Find(u"None", kVendorA, nullptr, nullptr), false);
}

TEST_F(VariableStoreTest, SizeLimits) {
  UINT64 maxStore = 0, remaining = 0, maxVar = 0;
  // The limit is asked from the store and not written out here, so the test follows any change in
  // the header size.
  ASSERT_EQ(Store.QueryVariableInfo(NV | BS, &maxStore, &remaining, &maxVar), EFI_SUCCESS);
  // Name "Big" takes 8 bytes with its NUL: the largest data that fits one variable.
  size_t fits = (size_t)maxVar - 8;
  // One byte over the limit is refused and the exact limit is accepted on the next line, which
  // pins down the boundary.
  EXPECT_EQ(Set(u"Big", NV | BS, std::vector<uint8_t>(fits + 1, 0xAB)), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Set(u"Big", NV | BS, std::vector<uint8_t>(fits, 0xAB)), EFI_SUCCESS);
  // An append past the limit is refused and keeps the old value.
  EXPECT_EQ(Set(u"Big", NV | BS | APPEND, {1, 2, 3, 4}), EFI_INVALID_PARAMETER);
  // Still the full old length, so no part of the refused append was kept.
  EXPECT_EQ(Get(u"Big").size(), fits);
}

TEST_F(VariableStoreTest, StoreFullIsOutOfResources) {
  VariableStore small(8192, 4096);
  std::vector<uint8_t> chunk(1000, 0x5A);
  EFI_STATUS s = EFI_SUCCESS;
  int written = 0;
  // Twenty chunks of 1000 bytes cannot fit into 8192, so the loop ends by a refusal and not by its
  // counter. The names run from Va at most to Vt.
  for (int i = 0; i < 20 && s == EFI_SUCCESS; ++i) {
    std::u16string name = u"V" + std::u16string(1, (char16_t)(u'a' + i));
    s = small.SetVariable(name.c_str(), GuidPtr(kVendorA), NV | BS, chunk.size(), chunk.data());
    if (s == EFI_SUCCESS) ++written;
  }
  EXPECT_EQ(s, EFI_OUT_OF_RESOURCES);
  UINT64 maxStore = 0, remaining = 0, maxVar = 0;
  ASSERT_EQ(small.QueryVariableInfo(NV | BS, &maxStore, &remaining, &maxVar), EFI_SUCCESS);
  // The name size is 6 bytes: two characters and the NUL, two bytes each.
  size_t record = AuthenticatedRecordSize(6, chunk.size());
  // Whole records fill the space with no other cost, so the count is the capacity divided by the
  // record size, rounded down.
  EXPECT_EQ((size_t)written, (size_t)maxStore / record);
  EXPECT_EQ(remaining, maxStore - written * record);
  // The space left is smaller than one more record, so the store did not refuse too early.
  EXPECT_LT(remaining, record);
  // Volatile space is separate and still free.
  EXPECT_EQ(small.SetVariable(u"Vol", GuidPtr(kVendorA), BS, chunk.size(), chunk.data()), EFI_SUCCESS);
  // Freeing one makes room again.
  EXPECT_EQ(small.SetVariable(u"Va", GuidPtr(kVendorA), 0, 0, nullptr), EFI_SUCCESS);
  // Vz was not used by the loop, so this is a new variable. Its name is as long as Va, so it needs
  // just the room that the deletion gave back.
  EXPECT_EQ(small.SetVariable(u"Vz", GuidPtr(kVendorA), NV | BS, chunk.size(), chunk.data()), EFI_SUCCESS);
}

TEST_F(VariableStoreTest, QueryVariableInfoFollowsUse) {
  UINT64 maxStore = 0, before = 0, maxVar = 0, after = 0, volBefore = 0, volAfter = 0;
  ASSERT_EQ(Store.QueryVariableInfo(NV | BS | RT, &maxStore, &before, &maxVar), EFI_SUCCESS);
  // Nothing is stored yet, so all the space is free.
  EXPECT_EQ(before, maxStore);
  // The reported maximum leaves out the overhead: 65536 - 72 = 65464, less the store header.
  EXPECT_EQ(maxStore, 64 * 1024 - 0x48 - sizeof(VARIABLE_STORE_HEADER));
  // The record header counts against the 4096-byte limit, so what is left is for name and data
  // together.
  EXPECT_EQ(maxVar, 4096 - sizeof(AUTHENTICATED_VARIABLE_HEADER));
  // Baseline for volatile space. It overwrites maxStore and maxVar, so the checks on the
  // non-volatile figures have to come before it.
  ASSERT_EQ(Store.QueryVariableInfo(BS, &maxStore, &volBefore, &maxVar), EFI_SUCCESS);

  ASSERT_EQ(Set(u"Count", NV | BS | RT, std::vector<uint8_t>(100)), EFI_SUCCESS);
  ASSERT_EQ(Store.QueryVariableInfo(NV | BS, &maxStore, &after, &maxVar), EFI_SUCCESS);
  // "Count" is 5 characters and the NUL, so 12 bytes of name beside 100 of data. The runtime bit
  // is missing from this query, yet the same space is reported.
  EXPECT_EQ(before - after, AuthenticatedRecordSize(12, 100));
  ASSERT_EQ(Store.QueryVariableInfo(BS, &maxStore, &volAfter, &maxVar), EFI_SUCCESS);
  EXPECT_EQ(volAfter, volBefore);  // a non-volatile variable takes no volatile space

  ASSERT_EQ(Set(u"Count", NV | BS | RT | APPEND, std::vector<uint8_t>(50)), EFI_SUCCESS);
  ASSERT_EQ(Store.QueryVariableInfo(NV | BS, &maxStore, &after, &maxVar), EFI_SUCCESS);
  // The append is charged as one record with 100 + 50 = 150 data bytes, not as a second record
  // with a header of its own.
  EXPECT_EQ(before - after, AuthenticatedRecordSize(12, 150));

  ASSERT_EQ(Set(u"Count", 0, {}), EFI_SUCCESS);
  ASSERT_EQ(Store.QueryVariableInfo(NV | BS, &maxStore, &after, &maxVar), EFI_SUCCESS);
  // Deleting gives back the whole record, header included.
  EXPECT_EQ(after, before);
}

TEST_F(VariableStoreTest, QueryVariableInfoErrors) {
  UINT64 a = 0, b = 0, c = 0;
  // All three outputs are required, so each is left out once.
  EXPECT_EQ(Store.QueryVariableInfo(NV | BS, nullptr, &b, &c), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Store.QueryVariableInfo(NV | BS, &a, nullptr, &c), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Store.QueryVariableInfo(NV | BS, &a, &b, nullptr), EFI_INVALID_PARAMETER);
  // The codes differ from SetVariable's: a hardware error record is unsupported here but an
  // invalid parameter there, and the time-based kind is unsupported here but a security violation
  // there.
  const AttributeCase cases[] = {
      {"zero", 0, EFI_INVALID_PARAMETER},
      {"non-volatile alone", NV, EFI_INVALID_PARAMETER},
      {"runtime without boot service", NV | RT, EFI_INVALID_PARAMETER},
      {"unknown bit", BS | 0x1000, EFI_INVALID_PARAMETER},
      {"hardware error record", NV | BS | RT | EFI_VARIABLE_HARDWARE_ERROR_RECORD, EFI_UNSUPPORTED},
      {"time-based authenticated", NV | BS | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS,
       EFI_UNSUPPORTED},
      {"volatile", BS | RT, EFI_SUCCESS},
  };
  for (const AttributeCase& t : cases) {
    SCOPED_TRACE(t.What);
    // A recognizable value, so that a failing call which writes to the first output is noticed.
    a = b = c = 12345;
    EXPECT_EQ(Store.QueryVariableInfo(t.Attributes, &a, &b, &c), t.Expected);
    if (t.Expected != EFI_SUCCESS) {
      EXPECT_EQ(a, 12345u);
    }
  }
}

TEST_F(VariableStoreTest, WalkIsInCreationOrder) {
  // The names are out of alphabetical order and mix volatile with non-volatile, so neither sorting
  // nor listing one kind first would give the expected walk.
  ASSERT_EQ(Set(u"Zeta", BS, {1}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Alpha", NV | BS, {1}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Mid", BS, {1}, kVendorB), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Mid", BS, {1}), EFI_SUCCESS);
  EXPECT_EQ(Walk(), (std::vector<std::u16string>{u"Zeta", u"Alpha", u"Mid", u"Mid"}));
  // The new value is longer than the old one, and even so the variable does not move.
  ASSERT_EQ(Set(u"Zeta", BS, {2, 2}), EFI_SUCCESS);  // an update keeps its place
  EXPECT_EQ(Walk(), (std::vector<std::u16string>{u"Zeta", u"Alpha", u"Mid", u"Mid"}));
  ASSERT_EQ(Set(u"Zeta", 0, {}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Zeta", BS, {3}), EFI_SUCCESS);  // re-created: now last
  EXPECT_EQ(Walk(), (std::vector<std::u16string>{u"Alpha", u"Mid", u"Mid", u"Zeta"}));
}

TEST_F(VariableStoreTest, WalkDistinguishesVendors) {
  // Vendor B goes first, so the expected order differs from the order of the GUIDs' values.
  ASSERT_EQ(Set(u"Same", BS, {1}, kVendorB), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Same", BS, {1}, kVendorA), EFI_SUCCESS);
  CHAR16 name[16] = {0};
  EFI_GUID guid{};
  UINTN size = sizeof name;
  ASSERT_EQ(Store.GetNextVariableName(&size, name, &guid), EFI_SUCCESS);
  EXPECT_EQ(guid, kVendorB);
  size = sizeof name;
  // name and guid still hold the first result. Were the vendor ignored, the cursor would match the
  // first Same again and the walk would never get past it.
  ASSERT_EQ(Store.GetNextVariableName(&size, name, &guid), EFI_SUCCESS);
  EXPECT_EQ(guid, kVendorA);
  size = sizeof name;
  EXPECT_EQ(Store.GetNextVariableName(&size, name, &guid), EFI_NOT_FOUND);
}

TEST_F(VariableStoreTest, WalkErrors) {
  // Creation order matters here: LongerName must come first in the walk and B last.
  ASSERT_EQ(Set(u"LongerName", BS, {1}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"B", BS, {1}), EFI_SUCCESS);
  CHAR16 name[32] = {0};
  EFI_GUID guid{};
  UINTN size = 4;
  // Too small: the size needed comes back and the buffer is untouched.
  EXPECT_EQ(Store.GetNextVariableName(&size, name, &guid), EFI_BUFFER_TOO_SMALL);
  // Ten characters and the NUL at two bytes each make 22.
  EXPECT_EQ(size, 22u);
  EXPECT_EQ(name[0], 0);
  // Retried with the size just reported, an exact fit. This works because name is still empty and
  // so still asks for the first variable.
  EXPECT_EQ(Store.GetNextVariableName(&size, name, &guid), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"LongerName");
  EXPECT_EQ(guid, kVendorA);

  UINTN big = sizeof name;
  EXPECT_EQ(Store.GetNextVariableName(nullptr, name, &guid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Store.GetNextVariableName(&big, nullptr, &guid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Store.GetNextVariableName(&big, name, nullptr), EFI_INVALID_PARAMETER);

  // The given name must be a variable under the given vendor.
  CHAR16 other[32] = u"Nope";
  // A cursor that matches no variable is a caller error and not the end of the walk, which has a
  // code of its own.
  EXPECT_EQ(Store.GetNextVariableName(&big, other, &guid), EFI_INVALID_PARAMETER);
  CHAR16 same[32] = u"LongerName";
  EFI_GUID wrong = kVendorB;
  // The name is right but the vendor is not, and both must match.
  EXPECT_EQ(Store.GetNextVariableName(&big, same, &wrong), EFI_INVALID_PARAMETER);

  // No NUL within the given size.
  CHAR16 unterminated[4] = {u'L', u'o', u'n', u'g'};
  // The size is 8 bytes, all taken by letters, so the store has to stop looking for a NUL there
  // and not read past the array.
  UINTN small = sizeof unterminated;
  EXPECT_EQ(Store.GetNextVariableName(&small, unterminated, &guid), EFI_INVALID_PARAMETER);
  // No room even for the NUL, so this is an invalid argument and not a request for the needed
  // size.
  UINTN zero = 0;
  EXPECT_EQ(Store.GetNextVariableName(&zero, name, &guid), EFI_INVALID_PARAMETER);

  // The last one ends the walk.
  CHAR16 last[32] = u"B";
  EFI_GUID lastGuid = kVendorA;
  EXPECT_EQ(Store.GetNextVariableName(&big, last, &lastGuid), EFI_NOT_FOUND);
}

TEST_F(VariableStoreTest, DropVolatileKeepsNonVolatile) {
  ASSERT_EQ(Set(u"Keep", NV | BS, {1}), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Lose", BS | RT, {2}), EFI_SUCCESS);
  Store.DropVolatile();
  // The dropped variable is gone from the walk too, and the one before it is still reachable.
  EXPECT_EQ(Walk(), std::vector<std::u16string>{u"Keep"});
  UINT64 maxStore = 0, remaining = 0, maxVar = 0;
  ASSERT_EQ(Store.QueryVariableInfo(BS, &maxStore, &remaining, &maxVar), EFI_SUCCESS);
  // Dropping also frees the space: all of the volatile area is available again.
  EXPECT_EQ(remaining, maxStore);
}

TEST_F(VariableStoreTest, EmptyStoreWalkEndsAtOnce) {
  CHAR16 name[4] = {0};
  EFI_GUID guid{};
  UINTN size = sizeof name;
  // The same code that ends a longer walk, so a caller's loop needs no special case for an empty
  // store.
  EXPECT_EQ(Store.GetNextVariableName(&size, name, &guid), EFI_NOT_FOUND);
}

}  // namespace
}  // namespace emu
