// The Internal Forms Representation: opcode values, the packed opcode
// records of a form package with their flag constants, and small helpers to
// read an opcode header from raw bytes. Records are byte-packed; those that
// end in a value or a list carry only their first element in the struct.
#pragma once

#include "uefi/hii/hii_types.h"

// Opcodes.
constexpr UINT8 EFI_IFR_FORM_OP = 0x01;
constexpr UINT8 EFI_IFR_SUBTITLE_OP = 0x02;
constexpr UINT8 EFI_IFR_TEXT_OP = 0x03;
constexpr UINT8 EFI_IFR_IMAGE_OP = 0x04;
constexpr UINT8 EFI_IFR_ONE_OF_OP = 0x05;
constexpr UINT8 EFI_IFR_CHECKBOX_OP = 0x06;
constexpr UINT8 EFI_IFR_NUMERIC_OP = 0x07;
constexpr UINT8 EFI_IFR_PASSWORD_OP = 0x08;
constexpr UINT8 EFI_IFR_ONE_OF_OPTION_OP = 0x09;
constexpr UINT8 EFI_IFR_SUPPRESS_IF_OP = 0x0A;
constexpr UINT8 EFI_IFR_LOCKED_OP = 0x0B;
constexpr UINT8 EFI_IFR_ACTION_OP = 0x0C;
constexpr UINT8 EFI_IFR_RESET_BUTTON_OP = 0x0D;
constexpr UINT8 EFI_IFR_FORM_SET_OP = 0x0E;
constexpr UINT8 EFI_IFR_REF_OP = 0x0F;
constexpr UINT8 EFI_IFR_NO_SUBMIT_IF_OP = 0x10;
constexpr UINT8 EFI_IFR_INCONSISTENT_IF_OP = 0x11;
constexpr UINT8 EFI_IFR_EQ_ID_VAL_OP = 0x12;
constexpr UINT8 EFI_IFR_EQ_ID_ID_OP = 0x13;
constexpr UINT8 EFI_IFR_EQ_ID_VAL_LIST_OP = 0x14;
constexpr UINT8 EFI_IFR_AND_OP = 0x15;
constexpr UINT8 EFI_IFR_OR_OP = 0x16;
constexpr UINT8 EFI_IFR_NOT_OP = 0x17;
constexpr UINT8 EFI_IFR_RULE_OP = 0x18;
constexpr UINT8 EFI_IFR_GRAY_OUT_IF_OP = 0x19;
constexpr UINT8 EFI_IFR_DATE_OP = 0x1A;
constexpr UINT8 EFI_IFR_TIME_OP = 0x1B;
constexpr UINT8 EFI_IFR_STRING_OP = 0x1C;
constexpr UINT8 EFI_IFR_REFRESH_OP = 0x1D;
constexpr UINT8 EFI_IFR_DISABLE_IF_OP = 0x1E;
constexpr UINT8 EFI_IFR_ANIMATION_OP = 0x1F;
constexpr UINT8 EFI_IFR_TO_LOWER_OP = 0x20;
constexpr UINT8 EFI_IFR_TO_UPPER_OP = 0x21;
constexpr UINT8 EFI_IFR_MAP_OP = 0x22;
constexpr UINT8 EFI_IFR_ORDERED_LIST_OP = 0x23;
constexpr UINT8 EFI_IFR_VARSTORE_OP = 0x24;
constexpr UINT8 EFI_IFR_VARSTORE_NAME_VALUE_OP = 0x25;
constexpr UINT8 EFI_IFR_VARSTORE_EFI_OP = 0x26;
constexpr UINT8 EFI_IFR_VARSTORE_DEVICE_OP = 0x27;
constexpr UINT8 EFI_IFR_VERSION_OP = 0x28;
constexpr UINT8 EFI_IFR_END_OP = 0x29;
constexpr UINT8 EFI_IFR_MATCH_OP = 0x2A;
constexpr UINT8 EFI_IFR_GET_OP = 0x2B;
constexpr UINT8 EFI_IFR_SET_OP = 0x2C;
constexpr UINT8 EFI_IFR_READ_OP = 0x2D;
constexpr UINT8 EFI_IFR_WRITE_OP = 0x2E;
constexpr UINT8 EFI_IFR_EQUAL_OP = 0x2F;
constexpr UINT8 EFI_IFR_NOT_EQUAL_OP = 0x30;
constexpr UINT8 EFI_IFR_GREATER_THAN_OP = 0x31;
constexpr UINT8 EFI_IFR_GREATER_EQUAL_OP = 0x32;
constexpr UINT8 EFI_IFR_LESS_THAN_OP = 0x33;
constexpr UINT8 EFI_IFR_LESS_EQUAL_OP = 0x34;
constexpr UINT8 EFI_IFR_BITWISE_AND_OP = 0x35;
constexpr UINT8 EFI_IFR_BITWISE_OR_OP = 0x36;
constexpr UINT8 EFI_IFR_BITWISE_NOT_OP = 0x37;
constexpr UINT8 EFI_IFR_SHIFT_LEFT_OP = 0x38;
constexpr UINT8 EFI_IFR_SHIFT_RIGHT_OP = 0x39;
constexpr UINT8 EFI_IFR_ADD_OP = 0x3A;
constexpr UINT8 EFI_IFR_SUBTRACT_OP = 0x3B;
constexpr UINT8 EFI_IFR_MULTIPLY_OP = 0x3C;
constexpr UINT8 EFI_IFR_DIVIDE_OP = 0x3D;
constexpr UINT8 EFI_IFR_MODULO_OP = 0x3E;
constexpr UINT8 EFI_IFR_RULE_REF_OP = 0x3F;
constexpr UINT8 EFI_IFR_QUESTION_REF1_OP = 0x40;
constexpr UINT8 EFI_IFR_QUESTION_REF2_OP = 0x41;
constexpr UINT8 EFI_IFR_UINT8_OP = 0x42;
constexpr UINT8 EFI_IFR_UINT16_OP = 0x43;
constexpr UINT8 EFI_IFR_UINT32_OP = 0x44;
constexpr UINT8 EFI_IFR_UINT64_OP = 0x45;
constexpr UINT8 EFI_IFR_TRUE_OP = 0x46;
constexpr UINT8 EFI_IFR_FALSE_OP = 0x47;
constexpr UINT8 EFI_IFR_TO_UINT_OP = 0x48;
constexpr UINT8 EFI_IFR_TO_STRING_OP = 0x49;
constexpr UINT8 EFI_IFR_TO_BOOLEAN_OP = 0x4A;
constexpr UINT8 EFI_IFR_MID_OP = 0x4B;
constexpr UINT8 EFI_IFR_FIND_OP = 0x4C;
constexpr UINT8 EFI_IFR_TOKEN_OP = 0x4D;
constexpr UINT8 EFI_IFR_STRING_REF1_OP = 0x4E;
constexpr UINT8 EFI_IFR_STRING_REF2_OP = 0x4F;
constexpr UINT8 EFI_IFR_CONDITIONAL_OP = 0x50;
constexpr UINT8 EFI_IFR_QUESTION_REF3_OP = 0x51;
constexpr UINT8 EFI_IFR_ZERO_OP = 0x52;
constexpr UINT8 EFI_IFR_ONE_OP = 0x53;
constexpr UINT8 EFI_IFR_ONES_OP = 0x54;
constexpr UINT8 EFI_IFR_UNDEFINED_OP = 0x55;
constexpr UINT8 EFI_IFR_LENGTH_OP = 0x56;
constexpr UINT8 EFI_IFR_DUP_OP = 0x57;
constexpr UINT8 EFI_IFR_THIS_OP = 0x58;
constexpr UINT8 EFI_IFR_SPAN_OP = 0x59;
constexpr UINT8 EFI_IFR_VALUE_OP = 0x5A;
constexpr UINT8 EFI_IFR_DEFAULT_OP = 0x5B;
constexpr UINT8 EFI_IFR_DEFAULTSTORE_OP = 0x5C;
constexpr UINT8 EFI_IFR_FORM_MAP_OP = 0x5D;
constexpr UINT8 EFI_IFR_CATENATE_OP = 0x5E;
constexpr UINT8 EFI_IFR_GUID_OP = 0x5F;
constexpr UINT8 EFI_IFR_SECURITY_OP = 0x60;
constexpr UINT8 EFI_IFR_MODAL_TAG_OP = 0x61;
constexpr UINT8 EFI_IFR_REFRESH_ID_OP = 0x62;
constexpr UINT8 EFI_IFR_WARNING_IF_OP = 0x63;
constexpr UINT8 EFI_IFR_MATCH2_OP = 0x64;
// Alias of the highest opcode in the list, so a range check can compare against it; adding a
// higher opcode means moving this alias too.
constexpr UINT8 EFI_IFR_LAST_OP = EFI_IFR_MATCH2_OP;

