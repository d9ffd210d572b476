// Style tables and the property lists built from them: see style_table.h.
#include "setup/style_table.h"

#include "engine/core/pool_memory.h"
#include "gui/runtime/control/property_list.h"

namespace {

// A range of tags that share a size and a scaling.
struct TAG_RANGE {
  UINT16 First;
  UINT16 Last;
  UINT8 Size;
  PropertyScale Scale;
};

// Every tag a property list carries; the rest are dropped.
constexpr TAG_RANGE kTagRanges[] = {
    // Signed lengths.
    {301, 301, 4, PropertyScale::HorizontalSigned},
    {322, 322, 4, PropertyScale::HorizontalSigned},
    {333, 334, 4, PropertyScale::HorizontalSigned},
    {302, 302, 4, PropertyScale::VerticalSigned},
    {323, 323, 4, PropertyScale::VerticalSigned},
    // Unsigned lengths.
    {303, 303, 4, PropertyScale::HorizontalUnsigned},
    {350, 351, 4, PropertyScale::HorizontalUnsigned},
    {362, 365, 4, PropertyScale::HorizontalUnsigned},
    {402, 404, 4, PropertyScale::HorizontalUnsigned},
    {513, 513, 4, PropertyScale::HorizontalUnsigned},
    {527, 527, 4, PropertyScale::HorizontalUnsigned},
    {537, 537, 4, PropertyScale::HorizontalUnsigned},
    {304, 304, 4, PropertyScale::VerticalUnsigned},
    {310, 310, 4, PropertyScale::VerticalUnsigned},
    {512, 512, 4, PropertyScale::VerticalUnsigned},
    {528, 528, 4, PropertyScale::VerticalUnsigned},
    {538, 538, 4, PropertyScale::VerticalUnsigned},
    // Four bytes as they stand.
    {305, 306, 4, PropertyScale::None},
    {314, 317, 4, PropertyScale::None},
    {336, 347, 4, PropertyScale::None},
    {389, 389, 4, PropertyScale::None},
    {397, 397, 4, PropertyScale::None},
    {407, 407, 4, PropertyScale::None},
    {517, 518, 4, PropertyScale::None},
    {1000, 1024, 4, PropertyScale::None},
    // One byte.
    {312, 312, 1, PropertyScale::None},
    {328, 332, 1, PropertyScale::None},
    {335, 335, 1, PropertyScale::None},
    {348, 349, 1, PropertyScale::None},
    {352, 355, 1, PropertyScale::None},
    {366, 366, 1, PropertyScale::None},
    {388, 388, 1, PropertyScale::None},
    {390, 395, 1, PropertyScale::None},
    {398, 401, 1, PropertyScale::None},
    {405, 406, 1, PropertyScale::None},
    {408, 409, 1, PropertyScale::None},
    // Two bytes.
    {372, 373, 2, PropertyScale::None},
    {375, 376, 2, PropertyScale::None},
    {382, 386, 2, PropertyScale::None},
    {549, 558, 2, PropertyScale::None},
    {562, 564, 2, PropertyScale::None},
    {582, 597, 2, PropertyScale::None},
    {599, 605, 2, PropertyScale::None},
    // Eight bytes.
    {356, 361, 8, PropertyScale::None},
    {387, 387, 8, PropertyScale::None},
    // Sixteen bytes: GUIDs and other records.
    {309, 309, 16, PropertyScale::None},
    {313, 313, 16, PropertyScale::None},
    {324, 324, 16, PropertyScale::None},
    {326, 327, 16, PropertyScale::None},
    {367, 368, 16, PropertyScale::None},
    {370, 371, 16, PropertyScale::None},
    {377, 379, 16, PropertyScale::None},
    {381, 381, 16, PropertyScale::None},
    {501, 510, 16, PropertyScale::None},
    {514, 516, 16, PropertyScale::None},
    {519, 526, 16, PropertyScale::None},
    {529, 536, 16, PropertyScale::None},
    {539, 548, 16, PropertyScale::None},
    {559, 561, 16, PropertyScale::None},
    {565, 571, 16, PropertyScale::None},
    {573, 581, 16, PropertyScale::None},
};

// Puts the number together low byte first, the order in which StyleNumber stores it, and reads
// single bytes, so the value needs no alignment: 2C 01 00 00 gives 300.
UINT32 ReadValue32(const UINT8* Value) {
  return static_cast<UINT32>(Value[0]) | (static_cast<UINT32>(Value[1]) << 8) |
         (static_cast<UINT32>(Value[2]) << 16) | (static_cast<UINT32>(Value[3]) << 24);
}

}  // namespace

