// Parsing and building of NVRAM images: see nvram_image.h.
#include "emu/runtime/nvram_image.h"

#include <cstring>

#include "emu/core/recorder.h"
#include "uefi/pi/firmware_volume.h"

namespace emu {

namespace {

// Turns an image of a firmware volume with a variable store into a list of variables, and builds
// such an image from a list. Parsing goes from the outside in: the volume header bounds the store,
// and the store bounds the records. The result is collected in a local and handed over only when
// everything was accepted. Building measures the records first, then fills the image with 0xFF and
// writes headers and records over it. It writes authenticated records only, so a plain store that
// is parsed and built again changes its format.
constexpr EFI_FVB_ATTRIBUTES_2 kNvramFvAttributes =
    EFI_FVB2_READ_DISABLED_CAP | EFI_FVB2_READ_ENABLED_CAP | EFI_FVB2_READ_STATUS | EFI_FVB2_WRITE_DISABLED_CAP |
    EFI_FVB2_WRITE_ENABLED_CAP | EFI_FVB2_WRITE_STATUS | EFI_FVB2_LOCK_CAP | EFI_FVB2_LOCK_STATUS |
    EFI_FVB2_STICKY_WRITE | EFI_FVB2_MEMORY_MAPPED | EFI_FVB2_ERASE_POLARITY | EFI_FVB2_READ_LOCK_CAP |
    EFI_FVB2_READ_LOCK_STATUS | EFI_FVB2_WRITE_LOCK_CAP | EFI_FVB2_WRITE_LOCK_STATUS | EFI_FVB2_ALIGNMENT_16;

// A record's state changes by clearing bits, so a record that was added and then marked for
// deletion has both masks applied.
constexpr UINT8 kStateInDeletedTransition = VAR_ADDED & VAR_IN_DELETED_TRANSITION;

// Copies the value out because structures in the image need not be aligned for T. The caller must
// have made sure that sizeof(T) bytes are there.
template <typename T>
T Load(const uint8_t* p) {
  T v;
  memcpy(&v, p, sizeof v);
  return v;
}

// Rounds up to a multiple of a, which must not be zero: 61 with 4 gives 64.
size_t AlignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

// Wraps at 16 bits, and a valid header sums to zero. A last odd byte would be left out, which is
// why an odd header length is refused.
UINT16 Sum16(const uint8_t* p, size_t size) {
  UINT16 sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) sum = (UINT16)(sum + Load<UINT16>(p + i));
  return sum;
}

// Checks the volume header; *storeOffset and *fvLength on success.
bool ParseVolumeHeader(const uint8_t* bytes, size_t size, size_t* storeOffset, UINT64* fvLength,
                       std::string* error) {
  // The fixed part and one map entry must be present before the header is loaded.
  if (size < EFI_FV_HEADER_FIXED_SIZE + sizeof(EFI_FV_BLOCK_MAP_ENTRY)) {
    *error = "image of " + std::to_string(size) + " bytes is too small for a volume header";
    return false;
  }
  EFI_FIRMWARE_VOLUME_HEADER fv = Load<EFI_FIRMWARE_VOLUME_HEADER>(bytes);
  if (fv.Signature != EFI_FVH_SIGNATURE) {
    *error = "no volume signature '_FVH' at offset 40";
    return false;
  }
  if (fv.FileSystemGuid != gEfiSystemNvDataFvGuid) {
    *error = "volume file system " + GuidToString(fv.FileSystemGuid) + " is not NV data";
    return false;
  }
  // Has to come before the checksum, which walks HeaderLength bytes of the image.
  if (fv.HeaderLength < EFI_FV_HEADER_FIXED_SIZE + sizeof(EFI_FV_BLOCK_MAP_ENTRY) || fv.HeaderLength % 2 != 0 ||
      fv.HeaderLength > size) {
    *error = "volume header length " + std::to_string(fv.HeaderLength) + " is out of range";
    return false;
  }
  if (Sum16(bytes, fv.HeaderLength) != 0) {
    *error = "volume header checksum is wrong";
    return false;
  }
  if (fv.FvLength < fv.HeaderLength || fv.FvLength > size) {
    *error = "volume length " + std::to_string(fv.FvLength) + " does not fit the image of " +
             std::to_string(size) + " bytes";
    return false;
  }
  UINT64 mapped = 0;
  size_t at = EFI_FV_HEADER_FIXED_SIZE;
  for (;; at += sizeof(EFI_FV_BLOCK_MAP_ENTRY)) {
    // The map is bounded by the header length, not the image size, so an entry is never read from
    // the store behind it.
    if (at + sizeof(EFI_FV_BLOCK_MAP_ENTRY) > fv.HeaderLength) {
      *error = "volume block map has no end entry within the header";
      return false;
    }
    EFI_FV_BLOCK_MAP_ENTRY e = Load<EFI_FV_BLOCK_MAP_ENTRY>(bytes + at);
    if (e.NumBlocks == 0 && e.Length == 0) break;
    mapped += (UINT64)e.NumBlocks * e.Length;
    // Stops as soon as the sum is too large; the comparison after the loop then reports it.
    if (mapped > fv.FvLength) break;
  }
  if (mapped != fv.FvLength) {
    *error = "volume block map covers " + std::to_string(mapped) + " bytes, not the volume length " +
             std::to_string(fv.FvLength);
    return false;
  }
  *storeOffset = fv.HeaderLength;
  *fvLength = fv.FvLength;
  return true;
}

// One record header, either kind, widened.
struct RecordHeader {
  UINT16 StartId;
  UINT8 State;
  UINT32 Attributes;
  UINT64 MonotonicCount;
  EFI_TIME TimeStamp;
  UINT32 PubKeyIndex;
  UINT32 NameSize;
  UINT32 DataSize;
  EFI_GUID Guid;
};

// A plain record has no count, time stamp or key index, so these become zero. Both lists are
// positional and must follow the field order of RecordHeader.
RecordHeader LoadRecordHeader(const uint8_t* p, bool authenticated) {
  RecordHeader h{};
  if (authenticated) {
    auto a = Load<AUTHENTICATED_VARIABLE_HEADER>(p);
    h = {a.StartId,  a.State,    a.Attributes, a.MonotonicCount, a.TimeStamp,
         a.PubKeyIndex, a.NameSize, a.DataSize, a.VendorGuid};
  } else {
    auto v = Load<VARIABLE_HEADER>(p);
    h = {v.StartId, v.State, v.Attributes, 0, EFI_TIME{}, 0, v.NameSize, v.DataSize, v.VendorGuid};
  }
  return h;
}

bool DecodeName(const uint8_t* p, UINT32 nameSize, std::u16string* name) {
  // nameSize counts bytes, including the final NUL: "AB" takes 6.
  if (nameSize < 4 || nameSize % 2 != 0) return false;  // at least one character and the NUL
  size_t chars = nameSize / 2;
  std::u16string s(chars, u'\0');
  memcpy(&s[0], p, nameSize);
  if (s[chars - 1] != 0) return false;
  s.resize(chars - 1);
  // A NUL inside the name would make it look shorter to code that stops at the first one.
  if (s.find(u'\0') != std::u16string::npos) return false;
  *name = std::move(s);
  return true;
}

// Adds a live record; a later copy of the same variable replaces an earlier
// one, and a copy in deleted transition yields to a fully added one.
void AddLive(NvramImage* img, StoredVariable v, bool inTransition, std::vector<bool>* transition) {
  // transition runs parallel to Variables: entry i tells whether variable i came from a record in
  // deleted transition.
  for (size_t i = 0; i < img->Variables.size(); ++i) {
    StoredVariable& old = img->Variables[i];
    if (old.Name != v.Name || old.Guid != v.Guid) continue;
    // One of the two copies is dropped in either case, so it is counted before the choice is made.
    ++img->SkippedRecords;
    // Happens when an update was cut short: the old copy is in transition while the new one is
    // fully added. The added one stays, whichever comes first in the store.
    if (inTransition && !(*transition)[i]) return;
    // Replaces in place, so the order of the list and the indexes of transition stay as they are.
    old = std::move(v);
    (*transition)[i] = inTransition;
    return;
  }
  img->Variables.push_back(std::move(v));
  transition->push_back(inTransition);
}

bool ParseRecords(const uint8_t* bytes, size_t begin, size_t end, NvramImage* img, std::string* error) {
  size_t hdrSize = img->Authenticated ? sizeof(AUTHENTICATED_VARIABLE_HEADER) : sizeof(VARIABLE_HEADER);
  std::vector<bool> transition;
  // Offsets are aligned from the start of the image, not from the start of the store.
  size_t at = AlignUp(begin, VARIABLE_HEADER_ALIGNMENT);
  while (at + hdrSize <= end) {
    RecordHeader h = LoadRecordHeader(bytes + at, img->Authenticated);
    // Erased space reads as 0xFFFF here, which is not a start mark, so the first such place ends
    // the list.
    if (h.StartId != VARIABLE_DATA) break;  // free space
    // Added in 64 bits, so two large 32-bit sizes cannot wrap round. The check must come before
    // the name or data is touched.
    UINT64 recordEnd = (UINT64)at + hdrSize + h.NameSize + h.DataSize;
    if (recordEnd > end) {
      *error = "variable record at offset " + std::to_string(at) + " (name " + std::to_string(h.NameSize) +
               " bytes, data " + std::to_string(h.DataSize) + " bytes) runs past the end of the store";
      return false;
    }
    // Records in other states are not kept, but their sizes are still used to step over them.
    if (h.State == VAR_ADDED || h.State == kStateInDeletedTransition) {
      StoredVariable v;
      if (!DecodeName(bytes + at + hdrSize, h.NameSize, &v.Name)) {
        *error = "variable record at offset " + std::to_string(at) + " has a malformed name";
        return false;
      }
      v.Guid = h.Guid;
      v.Attributes = h.Attributes;
      v.Data.assign(bytes + at + hdrSize + h.NameSize, bytes + recordEnd);
      v.MonotonicCount = h.MonotonicCount;
      v.TimeStamp = h.TimeStamp;
      v.PubKeyIndex = h.PubKeyIndex;
      AddLive(img, std::move(v), h.State != VAR_ADDED, &transition);
    } else {
      ++img->SkippedRecords;
    }
    // Steps over the padding: with an alignment of 4, a record that ends at 141 is followed by one
    // at 144.
    at = AlignUp((size_t)recordEnd, VARIABLE_HEADER_ALIGNMENT);
  }
  return true;
}

}  // namespace

