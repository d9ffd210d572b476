// Test support of the NVRAM record reader: a builder of record stores
// with names in either form, GUIDs inline or by index, update chains and
// checksums.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "uefi/uefi_base.h"

namespace nvartest {

using Bytes = std::vector<uint8_t>;

constexpr EFI_GUID kGuidA = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
constexpr EFI_GUID kGuidB = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {0xDD, 0xDD, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}};

struct RecordSpec {
  std::string Name;  // empty: data-only
  EFI_GUID Guid = kGuidA;
  Bytes Data;
  bool Ascii = false;
  bool InlineGuid = false;
  bool Valid = true;
  bool Checksum = false;
  int CorruptChecksum = 0;
};

// A store: records, free space, then the GUID table (index 0 last).
struct StoreBuilder {
  Bytes Records;
  std::vector<EFI_GUID> Guids;
  std::vector<size_t> Starts;

  size_t Add(const RecordSpec& r) {
    size_t at = Records.size();
    Bytes rec = {'N', 'V', 'A', 'R', 0, 0, 0xFF, 0xFF, 0xFF, 0};
    uint8_t flags = r.Valid ? 0x80 : 0;
    if (r.Name.empty()) {
      flags |= 0x08;
    } else {
      if (r.InlineGuid) {
        flags |= 0x04;
        const uint8_t* g = reinterpret_cast<const uint8_t*>(&r.Guid);
        rec.insert(rec.end(), g, g + 16);
      } else {
        rec.push_back(GuidIndex(r.Guid));
      }
      if (r.Ascii) flags |= 0x02;
      for (char c : r.Name) {
        rec.push_back(uint8_t(c));
        if (!r.Ascii) rec.push_back(0);
      }
      rec.push_back(0);
      if (!r.Ascii) rec.push_back(0);
    }
    rec.insert(rec.end(), r.Data.begin(), r.Data.end());
    if (r.Checksum) {
      flags |= 0x10;
      rec.insert(rec.end(), {0x01, 0, 4, 0});  // ext flags, checksum byte, ext size 4
    }
    rec[9] = flags;
    rec[4] = uint8_t(rec.size());
    rec[5] = uint8_t(rec.size() >> 8);
    if (r.Checksum) {
      uint8_t sum = uint8_t(rec[4] + rec[5] + rec[9]);
      for (size_t i = 10; i < rec.size(); i++) sum = uint8_t(sum + rec[i]);
      rec[rec.size() - 3] = uint8_t(-sum + r.CorruptChecksum);
    }
    Records.insert(Records.end(), rec.begin(), rec.end());
    Starts.push_back(at);
    return at;
  }
  // Links record `from` to record `to` in the update chain.
  void Chain(size_t from, size_t to) {
    uint32_t next = uint32_t(to - from);
    Records[from + 6] = uint8_t(next);
    Records[from + 7] = uint8_t(next >> 8);
    Records[from + 8] = uint8_t(next >> 16);
  }
  uint8_t GuidIndex(const EFI_GUID& g) {
    for (size_t i = 0; i < Guids.size(); i++)
      if (memcmp(&Guids[i], &g, 16) == 0) return uint8_t(i);
    Guids.push_back(g);
    return uint8_t(Guids.size() - 1);
  }
  Bytes Build(size_t freeBytes = 8) const {
    Bytes out = Records;
    out.insert(out.end(), freeBytes, 0xFF);
    for (size_t i = Guids.size(); i-- > 0;) {
      const uint8_t* g = reinterpret_cast<const uint8_t*>(&Guids[i]);
      out.insert(out.end(), g, g + 16);
    }
    return out;
  }
};

}  // namespace nvartest