// Takes the first range that holds Tag, with both ends included: 363 falls in 362 to 365, while
// 380 falls between two ranges and gives FALSE. Either output may be null, and neither is written
// on FALSE.
BOOLEAN StyleTagLayout(UINT32 Tag, UINT16* Size, PropertyScale* Scale) {
  for (const TAG_RANGE& Range : kTagRanges) {
    if (Tag >= Range.First && Tag <= Range.Last) {
      if (Size != nullptr) {
        *Size = Range.Size;
      }
      if (Scale != nullptr) {
        *Scale = Range.Scale;
      }
      return TRUE;
    }
  }
  return FALSE;
}

// Recurses into children and loops over siblings, so the stack grows with the depth of the tree
// and not with its width. Siblings of the node passed in are not touched.
VOID ApplyStyleTable(SETUP_NODE* Node, const STYLE_TABLE_ENTRY* Table) {
  if (Node == nullptr || Table == nullptr) {
    return;
  }
  // Set before the lookup, so a node without a run is marked as well.
  Node->Dirty = kDirtyValue;
  if (Node->ElementId != 0) {
    // Goes entry by entry, and a run's end carries its key too. A run that is nothing but its end
    // therefore matches, and the node's list becomes empty instead of being kept.
    for (const STYLE_TABLE_ENTRY* Entry = Table; Entry->ElementId != 0; Entry++) {
      if (Entry->ElementId == Node->ElementId) {
        BuildPropertyList(&Node->Properties, Entry);
        // Makes the first run win. Without it the list would be built again from each later entry
        // of the key, each time starting further into the run.
        break;
      }
    }
  }
  for (SETUP_NODE* Child = Node->FirstChild; Child != nullptr; Child = Child->Next) {
    ApplyStyleTable(Child, Table);
  }
}

VOID BuildPropertyList(PROPERTY_ENTRY** List, const STYLE_TABLE_ENTRY* Run) {
  if (List == nullptr) {
    return;
  }
  // The old list goes before Run is looked at, so a null Run also leaves the list empty. *List
  // must be null or a list that may be freed, never an uninitialised pointer.
  FreePropertyList(*List);
  *List = nullptr;
  if (Run == nullptr) {
    return;
  }
  PROPERTY_ENTRY* Built = nullptr;
  // Looks at the tag alone and not at the key. A run that lacks its end would go on into the
  // entries of the next key.
  for (const STYLE_TABLE_ENTRY* Entry = Run; Entry->PropertyCode != 0; Entry++) {
    UINT16 Size = 0;
    PropertyScale Scale = PropertyScale::None;
    if (!StyleTagLayout(Entry->PropertyCode, &Size, &Scale)) {
      continue;
    }
    // Scaling works on this copy, so the table keeps its authored lengths and can be applied again
    // after a change of screen size without scaling a length twice.
    UINT8 Value[16];
    MemCopy(Value, Entry->Value, sizeof(Value));
    // Each scaled tag has size 4, so the four bytes replaced here are the whole property. At 1280
    // x 1024 tag 301 turns 90 into 112.5, cut to 112.
    if (Scale != PropertyScale::None) {
      UINT32 Scaled = ScalePropertyLength(Scale, ReadValue32(Entry->Value));
      MemCopy(Value, &Scaled, sizeof(Scaled));
    }
    // Size decides how much of the 16 bytes counts: a one-byte tag authored as 0x0102 carries just
    // 02.
    PropertyListAppend(&Built, Entry->PropertyCode, Size, Value);
  }
  *List = Built;
}

