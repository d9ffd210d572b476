// The HOB list: see hob_list.h.
#include "emu/core/hob_list.h"

#include <cstring>

namespace emu {

namespace {

// The system memory the list describes (the same range the memory map
// reports as pool and conventional memory).
constexpr uint64_t kMemoryBottom = 0x00100000;
constexpr uint64_t kMemoryLength = 256ull << 20;

// Rounds up to a multiple of 8, so 29 becomes 32 and 32 stays 32.
size_t Align8(size_t n) { return (n + 7) & ~(size_t)7; }

// The length is narrowed to 16 bits, so callers must pass at most 0xFFFF. The two fixed HOBs are
// small, and AddGuidHob bounds the rest.
EFI_HOB_GENERIC_HEADER Header(UINT16 type, size_t length) {
  EFI_HOB_GENERIC_HEADER h;
  h.HobType = type;
  h.HobLength = (UINT16)length;
  h.Reserved = 0;
  return h;
}

}  // namespace

EFI_STATUS HobList::AddGuidHob(const EFI_GUID& name, const void* data, size_t size) {
  // With the header added, the largest accepted data comes to exactly 0xFFF8 bytes, already a
  // multiple of 8, so the padded length still fits HobLength.
  if (size > kMaxGuidHobData) return EFI_BAD_BUFFER_SIZE;
  if (!data && size) return EFI_INVALID_PARAMETER;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  Guids_.push_back(GuidHob{name, std::vector<uint8_t>(p, p + size)});
  return EFI_SUCCESS;
}

// Must add up the same pieces as Build, with the same rounding, because Build clears and fills
// exactly this many bytes.
size_t HobList::Size() const {
  size_t size = sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + sizeof(EFI_HOB_RESOURCE_DESCRIPTOR);
  for (const GuidHob& g : Guids_) size += Align8(sizeof(EFI_HOB_GUID_TYPE) + g.Data.size());
  return size + sizeof(EFI_HOB_GENERIC_HEADER);
}

void HobList::Build(uint8_t* out, uint64_t address) const {
  size_t size = Size();
  memset(out, 0, size);
  EFI_HOB_HANDOFF_INFO_TABLE phit;
  memset(&phit, 0, sizeof phit);
  phit.Header = Header(EFI_HOB_TYPE_HANDOFF, sizeof phit);
  phit.Version = EFI_HOB_HANDOFF_TABLE_VERSION;
  phit.BootMode = BootMode_;
  phit.EfiMemoryBottom = kMemoryBottom;
  phit.EfiMemoryTop = kMemoryBottom + kMemoryLength;
  phit.EfiFreeMemoryBottom = kMemoryBottom;
  phit.EfiFreeMemoryTop = kMemoryBottom + kMemoryLength;
  // Computed from the address the list will be placed at, not from out, and points just past the
  // end-of-list HOB.
  phit.EfiEndOfHobList = address + size;
  memcpy(out, &phit, sizeof phit);
  size_t at = sizeof phit;

  EFI_HOB_RESOURCE_DESCRIPTOR memory;
  memset(&memory, 0, sizeof memory);
  memory.Header = Header(EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, sizeof memory);
  memory.ResourceType = EFI_RESOURCE_SYSTEM_MEMORY;
  memory.ResourceAttribute = EFI_RESOURCE_ATTRIBUTE_PRESENT | EFI_RESOURCE_ATTRIBUTE_INITIALIZED |
                             EFI_RESOURCE_ATTRIBUTE_TESTED | EFI_RESOURCE_ATTRIBUTE_WRITE_BACK_CACHEABLE;
  memory.PhysicalStart = kMemoryBottom;
  memory.ResourceLength = kMemoryLength;
  memcpy(out + at, &memory, sizeof memory);
  at += sizeof memory;

  for (const GuidHob& g : Guids_) {
    // The stored length includes the padding. With a 24-byte header, 5 data bytes give 29, rounded
    // to 32; the 3 spare bytes stay zero from the memset, and a reader can't tell them from data.
    size_t length = Align8(sizeof(EFI_HOB_GUID_TYPE) + g.Data.size());
    EFI_HOB_GUID_TYPE hob;
    hob.Header = Header(EFI_HOB_TYPE_GUID_EXTENSION, length);
    hob.Name = g.Name;
    memcpy(out + at, &hob, sizeof hob);
    if (!g.Data.empty()) memcpy(out + at + sizeof hob, g.Data.data(), g.Data.size());
    at += length;
  }
  EFI_HOB_GENERIC_HEADER end = Header(EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(EFI_HOB_GENERIC_HEADER));
  memcpy(out + at, &end, sizeof end);
}

}  // namespace emu