// Includes the padding after the record. nameBytes must count the final NUL.
size_t AuthenticatedRecordSize(size_t nameBytes, size_t dataBytes) {
  return AlignUp(sizeof(AUTHENTICATED_VARIABLE_HEADER) + nameBytes + dataBytes, VARIABLE_HEADER_ALIGNMENT);
}

EFI_STATUS ParseNvramImage(const uint8_t* bytes, size_t size, NvramImage* out, std::string* error) {
  size_t storeOffset = 0;
  UINT64 fvLength = 0;
  // The null test comes first, so the header is not read without an image; its message is set
  // inside the branch.
  if (!bytes || !ParseVolumeHeader(bytes, size, &storeOffset, &fvLength, error)) {
    if (!bytes) *error = "no image";
    return EFI_VOLUME_CORRUPTED;
  }
  if (storeOffset + sizeof(VARIABLE_STORE_HEADER) > fvLength) {
    *error = "volume too small for a variable store header";
    return EFI_VOLUME_CORRUPTED;
  }
  VARIABLE_STORE_HEADER sh = Load<VARIABLE_STORE_HEADER>(bytes + storeOffset);
  NvramImage img;
  // The signature decides which record header is used for the whole store.
  if (sh.Signature == gEfiAuthenticatedVariableGuid) {
    img.Authenticated = true;
  } else if (sh.Signature == gEfiVariableGuid) {
    img.Authenticated = false;
  } else {
    *error = "variable store signature " + GuidToString(sh.Signature) + " is not a known store format";
    return EFI_VOLUME_CORRUPTED;
  }
  // Size includes the store header itself, and the sum is made in 64 bits so that it cannot wrap.
  if (sh.Size < sizeof(VARIABLE_STORE_HEADER) || storeOffset + (UINT64)sh.Size > fvLength) {
    *error = "variable store size " + std::to_string(sh.Size) + " does not fit the volume";
    return EFI_VOLUME_CORRUPTED;
  }
  if (sh.Format != VARIABLE_STORE_FORMATTED || sh.State != VARIABLE_STORE_HEALTHY) {
    *error = "variable store is not formatted and healthy (format " + std::to_string(sh.Format) + ", state " +
             std::to_string(sh.State) + ")";
    return EFI_VOLUME_CORRUPTED;
  }
  img.FvLength = fvLength;
  img.StoreSize = sh.Size;
  if (!ParseRecords(bytes, storeOffset + sizeof(VARIABLE_STORE_HEADER), storeOffset + sh.Size, &img, error))
    return EFI_VOLUME_CORRUPTED;
  *out = std::move(img);
  return EFI_SUCCESS;
}

