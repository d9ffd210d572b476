// The IFR parser: one formset's forms package into page, control,
// variable and formset-class records in the working tables, with the root
// page's link per parsed formset, the varstore bindings and the
// form-reference table of the formset being parsed.
#pragma once

#include "engine/forms/control_record.h"
#include "engine/forms/formset_record.h"
#include "engine/forms/page_record.h"
#include "uefi/hii/ifr.h"

// GUID of the GUID opcode that marks a check box of its own kind.
inline constexpr EFI_GUID gMarkedCheckboxGuid = {
    0x7FDE1BF0, 0xD936, 0x4E50, {0xAE, 0xF6, 0x56, 0xA1, 0x6D, 0x46, 0x1C, 0xB6}};

// Default store ids that give the manufacturing default: the engine's own
// and the standard manufacturing id of the UEFI specification.
constexpr UINT16 kManufacturingDefaultId = 0x0020;
constexpr UINT16 kStandardManufacturingDefaultId = 0x0001;

// The root page under construction (page id 0) and the links it holds.
struct ROOT_PAGE_BUFFER {
  VOID* Buffer;  // PAGE_RECORD with its offsets, built with AppendToBuffer
  UINTN Allocated;
  UINTN Used;
  UINTN LinkCount;
};
extern ROOT_PAGE_BUFFER gRootPage;
// Frees the root page buffer and zeroes the link count.
VOID RootPageFree();
// Adds a link to the root page: offset 0 (twice when it already holds seven
// links), then a type-1 control record with HiiHandle and Destination as
// destination page, flags 0x1 and Opcode as opcode address; the link count
// grows by one.
EFI_STATUS RootPageAddLink(UINT64 HiiHandle, UINT16 Destination, UINT64 Opcode, UINT16 Prompt);

// The formset GUIDs of the setup database's pages (the loader fills them):
// a formset among them does not get the added-formset page flags.
extern EFI_GUID* gDatabaseFormsetGuids;
extern UINTN gDatabaseFormsetGuidCount;

// Parses the whole forms package of Formset and sets its parsed flag.
// @retval EFI_SUCCESS           Parsed.
// @retval EFI_INVALID_PARAMETER Formset or its package is null, or a
//                               FORM_MAP is shorter than 22 bytes.
// @retval EFI_UNSUPPORTED       The package is not a forms package.
// @retval EFI_VOLUME_CORRUPTED  The opcodes do not hold together (a length
//                               below 2, an opcode past the package end, an
//                               END without scope, a scope left open), or
//                               the package does not start with FORM_SET.
// @retval EFI_ABORTED           The formset's class GUID is not accepted, or
//                               a driver-health formset outside SendForm
//                               (its pages are still made).
// @retval EFI_OUT_OF_RESOURCES  No pool.
EFI_STATUS FormsetParse(FORMSET_RECORD* Formset);

// The page id of a form of the formset being parsed; 0 when the form is
// not in its form-reference table.
UINT16 FormIdToPage(UINT16 FormId);

// Index of the variable "Setup" or "setup" with Guid in the working
// variable table.
BOOLEAN FindFormsetSetupVariable(const EFI_GUID* Guid, UINTN* Index);

// Index of the class record with Guid, Class and Subclass, appended when
// none matches.
EFI_STATUS FormsetClassIndex(const EFI_GUID* Guid, UINT16 Class, UINT16 Subclass, UINT16* Index);

// 31 when the CHECKBOX at Opcode holds a GUID opcode gMarkedCheckboxGuid in
// its scope, else 10. End bounds the opcode stream.
UINT16 CheckboxControlType(const UINT8* Opcode, const UINT8* End);

// Converts one IFR value of Type at Value into Destination (at least 128
// bytes); *Size is the size given for BUFFER and REF values and becomes the
// size written (0 when the type gives no constant). Opcode is the DEFAULT
// whose scope an OTHER value is looked for in, End bounds the stream.
VOID IfrReadDefaultValue(UINT8 Type, const UINT8* Value, UINTN* Size, UINT8* Destination, const UINT8* Opcode,
                         const UINT8* End);
