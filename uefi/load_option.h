// Boot#### / Driver#### load options and Key#### hot-key options: their
// variable-length layouts, bounded accessors that parse and build them, and
// the OsIndications bits. The accessors never read past the size given.
#pragma once

#include "uefi/uefi_base.h"
#include "uefi/protocol/device_path.h"
#include "uefi/protocol/simple_text_input.h"

// Load option attributes.
constexpr UINT32 LOAD_OPTION_ACTIVE = 0x00000001;
constexpr UINT32 LOAD_OPTION_FORCE_RECONNECT = 0x00000002;
constexpr UINT32 LOAD_OPTION_HIDDEN = 0x00000008;
constexpr UINT32 LOAD_OPTION_CATEGORY = 0x00001F00;
constexpr UINT32 LOAD_OPTION_CATEGORY_BOOT = 0x00000000;
constexpr UINT32 LOAD_OPTION_CATEGORY_APP = 0x00000100;

// OsIndications / OsIndicationsSupported bits.
constexpr UINT64 EFI_OS_INDICATIONS_BOOT_TO_FW_UI = 0x0000000000000001ULL;
constexpr UINT64 EFI_OS_INDICATIONS_TIMESTAMP_REVOCATION = 0x0000000000000002ULL;
constexpr UINT64 EFI_OS_INDICATIONS_FILE_CAPSULE_DELIVERY_SUPPORTED = 0x0000000000000004ULL;
constexpr UINT64 EFI_OS_INDICATIONS_FMP_CAPSULE_SUPPORTED = 0x0000000000000008ULL;
constexpr UINT64 EFI_OS_INDICATIONS_CAPSULE_RESULT_VAR_SUPPORTED = 0x0000000000000010ULL;
constexpr UINT64 EFI_OS_INDICATIONS_START_OS_RECOVERY = 0x0000000000000020ULL;
constexpr UINT64 EFI_OS_INDICATIONS_START_PLATFORM_RECOVERY = 0x0000000000000040ULL;
constexpr UINT64 EFI_OS_INDICATIONS_JSON_CONFIG_DATA_REFRESH = 0x0000000000000080ULL;

// Global variable names that hold or order load options.
inline constexpr CHAR16 EFI_BOOT_ORDER_VARIABLE_NAME[] = u"BootOrder";
inline constexpr CHAR16 EFI_BOOT_NEXT_VARIABLE_NAME[] = u"BootNext";
inline constexpr CHAR16 EFI_BOOT_CURRENT_VARIABLE_NAME[] = u"BootCurrent";
inline constexpr CHAR16 EFI_DRIVER_ORDER_VARIABLE_NAME[] = u"DriverOrder";
inline constexpr CHAR16 EFI_TIME_OUT_VARIABLE_NAME[] = u"Timeout";
inline constexpr CHAR16 EFI_OS_INDICATIONS_VARIABLE_NAME[] = u"OsIndications";
inline constexpr CHAR16 EFI_OS_INDICATIONS_SUPPORT_VARIABLE_NAME[] = u"OsIndicationsSupported";

#pragma pack(push, 1)

// The fixed head of a load option. What follows, in order and unaligned:
//   CHAR16 Description[]               NUL-terminated
//   EFI_DEVICE_PATH_PROTOCOL FilePathList[]   FilePathListLength bytes
//   UINT8 OptionalData[]               the rest of the variable
struct EFI_LOAD_OPTION {
  UINT32 Attributes;
  UINT16 FilePathListLength;
};

// The hot-key descriptor of a Key#### variable.
union EFI_BOOT_KEY_DATA {
  struct {
    UINT32 Revision : 8;
    UINT32 ShiftPressed : 1;
    UINT32 ControlPressed : 1;
    UINT32 AltPressed : 1;
    UINT32 LogoPressed : 1;
    UINT32 MenuPressed : 1;
    UINT32 SysReqPressed : 1;
    UINT32 Reserved : 16;
    UINT32 InputKeyCount : 2;
  } Options;
  UINT32 PackedValue;
};

// A Key#### variable: the keys (InputKeyCount EFI_INPUT_KEY records) follow.
struct EFI_KEY_OPTION {
  EFI_BOOT_KEY_DATA KeyData;
  UINT32 BootOptionCrc;
  UINT16 BootOption;
  // EFI_INPUT_KEY Keys[KeyData.Options.InputKeyCount] follow.
};