// Value types (EFI_IFR_ONE_OF_OPTION.Type, EFI_IFR_DEFAULT.Type).
constexpr UINT8 EFI_IFR_TYPE_NUM_SIZE_8 = 0x00;
// The four numeric codes match the EFI_IFR_NUMERIC_SIZE_x codes in value, and the width in bytes
// is 1 << code: code 2 gives 4 bytes.
constexpr UINT8 EFI_IFR_TYPE_NUM_SIZE_16 = 0x01;
constexpr UINT8 EFI_IFR_TYPE_NUM_SIZE_32 = 0x02;
constexpr UINT8 EFI_IFR_TYPE_NUM_SIZE_64 = 0x03;
constexpr UINT8 EFI_IFR_TYPE_BOOLEAN = 0x04;
constexpr UINT8 EFI_IFR_TYPE_TIME = 0x05;
constexpr UINT8 EFI_IFR_TYPE_DATE = 0x06;
constexpr UINT8 EFI_IFR_TYPE_STRING = 0x07;
constexpr UINT8 EFI_IFR_TYPE_OTHER = 0x08;
constexpr UINT8 EFI_IFR_TYPE_UNDEFINED = 0x09;
constexpr UINT8 EFI_IFR_TYPE_ACTION = 0x0A;
constexpr UINT8 EFI_IFR_TYPE_BUFFER = 0x0B;
constexpr UINT8 EFI_IFR_TYPE_REF = 0x0C;

