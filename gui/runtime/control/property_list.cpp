// Property lists: append (plain and scaled to the screen), free, and the
// bounded reads of a value into a field.
#include "gui/runtime/control/property_list.h"

#include "engine/core/pool_memory.h"
#include "gui/runtime/view/gui_scale.h"

EFI_STATUS PropertyListAppend(PROPERTY_ENTRY** List, UINT32 Tag, UINT16 Size, const VOID* Value) {
  // A null Value is accepted with Size 0 and gives an element that has only its head.
  if (List == nullptr || (Value == nullptr && Size != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  // Head and value share one block, so FreePropertyList needs a single PoolFree for each element.
  // A 4-byte value takes 16 + 4 = 20 bytes.
  PROPERTY_ENTRY* Entry = static_cast<PROPERTY_ENTRY*>(PoolAllocZeroed(sizeof(PROPERTY_ENTRY) + Size));
  if (Entry == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Entry->Tag = Tag;
  Entry->Size = Size;
  Entry->Next = nullptr;
  if (Size != 0) {
    MemCopy(reinterpret_cast<UINT8*>(Entry) + sizeof(PROPERTY_ENTRY), Value, Size);
  }
  // Tail addresses the link to fill, first *List and then each Next, so an empty list needs no
  // separate case. Every append walks the whole list.
  PROPERTY_ENTRY** Tail = List;
  while (*Tail != nullptr) {
    Tail = &(*Tail)->Next;
  }
  *Tail = Entry;
  return EFI_SUCCESS;
}

EFI_STATUS PropertyListAppendScaled(PROPERTY_ENTRY** List, UINT32 Tag, UINT16 Size, const VOID* Value) {
  PropertyScale Scale = PropertyTagScale(Tag);
  // Arguments that can't be scaled, a null Value included, go on unchanged, which leaves the
  // argument checks to PropertyListAppend.
  if (Scale == PropertyScale::None || Size != sizeof(UINT32) || Value == nullptr) {
    return PropertyListAppend(List, Tag, Size, Value);
  }
  // Value may be unaligned, so it is copied rather than dereferenced.
  UINT32 Raw;
  MemCopy(&Raw, Value, sizeof(Raw));
  UINT32 Scaled = ScalePropertyLength(Scale, Raw);
  return PropertyListAppend(List, Tag, Size, &Scaled);
}

UINT32 ScalePropertyLength(PropertyScale Scale, UINT32 Raw) {
  switch (Scale) {
    case PropertyScale::HorizontalSigned:
      // The cast restores the sign before scaling: 0xFFFFFFF6 is -10, which a factor of 1.25 turns
      // into -12, returned as 0xFFFFFFF4.
      return static_cast<UINT32>(GuiScaleSigned(static_cast<INT32>(Raw), GuiScaleX));
    case PropertyScale::VerticalSigned:
      return static_cast<UINT32>(GuiScaleSigned(static_cast<INT32>(Raw), GuiScaleY));
    case PropertyScale::HorizontalUnsigned:
      return GuiScaleUnsigned(Raw, GuiScaleX);
    case PropertyScale::VerticalUnsigned:
      return GuiScaleUnsigned(Raw, GuiScaleY);
    default:
      return Raw;
  }
}

VOID FreePropertyList(PROPERTY_ENTRY* Head) {
  while (Head != nullptr) {
    // Next lies in the block being freed, so it must be read first.
    PROPERTY_ENTRY* Next = Head->Next;
    PoolFree(Head);
    Head = Next;
  }
}

BOOLEAN PropertyReadUnsigned(const PROPERTY_ENTRY* Entry, UINT32 Width, UINT64* Value) {
  if (Entry == nullptr || Value == nullptr || Entry->Size == 0 || Width == 0 || Width > sizeof(UINT64)) {
    return FALSE;
  }
  UINT32 Count = Entry->Size < Width ? Entry->Size : Width;
  const UINT8* Bytes = PropertyValue(Entry);
  UINT64 Result = 0;
  for (UINT32 Index = 0; Index < Count; Index++) {
    // The byte is widened before the shift, which can reach 56 bits. Bytes 0x34, 0x12 give 0x1234.
    Result |= static_cast<UINT64>(Bytes[Index]) << (8 * Index);
  }
  *Value = Result;
  return TRUE;
}

BOOLEAN PropertyCopyField(const PROPERTY_ENTRY* Entry, VOID* Field, UINTN FieldSize) {
  if (Entry == nullptr || Field == nullptr || Entry->Size == 0) {
    return FALSE;
  }
  UINTN Count = Entry->Size < FieldSize ? Entry->Size : FieldSize;
  // Clearing comes first so that a short value leaves zeroes behind it, not the field's old bytes.
  MemZero(Field, FieldSize);
  MemCopy(Field, PropertyValue(Entry), Count);
  return TRUE;
}

PropertyScale PropertyTagScale(UINT32 Tag) {
  switch (Tag) {
    case kPropX:
    case kPropAlignMarginX:
    case kPropWidgetLength1:
    case kPropWidgetLength2:
      return PropertyScale::HorizontalSigned;
    case kPropY:
    case kPropAlignMarginY:
      return PropertyScale::VerticalSigned;
    case kPropWidth:
      return PropertyScale::HorizontalUnsigned;
    case kPropHeight:
    case kPropFontSize:
      return PropertyScale::VerticalUnsigned;
    default:
      return PropertyScale::None;
  }
}
