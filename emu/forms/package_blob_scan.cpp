// The search for HII package runs in a driver image (see the header).
#include "emu/forms/package_blob_scan.h"

#include <cstring>

#include "uefi/hii/hii_package.h"
#include "uefi/hii/ifr.h"

namespace emu::forms {
namespace {

// Searches raw bytes for a 32-bit length followed by HII packages that fill it exactly, and wraps
// chosen runs into a package list. FindPackageBlobs tries each offset in turn and leaves the
// decision to RunHolds, which walks the packages and checks their contents by kind. Accepted runs
// are copied out, so they don't depend on the image afterwards. BuildPackageList adds the list
// header and end package around them without checking them again.
constexpr size_t kPackageHeader = 4;
constexpr size_t kStringHeaderFixed = 46;  // header, HdrSize, StringInfoOffset, window, name id
constexpr size_t kFormSetMinLength = 23;

uint32_t Read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint32_t PackageLength(const uint8_t* p) { return p[0] | p[1] << 8 | uint32_t(p[2]) << 16; }

// Opcodes that chain by their length bytes exactly to End, FORM_SET first.
bool FormsBodyHolds(const uint8_t* p, const uint8_t* end) {
  if (end - p < 2 || p[0] != EFI_IFR_FORM_SET_OP || (p[1] & 0x7F) < kFormSetMinLength) return false;
  while (p < end) {
    if (end - p < 2) return false;
    // Only the lengths are followed here, with the scope bit masked off; whether scopes are
    // balanced is not checked.
    size_t length = p[1] & 0x7F;
    if (length < 2 || length > static_cast<size_t>(end - p)) return false;
    p += length;
  }
  return true;
}

bool StringHeaderHolds(const uint8_t* p, size_t length) {
  if (length < kStringHeaderFixed + 1) return false;
  uint32_t hdrSize = Read32(p + 4), infoOffset = Read32(p + 8);
  // The string data has to begin at or after the end of the header, and both must lie within the
  // package.
  if (hdrSize < kStringHeaderFixed + 1 || hdrSize > length || infoOffset < hdrSize || infoOffset > length) return false;
  // The language: printable ASCII up to a NUL inside the header.
  size_t i = kStringHeaderFixed;
  for (; i < hdrSize && p[i] != 0; i++) {
    if (p[i] < 0x20 || p[i] > 0x7E) return false;
  }
  // The language needs at least one character and its NUL inside the header: "en-US" takes bytes
  // 46 to 50, so the NUL is at 51 and hdrSize must be 52 or more.
  return i > kStringHeaderFixed && i < hdrSize;
}

// The packages of a run at p (run bytes), all of one kind.
bool RunHolds(const uint8_t* p, size_t run, uint8_t* type) {
  uint8_t kind = 0;
  for (size_t at = 0; at < run;) {
    if (run - at < kPackageHeader) return false;
    uint32_t length = PackageLength(p + at);
    uint8_t t = p[at + 3];
    if (length < kPackageHeader || length > run - at) return false;
    // The first package sets the kind for the run. Zero can serve as "none yet" because only forms
    // and string packages pass the checks below.
    if (kind == 0) kind = t;
    if (t != kind) return false;
    if (t == EFI_HII_PACKAGE_FORMS && !FormsBodyHolds(p + at + kPackageHeader, p + at + length)) return false;
    if (t == EFI_HII_PACKAGE_STRINGS && !StringHeaderHolds(p + at, length)) return false;
    if (t != EFI_HII_PACKAGE_FORMS && t != EFI_HII_PACKAGE_STRINGS) return false;
    at += length;
  }
  *type = kind;
  return kind != 0;
}

void Append(std::vector<uint8_t>* out, const void* data, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(data);
  out->insert(out->end(), b, b + n);
}

}  // namespace

std::vector<PackageBlob> FindPackageBlobs(const uint8_t* data, size_t size) {
  std::vector<PackageBlob> found;
  if (data == nullptr) return found;
  for (size_t at = 0; at + 4 + kPackageHeader <= size;) {
    uint32_t total = Read32(data + at);
    uint8_t type = 0;
    // The length counts its own 4 bytes, so an 80-byte package sits behind the value 84. The lower
    // bound is tested first, which keeps total - 4 from wrapping.
    if (total >= 4 + kPackageHeader && total <= size - at && RunHolds(data + at + 4, total - 4, &type)) {
      PackageBlob b;
      b.Offset = at;
      b.Type = type;
      b.Packages.assign(data + at + 4, data + at + total);
      found.push_back(std::move(b));
      // Jumping past an accepted run keeps packages inside it from being found again; after a miss
      // the search moves one byte, so runs need no alignment.
      at += total;
      continue;
    }
    at++;
  }
  return found;
}

std::vector<uint8_t> BuildPackageList(const EFI_GUID& guid, const std::vector<const PackageBlob*>& blobs) {
  std::vector<uint8_t> list;
  Append(&list, &guid, sizeof guid);
  // Leaves a gap for the total length, filled in once the end package is in place. Blobs of 80 and
  // 60 bytes give 16 + 4 + 140 + 4 = 164.
  list.resize(list.size() + 4);
  for (const PackageBlob* b : blobs) Append(&list, b->Packages.data(), b->Packages.size());
  const uint8_t end[4] = {4, 0, 0, EFI_HII_PACKAGE_END};
  Append(&list, end, sizeof end);
  uint32_t length = static_cast<uint32_t>(list.size());
  memcpy(list.data() + sizeof guid, &length, 4);
  return list;
}

}  // namespace emu::forms