// Bytes a value of the given type occupies in a record; 0 for types whose
// size the record length gives (buffer) or that carry none.
constexpr UINTN EfiIfrTypeValueSize(UINT8 type) {
  // The result is the number of value bytes, not the record length: add the offset of Value to get
  // that. A one-of option of type DATE is 6 + sizeof(EFI_HII_DATE) bytes long.
  switch (type) {
    case EFI_IFR_TYPE_NUM_SIZE_8: return 1;
    case EFI_IFR_TYPE_NUM_SIZE_16: return 2;
    case EFI_IFR_TYPE_NUM_SIZE_32: return 4;
    case EFI_IFR_TYPE_NUM_SIZE_64: return 8;
    case EFI_IFR_TYPE_BOOLEAN: return 1;
    case EFI_IFR_TYPE_TIME: return sizeof(EFI_HII_TIME);
    case EFI_IFR_TYPE_DATE: return sizeof(EFI_HII_DATE);
    case EFI_IFR_TYPE_STRING: return sizeof(EFI_STRING_ID);
    case EFI_IFR_TYPE_ACTION: return sizeof(EFI_STRING_ID);
    case EFI_IFR_TYPE_REF: return sizeof(EFI_HII_REF);
    // BUFFER, OTHER and UNDEFINED land here, and so does any unknown type code. A 0 therefore does
    // not tell a caller whether the type is valid.
    default: return 0;
  }
}

// Variable store kinds (as a form browser tells its stores apart).
// EFI_IFR_GET / EFI_IFR_SET name the value's type in VarStoreType instead:
// one of the EFI_IFR_TYPE_x values above.
constexpr UINT8 EFI_HII_VARSTORE_BUFFER = 0;
constexpr UINT8 EFI_HII_VARSTORE_NAME_VALUE = 1;
constexpr UINT8 EFI_HII_VARSTORE_EFI_VARIABLE = 2;
constexpr UINT8 EFI_HII_VARSTORE_EFI_VARIABLE_BUFFER = 3;

// Form-set class GUIDs (EFI_IFR_FORM_SET class list).
inline constexpr EFI_GUID gEfiHiiPlatformSetupFormsetGuid = {
    0x93039971, 0x8545, 0x4B04, {0xB4, 0x5E, 0x32, 0xEB, 0x83, 0x26, 0x04, 0x0E}};
inline constexpr EFI_GUID gEfiHiiDriverHealthFormsetGuid = {
    0xF22FC20C, 0x8CF4, 0x45EB, {0x8E, 0x06, 0xAD, 0x4E, 0x50, 0xB9, 0x5D, 0xD3}};
inline constexpr EFI_GUID gEfiHiiUserCredentialFormsetGuid = {
    0x337F4407, 0x5AEE, 0x4B83, {0xB2, 0xA7, 0x4E, 0xAD, 0xCA, 0x30, 0x88, 0xCD}};
// The standard configuration method of EFI_IFR_FORM_MAP.
inline constexpr EFI_GUID gEfiHiiStandardFormGuid = {
    0x3BD2F4EC, 0xE524, 0x46E4, {0xA9, 0xD8, 0x51, 0x01, 0x17, 0x42, 0x55, 0x62}};

#pragma pack(push, 1)

// Every record begins with this header: the opcode, the record length in
// bytes (7 bits, header included) and whether the record opens a scope that
// a later EFI_IFR_END closes.
struct EFI_IFR_OP_HEADER {
  // The first byte alone selects the record's struct, except where several structs share one
  // opcode (REF, ACTION, DEFAULT, QUESTION_REF3); there Length or Type has to decide as well.
  UINT8 OpCode;
  // Seven bits cap a record at 127 bytes, which in turn limits each trailing name, list or data
  // block below.
  UINT8 Length : 7;
  // Shares its byte with Length, in the top bit. A form set without class GUIDs that opens a scope
  // has 23 | 0x80 = 0x97 as its second byte.
  UINT8 Scope : 1;
};

// The 4-byte pair of string ids that statements carry directly and questions carry inside
// EFI_IFR_QUESTION_HEADER.
struct EFI_IFR_STATEMENT_HEADER {
  EFI_STRING_ID Prompt;
  EFI_STRING_ID Help;
};

// Both members overlay the same 16 bits and the record has no tag for them. The kind of the store
// that VarStoreId names decides which one applies, so resolve the store before reading this.
union EFI_IFR_VARSTORE_INFO {
  EFI_STRING_ID VarName;  // name/value stores
  UINT16 VarOffset;       // buffer stores
};

// Follows the 2-byte opcode header in question records, so QuestionId lies at record offset 6,
// VarStoreId at 8, VarStoreInfo at 10 and Flags at 12. Fields specific to the question type start
// at offset 13.
struct EFI_IFR_QUESTION_HEADER {
  EFI_IFR_STATEMENT_HEADER Header;
  EFI_QUESTION_ID QuestionId;
  EFI_VARSTORE_ID VarStoreId;
  EFI_IFR_VARSTORE_INFO VarStoreInfo;
  // Holds the EFI_IFR_FLAG_x bits common to questions. Several question records have a second
  // Flags byte of their own, whose bits mean something else.
  UINT8 Flags;
};