size_t NvramImageLength(UINT32 storeSize) {
  // Rounds up to whole blocks, so the image can be longer than header and store together.
  return AlignUp(kNvramFvHeaderLength + (size_t)storeSize, kNvramBlockSize);
}

EFI_STATUS BuildNvramImage(const std::vector<StoredVariable>& variables, UINT32 storeSize,
                           std::vector<uint8_t>* out) {
  if (storeSize < sizeof(VARIABLE_STORE_HEADER)) return EFI_INVALID_PARAMETER;
  size_t storeEnd = kNvramFvHeaderLength + storeSize;
  size_t at = kNvramFirstRecordOffset;
  // A first pass that only adds up sizes, so a list that is too long is refused before *out is
  // touched.
  for (const StoredVariable& v : variables) {
    at += AuthenticatedRecordSize((v.Name.size() + 1) * 2, v.Data.size());
    if (at > storeEnd) return EFI_OUT_OF_RESOURCES;
  }
  size_t length = NvramImageLength(storeSize);
  // 0xFF is the erased state. The parser relies on it after the last record, and the padding
  // between records keeps it too.
  std::vector<uint8_t> img(length, 0xFF);

  EFI_FIRMWARE_VOLUME_HEADER fv{};
  fv.FileSystemGuid = gEfiSystemNvDataFvGuid;
  fv.FvLength = length;
  fv.Signature = EFI_FVH_SIGNATURE;
  fv.Attributes = kNvramFvAttributes;
  fv.HeaderLength = kNvramFvHeaderLength;
  fv.Revision = EFI_FVH_REVISION;
  // Blocks times block size must give FvLength exactly, or the parser refuses the volume. This
  // holds because length was rounded to whole blocks.
  fv.BlockMap[0] = {(UINT32)(length / kNvramBlockSize), (UINT32)kNvramBlockSize};
  memset(img.data(), 0, kNvramFvHeaderLength);  // the zero vector and the map's end entry
  memcpy(img.data(), &fv, sizeof fv);
  // Computed while the checksum field is still zero. A sum of 0x1234 gives 0xEDCC, and together
  // they wrap to zero; a sum of zero gives zero.
  UINT16 checksum = (UINT16)(0x10000 - Sum16(img.data(), kNvramFvHeaderLength));
  memcpy(img.data() + offsetof(EFI_FIRMWARE_VOLUME_HEADER, Checksum), &checksum, sizeof checksum);

  // Carries the size asked for, not the rounded length, so the bytes behind the store belong to no
  // record.
  VARIABLE_STORE_HEADER sh{gEfiAuthenticatedVariableGuid, storeSize, VARIABLE_STORE_FORMATTED,
                           VARIABLE_STORE_HEALTHY, 0, 0};
  memcpy(img.data() + kNvramFvHeaderLength, &sh, sizeof sh);

  at = kNvramFirstRecordOffset;
  // Takes the same steps as the measuring pass, so the writes stay within the store.
  for (const StoredVariable& v : variables) {
    size_t nameBytes = (v.Name.size() + 1) * 2;
    AUTHENTICATED_VARIABLE_HEADER h{};
    h.StartId = VARIABLE_DATA;
    h.State = VAR_ADDED;
    h.Attributes = v.Attributes;
    h.MonotonicCount = v.MonotonicCount;
    h.TimeStamp = v.TimeStamp;
    h.PubKeyIndex = v.PubKeyIndex;
    h.NameSize = (UINT32)nameBytes;
    h.DataSize = (UINT32)v.Data.size();
    h.VendorGuid = v.Guid;
    uint8_t* p = img.data() + at;
    memcpy(p, &h, sizeof h);
    // c_str ends with the NUL that nameBytes counts.
    memcpy(p + sizeof h, v.Name.c_str(), nameBytes);
    // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
    if (!v.Data.empty()) memcpy(p + sizeof h + nameBytes, v.Data.data(), v.Data.size());
    at += AuthenticatedRecordSize(nameBytes, v.Data.size());
  }
  *out = std::move(img);
  return EFI_SUCCESS;
}

}  // namespace emu
