// Tests of the HII protocols as a driver calls them, on a running Core:
// installation, the database and string entries, configuration routing to
// a test driver's access protocol found by its device path, the system
// font's glyphs and string rendering, and images.
#include "emu/hii/hii.h"

#include <gtest/gtest.h>

#include <cstring>

#include "emu/font/unifont.h"
#include "emu/hii/config_string.h"
#include "emu/hii/hii_test_util.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/hii_config_access.h"

namespace emu {
namespace {

using namespace hii::test;

// Shared by the driver's configuration header, its vendor device path and the GetAltConfig calls,
// which must agree for a request to match.
const EFI_GUID kStoreGuid = {0x5E7E5E7E, 0x0001, 0x0002, {3, 4, 5, 6, 7, 8, 9, 10}};

// Each test gets its own Core with the HII protocols installed on it, and reaches them through
// LocateProtocol as a driver would.
class HiiTest : public ::testing::Test {
 protected:
  // These are EXPECT and not ASSERT because a fatal gtest assertion returns from the function,
  // which a constructor does not allow.
  HiiTest() : Core_(Clock_, Rec_), Hii_(Core_) {
    EFI_BOOT_SERVICES* bs = Core_.BootServices();
    EXPECT_EQ(bs->LocateProtocol(GuidPtr(gEfiHiiDatabaseProtocolGuid), nullptr, (void**)&Db), EFI_SUCCESS);
    EXPECT_EQ(bs->LocateProtocol(GuidPtr(gEfiHiiStringProtocolGuid), nullptr, (void**)&Str), EFI_SUCCESS);
    EXPECT_EQ(bs->LocateProtocol(GuidPtr(gEfiHiiFontProtocolGuid), nullptr, (void**)&Font), EFI_SUCCESS);
    EXPECT_EQ(bs->LocateProtocol(GuidPtr(gEfiHiiImageProtocolGuid), nullptr, (void**)&Img), EFI_SUCCESS);
    EXPECT_EQ(bs->LocateProtocol(GuidPtr(gEfiHiiConfigRoutingProtocolGuid), nullptr, (void**)&Cfg), EFI_SUCCESS);
  }
  // Returns null if publishing failed. The failure is recorded, but the test goes on.
  EFI_HII_HANDLE Publish(const Bytes& list, EFI_HANDLE driver = nullptr) {
    EFI_HII_HANDLE h = nullptr;
    EXPECT_EQ(Db->NewPackageList(Db, (const EFI_HII_PACKAGE_LIST_HEADER*)list.data(), driver, &h), EFI_SUCCESS);
    return h;
  }
  // For images the protocol allocated, not for those on a test's stack. The bitmap goes first
  // because its pointer lives in out.
  void FreeImage(EFI_IMAGE_OUTPUT* out) {
    if (!out) return;
    Core_.BootServices()->FreePool(out->Image.Bitmap);
    Core_.BootServices()->FreePool(out);
  }

