// Tests of configuration routing: requests and responses reach the driver
// that owns the PATH, results join up, and failures set Progress.
#include "emu/hii/config_router.h"

#include <gtest/gtest.h>

#include <cstring>

#include "emu/hii/config_string.h"

namespace emu::hii {
namespace {

// Runs ConfigRouter against two in-memory drivers, each with an eight-byte store and its own
// device path. The fixture registers A and B with FakeTargets, which stands in for the handle
// lookup. The driver callbacks recover their TestDriver from This, log the string they received in
// Seen, and let BlockToConfig or ConfigToBlock do the conversion. Expected results therefore cover
// both the routing and the string format, and Seen shows what crossed the boundary.
const EFI_GUID kStoreGuid = {0xA1B2C3D4, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

// Allocates with new[] because FakeTargets::FreeResult releases with delete[]; the two must change
// together.
CHAR16* Dup(const std::u16string& s) {
  CHAR16* p = new CHAR16[s.size() + 1];
  std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(CHAR16));
  return p;
}

// A driver with one buffer store, reached through its access protocol.
struct TestDriver {
  EFI_HII_CONFIG_ACCESS_PROTOCOL Access;  // first: This leads back here
  std::vector<uint8_t> Path;
  std::u16string Name;
  uint8_t Store[8];
  std::vector<std::u16string> Seen;
  bool FailExtract = false;

  std::u16string Header() const { return BuildConfigHeader(kStoreGuid, Name, Path); }
};

TestDriver* Self(const EFI_HII_CONFIG_ACCESS_PROTOCOL* This) { return (TestDriver*)This; }

EFI_STATUS EFIAPI DriverExtract(const EFI_HII_CONFIG_ACCESS_PROTOCOL* This, const EFI_STRING Request,
                                EFI_STRING* Progress, EFI_STRING* Results) {
  TestDriver* d = Self(This);
  // A null Request is how Export asks for everything, so the driver builds a request for its whole
  // store under its own header.
  std::u16string req = Request ? std::u16string(Request) : d->Header() + u"&OFFSET=0&WIDTH=8";
  d->Seen.push_back(req);
  if (d->FailExtract) {
    *Progress = Request ? Request + 5 : nullptr;  // somewhere inside what it was sent
    return EFI_NOT_FOUND;
  }
  std::u16string config;
  size_t progress = 0;
  EFI_STATUS s = BlockToConfig(req, d->Store, sizeof d->Store, &config, &progress);
  // BlockToConfig reports an index, while the protocol wants a pointer into the caller's string.
  // With a null Request there is no string to point into.
  if (Request) *Progress = Request + progress;
  if (!EFI_ERROR(s)) *Results = Dup(config);
  return s;
}

EFI_STATUS EFIAPI DriverRoute(const EFI_HII_CONFIG_ACCESS_PROTOCOL* This, const EFI_STRING Configuration,
                              EFI_STRING* Progress) {
  TestDriver* d = Self(This);
  d->Seen.push_back(Configuration);
  size_t size = sizeof d->Store, progress = 0;
  EFI_STATUS s = ConfigToBlock(Configuration, d->Store, &size, &progress);
  *Progress = Configuration + progress;
  return s;
}

// Builds a 20-byte node (4 header bytes and 16 payload bytes) and a 4-byte END. The first payload
// byte equals tag, so different tags give different paths.
std::vector<uint8_t> VendorPath(uint8_t tag) {
  std::vector<uint8_t> p = {0x01, 0x04, 20, 0};
  for (int i = 0; i < 16; ++i) p.push_back((uint8_t)(tag ^ i));
  p.insert(p.end(), {0x7F, 0xFF, 4, 0});
  return p;
}

// Matches paths by length and content, and counts releases so a test can compare them with the
// strings the drivers returned.
class FakeTargets : public ConfigTargets {
 public:
  EFI_HII_CONFIG_ACCESS_PROTOCOL* Find(const uint8_t* path, size_t size) override {
    for (TestDriver* d : Drivers)
      if (d->Path.size() == size && std::memcmp(d->Path.data(), path, size) == 0) return &d->Access;
    return nullptr;
  }
  std::vector<EFI_HII_CONFIG_ACCESS_PROTOCOL*> All() override {
    std::vector<EFI_HII_CONFIG_ACCESS_PROTOCOL*> out;
    for (TestDriver* d : Drivers) out.push_back(&d->Access);
    return out;
  }
  void FreeResult(CHAR16* s) override {
    ++Freed;
    delete[] s;
  }
  std::vector<TestDriver*> Drivers;
  int Freed = 0;
};

class ConfigRouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (TestDriver* d : {&A, &B}) {
      d->Access = {DriverExtract, DriverRoute, nullptr};
      // A holds 0x10 to 0x17 and B holds 0x80 to 0x87, so a value in a result tells which driver
      // and which offset it came from.
      for (int i = 0; i < 8; ++i) d->Store[i] = (uint8_t)((d == &A ? 0x10 : 0x80) + i);
      Targets.Drivers.push_back(d);
    }
    A.Path = VendorPath(0x20);
    A.Name = u"StoreA";
    B.Path = VendorPath(0x40);
    B.Name = u"StoreB";
  }
  TestDriver A, B;
  FakeTargets Targets;
  ConfigRouter Router{Targets};
};

