// Tests of the configuration strings against a test driver's Config Access
// reached through the platform's Config Routing: the header, buffer and
// name/value reads and writes (VALUE last byte first), the store that is
// never routed, and results that are refused.
#include "engine/forms/config_string.h"

#include "engine/forms/testing/question_value_test_support.h"
#include "engine/forms/variable_store.h"

namespace qtest {
namespace {

// Reads and writes driver-owned stores through the routines under test and checks both the bytes
// returned and the strings that reached the driver. The fixture's Driver_ is the shared state:
// tests fill BufferStore or NameValues, or set ResultOverride to dictate the answer, then look at
// the logged Requests and Configurations. Reads go through Extract, which checks the status and
// releases the buffer; writes call VariableRouteConfig directly or go through the variable list.
class ConfigStringTest : public QuestionWorld {
 protected:
  void SetUp() override {
    QuestionWorld::SetUp();
    Ifr ifr;
    // Form 1 with title string 1 and no questions is enough, because the tests address the stores
    // by variable index and not through controls.
    ifr.Op(EFI_IFR_FORM_OP, Le16(1) + Le16(1), true);
    ifr.End();
    Build(ifr, {{}});
  }
  // Stops after "&NAME=", so a caller appends the name's digits and the path itself. The GUID's
  // digits follow its bytes in memory, not the order of its usual dashed text.
  std::u16string Header() {
    std::u16string h = u"GUID=" + Hex(reinterpret_cast<const uint8_t*>(&kStoreGuid), 16) + u"&NAME=";
    return h;
  }
  static std::u16string Hex(const uint8_t* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::u16string s;
    // The high half of a byte comes first, so 0x5A gives "5a". The digits are lower case, and the
    // header test compares them exactly.
    for (size_t i = 0; i < n; i++) s += char16_t(d[p[i] >> 4]), s += char16_t(d[p[i] & 15]);
    return s;
  }
  std::u16string Path() { return Hex(Driver_.Path.data(), Driver_.Path.size()); }
  // Returns a copy of the Width bytes and frees the pool buffer, so callers own nothing. A read
  // that leaves the pointer null gives an empty result. The status check is an EXPECT because a
  // gtest ASSERT cannot be used in a function that returns a value.
  Bytes Extract(UINT32 index, UINTN offset, UINTN width, EFI_STATUS expected = EFI_SUCCESS) {
    VOID* value = nullptr;
    EXPECT_EQ(VariableExtractConfig(GetVariableRecord(index), &value, offset, width), expected);
    if (value == nullptr) return {};
    Bytes out(static_cast<uint8_t*>(value), static_cast<uint8_t*>(value) + width);
    PoolFree(value);
    return out;
  }
};

TEST_F(ConfigStringTest, HeaderNamesGuidNameAndTheOwnersPath) {
  CHAR16* header = nullptr;
  UINTN size = 0;
  ASSERT_EQ(ConfigHeaderForVariable(GetVariableRecord(kVarBuffer), &header, &size), EFI_SUCCESS);
  // The name is sent as four digits per character, high byte first: 'B' is 0x0042, 'u' 0x0075 and
  // 'f' 0x0066.
  std::u16string expected = Header() + u"004200750066&PATH=" + Path();
  EXPECT_EQ(std::u16string(header), expected);
  EXPECT_EQ(size, (expected.size() + 1) * 2);
  PoolFree(header);
  // A buffer that is too small reports the size it needs.
  CHAR16 small[4];
  // Goes in as the capacity in bytes (8 here) and comes back as the size needed, terminator
  // included.
  UINTN need = sizeof small;
  EXPECT_EQ(BuildConfigHeader(small, &need, &kStoreGuid, u"Buf", Driver_.Handle), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(need, (expected.size() + 1) * 2);
}

TEST_F(ConfigStringTest, BufferStoreSliceIsReadThroughRouting) {
  // Each byte tells its own offset, so a slice taken from the wrong place shows: offset 2 must
  // begin with 0x12.
  for (size_t i = 0; i < 16; i++) Driver_.BufferStore[i] = uint8_t(0x10 + i);
  EXPECT_EQ(Extract(kVarBuffer, 2, 4), (Bytes{0x12, 0x13, 0x14, 0x15}));
  ASSERT_EQ(Driver_.Requests.size(), 1u);
  EXPECT_NE(Driver_.Requests[0].find(u"&PATH=" + Path() + u"&OFFSET=2&WIDTH=4"), std::u16string::npos);
  EXPECT_FALSE(gInDriverCallback) << "the flag is restored after the call";
  EXPECT_EQ(gCallbackContextDepth, 0u) << "the context of the request is popped";
}

TEST_F(ConfigStringTest, BufferStoreWriteSendsValueLastByteFirst) {
  Bytes value = {0x01, 0x02, 0x03, 0xA4};
  // The offset 7 is passed on purpose: a write has to start at 0 whatever the caller gives.
  ASSERT_EQ(VariableRouteConfig(GetVariableRecord(kVarBuffer), value.data(), 7, value.size()), EFI_SUCCESS);
  ASSERT_EQ(Driver_.Configurations.size(), 1u);
  const std::u16string& c = Driver_.Configurations[0];
  EXPECT_NE(c.find(u"&OFFSET=0&WIDTH=4&VALUE=A4030201"), std::u16string::npos) << std::string(c.begin(), c.end());
  EXPECT_EQ(Bytes(Driver_.BufferStore.begin(), Driver_.BufferStore.begin() + 4), value) << "offset 0, not 7";
  // The store as a whole through the variable list.
  Bytes whole(16, 0x5A);
  ASSERT_EQ(WriteVariableByIndex(kVarBuffer, whole.data(), whole.size()), EFI_SUCCESS);
  EXPECT_EQ(Driver_.BufferStore, whole);
  UINTN size = 0;
  VOID* back = ReadVariableByIndex(kVarBuffer, &size);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(back), static_cast<uint8_t*>(back) + size), whole);
  PoolFree(back);
}

TEST_F(ConfigStringTest, NameValueReadsAsNumberOrAsCharacters) {
  Driver_.NameValues[u"NvName"] = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(Extract(kVarNameValue, 0, 4), (Bytes{0x78, 0x56, 0x34, 0x12}));
  ASSERT_EQ(Driver_.Requests.size(), 1u);
  // A name/value request ends in the bare name, with no OFFSET or WIDTH behind it.
  EXPECT_EQ(Driver_.Requests[0].substr(Driver_.Requests[0].rfind(u'&')), u"&NvName");
  // Twelve bytes exceed the 8 that are read as a number, so this value takes the character path:
  // five letters and a terminator.
  Driver_.NameValues[u"NvWide"] = {'A', 0, 'b', 0, 'C', 0, 'd', 0, 'E', 0, 0, 0};
  EXPECT_EQ(Extract(kVarNameWide, 0, 12), (Bytes{'A', 0, 'b', 0, 'C', 0, 'd', 0, 'E', 0, 0, 0}))
      << "a wide value keeps the character order of the store";
}

TEST_F(ConfigStringTest, NameValueWriteCarriesNameAndValue) {
  Bytes value = {0x34, 0x12};
  ASSERT_EQ(VariableRouteConfig(GetVariableRecord(kVarNameValue), value.data(), 0, value.size()), EFI_SUCCESS);
  ASSERT_EQ(Driver_.Configurations.size(), 1u);
  const std::u16string& c = Driver_.Configurations[0];
  // The bytes 34 12 are the number 0x1234. Comparing up to the end of the string also proves that
  // nothing follows the closing '&'.
  EXPECT_EQ(c.substr(c.find(u"&NvName")), u"&NvName=1234&");
}

TEST_F(ConfigStringTest, UndiStoreIsNeverRouted) {
  VARIABLE_RECORD* r = GetVariableRecord(kVarBuffer);
  // Ten characters and the terminator, two bytes each, make 22.
  memcpy(r->Name, u"UndiNVData", 22);
  r->VendorGuid = gUndiNvDataGuid;
  Bytes value = {1, 2};
  EXPECT_EQ(VariableRouteConfig(r, value.data(), 0, value.size()), EFI_SUCCESS);
  EXPECT_TRUE(Driver_.Configurations.empty());
  r->VendorGuid = kStoreGuid;  // the same name under another GUID is routed
  EXPECT_EQ(VariableRouteConfig(r, value.data(), 0, value.size()), EFI_SUCCESS);
  EXPECT_EQ(Driver_.Configurations.size(), 1u);
}

TEST_F(ConfigStringTest, ResultsThatDoNotAnswerTheRequestAreRefused) {
  // A valid header, so that most cases differ from a good answer only in what follows it.
  std::u16string h = Header() + u"004200750066&PATH=" + Path();
  struct Case {
    std::u16string Results;
    EFI_STATUS Status;
  } cases[] = {
      {h + u"&OFFSET=2&WIDTH=4&VALUE=15141312", EFI_SUCCESS},
      {h + u"&WIDTH=4&OFFSET=2&VALUE=15141312", EFI_NOT_FOUND},            // keys out of order
      {u"GUID=00&PATH=00&NAME=00&OFFSET=2&WIDTH=4&VALUE=00", EFI_NOT_FOUND},  // PATH before NAME
      {h + u"&OFFSET=2&WIDTH=4", EFI_NOT_FOUND},                           // no VALUE
      {u"NAME=00&" + h.substr(5) + u"&OFFSET=2&WIDTH=4&VALUE=1", EFI_NOT_FOUND},  // no leading GUID=
      {h + u"&OFFSET=2&WIDTH=8&VALUE=15141312", EFI_NOT_FOUND},            // another width
      {h + u"&OFFSET=3&WIDTH=4&VALUE=15141312", EFI_NOT_FOUND},            // another offset
      {h + u"&OFFSET=2&WIDTH=4&VALUE=AA15141312", EFI_BAD_BUFFER_SIZE},    // wider than asked
      {h + u"&OFFSET=2&WIDTH=4&VALUE=12", EFI_SUCCESS},                    // a short number is zero-extended
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Results.begin(), c.Results.end()));
    Driver_.ResultOverride = c.Results;
    Bytes v = Extract(kVarBuffer, 2, 4, c.Status);
    if (c.Status == EFI_SUCCESS) { EXPECT_EQ(v.size(), 4u); }
    if (c.Status != EFI_SUCCESS) { EXPECT_TRUE(v.empty()); }
  }
  Driver_.ResultOverride = h + u"&OFFSET=2&WIDTH=4&VALUE=12";
  // The digits "12" fill the lowest byte, and the rest of the four bytes must be zero.
  EXPECT_EQ(Extract(kVarBuffer, 2, 4), (Bytes{0x12, 0, 0, 0}));
  // A name/value answer wider than the store's width.
  Driver_.ResultOverride = h + u"&NvName=0102030405";
  // Ten digits are five bytes, one more than the four asked for.
  Extract(kVarNameValue, 0, 4, EFI_BAD_BUFFER_SIZE);
  // Text without a terminator within the bound.
  Driver_.ResultOverride = h + std::u16string(kMaxConfigResultChars, u'0');
  Extract(kVarBuffer, 2, 4, EFI_NOT_FOUND);
}

TEST_F(ConfigStringTest, StoreWithoutOwnerFailsCleanly) {
  VARIABLE_RECORD* r = GetVariableRecord(kVarBuffer);
  r->HiiHandle = 0;
  // A marker that is never dereferenced; it shows whether a failed read touched the pointer.
  VOID* value = reinterpret_cast<VOID*>(1);
  EXPECT_TRUE(EFI_ERROR(VariableExtractConfig(r, &value, 0, 4)));
  EXPECT_EQ(value, reinterpret_cast<VOID*>(1)) << "the out parameter is left alone";
  Bytes data = {1};
  EXPECT_TRUE(EFI_ERROR(VariableRouteConfig(r, data.data(), 0, 1)));
  EXPECT_TRUE(Driver_.Requests.empty());
  EXPECT_TRUE(Driver_.Configurations.empty());
}

}  // namespace
}  // namespace qtest
