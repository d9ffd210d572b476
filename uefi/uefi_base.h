// Base types, status codes and common records of the UEFI specification.
// Every table and protocol in uefi/ is built from these; EFIAPI is the
// Microsoft x64 calling convention so the same headers serve a PE32+ build.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__) && defined(__x86_64__)
// Supplies the fixed-width types, calling convention, status encoding and shared records on which
// the other UEFI headers depend. Sizes are nailed down with explicit integer types and static
// asserts, since these records are exchanged with firmware as raw memory. Status values are built
// by EncodeError and tested by EFI_ERROR, which looks at the top bit alone. GUIDs are compared
// byte for byte, and GuidPtr adapts a constant one to services that take a non-const pointer.
#define EFIAPI __attribute__((ms_abi))
// A variadic function using the Microsoft convention needs the matching list type; the System V
// va_list of the same target has a different layout and cannot walk its arguments.
typedef __builtin_ms_va_list EFI_VA_LIST;
#define EFI_VA_START(ap, last) __builtin_ms_va_start(ap, last)
#define EFI_VA_END(ap) __builtin_ms_va_end(ap)
#define EFI_VA_ARG(ap, type) __builtin_va_arg(ap, type)
#define EFI_VA_COPY(dst, src) __builtin_ms_va_copy(dst, src)
#else
#error "uefi/ targets x86-64 with a GNU-compatible compiler"
#endif

#define IN
#define OUT
#define OPTIONAL
#define CONST const

typedef uint8_t UINT8;
typedef int8_t INT8;
typedef uint16_t UINT16;
typedef int16_t INT16;
typedef uint32_t UINT32;
typedef int32_t INT32;
typedef uint64_t UINT64;
typedef int64_t INT64;
typedef int64_t INTN;
typedef uint64_t UINTN;
// A plain byte, not a C++ bool, so it can hold values other than 0 and 1. Test it for nonzero
// instead of comparing it with TRUE.
typedef uint8_t BOOLEAN;
typedef char CHAR8;
// Using char16_t lets u"..." literals be passed as CHAR16 strings without a cast, whatever the
// width of wchar_t.
typedef char16_t CHAR16;
typedef void VOID;

#ifndef TRUE
#define TRUE ((BOOLEAN)1)
#define FALSE ((BOOLEAN)0)
#endif

typedef UINTN EFI_STATUS;
typedef VOID* EFI_HANDLE;
typedef VOID* EFI_EVENT;
typedef UINTN EFI_TPL;
typedef UINT64 EFI_LBA;
typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef UINT64 EFI_VIRTUAL_ADDRESS;

struct EFI_GUID {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
};
static_assert(sizeof(EFI_GUID) == 16, "EFI_GUID is 16 bytes");

inline bool operator==(const EFI_GUID& a, const EFI_GUID& b) {
  // Comparing raw bytes is valid because the fields add up to 4 + 2 + 2 + 8 = 16, which leaves no
  // padding with undefined contents.
  return __builtin_memcmp(&a, &b, sizeof(EFI_GUID)) == 0;
}
inline bool operator!=(const EFI_GUID& a, const EFI_GUID& b) { return !(a == b); }

// Status codes: errors carry the top bit, warnings do not.
constexpr EFI_STATUS EFI_ERROR_BIT = 0x8000000000000000ULL;
// For example, code 5 becomes 0x8000000000000005, which is EFI_BUFFER_TOO_SMALL.
constexpr EFI_STATUS EncodeError(UINTN code) { return EFI_ERROR_BIT | code; }
// Warnings return false here, so code that must tell a warning from full success has to compare
// with EFI_SUCCESS as well.
constexpr bool EFI_ERROR(EFI_STATUS s) { return (s & EFI_ERROR_BIT) != 0; }

