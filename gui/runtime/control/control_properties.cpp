// CControl::SetProperties: the base property tags applied to the control
// and its views. Values are read by their declared size into fields of
// fixed size, never beyond either (shorter values zero-extended); an entry
// without value bytes is skipped.
#include "engine/core/pool_memory.h"
#include "gui/runtime/control/control.h"
#include "gui/runtime/control/property_list.h"
#include "gui/runtime/view/view.h"

namespace {

// Walks a linked list of tagged entries and stores their values in the control, passing on to the
// view what changes its look or place. SetProperties hands each entry that has a value to
// ApplyProperty, which tries the indexed tag ranges first and then a switch over single tags.
// Image record tags branch off to ApplyImageProperty; whatever lies outside the ranges also goes
// through ApplyViewProperty, after the control's own fields are written. Entries are applied in
// list order, so a later colour or metric replaces an earlier one with the same tag.
constexpr UINTN kGuidBytes = sizeof(EFI_GUID);

// The 4 is the width of the target field and caps the read, so the cast loses nothing. Value
// starts at 0, and a one-byte 0xFF comes out as 255, not as -1, even where the caller casts the
// result to INT32.
UINT32 Read32(const PROPERTY_ENTRY* Entry) {
  UINT64 Value = 0;
  PropertyReadUnsigned(Entry, 4, &Value);
  return static_cast<UINT32>(Value);
}

UINT16 Read16(const PROPERTY_ENTRY* Entry) {
  UINT64 Value = 0;
  PropertyReadUnsigned(Entry, 2, &Value);
  return static_cast<UINT16>(Value);
}

UINT8 Read8(const PROPERTY_ENTRY* Entry) {
  UINT64 Value = 0;
  PropertyReadUnsigned(Entry, 1, &Value);
  return static_cast<UINT8>(Value);
}

// A new buffer of Extra more bytes than the value (at least MinSize), the
// value copied to its start and the rest zero.
VOID* CopyValue(const PROPERTY_ENTRY* Entry, UINTN Extra, UINTN MinSize) {
  // The size is widened before Extra is added, so the sum is formed in UINTN. The caller owns the
  // returned block and must free it with PoolFree; a failed allocation gives null.
  UINTN Size = static_cast<UINTN>(Entry->Size) + Extra;
  VOID* Buffer = PoolAllocZeroed(Size > MinSize ? Size : MinSize);
  if (Buffer != nullptr) {
    MemCopy(Buffer, PropertyValue(Entry), Entry->Size);
  }
  return Buffer;
}

// The image record a GUID (367-371) or id (372-376) tag names: 0, 1, 3
// or 4 (tags 369 and 374, for record 2, are not base tags).
INT32 RecordOfPair(UINT32 Tag, UINT32 First) {
  // Both tag groups share one layout, so 370 - 367 and 375 - 372 both give record 3. The
  // subtraction is unsigned: a tag below First wraps to a huge number and ends in the default
  // case, like 369 - 367 = 2.
  switch (Tag - First) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 3:
      return 3;
    case 4:
      return 4;
    default:
      return -1;
  }
}

}  // namespace

VOID CControl::SetProperties(PROPERTY_ENTRY* List) {
  FreePropertyBuffers();
  // Just the head pointer is kept, the entries are not copied here. A null list ends the loop
  // before its first step.
  PropertyList = List;
  for (const PROPERTY_ENTRY* Entry = List; Entry != nullptr; Entry = Entry->Next) {
    if (Entry->Size == 0) {
      continue;  // nothing to read
    }
    ApplyProperty(Entry);
  }
}

