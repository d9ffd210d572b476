// EFI_STATUS_CODE_PROTOCOL: the ReportStatusCode service through which
// drivers report progress, errors and debug messages, with the status code
// type and value encodings and the extended data records that may ride along.
#pragma once

#include "uefi/uefi_base.h"
#include "uefi/hii/hii_types.h"

// The boot-time and runtime status code service are published under one
// GUID; gEfiStatusCodeProtocolGuid names the same value for readability.
inline constexpr EFI_GUID gEfiStatusCodeRuntimeProtocolGuid = {
    0xD2B2B828, 0x0826, 0x48A7, {0xB3, 0xDF, 0x98, 0x3C, 0x00, 0x60, 0x24, 0xF0}};
inline constexpr EFI_GUID gEfiStatusCodeProtocolGuid = gEfiStatusCodeRuntimeProtocolGuid;

typedef UINT32 EFI_STATUS_CODE_TYPE;
typedef UINT32 EFI_STATUS_CODE_VALUE;

// EFI_STATUS_CODE_TYPE: the code type in the low byte, the severity in the top.
constexpr EFI_STATUS_CODE_TYPE EFI_STATUS_CODE_TYPE_MASK = 0x000000FF;
constexpr EFI_STATUS_CODE_TYPE EFI_STATUS_CODE_SEVERITY_MASK = 0xFF000000;
constexpr EFI_STATUS_CODE_TYPE EFI_STATUS_CODE_RESERVED_MASK = 0x00FFFF00;
constexpr EFI_STATUS_CODE_TYPE EFI_PROGRESS_CODE = 0x00000001;
constexpr EFI_STATUS_CODE_TYPE EFI_ERROR_CODE = 0x00000002;
constexpr EFI_STATUS_CODE_TYPE EFI_DEBUG_CODE = 0x00000003;
constexpr EFI_STATUS_CODE_TYPE EFI_ERROR_MINOR = 0x40000000;
constexpr EFI_STATUS_CODE_TYPE EFI_ERROR_MAJOR = 0x80000000;
constexpr EFI_STATUS_CODE_TYPE EFI_ERROR_UNRECOVERED = 0x90000000;
constexpr EFI_STATUS_CODE_TYPE EFI_ERROR_UNCONTAINED = 0xA0000000;

// EFI_STATUS_CODE_VALUE: class, subclass and operation.
constexpr EFI_STATUS_CODE_VALUE EFI_STATUS_CODE_CLASS_MASK = 0xFF000000;
constexpr EFI_STATUS_CODE_VALUE EFI_STATUS_CODE_SUBCLASS_MASK = 0x00FF0000;
constexpr EFI_STATUS_CODE_VALUE EFI_STATUS_CODE_OPERATION_MASK = 0x0000FFFF;
constexpr EFI_STATUS_CODE_VALUE EFI_SUBCLASS_SPECIFIC = 0x00001000;
constexpr EFI_STATUS_CODE_VALUE EFI_OEM_SPECIFIC = 0x00008000;

// Classes.
constexpr EFI_STATUS_CODE_VALUE EFI_COMPUTING_UNIT = 0x00000000;
constexpr EFI_STATUS_CODE_VALUE EFI_PERIPHERAL = 0x01000000;
constexpr EFI_STATUS_CODE_VALUE EFI_IO_BUS = 0x02000000;
constexpr EFI_STATUS_CODE_VALUE EFI_SOFTWARE = 0x03000000;

// A few subclasses.
constexpr EFI_STATUS_CODE_VALUE EFI_PERIPHERAL_KEYBOARD = EFI_PERIPHERAL | 0x00010000;
constexpr EFI_STATUS_CODE_VALUE EFI_PERIPHERAL_MOUSE = EFI_PERIPHERAL | 0x00020000;
constexpr EFI_STATUS_CODE_VALUE EFI_PERIPHERAL_LOCAL_CONSOLE = EFI_PERIPHERAL | 0x00030000;
constexpr EFI_STATUS_CODE_VALUE EFI_PERIPHERAL_FIXED_MEDIA = EFI_PERIPHERAL | 0x00070000;
constexpr EFI_STATUS_CODE_VALUE EFI_PERIPHERAL_REMOVABLE_MEDIA = EFI_PERIPHERAL | 0x00080000;
constexpr EFI_STATUS_CODE_VALUE EFI_SOFTWARE_DXE_CORE = EFI_SOFTWARE | 0x00040000;
constexpr EFI_STATUS_CODE_VALUE EFI_SOFTWARE_DXE_BS_DRIVER = EFI_SOFTWARE | 0x00050000;
constexpr EFI_STATUS_CODE_VALUE EFI_SOFTWARE_EFI_APPLICATION = EFI_SOFTWARE | 0x00080000;
constexpr EFI_STATUS_CODE_VALUE EFI_SOFTWARE_EFI_BOOT_SERVICE = EFI_SOFTWARE | 0x00100000;

