// The platform's SMBIOS tables: see smbios_tables.h.
#include "emu/core/smbios_tables.h"

#include <cstring>
#include <initializer_list>
#include <string>

namespace emu {

namespace {

#pragma pack(push, 1)
struct Smbios3EntryPoint {
  char Anchor[5];
  uint8_t Checksum;
  uint8_t Length;
  uint8_t Major;
  uint8_t Minor;
  uint8_t DocRev;
  uint8_t Revision;
  uint8_t Reserved;
  uint32_t TableMaximumSize;
  uint64_t TableAddress;
};
#pragma pack(pop)
static_assert(sizeof(Smbios3EntryPoint) == 24, "SMBIOS 3 entry point size");

// Appends one structure: the formatted part (type, length, handle, then
// `fields`), then its strings, each NUL-terminated, and the closing NUL.
void AddStructure(std::vector<uint8_t>* out, uint8_t type, uint16_t handle, const std::vector<uint8_t>& fields,
                  std::initializer_list<const char*> strings) {
  out->push_back(type);
  out->push_back((uint8_t)(4 + fields.size()));
  out->push_back((uint8_t)(handle & 0xFF));
  out->push_back((uint8_t)(handle >> 8));
  out->insert(out->end(), fields.begin(), fields.end());
  bool any = false;
  for (const char* s : strings) {
    out->insert(out->end(), s, s + strlen(s) + 1);
    any = true;
  }
  if (!any) out->push_back(0);
  out->push_back(0);
}

void Put16(std::vector<uint8_t>* v, uint16_t x) {
  v->push_back((uint8_t)x);
  v->push_back((uint8_t)(x >> 8));
}

std::vector<uint8_t> BiosInformation() {
  std::vector<uint8_t> f = {1, 2};  // vendor, version
  Put16(&f, 0xE800);                // starting segment
  f.push_back(3);                   // release date
  f.push_back(0x3F);                // ROM size: 64 KiB * (n + 1) = 4 MiB
  const uint64_t characteristics = 1ull << 7 | 1ull << 11 | 1ull << 15;  // PCI, upgradeable, selectable boot
  for (int i = 0; i < 8; ++i) f.push_back((uint8_t)(characteristics >> (8 * i)));
  f.push_back(0x01);  // extension 1: ACPI
  f.push_back(0x08);  // extension 2: UEFI
  f.push_back(1);     // BIOS release 1.0
  f.push_back(0);
  f.push_back(0xFF);  // no embedded controller firmware
  f.push_back(0xFF);
  return f;
}

std::vector<uint8_t> SystemInformation() {
  std::vector<uint8_t> f = {1, 2, 3, 4};  // manufacturer, product, version, serial
  const uint8_t uuid[16] = {0x56, 0x45, 0x4C, 0x4B, 0x52, 0x45, 0x46, 0x00,
                            0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
  f.insert(f.end(), uuid, uuid + 16);
  f.push_back(0x06);  // wake-up type: power switch
  f.push_back(5);     // SKU
  f.push_back(6);     // family
  return f;
}

std::vector<uint8_t> BaseboardInformation() {
  std::vector<uint8_t> f = {1, 2, 3, 4, 0};  // manufacturer, product, version, serial, no asset tag
  f.push_back(0x01);                         // feature flags: hosting board
  f.push_back(0);                            // no location string
  Put16(&f, 0xFFFF);                         // no chassis structure
  f.push_back(0x0A);                         // board type: motherboard
  f.push_back(0);                            // no contained objects
  return f;
}

}  // namespace

std::vector<uint8_t> BuildSmbiosTables(uint64_t address) {
  std::vector<uint8_t> table;
  AddStructure(&table, 0, 0x0000, BiosInformation(), {"Velk", "1.0", "01/01/2026"});
  AddStructure(&table, 1, 0x0001, SystemInformation(),
               {"Velk", "Velk Reference Board", "1.0", "VELK-0001", "VELK-REF", "Velk"});
  AddStructure(&table, 2, 0x0002, BaseboardInformation(), {"Velk", "Velk Reference Board", "1.0", "VRB-0001"});
  AddStructure(&table, 127, 0x0003, {}, {});

  Smbios3EntryPoint ep;
  memset(&ep, 0, sizeof ep);
  memcpy(ep.Anchor, "_SM3_", 5);
  ep.Length = sizeof ep;
  ep.Major = 3;
  ep.Minor = 0;
  ep.Revision = 1;
  ep.TableMaximumSize = (uint32_t)table.size();
  ep.TableAddress = address + kSmbiosStructureOffset;
  uint8_t sum = 0;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&ep);
  for (size_t i = 0; i < sizeof ep; ++i) sum = (uint8_t)(sum + p[i]);
  ep.Checksum = (uint8_t)(0 - sum);

  std::vector<uint8_t> out(kSmbiosStructureOffset, 0);
  memcpy(out.data(), &ep, sizeof ep);
  out.insert(out.end(), table.begin(), table.end());
  return out;
}

}  // namespace emu
