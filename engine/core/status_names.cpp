// The status-name table of the '%r' conversion: success, the warnings 1 to
// 4, the errors 1 to 32 and the PI interrupt, unload and database codes.
#include "engine/core/status_names.h"

namespace {

// Turns a 64-bit status code into its symbolic name by splitting it into a class, the top three
// bits, and a number, the rest. EfiStatusName picks the table by class and the entry by number,
// after checking the number against that table's range. The names are string literals, so callers
// neither free nor change them.
const CHAR8* const kWarningNames[] = {
    "EFI_WARN_UNKNOWN_GLYPH",
    "EFI_WARN_DELETE_FAILURE",
    "EFI_WARN_WRITE_FAILURE",
    "EFI_WARN_BUFFER_TOO_SMALL",
};

// The position is the error number minus 1, so the two undefined entries must stay to keep
// EFI_END_OF_FILE at 31.
const CHAR8* const kErrorNames[] = {
    "EFI_LOAD_ERROR",        "EFI_INVALID_PARAMETER",    "EFI_UNSUPPORTED",        "EFI_BAD_BUFFER_SIZE",
    "EFI_BUFFER_TOO_SMALL",  "EFI_NOT_READY",            "EFI_DEVICE_ERROR",       "EFI_WRITE_PROTECTED",
    "EFI_OUT_OF_RESOURCES",  "EFI_VOLUME_CORRUPTED",     "EFI_VOLUME_FULL",        "EFI_NO_MEDIA",
    "EFI_MEDIA_CHANGED",     "EFI_NOT_FOUND",            "EFI_ACCESS_DENIED",      "EFI_NO_RESPONSE",
    "EFI_NO_MAPPING",        "EFI_TIMEOUT",              "EFI_NOT_STARTED",        "EFI_ALREADY_STARTED",
    "EFI_ABORTED",           "EFI_ICMP_ERROR",           "EFI_TFTP_ERROR",         "EFI_PROTOCOL_ERROR",
    "EFI_INCOMPATIBLE_VERSION", "EFI_SECURITY_VIOLATION", "EFI_CRC_ERROR",         "EFI_END_OF_MEDIA",
    "EFI_UNDEFINED_29",      "EFI_UNDEFINED_30",         "EFI_END_OF_FILE",        "EFI_INVALID_LANGUAGE",
};
static_assert(sizeof(kErrorNames) / sizeof(kErrorNames[0]) == 32, "errors 1 to 32");

// Both interrupt tables count from 0, unlike the others, so their lookups subtract nothing.
const CHAR8* const kInterruptWarningNames[] = {
    "EFI_WARN_INTERRUPT_SOURCE_PENDING",
    "EFI_WARN_INTERRUPT_SOURCE_QUIESCED",
};
const CHAR8* const kInterruptErrorNames[] = {
    "EFI_INTERRUPT_PENDING",
    "EFI_REQUEST_UNLOAD_IMAGE",
    "EFI_NOT_AVAILABLE_YET",
};
const CHAR8* const kDatabaseErrorNames[] = {
    "EFI_DBE_EOF",
    "EFI_DBE_BOF",
};

constexpr UINT64 kTopBits = 0xE000000000000000ULL;
constexpr UINT64 kWarning = 0x0000000000000000ULL;
constexpr UINT64 kInterruptWarning = 0x2000000000000000ULL;
constexpr UINT64 kError = 0x8000000000000000ULL;
constexpr UINT64 kInterruptError = 0xA000000000000000ULL;
constexpr UINT64 kDatabaseError = 0xC000000000000000ULL;

}  // namespace

const CHAR8* EfiStatusName(EFI_STATUS Status) {
  UINT64 Class = Status & kTopBits;
  UINT64 Low = Status & ~kTopBits;
  switch (Class) {
    case kWarning:
      // Success shares its class with the warnings and must be taken out first, or Low - 1 would
      // wrap.
      if (Low == 0) {
        return "EFI_SUCCESS";
      }
      return Low <= 4 ? kWarningNames[Low - 1] : nullptr;
    case kInterruptWarning:
      return Low <= 1 ? kInterruptWarningNames[Low] : nullptr;
    case kError:
      // EFI_NOT_FOUND, 0x800000000000000E, has Low 14 and takes entry 13.
      return Low >= 1 && Low <= 32 ? kErrorNames[Low - 1] : nullptr;
    case kInterruptError:
      return Low <= 2 ? kInterruptErrorNames[Low] : nullptr;
    case kDatabaseError:
      return Low >= 1 && Low <= 2 ? kDatabaseErrorNames[Low - 1] : nullptr;
    // Top bits 010, 011, 110 with no match above, and 111 have no table.
    default:
      return nullptr;
  }
}
