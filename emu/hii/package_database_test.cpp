// Tests of the HII database: validation, export round trips, updates,
// listing, notifications and keyboard layouts.
#include "emu/hii/package_database.h"

#include <gtest/gtest.h>

#include "emu/core/recorder.h"
#include "emu/hii/hii_test_util.h"

namespace emu::hii {
namespace {

using namespace test;

// Builds a list with four packages in a fixed order: forms, two string packages, then a GUID
// package. The tests below depend on that order and on the GUID 0x40. Only the list's own GUID
// varies with n, so lists made with different n can be published side by side.
Bytes SampleList(uint8_t n) {
  Bytes forms = Package(EFI_HII_PACKAGE_FORMS, {0x0E, 0x02, 0x29, 0x02});  // two 2-byte records
  Bytes en = StringPackageBytes("en-US", Cat({Ucs2Block(u"English"), Ucs2Block(u"Hello"), Skip1(2), Duplicate(2)}), 1);
  Bytes fr = StringPackageBytes("fr-FR;fr-CA", Cat({Ucs2Block(u"Francais"), Ucs2Block(u"Bonjour")}), 1);
  Bytes guid = GuidPackage(TestGuid(0x40), {1, 2, 3});
  return PackageListBytes(TestGuid(n), {forms, en, fr, guid});
}

// Asks twice, as a protocol caller would: a zero size with a null buffer yields the size needed,
// then a buffer of exactly that size is filled. The first expectation needs something to export,
// so this helper does not suit an empty database. A null h exports every list.
Bytes Export(PackageDatabase& db, EFI_HII_HANDLE h) {
  UINTN size = 0;
  EXPECT_EQ(db.ExportPackageLists(h, &size, nullptr), EFI_BUFFER_TOO_SMALL);
  Bytes out(size);
  EXPECT_EQ(db.ExportPackageLists(h, &size, (EFI_HII_PACKAGE_LIST_HEADER*)out.data()), EFI_SUCCESS);
  EXPECT_EQ(size, out.size());
  return out;
}

TEST(PackageDatabase, ExportIsByteIdenticalToWhatWasPublished) {
  Recorder rec;
  PackageDatabase db(&rec);
  Bytes a = SampleList(1), b = SampleList(2);
  EFI_HII_HANDLE ha = nullptr, hb = nullptr;
  ASSERT_EQ(db.NewPackageList(a.data(), a.size(), nullptr, &ha), EFI_SUCCESS);
  ASSERT_EQ(db.NewPackageList(b.data(), b.size(), nullptr, &hb), EFI_SUCCESS);
  EXPECT_NE(ha, hb);
  // SampleList holds skip and duplicate blocks as well as plain strings, so a string package
  // rebuilt from its decoded strings alone could differ here.
  EXPECT_EQ(Export(db, ha), a);
  EXPECT_EQ(Export(db, hb), b);
  // With a null handle the lists follow each other in the order they were published, each with its
  // own header and END package.
  EXPECT_EQ(Export(db, nullptr), Cat({a, b}));
  // The record names the package types and the string languages.
  auto added = rec.LinesOf("hii_package_list_added");
  ASSERT_EQ(added.size(), 2u);
  // One type number per package in list order: forms 2, strings 4 twice, GUID 1. The second string
  // package was built with "fr-FR;fr-CA", yet the record shows only its first language.
  EXPECT_NE(added[0].find("\"types\":[2,4,4,1]"), std::string::npos) << added[0];
  EXPECT_NE(added[0].find("\"languages\":[\"en-US\",\"fr-FR\"]"), std::string::npos) << added[0];
  EXPECT_NE(added[1].find("\"handle\":2"), std::string::npos) << added[1];
}

TEST(PackageDatabase, ExportSizeChecks) {
  PackageDatabase db;
  Bytes a = SampleList(1);
  EFI_HII_HANDLE h = nullptr;
  ASSERT_EQ(db.NewPackageList(a.data(), a.size(), nullptr, &h), EFI_SUCCESS);
  // One byte short is the closest size that must still be refused. The 0xEE fill shows whether any
  // byte was copied before the size check.
  UINTN size = a.size() - 1;
  Bytes out(a.size(), 0xEE);
  EXPECT_EQ(db.ExportPackageLists(h, &size, (EFI_HII_PACKAGE_LIST_HEADER*)out.data()), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, a.size());
  EXPECT_EQ(out, Bytes(a.size(), 0xEE)) << "nothing written when too small";
  EXPECT_EQ(db.ExportPackageLists(h, nullptr, nullptr), EFI_INVALID_PARAMETER);
  size = 4;
  EXPECT_EQ(db.ExportPackageLists(h, &size, nullptr), EFI_INVALID_PARAMETER);
  // The size is still 4 here, too small for any list, so this also pins the order of checks: an
  // unknown handle is reported before the buffer size is considered.
  EXPECT_EQ(db.ExportPackageLists((EFI_HII_HANDLE)0x1234, &size, (EFI_HII_PACKAGE_LIST_HEADER*)out.data()),
            EFI_NOT_FOUND);
}

TEST(PackageDatabase, RefusesMalformedListsWithoutKeepingAnything) {
  // Each case below breaks one rule of an otherwise well-formed list, so a refusal points to the
  // check for that rule.
  Bytes good = SampleList(1);
  struct Case {
    const char* what;
    Bytes list;
    size_t available;
  };
  Bytes noEnd = PackageListBytes(TestGuid(1), {Package(EFI_HII_PACKAGE_FORMS, {0x0E, 0x02})}, false);
  Bytes overrun = good;
  // The list header takes 20 bytes, a 16-byte GUID and a 4-byte length, so offset 20 is the low
  // byte of the first package's 24-bit length. The package then claims 240 bytes instead of its
  // real 8.
  overrun[20] = 0xF0;  // forms package length far past the list
  overrun[21] = 0x00;
  Bytes shortPkg = PackageListBytes(TestGuid(1), {Bytes{2, 0, 0, EFI_HII_PACKAGE_FORMS}});
  Bytes afterEnd = Cat({good, Package(EFI_HII_PACKAGE_FORMS, {0x0E, 0x02})});
  // The list length at offset 16 must grow to cover the extra package. Otherwise the parser would
  // stop at the old length and accept the list, since bytes past the declared length are not read.
  Patch32(afterEnd, 16, (uint32_t)afterEnd.size());
  // The second byte of an IFR record carries its length. A length of 0 would never move the walk
  // forward, so it has to be refused rather than skipped.
  Bytes badIfr = PackageListBytes(TestGuid(1), {Package(EFI_HII_PACKAGE_FORMS, {0x0E, 0x00})});
  Bytes badString = PackageListBytes(TestGuid(1), {StringPackageBytes("en-US", {0x77})});
  Bytes stringNoEnd = StringPackageBytes("en-US", Ucs2Block(u"x"));
  // Dropping the last byte removes the END block. The header is then patched to the shorter
  // length, so the refusal comes from the string blocks and not from a package length that
  // disagrees with its bytes.
  stringNoEnd.pop_back();
  PatchPackageHeader(stringNoEnd, 0, (uint32_t)stringNoEnd.size(), EFI_HII_PACKAGE_STRINGS);
  Bytes listStringNoEnd = PackageListBytes(TestGuid(1), {stringNoEnd});
  Bytes unterminated = StringPackageBytes("en-US", Bytes{EFI_HII_SIBT_STRING_UCS2, 'a', 0, 'b'});
  Bytes listUnterminated = PackageListBytes(TestGuid(1), {unterminated});
  // Two skips are needed because one 16-bit skip count cannot pass the id range by itself by much:
  // 0xFFFF ids are skipped first, then one more.
  Bytes hugeSkip = PackageListBytes(TestGuid(1), {StringPackageBytes("en-US", Cat({Skip2(0xFFFF), Skip1(1)}))});
  // Three body bytes make a package of 7 bytes, while a GUID package needs at least 20: the 4-byte
  // header and the 16-byte GUID.
  Bytes guidShort = PackageListBytes(TestGuid(1), {Package(EFI_HII_PACKAGE_TYPE_GUID, {1, 2, 3})});
  // One 6-byte device path node fills the body, with no end node after it.
  Bytes badPath = PackageListBytes(TestGuid(1), {Package(EFI_HII_PACKAGE_DEVICE_PATH, {1, 1, 6, 0, 0, 0})});
  // The header claims 3 narrow glyphs and no wide ones, which takes 8 + 3 * 22 = 74 bytes, but the
  // package has only 10.
  Bytes simpleFont = PackageListBytes(TestGuid(1), {Package(EFI_HII_PACKAGE_SIMPLE_FONTS, {3, 0, 0, 0, 1, 2})});
  std::vector<Case> cases = {
      {"no END package", noEnd, noEnd.size()},
      {"package past the list", overrun, overrun.size()},
      {"package shorter than its header", shortPkg, shortPkg.size()},
      {"bytes after END", afterEnd, afterEnd.size()},
      {"IFR record of length 0", badIfr, badIfr.size()},
      {"unknown SIBT block", badString, badString.size()},
      {"string blocks without END", listStringNoEnd, listStringNoEnd.size()},
      {"unterminated UCS-2 string", listUnterminated, listUnterminated.size()},
      {"ids past 0xFFFF", hugeSkip, hugeSkip.size()},
      {"GUID package without its GUID", guidShort, guidShort.size()},
      {"device path without END", badPath, badPath.size()},
      {"simple font glyphs past the package", simpleFont, simpleFont.size()},
      {"list longer than the buffer", good, good.size() - 1},
      {"list header cut", good, 10},
  };
  PackageDatabase db;
  for (const Case& c : cases) {
    // A made-up handle value shows that a refused call leaves the caller's handle as it was.
    EFI_HII_HANDLE h = (EFI_HII_HANDLE)0x77;
    EXPECT_EQ(db.NewPackageList(c.list.data(), c.available, nullptr, &h), EFI_INVALID_PARAMETER) << c.what;
    EXPECT_EQ(h, (EFI_HII_HANDLE)0x77) << c.what;
  }
  UINTN size = 0;
  // Exporting every list from an empty database succeeds with size 0, even with a null buffer. A
  // list kept from any refused case would make this BUFFER_TOO_SMALL instead.
  EXPECT_EQ(db.ExportPackageLists(nullptr, &size, nullptr), EFI_SUCCESS);
  EXPECT_EQ(size, 0u);
}

TEST(PackageDatabase, RefusesASecondListWithTheSameGuid) {
  PackageDatabase db;
  Bytes a = SampleList(1);
  EFI_HII_HANDLE h1 = nullptr, h2 = nullptr;
  ASSERT_EQ(db.NewPackageList(a.data(), a.size(), nullptr, &h1), EFI_SUCCESS);
  // The GUID clash only counts while the first list is published. After its removal the same bytes
  // are accepted again, under a new handle, and the old handle stays unknown.
  EXPECT_EQ(db.NewPackageList(a.data(), a.size(), nullptr, &h2), EFI_INVALID_PARAMETER);
  ASSERT_EQ(db.RemovePackageList(h1), EFI_SUCCESS);
  EXPECT_EQ(db.NewPackageList(a.data(), a.size(), nullptr, &h2), EFI_SUCCESS);
  EXPECT_NE(h1, h2) << "handles are not reused";
  EXPECT_EQ(db.RemovePackageList(h1), EFI_NOT_FOUND);
}

TEST(PackageDatabase, ListPackageListsByTypeAndGuid) {
  PackageDatabase db;
  Bytes a = SampleList(1);
  Bytes b = PackageListBytes(TestGuid(2), {Package(EFI_HII_PACKAGE_FORMS, {0x0E, 0x02})});
  EFI_HII_HANDLE ha, hb;
  ASSERT_EQ(db.NewPackageList(a.data(), a.size(), nullptr, &ha), EFI_SUCCESS);
  ASSERT_EQ(db.NewPackageList(b.data(), b.size(), nullptr, &hb), EFI_SUCCESS);
  // Asks for the length first, then fetches. Any first status other than BUFFER_TOO_SMALL is
  // returned as it is, with out left untouched, so NOT_FOUND cases must check the status and not
  // the vector. Lengths are in bytes, hence the division.
  auto list = [&](UINT8 type, const EFI_GUID* g, std::vector<EFI_HII_HANDLE>* out) {
    UINTN len = 0;
    EFI_STATUS s = db.ListPackageLists(type, g, &len, nullptr);
    if (s != EFI_BUFFER_TOO_SMALL) return s;
    out->resize(len / sizeof(EFI_HII_HANDLE));
    return db.ListPackageLists(type, g, &len, out->data());
  };
  std::vector<EFI_HII_HANDLE> got;
  ASSERT_EQ(list(EFI_HII_PACKAGE_TYPE_ALL, nullptr, &got), EFI_SUCCESS);
  EXPECT_EQ(got, (std::vector<EFI_HII_HANDLE>{ha, hb}));
  ASSERT_EQ(list(EFI_HII_PACKAGE_FORMS, nullptr, &got), EFI_SUCCESS);
  EXPECT_EQ(got, (std::vector<EFI_HII_HANDLE>{ha, hb}));
  ASSERT_EQ(list(EFI_HII_PACKAGE_STRINGS, nullptr, &got), EFI_SUCCESS);
  EXPECT_EQ(got, (std::vector<EFI_HII_HANDLE>{ha}));
  // 0x40 is the GUID of the package inside SampleList, not of the list itself; a search by GUID
  // looks at the packages. No package has 0x41.
  EFI_GUID g = TestGuid(0x40), other = TestGuid(0x41);
  ASSERT_EQ(list(EFI_HII_PACKAGE_TYPE_GUID, &g, &got), EFI_SUCCESS);
  EXPECT_EQ(got, (std::vector<EFI_HII_HANDLE>{ha}));
  EXPECT_EQ(list(EFI_HII_PACKAGE_TYPE_GUID, &other, &got), EFI_NOT_FOUND);
  EXPECT_EQ(list(EFI_HII_PACKAGE_IMAGES, nullptr, &got), EFI_NOT_FOUND);
  UINTN len = 0;
  EXPECT_EQ(db.ListPackageLists(EFI_HII_PACKAGE_TYPE_GUID, nullptr, &len, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(db.ListPackageLists(EFI_HII_PACKAGE_FORMS, &g, &len, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(db.ListPackageLists(EFI_HII_PACKAGE_FORMS, nullptr, nullptr, nullptr), EFI_INVALID_PARAMETER);
  // A non-zero length promises a buffer, so the null pointer is an argument error here, where a
  // zero length would be a size query.
  len = sizeof(EFI_HII_HANDLE);
  EXPECT_EQ(db.ListPackageLists(EFI_HII_PACKAGE_FORMS, nullptr, &len, nullptr), EFI_INVALID_PARAMETER);
  EFI_HII_HANDLE one = nullptr;
  // Both lists hold forms but there is room for one handle. Nothing is stored, not even the handle
  // that would fit, and the length comes back as that of two handles.
  EXPECT_EQ(db.ListPackageLists(EFI_HII_PACKAGE_FORMS, nullptr, &len, &one), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 2 * sizeof(EFI_HII_HANDLE));
  EXPECT_EQ(one, nullptr);
}

// Replacement works by package type, except that GUID packages are matched by their own GUID as
// well. Sending strings and a 0x41 package therefore removes both string packages but leaves the
// 0x40 package alone.
TEST(PackageDatabase, UpdateReplacesPackagesOfTheIncomingTypes) {
  PackageDatabase db;
  Bytes a = SampleList(1);
  EFI_HII_HANDLE h;
  ASSERT_EQ(db.NewPackageList(a.data(), a.size(), nullptr, &h), EFI_SUCCESS);
  Bytes newStrings = StringPackageBytes("de-DE", Ucs2Block(u"Hallo"));
  Bytes otherGuid = GuidPackage(TestGuid(0x41), {9});
  Bytes update = PackageListBytes(TestGuid(9), {newStrings, otherGuid});
  ASSERT_EQ(db.UpdatePackageList(h, (const EFI_HII_PACKAGE_LIST_HEADER*)update.data()), EFI_SUCCESS);
  // Both old string packages go; the GUID package of another GUID stays;
  // the forms package stays; new packages come last, before END.
  Bytes forms = Package(EFI_HII_PACKAGE_FORMS, {0x0E, 0x02, 0x29, 0x02});
  // The list keeps its own GUID 1: the GUID 9 in the update's header is not taken over. Kept
  // packages stay in their old order ahead of the new ones.
  Bytes expected = PackageListBytes(TestGuid(1), {forms, GuidPackage(TestGuid(0x40), {1, 2, 3}), newStrings, otherGuid});
  EXPECT_EQ(Export(db, h), expected);
  Bytes bad = update;
  // Cuts off the 4-byte END package and corrects the list length, so the update is malformed only
  // for want of END. Its string package is still valid, so removing old packages before the whole
  // update is checked would show in the next export.
  bad.resize(bad.size() - 4);
  Patch32(bad, 16, (uint32_t)bad.size());
  EXPECT_EQ(db.UpdatePackageList(h, (const EFI_HII_PACKAGE_LIST_HEADER*)bad.data()), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Export(db, h), expected) << "a refused update changes nothing";
  EXPECT_EQ(db.UpdatePackageList((EFI_HII_HANDLE)0x99, (const EFI_HII_PACKAGE_LIST_HEADER*)update.data()),
            EFI_NOT_FOUND);
  EXPECT_EQ(db.UpdatePackageList(h, nullptr), EFI_INVALID_PARAMETER);
}

// Notification log shared with the EFIAPI callbacks below.
struct NotifyLog {
  // Not owned: points to the test's local database, which must outlive the callbacks.
  PackageDatabase* Db = nullptr;
  // One text line per callback, in the order the database made the calls.
  std::vector<std::string> Events;
};
// The notification function takes no context argument, so the log is reached through this global.
// A test must set it before the first event that calls a callback, and clears it before its local
// log goes away.
NotifyLog* gLog = nullptr;

// Looks into the database from inside the callback, so it tells whether a package of this type is
// in the list at the moment of the event. It tests only the type: with two string packages it
// stays true while either remains.
bool Visible(EFI_HII_HANDLE h, UINT8 type) {
  PackageListRecord* r = gLog->Db->Find(h);
  if (!r) return false;
  for (const HiiPackage& p : r->List.Packages)
    if (p.Type() == type) return true;
  return false;
}

// Writes an event as kind, type and visibility, for example "new:4:visible". A GUID package adds
// the last byte of its GUID in decimal, so TestGuid(0x40) ends in "guid64". A package pointer
// whose header has another type marks the line, which makes the comparison in the test fail.
EFI_STATUS EFIAPI LogNotify(UINT8 type, const EFI_GUID* guid, const EFI_HII_PACKAGE_HEADER* pkg, EFI_HII_HANDLE h,
                            EFI_HII_DATABASE_NOTIFY_TYPE kind) {
  const char* k = kind == EFI_HII_DATABASE_NOTIFY_NEW_PACK      ? "new"
                  : kind == EFI_HII_DATABASE_NOTIFY_ADD_PACK    ? "add"
                  : kind == EFI_HII_DATABASE_NOTIFY_REMOVE_PACK ? "remove"
                                                                : "export";
  std::string e = std::string(k) + ":" + std::to_string(type) + ":" + (Visible(h, type) ? "visible" : "gone");
  if (guid) e += ":guid" + std::to_string(guid->Data4[7]);
  if (pkg->Type != type) e += ":WRONG-PACKAGE";
  gLog->Events.push_back(e);
  return EFI_SUCCESS;
}

TEST(PackageDatabase, NotificationsFollowInsertionAndPrecedeRemoval) {
  PackageDatabase db;
  NotifyLog log;
  log.Db = &db;
  gLog = &log;
  EFI_HANDLE nStrings, nGuid, nForms;
  EFI_GUID g = TestGuid(0x40);
  auto all = EFI_HII_DATABASE_NOTIFY_NEW_PACK | EFI_HII_DATABASE_NOTIFY_ADD_PACK | EFI_HII_DATABASE_NOTIFY_REMOVE_PACK;
  ASSERT_EQ(db.RegisterPackageNotify(EFI_HII_PACKAGE_STRINGS, nullptr, LogNotify, all, &nStrings), EFI_SUCCESS);
  ASSERT_EQ(db.RegisterPackageNotify(EFI_HII_PACKAGE_TYPE_GUID, &g, LogNotify, all, &nGuid), EFI_SUCCESS);
  // This listener asks for removals only, which is why no "new:2" appears when the list is
  // published.
  ASSERT_EQ(db.RegisterPackageNotify(EFI_HII_PACKAGE_FORMS, nullptr, LogNotify, EFI_HII_DATABASE_NOTIFY_REMOVE_PACK,
                                     &nForms),
            EFI_SUCCESS);
  Bytes a = SampleList(1);
  EFI_HII_HANDLE h;
  ASSERT_EQ(db.NewPackageList(a.data(), a.size(), nullptr, &h), EFI_SUCCESS);
  // Two string packages and one GUID package match the listeners, in list order. Every line says
  // visible because the list is already in the database when the callbacks run.
  EXPECT_EQ(log.Events, (std::vector<std::string>{"new:4:visible", "new:4:visible", "new:1:visible:guid64"}));
  log.Events.clear();

  Bytes update = PackageListBytes(TestGuid(9), {StringPackageBytes("de-DE", Ucs2Block(u"Hallo"))});
  ASSERT_EQ(db.UpdatePackageList(h, (const EFI_HII_PACKAGE_LIST_HEADER*)update.data()), EFI_SUCCESS);
  // Old string packages are reported while still there; the new one once added.
  EXPECT_EQ(log.Events, (std::vector<std::string>{"remove:4:visible", "remove:4:visible", "add:4:visible"}));
  log.Events.clear();

  ASSERT_EQ(db.UnregisterPackageNotify(nStrings), EFI_SUCCESS);
  // A handle works once: after the listener is gone the same handle is unknown.
  EXPECT_EQ(db.UnregisterPackageNotify(nStrings), EFI_NOT_FOUND);
  ASSERT_EQ(db.RemovePackageList(h), EFI_SUCCESS);
  // The list still holds a string package, but its listener was unregistered, so just the forms
  // and GUID packages are reported.
  EXPECT_EQ(log.Events, (std::vector<std::string>{"remove:2:visible", "remove:1:visible:guid64"}));
  EXPECT_EQ(db.Find(h), nullptr);
  gLog = nullptr;
}

// An export reports each package to the listeners of exports of its type
// alone, whether or not other listeners (of other events) come first.
TEST(PackageDatabase, ExportsNotifyOnlyTheirListeners) {
  struct Case {
    const char* Name;
    // Whether a string listener for exports is registered, after the two listeners of other
    // events.
    bool ExportListener;
    std::vector<std::string> Want;
  };
  const std::vector<Case> cases = {
      {"a listener of string exports after one of other events", true, {"export:4:visible", "export:4:visible"}},
      {"listeners of other events only", false, {}},
  };
  for (const Case& c : cases) {
    PackageDatabase db;
    NotifyLog log;
    log.Db = &db;
    gLog = &log;
    EFI_GUID g = TestGuid(0x40);
    auto others = EFI_HII_DATABASE_NOTIFY_NEW_PACK | EFI_HII_DATABASE_NOTIFY_ADD_PACK | EFI_HII_DATABASE_NOTIFY_REMOVE_PACK;
    EFI_HANDLE nOthers, nGuid, nExport;
    // Registered first on purpose: a listener that matches the type but not the event must be
    // passed over without ending the search for later ones.
    ASSERT_EQ(db.RegisterPackageNotify(EFI_HII_PACKAGE_STRINGS, nullptr, LogNotify, others, &nOthers), EFI_SUCCESS);
    ASSERT_EQ(db.RegisterPackageNotify(EFI_HII_PACKAGE_TYPE_GUID, &g, LogNotify, others, &nGuid), EFI_SUCCESS);
    if (c.ExportListener) {
      ASSERT_EQ(db.RegisterPackageNotify(EFI_HII_PACKAGE_STRINGS, nullptr, LogNotify, EFI_HII_DATABASE_NOTIFY_EXPORT_PACK,
                                         &nExport),
                EFI_SUCCESS);
    }
    Bytes a = SampleList(1);
    EFI_HII_HANDLE h;
    ASSERT_EQ(db.NewPackageList(a.data(), a.size(), nullptr, &h), EFI_SUCCESS);
    // Publishing has already logged its "new" events; they are dropped so that only the export is
    // compared.
    log.Events.clear();
    // The 64 spare bytes show that size is reduced to the bytes written and does not keep the
    // buffer's capacity.
    Bytes out(a.size() + 64);
    UINTN size = out.size();
    ASSERT_EQ(db.ExportPackageLists(h, &size, (EFI_HII_PACKAGE_LIST_HEADER*)out.data()), EFI_SUCCESS) << c.Name;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + size), a) << c.Name;
    EXPECT_EQ(log.Events, c.Want) << c.Name;
    gLog = nullptr;
  }
}

// The list that RemoveOnExport removes. It is null outside its test, where the callback then has
// nothing to match.
EFI_HII_HANDLE gRemovedOnExport = nullptr;

// Calls back into the database while an export is walking it, so the exporter cannot keep using a
// list pointer it held before the call.
EFI_STATUS EFIAPI RemoveOnExport(UINT8, const EFI_GUID*, const EFI_HII_PACKAGE_HEADER*, EFI_HII_HANDLE h,
                                 EFI_HII_DATABASE_NOTIFY_TYPE) {
  // When every list is exported this callback also runs for the second list, which must survive to
  // be copied.
  if (h != gRemovedOnExport) return EFI_SUCCESS;
  gLog->Events.push_back("removed");
  return gLog->Db->RemovePackageList(h);
}

// A listener of exports that removes the first list while it is being
// exported: the export copies only what is still published (nothing of
// that list, or the second list when every list is exported) and reads
// nothing of the removed one (AddressSanitizer).
TEST(PackageDatabase, AListRemovedByAnExportListenerIsNotCopied) {
  struct Case {
    const char* Name;
    bool All;  // export every list (null handle) instead of the first one
  };
  const std::vector<Case> cases = {{"the list asked for", false}, {"the first of every list", true}};
  Bytes a = SampleList(1), b = SampleList(2);
  for (const Case& c : cases) {
    PackageDatabase db;
    NotifyLog log;
    log.Db = &db;
    gLog = &log;
    EFI_HII_HANDLE ha, hb;
    ASSERT_EQ(db.NewPackageList(a.data(), a.size(), nullptr, &ha), EFI_SUCCESS);
    ASSERT_EQ(db.NewPackageList(b.data(), b.size(), nullptr, &hb), EFI_SUCCESS);
    gRemovedOnExport = ha;
    EFI_HANDLE n;
    // Forms come first in SampleList, so the list disappears while three of its packages have not
    // been reported yet. Each list has one forms package, so the removal is logged exactly once.
    ASSERT_EQ(db.RegisterPackageNotify(EFI_HII_PACKAGE_FORMS, nullptr, RemoveOnExport,
                                       EFI_HII_DATABASE_NOTIFY_EXPORT_PACK, &n),
              EFI_SUCCESS);
    // Room for both lists, so the outcome cannot depend on whether the size is checked before or
    // after the callbacks.
    Bytes out(a.size() + b.size(), 0xCC);
    UINTN size = out.size();
    EXPECT_EQ(db.ExportPackageLists(c.All ? nullptr : ha, &size, (EFI_HII_PACKAGE_LIST_HEADER*)out.data()),
              EFI_SUCCESS)
        << c.Name;
    EXPECT_EQ(db.Find(ha), nullptr) << c.Name;
    EXPECT_EQ(log.Events, std::vector<std::string>{"removed"}) << c.Name;
    // Removing the only list asked for gives success with size 0, not NOT_FOUND, because the
    // handle was known when the call began.
    Bytes want = c.All ? b : Bytes();
    ASSERT_EQ(size, want.size()) << c.Name;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + size), want) << c.Name;
    gLog = nullptr;
    gRemovedOnExport = nullptr;
  }
}

// Each call has one wrong argument and the rest valid, including a non-zero event mask of 1.
TEST(PackageDatabase, RegisterNotifyChecksArguments) {
  PackageDatabase db;
  EFI_HANDLE n;
  EFI_GUID g = TestGuid(1);
  EXPECT_EQ(db.RegisterPackageNotify(EFI_HII_PACKAGE_STRINGS, nullptr, nullptr, 1, &n), EFI_INVALID_PARAMETER);
  EXPECT_EQ(db.RegisterPackageNotify(EFI_HII_PACKAGE_STRINGS, nullptr, LogNotify, 1, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(db.RegisterPackageNotify(EFI_HII_PACKAGE_STRINGS, &g, LogNotify, 1, &n), EFI_INVALID_PARAMETER);
  EXPECT_EQ(db.RegisterPackageNotify(EFI_HII_PACKAGE_TYPE_GUID, nullptr, LogNotify, 1, &n), EFI_INVALID_PARAMETER);
  // A null handle is an argument error, unlike a handle that was once valid, which gives
  // NOT_FOUND.
  EXPECT_EQ(db.UnregisterPackageNotify(nullptr), EFI_INVALID_PARAMETER);
}

TEST(PackageDatabase, DriverHandleIsKept) {
  PackageDatabase db;
  Bytes a = SampleList(1), b = SampleList(2);
  EFI_HII_HANDLE ha, hb;
  EFI_HANDLE driver = (EFI_HANDLE)0xD00D;
  ASSERT_EQ(db.NewPackageList(a.data(), a.size(), driver, &ha), EFI_SUCCESS);
  ASSERT_EQ(db.NewPackageList(b.data(), b.size(), nullptr, &hb), EFI_SUCCESS);
  EFI_HANDLE got = (EFI_HANDLE)1;
  ASSERT_EQ(db.GetPackageListHandle(ha, &got), EFI_SUCCESS);
  EXPECT_EQ(got, driver);
  // got still holds the first list's driver, so reading null shows that the call stored a value
  // and did not just succeed.
  ASSERT_EQ(db.GetPackageListHandle(hb, &got), EFI_SUCCESS);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(db.GetPackageListHandle((EFI_HII_HANDLE)0x5, &got), EFI_NOT_FOUND);
  EXPECT_EQ(db.GetPackageListHandle(ha, nullptr), EFI_INVALID_PARAMETER);
}

// Builds a package with a 16-bit layout count followed by the layouts. Each layout is 39 bytes:
// length 2, GUID 16, string offset 4, descriptor count 1, and one 16-byte descriptor.
Bytes KeyboardPackage(const std::vector<EFI_GUID>& guids) {
  Bytes body;
  Put16(body, (uint16_t)guids.size());
  for (const EFI_GUID& g : guids) {
    Bytes layout;
    Put16(layout, 0);
    PutGuid(layout, g);
    Put32(layout, 0);
    layout.push_back(1);
    Bytes desc(16, 0);
    // Offset 4 follows the descriptor's 4-byte key and holds its plain, unshifted character.
    desc[4] = 'a';
    layout.insert(layout.end(), desc.begin(), desc.end());
    // The length can be filled in only once the layout is complete. Writing just the low byte is
    // enough for 39; a layout of 256 bytes or more would need the second byte too.
    layout[0] = (uint8_t)layout.size();
    body.insert(body.end(), layout.begin(), layout.end());
  }
  return Package(EFI_HII_PACKAGE_KEYBOARD_LAYOUT, body);
}

TEST(PackageDatabase, KeyboardLayouts) {
  PackageDatabase db;
  UINT16 len = 0;
  EXPECT_EQ(db.FindKeyboardLayouts(&len, nullptr), EFI_NOT_FOUND);
  // A null GUID asks for the current layout, and none has been chosen yet.
  EXPECT_EQ(db.GetKeyboardLayout(nullptr, &len, nullptr), EFI_NOT_FOUND);
  EFI_GUID k1 = TestGuid(0x61), k2 = TestGuid(0x62), k3 = TestGuid(0x63);
  EXPECT_EQ(db.SetKeyboardLayout(&k1), EFI_NOT_FOUND);
  Bytes l = PackageListBytes(TestGuid(1), {KeyboardPackage({k1, k2})});
  EFI_HII_HANDLE h;
  ASSERT_EQ(db.NewPackageList(l.data(), l.size(), nullptr, &h), EFI_SUCCESS);
  len = 0;
  ASSERT_EQ(db.FindKeyboardLayouts(&len, nullptr), EFI_BUFFER_TOO_SMALL);
  ASSERT_EQ(len, 2 * sizeof(EFI_GUID));
  EFI_GUID got[2];
  ASSERT_EQ(db.FindKeyboardLayouts(&len, got), EFI_SUCCESS);
  EXPECT_EQ(got[0], k1);
  EXPECT_EQ(got[1], k2);
  EXPECT_EQ(db.SetKeyboardLayout(&k3), EFI_NOT_FOUND);
  // Picks the second layout, so that a result which merely returned the first one found would fail
  // the GUID check below.
  ASSERT_EQ(db.SetKeyboardLayout(&k2), EFI_SUCCESS);
  uint8_t buf[64];
  len = 10;
  ASSERT_EQ(db.GetKeyboardLayout(nullptr, &len, (EFI_HII_KEYBOARD_LAYOUT*)buf), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 23 + 16);
  ASSERT_EQ(db.GetKeyboardLayout(nullptr, &len, (EFI_HII_KEYBOARD_LAYOUT*)buf), EFI_SUCCESS);
  // The GUID follows the layout's 2-byte length.
  EXPECT_EQ(RdGuid(buf + 2), k2);
  // A layout whose descriptors pass its length is refused.
  Bytes bad = KeyboardPackage({k3});
  // Skips the package header (4) and the layout count (2) to reach the descriptor count at offset
  // 22 of the layout. Five descriptors need 23 + 5 * 16 = 103 bytes, while the layout says 39.
  bad[4 + 2 + 22] = 5;  // five descriptors in room for one
  Bytes badList = PackageListBytes(TestGuid(2), {bad});
  EXPECT_EQ(db.NewPackageList(badList.data(), badList.size(), nullptr, &h), EFI_INVALID_PARAMETER);
}

}  // namespace
}  // namespace emu::hii

namespace emu::hii {
namespace {

using namespace test;

// Random damage to a valid list: refused or accepted, never a fault (the
// sanitizers watch), and an accepted list exports as it was given.
TEST(PackageDatabase, MutatedListsNeverFault) {
  Bytes good = PackageListBytes(
      TestGuid(7), {Package(EFI_HII_PACKAGE_FORMS, {0x0E, 0x02, 0x29, 0x02}),
                    StringPackageBytes("en-US", Cat({Ucs2Block(u"a"), Skip2(3), Duplicate(1), ScsuBlock("b"),
                                                     FontBlock(1, 19, 0, u"f"), Ucs2Strings({u"c", u"d"}, 1)})),
                    GuidPackage(TestGuid(8), {1, 2}), Package(EFI_HII_PACKAGE_DEVICE_PATH, {0x7F, 0xFF, 4, 0})});
  // A fixed seed gives the same damage on every run, so a failing round can be repeated.
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes m = good;
    int edits = 1 + (int)(next() % 4);
    // The shifts take higher bits of the generator, whose low bits repeat after short periods.
    for (int e = 0; e < edits; ++e) m[(next() >> 8) % m.size()] = (uint8_t)(next() >> 16);
    // A new database each round, so that no list is refused for sharing its GUID with one accepted
    // earlier.
    PackageDatabase db;
    EFI_HII_HANDLE h = nullptr;
    if (db.NewPackageList(m.data(), m.size(), nullptr, &h) != EFI_SUCCESS) continue;
    ++accepted;
    UINTN size = 0;
    ASSERT_EQ(db.ExportPackageLists(h, &size, nullptr), EFI_BUFFER_TOO_SMALL);
    Bytes out(size);
    ASSERT_EQ(db.ExportPackageLists(h, &size, (EFI_HII_PACKAGE_LIST_HEADER*)out.data()), EFI_SUCCESS);
    // Only a prefix is compared: damage to the length field can leave a list that ends before the
    // buffer does, and the bytes after it are not exported.
    EXPECT_EQ(Bytes(m.begin(), m.begin() + (long)out.size()), out);
  }
  // Both outcomes must occur, or the loop would be testing only one side of the parser.
  EXPECT_GT(accepted, 0);
  EXPECT_LT(accepted, 3000);
}

}  // namespace
}  // namespace emu::hii
