// The secure-boot key database summary: see secure_var_present.h.
#include "engine/post/secure_var_present.h"

#include "engine/core/driver_globals.h"
#include "engine/core/engine_hook_handlers.h"
#include "engine/core/platform_variable_guids.h"
#include "engine/core/pool_memory.h"
#include "engine/core/variable_access.h"
#include "engine/core/browser_var_store.h"
#include "engine/forms/setup_session_flags.h"
#include "uefi/protocol/digital_signature.h"

// The reference board's own platform-key and key-exchange-key certificates.
const UINT8 kKnownCertificateDigests[kKnownCertificateDigestCount][32] = {
    {0xd5, 0x72, 0x44, 0xe4, 0xdc, 0xe2, 0x89, 0xf2, 0x31, 0x39, 0xa6, 0x2b, 0x51, 0x53, 0x6a, 0xb1,
     0x5b, 0x4c, 0xdb, 0x46, 0xd2, 0x55, 0xb2, 0x73, 0xeb, 0xaa, 0x99, 0x0e, 0x38, 0x71, 0xc5, 0x1e},
    {0xa4, 0x5c, 0x3d, 0x83, 0x5e, 0x4a, 0x33, 0xbd, 0x5f, 0xf6, 0xcc, 0x54, 0xfc, 0x17, 0x7c, 0x52,
     0x25, 0xfd, 0x9b, 0x8f, 0xd3, 0x8d, 0x6c, 0x99, 0x24, 0x26, 0xba, 0x45, 0x82, 0x50, 0x32, 0xae},
};