TEST_F(ConfigRouterTest, ExtractRoutesEachRequestByPath) {
  // B is asked first although A is registered first, so the results must follow the order of the
  // request. B's bytes 1 and 2 are 0x81 and 0x82, printed last byte first as 8281.
  std::u16string request = B.Header() + u"&OFFSET=1&WIDTH=2&" + A.Header() + u"&OFFSET=0&WIDTH=1";
  std::u16string results;
  size_t progress = 0;
  ASSERT_EQ(Router.Extract(request, &results, &progress), EFI_SUCCESS);
  EXPECT_EQ(progress, request.size());
  EXPECT_EQ(results, B.Header() + u"&OFFSET=1&WIDTH=2&VALUE=8281&" + A.Header() + u"&OFFSET=0&WIDTH=1&VALUE=10");
  ASSERT_EQ(A.Seen.size(), 1u);
  EXPECT_EQ(A.Seen[0], A.Header() + u"&OFFSET=0&WIDTH=1") << "each driver sees only its own request";
  ASSERT_EQ(B.Seen.size(), 1u);
  EXPECT_EQ(B.Seen[0], B.Header() + u"&OFFSET=1&WIDTH=2");
  EXPECT_EQ(Targets.Freed, 2) << "driver results are freed";
}

TEST_F(ConfigRouterTest, RouteWritesTheOwnersStore) {
  // The last byte of beef goes to the lowest offset: 0xEF at 2, 0xBE at 3.
  std::u16string config = A.Header() + u"&OFFSET=2&WIDTH=2&VALUE=beef&" + B.Header() + u"&OFFSET=7&WIDTH=1&VALUE=01";
  size_t progress = 0;
  ASSERT_EQ(Router.Route(config, &progress), EFI_SUCCESS);
  EXPECT_EQ(progress, config.size());
  EXPECT_EQ(A.Store[2], 0xEF);
  EXPECT_EQ(A.Store[3], 0xBE);
  EXPECT_EQ(A.Store[7], 0x17) << "untouched";
  EXPECT_EQ(B.Store[7], 0x01);
}

TEST_F(ConfigRouterTest, FailuresSetProgress) {
  // The 0x60 path belongs to neither driver, so the header parses but the lookup fails.
  std::u16string unknown = BuildConfigHeader(kStoreGuid, u"X", VendorPath(0x60)) + u"&OFFSET=0&WIDTH=1";
  std::u16string request = A.Header() + u"&OFFSET=0&WIDTH=1&" + unknown;
  std::u16string results = u"kept";
  size_t progress = 0;
  EXPECT_EQ(Router.Extract(request, &results, &progress), EFI_NOT_FOUND);
  // The 18 is the 17 characters of "&OFFSET=0&WIDTH=1" and the '&' that joins the two requests.
  EXPECT_EQ(progress, A.Header().size() + 18) << "at the G of the unrouted GUID";
  EXPECT_EQ(request.substr(progress, 5), u"GUID=");
  // A had already answered, but results is assigned only after all requests succeed.
  EXPECT_EQ(results, u"kept");

  // A driver's own progress maps back into the caller's string.
  std::u16string bad = A.Header() + u"&OFFSET=0&WIDTH=1&" + B.Header() + u"&OFFSET=0&WIDTH=9";
  // Nine bytes do not fit B's eight-byte store, so the driver itself fails and its pointer has to
  // be shifted by where B's request begins.
  EXPECT_EQ(Router.Extract(bad, &results, &progress), EFI_DEVICE_ERROR);
  EXPECT_EQ(progress, A.Header().size() + 18 + B.Header().size()) << "B stopped at its '&OFFSET'";
  std::u16string badRoute = B.Header() + u"&OFFSET=0&WIDTH=1&VALUE=xyz";
  EXPECT_EQ(Router.Route(badRoute, &progress), EFI_INVALID_PARAMETER);
  EXPECT_EQ(progress, B.Header().size());

  struct Case {
    std::u16string Text;
    EFI_STATUS Status;
  } cases[] = {
      {u"", EFI_INVALID_PARAMETER},
      {u"OFFSET=0&WIDTH=1", EFI_INVALID_PARAMETER},
      {u"GUID=00&NAME=00&PATH=00", EFI_INVALID_PARAMETER},
      {BuildConfigHeader(kStoreGuid, u"A", {0x01, 0x04, 0x02, 0x00}), EFI_INVALID_PARAMETER},  // bad node
      {BuildConfigHeader(kStoreGuid, u"A", {0x7F, 0xFF, 0x04, 0x00, 0xAA}), EFI_INVALID_PARAMETER},  // after END
  };
  // Each text fails before any driver is called, and its only or first configuration starts at 0,
  // hence the zero progress.
  for (const Case& c : cases) {
    EXPECT_EQ(Router.Extract(c.Text, &results, &progress), c.Status);
    EXPECT_EQ(progress, 0u);
    EXPECT_EQ(Router.Route(c.Text, &progress), c.Status);
  }
  A.FailExtract = true;
  EXPECT_EQ(Router.Extract(A.Header(), &results, &progress), EFI_NOT_FOUND);
  // The driver answers Request + 5, and the sole request begins at 0.
  EXPECT_EQ(progress, 5u);
}

TEST_F(ConfigRouterTest, ExportAsksEveryDriverForEverything) {
  std::u16string results;
  ASSERT_EQ(Router.Export(&results), EFI_SUCCESS);
  EXPECT_EQ(results, A.Header() + u"&OFFSET=0&WIDTH=8&VALUE=1716151413121110&" + B.Header() +
                         u"&OFFSET=0&WIDTH=8&VALUE=8786858483828180");
  // The failing driver drops out, and the export still succeeds with A's part alone and no
  // trailing '&'.
  B.FailExtract = true;
  ASSERT_EQ(Router.Export(&results), EFI_SUCCESS);
  EXPECT_EQ(results, A.Header() + u"&OFFSET=0&WIDTH=8&VALUE=1716151413121110");
}

}  // namespace
}  // namespace emu::hii
