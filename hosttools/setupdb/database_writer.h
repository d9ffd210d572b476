// Lays out a setup database from its description: the 16-byte subtype GUID,
// the header of u32 table offsets, the screen defaults, the page list and
// pages, the control block, the variable and class lists with their
// records, the auxiliary block and the special-control list, byte-exact to
// the engine's record layouts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosttools/setupdb/setup_description.h"

namespace setupdb {

// The database section's subtype GUID.
constexpr EFI_GUID kDatabaseSubtypeGuid = {0xFE612B72, 0x203C, 0x47B1, {0x85, 0x60, 0xA6, 0x6D, 0x94, 0x6E, 0xB3, 0x71}};

struct WriteOptions {
  // Start with the subtype GUID (the body of a section of type 0x18); off
  // for a manifest's FREEFORM statement, which adds the GUID itself.
  bool WithSubtypeGuid = true;
};

// Builds the database into *out (replaced only on success); false with
// *error set when a table would not fit the 32-bit offsets.
bool WriteDatabase(const Description& d, const WriteOptions& opt, std::vector<uint8_t>* out, std::string* error);

// Checks the variables at the engine's fixed indices against the names and
// GUIDs the engine relies on (VIRERIDivev, BootOrder, LegacyDevOrder,
// DynamicPageCount, DriverOrder) and the indices 1-25 being present.
bool CheckEngineVariables(const Description& d, std::string* error);

}  // namespace setupdb