// Operations common to every class.
constexpr EFI_STATUS_CODE_VALUE EFI_SW_PC_INIT = 0x00000000;
constexpr EFI_STATUS_CODE_VALUE EFI_SW_PC_LOAD = 0x00000001;
constexpr EFI_STATUS_CODE_VALUE EFI_SW_PC_INIT_BEGIN = 0x00000002;
constexpr EFI_STATUS_CODE_VALUE EFI_SW_PC_INIT_END = 0x00000003;
constexpr EFI_STATUS_CODE_VALUE EFI_SW_PC_AUTHENTICATE_BEGIN = 0x00000004;
constexpr EFI_STATUS_CODE_VALUE EFI_SW_PC_AUTHENTICATE_END = 0x00000005;
constexpr EFI_STATUS_CODE_VALUE EFI_SW_PC_INPUT_WAIT = 0x00000006;
constexpr EFI_STATUS_CODE_VALUE EFI_SW_PC_USER_SETUP = 0x00000007;

// Extended data: this header, then Size bytes of data at HeaderSize.
struct EFI_STATUS_CODE_DATA {
  UINT16 HeaderSize;
  UINT16 Size;
  EFI_GUID Type;
};

inline constexpr EFI_GUID gEfiStatusCodeDataTypeStringGuid = {
    0x92D11080, 0x496F, 0x4D95, {0xBE, 0x7E, 0x03, 0x74, 0x88, 0x38, 0x2B, 0x0A}};
inline constexpr EFI_GUID gEfiStatusCodeSpecificDataGuid = {
    0x335984BD, 0xE805, 0x409A, {0xB8, 0xF8, 0xD2, 0x7E, 0xCE, 0x5F, 0xF7, 0xA6}};

enum EFI_STRING_TYPE : UINT32 { EfiStringAscii, EfiStringUnicode, EfiStringToken };

struct EFI_STATUS_CODE_STRING_TOKEN {
  EFI_HII_HANDLE Handle;
  EFI_STRING_ID Token;
};

union EFI_STATUS_CODE_STRING {
  CHAR8* Ascii;
  CHAR16* Unicode;
  EFI_STATUS_CODE_STRING_TOKEN Hii;
};

// Data of type gEfiStatusCodeDataTypeStringGuid: the string is referenced,
// not carried inline.
struct EFI_STATUS_CODE_STRING_DATA {
  EFI_STATUS_CODE_DATA DataHeader;
  EFI_STRING_TYPE StringType;
  EFI_STATUS_CODE_STRING String;
};

// @retval EFI_SUCCESS       the report was handled
// @retval EFI_DEVICE_ERROR  the report could not be delivered
typedef EFI_STATUS(EFIAPI* EFI_REPORT_STATUS_CODE)(IN EFI_STATUS_CODE_TYPE Type, IN EFI_STATUS_CODE_VALUE Value,
                                                   IN UINT32 Instance, IN CONST EFI_GUID* CallerId OPTIONAL,
                                                   IN EFI_STATUS_CODE_DATA* Data OPTIONAL);

struct EFI_STATUS_CODE_PROTOCOL {
  EFI_REPORT_STATUS_CODE ReportStatusCode;
};

static_assert(sizeof(EFI_STATUS_CODE_DATA) == 20, "status code data header size");
static_assert(offsetof(EFI_STATUS_CODE_STRING_DATA, StringType) == 20, "status code string data layout");
static_assert(offsetof(EFI_STATUS_CODE_STRING_DATA, String) == 24, "status code string data layout");
static_assert(sizeof(EFI_STATUS_CODE_STRING_DATA) == 40, "status code string data size");
static_assert(sizeof(EFI_STATUS_CODE_PROTOCOL) == 8, "status code protocol size");
