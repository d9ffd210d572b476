// The secure-boot summary: which signature-list contents are valid, and
// the "SecureVarPresent" byte of each key database (absent, present, equal
// to its default, its default followed by more, a known certificate).
#include "engine/post/secure_var_present.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "emu/devices/security_services.h"
#include "emu/testing/driver_test_platform.h"
#include "engine/core/platform_variable_guids.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr EFI_GUID kX509 = {0xA5C059A1, 0x94E4, 0x4AA7, {0x87, 0xB5, 0xAB, 0x15, 0x5C, 0x2B, 0xF0, 0x72}};
constexpr EFI_GUID kSha256 = {0xC1C41626, 0x504C, 0x4092, {0xAC, 0xA9, 0x41, 0xF9, 0x36, 0x93, 0x43, 0x28}};
// Not among the types the validator knows, so a list that is otherwise well formed fails on its
// type alone.
constexpr EFI_GUID kUnknownType = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
constexpr EFI_GUID kOwner = {0x9C3D5A71, 0x2B4E, 0x4F80, {0xA1, 0xD6, 0x7E, 0x25, 0xB0, 0xC4, 0x9F, 0x13}};
constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// Writes the low byte first, matching how the list fields are read: 0x20000 becomes 00 00 02 00.
void Put32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b->push_back((uint8_t)(v >> (8 * i)));
}
void PutGuid(Bytes* b, const EFI_GUID& g) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&g);
  b->insert(b->end(), p, p + 16);
}