namespace {

// The signature types a list may carry.
constexpr EFI_GUID kCertX509Guid = {0xA5C059A1, 0x94E4, 0x4AA7, {0x87, 0xB5, 0xAB, 0x15, 0x5C, 0x2B, 0xF0, 0x72}};
// This type and X.509 have names of their own because FindKnownCertificate looks inside lists of
// these two types only.
constexpr EFI_GUID kCertRsa2048Guid = {0x3C5766E8, 0x269C, 0x4E34, {0xAA, 0x14, 0xED, 0x77, 0x6E, 0x85, 0xB3, 0xB6}};
constexpr EFI_GUID kKnownSignatureTypes[] = {
    {0x3BD2A492, 0x96C0, 0x4079, {0xB4, 0x20, 0xFC, 0xF9, 0x8E, 0xF1, 0x03, 0xED}},
    {0x7076876E, 0x80C2, 0x4EE6, {0xAA, 0xD2, 0x28, 0xB3, 0x49, 0xA6, 0x86, 0x5B}},
    {0x446DBF63, 0x2502, 0x4CDA, {0xBC, 0xFA, 0x24, 0x65, 0xD2, 0xB0, 0xFE, 0x9D}},
    {0xC1C41626, 0x504C, 0x4092, {0xAC, 0xA9, 0x41, 0xF9, 0x36, 0x93, 0x43, 0x28}},
    kCertX509Guid,
    kCertRsa2048Guid,
    {0xE2B36190, 0x879B, 0x4A3D, {0xAD, 0x8D, 0xF2, 0xE7, 0xBB, 0xA3, 0x27, 0x84}},
    {0x67F8444F, 0x8743, 0x48F1, {0xA3, 0x28, 0x1E, 0xAA, 0xB8, 0x73, 0x60, 0x80}},
    {0x452E8CED, 0xDFFF, 0x4B8C, {0xAE, 0x01, 0x51, 0x18, 0x86, 0x2E, 0x68, 0x2C}},
};

// A list's own fields: type, then the u32 list size, header size and
// signature size; a signature is an owner GUID and its data.
constexpr UINTN kListSizeOffset = 16;
// The three sizes follow the 16-byte type at 16, 20 and 24 and end at 28, which is
// kSignatureListHeaderBytes.
constexpr UINTN kHeaderSizeOffset = 20;
constexpr UINTN kSignatureSizeOffset = 24;
constexpr UINTN kSignatureOwnerBytes = 16;
// A list that can hold a certificate's first signature.
constexpr UINT32 kCertificateListMinBytes = 76;

// Guid belongs to the database itself; DefaultName has none because the defaults are all read
// under gEfiGlobalVariableGuid.
struct KEY_DATABASE {
  const CHAR16* Name;
  const EFI_GUID* Guid;
  const CHAR16* DefaultName;
};
// The row number is the byte number in "SecureVarPresent", so reordering the rows changes the
// meaning of the stored value.
const KEY_DATABASE kKeyDatabases[kSecureVarPresentBytes] = {
    {u"dbx", &gImageSecurityDatabaseGuid, u"dbxDefault"}, {u"dbt", &gImageSecurityDatabaseGuid, u"dbtDefault"},
    {u"dbr", &gImageSecurityDatabaseGuid, u"dbrDefault"}, {u"db", &gImageSecurityDatabaseGuid, u"dbDefault"},
    {u"KEK", &gEfiGlobalVariableGuid, u"KEKDefault"},     {u"PK", &gEfiGlobalVariableGuid, u"PKDefault"},
};

const CHAR16* const kSecureBootModeNames[] = {u"SetupMode", u"SecureBoot", u"VendorKeys", u"AuditMode",
                                              u"DeployedMode"};

// Reads the low byte first, so 00 00 02 00 is 0x20000. Each byte is widened before its shift,
// since a byte of 0x80 or more shifted by 24 would not fit a signed int.
UINT32 ReadU32(const UINT8* At) {
  return (UINT32)At[0] | ((UINT32)At[1] << 8) | ((UINT32)At[2] << 16) | ((UINT32)At[3] << 24);
}

BOOLEAN IsKnownType(const UINT8* Type) {
  for (const EFI_GUID& known : kKnownSignatureTypes) {
    if (MemCompare(Type, &known, sizeof known) == 0) return TRUE;
  }
  return FALSE;
}

// The size of the list at Offset, 0 when its header does not fit in Size.
UINT32 ListSizeAt(const UINT8* Buffer, UINTN Size, UINTN Offset) {
  // The first test keeps the subtraction from wrapping when a list size has carried the offset
  // past the end. The result 0 is below every caller's minimum, so a truncated header ends each
  // walk: at offset 60 of 76 bytes only 16 are left, fewer than 28.
  if (Offset > Size || Size - Offset < kSignatureListHeaderBytes) return 0;
  return ReadU32(Buffer + Offset + kListSizeOffset);
}

// State 2 or 3 when the default's bytes stand at a list start of the
// variable, else State unchanged.
UINT8 CompareWithDefault(const UINT8* Data, UINTN Size, const UINT8* Default, UINTN DefaultSize, UINT8 State) {
  UINTN offset = 0;
  // An empty default is kept out because comparing zero bytes would match anything. The other two
  // conditions also stop the walk when a list size leads beyond the variable, so the step below
  // needs no such check.
  while (DefaultSize != 0 && offset <= Size && Size - offset >= DefaultSize) {
    if (MemCompare(Data + offset, Default, DefaultSize) == 0) {
      // A match past offset 0 means the default is shorter than the variable, so "is default"
      // needs a match at the start that covers everything. A 76-byte default in a 152-byte
      // variable gives 3; in a 76-byte one it gives 2.
      return DefaultSize < Size ? kSecureVarDefaultAndMore : kSecureVarIsDefault;
    }
    const UINT32 listSize = ListSizeAt(Data, Size, offset);
    if (listSize < kSignatureListMinBytes || listSize > kSignatureListMaxBytes) break;
    offset += listSize;
  }
  return State;
}

BOOLEAN IsKnownCertificate(DIGITAL_SIGNATURE_PROTOCOL* Service, const UINT8* Data, UINTN Length) {
  // Without a hash service no certificate can be recognised, which counts as "not known" and not
  // as an error.
  if (Service == nullptr || Service->Hash == nullptr) return FALSE;
  UINT8 digest[kSha256DigestSize] = {};
  const UINT8* addresses[1] = {Data};
  const UINTN lengths[1] = {Length};
  if (EFI_ERROR(Service->Hash(Service, &gEfiHashAlgorithmSha256Guid, 1, addresses, lengths,
                                        digest))) {
    return FALSE;
  }
  for (const auto& known : kKnownCertificateDigests) {
    if (MemCompare(digest, known, sizeof digest) == 0) return TRUE;
  }
  return FALSE;
}

// State 4 when the first signature of an X.509 or RSA-2048 list is a known
// certificate. The signature's data must lie inside its list.
UINT8 FindKnownCertificate(DIGITAL_SIGNATURE_PROTOCOL* Service, const UINT8* Data, UINTN Size, UINT8 State) {
  UINTN offset = 0;
  for (;;) {
    const UINT32 listSize = ListSizeAt(Data, Size, offset);
    // The subtraction is reached only after ListSizeAt has returned a nonzero size, which proves
    // that the offset lies within Size.
    if (listSize < kCertificateListMinBytes || listSize > kSignatureListMaxBytes || listSize > Size - offset) break;
    const UINT8* list = Data + offset;
    if (MemCompare(list, &kCertX509Guid, sizeof(EFI_GUID)) == 0 ||
        MemCompare(list, &kCertRsa2048Guid, sizeof(EFI_GUID)) == 0) {
      // The sum is 64 bits wide so that a huge header size cannot wrap round to a small offset.
      // With header size 0 the data starts at 28 + 0 + 16 = 44.
      const UINT64 start = (UINT64)kSignatureListHeaderBytes + ReadU32(list + kHeaderSizeOffset) + kSignatureOwnerBytes;
      const UINT32 signatureSize = ReadU32(list + kSignatureSizeOffset);
      // The first test guards the subtractions that follow it. For a signature size of 61 the data
      // is 45 bytes long and ends at 44 + 45 = 89, which just fits a list of 89 bytes.
      if (signatureSize > kSignatureOwnerBytes && start + (signatureSize - kSignatureOwnerBytes) <= listSize &&
          IsKnownCertificate(Service, list + start, signatureSize - kSignatureOwnerBytes)) {
        return kSecureVarKnownCertificate;
      }
    }
    offset += listSize;
  }
  return State;
}

}  // namespace