// EFI_IFR_QUESTION_HEADER.Flags.
constexpr UINT8 EFI_IFR_FLAG_READ_ONLY = 0x01;
// These are independent bits that may be combined; 0x02 and 0x08 have no name in this list.
constexpr UINT8 EFI_IFR_FLAG_CALLBACK = 0x04;
constexpr UINT8 EFI_IFR_FLAG_RESET_REQUIRED = 0x10;
constexpr UINT8 EFI_IFR_FLAG_REST_STYLE = 0x20;
constexpr UINT8 EFI_IFR_FLAG_RECONNECT_REQUIRED = 0x40;
constexpr UINT8 EFI_IFR_FLAG_OPTIONS_ONLY = 0x80;

// Numeric and one-of size and display flags.
constexpr UINT8 EFI_IFR_NUMERIC_SIZE = 0x03;
// Codes of a two-bit field, not single bits: mask with EFI_IFR_NUMERIC_SIZE and compare. Testing
// Flags & EFI_IFR_NUMERIC_SIZE_1 would give 0 for every record.
constexpr UINT8 EFI_IFR_NUMERIC_SIZE_1 = 0x00;
constexpr UINT8 EFI_IFR_NUMERIC_SIZE_2 = 0x01;
constexpr UINT8 EFI_IFR_NUMERIC_SIZE_4 = 0x02;
constexpr UINT8 EFI_IFR_NUMERIC_SIZE_8 = 0x03;
// Mask of a second two-bit field, separate from the size. Flags 0x12 splits into 0x10, unsigned
// decimal, and 0x02, a 4-byte value.
constexpr UINT8 EFI_IFR_DISPLAY = 0x30;
constexpr UINT8 EFI_IFR_DISPLAY_INT_DEC = 0x00;
constexpr UINT8 EFI_IFR_DISPLAY_UINT_DEC = 0x10;
constexpr UINT8 EFI_IFR_DISPLAY_UINT_HEX = 0x20;

// Checkbox flags.
constexpr UINT8 EFI_IFR_CHECKBOX_DEFAULT = 0x01;
constexpr UINT8 EFI_IFR_CHECKBOX_DEFAULT_MFG = 0x02;

// One-of option flags.
constexpr UINT8 EFI_IFR_OPTION_DEFAULT = 0x10;
// Applies to EFI_IFR_ONE_OF_OPTION.Flags. The same number means EFI_IFR_DISPLAY_UINT_HEX in the
// Flags of a numeric, so the record type must be known first.
constexpr UINT8 EFI_IFR_OPTION_DEFAULT_MFG = 0x20;

// Date flags.
constexpr UINT8 EFI_QF_DATE_YEAR_SUPPRESS = 0x01;
constexpr UINT8 EFI_QF_DATE_MONTH_SUPPRESS = 0x02;
constexpr UINT8 EFI_QF_DATE_DAY_SUPPRESS = 0x04;
// Mask of the storage field. Its values are alternatives to compare after masking, while the three
// suppress bits above can be combined freely.
constexpr UINT8 EFI_QF_DATE_STORAGE = 0x30;
constexpr UINT8 QF_DATE_STORAGE_NORMAL = 0x00;
constexpr UINT8 QF_DATE_STORAGE_TIME = 0x10;
constexpr UINT8 QF_DATE_STORAGE_WAKEUP = 0x20;

// Time flags.
constexpr UINT8 QF_TIME_HOUR_SUPPRESS = 0x01;
constexpr UINT8 QF_TIME_MINUTE_SUPPRESS = 0x02;
constexpr UINT8 QF_TIME_SECOND_SUPPRESS = 0x04;
// Mask of the storage field, in the same bit positions as for dates.
constexpr UINT8 QF_TIME_STORAGE = 0x30;
constexpr UINT8 QF_TIME_STORAGE_NORMAL = 0x00;
constexpr UINT8 QF_TIME_STORAGE_TIME = 0x10;
constexpr UINT8 QF_TIME_STORAGE_WAKEUP = 0x20;

// String, ordered list and subtitle flags.
constexpr UINT8 EFI_IFR_STRING_MULTI_LINE = 0x01;
// Flag of an ordered list. It has the same value as the multi-line and horizontal flags around it,
// which belong to string and subtitle records.
constexpr UINT8 EFI_IFR_UNIQUE_SET = 0x01;
constexpr UINT8 EFI_IFR_NO_EMPTY_SET = 0x02;
constexpr UINT8 EFI_IFR_FLAGS_HORIZONTAL = 0x01;

// Form-set flags: the low two bits count the class GUIDs that follow.
constexpr UINT8 EFI_IFR_FORM_SET_CLASS_GUID_COUNT_MASK = 0x03;

// ---- Forms, stores and defaults -------------------------------------------

struct EFI_IFR_FORM_SET {
  // Header.Length is 23 plus 16 for each class GUID: 39 bytes with one, 71 with the maximum of
  // three. sizeof covers just the fixed part.
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  EFI_STRING_ID FormSetTitle;
  EFI_STRING_ID Help;
  // Mask with EFI_IFR_FORM_SET_CLASS_GUID_COUNT_MASK before using this as a count, since higher
  // bits are not part of it.
  UINT8 Flags;
  // EFI_GUID ClassGuid[Flags & 3] follow.
};

