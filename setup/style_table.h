// Style tables: the static per-page tables, authored for a 1024 x 768
// screen, that hold one run of properties per style key (ElementId), and
// the property lists built from them for the nodes of a tree, with lengths
// scaled to the real screen.
#pragma once

#include "gui/runtime/control/property_tags.h"
#include "setup/setup_node.h"

struct PROPERTY_ENTRY;

// One entry: a style key (0 ends the table), a property tag (0 ends the run
// of its key) and the value, read as the tag's size from its start.
struct STYLE_TABLE_ENTRY {
  UINT32 ElementId;
  UINT32 PropertyCode;
  UINT8 Value[16];
};
static_assert(sizeof(STYLE_TABLE_ENTRY) == 24, "key, tag and a 16-byte value");

// The size and scaling of a tag; FALSE for a tag that property lists do
// not carry (it is dropped while building).
BOOLEAN StyleTagLayout(UINT32 Tag, UINT16* Size, PropertyScale* Scale);

// Pre-order over the subtree: Dirty 4, and a property list built from the
// node's first run in Table (the node keeps its list when the table has no
// run for its ElementId; ElementId 0 never finds one).
VOID ApplyStyleTable(SETUP_NODE* Node, const STYLE_TABLE_ENTRY* Table);

// Frees *List and replaces it with a list built from the run that starts at
// Run: the carried tags in run order, scaled where their tag says; a run
// that starts with tag 0 gives an empty list. A property that finds no
// memory is left out.
VOID BuildPropertyList(PROPERTY_ENTRY** List, const STYLE_TABLE_ENTRY* Run);

// Overwrites the value of the first entry of (ElementId, PropertyCode) in a
// table ended by ElementId 0; FALSE when the table has no such entry.
BOOLEAN StyleTableSetValue(STYLE_TABLE_ENTRY* Table, UINT32 ElementId, UINT32 PropertyCode, const UINT8 Value[16]);

// A table entry from a number (little-endian in the value's first bytes)
// and from a GUID, for the tables of the pages.
constexpr STYLE_TABLE_ENTRY StyleNumber(UINT32 ElementId, UINT32 Tag, UINT64 Value) {
  return STYLE_TABLE_ENTRY{ElementId,
                           Tag,
                           {static_cast<UINT8>(Value), static_cast<UINT8>(Value >> 8), static_cast<UINT8>(Value >> 16),
                            static_cast<UINT8>(Value >> 24), static_cast<UINT8>(Value >> 32),
                            static_cast<UINT8>(Value >> 40), static_cast<UINT8>(Value >> 48),
                            static_cast<UINT8>(Value >> 56)}};
}
constexpr STYLE_TABLE_ENTRY StyleGuid(UINT32 ElementId, UINT32 Tag, const EFI_GUID& Guid) {
  return STYLE_TABLE_ENTRY{
      ElementId,
      Tag,
      {static_cast<UINT8>(Guid.Data1), static_cast<UINT8>(Guid.Data1 >> 8), static_cast<UINT8>(Guid.Data1 >> 16),
       static_cast<UINT8>(Guid.Data1 >> 24), static_cast<UINT8>(Guid.Data2), static_cast<UINT8>(Guid.Data2 >> 8),
       static_cast<UINT8>(Guid.Data3), static_cast<UINT8>(Guid.Data3 >> 8), Guid.Data4[0], Guid.Data4[1],
       Guid.Data4[2], Guid.Data4[3], Guid.Data4[4], Guid.Data4[5], Guid.Data4[6], Guid.Data4[7]}};
}
// The end of a run and of a table.
constexpr STYLE_TABLE_ENTRY StyleRunEnd(UINT32 ElementId) { return STYLE_TABLE_ENTRY{ElementId, 0, {}}; }
constexpr STYLE_TABLE_ENTRY StyleTableEnd() { return STYLE_TABLE_ENTRY{0, 0, {}}; }

// A style table assembled at run time in a pool array (a page whose values
// depend on its style set): entries go in order, each run ends with End,
// Finish ends the table. Entries that do not fit are dropped and the table
// counts as overflowed; the caller frees Entries.
class CStyleTableBuilder {
 public:
  // Room for Capacity entries and the table's end; no memory leaves the
  // builder empty (Entries null).
  explicit CStyleTableBuilder(UINTN Capacity);
  VOID Add(UINT32 ElementId, UINT32 Tag, UINT64 Value);
  VOID AddGuid(UINT32 ElementId, UINT32 Tag, const EFI_GUID& Guid);
  // Tags 301 to 304.
  VOID Box(UINT32 ElementId, INT32 X, INT32 Y, INT32 Width, INT32 Height);
  // An image of an image set: tags 367 (the set's GUID) and 372 (the id).
  VOID Image(UINT32 ElementId, const EFI_GUID& ImageSet, UINT16 ImageId);
  VOID End(UINT32 ElementId);
  // The table, ended; null without memory.
  STYLE_TABLE_ENTRY* Finish();
  BOOLEAN Overflowed() const { return Overflow; }

  STYLE_TABLE_ENTRY* Entries = nullptr;
  UINTN Capacity = 0;
  UINTN Count = 0;

 private:
  VOID Put(const STYLE_TABLE_ENTRY& Entry);
  BOOLEAN Overflow = FALSE;
};
