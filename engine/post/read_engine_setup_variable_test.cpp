// Reading VIRERIDivev: the stored value without a cache or with a cached
// image that is not whole, the cached image when it is, and nothing without
// a variable list or a stored value.
#include "engine/post/read_engine_setup_variable.h"

#include <vector>

#include "engine/post/testing/engine_variable_test_support.h"

namespace {

using Bytes = std::vector<UINT8>;

// Each test gets its own emulated platform in P, but the engine's variable list is shared state
// that the tests bind themselves. TearDown releases it so that a list bound by one test cannot be
// seen by the next.
class ReadEngineSetupVariableTest : public ::testing::Test {
 protected:
  emu::DriverTestPlatform P;

  void TearDown() override { posttest::ReleaseEngineVariableList(); }
  void Store(const Bytes& Value) {
    ASSERT_EQ(P.SetVariable(u"VIRERIDivev", gEngineStateVariableGuid,
                            EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS, Value),
              EFI_SUCCESS);
  }
  // The routine's result; Out gets the copy (freed here).
  EFI_STATUS Read(Bytes* Out) {
    // Neither the pointer 1 nor the size 12345 can come from a real read, so finding both
    // unchanged shows that a failed call wrote nothing.
    UINT8* record = reinterpret_cast<UINT8*>(1);
    UINTN size = 12345;
    EFI_STATUS status = ReadEngineSetupVariable(&record, &size);
    if (EFI_ERROR(status)) {
      EXPECT_EQ(record, reinterpret_cast<UINT8*>(1)) << "nothing written on failure";
      EXPECT_EQ(size, 12345u);
      return status;
    }
    // The bytes are copied out before the free, since the record belongs to the caller and is gone
    // afterwards.
    Out->assign(record, record + size);
    PoolFree(record);
    return status;
  }
  static Bytes Image(UINT8 Fill, size_t Size = 81) {
    Bytes b(Size, Fill);
    // The last byte of a full image differs from the fill: Image(0x10) is 80 bytes of 0x10 and
    // then 0x11. A 40-byte image has no byte 80 and is fill only.
    if (Size > 80) b[80] = (UINT8)(Fill + 1);
    return b;
  }
};

TEST_F(ReadEngineSetupVariableTest, NothingWithoutAVariableListOrAStoredValue) {
  Store(Image(1));
  Bytes got;
  EXPECT_EQ(Read(&got), EFI_NOT_FOUND) << "no variable list: index 5 names no variable";
  ASSERT_EQ(posttest::BindEngineVariableList(5), EFI_SUCCESS);
  EXPECT_EQ(Read(&got), EFI_NOT_FOUND) << "five variables: no #5";
  posttest::ReleaseEngineVariableList();
  ASSERT_EQ(posttest::BindEngineVariableList(), EFI_SUCCESS);
  // Setting a variable with no attributes and no data deletes it, so the list now names variable 5
  // but there is no value behind it.
  ASSERT_EQ(P.SetVariable(u"VIRERIDivev", gEngineStateVariableGuid, 0, {}), EFI_SUCCESS);  // deleted
  EXPECT_EQ(Read(&got), EFI_NOT_FOUND);
  UINT8* record = nullptr;
  EXPECT_EQ(ReadEngineSetupVariable(nullptr, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ReadEngineSetupVariable(&record, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(ReadEngineSetupVariableTest, TakesTheWholeCachedImageElseTheStoredValue) {
  ASSERT_EQ(posttest::BindEngineVariableList(), EFI_SUCCESS);
  struct Case {
    const char* What;
    size_t CachedSize;  // 0: no cache
    size_t StoredSize;
    UINT8 Expected;     // fill of the image returned
    size_t ExpectedSize;
  } cases[] = {
      {"no cache: the stored value", 0, 81, 0x20, 81},
      {"a whole cached image wins", 81, 81, 0x10, 81},
      {"a short cached image: the stored value", 40, 81, 0x20, 81},
      {"a short stored value is returned as it is", 0, 40, 0x20, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The caches outlive a row, so they are dropped first; otherwise a row without a cache would
    // be served the image planted by an earlier one.
    FreeVariableCaches();
    Store(Image(0x20, c.StoredSize));
    if (c.CachedSize != 0) {
      // The cache is loaded after the store and the entry is then replaced by hand, so fill 0x10
      // can only come from the cache and 0x20 only from the stored value.
      ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
      ASSERT_NE(gCurrentValues, nullptr);
      VARIABLE_CACHE_ENTRY& entry = gCurrentValues[kVarEngineState];
      PoolFree(entry.Image);
      Bytes cached = Image(0x10, c.CachedSize);
      entry.Image = PoolAlloc(cached.size());
      memcpy(entry.Image, cached.data(), cached.size());
      entry.Size = cached.size();
    }
    Bytes got;
    ASSERT_EQ(Read(&got), EFI_SUCCESS);
    EXPECT_EQ(got, Image(c.Expected, c.ExpectedSize));
  }
}

}  // namespace
