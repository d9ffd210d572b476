// The platform's ACPI tables: see acpi_tables.h.
#include "emu/core/acpi_tables.h"

#include <cstring>

namespace emu {

namespace {

#pragma pack(push, 1)
// Assembles one byte block, the RSDP at offset 0 and the XSDT at kXsdtOffset; each structure is
// filled in a zeroed local, checksummed last and copied in, so the packed layouts here are the
// exact bytes of the result.
struct Rsdp {
  char Signature[8];
  uint8_t Checksum;
  char OemId[6];
  uint8_t Revision;
  uint32_t RsdtAddress;
  uint32_t Length;
  uint64_t XsdtAddress;
  uint8_t ExtendedChecksum;
  uint8_t Reserved[3];
};
struct SdtHeader {
  char Signature[4];
  uint32_t Length;
  uint8_t Revision;
  uint8_t Checksum;
  char OemId[6];
  char OemTableId[8];
  uint32_t OemRevision;
  uint32_t CreatorId;
  uint32_t CreatorRevision;
};
#pragma pack(pop)
static_assert(sizeof(Rsdp) == 36, "RSDP size");
static_assert(sizeof(SdtHeader) == 36, "table header size");

// The 36-byte RSDP rounded up to a multiple of 16; 12 zero bytes fill the gap, and the whole block
// is 84 bytes.
constexpr size_t kXsdtOffset = 48;

}  // namespace

uint8_t AcpiByteSum(const uint8_t* bytes, size_t size) {
  uint8_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum = (uint8_t)(sum + bytes[i]);
  return sum;
}

std::vector<uint8_t> BuildAcpiTables(uint64_t address) {
  std::vector<uint8_t> out(kXsdtOffset + sizeof(SdtHeader), 0);
  SdtHeader xsdt;
  memset(&xsdt, 0, sizeof xsdt);
  memcpy(xsdt.Signature, "XSDT", 4);
  xsdt.Length = sizeof xsdt;
  xsdt.Revision = 1;
  memcpy(xsdt.OemId, "VELK  ", 6);
  memcpy(xsdt.OemTableId, "VELKREF ", 8);
  xsdt.OemRevision = 1;
  memcpy(&xsdt.CreatorId, "VELK", 4);
  xsdt.CreatorRevision = 1;
  // Summed while Checksum is still 0, so the negated sum brings the total to 0 modulo 256: a sum
  // of 0x34 gives 0xCC.
  xsdt.Checksum = (uint8_t)(0 - AcpiByteSum(reinterpret_cast<uint8_t*>(&xsdt), sizeof xsdt));
  memcpy(out.data() + kXsdtOffset, &xsdt, sizeof xsdt);

  Rsdp rsdp;
  memset(&rsdp, 0, sizeof rsdp);
  memcpy(rsdp.Signature, "RSD PTR ", 8);
  memcpy(rsdp.OemId, "VELK  ", 6);
  rsdp.Revision = 2;
  rsdp.Length = sizeof rsdp;
  rsdp.XsdtAddress = address + kXsdtOffset;
  // Covers the first 20 bytes only and must come before ExtendedChecksum, whose 36-byte sum
  // includes this byte.
  rsdp.Checksum = (uint8_t)(0 - AcpiByteSum(reinterpret_cast<uint8_t*>(&rsdp), 20));
  rsdp.ExtendedChecksum = (uint8_t)(0 - AcpiByteSum(reinterpret_cast<uint8_t*>(&rsdp), sizeof rsdp));
  memcpy(out.data(), &rsdp, sizeof rsdp);
  return out;
}

}  // namespace emu