EFI_STATUS ValidateSignatureLists(const UINT8* Buffer, UINTN Size, UINTN* Count) {
  if (Buffer == nullptr || Size == 0 || Size > kSignatureListMaxBytes) return EFI_SECURITY_VIOLATION;
  UINTN signatures = 0;
  UINTN offset = 0;
  while (offset < Size) {
    const UINT32 listSize = ListSizeAt(Buffer, Size, offset);
    // A list cut short by the end of the buffer is as bad as a wrong one.
    if (listSize < kSignatureListMinBytes || listSize > kSignatureListMaxBytes || listSize > Size - offset) {
      return EFI_SECURITY_VIOLATION;
    }
    const UINT8* list = Buffer + offset;
    const UINT32 signatureSize = ReadU32(list + kSignatureSizeOffset);
    // A signature size of 0 must be refused before the division below.
    if (!IsKnownType(list) || ReadU32(list + kHeaderSizeOffset) != 0 || signatureSize == 0) {
      return EFI_SECURITY_VIOLATION;
    }
    // Rounds up, so a partial last signature counts as one: a 54-byte list has 26 bytes after its
    // header, and with signature size 20 that gives (26 + 19) / 20 = 2.
    signatures += (listSize - kSignatureListHeaderBytes + signatureSize - 1) / signatureSize;
    offset += listSize;
  }
  if (Count != nullptr) *Count = signatures;
  return EFI_SUCCESS;
}

