// The page record: one per form, a 32-byte header followed by the offsets
// of the page's control records in the control block, with the page flags.
#pragma once

#include "uefi/uefi_base.h"

// HII handle values with a meaning of their own.
constexpr UINT64 kPageHandleNone = 0;        // the root page and dropped pages
constexpr UINT64 kPageHandleRemoved = 0xFFFF;  // removed, waiting to be reused

// Page flags.
constexpr UINT32 PAGE_FLAG_UNLISTED_TOP = 0x01;  // top-level page of a formset the database does not list
constexpr UINT32 PAGE_FLAG_MODAL = 0x10;         // modal form
constexpr UINT32 PAGE_FLAG_ADDED_TOP = 0x20;     // top-level page of a formset added outside SendForm
constexpr UINT32 PAGE_FLAG_FORM_MAP = 0x40;      // from a FORM_MAP with the standard map method

#pragma pack(push, 1)
struct PAGE_RECORD {
  UINT64 HiiHandle;
  UINT16 FormsetClassIndex;
  UINT16 FormId;
  UINT16 Reserved1;
  UINT16 TitleStringId;
  UINT16 PageId;
  UINT16 ParentPageId;  // 0 = top level
  UINT32 Flags;
  UINT32 Reserved2;
  UINT32 ControlCount;
  UINT32 ControlOffsets[1];  // ControlCount entries, from the control block
};
#pragma pack(pop)

constexpr UINTN kPageRecordHeaderSize = 32;
static_assert(offsetof(PAGE_RECORD, FormsetClassIndex) == 8, "class index at 8");
static_assert(offsetof(PAGE_RECORD, FormId) == 10, "form id at 10");
static_assert(offsetof(PAGE_RECORD, TitleStringId) == 14, "title at 14");
static_assert(offsetof(PAGE_RECORD, PageId) == 16, "page id at 16");
static_assert(offsetof(PAGE_RECORD, ParentPageId) == 18, "parent at 18");
static_assert(offsetof(PAGE_RECORD, Flags) == 20, "flags at 20");
static_assert(offsetof(PAGE_RECORD, ControlCount) == 28, "control count at 28");
static_assert(offsetof(PAGE_RECORD, ControlOffsets) == kPageRecordHeaderSize, "offsets follow the header");

// Bytes of a page record with Count controls.
constexpr UINT64 PageRecordSize(UINT64 Count) { return kPageRecordHeaderSize + 4 * Count; }

// Control offset Index of a page (the caller keeps Index below the count).
inline UINT32 PageControlOffset(const PAGE_RECORD* Page, UINTN Index) {
  UINT32 Value;
  __builtin_memcpy(&Value, reinterpret_cast<const UINT8*>(Page) + kPageRecordHeaderSize + 4 * Index, sizeof Value);
  return Value;
}