// Closes the innermost open scope. It does not say which record it ends, so a parser has to keep
// its own stack or depth count while it walks the package.
struct EFI_IFR_END {
  EFI_IFR_OP_HEADER Header;
};

struct EFI_IFR_FORM {
  EFI_IFR_OP_HEADER Header;
  EFI_FORM_ID FormId;
  EFI_STRING_ID FormTitle;
};

// One 18-byte entry of the list behind EFI_IFR_FORM_MAP.
struct EFI_IFR_FORM_MAP_METHOD {
  EFI_STRING_ID MethodTitle;
  EFI_GUID MethodIdentifier;
};

// The record has no entry count; it follows from the length as (Header.Length - 4) / 18. Six
// methods take 112 bytes, and a seventh would need 130, over the 127-byte limit.
struct EFI_IFR_FORM_MAP {
  EFI_IFR_OP_HEADER Header;
  EFI_FORM_ID FormId;
  // EFI_IFR_FORM_MAP_METHOD Methods[] follow.
};

// Here Guid precedes VarStoreId, the reverse of the two store records below, so code for one
// layout cannot read the other.
struct EFI_IFR_VARSTORE {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  EFI_VARSTORE_ID VarStoreId;
  UINT16 Size;
  // sizeof already counts this one element, so the record length is sizeof plus the characters
  // without the NUL: a five-character name gives 23 + 5 = 28. The length limit leaves room for 104
  // characters.
  UINT8 Name[1];  // NUL-terminated ASCII
};

// VarStoreId comes first here, at offset 2. The fixed part before Name is 26 bytes, which leaves
// at most 100 characters and the NUL.
struct EFI_IFR_VARSTORE_EFI {
  EFI_IFR_OP_HEADER Header;
  EFI_VARSTORE_ID VarStoreId;
  EFI_GUID Guid;
  UINT32 Attributes;
  UINT16 Size;
  UINT8 Name[1];  // NUL-terminated ASCII
};

// Holds no size and no name: the questions that use this store name their own values through
// VarStoreInfo.VarName.
struct EFI_IFR_VARSTORE_NAME_VALUE {
  EFI_IFR_OP_HEADER Header;
  EFI_VARSTORE_ID VarStoreId;
  EFI_GUID Guid;
};

struct EFI_IFR_VARSTORE_DEVICE {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID DevicePath;
};

struct EFI_IFR_DEFAULTSTORE {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID DefaultName;
  // The key that EFI_IFR_DEFAULT.DefaultId and EFI_IFR_RESET_BUTTON.DefaultId refer to.
  UINT16 DefaultId;
};

// A default with an immediate value (Header.Length says how much of Value is
// present).
struct EFI_IFR_DEFAULT {
  EFI_IFR_OP_HEADER Header;
  UINT16 DefaultId;
  UINT8 Type;
  // Starts at offset 5. Do not derive the record length from sizeof, as the union is as large as
  // its largest member: a 16-bit default takes 5 + 2 = 7 bytes.
  EFI_IFR_TYPE_VALUE Value;
};

// A default whose value is the nested expression.
struct EFI_IFR_DEFAULT_2 {
  // Shares EFI_IFR_DEFAULT_OP and the first five bytes with EFI_IFR_DEFAULT. Type
  // EFI_IFR_TYPE_OTHER marks this form, and the value comes from an EFI_IFR_VALUE inside the
  // record's scope.
  EFI_IFR_OP_HEADER Header;
  UINT16 DefaultId;
  UINT8 Type;
};

// Carries no value itself; the expression opcodes within its scope compute it.
struct EFI_IFR_VALUE {
  EFI_IFR_OP_HEADER Header;
};

struct EFI_IFR_RULE {
  EFI_IFR_OP_HEADER Header;
  // Matched by EFI_IFR_RULE_REF.RuleId. One byte allows 256 distinct ids.
  UINT8 RuleId;
};

// The vendor data is Header.Length - 18 bytes long, at most 109. Its layout depends on Guid, so
// compare that before reading further.
struct EFI_IFR_GUID {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Guid;
  // Vendor data follow.
};

struct EFI_IFR_IMAGE {
  EFI_IFR_OP_HEADER Header;
  EFI_IMAGE_ID Id;
};

struct EFI_IFR_ANIMATION {
  EFI_IFR_OP_HEADER Header;
  EFI_ANIMATION_ID Id;
};

struct EFI_IFR_LOCKED {
  EFI_IFR_OP_HEADER Header;
};

struct EFI_IFR_MODAL_TAG {
  EFI_IFR_OP_HEADER Header;
};

struct EFI_IFR_REFRESH {
  EFI_IFR_OP_HEADER Header;
  UINT8 RefreshInterval;  // seconds
};

struct EFI_IFR_REFRESH_ID {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID RefreshEventGroupId;
};

// ---- Statements ------------------------------------------------------------

struct EFI_IFR_SUBTITLE {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_STATEMENT_HEADER Statement;
  UINT8 Flags;
};

struct EFI_IFR_TEXT {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_STATEMENT_HEADER Statement;
  EFI_STRING_ID TextTwo;
};