#pragma pack(pop)

static_assert(sizeof(EFI_LOAD_OPTION) == 6, "load option head is 6 bytes");
static_assert(sizeof(EFI_BOOT_KEY_DATA) == 4, "boot key data is 4 bytes");
static_assert(sizeof(EFI_KEY_OPTION) == 10, "key option head is 10 bytes");

// EFI_BOOT_KEY_DATA bits, for code that builds the packed value directly.
constexpr UINT32 EFI_KEY_OPTION_REVISION_MASK = 0x000000FF;
constexpr UINT32 EFI_KEY_OPTION_SHIFT = 0x00000100;
constexpr UINT32 EFI_KEY_OPTION_CONTROL = 0x00000200;
constexpr UINT32 EFI_KEY_OPTION_ALT = 0x00000400;
constexpr UINT32 EFI_KEY_OPTION_LOGO = 0x00000800;
constexpr UINT32 EFI_KEY_OPTION_MENU = 0x00001000;
constexpr UINT32 EFI_KEY_OPTION_SYSREQ = 0x00002000;
constexpr UINT32 EFI_KEY_OPTION_INPUT_KEY_COUNT_SHIFT = 30;
constexpr UINT32 EFI_KEY_OPTION_INPUT_KEY_COUNT_MASK = 0xC0000000;

constexpr UINT32 EfiBootKeyDataInputKeyCount(UINT32 packed) { return packed >> EFI_KEY_OPTION_INPUT_KEY_COUNT_SHIFT; }
constexpr UINT32 EfiBootKeyDataMake(UINT32 modifierBits, UINT32 inputKeyCount) {
  return (modifierBits & 0x00003F00) | ((inputKeyCount & 3) << EFI_KEY_OPTION_INPUT_KEY_COUNT_SHIFT);
}
// Bytes of a Key#### variable with this key data.
constexpr UINTN EfiKeyOptionSize(UINT32 packedKeyData) {
  return sizeof(EFI_KEY_OPTION) + EfiBootKeyDataInputKeyCount(packedKeyData) * sizeof(EFI_INPUT_KEY);
}

// A parsed load option: pointers into the caller's bytes.
struct EFI_LOAD_OPTION_VIEW {
  UINT32 Attributes;
  UINT16 FilePathListLength;
  const UINT8* Description;    // CHAR16 units, possibly unaligned
  UINTN DescriptionSize;       // bytes, NUL included
  const UINT8* FilePathList;   // FilePathListLength bytes
  const UINT8* OptionalData;   // nullptr when none
  UINTN OptionalDataSize;
};

constexpr UINT32 EfiLoadOptionCategory(UINT32 attributes) { return attributes & LOAD_OPTION_CATEGORY; }

