// The question-data holders a control receives with its value (string
// lengths, one-of options, numeric limits), tagged by their kind, and the
// release of a holder by kind.
#pragma once

#include "gui/runtime/control/question_data_release.h"
#include "uefi/uefi_base.h"

// Holder kinds; 0 means no holder.
enum : UINT32 {
  kQuestionDataNone = 0,
  kQuestionDataLength = 201,        // QUESTION_DATA_LENGTH
  kQuestionDataOptions = 202,       // QUESTION_DATA_OPTIONS
  kQuestionDataOptionEntry = 203,   // OPTION_ENTRY
  kQuestionDataSigned8 = 204,       // QUESTION_DATA_NUMERIC8
  kQuestionDataSigned16 = 205,      // QUESTION_DATA_NUMERIC16
  kQuestionDataSigned32 = 206,      // QUESTION_DATA_NUMERIC32
  kQuestionDataSigned64 = 207,      // QUESTION_DATA_NUMERIC64
  kQuestionDataUnsigned8 = 208,
  kQuestionDataUnsigned16 = 209,
  kQuestionDataUnsigned32 = 210,
  kQuestionDataUnsigned64 = 211,
};

// Every holder starts with its kind.
struct QUESTION_DATA {
  UINT32 Kind;
};

// 201: string and password questions; lengths in characters.
struct QUESTION_DATA_LENGTH {
  UINT32 Kind;
  UINT16 MinLength;
  UINT16 MaxLength;
};

// 203: one option of a one-of holder. Value is the option's UTF-16 text
// (null when the option has no string).
struct OPTION_ENTRY {
  UINT32 Kind;
  UINT8 Flag;
  UINT32 ValueKind;
  CHAR16* Value;
};

// 202: one-of questions. Options points at OptionCount entries; DisplayText,
// when present, is shown in place of the chosen option's text. The holder
// owns the option array, every option text and the display text: a list
// row that shows an option text takes a copy of it.
struct QUESTION_DATA_OPTIONS {
  UINT32 Kind;
  UINT8 OptionCount;
  OPTION_ENTRY* Options;
  CHAR16* DisplayText;
};

// 204-211: numeric questions, one layout per storage width (signed kinds
// 204-207, unsigned 208-211); the step is half as wide as the value, but
// 8 bits for 1-byte values.
struct QUESTION_DATA_NUMERIC8 {
  UINT32 Kind;
  UINT8 Minimum;
  UINT8 Maximum;
  UINT8 Step;
  UINT8 DisplayFlags;
};
struct QUESTION_DATA_NUMERIC16 {
  UINT32 Kind;
  UINT16 Minimum;
  UINT16 Maximum;
  UINT8 Step;
  UINT8 DisplayFlags;
};
struct QUESTION_DATA_NUMERIC32 {
  UINT32 Kind;
  UINT32 Minimum;
  UINT32 Maximum;
  UINT16 Step;
  UINT8 DisplayFlags;
};
struct QUESTION_DATA_NUMERIC64 {
  UINT32 Kind;
  UINT64 Minimum;
  UINT64 Maximum;
  UINT32 Step;
  UINT8 DisplayFlags;
};
