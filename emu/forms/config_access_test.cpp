// HII Config Access of the board's form drivers through the platform's
// Config Routing protocol: round trips of the buffer, name/value and EFI
// stores, routing by GUID, NAME and PATH, the defaults as ALTCFG, the
// "Setup" variable left alone until the host writes defaults, callbacks
// with their rule and scripted requests, and malformed strings refused.
#include <gtest/gtest.h>

#include "emu/forms/forms_test_fixture.h"
#include "uefi/hii/ifr.h"

namespace emu::forms::test {
namespace {

// Drives the form drivers' Config Access protocol, mostly through the routing helpers of the
// FormsTest fixture and, where a driver's own checks or pointers matter, straight through
// Access(). A request string is a header from Hdr (GUID, NAME, PATH) followed by blocks or names.
// Route writes such a string, Extract reads one back, and Variable shows what really reached the
// NVRAM. Numbers in the strings are hexadecimal, and a VALUE is written with its highest byte
// first while the store is little-endian. The callback tests at the end compare each call with the
// log that Drivers_ keeps.
bool Has(const std::u16string& s, const std::u16string& part) { return s.find(part) != std::u16string::npos; }

TEST_F(FormsTest, BufferStoreRoundTrip) {
  std::u16string hdr = Hdr(Storage(), kStorageGuid, u"StorageSecurity");
  std::u16string results;
  // Nothing stored yet: the forms' defaults (minimum length 6, revision FFFE).
  ASSERT_EQ(Extract(hdr + u"&OFFSET=1&WIDTH=3", &results), EFI_SUCCESS);
  // Byte 1 is 06 and bytes 2 and 3 hold FFFE as FE FF; read from the highest byte down, that gives
  // fffe06.
  EXPECT_EQ(results, hdr + u"&OFFSET=1&WIDTH=3&VALUE=fffe06");
  EFI_STATUS st;
  Variable(u"StorageSecurity", kStorageGuid, &st);
  EXPECT_EQ(st, EFI_NOT_FOUND) << "reading must not create the store";

  size_t progress = 0;
  // Writes byte 1 and bytes 5 and 6. The rest of the store has to come from the defaults, as no
  // variable exists yet.
  std::u16string config = hdr + u"&OFFSET=1&WIDTH=1&VALUE=0c&OFFSET=5&WIDTH=2&VALUE=0101";
  ASSERT_EQ(Route(config, &progress), EFI_SUCCESS);
  // On success progress stands at the end of the string, not at its last pair.
  EXPECT_EQ(progress, config.size());
  std::vector<uint8_t> v = Variable(u"StorageSecurity", kStorageGuid);
  // The whole 16-byte store is written, although the string named three bytes.
  ASSERT_EQ(v.size(), 16u);
  EXPECT_EQ(v[0], 1);  // freeze lock default kept
  EXPECT_EQ(v[1], 0x0C);
  EXPECT_EQ(v[2] | v[3] << 8, 0xFFFE);
  EXPECT_EQ(v[5], 1);
  EXPECT_EQ(v[6], 1);
  ASSERT_EQ(Extract(hdr + u"&OFFSET=0&WIDTH=2", &results), EFI_SUCCESS);
  EXPECT_EQ(results, hdr + u"&OFFSET=0&WIDTH=2&VALUE=0c01");
}

TEST_F(FormsTest, FullRequestHasTheWholeStoreAndItsDefaults) {
  std::u16string hdr = Hdr(Storage(), kStorageGuid, u"StorageSecurity");
  // One byte moved off its default, so that the current values and the defaults below differ in
  // one place.
  ASSERT_EQ(Route(hdr + u"&OFFSET=4&WIDTH=1&VALUE=01"), EFI_SUCCESS);
  std::u16string results;
  ASSERT_EQ(Extract(hdr, &results), EFI_SUCCESS);
  // WIDTH=10 is 16 bytes. The value runs from byte 15 down to byte 0, so the 01 before fffe0601 is
  // byte 4, just written.
  EXPECT_TRUE(Has(results, hdr + u"&OFFSET=0&WIDTH=10&VALUE=000000000000000000000001fffe0601")) << Utf16ToUtf8(results.c_str());
  // The same block under ALTCFG=0000, the standard defaults, still has 00 in byte 4.
  EXPECT_TRUE(Has(results, hdr + u"&ALTCFG=0000&OFFSET=0&WIDTH=10&VALUE=000000000000000000000000fffe0601"))
      << Utf16ToUtf8(results.c_str());
}

TEST_F(FormsTest, NameValueStoreRoundTrip) {
  std::u16string hdr = Hdr(Network(), kNetworkGuid, u"");
  std::u16string results;
  ASSERT_EQ(Extract(hdr + u"&VlanId&Mtu", &results), EFI_SUCCESS);
  // The number of digits follows the width of the value: both are two bytes, and 05dc is 1500.
  EXPECT_EQ(results, hdr + u"&VlanId=0000&Mtu=05dc");
  // Fewer digits than the width are allowed: 64 is 0x0064 and is stored as the bytes 64 00.
  ASSERT_EQ(Route(hdr + u"&VlanId=64&WakeOnLan=0"), EFI_SUCCESS);
  std::vector<uint8_t> vlan = Variable(u"VlanId", kNetworkGuid);
  EXPECT_EQ(vlan, (std::vector<uint8_t>{0x64, 0x00}));
  EXPECT_EQ(Variable(u"WakeOnLan", kNetworkGuid), std::vector<uint8_t>{0x00});
  ASSERT_EQ(Extract(hdr, &results), EFI_SUCCESS);
  // A bare header asks for every name. LinkSpeed and Mtu were never written and come from the
  // defaults, next to the two stored values.
  EXPECT_EQ(results, hdr + u"&VlanId=0064&LinkSpeed=00&WakeOnLan=00&Mtu=05dc");
}

TEST_F(FormsTest, RequestsGoToTheDriverOfTheirPath) {
  std::u16string results;
  // The network store's GUID with the storage driver's path: nobody owns it.
  EXPECT_EQ(Extract(Hdr(Storage(), kNetworkGuid, u"") + u"&VlanId", &results), EFI_NOT_FOUND);
  // The right GUID with a wrong NAME.
  EXPECT_EQ(Extract(Hdr(Storage(), kStorageGuid, u"Other") + u"&OFFSET=0&WIDTH=1", &results), EFI_NOT_FOUND);
  // Two configurations of two drivers in one string.
  std::u16string a = Hdr(Storage(), kStorageGuid, u"StorageSecurity") + u"&OFFSET=1&WIDTH=1";
  std::u16string b = Hdr(Network(), kNetworkGuid, u"") + u"&Mtu";
  // The router has to split the string where the second GUID begins, ask each driver for its part
  // and join the answers in the same order.
  ASSERT_EQ(Extract(a + u"&" + b, &results), EFI_SUCCESS);
  EXPECT_EQ(results, a + u"&VALUE=06&" + b + u"=05dc");
}

TEST_F(FormsTest, SetupIsNotCreatedByTheDrivers) {
  std::u16string hdr = Hdr(SetupDriver(), kSetupGuid, u"Setup");
  std::u16string results;
  // Offset 232 is byte 562 and e8 is byte 232. Both lie inside the 673 bytes of Setup, so it is
  // the missing variable that is reported, not a bad range.
  EXPECT_EQ(Extract(hdr + u"&OFFSET=232&WIDTH=1", &results), EFI_NOT_FOUND);
  EXPECT_EQ(Route(hdr + u"&OFFSET=e8&WIDTH=1&VALUE=01"), EFI_NOT_FOUND);
  EFI_STATUS st;
  Variable(u"Setup", kSetupGuid, &st);
  EXPECT_EQ(st, EFI_NOT_FOUND);
}

TEST_F(FormsTest, SetupRoutesThroughTheVariableOnceDefaultsExist) {
  // The step that creates Setup; without it the routing below would end in EFI_NOT_FOUND.
  ASSERT_EQ(Drivers_->WriteDefaults(), EFI_SUCCESS);
  std::vector<uint8_t> setup = Variable(u"Setup", kSetupGuid);
  ASSERT_EQ(setup.size(), 673u);
  EXPECT_EQ(setup[635], 6);
  EXPECT_EQ(setup[666], 1);
  std::u16string hdr = Hdr(SetupDriver(), kSetupGuid, u"Setup");
  // e8 is byte 232 and 29b is byte 667.
  ASSERT_EQ(Route(hdr + u"&OFFSET=e8&WIDTH=1&VALUE=01&OFFSET=29b&WIDTH=1&VALUE=05"), EFI_SUCCESS);
  setup = Variable(u"Setup", kSetupGuid);
  EXPECT_EQ(setup[232], 1);
  EXPECT_EQ(setup[667], 5);
  // A byte the string did not name keeps its value, so the write changes the existing variable and
  // does not build a new one from zeros.
  EXPECT_EQ(setup[635], 6);
  std::u16string results;
  ASSERT_EQ(Extract(hdr + u"&OFFSET=284&WIDTH=2", &results), EFI_SUCCESS);  // 644, 645
  // Byte 645 is 1 and byte 644 is 0, with the higher byte written first.
  EXPECT_EQ(results, hdr + u"&OFFSET=284&WIDTH=2&VALUE=0100");
  // The time-out is the UEFI Timeout variable, of the same driver.
  const EFI_GUID global = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
  ASSERT_EQ(Route(Hdr(SetupDriver(), global, u"Timeout") + u"&OFFSET=0&WIDTH=2&VALUE=0005"), EFI_SUCCESS);
  EXPECT_EQ(Variable(u"Timeout", global), (std::vector<uint8_t>{5, 0}));
}

TEST_F(FormsTest, MonitorReadingsAreLiveAndReadOnly) {
  const EFI_GUID monitor = {0x2F0C6E51, 0x7A3D, 0x4B19, {0x9E, 0x04, 0x5C, 0x81, 0xD2, 0x36, 0xAF, 0x70}};
  std::u16string hdr = Hdr(SetupDriver(), monitor, u"HwMonitor");
  std::u16string results;
  ASSERT_EQ(Extract(hdr + u"&OFFSET=12&WIDTH=2", &results), EFI_SUCCESS);  // +12 V at byte 18
  EXPECT_EQ(results, hdr + u"&OFFSET=12&WIDTH=2&VALUE=2f40");
  // A write to the readings gets the status of a store that is not there.
  EXPECT_EQ(Route(hdr + u"&OFFSET=0&WIDTH=2&VALUE=0000"), EFI_NOT_FOUND);
}

// One bad string and where to send it. Without Header, Tail is the whole string, so that the
// header itself can be the broken part.
struct Malformed {
  const char* What;
  int Driver;           // 1 storage, 2 network
  bool Header;          // prefix the driver's own header
  std::u16string Tail;  // the rest of the string
  bool Routing;         // RouteConfig (else ExtractConfig)
};

// The storage store has 16 bytes: OFFSET=f with WIDTH=2 would need byte 16, and OFFSET=20 is byte
// 32. VlanId holds two bytes, so the five digits of 12345 are one too many.
const Malformed kMalformed[] = {
    {"no GUID", 1, false, u"NAME=00&PATH=00", false},
    {"short GUID", 1, false, u"GUID=1234&NAME=&PATH=0101", false},
    {"GUID not hex", 1, false, u"GUID=zz000000000000000000000000000000&NAME=&PATH=00", true},
    {"odd NAME", 1, false, u"GUID=6ed3c1a4b258074f9b3e610d7c2ae495&NAME=005&PATH=00", false},
    {"no PATH", 1, false, u"GUID=6ed3c1a4b258074f9b3e610d7c2ae495&NAME=0041", true},
    {"empty PATH", 1, false, u"GUID=6ed3c1a4b258074f9b3e610d7c2ae495&NAME=0041&PATH=", false},
    {"OFFSET not hex", 1, true, u"&OFFSET=zz&WIDTH=1", false},
    {"WIDTH missing", 1, true, u"&OFFSET=1", false},
    {"past the store", 1, true, u"&OFFSET=f&WIDTH=2", false},
    {"VALUE longer than WIDTH", 1, true, u"&OFFSET=0&WIDTH=1&VALUE=0102", true},
    {"write past the store", 1, true, u"&OFFSET=20&WIDTH=1&VALUE=01", true},
    {"name without value", 2, true, u"&VlanId", true},
    {"value wider than the name", 2, true, u"&VlanId=12345", true},
    {"value not hex", 2, true, u"&VlanId=xy", true},
    {"unknown name", 2, true, u"&Speed=01", true},
    {"empty name", 2, true, u"&=01", true},
    {"request with a value", 2, true, u"&VlanId=01", false},
    {"unknown name in a request", 2, true, u"&Nothing", false},
};

TEST_F(FormsTest, MalformedStringsAreRefusedAndChangeNothing) {
  for (const Malformed& m : kMalformed) {
    SCOPED_TRACE(m.What);
    FormDriver* d = m.Driver == 1 ? Storage() : Network();
    std::u16string s = (m.Header ? (m.Driver == 1 ? Hdr(d, kStorageGuid, u"StorageSecurity")
                                                  : Hdr(d, kNetworkGuid, u""))
                                 : u"") + m.Tail;
    // Straight to the driver, so that its own checks are the ones met.
    EFI_HII_CONFIG_ACCESS_PROTOCOL* a = d->Access();
    EFI_STRING progress = nullptr, results = nullptr;
    EFI_STATUS st = m.Routing ? a->RouteConfig(a, (EFI_STRING)s.c_str(), &progress)
                              : a->ExtractConfig(a, (EFI_STRING)s.c_str(), &progress, &results);
    EXPECT_TRUE(EFI_ERROR(st));
    // A failed call must hand out no string, as the caller would not know to free it.
    EXPECT_EQ(results, nullptr);
    ASSERT_NE(progress, nullptr);
    // Progress must point into the caller's own string, its terminator included, even when the
    // header could not be parsed.
    EXPECT_GE(progress, (EFI_STRING)s.c_str());
    EXPECT_LE(progress, (EFI_STRING)s.c_str() + s.size());
    // And through the router.
    std::u16string out;
    // Only failure is asked for here, since the router may reject the string before a driver sees
    // it.
    EXPECT_TRUE(EFI_ERROR(m.Routing ? Route(s) : Extract(s, &out)));
  }
  // Looked at once after all cases: had one bad write stored anything, its variable would exist
  // now.
  EFI_STATUS st;
  Variable(u"StorageSecurity", kStorageGuid, &st);
  EXPECT_EQ(st, EFI_NOT_FOUND);
  for (const char16_t* name : {u"VlanId", u"LinkSpeed", u"WakeOnLan", u"Mtu"}) {
    Variable(name, kNetworkGuid, &st);
    EXPECT_EQ(st, EFI_NOT_FOUND);
  }
}

// Progress points at the '&' of the pair that failed, in a string whose
// first pairs were fine.
TEST_F(FormsTest, ProgressPointsAtTheFailingPair) {
  struct Case {
    const char* What;
    bool Network;
    bool Routing;
    std::u16string Good, Bad;
  };
  // In each case the first part is valid by itself, so a driver that reported the start of the
  // string would be caught. WakeOnLan is one byte, which makes 0101 too wide.
  const Case cases[] = {
      {"unknown name written", true, true, u"&VlanId=0001", u"&Speed=01"},
      {"value too wide", true, true, u"&VlanId=0001&Mtu=0600", u"&WakeOnLan=0101"},
      {"unknown name read", true, false, u"&Mtu", u"&Nothing"},
      {"block past the store", false, false, u"&OFFSET=0&WIDTH=1", u"&OFFSET=f&WIDTH=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    FormDriver* d = c.Network ? Network() : Storage();
    std::u16string hdr = c.Network ? Hdr(d, kNetworkGuid, u"") : Hdr(d, kStorageGuid, u"StorageSecurity");
    std::u16string s = hdr + c.Good + c.Bad;
    EFI_HII_CONFIG_ACCESS_PROTOCOL* a = d->Access();
    EFI_STRING progress = nullptr, results = nullptr;
    EFI_STATUS st = c.Routing ? a->RouteConfig(a, (EFI_STRING)s.c_str(), &progress)
                              : a->ExtractConfig(a, (EFI_STRING)s.c_str(), &progress, &results);
    EXPECT_TRUE(EFI_ERROR(st));
    // The pointer difference counts characters, not bytes. For the unknown name read, it is the
    // header plus the 4 of "&Mtu".
    EXPECT_EQ((size_t)(progress - (EFI_STRING)s.c_str()), hdr.size() + c.Good.size());
  }
}

TEST_F(FormsTest, ANameValueWriteMayEndWithItsSeparator) {
  std::u16string hdr = Hdr(Network(), kNetworkGuid, u"");
  struct Case {
    std::u16string Body;
    EFI_STATUS Status;
  } cases[] = {
      {u"&VlanId=0064&", EFI_SUCCESS},  // one name a write, closed by "&"
      {u"&Mtu=05dc&WakeOnLan=00&", EFI_SUCCESS},
      {u"&VlanId=0064&&", EFI_INVALID_PARAMETER},  // an empty pair is no separator
      {u"&", EFI_SUCCESS},                          // nothing to write
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Route(hdr + c.Body), c.Status) << Utf16ToUtf8(c.Body.c_str());
  }
  EXPECT_EQ(Variable(u"VlanId", kNetworkGuid), (std::vector<uint8_t>{0x64, 0x00}));
  // 05dc is stored with its low byte first.
  EXPECT_EQ(Variable(u"Mtu", kNetworkGuid), (std::vector<uint8_t>{0xdc, 0x05}));
  EXPECT_EQ(Variable(u"WakeOnLan", kNetworkGuid), std::vector<uint8_t>{0x00});
}

TEST_F(FormsTest, NameValueWritesAreAllOrNothing) {
  std::u16string hdr = Hdr(Network(), kNetworkGuid, u"");
  // Mtu takes two bytes and 123456 has three. The valid VlanId before it must not be stored, so
  // the driver has to check all pairs before it sets the first variable.
  EXPECT_EQ(Route(hdr + u"&VlanId=0064&Mtu=123456"), EFI_INVALID_PARAMETER);
  EFI_STATUS st;
  Variable(u"VlanId", kNetworkGuid, &st);
  EXPECT_EQ(st, EFI_NOT_FOUND);
}

TEST_F(FormsTest, ExtractAndRouteAreRecorded) {
  std::u16string hdr = Hdr(Network(), kNetworkGuid, u"");
  std::u16string results;
  ASSERT_EQ(Extract(hdr + u"&Mtu", &results), EFI_SUCCESS);
  EXPECT_EQ(Route(hdr + u"&Mtu=zz"), EFI_INVALID_PARAMETER);
  std::vector<std::string> lines = Rec_.LinesOf("config_access");
  ASSERT_GE(lines.size(), 2u);
  // Counted from the end, because the test allows for earlier records; the extract comes before
  // the route.
  const std::string& ex = lines[lines.size() - 2];
  const std::string& rt = lines.back();
  EXPECT_NE(ex.find("\"op\":\"extract\""), std::string::npos) << ex;
  EXPECT_NE(ex.find("\"driver\":\"reference_network_device_forms.hii\""), std::string::npos) << ex;
  // The length is that of the request in characters: the header plus the 4 of "&Mtu".
  EXPECT_NE(ex.find("\"length\":" + std::to_string(hdr.size() + 4)), std::string::npos) << ex;
  EXPECT_NE(ex.find("\"status\":0"), std::string::npos) << ex;
  EXPECT_NE(rt.find("\"op\":\"route\""), std::string::npos) << rt;
  // The status is recorded as an unsigned decimal. An EFI error has its top bit set, so
  // EFI_INVALID_PARAMETER reads 9223372036854775810.
  EXPECT_NE(rt.find("\"status\":" + std::to_string((uint64_t)EFI_INVALID_PARAMETER)), std::string::npos) << rt;
}

TEST_F(FormsTest, NullRequestExportsEveryStore) {
  EFI_HII_CONFIG_ACCESS_PROTOCOL* a = Network()->Access();
  EFI_STRING progress = nullptr, results = nullptr;
  // Called on the driver itself. With no request to echo, the driver has to build the header on
  // its own.
  ASSERT_EQ(a->ExtractConfig(a, nullptr, &progress, &results), EFI_SUCCESS);
  ASSERT_NE(results, nullptr);
  // Copied before the free on the next line, since the caller owns the returned string.
  std::u16string r = (const char16_t*)results;
  Core_.BootServices()->FreePool(results);
  EXPECT_EQ(r, Hdr(Network(), kNetworkGuid, u"") + u"&VlanId=0000&LinkSpeed=00&WakeOnLan=01&Mtu=05dc");
}

// ---- Callbacks ------------------------------------------------------------

struct CallCase {
  const char* What;
  int Driver;  // 0 setup, 1 storage, 2 network
  EFI_BROWSER_ACTION Action;
  // For the storage driver, 0 and 1 are placeholders that the test replaces with ids looked up in
  // the formset.
  EFI_QUESTION_ID Question;
  EFI_STATUS Expect;
};

// A call succeeds when the question belongs to the driver, carries the callback flag and the
// action is not a request for defaults. Question 0x2801 works on the setup driver and is refused
// by the network driver.
const CallCase kCalls[] = {
    {"Instant Flash changed", 0, EFI_BROWSER_ACTION_CHANGED, 0x2801, EFI_SUCCESS},
    {"Save and Exit changing", 0, EFI_BROWSER_ACTION_CHANGING, 0x2901, EFI_SUCCESS},
    {"action at form open", 0, EFI_BROWSER_ACTION_FORM_OPEN, 0x2803, EFI_SUCCESS},
    {"defaults are the browser's", 0, EFI_BROWSER_ACTION_DEFAULT_STANDARD, 0x2801, EFI_UNSUPPORTED},
    {"unknown question", 0, EFI_BROWSER_ACTION_CHANGED, 0x7777, EFI_UNSUPPORTED},
    {"callback-flagged numeric", 1, EFI_BROWSER_ACTION_CHANGED, 0, EFI_SUCCESS},  // id filled in below
    {"question without CALLBACK", 1, EFI_BROWSER_ACTION_CHANGED, 1, EFI_UNSUPPORTED},
    {"rescan action retrieve", 1, EFI_BROWSER_ACTION_RETRIEVE, 0x3001, EFI_SUCCESS},
    {"another driver's action", 2, EFI_BROWSER_ACTION_CHANGED, 0x2801, EFI_UNSUPPORTED},
};

// Returns the first question of that opcode whose callback flag (0x04) is as wanted. 0 means none,
// and the caller asserts against it.
EFI_QUESTION_ID QuestionWithFlags(const IfrFormset& set, uint8_t op, bool callback) {
  for (const IfrQuestion& q : set.Questions)
    if (q.OpCode == op && ((q.Flags & 0x04) != 0) == callback) return q.QuestionId;
  return 0;
}

TEST_F(FormsTest, CallbacksFollowTheRuleAndAreRecorded) {
  const IfrFormset& storage = Storage()->Formsets()[0];
  // Scripts the answer for one question only; the other successful calls must answer with no
  // request.
  Drivers_->SetActionRequest(0x2901, EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT);
  size_t n = 0;
  // Taken by value, because the placeholder ids are overwritten below.
  for (CallCase c : kCalls) {
    SCOPED_TRACE(c.What);
    if (c.Driver == 1 && c.Question == 0) c.Question = QuestionWithFlags(storage, EFI_IFR_NUMERIC_OP, true);
    if (c.Driver == 1 && c.Question == 1) c.Question = QuestionWithFlags(storage, EFI_IFR_CHECKBOX_OP, false);
    ASSERT_NE(c.Question, 0);
    FormDriver* d = c.Driver == 0 ? SetupDriver() : c.Driver == 1 ? Storage() : Network();
    EFI_IFR_TYPE_VALUE value{};
    // Differs from call to call (0x100, 0x101 and so on), so a record left from an earlier call
    // cannot pass for this one.
    value.u16 = (uint16_t)(0x100 + n);
    // A marker that is no real request, to show whether the driver wrote to it.
    EFI_BROWSER_ACTION_REQUEST request = 0xBAD;
    EFI_HII_CONFIG_ACCESS_PROTOCOL* a = d->Access();
    EXPECT_EQ(a->Callback(a, c.Action, c.Question, EFI_IFR_TYPE_NUM_SIZE_16, &value, &request), c.Expect);
    // Refused calls are logged too, so the log grows by one in every round.
    ASSERT_EQ(Drivers_->Calls().size(), ++n);
    const CallbackCall& call = Drivers_->Calls().back();
    EXPECT_EQ(call.Driver, d->Name());
    EXPECT_EQ(call.Action, c.Action);
    EXPECT_EQ(call.QuestionId, c.Question);
    EXPECT_EQ(call.Type, EFI_IFR_TYPE_NUM_SIZE_16);
    // Copied to locals because EXPECT_EQ binds references, which a packed member cannot give.
    uint16_t got = call.Value.u16, sent = value.u16;  // the union is packed
    EXPECT_EQ(got, sent);
    EXPECT_EQ(call.Status, c.Expect);
    if (c.Expect == EFI_SUCCESS) {
      EFI_BROWSER_ACTION_REQUEST want =
          c.Question == 0x2901 ? EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT : EFI_BROWSER_ACTION_REQUEST_NONE;
      EXPECT_EQ(request, want);
    } else {
      EXPECT_EQ(request, (EFI_BROWSER_ACTION_REQUEST)0xBAD) << "no request written on failure";
    }
  }
  // One event for each callback, whether it succeeded or not.
  EXPECT_EQ(Rec_.LinesOf("config_access").size(), n);
}

TEST_F(FormsTest, CallbackWithoutValueOrRequest) {
  EFI_HII_CONFIG_ACCESS_PROTOCOL* a = SetupDriver()->Access();
  // Both pointers may be null: the call succeeds, and the log holds a zero value in place of the
  // missing one.
  EXPECT_EQ(a->Callback(a, EFI_BROWSER_ACTION_FORM_CLOSE, 0x2805, EFI_IFR_TYPE_UNDEFINED, nullptr, nullptr),
            EFI_SUCCESS);
  ASSERT_EQ(Drivers_->Calls().size(), 1u);
  uint64_t value = Drivers_->Calls()[0].Value.u64;
  EXPECT_EQ(value, 0u);
}

}  // namespace
}  // namespace emu::forms::test