// Same size and field widths as EFI_IFR_TEXT, so OpCode is what tells them apart. It uses the
// statement header, not the question header, and thus has no question id or storage.
struct EFI_IFR_RESET_BUTTON {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_STATEMENT_HEADER Statement;
  EFI_DEFAULT_ID DefaultId;
};

// ---- Questions -------------------------------------------------------------

struct EFI_IFR_ACTION {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  EFI_STRING_ID QuestionConfig;
};

// The short form of EFI_IFR_ACTION, under the same opcode: 13 bytes against 15. Check
// Header.Length before reading QuestionConfig.
struct EFI_IFR_ACTION_1 {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
};

// The five REF structs share EFI_IFR_REF_OP and differ by Header.Length: 15, 17, 33 and 35 bytes
// for REF to REF4, and 13 for REF5. Each of the first four extends the one before it, so a reader
// can take the fields in order as far as the length reaches.
struct EFI_IFR_REF {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  EFI_FORM_ID FormId;
};

struct EFI_IFR_REF2 {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  EFI_FORM_ID FormId;
  // The question to go to in the target form; the link's own id is Question.QuestionId.
  EFI_QUESTION_ID QuestionId;
};

struct EFI_IFR_REF3 {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  EFI_FORM_ID FormId;
  EFI_QUESTION_ID QuestionId;
  EFI_GUID FormSetId;
};

struct EFI_IFR_REF4 {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  EFI_FORM_ID FormId;
  EFI_QUESTION_ID QuestionId;
  EFI_GUID FormSetId;
  EFI_STRING_ID DevicePath;
};

// Has no target fields. The target is the question's value, an EFI_HII_REF, so it can change at
// run time.
struct EFI_IFR_REF5 {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
};

struct EFI_IFR_CHECKBOX {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  UINT8 Flags;
};

// Minimum, maximum and step of a numeric or one-of question, sized by
// Flags & EFI_IFR_NUMERIC_SIZE; the record holds only the member in use.
union MINMAXSTEP_DATA {
  // The members take 3, 6, 12 and 24 bytes, while sizeof the union is 24 whatever the width.
  // Reading a wider member than Flags selects would mix neighbouring fields and run into the next
  // record.
  struct {
    UINT8 MinValue;
    UINT8 MaxValue;
    UINT8 Step;
  } u8;
  struct {
    UINT16 MinValue;
    UINT16 MaxValue;
    UINT16 Step;
  } u16;
  struct {
    UINT32 MinValue;
    UINT32 MaxValue;
    UINT32 Step;
  } u32;
  struct {
    UINT64 MinValue;
    UINT64 MaxValue;
    UINT64 Step;
  } u64;
};

// The true record length is 14 + 3 * width: 17, 20, 26 or 38 bytes. sizeof is correct for the
// 8-byte width alone.
struct EFI_IFR_NUMERIC {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  UINT8 Flags;
  MINMAXSTEP_DATA data;
};

// Laid out exactly like EFI_IFR_NUMERIC, with the same length rule. The choices are separate
// EFI_IFR_ONE_OF_OPTION records within its scope.
struct EFI_IFR_ONE_OF {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  UINT8 Flags;
  MINMAXSTEP_DATA data;
};

struct EFI_IFR_ONE_OF_OPTION {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID Option;
  UINT8 Flags;
  UINT8 Type;
  // Starts at offset 6 and is as long as Type requires: an 8-bit option is 7 bytes, a 64-bit one
  // 14. For a buffer the size is Header.Length - 6.
  EFI_IFR_TYPE_VALUE Value;
};

struct EFI_IFR_STRING {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  // One byte here, but two bytes in EFI_IFR_PASSWORD, so string and password limits cannot be read
  // through the same struct.
  UINT8 MinSize;
  UINT8 MaxSize;
  UINT8 Flags;
};

struct EFI_IFR_PASSWORD {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  UINT16 MinSize;
  UINT16 MaxSize;
};

// As with a one-of, the entries are EFI_IFR_ONE_OF_OPTION records in its scope; MaxContainers
// limits how many the value can hold.
struct EFI_IFR_ORDERED_LIST {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  UINT8 MaxContainers;
  UINT8 Flags;
};

struct EFI_IFR_DATE {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  // Takes the date flags; the time record below has the same layout but takes the QF_TIME_x flags.
  UINT8 Flags;
};

struct EFI_IFR_TIME {
  EFI_IFR_OP_HEADER Header;
  EFI_IFR_QUESTION_HEADER Question;
  UINT8 Flags;
};

// ---- Conditionals ------------------------------------------------------------

struct EFI_IFR_SUPPRESS_IF {
  // The condition is not in the record: the scope begins with an expression, and the statements it
  // governs follow. EFI_IFR_GRAY_OUT_IF and EFI_IFR_DISABLE_IF work the same way.
  EFI_IFR_OP_HEADER Header;
};

struct EFI_IFR_GRAY_OUT_IF {
  EFI_IFR_OP_HEADER Header;
};

struct EFI_IFR_DISABLE_IF {
  EFI_IFR_OP_HEADER Header;
};

// Error is shown when the expression in the scope is true, so the expression describes the bad
// state, not the valid one.
struct EFI_IFR_INCONSISTENT_IF {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID Error;
};

struct EFI_IFR_NO_SUBMIT_IF {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID Error;
};