// Checks that Bytes[0..Length) is a sequence of whole device path nodes,
// each at least a header long, ending with an end-of-entire-path node.
// @retval EFI_SUCCESS            well formed
// @retval EFI_INVALID_PARAMETER  Bytes is NULL, a node is shorter than its
//                                header or runs past Length, or the list does
//                                not end with an end-of-entire-path node
inline EFI_STATUS EfiValidateDevicePathList(const UINT8* Bytes, UINTN Length) {
  if (Bytes == nullptr || Length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN offset = 0;
  bool endedEntire = false;
  while (offset < Length) {
    if (Length - offset < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
      return EFI_INVALID_PARAMETER;
    }
    const UINT8* node = Bytes + offset;
    UINTN nodeLength = (UINTN)node[2] | ((UINTN)node[3] << 8);
    if (nodeLength < sizeof(EFI_DEVICE_PATH_PROTOCOL) || nodeLength > Length - offset) {
      return EFI_INVALID_PARAMETER;
    }
    endedEntire = node[0] == END_DEVICE_PATH_TYPE && node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE;
    offset += nodeLength;
  }
  return endedEntire ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

// Parses a load option of Size bytes. View is written only on success.
// @retval EFI_SUCCESS            View describes the option
// @retval EFI_INVALID_PARAMETER  Data or View is NULL, or the file path list
//                                is not a well-formed device path list
// @retval EFI_BAD_BUFFER_SIZE    Size is smaller than the fixed head, the
//                                description is not terminated within Size,
//                                or FilePathListLength runs past Size
inline EFI_STATUS EfiParseLoadOption(const VOID* Data, UINTN Size, EFI_LOAD_OPTION_VIEW* View) {
  if (Data == nullptr || View == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT8* bytes = (const UINT8*)Data;
  if (Size < sizeof(EFI_LOAD_OPTION)) {
    return EFI_BAD_BUFFER_SIZE;
  }
  EFI_LOAD_OPTION head;
  __builtin_memcpy(&head, bytes, sizeof(head));

  UINTN offset = sizeof(EFI_LOAD_OPTION);
  UINTN descriptionStart = offset;
  bool terminated = false;
  while (Size - offset >= sizeof(CHAR16)) {
    UINT16 unit = (UINT16)(bytes[offset] | (bytes[offset + 1] << 8));
    offset += sizeof(CHAR16);
    if (unit == 0) {
      terminated = true;
      break;
    }
  }
  if (!terminated) {
    return EFI_BAD_BUFFER_SIZE;
  }
  if (head.FilePathListLength > Size - offset) {
    return EFI_BAD_BUFFER_SIZE;
  }
  EFI_STATUS status = EfiValidateDevicePathList(bytes + offset, head.FilePathListLength);
  if (EFI_ERROR(status)) {
    return status;
  }
  UINTN optionalStart = offset + head.FilePathListLength;

  View->Attributes = head.Attributes;
  View->FilePathListLength = head.FilePathListLength;
  View->Description = bytes + descriptionStart;
  View->DescriptionSize = offset - descriptionStart;
  View->FilePathList = bytes + offset;
  View->OptionalDataSize = Size - optionalStart;
  View->OptionalData = View->OptionalDataSize ? bytes + optionalStart : nullptr;
  return EFI_SUCCESS;
}

// Bytes of a NUL-terminated CHAR16 string, NUL included, or 0 when no NUL
// shows within MaxChars units.
inline UINTN EfiLoadOptionStringSize(const CHAR16* String, UINTN MaxChars) {
  if (String == nullptr) {
    return 0;
  }
  for (UINTN i = 0; i < MaxChars; ++i) {
    if (String[i] == 0) {
      return (i + 1) * sizeof(CHAR16);
    }
  }
  return 0;
}

// Builds a load option into Buffer. *BufferSize holds its capacity on entry
// and the bytes needed (always) or written (on success) on return.
// @retval EFI_SUCCESS            the option was written
// @retval EFI_BUFFER_TOO_SMALL   Buffer is NULL or smaller than needed
// @retval EFI_INVALID_PARAMETER  BufferSize, Description or FilePath is NULL,
//                                the description is over 4096 characters, or
//                                FilePath is not a well-formed device path list
inline EFI_STATUS EfiBuildLoadOption(UINT32 Attributes, const CHAR16* Description, const UINT8* FilePath,
                                     UINT16 FilePathLength, const UINT8* OptionalData, UINTN OptionalDataSize,
                                     UINT8* Buffer, UINTN* BufferSize) {
  if (BufferSize == nullptr || Description == nullptr || FilePath == nullptr ||
      (OptionalData == nullptr && OptionalDataSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN descriptionSize = EfiLoadOptionStringSize(Description, 4097);
  if (descriptionSize == 0 || EFI_ERROR(EfiValidateDevicePathList(FilePath, FilePathLength))) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN fixed = sizeof(EFI_LOAD_OPTION) + descriptionSize + FilePathLength;
  if (OptionalDataSize > (UINTN)-1 - fixed) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN needed = fixed + OptionalDataSize;
  if (Buffer == nullptr || *BufferSize < needed) {
    *BufferSize = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  EFI_LOAD_OPTION head = {Attributes, FilePathLength};
  __builtin_memcpy(Buffer, &head, sizeof(head));
  __builtin_memcpy(Buffer + sizeof(head), Description, descriptionSize);
  __builtin_memcpy(Buffer + sizeof(head) + descriptionSize, FilePath, FilePathLength);
  if (OptionalDataSize) {
    __builtin_memcpy(Buffer + fixed, OptionalData, OptionalDataSize);
  }
  *BufferSize = needed;
  return EFI_SUCCESS;
}