constexpr EFI_STATUS EFI_SUCCESS = 0;
constexpr EFI_STATUS EFI_LOAD_ERROR = EncodeError(1);
constexpr EFI_STATUS EFI_INVALID_PARAMETER = EncodeError(2);
constexpr EFI_STATUS EFI_UNSUPPORTED = EncodeError(3);
constexpr EFI_STATUS EFI_BAD_BUFFER_SIZE = EncodeError(4);
constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = EncodeError(5);
constexpr EFI_STATUS EFI_NOT_READY = EncodeError(6);
constexpr EFI_STATUS EFI_DEVICE_ERROR = EncodeError(7);
constexpr EFI_STATUS EFI_WRITE_PROTECTED = EncodeError(8);
constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = EncodeError(9);
constexpr EFI_STATUS EFI_VOLUME_CORRUPTED = EncodeError(10);
constexpr EFI_STATUS EFI_VOLUME_FULL = EncodeError(11);
constexpr EFI_STATUS EFI_NO_MEDIA = EncodeError(12);
constexpr EFI_STATUS EFI_MEDIA_CHANGED = EncodeError(13);
constexpr EFI_STATUS EFI_NOT_FOUND = EncodeError(14);
constexpr EFI_STATUS EFI_ACCESS_DENIED = EncodeError(15);
constexpr EFI_STATUS EFI_NO_RESPONSE = EncodeError(16);
constexpr EFI_STATUS EFI_NO_MAPPING = EncodeError(17);
constexpr EFI_STATUS EFI_TIMEOUT = EncodeError(18);
constexpr EFI_STATUS EFI_NOT_STARTED = EncodeError(19);
constexpr EFI_STATUS EFI_ALREADY_STARTED = EncodeError(20);
constexpr EFI_STATUS EFI_ABORTED = EncodeError(21);
constexpr EFI_STATUS EFI_ICMP_ERROR = EncodeError(22);
constexpr EFI_STATUS EFI_TFTP_ERROR = EncodeError(23);
constexpr EFI_STATUS EFI_PROTOCOL_ERROR = EncodeError(24);
constexpr EFI_STATUS EFI_INCOMPATIBLE_VERSION = EncodeError(25);
constexpr EFI_STATUS EFI_SECURITY_VIOLATION = EncodeError(26);
constexpr EFI_STATUS EFI_CRC_ERROR = EncodeError(27);
constexpr EFI_STATUS EFI_END_OF_MEDIA = EncodeError(28);
// The numbering jumps from 28 to 31, so codes here cannot be derived by counting lines.
constexpr EFI_STATUS EFI_END_OF_FILE = EncodeError(31);
constexpr EFI_STATUS EFI_INVALID_LANGUAGE = EncodeError(32);
constexpr EFI_STATUS EFI_COMPROMISED_DATA = EncodeError(33);
constexpr EFI_STATUS EFI_IP_ADDRESS_CONFLICT = EncodeError(34);
constexpr EFI_STATUS EFI_HTTP_ERROR = EncodeError(35);

// Warnings reuse the low numbers of the errors: 2 is a delete warning, while 2 with the top bit
// set is EFI_INVALID_PARAMETER. Never strip the top bit before comparing.
constexpr EFI_STATUS EFI_WARN_UNKNOWN_GLYPH = 1;
constexpr EFI_STATUS EFI_WARN_DELETE_FAILURE = 2;
constexpr EFI_STATUS EFI_WARN_WRITE_FAILURE = 3;
constexpr EFI_STATUS EFI_WARN_BUFFER_TOO_SMALL = 4;
constexpr EFI_STATUS EFI_WARN_STALE_DATA = 5;
constexpr EFI_STATUS EFI_WARN_FILE_SYSTEM = 6;
constexpr EFI_STATUS EFI_WARN_RESET_REQUIRED = 7;

// Task priority levels.
constexpr EFI_TPL TPL_APPLICATION = 4;
constexpr EFI_TPL TPL_CALLBACK = 8;
constexpr EFI_TPL TPL_NOTIFY = 16;
constexpr EFI_TPL TPL_HIGH_LEVEL = 31;

struct EFI_TIME {
  UINT16 Year;
  UINT8 Month;
  UINT8 Day;
  UINT8 Hour;
  UINT8 Minute;
  UINT8 Second;
  // Fills offset 7 so that Nanosecond starts at 8; Pad2 likewise rounds the record up to 16 bytes.
  UINT8 Pad1;
  UINT32 Nanosecond;
  INT16 TimeZone;
  UINT8 Daylight;
  UINT8 Pad2;
};
static_assert(sizeof(EFI_TIME) == 16, "EFI_TIME is 16 bytes");

