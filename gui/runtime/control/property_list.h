// Property lists: singly linked lists of tagged values that configure a
// control. An element is one allocation of its 16-byte head and its value
// bytes. The builder appends (scaling lengths to the screen as it goes)
// and frees the list; controls read it.
#pragma once

#include "gui/runtime/control/property_tags.h"
#include "uefi/uefi_base.h"

struct PROPERTY_ENTRY {
  UINT32 Tag;
  UINT16 Size;            // number of value bytes that follow the head
  PROPERTY_ENTRY* Next;   // null at the end
  // Size bytes of value; integers little-endian from the first byte.
};
static_assert(sizeof(PROPERTY_ENTRY) == 16, "the value starts 16 bytes into an element");

inline const UINT8* PropertyValue(const PROPERTY_ENTRY* Entry) {
  return reinterpret_cast<const UINT8*>(Entry) + sizeof(PROPERTY_ENTRY);
}

// Appends a copy of Size bytes of Value under Tag at the tail of *List.
// @retval EFI_SUCCESS           appended
// @retval EFI_INVALID_PARAMETER List is null, or Value is null with a Size
// @retval EFI_OUT_OF_RESOURCES  no memory (the list is unchanged)
EFI_STATUS PropertyListAppend(PROPERTY_ENTRY** List, UINT32 Tag, UINT16 Size, const VOID* Value);

// As PropertyListAppend, with a length tag's 4-byte value (a design value
// for the 1024 x 768 screen) scaled by GuiScaleX or GuiScaleY and
// truncated; other tags and sizes are appended as they are.
EFI_STATUS PropertyListAppendScaled(PROPERTY_ENTRY** List, UINT32 Tag, UINT16 Size, const VOID* Value);

// A 4-byte length value scaled by its axis and signedness (Raw as it is for
// PropertyScale::None).
UINT32 ScalePropertyLength(PropertyScale Scale, UINT32 Raw);

// Frees every element from Head on; null does nothing.
VOID FreePropertyList(PROPERTY_ENTRY* Head);

// The first Width bytes (at most 8) of the entry's value as a little-endian
// number, zero-extended when the entry holds fewer; FALSE (and *Value
// untouched) for an entry without value bytes.
BOOLEAN PropertyReadUnsigned(const PROPERTY_ENTRY* Entry, UINT32 Width, UINT64* Value);

// Copies up to FieldSize bytes of the entry's value into Field and zeroes
// the rest of it; FALSE (and Field untouched) for an entry without value.
BOOLEAN PropertyCopyField(const PROPERTY_ENTRY* Entry, VOID* Field, UINTN FieldSize);
