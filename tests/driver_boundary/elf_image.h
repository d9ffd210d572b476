// What the boundary check reads from an ELF64 shared object: the entry
// point, the dynamic and static symbols, the libraries it needs and its
// sections. Every offset and count in the file is checked before use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace boundary {

struct ElfSymbol {
  std::string Name;
  uint64_t Value = 0;
  bool Defined = false;  // st_shndx != SHN_UNDEF
  bool Weak = false;
  bool Local = false;
};

struct ElfSection {
  std::string Name;
  uint32_t Type = 0;
  uint64_t Flags = 0;
  uint64_t Size = 0;
};

struct ElfImage {
  uint64_t Entry = 0;
  std::vector<ElfSymbol> DynamicSymbols;  // .dynsym, without the null symbol
  std::vector<ElfSymbol> StaticSymbols;   // .symtab when not stripped
  std::vector<std::string> Needed;        // DT_NEEDED, in order
  std::vector<ElfSection> Sections;
};

// Parses Bytes as a little-endian ELF64 object. On failure returns false
// with a description in *Error and leaves *Image untouched.
bool ParseElfImage(const std::vector<uint8_t>& Bytes, ElfImage* Image, std::string* Error);

// Reads and parses the file at Path.
bool ReadElfImage(const std::string& Path, ElfImage* Image, std::string* Error);

}  // namespace boundary