  // Declaration order matters: Core_ is built from Clock_ and Rec_, and Hii_ from Core_.
  // Destruction runs the other way, so Hii_ goes while its Core is still alive.
  Clock Clock_{ClockMode::Virtual};
  Recorder Rec_;
  Core Core_;
  Hii Hii_;
  EFI_HII_DATABASE_PROTOCOL* Db = nullptr;
  EFI_HII_STRING_PROTOCOL* Str = nullptr;
  EFI_HII_FONT_PROTOCOL* Font = nullptr;
  EFI_HII_IMAGE_PROTOCOL* Img = nullptr;
  EFI_HII_CONFIG_ROUTING_PROTOCOL* Cfg = nullptr;
};

TEST_F(HiiTest, FiveProtocolsOnOneHandleAndGone) {
  EFI_BOOT_SERVICES* bs = Core_.BootServices();
  for (const EFI_GUID* g : {&gEfiHiiDatabaseProtocolGuid, &gEfiHiiStringProtocolGuid, &gEfiHiiFontProtocolGuid,
                            &gEfiHiiImageProtocolGuid, &gEfiHiiConfigRoutingProtocolGuid}) {
    void* iface = nullptr;
    // Asking this one handle for each GUID shows that the protocols share it, which LocateProtocol
    // alone would not.
    EXPECT_EQ(bs->HandleProtocol(Hii_.Handle(), GuidPtr(*g), &iface), EFI_SUCCESS);
  }
  {
    Hii second(Core_);  // a second instance cannot be told apart by GUID, but its handle differs
    EXPECT_NE(second.Handle(), Hii_.Handle());
  }
  // A foreign This is refused.
  EFI_HII_DATABASE_PROTOCOL fake = *Db;
  // fake holds the same function pointers as *Db and differs only in its address, so the refusal
  // rests on the This pointer and not on the table's contents.
  EFI_HII_HANDLE h;
  Bytes list = PackageListBytes(TestGuid(1), {});
  EXPECT_EQ(fake.NewPackageList(&fake, (const EFI_HII_PACKAGE_LIST_HEADER*)list.data(), nullptr, &h),
            EFI_INVALID_PARAMETER);
}

TEST_F(HiiTest, DatabaseRoundTripAndRecordsThroughTheProtocol) {
  // One forms package and two string packages, so the list has mixed types and more than one
  // language to keep in order.
  Bytes list = PackageListBytes(TestGuid(1), {Package(EFI_HII_PACKAGE_FORMS, {0x0E, 0x02}),
                                              StringPackageBytes("en-US", Ucs2Block(u"Main")),
                                              StringPackageBytes("de-DE", Ucs2Block(u"Haupt"))});
  // Not a real handle: the test only checks that the same value comes back.
  EFI_HANDLE driver = (EFI_HANDLE)0x1234;
  EFI_HII_HANDLE h = Publish(list, driver);
  // A zero size with a null buffer asks for the length, and the second call then passes a buffer
  // of exactly that length.
  UINTN size = 0;
  ASSERT_EQ(Db->ExportPackageLists(Db, h, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  Bytes out(size);
  ASSERT_EQ(Db->ExportPackageLists(Db, h, &size, (EFI_HII_PACKAGE_LIST_HEADER*)out.data()), EFI_SUCCESS);
  // The export must match byte for byte, headers and package order included.
  EXPECT_EQ(out, list);
  EFI_HANDLE got = nullptr;
  ASSERT_EQ(Db->GetPackageListHandle(Db, h, &got), EFI_SUCCESS);
  EXPECT_EQ(got, driver);
  auto added = Rec_.LinesOf("hii_package_list_added");
  ASSERT_EQ(added.size(), 1u);
  // Type 2 is the forms package and each 4 a string package, in list order. The languages follow
  // the order of the string packages.
  EXPECT_NE(added[0].find("\"types\":[2,4,4],\"languages\":[\"en-US\",\"de-DE\"]"), std::string::npos) << added[0];
  ASSERT_EQ(Db->RemovePackageList(Db, h), EFI_SUCCESS);
  EXPECT_EQ(Rec_.LinesOf("hii_package_list_removed").size(), 1u);
  // The handle is stale after the first removal, and using it again must be an error and not a
  // second removal.
  EXPECT_EQ(Db->RemovePackageList(Db, h), EFI_NOT_FOUND);
}

// What a notification function saw when it exported its list from inside.
EFI_HII_DATABASE_PROTOCOL* gNotifyDb = nullptr;
// One entry per notification, such as "1:listed". It is global because a notification function
// gets no context argument.
std::vector<std::string> gNotified;

// Calls back into the database during a notification, so it also checks that such a nested call
// works.
EFI_STATUS EFIAPI ExportingNotify(UINT8 type, const EFI_GUID*, const EFI_HII_PACKAGE_HEADER*, EFI_HII_HANDLE h,
                                  EFI_HII_DATABASE_NOTIFY_TYPE kind) {
  UINTN size = 0;
  // A size query is enough to test for presence: EFI_BUFFER_TOO_SMALL means the list was found,
  // and other results are noted as absent.
  EFI_STATUS s = gNotifyDb->ExportPackageLists(gNotifyDb, h, &size, nullptr);
  gNotified.push_back(std::to_string(kind) + (s == EFI_BUFFER_TOO_SMALL ? ":listed" : ":absent"));
  return EFI_SUCCESS;
}

TEST_F(HiiTest, NotificationsSeeTheListFromInside) {
  // Must be set before the registration, since ExportingNotify dereferences it.
  gNotifyDb = Db;
  gNotified.clear();
  EFI_HANDLE n = nullptr;
  ASSERT_EQ(Db->RegisterPackageNotify(Db, EFI_HII_PACKAGE_STRINGS, nullptr, ExportingNotify,
                                      EFI_HII_DATABASE_NOTIFY_NEW_PACK | EFI_HII_DATABASE_NOTIFY_REMOVE_PACK, &n),
            EFI_SUCCESS);
  EFI_HII_HANDLE h = Publish(PackageListBytes(TestGuid(5), {StringPackageBytes("en-US", Ucs2Block(u"x"))}));
  ASSERT_EQ(Db->RemovePackageList(Db, h), EFI_SUCCESS);
  // Kind 1 is the new package and 2 the removal. The list is visible in both, so the removal is
  // announced while the list can still be read.
  EXPECT_EQ(gNotified, (std::vector<std::string>{"1:listed", "2:listed"}));
  UINTN size = 0;
  // Once RemovePackageList has returned, the same query finds nothing.
  EXPECT_EQ(Db->ExportPackageLists(Db, h, &size, nullptr), EFI_NOT_FOUND);
  // Unregister before gNotifyDb is cleared, so a later notification cannot go through a null
  // pointer.
  ASSERT_EQ(Db->UnregisterPackageNotify(Db, n), EFI_SUCCESS);
  gNotifyDb = nullptr;
}

TEST_F(HiiTest, StringsThroughTheProtocolWithPoolFontInfo) {
  // The font block takes no string id: "plain" is 1 and "fonted", which refers to font 0, is 2.
  EFI_HII_HANDLE h = Publish(PackageListBytes(
      TestGuid(1), {StringPackageBytes("en-US", Cat({FontBlock(0, 19, 0, u"sysdefault"), Ucs2Block(u"plain"),
                                                     Ucs2FontBlock(0, u"fonted")}))}));
  CHAR16 buf[16];
  UINTN size = sizeof buf;
  // Starts as a non-null junk pointer, so the checks below show that GetString really wrote it.
  EFI_FONT_INFO* info = (EFI_FONT_INFO*)1;
  ASSERT_EQ(Str->GetString(Str, "en-US", h, 2, buf, &size, &info), EFI_SUCCESS);
  EXPECT_EQ(std::u16string(buf), u"fonted");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->FontSize, 19);
  EXPECT_EQ(std::u16string(info->FontName), u"sysdefault");
  Core_.BootServices()->FreePool(info);
  // GetString uses size for input and output, so it is set back to the full buffer before each
  // reuse.
  size = sizeof buf;
  ASSERT_EQ(Str->GetString(Str, "en-US", h, 1, buf, &size, &info), EFI_SUCCESS);
  // info still held the freed pointer from the call before, so null here shows that a string
  // without a font clears it.
  EXPECT_EQ(info, nullptr);
  EFI_STRING_ID id = 0;
  ASSERT_EQ(Str->NewString(Str, h, &id, "en-US", nullptr, (EFI_STRING)u"added", nullptr), EFI_SUCCESS);
  // Ids 1 and 2 are taken, so the new string gets the next one.
  EXPECT_EQ(id, 3);
  char langs[16];
  size = sizeof langs;
  ASSERT_EQ(Str->GetLanguages(Str, h, langs, &size), EFI_SUCCESS);
  EXPECT_STREQ(langs, "en-US");
  // The id exists but the list has no French, and that is reported as a language error and not as
  // a missing string.
  EXPECT_EQ(Str->GetString(Str, "fr-FR", h, 1, buf, &size, nullptr), EFI_INVALID_LANGUAGE);
}

// ---- Configuration routing to a driver found by its device path ----

struct StoreDriver {
  // Being first makes its address the address of the StoreDriver, which the casts from This in
  // StoreExtract and StoreRoute depend on.
  EFI_HII_CONFIG_ACCESS_PROTOCOL Access;  // first
  uint8_t Store[6] = {1, 2, 3, 4, 5, 6};
  // Its bytes are installed as the device path and also go into Header(), so both always describe
  // the same path.
  std::vector<uint8_t> Path;
  std::u16string Name = u"Setup";
  // Count the calls that reach the driver, including those it then fails.
  int Extracts = 0, Routes = 0;
  // Built anew on each call from the current Path, so Path must be set first.
  std::u16string Header() const { return hii::BuildConfigHeader(kStoreGuid, Name, Path); }
};

EFI_STATUS EFIAPI StoreExtract(const EFI_HII_CONFIG_ACCESS_PROTOCOL* This, const EFI_STRING Request,
                               EFI_STRING* Progress, EFI_STRING* Results) {
  StoreDriver* d = (StoreDriver*)This;
  ++d->Extracts;
  // A null Request stands for the whole store, so the driver writes the request for all six bytes
  // itself.
  std::u16string req = Request ? std::u16string(Request) : d->Header() + u"&OFFSET=0&WIDTH=6";
  std::u16string config;
  size_t progress = 0;
  EFI_STATUS s = hii::BlockToConfig(req, d->Store, sizeof d->Store, &config, &progress);
  // Set before the error check, so a failed request also reports where it stopped. With a null
  // Request there is no caller's string to point into.
  if (Request) *Progress = Request + progress;
  if (EFI_ERROR(s)) return s;
  CHAR16* out = nullptr;
  // The caller frees the result, so it has to come from the pool. The size counts the terminator,
  // at two bytes a character.
  CurrentCore().BootServices()->AllocatePool(EfiBootServicesData, (config.size() + 1) * 2, (void**)&out);
  std::memcpy(out, config.c_str(), (config.size() + 1) * 2);
  *Results = out;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI StoreRoute(const EFI_HII_CONFIG_ACCESS_PROTOCOL* This, const EFI_STRING Configuration,
                             EFI_STRING* Progress) {
  StoreDriver* d = (StoreDriver*)This;
  ++d->Routes;
  // size goes in as the length of the store. What ConfigToBlock writes back to it is not used
  // here.
  size_t size = sizeof d->Store, progress = 0;
  EFI_STATUS s = hii::ConfigToBlock(Configuration, d->Store, &size, &progress);
  *Progress = Configuration + progress;
  return s;
}

// Builds a vendor node, optionally a controller node, and an end node. Different tags give paths
// that match no other tag's path.
std::vector<uint8_t> StorePath(uint8_t tag, bool withController = false) {
  // The node is 20 bytes long: a 4-byte header and the 16-byte GUID. The length is stored low byte
  // first.
  std::vector<uint8_t> p = {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 20, 0};
  const uint8_t* g = (const uint8_t*)&kStoreGuid;
  p.insert(p.end(), g, g + 16);
  // Byte 4 is the first byte of the GUID. It is 0x7E, so tag 1 makes it 0x7F and tag 2 makes it
  // 0x7C.
  p[4] ^= tag;
  // Eight bytes: the header and the controller number 1. It comes before the end node, so the path
  // with tag 1 and no controller is a true prefix of this one.
  if (withController) p.insert(p.end(), {HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP, 8, 0, 1, 0, 0, 0});
  p.insert(p.end(), {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0});
  return p;
}

// Adds a driver with a device path and a config access protocol on one handle, which is what
// routing by path needs to find it.
class HiiConfigTest : public HiiTest {
 protected:
  void SetUp() override {
    Driver.Access = {StoreExtract, StoreRoute, nullptr};
    // Path must not change after the install below, because the protocol database is given the
    // address of its bytes.
    Driver.Path = StorePath(1);
    // DriverHandle is null at this point, so the call creates a new handle and stores it there.
    ASSERT_EQ(Core_.BootServices()->InstallMultipleProtocolInterfaces(
                  &DriverHandle, GuidPtr(gEfiDevicePathProtocolGuid), Driver.Path.data(),
                  GuidPtr(gEfiHiiConfigAccessProtocolGuid), &Driver.Access, nullptr),
              EFI_SUCCESS);
  }
  // The interfaces point into Driver, so they are removed before that member is destroyed. The
  // pointers must be the ones that were installed.
  void TearDown() override {
    Core_.BootServices()->UninstallMultipleProtocolInterfaces(DriverHandle, GuidPtr(gEfiDevicePathProtocolGuid),
                                                              Driver.Path.data(),
                                                              GuidPtr(gEfiHiiConfigAccessProtocolGuid),
                                                              &Driver.Access, nullptr);
  }
  // Copies a returned pool string and frees it, so s must not be used afterwards.
  std::u16string Take(EFI_STRING s) {
    std::u16string out(s);
    Core_.BootServices()->FreePool(s);
    return out;
  }
  StoreDriver Driver;
  EFI_HANDLE DriverHandle = nullptr;
};

TEST_F(HiiConfigTest, ExtractAndRouteReachTheDriverByPath) {
  std::u16string request = Driver.Header() + u"&OFFSET=1&WIDTH=2";
  EFI_STRING progress = nullptr, results = nullptr;
  ASSERT_EQ(Cfg->ExtractConfig(Cfg, (EFI_STRING)request.c_str(), &progress, &results), EFI_SUCCESS);
  // On success progress points at the terminator of the request, not at its last character.
  EXPECT_EQ(progress, request.c_str() + request.size());
  // The store holds 2 and 3 at offsets 1 and 2. A value is written as one number with the highest
  // byte first, which gives 0302.
  EXPECT_EQ(Take(results), Driver.Header() + u"&OFFSET=1&WIDTH=2&VALUE=0302");
  EXPECT_EQ(Driver.Extracts, 1);

  std::u16string config = Driver.Header() + u"&OFFSET=4&WIDTH=2&VALUE=a0b0";
  ASSERT_EQ(Cfg->RouteConfig(Cfg, (EFI_STRING)config.c_str(), &progress), EFI_SUCCESS);
  // The same order in reverse: the last two digits, b0, go to the lowest offset, 4, and a0 goes to
  // 5.
  EXPECT_EQ(Driver.Store[4], 0xB0);
  EXPECT_EQ(Driver.Store[5], 0xA0);
  EXPECT_EQ(progress, config.c_str() + config.size());

  ASSERT_EQ(Cfg->ExportConfig(Cfg, &results), EFI_SUCCESS);
  // The store is now 1, 2, 3, 4, 0xB0, 0xA0, and reads backwards in the value. The routed bytes
  // are part of the export.
  EXPECT_EQ(Take(results), Driver.Header() + u"&OFFSET=0&WIDTH=6&VALUE=a0b004030201");
}

TEST_F(HiiConfigTest, UnownedPathsAreNotFoundWithProgressAtGuid) {
  EFI_STRING progress = nullptr, results = nullptr;
  // Another path, and a path the driver's is only a prefix of.
  for (const std::vector<uint8_t>& path : {StorePath(2), StorePath(1, true)}) {
    // The first element belongs to the driver and the second does not, so the failure comes in the
    // middle of the string.
    std::u16string request = Driver.Header() + u"&OFFSET=0&WIDTH=1&" +
                             hii::BuildConfigHeader(kStoreGuid, u"Setup", path) + u"&OFFSET=0&WIDTH=1";
    // Cleared on each pass, so the null check below cannot be affected by an earlier value.
    results = nullptr;
    EXPECT_EQ(Cfg->ExtractConfig(Cfg, (EFI_STRING)request.c_str(), &progress, &results), EFI_NOT_FOUND);
    // 18 is the length of "&OFFSET=0&WIDTH=1&": 9 + 8 + 1. Progress skips the separator and lands
    // on the second element's GUID.
    EXPECT_EQ(progress, request.c_str() + Driver.Header().size() + 18);
    EXPECT_EQ(std::u16string(progress, 5), u"GUID=");
    // The first element could be extracted, but a failed call hands out no partial result.
    EXPECT_EQ(results, nullptr);
    std::u16string config = Driver.Header() + u"&OFFSET=0&WIDTH=1&VALUE=77&" +
                            hii::BuildConfigHeader(kStoreGuid, u"Setup", path) + u"&OFFSET=0&WIDTH=1&VALUE=88";
    EXPECT_EQ(Cfg->RouteConfig(Cfg, (EFI_STRING)config.c_str(), &progress), EFI_NOT_FOUND);
    // The value adds the 9 characters of "&VALUE=77", so the distance is 18 + 9 = 27.
    EXPECT_EQ(progress, config.c_str() + Driver.Header().size() + 27);
    EXPECT_EQ(Driver.Store[0], 0x77) << "what came before the failure was routed";
  }
  EXPECT_EQ(Cfg->ExtractConfig(Cfg, nullptr, &progress, &results), EFI_INVALID_PARAMETER);
  std::u16string junk = u"GUID=zz";
  // A malformed header is a bad parameter and not a missing driver, and progress stays at the
  // start of the string.
  EXPECT_EQ(Cfg->ExtractConfig(Cfg, (EFI_STRING)junk.c_str(), &progress, &results), EFI_INVALID_PARAMETER);
  EXPECT_EQ(progress, junk.c_str());
}

TEST_F(HiiConfigTest, BlockConversionsThroughTheProtocol) {
  // Read as a little-endian number these bytes are 0x12345678, the digits expected in VALUE below.
  const uint8_t block[4] = {0x78, 0x56, 0x34, 0x12};
  std::u16string request = Driver.Header() + u"&OFFSET=0&WIDTH=4";
  EFI_STRING config = nullptr, progress = nullptr;
  ASSERT_EQ(Cfg->BlockToConfig(Cfg, (EFI_STRING)request.c_str(), block, 4, &config, &progress), EFI_SUCCESS);
  std::u16string resp = Take(config);
  EXPECT_EQ(resp, request + u"&VALUE=12345678");
  uint8_t back[8] = {};
  // Two bytes cannot hold the four that are written. The failed call raises size to the needed
  // length, not to an index.
  UINTN size = 2;
  ASSERT_EQ(Cfg->ConfigToBlock(Cfg, (EFI_STRING)resp.c_str(), back, &size, &progress), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 4u);
  // The call before left the needed length in size, so it is set to the buffer's real length
  // again.
  size = sizeof back;
  ASSERT_EQ(Cfg->ConfigToBlock(Cfg, (EFI_STRING)resp.c_str(), back, &size, &progress), EFI_SUCCESS);
  EXPECT_EQ(size, 3u) << "the largest index written";
  EXPECT_EQ(std::memcmp(back, block, 4), 0);
  // The first element fits the 4-byte block, while offset 9 lies beyond it.
  std::u16string bad = Driver.Header() + u"&OFFSET=0&WIDTH=4&OFFSET=9&WIDTH=1";
  EXPECT_EQ(Cfg->BlockToConfig(Cfg, (EFI_STRING)bad.c_str(), block, 4, &config, &progress), EFI_DEVICE_ERROR);
  EXPECT_EQ(Cfg->BlockToConfig(Cfg, nullptr, block, 4, &config, &progress), EFI_INVALID_PARAMETER);
  // With no request there is no string to point into, so progress becomes null.
  EXPECT_EQ(progress, nullptr);
  EXPECT_EQ(Cfg->BlockToConfig(Cfg, (EFI_STRING)request.c_str(), nullptr, 4, &config, &progress),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(progress, request.c_str()) << "the first character of the request";

  // A plain response followed by an alternative with id 1, whose value ff differs from the plain
  // one, so the result shows which was picked.
  std::u16string alt = resp + u"&" + Driver.Header() + u"&ALTCFG=0001&OFFSET=0&WIDTH=1&VALUE=ff";
  UINT16 one = 1;
  EFI_STRING altResp = nullptr;
  ASSERT_EQ(Cfg->GetAltConfig(Cfg, (EFI_STRING)alt.c_str(), &kStoreGuid, (EFI_STRING)u"Setup",
                              (const EFI_DEVICE_PATH_PROTOCOL*)Driver.Path.data(), &one, &altResp),
            EFI_SUCCESS);
  // The result is an ordinary response: the ALTCFG part is left out of the header.
  EXPECT_EQ(Take(altResp), Driver.Header() + u"&OFFSET=0&WIDTH=1&VALUE=ff");
  UINT16 two = 2;
  // No element carries the id 2. The null name and path do not make the call a bad parameter.
  EXPECT_EQ(Cfg->GetAltConfig(Cfg, (EFI_STRING)alt.c_str(), &kStoreGuid, nullptr, nullptr, &two, &altResp),
            EFI_NOT_FOUND);
}

// ---- The system font ----

bool Lit(const EFI_IMAGE_OUTPUT* out, int x, int y) { return out->Image.Bitmap[y * out->Width + x].Red == 0xFF; }

// Unifont's pixel (x, y) of c, y in glyph rows 0..15.
bool UnifontPixel(char16_t c, int x, int y) {
  UnifontGlyph g;
  // A character without a glyph counts as all dark.
  if (!GetUnifontGlyph(c, &g)) return false;
  // A wide glyph has two bytes a row and a narrow one has one. Shifting the narrow byte up by 8
  // puts the leftmost pixel at bit 15 in both, so 15 - x picks the pixel.
  unsigned bits = g.Width == 16 ? (g.Rows[2 * y] << 8) | g.Rows[2 * y + 1] : g.Rows[y] << 8;
  return (bits >> (15 - x)) & 1;
}

// Compares one cell at (x0, y0) with Unifont. Mismatches are summed, so a wrong glyph gives one
// failure and not one for each pixel.
void ExpectGlyphAt(const EFI_IMAGE_OUTPUT* out, char16_t c, int x0, int y0, int width = 8) {
  int mismatches = 0;
  for (int y = 0; y < 19; ++y)
    for (int x = 0; x < width; ++x) {
      // The glyph's 16 rows sit in cell rows 1 to 16, while rows 0, 17 and 18 must be dark. The
      // range test comes first and keeps y - 1 within 0 to 15.
      bool want = y >= 1 && y < 17 && UnifontPixel(c, x, y - 1);
      mismatches += Lit(out, x0 + x, y0 + y) != want;
    }
  EXPECT_EQ(mismatches, 0) << "glyph " << (int)c << " at " << x0 << "," << y0;
}

TEST_F(HiiTest, GetGlyphIsUnifontInA19RowCell) {
  EFI_IMAGE_OUTPUT* out = nullptr;
  UINTN baseline = 0;
  ASSERT_EQ(Font->GetGlyph(Font, u'A', nullptr, &out, &baseline), EFI_SUCCESS);
  EXPECT_EQ(out->Width, 8);
  EXPECT_EQ(out->Height, 19);
  EXPECT_EQ(baseline, 15u);
  ExpectGlyphAt(out, u'A', 0, 0);
  FreeImage(out);
  // FreeImage does not clear the caller's pointer, and GetGlyph refuses one that is not null, so
  // it is reset before each call.
  out = nullptr;
  ASSERT_EQ(Font->GetGlyph(Font, 0x4E2D, nullptr, &out, nullptr), EFI_SUCCESS);  // a wide CJK glyph
  EXPECT_EQ(out->Width, 16);
  ExpectGlyphAt(out, 0x4E2D, 0, 0, 16);
  FreeImage(out);
  out = nullptr;
  // A warning, not an error: an image is still returned, and it shows the replacement character
  // U+FFFD.
  EXPECT_EQ(Font->GetGlyph(Font, 0xFFFF, nullptr, &out, nullptr), EFI_WARN_UNKNOWN_GLYPH);
  ASSERT_NE(out, nullptr);
  ExpectGlyphAt(out, 0xFFFD, 0, 0, out->Width);
  FreeImage(out);
  EFI_IMAGE_OUTPUT dummy = {};
  EFI_IMAGE_OUTPUT* given = &dummy;
  // GetGlyph makes its own image, so it refuses one that is supplied, unlike StringToImage.
  EXPECT_EQ(Font->GetGlyph(Font, u'A', nullptr, &given, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Font->GetGlyph(Font, u'A', nullptr, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(HiiTest, StringToImageNewBitmapRowsAndColumns) {
  EFI_IMAGE_OUTPUT* out = nullptr;
  EFI_HII_ROW_INFO* rows = nullptr;
  UINTN rowCount = 0;
  // One entry for each character of the string, the line break included.
  UINTN columns[6];
  ASSERT_EQ(Font->StringToImage(Font, 0, (EFI_STRING)u"Hi\nabc", nullptr, &out, 2, 1, &rows, &rowCount, columns),
            EFI_SUCCESS);
  // BltX is 2 and the longest row, "abc", takes 3 * 8 pixels.
  EXPECT_EQ(out->Width, 2 + 24);
  // BltY is 1, followed by two rows of 19 pixels.
  EXPECT_EQ(out->Height, 1 + 38);
  ExpectGlyphAt(out, u'H', 2, 1);
  ExpectGlyphAt(out, u'i', 10, 1);
  // The third glyph of the second row: x is 2 + 2 * 8 and y is 1 + 19.
  ExpectGlyphAt(out, u'c', 18, 20);
  ASSERT_EQ(rowCount, 2u);
  // EndIndex is the last character of the row, not one past it. The break at index 2 belongs to
  // neither row, so the second starts at 3.
  EXPECT_EQ(rows[0].StartIndex, 0u);
  EXPECT_EQ(rows[0].EndIndex, 1u);
  EXPECT_EQ(rows[0].LineWidth, 16u);
  EXPECT_EQ(rows[1].StartIndex, 3u);
  EXPECT_EQ(rows[1].EndIndex, 5u);
  EXPECT_EQ(rows[1].LineHeight, 19u);
  EXPECT_EQ(rows[1].BaselineOffset, 15u);
  // Columns are positions in the bitmap, so they include BltX.
  EXPECT_EQ(columns[0], 2u);
  EXPECT_EQ(columns[1], 10u);
  EXPECT_EQ(columns[2], (UINTN)-1) << "the line break is not drawn";
  EXPECT_EQ(columns[5], 18u);
  Core_.BootServices()->FreePool(rows);
  FreeImage(out);
}

TEST_F(HiiTest, StringToImageWrapAndClipTable) {
  // One call onto a given bitmap of W x H pixels, with the status, row count and columns it must
  // produce.
  struct Row {
    EFI_HII_OUT_FLAGS Flags;
    const char16_t* Text;
    UINT16 W, H;
    EFI_STATUS Status;
    UINTN Rows;
    // The x position of each character, or (UINTN)-1 for one that is not drawn. With line breaks
    // ignored, "a\nb" gives 0, 8, 8: the break gets a position but takes no width.
    std::vector<UINTN> Columns;
  } table[] = {
      // 5 glyphs a row fit in 44 pixels; "aa bb cc" wraps after the last
      // space that keeps the row inside: "aa " / "bb cc".
      {EFI_HII_OUT_FLAG_WRAP, u"aa bb cc", 44, 57, EFI_SUCCESS, 2, {0, 8, 16, 0, 8, 16, 24, 32}},
      {EFI_HII_OUT_FLAG_WRAP, u"aa bb cc", 44, 38, EFI_SUCCESS, 2, {0, 8, 16, 0, 8, 16, 24, 32}},
      // A word longer than the row breaks before the glyph that does not fit.
      {EFI_HII_OUT_FLAG_WRAP, u"abcdefgh", 44, 38, EFI_SUCCESS, 2, {0, 8, 16, 24, 32, 0, 8, 16}},
      // Only one row fits: the rest is not drawn.
      {EFI_HII_OUT_FLAG_WRAP, u"aa bb cc", 44, 19, EFI_SUCCESS, 1,
       {0, 8, 16, (UINTN)-1, (UINTN)-1, (UINTN)-1, (UINTN)-1, (UINTN)-1}},
      // No wrap, no clip: only whole glyphs; the sixth does not fit.
      {0, u"abcdefg", 44, 19, EFI_SUCCESS, 1, {0, 8, 16, 24, 32, (UINTN)-1, (UINTN)-1}},
      // Clip: the sixth is drawn cut.
      {EFI_HII_OUT_FLAG_CLIP, u"abcdefg", 44, 19, EFI_SUCCESS, 1, {0, 8, 16, 24, 32, 40, (UINTN)-1}},
      {EFI_HII_OUT_FLAG_CLIP | EFI_HII_OUT_FLAG_CLIP_CLEAN_X, u"abcdefg", 44, 19, EFI_SUCCESS, 1,
       {0, 8, 16, 24, 32, (UINTN)-1, (UINTN)-1}},
      // A second row 10 pixels tall: cut with CLIP, dropped with CLEAN_Y or without CLIP.
      {EFI_HII_OUT_FLAG_CLIP, u"a\nb", 44, 29, EFI_SUCCESS, 2, {0, (UINTN)-1, 0}},
      {EFI_HII_OUT_FLAG_CLIP | EFI_HII_OUT_FLAG_CLIP_CLEAN_Y, u"a\nb", 44, 29, EFI_SUCCESS, 1,
       {0, (UINTN)-1, (UINTN)-1}},
      {0, u"a\nb", 44, 29, EFI_SUCCESS, 1, {0, (UINTN)-1, (UINTN)-1}},
      {EFI_HII_IGNORE_LINE_BREAK, u"a\nb", 44, 19, EFI_SUCCESS, 1, {0, 8, 8}},
      // Bad flag combinations.
      {EFI_HII_OUT_FLAG_CLIP_CLEAN_X, u"a", 44, 19, EFI_INVALID_PARAMETER, 0, {}},
      {EFI_HII_OUT_FLAG_WRAP | EFI_HII_OUT_FLAG_CLIP | EFI_HII_OUT_FLAG_CLIP_CLEAN_X, u"a", 44, 19,
       EFI_INVALID_PARAMETER, 0, {}},
  };
  for (const Row& r : table) {
    std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> px((size_t)r.W * r.H);
    EFI_IMAGE_OUTPUT image = {r.W, r.H, {px.data()}};
    // A given image fixes the size of the output, which is what makes wrapping and clipping apply.
    EFI_IMAGE_OUTPUT* out = &image;
    // 99 and the 12345 below are values no case expects, so an output that was never written shows
    // up as a mismatch.
    UINTN rowCount = 99;
    std::vector<UINTN> columns(std::char_traits<char16_t>::length(r.Text), 12345);
    EFI_STATUS s = Font->StringToImage(Font, r.Flags, (EFI_STRING)r.Text, nullptr, &out, 0, 0, nullptr, &rowCount,
                                       columns.data());
    std::string what = std::string(r.Text, r.Text + columns.size()) + " flags " + std::to_string(r.Flags);
    EXPECT_EQ(s, r.Status) << what;
    // The failing rows of the table fix only the status, so their outputs are not compared.
    if (s != EFI_SUCCESS) continue;
    // A given image is drawn into and not replaced by a new one.
    EXPECT_EQ(out, &image);
    EXPECT_EQ(rowCount, r.Rows) << what;
    EXPECT_EQ(columns, r.Columns) << what;
  }
}

TEST_F(HiiTest, StringToImageColoursAndTransparency) {
  // Each pixel starts as a colour that neither the foreground nor the background uses, so
  // untouched pixels can be recognised.
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> px(16 * 19, EFI_GRAPHICS_OUTPUT_BLT_PIXEL{1, 2, 3, 0});
  EFI_IMAGE_OUTPUT image = {16, 19, {px.data()}};
  EFI_IMAGE_OUTPUT* out = &image;
  // The font name is stored at the end of the structure, so it gets a larger buffer, aligned for
  // the cast and zeroed.
  alignas(8) uint8_t raw[64] = {};
  EFI_FONT_DISPLAY_INFO* info = (EFI_FONT_DISPLAY_INFO*)raw;
  info->ForegroundColor = {0xFF, 0x00, 0x00, 0};  // blue
  // Green, so a background painted by mistake would fail the untouched count.
  info->BackgroundColor = {0x00, 0xFF, 0x00, 0};
  // Drawn at x = 8 in a bitmap 16 wide, so the left half must stay as it was.
  ASSERT_EQ(Font->StringToImage(Font, EFI_HII_OUT_FLAG_TRANSPARENT, (EFI_STRING)u"A", info, &out, 8, 0, nullptr,
                                nullptr, nullptr),
            EFI_SUCCESS);
  int fg = 0, untouched = 0;
  for (int y = 0; y < 19; ++y)
    for (int x = 8; x < 16; ++x) {
      const auto& p = px[y * 16 + x];
      bool on = y >= 1 && y < 17 && UnifontPixel(u'A', x - 8, y - 1);
      fg += on && p.Blue == 0xFF && p.Green == 0;
      untouched += !on && p.Blue == 1 && p.Green == 2;
    }
  // Counts the lit pixels from the glyph itself, to have a figure that does not come from the
  // drawn image.
  int lit = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) lit += UnifontPixel(u'A', x, y);
  EXPECT_EQ(fg, lit);
  EXPECT_EQ(untouched, 8 * 19 - lit) << "transparent: the background stays";
  EXPECT_EQ(px[0].Blue, 1) << "left of BltX untouched";
  out = nullptr;
  EXPECT_EQ(Font->StringToImage(Font, EFI_HII_OUT_FLAG_TRANSPARENT, (EFI_STRING)u"A", info, &out, 0, 0, nullptr,
                                nullptr, nullptr),
            EFI_INVALID_PARAMETER)
      << "transparent onto a new bitmap";
}

// A screen of 32x24 pixels behind a GOP.
struct FakeScreen {
  // FakeBlt casts This back to FakeScreen, which works only while this member is first.
  EFI_GRAPHICS_OUTPUT_PROTOCOL Gop;  // first
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> Fb = std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL>(32 * 24, {9, 9, 9, 0});
};

EFI_STATUS EFIAPI FakeBlt(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* buf,
                          EFI_GRAPHICS_OUTPUT_BLT_OPERATION op, UINTN sx, UINTN sy, UINTN dx, UINTN dy, UINTN w, UINTN h,
                          UINTN delta) {
  FakeScreen* s = (FakeScreen*)This;
  // Delta is in bytes and a pixel has 4. Zero means that the rows of the buffer are exactly w
  // pixels long.
  UINTN stride = delta ? delta / 4 : w;
  if (op == EfiBltVideoToBltBuffer) {
    // Going past the edge is refused and not clipped, so a caller that fails to clip gets an error
    // status.
    if (sx + w > 32 || sy + h > 24) return EFI_INVALID_PARAMETER;
    for (UINTN y = 0; y < h; ++y)
      for (UINTN x = 0; x < w; ++x) buf[(dy + y) * stride + dx + x] = s->Fb[(sy + y) * 32 + sx + x];
    return EFI_SUCCESS;
  }
  if (op == EfiBltBufferToVideo) {
    if (dx + w > 32 || dy + h > 24) return EFI_INVALID_PARAMETER;
    for (UINTN y = 0; y < h; ++y)
      for (UINTN x = 0; x < w; ++x) s->Fb[(dy + y) * 32 + dx + x] = buf[(sy + y) * stride + sx + x];
    return EFI_SUCCESS;
  }
  // The fill and screen-to-screen operations are not modelled, and code that starts to use them
  // will see this status.
  return EFI_UNSUPPORTED;
}

TEST_F(HiiTest, StringToImageDirectToScreen) {
  FakeScreen screen;
  // Only Blt is provided, so the code under test must not call the mode functions or read the
  // mode.
  screen.Gop = {nullptr, nullptr, FakeBlt, nullptr};
  // The size here is what text is clipped to, and must match the screen behind the Gop.
  EFI_IMAGE_OUTPUT target = {32, 24, {nullptr}};
  target.Image.Screen = &screen.Gop;
  EFI_IMAGE_OUTPUT* out = &target;
  ASSERT_EQ(Font->StringToImage(Font, EFI_HII_DIRECT_TO_SCREEN | EFI_HII_OUT_FLAG_CLIP, (EFI_STRING)u"AB", nullptr,
                                &out, 20, 2, nullptr, nullptr, nullptr),
            EFI_SUCCESS);
  // 'A' at x 20..27, 'B' cut at 28..31; rows 2..20.
  int mismatches = 0;
  // Covers the 12 columns that fit, 32 - 20: all of 'A' and the left half of 'B'.
  for (int y = 0; y < 19; ++y)
    for (int x = 0; x < 12; ++x) {
      char16_t c = x < 8 ? u'A' : u'B';
      bool want = y >= 1 && y < 17 && UnifontPixel(c, x % 8, y - 1);
      mismatches += (screen.Fb[(2 + y) * 32 + 20 + x].Red == 0xFF) != want;
    }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(screen.Fb[0].Red, 9) << "outside the text untouched";
  // The far corner, at column 31 of row 23, lies below the text, which ends at row 20.
  EXPECT_EQ(screen.Fb[23 * 32 + 31].Red, 9);
}

TEST_F(HiiTest, StringIdToImageAndFontInfo) {
  // Both packages give their string the id 1, so the language alone decides which is drawn. The
  // widths, 16 and 24 pixels, tell them apart.
  EFI_HII_HANDLE h = Publish(PackageListBytes(TestGuid(3), {StringPackageBytes("en-US", Ucs2Block(u"Hi")),
                                                            StringPackageBytes("fr-FR", Ucs2Block(u"Oui"))}));
  EFI_IMAGE_OUTPUT* out = nullptr;
  ASSERT_EQ(Font->StringIdToImage(Font, 0, h, 1, "fr-FR", nullptr, &out, 0, 0, nullptr, nullptr, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(out->Width, 24);
  ExpectGlyphAt(out, u'O', 0, 0);
  FreeImage(out);
  out = nullptr;
  ASSERT_EQ(Font->StringIdToImage(Font, 0, h, 1, nullptr, nullptr, &out, 0, 0, nullptr, nullptr, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(out->Width, 16) << "no language: the list's first";
  FreeImage(out);
  out = nullptr;
  // The id exists in neither language. The failed call must leave out null.
  EXPECT_EQ(Font->StringIdToImage(Font, 0, h, 7, "en-US", nullptr, &out, 0, 0, nullptr, nullptr, nullptr),
            EFI_NOT_FOUND);
  EXPECT_EQ(out, nullptr);

  // A null handle starts the search, and each call moves it on to the font it found.
  EFI_FONT_HANDLE fh = nullptr;
  EFI_FONT_DISPLAY_INFO* info = nullptr;
  ASSERT_EQ(Font->GetFontInfo(Font, &fh, nullptr, &info, nullptr), EFI_SUCCESS);
  EXPECT_NE(fh, nullptr);
  EXPECT_EQ(info->FontInfo.FontSize, 19);
  EXPECT_EQ(std::u16string(info->FontInfo.FontName), u"sysdefault");
  // Searching on from the only font finds nothing, and the handle goes back to null.
  EXPECT_EQ(Font->GetFontInfo(Font, &fh, nullptr, nullptr, nullptr), EFI_NOT_FOUND) << "only one font";
  EXPECT_EQ(fh, nullptr);
  info->FontInfo.FontName[0] = u'X';  // "Xysdefault": another font
  EXPECT_EQ(Font->GetFontInfo(Font, &fh, info, nullptr, nullptr), EFI_NOT_FOUND);
  // The name still reads "Xysdefault", but this mask accepts any font, so the name no longer
  // matters.
  info->FontInfoMask = EFI_FONT_INFO_ANY_FONT;
  EXPECT_EQ(Font->GetFontInfo(Font, &fh, info, nullptr, nullptr), EFI_SUCCESS);
  fh = nullptr;
  // U+FFFF has no glyph, so no font can show the whole string and the search fails.
  EXPECT_EQ(Font->GetFontInfo(Font, &fh, nullptr, nullptr, (EFI_STRING)u"ok\uFFFF"), EFI_NOT_FOUND);
  Core_.BootServices()->FreePool(info);
}

// ---- Images ----

TEST_F(HiiTest, ImagesNewGetSetDraw) {
  // The list starts without an image package, so the first NewImage has to make one.
  EFI_HII_HANDLE h = Publish(PackageListBytes(TestGuid(4), {}));
  // Two of the six pixels are black, the colour that transparent drawing skips.
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL px[6] = {{1, 2, 3, 0}, {0, 0, 0, 0}, {4, 5, 6, 0},
                                         {7, 8, 9, 0}, {10, 11, 12, 0}, {0, 0, 0, 0}};
  EFI_IMAGE_INPUT in = {0, 3, 2, px};
  EFI_IMAGE_ID id = 0;
  ASSERT_EQ(Img->NewImage(Img, h, &id, &in), EFI_SUCCESS);
  // Ids start at 1, and id 0 is refused as a bad parameter further down.
  EXPECT_EQ(id, 1);
  EFI_IMAGE_INPUT got = {};
  ASSERT_EQ(Img->GetImage(Img, h, id, &got), EFI_SUCCESS);
  EXPECT_EQ(got.Width, 3);
  EXPECT_EQ(got.Height, 2);
  EXPECT_EQ(std::memcmp(got.Bitmap, px, sizeof px), 0);
  Core_.BootServices()->FreePool(got.Bitmap);

  // Opaque draw into a given bitmap, clipped at its edge.
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> dst(4 * 3, EFI_GRAPHICS_OUTPUT_BLT_PIXEL{0xEE, 0xEE, 0xEE, 0});
  EFI_IMAGE_OUTPUT canvas = {4, 3, {dst.data()}};
  EFI_IMAGE_OUTPUT* out = &canvas;
  // A 3 x 2 image at (2, 2) of a 4 x 3 canvas leaves room for two columns and one row, so only the
  // first two pixels of its top row land.
  ASSERT_EQ(Img->DrawImageId(Img, EFI_HII_DRAW_FLAG_CLIP, h, id, &out, 2, 2), EFI_SUCCESS);
  EXPECT_EQ(dst[2 * 4 + 2].Blue, 1);
  EXPECT_EQ(dst[2 * 4 + 3].Blue, 0) << "the black pixel drawn: opaque";
  EXPECT_EQ(dst[1 * 4 + 2].Blue, 0xEE);
  // Transparent: black leaves the destination.
  ASSERT_EQ(Img->DrawImage(Img, EFI_HII_DRAW_FLAG_FORCE_TRANS, &in, &out, 0, 0), EFI_SUCCESS);
  EXPECT_EQ(dst[0].Blue, 1);
  EXPECT_EQ(dst[1].Blue, 0xEE);
  // x = 4 is just past the last column. Nothing could be drawn, and that is an error and not an
  // empty success.
  EXPECT_EQ(Img->DrawImage(Img, 0, &in, &out, 4, 0), EFI_INVALID_PARAMETER);

  EFI_GRAPHICS_OUTPUT_BLT_PIXEL red = {0, 0, 0xFF, 0};
  EFI_IMAGE_INPUT one = {0, 1, 1, &red};
  // The replacement may differ in size: the 3 x 2 image becomes 1 x 1 under the same id.
  ASSERT_EQ(Img->SetImage(Img, h, id, &one), EFI_SUCCESS);
  out = nullptr;
  ASSERT_EQ(Img->DrawImageId(Img, 0, h, id, &out, 1, 0), EFI_SUCCESS);
  // BltX 1 plus one pixel of image. The red pixel is therefore at index 1, after the margin.
  EXPECT_EQ(out->Width, 2);
  EXPECT_EQ(out->Height, 1);
  EXPECT_EQ(out->Image.Bitmap[1].Red, 0xFF);
  FreeImage(out);
  // Only id 1 was made. SetImage replaces an existing image and does not create one.
  EXPECT_EQ(Img->SetImage(Img, h, 2, &one), EFI_NOT_FOUND);
  EXPECT_EQ(Img->GetImage(Img, h, 0, &got), EFI_INVALID_PARAMETER);
  // An unknown list is reported as not found, unlike id 0, which is a bad parameter.
  EXPECT_EQ(Img->GetImage(Img, (EFI_HII_HANDLE)0x42, 1, &got), EFI_NOT_FOUND);
  EXPECT_EQ(Img->NewImage(Img, h, nullptr, &one), EFI_INVALID_PARAMETER);

  // The image package NewImage made exports and publishes again.
  UINTN size = 0;
  ASSERT_EQ(Db->ExportPackageLists(Db, h, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  Bytes exported(size);
  ASSERT_EQ(Db->ExportPackageLists(Db, h, &size, (EFI_HII_PACKAGE_LIST_HEADER*)exported.data()), EFI_SUCCESS);
  ASSERT_EQ(Db->RemovePackageList(Db, h), EFI_SUCCESS);
  h = Publish(exported);
  // The id survives the round trip, and the image is the red pixel from SetImage, so the export
  // carries the replacement and not the first image.
  ASSERT_EQ(Img->GetImage(Img, h, 1, &got), EFI_SUCCESS);
  EXPECT_EQ(got.Width, 1);
  EXPECT_EQ(got.Bitmap[0].Red, 0xFF);
  Core_.BootServices()->FreePool(got.Bitmap);
}

}  // namespace
}  // namespace emu