VOID CControl::ApplyProperty(const PROPERTY_ENTRY* Entry) {
  UINT32 Tag = Entry->Tag;
  // Both ends of a range are inclusive and the first tag maps to element 0, so each of these
  // arrays needs at least last - first + 1 elements.
  if (Tag >= kPropColourFirst && Tag <= kPropColourLast) {
    Colours[Tag - kPropColourFirst] = Read32(Entry);
  } else if (Tag >= kPropMetricFirst && Tag <= kPropMetricLast) {
    Metrics[Tag - kPropMetricFirst] = Read32(Entry);
  } else if (Tag >= kPropStateFrameFirst && Tag <= kPropStateFrameLast) {
    StateFrameColours[Tag - kPropStateFrameFirst] = Read32(Entry);
  } else if (Tag >= kPropStateFillFirst && Tag <= kPropStateFillLast) {
    StateFillColours[Tag - kPropStateFillFirst] = Read32(Entry);
  } else if (Tag >= kPropImageGuid0 && Tag <= kPropIconIdLast) {
    ApplyImageProperty(Entry);
  } else {
    switch (Tag) {
      case kPropTextColour:
        TextColour = Read32(Entry);
        break;
      case kPropBackgroundColour:
        BackgroundColour = Read32(Entry);
        break;
      case kPropText:
        // The old text goes first because the pointer is overwritten next; if the new allocation
        // fails, TextData is null and not a stale pointer. A 4-byte value gets 4 + 2 = 6 bytes. A
        // 5-byte value gets 5 + 2 + 1 = 8: one zero byte completes the third character and two
        // more end the string.
        PoolFree(TextData);
        // Always ends in a 0 character: an odd-sized value gets its last
        // character completed first.
        TextData = CopyValue(Entry, sizeof(CHAR16) + (Entry->Size & 1u), 0);
        break;
      case kPropFontGuid:
        SetFontGuid(Entry->Size, PropertyValue(Entry));
        break;
      case kPropFontSize:
        FontSize = Read32(Entry);
        break;
      case kPropTextFlag:
        TextFlag = Read8(Entry);
        break;
      // The slots do not follow the tag numbers: 336, 339, 337 and 338 fill Values[0] to Values[3]
      // in that order.
      case kPropValue336:
        Values[0] = Read32(Entry);
        break;
      case kPropValue339:
        Values[1] = Read32(Entry);
        break;
      case kPropValue337:
        Values[2] = Read32(Entry);
        break;
      case kPropValue338:
        Values[3] = Read32(Entry);
        break;
      case kPropExtraValue:
        ExtraValue = Read32(Entry);
        break;
      default:
        break;
    }
    // Must come after the switch, since the view's text and background colours are taken from the
    // fields it has just set. Tags that fell to the default case, such as position and size, get
    // their effect here.
    ApplyViewProperty(Entry);
  }
}