struct EFI_IFR_WARNING_IF {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID Warning;
  UINT8 TimeOut;  // seconds, 0: until dismissed
};

struct EFI_IFR_SECURITY {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID Permissions;
};

// ---- Expressions -------------------------------------------------------------

struct EFI_IFR_EQ_ID_VAL {
  EFI_IFR_OP_HEADER Header;
  EFI_QUESTION_ID QuestionId;
  // Fixed at 16 bits. Comparing a question with a larger constant takes an EFI_IFR_QUESTION_REF1,
  // a wider constant and EFI_IFR_EQUAL.
  UINT16 Value;
};

struct EFI_IFR_EQ_ID_ID {
  EFI_IFR_OP_HEADER Header;
  EFI_QUESTION_ID QuestionId1;
  EFI_QUESTION_ID QuestionId2;
};

struct EFI_IFR_EQ_ID_VAL_LIST {
  EFI_IFR_OP_HEADER Header;
  EFI_QUESTION_ID QuestionId;
  // Must agree with Header.Length, which is 6 + 2 * ListLength: three values give 12 bytes. The
  // length limit allows at most 60 entries. Check both before indexing ValueList.
  UINT16 ListLength;
  UINT16 ValueList[1];  // ListLength entries
};

struct EFI_IFR_QUESTION_REF1 {
  EFI_IFR_OP_HEADER Header;
  EFI_QUESTION_ID QuestionId;
};

// Takes the question id from the expression stack, where EFI_IFR_QUESTION_REF1 has it in the
// record.
struct EFI_IFR_QUESTION_REF2 {
  EFI_IFR_OP_HEADER Header;
};

// First of three layouts under EFI_IFR_QUESTION_REF3_OP, told apart by Header.Length: 2 bytes
// here, 4 with a device path, 20 with a form-set GUID as well.
struct EFI_IFR_QUESTION_REF3 {
  EFI_IFR_OP_HEADER Header;
};

struct EFI_IFR_QUESTION_REF3_2 {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID DevicePath;
};

struct EFI_IFR_QUESTION_REF3_3 {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID DevicePath;
  EFI_GUID Guid;
};

struct EFI_IFR_RULE_REF {
  EFI_IFR_OP_HEADER Header;
  UINT8 RuleId;
};

struct EFI_IFR_STRING_REF1 {
  EFI_IFR_OP_HEADER Header;
  EFI_STRING_ID StringId;
};

struct EFI_IFR_STRING_REF2 {
  EFI_IFR_OP_HEADER Header;
};

struct EFI_IFR_THIS {
  EFI_IFR_OP_HEADER Header;
};

// VarStoreType decides how many bytes are read at VarStoreInfo, since no question supplies a type
// here.
struct EFI_IFR_GET {
  EFI_IFR_OP_HEADER Header;
  EFI_VARSTORE_ID VarStoreId;
  EFI_IFR_VARSTORE_INFO VarStoreInfo;
  UINT8 VarStoreType;
};

// Same 7-byte layout as EFI_IFR_GET, but it stores a value taken from the expression stack.
struct EFI_IFR_SET {
  EFI_IFR_OP_HEADER Header;
  EFI_VARSTORE_ID VarStoreId;
  EFI_IFR_VARSTORE_INFO VarStoreInfo;
  UINT8 VarStoreType;
};

// The constant records are 2 bytes plus the value: 3, 4, 6 and 10 bytes for the four widths. Value
// is unaligned in the package.
struct EFI_IFR_UINT8 {
  EFI_IFR_OP_HEADER Header;
  UINT8 Value;
};

struct EFI_IFR_UINT16 {
  EFI_IFR_OP_HEADER Header;
  UINT16 Value;
};

struct EFI_IFR_UINT32 {
  EFI_IFR_OP_HEADER Header;
  UINT32 Value;
};

struct EFI_IFR_UINT64 {
  EFI_IFR_OP_HEADER Header;
  UINT64 Value;
};

// TO_STRING formats.
constexpr UINT8 EFI_IFR_STRING_UNSIGNED_DEC = 0;
constexpr UINT8 EFI_IFR_STRING_SIGNED_DEC = 1;
constexpr UINT8 EFI_IFR_STRING_LOWERCASE_HEX = 2;
constexpr UINT8 EFI_IFR_STRING_UPPERCASE_HEX = 3;
// The two string formats use the same field as the four number formats, and 0 occurs in both sets.
// Whether it means unsigned decimal or ASCII depends on the type of the operand.
constexpr UINT8 EFI_IFR_STRING_ASCII = 0;
constexpr UINT8 EFI_IFR_STRING_UNICODE = 8;

struct EFI_IFR_TO_STRING {
  EFI_IFR_OP_HEADER Header;
  UINT8 Format;
};

// FIND formats.
constexpr UINT8 EFI_IFR_FF_CASE_SENSITIVE = 0x00;
constexpr UINT8 EFI_IFR_FF_CASE_INSENSITIVE = 0x01;

struct EFI_IFR_FIND {
  EFI_IFR_OP_HEADER Header;
  UINT8 Format;
};

// SPAN flags.
constexpr UINT8 EFI_IFR_FLAGS_FIRST_MATCHING = 0x00;
constexpr UINT8 EFI_IFR_FLAGS_FIRST_NON_MATCHING = 0x01;