// One list of Type whose signatures are the owner GUID and each data.
Bytes List(const EFI_GUID& Type, const std::vector<Bytes>& Signatures, uint32_t HeaderSize = 0) {
  // One 32-byte digest gives a 48-byte signature and a list of 28 + 48 = 76 bytes. HeaderSize goes
  // into its field only; no header bytes are added for it.
  Bytes body;
  for (const Bytes& s : Signatures) {
    PutGuid(&body, kOwner);
    body.insert(body.end(), s.begin(), s.end());
  }
  Bytes out;
  PutGuid(&out, Type);
  Put32(&out, (uint32_t)(28 + body.size()));
  Put32(&out, HeaderSize);
  // The field holds one size for the whole list, taken from the first signature, so all signatures
  // passed in should be of equal length.
  Put32(&out, Signatures.empty() ? 0 : (uint32_t)(16 + Signatures[0].size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes Digest(uint8_t fill) { return Bytes(32, fill); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(SignatureListsTest, OnlyWholeListsOfKnownTypesAreValid) {
  const Bytes one = List(kSha256, {Digest(1)});
  const Bytes three = List(kSha256, {Digest(1), Digest(2), Digest(3)});
  Bytes badSigSize = one;
  // Bytes 24 to 27 are the signature size field.
  badSigSize[24] = badSigSize[25] = badSigSize[26] = badSigSize[27] = 0;
  Bytes uneven = List(kX509, {Text("abcdefghij")});  // 26 bytes of signatures
  // Lowers the signature size from 26 to 20 while the 26 bytes of data stay, so the count has to
  // round 26 / 20 up to 2.
  uneven[24] = 20;
  Bytes shortList = one;
  // Changes the low byte of the list size from 76 to 44. That still fits the buffer, so only the
  // minimum can reject it.
  shortList[16] = 44;  // below 45
  Bytes overLong = one;
  overLong[16] = 0;
  overLong[17] = 0;
  overLong[18] = 2;
  overLong[19] = 0;  // 0x20000: at the bound, but longer than the buffer
  struct Case {
    const char* Name;
    Bytes Data;
    EFI_STATUS Status;
    UINTN Count;
  } cases[] = {
      {"one list", one, EFI_SUCCESS, 1},
      {"two lists", Cat({one, three}), EFI_SUCCESS, 4},
      {"an uneven last signature counts whole", uneven, EFI_SUCCESS, 2},
      {"unknown type", List(kUnknownType, {Digest(1)}), EFI_SECURITY_VIOLATION, 0},
      {"header size not 0", List(kSha256, {Digest(1)}, 4), EFI_SECURITY_VIOLATION, 0},
      {"signature size 0", badSigSize, EFI_SECURITY_VIOLATION, 0},
      {"list size below 45", shortList, EFI_SECURITY_VIOLATION, 0},
      {"list size past the buffer", overLong, EFI_SECURITY_VIOLATION, 0},
      {"bytes after the last whole list", Cat({one, Bytes(10, 0)}), EFI_SECURITY_VIOLATION, 0},
      {"a header cut short", Bytes(one.begin(), one.begin() + 20), EFI_SECURITY_VIOLATION, 0},
      {"empty", Bytes{}, EFI_SECURITY_VIOLATION, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    UINTN count = 99;
    // The empty case passes a null pointer with size 0, so it covers the missing buffer too.
    EXPECT_EQ(ValidateSignatureLists(c.Data.empty() ? nullptr : c.Data.data(), c.Data.size(), &count), c.Status);
    if (c.Status == EFI_SUCCESS) EXPECT_EQ(count, c.Count);
  }
  Bytes big(0x20001, 0);
  EXPECT_EQ(ValidateSignatureLists(big.data(), big.size(), nullptr), EFI_SECURITY_VIOLATION);
}

class SecureVarPresentTest : public ::testing::Test {
 protected:
  void Set(const std::u16string& Name, const EFI_GUID& Guid, const Bytes& Data, UINT32 Attributes = kNvBsRt) {
    ASSERT_EQ(P.SetVariable(Name, Guid, Attributes, Data), EFI_SUCCESS);
  }
  // Every read also checks that the summary was written for boot services only. An absent variable
  // comes back as an empty vector, which equals none of the expected values.
  Bytes Present() {
    Bytes value;
    UINT32 attributes = 0;
    if (!P.GetVariable(u"SecureVarPresent", gSecureBootSetupVariableGuid, &value, &attributes)) return {};
    EXPECT_EQ(attributes, (UINT32)EFI_VARIABLE_BOOTSERVICE_ACCESS);
    return value;
  }
  emu::DriverTestPlatform P;
  // Declared after P because it is built on P's core and board; members are constructed in this
  // order and destroyed in reverse.
  emu::SecurityServices Services{P.core(), P.board(), {}};
};

// Byte order: dbx, dbt, dbr, db, KEK, PK.
TEST_F(SecureVarPresentTest, EachDatabaseGetsItsByte) {
  const Bytes db = List(kSha256, {Digest(7)});
  Set(u"db", gImageSecurityDatabaseGuid, db);
  Set(u"dbDefault", gEfiGlobalVariableGuid, db);
  // The database is 152 bytes and its 76-byte default matches at offset 0, so this byte becomes 3.
  // The db above equals its default and becomes 2.
  Set(u"dbx", gImageSecurityDatabaseGuid, Cat({db, List(kSha256, {Digest(8)})}));
  Set(u"dbxDefault", gEfiGlobalVariableGuid, db);
  // Same type and size as its default but another digest, so it stays at 1. No dbr is set at all,
  // which gives the 0 in the third byte.
  Set(u"dbt", gImageSecurityDatabaseGuid, List(kSha256, {Digest(9)}));
  Set(u"dbtDefault", gEfiGlobalVariableGuid, db);
  // The board's own platform key certificate, and a KEK nobody knows.
  Set(u"PK", gEfiGlobalVariableGuid, List(kX509, {Text("Velk reference board platform key certificate")}));
  Set(u"KEK", gEfiGlobalVariableGuid, List(kX509, {Text("some other certificate")}));
  ASSERT_EQ(ComputeSecureVarPresent(), EFI_SUCCESS);
  EXPECT_EQ(Present(), (Bytes{3, 1, 0, 2, 1, 4}));
}

TEST_F(SecureVarPresentTest, ADefaultLongerThanTheDatabaseOrElsewhereIsNoMatch) {
  const Bytes a = List(kSha256, {Digest(1)});
  const Bytes b = List(kSha256, {Digest(2)});
  Set(u"db", gImageSecurityDatabaseGuid, a);
  // The default takes 152 bytes, but it is read into a buffer of the database's 76, so that read
  // fails and the byte stays at 1.
  Set(u"dbDefault", gEfiGlobalVariableGuid, Cat({a, b}));
  // The comparison fails at offset 0, steps over the first 76-byte list and matches at offset 76.
  // As 76 is less than 152, the result is 3.
  Set(u"dbx", gImageSecurityDatabaseGuid, Cat({b, a}));
  Set(u"dbxDefault", gEfiGlobalVariableGuid, a);  // at the second list start: default and more
  ASSERT_EQ(ComputeSecureVarPresent(), EFI_SUCCESS);
  EXPECT_EQ(Present(), (Bytes{3, 0, 0, 1, 0, 0}));
}

TEST_F(SecureVarPresentTest, AnInvalidDatabaseWritesNothing) {
  // No state has the value 9, so these bytes can only survive if nothing was written.
  Set(u"SecureVarPresent", gSecureBootSetupVariableGuid, {9, 9, 9, 9, 9, 9}, EFI_VARIABLE_BOOTSERVICE_ACCESS);
  Set(u"db", gImageSecurityDatabaseGuid, List(kSha256, {Digest(1)}));
  // The three trailing bytes are too few for a list header. KEK is handled after db, so a valid
  // database has already been summarised when the run stops, and still none of it is stored.
  Set(u"KEK", gEfiGlobalVariableGuid, Cat({List(kSha256, {Digest(1)}), Bytes(3, 0)}));
  EXPECT_EQ(ComputeSecureVarPresent(), EFI_SECURITY_VIOLATION);
  EXPECT_EQ(Present(), (Bytes{9, 9, 9, 9, 9, 9}));
}

TEST_F(SecureVarPresentTest, AKnownCertificateInALaterListIsFound) {
  // The first list is stepped over because of its type, so the certificate is found only if the
  // walk goes on to offset 76.
  Set(u"KEK", gEfiGlobalVariableGuid,
      Cat({List(kSha256, {Digest(1)}), List(kX509, {Text("Velk reference board key exchange key certificate")})}));
  // Only the case of the last letter differs from the known text. That changes the digest, so PK
  // is merely present.
  Set(u"PK", gEfiGlobalVariableGuid, List(kX509, {Text("Velk reference board platform key certificatE")}));
  ASSERT_EQ(ComputeSecureVarPresent(), EFI_SUCCESS);
  EXPECT_EQ(Present(), (Bytes{0, 0, 0, 0, 4, 1}));
}

}  // namespace