EFI_STATUS ComputeSecureVarPresent() {
  if (gBS == nullptr || gRT == nullptr) return EFI_NOT_READY;
  UINT8 present[kSecureVarPresentBytes] = {};
  DIGITAL_SIGNATURE_PROTOCOL* service = nullptr;  // looked up once, for every database
  // A missing service is not fatal: state 4 can then not be reached, but the other states are
  // still worked out.
  if (EFI_ERROR(gBS->LocateProtocol(GuidPtr(gDigitalSignatureProtocolGuid), nullptr, (VOID**)&service))) {
    service = nullptr;
  }
  for (UINTN i = 0; i < kSecureVarPresentBytes; ++i) {
    const KEY_DATABASE& database = kKeyDatabases[i];
    UINTN size = 0;
    // Asking with size 0 and no buffer only tests for existence. A variable that holds data
    // answers "buffer too small"; any other answer leaves the byte at absent.
    if (gRT->GetVariable(const_cast<CHAR16*>(database.Name), GuidPtr(*database.Guid), nullptr, &size, nullptr) !=
        EFI_BUFFER_TOO_SMALL) {
      continue;
    }
    present[i] = kSecureVarPresent;
    size = 0;
    UINT8* data = static_cast<UINT8*>(GetVariableAlloc(database.Name, database.Guid, nullptr, &size));
    // Null data is refused by the validation as well, so a read that yields no buffer ends the run
    // in the same way as a malformed database.
    EFI_STATUS status = ValidateSignatureLists(data, size, nullptr);
    if (EFI_ERROR(status)) {
      FreePoolAndClear(&data);
      return status;
    }
    // The default, into a buffer of the variable's size: a longer default
    // cannot stand in it.
    UINT8* fallback = static_cast<UINT8*>(PoolAllocZeroed(size));
    UINTN defaultSize = size;
    if (fallback != nullptr && !EFI_ERROR(gRT->GetVariable(const_cast<CHAR16*>(database.DefaultName),
                                                           GuidPtr(gEfiGlobalVariableGuid), nullptr, &defaultSize,
                                                           fallback))) {
      present[i] = CompareWithDefault(data, size, fallback, defaultSize, present[i]);
    }
    FreePoolAndClear(&fallback);
    // This runs last with the present state as its fallback, so a known certificate replaces 1, 2
    // or 3, while no match keeps what the default comparison found.
    present[i] = FindKnownCertificate(service, data, size, present[i]);
    FreePoolAndClear(&data);
  }
  // The write comes after the loop, so an early return leaves the old summary whole. Without the
  // non-volatile attribute the value does not survive a reset.
  EFI_STATUS status = gRT->SetVariable(const_cast<CHAR16*>(u"SecureVarPresent"), GuidPtr(gSecureBootSetupVariableGuid),
                                       EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof present, present);
  // This must follow the write because it reads the variable back. Its own status is dropped; the
  // caller gets that of the write.
  RefreshSecureBootState();
  return status;
}

EFI_STATUS RefreshSecureBootState() {
  if (gBS == nullptr || gRT == nullptr) return EFI_NOT_READY;
  // The old value is kept and put back instead of clearing the flag, so a call made while
  // callbacks are already running leaves it set. A return added before the restore would leave it
  // stuck at TRUE.
  const BOOLEAN wasRunning = gCallbacksRunning;
  gCallbacksRunning = TRUE;
  UINT8 present[kSecureVarPresentBytes] = {};
  UINTN size = sizeof present;
  EFI_STATUS status = gRT->GetVariable(const_cast<CHAR16*>(u"SecureVarPresent"),
                                       GuidPtr(gSecureBootSetupVariableGuid), nullptr, &size, present);
  if (!EFI_ERROR(status)) {
    status = SetBrowserVarStoreData(size, present, &gSecureBootSetupVariableGuid, u"SecureVarPresent");
  }
  for (const CHAR16* name : kSecureBootModeNames) {
    UINT8 value = 0;
    UINTN valueSize = sizeof value;
    // A mode variable that cannot be read is skipped and the browser's copy of it is not updated.
    // The returned status speaks for "SecureVarPresent" alone.
    if (EFI_ERROR(gRT->GetVariable(const_cast<CHAR16*>(name), GuidPtr(gEfiGlobalVariableGuid), nullptr, &valueSize,
                                   &value))) {
      continue;
    }
    SetBrowserVarStoreData(valueSize, &value, &gEfiGlobalVariableGuid, name);
  }
  gCallbacksRunning = wasRunning;
  return status;
}

// The same run with its status handed back as a plain UINTN, where 0 is success.
UINTN UpdateSecureVarPresent() { return ComputeSecureVarPresent(); }