struct EFI_IFR_SPAN {
  EFI_IFR_OP_HEADER Header;
  UINT8 Flags;
};

// Unlike EFI_IFR_MATCH, which is a bare header, this one names the pattern syntax by GUID and is
// 18 bytes long.
struct EFI_IFR_MATCH2 {
  EFI_IFR_OP_HEADER Header;
  EFI_GUID SyntaxType;
};

// Operators that carry nothing but the header.
struct EFI_IFR_TRUE { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_FALSE { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_ZERO { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_ONE { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_ONES { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_UNDEFINED { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_VERSION { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_LENGTH { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_DUP { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_NOT { EFI_IFR_OP_HEADER Header; };
// Expressions are in postfix order: operands are pushed by earlier opcodes and popped by the
// operator, so operator records need no operand fields.
struct EFI_IFR_AND { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_OR { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_EQUAL { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_NOT_EQUAL { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_GREATER_THAN { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_GREATER_EQUAL { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_LESS_THAN { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_LESS_EQUAL { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_BITWISE_AND { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_BITWISE_OR { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_BITWISE_NOT { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_SHIFT_LEFT { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_SHIFT_RIGHT { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_ADD { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_SUBTRACT { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_MULTIPLY { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_DIVIDE { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_MODULO { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_TO_UINT { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_TO_BOOLEAN { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_TO_UPPER { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_TO_LOWER { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_CATENATE { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_MID { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_TOKEN { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_CONDITIONAL { EFI_IFR_OP_HEADER Header; };
// Opens a scope with pairs of expressions, one to match and one to return, that runs to its
// EFI_IFR_END.
struct EFI_IFR_MAP { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_MATCH { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_READ { EFI_IFR_OP_HEADER Header; };
struct EFI_IFR_WRITE { EFI_IFR_OP_HEADER Header; };

#pragma pack(pop)

// Reading a header from raw bytes (no alignment assumed).
inline UINT8 EfiIfrOpCode(const UINT8* op) { return op[0]; }
// Masks off the scope bit: 0x97 gives 23. None of these readers checks bounds, so a caller walking
// a package must first make sure that two bytes remain, then that the length is at least 2 and
// fits what is left. A length of 0 would keep the walk in place forever.
inline UINT8 EfiIfrOpLength(const UINT8* op) { return op[1] & 0x7F; }
inline bool EfiIfrOpScope(const UINT8* op) { return (op[1] & 0x80) != 0; }
// A header byte pair for writers: length in bits 0-6, scope in bit 7.
constexpr UINT8 EfiIfrLengthScopeByte(UINT8 length, bool scope) {
  // Lengths over 127 are not rejected but wrap: 130 & 0x7F is 2. Writers must check the limit
  // beforehand. The cast is there because the operands are promoted to int.
  return (UINT8)((length & 0x7F) | (scope ? 0x80 : 0));
}

static_assert(sizeof(EFI_IFR_OP_HEADER) == 2, "IFR header is 2 bytes");
static_assert(sizeof(EFI_IFR_STATEMENT_HEADER) == 4, "IFR statement header");
static_assert(sizeof(EFI_IFR_QUESTION_HEADER) == 11, "IFR question header");
static_assert(offsetof(EFI_IFR_QUESTION_HEADER, VarStoreInfo) == 8, "IFR question header");
static_assert(offsetof(EFI_IFR_QUESTION_HEADER, Flags) == 10, "IFR question header");
static_assert(sizeof(EFI_IFR_FORM_SET) == 23, "IFR form set");
static_assert(offsetof(EFI_IFR_FORM_SET, FormSetTitle) == 18, "IFR form set");
static_assert(sizeof(EFI_IFR_FORM) == 6, "IFR form");
static_assert(offsetof(EFI_IFR_ONE_OF_OPTION, Value) == 6, "IFR one-of option");
static_assert(offsetof(EFI_IFR_NUMERIC, data) == 14, "IFR numeric");
// 14 bytes before the union plus its largest member of 24; this is the size of the struct, not of
// a typical record.
static_assert(sizeof(EFI_IFR_NUMERIC) == 14 + 24, "IFR numeric");
static_assert(sizeof(EFI_IFR_CHECKBOX) == 14, "IFR checkbox");
// Counts the single Name element, so it is also the length of a record with an empty name.
static_assert(sizeof(EFI_IFR_VARSTORE) == 23, "IFR varstore");
static_assert(sizeof(EFI_IFR_VARSTORE_EFI) == 27, "IFR varstore efi");
static_assert(sizeof(EFI_IFR_VARSTORE_NAME_VALUE) == 20, "IFR varstore name/value");
static_assert(sizeof(EFI_IFR_DEFAULTSTORE) == 6, "IFR default store");
static_assert(offsetof(EFI_IFR_DEFAULT, Value) == 5, "IFR default");
static_assert(sizeof(EFI_IFR_REF4) == 35, "IFR ref4");
static_assert(sizeof(EFI_IFR_GET) == 7, "IFR get");
static_assert(sizeof(EFI_IFR_EQ_ID_VAL) == 6, "IFR eq id val");
static_assert(sizeof(EFI_IFR_GUID) == 18, "IFR guid");