// Replaces all 16 bytes whatever the tag's size, with the value as authored, not scaled. Property
// lists built earlier keep the old value until they are built again.
BOOLEAN StyleTableSetValue(STYLE_TABLE_ENTRY* Table, UINT32 ElementId, UINT32 PropertyCode, const UINT8 Value[16]) {
  if (Table == nullptr || Value == nullptr) {
    return FALSE;
  }
  for (STYLE_TABLE_ENTRY* Entry = Table; Entry->ElementId != 0; Entry++) {
    if (Entry->ElementId == ElementId && Entry->PropertyCode == PropertyCode) {
      MemCopy(Entry->Value, Value, sizeof(Entry->Value));
      return TRUE;
    }
  }
  return FALSE;
}

CStyleTableBuilder::CStyleTableBuilder(UINTN Capacity) {
  // The additional entry is the one Finish writes the table's end to.
  Entries = static_cast<STYLE_TABLE_ENTRY*>(PoolAllocZeroed((Capacity + 1) * sizeof(STYLE_TABLE_ENTRY)));
  // With no memory the capacity becomes 0, so Put drops every entry instead of writing through a
  // null pointer. The member needs this-> because the parameter has the same name.
  this->Capacity = Entries != nullptr ? Capacity : 0;
}

// Once an entry is dropped Count stays at Capacity, so later ones are dropped too and the table
// holds an unbroken beginning of what was added.
VOID CStyleTableBuilder::Put(const STYLE_TABLE_ENTRY& Entry) {
  if (Count >= Capacity) {
    Overflow = TRUE;
    return;
  }
  Entries[Count++] = Entry;
}

VOID CStyleTableBuilder::Add(UINT32 ElementId, UINT32 Tag, UINT64 Value) { Put(StyleNumber(ElementId, Tag, Value)); }

VOID CStyleTableBuilder::AddGuid(UINT32 ElementId, UINT32 Tag, const EFI_GUID& Guid) {
  Put(StyleGuid(ElementId, Tag, Guid));
}

// Takes four entries. The cast to UINT32 keeps a negative length within the four bytes that are
// read back: -20 is stored as EC FF FF FF followed by zeros.
VOID CStyleTableBuilder::Box(UINT32 ElementId, INT32 X, INT32 Y, INT32 Width, INT32 Height) {
  Add(ElementId, kPropX, static_cast<UINT32>(X));
  Add(ElementId, kPropY, static_cast<UINT32>(Y));
  Add(ElementId, kPropWidth, static_cast<UINT32>(Width));
  Add(ElementId, kPropHeight, static_cast<UINT32>(Height));
}

// Takes two entries of the capacity.
VOID CStyleTableBuilder::Image(UINT32 ElementId, const EFI_GUID& ImageSet, UINT16 ImageId) {
  AddGuid(ElementId, 367, ImageSet);
  Add(ElementId, 372, ImageId);
}

// Counts against the capacity like any other entry, so Capacity must include one for each run.
VOID CStyleTableBuilder::End(UINT32 ElementId) { Put(StyleRunEnd(ElementId)); }

// Leaves Count alone, so an entry added afterwards overwrites the end and Finish has to be called
// again. The table's end has tag 0 as well, which stops a last run whose own end was dropped.
STYLE_TABLE_ENTRY* CStyleTableBuilder::Finish() {
  if (Entries == nullptr) {
    return nullptr;
  }
  // The array has one entry beyond Capacity, so the end always fits.
  Entries[Count] = StyleTableEnd();
  return Entries;
}