// 0x07FF is 2047, outside the range of -1440 to 1440 minutes that a real offset can take, so it
// cannot be mistaken for one.
constexpr INT16 EFI_UNSPECIFIED_TIMEZONE = 0x07FF;
constexpr UINT8 EFI_TIME_ADJUST_DAYLIGHT = 0x01;
constexpr UINT8 EFI_TIME_IN_DAYLIGHT = 0x02;

struct EFI_TIME_CAPABILITIES {
  UINT32 Resolution;
  UINT32 Accuracy;
  BOOLEAN SetsToZero;
};

struct EFI_TABLE_HEADER {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  // The checksum covers the table with this field taken as zero, so changing any covered member
  // makes the stored value stale until it is recomputed.
  UINT32 CRC32;
  UINT32 Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24, "EFI_TABLE_HEADER is 24 bytes");

// The major version sits in the upper 16 bits and the minor in the lower, giving 0x00020046. Plain
// integer comparison therefore orders revisions correctly.
constexpr UINT32 EFI_2_70_SYSTEM_TABLE_REVISION = (2 << 16) | 70;
constexpr UINT32 EFI_SPECIFICATION_VERSION = EFI_2_70_SYSTEM_TABLE_REVISION;

// Memory types and allocation.
enum EFI_MEMORY_TYPE : UINT32 {
  // Values follow from position, starting at 0 here and reaching 15 for EfiUnacceptedMemoryType.
  // Inserting or reordering an entry would change the meaning of every later one.
  EfiReservedMemoryType,
  EfiLoaderCode,
  EfiLoaderData,
  EfiBootServicesCode,
  EfiBootServicesData,
  EfiRuntimeServicesCode,
  EfiRuntimeServicesData,
  EfiConventionalMemory,
  EfiUnusableMemory,
  EfiACPIReclaimMemory,
  EfiACPIMemoryNVS,
  EfiMemoryMappedIO,
  EfiMemoryMappedIOPortSpace,
  EfiPalCode,
  EfiPersistentMemory,
  EfiUnacceptedMemoryType,
  EfiMaxMemoryType
};

enum EFI_ALLOCATE_TYPE : UINT32 { AllocateAnyPages, AllocateMaxAddress, AllocateAddress, MaxAllocateType };

struct EFI_MEMORY_DESCRIPTOR {
  // Declared as UINT32 with 4 bytes of padding after it, which puts PhysicalStart at offset 8.
  // Step through a firmware memory map by the descriptor size it reports, not by sizeof, since
  // firmware may use larger entries.
  UINT32 Type;
  EFI_PHYSICAL_ADDRESS PhysicalStart;
  EFI_VIRTUAL_ADDRESS VirtualStart;
  UINT64 NumberOfPages;
  UINT64 Attribute;
};

constexpr UINTN EFI_PAGE_SIZE = 4096;
constexpr UINTN EFI_PAGE_SHIFT = 12;
// Rounds up: 0 gives 0 pages, 4096 gives 1 and 4097 gives 2. Adding the remainder test after the
// shift avoids the overflow that adding 4095 first would cause for sizes near the maximum.
constexpr UINTN EFI_SIZE_TO_PAGES(UINTN size) { return (size >> EFI_PAGE_SHIFT) + ((size & (EFI_PAGE_SIZE - 1)) ? 1 : 0); }

// Variable attributes.
constexpr UINT32 EFI_VARIABLE_NON_VOLATILE = 0x00000001;
constexpr UINT32 EFI_VARIABLE_BOOTSERVICE_ACCESS = 0x00000002;
// Must be combined with EFI_VARIABLE_BOOTSERVICE_ACCESS; runtime access alone is not a valid
// attribute set.
constexpr UINT32 EFI_VARIABLE_RUNTIME_ACCESS = 0x00000004;
constexpr UINT32 EFI_VARIABLE_HARDWARE_ERROR_RECORD = 0x00000008;
constexpr UINT32 EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS = 0x00000010;
constexpr UINT32 EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS = 0x00000020;
constexpr UINT32 EFI_VARIABLE_APPEND_WRITE = 0x00000040;
constexpr UINT32 EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS = 0x00000080;

// Well-known GUIDs shared by everything that speaks UEFI variables.
inline constexpr EFI_GUID gEfiGlobalVariableGuid = {
    0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};

// Helper used by code that must hand a GUID to a service taking EFI_GUID*.
inline EFI_GUID* GuidPtr(const EFI_GUID& g) { return const_cast<EFI_GUID*>(&g); }
