// The formset loader: the formset table with its synthetic root formset,
// the forms packages exported from the HII database, the database pages
// reused for unchanged formsets, the parse of every other formset, the
// merge into the current tables and the HII package notifications.
#pragma once

#include "engine/forms/formset_class_record.h"
#include "engine/forms/formset_record.h"
#include "engine/forms/ifr_walk.h"
#include "uefi/hii/hii_types.h"

extern FORMSET_RECORD* gFormsets;  // gFormsetCount records, the root formset last
extern UINTN gFormsetCount;
extern EFI_HII_HANDLE* gFormsetHandles;  // one per formset record
// Formsets parsed successfully at run time ("DynamicPageCount").
extern UINT64 gDynamicPageCount;
// The root formset's buffer (its REF opcodes are the root links' opcodes).
extern UINT8* gRootFormsetBuffer;
extern UINTN gRootFormsetSize;
// SendForm's handles while it loads (gSendFormRunning set).
extern EFI_HII_HANDLE* gSendFormHandles;
extern UINTN gSendFormHandleCount;
// The three forms-package notifications (new, remove, add).
extern EFI_HANDLE gFormsNotifyHandles[3];

inline constexpr EFI_GUID gDynamicPageCountGuid = {
    0xB63BF800, 0xF267, 0x4F55, {0x92, 0x17, 0xE9, 0x7F, 0xB3, 0xB6, 0x98, 0x46}};
// The formset of the special pages that get their own root links.
inline constexpr EFI_GUID gSpecialPagesFormsetGuid = {
    0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};
// Package lists the graphical setup finds by GUID.
inline constexpr EFI_GUID gSetupPackageListGuid = {
    0xD37BCD57, 0xABA1, 0x44E6, {0xA9, 0x2C, 0x89, 0x8B, 0x15, 0x8F, 0x2F, 0x59}};

// Builds all current tables from the setup database and the HII forms
// packages.
// @retval EFI_SUCCESS           Built.
// @retval EFI_NOT_FOUND         No HII Database protocol.
// @retval EFI_OUT_OF_RESOURCES  No pool.
// @retval other                 A notification could not be registered.
EFI_STATUS SetupDataLoad();
// SetupDataLoad when no page has an HII handle yet (nothing was parsed)
// and the HII database holds forms packages; EFI_SUCCESS otherwise.
EFI_STATUS SetupDataLoadOnce();
// Frees everything SetupDataLoad built, unregisters the notifications and
// points the current tables back at the database's own (SetupDataRelease).
EFI_STATUS SetupTablesRelease();

// A pool copy of the forms package of a package list (package header
// first), or null: the list must export, hold at least 21 bytes, have a
// forms package before its end package whose opcodes hold together and
// start with FORM_SET. *Size (optional) receives the exported size.
UINT8* FormsetExportForms(EFI_HII_HANDLE Handle, UINT64* Size);
// A buffer that several exports reuse: it grows to the largest list
// exported through it. Empty at first ({}); its owner frees Base.
struct EXPORT_BUFFER {
  UINT8* Base;
  UINTN Size;
};
// As FormsetExportForms, the list exported into *Buffer (a new, larger
// block when it does not fit) instead of a buffer of its own, so that the
// exports of many lists allocate once for all of them. With OpcodeStarts,
// the copy's block also holds, after the package (at its length rounded
// up to 8 bytes), the map the check of its stream makes of where each
// opcode starts (one bit per byte of the package, IfrOpcodeMapped), and
// *OpcodeStarts points at it; a map of the same size with the bits of the
// FORM and FORM_MAP opcodes alone follows it (FormsetFormStarts).
UINT8* FormsetExportFormsInto(EXPORT_BUFFER* Buffer, EFI_HII_HANDLE Handle, UINT64* Size,
                              const UINT64** OpcodeStarts = nullptr);
// The map of the FORM and FORM_MAP opcodes that follows the opcode map
// OpcodeStarts of a package of Length bytes.
inline const UINT64* FormsetFormStarts(const UINT64* OpcodeStarts, UINTN Length) {
  return OpcodeStarts + IfrOpcodeMapWords(Length);
}
// Class and subclass of a formset from its GUID opcodes (0 when none).
// The package is meant to hold a validated stream (FormsetExportForms);
// whatever its bytes, the walk stays inside it: it covers only the whole
// opcodes of the FORM_SET's scope (IfrScopeLength) and reads their fields
// through the bounded field readers.
VOID FormsetReadClass(FORMSET_RECORD* Formset);
// The title and help string ids (FORM_SET offsets 18 and 20) of the
// formset of the table whose HII handle is HiiHandle.
// @retval EFI_INVALID_PARAMETER  No formset has that handle, or an out
//                                pointer is null.
EFI_STATUS FormsetGetTitleAndHelp(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID* Title, EFI_STRING_ID* Help);
// The handles to load (SendForm's, else every package list) in a new
// buffer; *Count of them.
EFI_STATUS FormsetCollectHandles(EFI_HII_HANDLE** Handles, UINTN* Count);
// The first formset other than the root with the class record's GUID,
// Class and Subclass that holds form FormId; the root's index when none.
// While a form-id index is open its lists answer which forms a formset
// holds; a formset whose package changed since is walked again.
UINTN FormsetFindIndex(const FORMSET_CLASS_RECORD* ClassRecord, UINT16 Class, UINT16 Subclass, UINT16 FormId);
// Opens (or builds again) the form-id index of the formset table as it
// stands; without memory the streams are walked as before. Close frees it.
VOID FormsetFormIndexOpen();
VOID FormsetFormIndexClose();
// The *Occurrence-th package list with gSetupPackageListGuid (*Occurrence
// is incremented), or all ones when there is none.
EFI_HII_HANDLE HiiFindListByGuid(UINTN* Occurrence);
// The page id of the page of form FormId in the formset with class GUID
// Guid; 0 when none.
UINT16 FindPageByFormsetForm(const EFI_GUID* Guid, UINT16 FormId);