// The tags that change the views (305 and 306 after their fields above).
VOID CControl::ApplyViewProperty(const PROPERTY_ENTRY* Entry) {
  // Without a view the fields set by ApplyProperty stay stored, but no image buffer is made below.
  if (View == nullptr) {
    return;
  }
  // Points at the control field that owns the buffer of an image tag. It stays null for the other
  // tags, which skips the block after the switch.
  VOID** ImageData = nullptr;
  switch (Entry->Tag) {
    case kPropX: View->SetX(static_cast<INT32>(Read32(Entry))); break;
    case kPropY: View->SetY(static_cast<INT32>(Read32(Entry))); break;
    case kPropWidth: View->SetWidth(static_cast<INT32>(Read32(Entry))); break;
    case kPropHeight: View->SetHeight(static_cast<INT32>(Read32(Entry))); break;
    case kPropTextColour: View->SetForegroundColour(TextColour); break;
    case kPropBackgroundColour: View->SetBackgroundColour(BackgroundColour); break;
    case kPropAlignMarginX: {
      INT32 Margin = static_cast<INT32>(Read32(Entry));
      View->SetAlignMarginX(Margin);
      // The content view is moved as well as given the margin: a value of 8 sets its align margin
      // and its X to 8.
      if (ContentView != nullptr) {
        ContentView->SetAlignMarginX(Margin);
        ContentView->SetX(Margin);
      }
      break;
    }
    case kPropAlignMarginY: {
      INT32 Margin = static_cast<INT32>(Read32(Entry));
      View->SetAlignMarginY(Margin);
      if (ContentView != nullptr) {
        ContentView->SetAlignMarginY(Margin);
        ContentView->SetY(Margin);
      }
      break;
    }
    case kPropAlpha: View->SetAlpha(Read8(Entry)); break;
    // For this flag and those below, a byte other than 0 turns it on, not just 1.
    case kPropAutoHeight: View->SetAutoHeight(Read8(Entry) != 0); break;
    case kPropAutoWidth: View->SetAutoWidth(Read8(Entry) != 0); break;
    case kPropAutoSize: View->SetAutoSize(Read8(Entry) != 0); break;
    case kPropFocusable: View->SetFocusable(Read8(Entry) != 0); break;
    case kPropActiveMarkGroup: View->SetActiveMarkGroup(Read8(Entry) != 0); break;
    case kPropBoxFill: View->SetBoxFill(Read8(Entry) != 0); break;
    case kPropBoxFrame: View->SetBoxFrame(Read8(Entry) != 0); break;
    case kPropBoxGlow: View->SetBoxGlow(Read8(Entry) != 0); break;
    case kPropPassKeysToNext: View->SetPassKeysToNext(Read8(Entry) != 0); break;
    case kPropNormalImage: ImageData = &NormalImageData; break;
    case kPropPressedImage: ImageData = &PressedImageData; break;
    case kPropFocusImage: ImageData = &FocusImageData; break;
    case kPropExtraImage: ImageData = &ExtraImageData; break;
    default: break;
  }
  if (ImageData != nullptr) {
    // A GUID buffer is always 16 bytes, whatever the entry holds.
    PoolFree(*ImageData);
    *ImageData = PoolAllocZeroed(kGuidBytes);
    // On a failed allocation the field is left null and the view gets no call. Otherwise the field
    // owns the new buffer and the view is given its address with id 0.
    if (*ImageData != nullptr) {
      PropertyCopyField(Entry, *ImageData, kGuidBytes);
      View->SetImageById(static_cast<EFI_GUID*>(*ImageData), 0);
    }
  }
}

// Tags 367-386: the GUIDs and ids of the image records.
VOID CControl::ApplyImageProperty(const PROPERTY_ENTRY* Entry) {
  UINT32 Tag = Entry->Tag;
  if (Tag >= kPropIconGuidFirst && Tag <= kPropIconGuidLast) {
    // Icon records follow the first five, so the first icon GUID tag goes to Images[5] and the
    // next to Images[6]. The GUID is copied into the buffer the record already has; a record
    // without one is passed over. The view is not told about icon records here.
    CONTROL_IMAGE_RECORD& Record = Images[5 + Tag - kPropIconGuidFirst];
    if (Record.Guid != nullptr) {
      PropertyCopyField(Entry, Record.Guid, kGuidBytes);
    }
    return;
  }
  if (Tag >= kPropIconIdFirst && Tag <= kPropIconIdLast) {
    Images[5 + Tag - kPropIconIdFirst].ImageId = Read16(Entry);
    return;
  }
  // The icon ranges have returned by now, so one comparison is enough to tell the GUID tags from
  // the id tags.
  BOOLEAN IsGuid = Tag <= kPropImageGuid4;
  INT32 Index = RecordOfPair(Tag, IsGuid ? kPropImageGuid0 : kPropImageId0);
  if (Index < 0) {
    return;
  }
  CONTROL_IMAGE_RECORD& Record = Images[Index];
  if (IsGuid) {
    if (Record.Guid == nullptr) {
      return;
    }
    PropertyCopyField(Entry, Record.Guid, kGuidBytes);
  } else {
    Record.ImageId = Read16(Entry);
  }
  // Both halves of a record are needed, and they may come in either order. If GUID tag 367 comes
  // while the id is still 0, nothing happens until id tag 372 arrives. If the id comes first, the
  // view is set with the GUID the record holds then, and once more when the new GUID is copied in.
  if (Record.ImageId != 0 && Record.Guid != nullptr && View != nullptr) {
    View->SetImageById(Record.Guid, Record.ImageId);
  }
}
