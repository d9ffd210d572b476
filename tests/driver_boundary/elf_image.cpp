// Reading an ELF64 shared object for the boundary check: header, section
// table, symbol tables and the dynamic section, each bounded by the file.
#include "tests/driver_boundary/elf_image.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace boundary {
namespace {

// Decodes an ELF64 file held in memory, checking each range before it is read. ParseElfImage runs
// the steps in order: ReadHeader accepts the format, ReadSections proves that the sections' file
// ranges lie inside the bytes, and ReadSymbols and ReadNeeded then decode tables relying on that
// proof. Names are resolved through Reader::String, which needs a section already checked this
// way. Each step reports through Fail and stops the parse, and the caller's image is assigned only
// at the end.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : Bytes_(bytes) {}

  // True when [offset, offset + size) lies inside the file.
  bool Covers(uint64_t offset, uint64_t size) const {
    // Compares with the space left instead of adding, because offset + size can wrap: offset 16
    // with size 2^64 - 8 sums to 8 and would look valid. In a 100-byte file, offset 90 with size
    // 20 fails since only 10 bytes remain.
    return offset <= Bytes_.size() && size <= Bytes_.size() - offset;
  }

  template <typename T>
  bool Read(uint64_t offset, T* out) const {
    if (!Covers(offset, sizeof(T))) return false;
    // Copies instead of casting the pointer, since an offset from the file need not be aligned for
    // T.
    std::memcpy(out, Bytes_.data() + offset, sizeof(T));
    return true;
  }

  // The NUL-terminated string at index in the string table sec.
  bool String(const Elf64_Shdr& sec, uint64_t index, std::string* out) const {
    // Bounds index against the section only; the section itself must already lie inside the file.
    // Callers pass SHT_STRTAB sections, which ReadSections has checked.
    if (index >= sec.sh_size) return false;
    const char* begin = reinterpret_cast<const char*>(Bytes_.data() + sec.sh_offset + index);
    // The search ends with the section, so a name without a terminator is refused instead of
    // running into the bytes that follow.
    const void* nul = std::memchr(begin, 0, sec.sh_size - index);
    if (nul == nullptr) return false;
    out->assign(begin, static_cast<const char*>(nul));
    return true;
  }

 private:
  // Held by reference: the vector must outlive the Reader and keep its size.
  const std::vector<uint8_t>& Bytes_;
};

// Returns false so that a caller can set the error and leave in one statement.
bool Fail(std::string* error, const std::string& what) {
  *error = what;
  return false;
}

// The magic, class and byte order come first, because the later fields mean what Elf64_Ehdr says
// only in a little-endian 64-bit file.
bool ReadHeader(const Reader& r, Elf64_Ehdr* eh, std::string* error) {
  if (!r.Read(0, eh)) return Fail(error, "file too small for an ELF64 header");
  if (std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0) return Fail(error, "not an ELF file");
  if (eh->e_ident[EI_CLASS] != ELFCLASS64) return Fail(error, "not a 64-bit ELF file");
  if (eh->e_ident[EI_DATA] != ELFDATA2LSB) return Fail(error, "not a little-endian ELF file");
  if (eh->e_shnum == 0) return Fail(error, "no section table");
  // The section table is stepped through by sizeof(Elf64_Shdr), so any other entry size would
  // misplace every header after the first.
  if (eh->e_shentsize != sizeof(Elf64_Shdr)) return Fail(error, "unexpected section header size");
  if (eh->e_shstrndx >= eh->e_shnum) return Fail(error, "section name table index out of range");
  return true;
}

bool ReadSections(const Reader& r, const Elf64_Ehdr& eh, std::vector<Elf64_Shdr>* out, std::string* error) {
  // Widened to 64 bits before multiplying. The count has 16 bits, so the product cannot overflow.
  if (!r.Covers(eh.e_shoff, uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr))) {
    return Fail(error, "section table outside the file");
  }
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  for (uint16_t i = 0; i < eh.e_shnum; ++i) {
    // The result can be ignored: the whole table was checked above.
    r.Read(eh.e_shoff + uint64_t{i} * sizeof(Elf64_Shdr), &sections[i]);
    const Elf64_Shdr& s = sections[i];
    // SHT_NOBITS sections such as .bss take no space in the file, so their size may exceed it. All
    // other types but SHT_NULL are checked here, which the table readers depend on.
    if (s.sh_type != SHT_NOBITS && s.sh_type != SHT_NULL && !r.Covers(s.sh_offset, s.sh_size)) {
      return Fail(error, "section " + std::to_string(i) + " outside the file");
    }
  }
  if (sections[eh.e_shstrndx].sh_type != SHT_STRTAB) return Fail(error, "section name table is not a string table");
  *out = std::move(sections);
  return true;
}

// The string table a symbol table or the dynamic section links to.
bool LinkedStrings(const std::vector<Elf64_Shdr>& sections, const Elf64_Shdr& s, const Elf64_Shdr** out,
                   std::string* error) {
  // Besides being the right kind, SHT_STRTAB is a type whose range ReadSections has checked, as
  // String requires.
  if (s.sh_link >= sections.size() || sections[s.sh_link].sh_type != SHT_STRTAB) {
    return Fail(error, "linked string table missing");
  }
  *out = &sections[s.sh_link];
  return true;
}

bool ReadSymbols(const Reader& r, const std::vector<Elf64_Shdr>& sections, const Elf64_Shdr& s,
                 std::vector<ElfSymbol>* out, std::string* error) {
  // With a whole number of entries, each read in the loop stays inside the checked section.
  if (s.sh_entsize != sizeof(Elf64_Sym) || s.sh_size % sizeof(Elf64_Sym) != 0) {
    return Fail(error, "symbol table with a bad entry size");
  }
  const Elf64_Shdr* strings = nullptr;
  if (!LinkedStrings(sections, s, &strings, error)) return false;
  std::vector<ElfSymbol> symbols;
  // Starts at the second entry to leave out the null symbol. A 72-byte table of 24-byte entries
  // gives two symbols, at offsets 24 and 48.
  for (uint64_t off = sizeof(Elf64_Sym); off < s.sh_size; off += sizeof(Elf64_Sym)) {
    Elf64_Sym sym;
    r.Read(s.sh_offset + off, &sym);
    ElfSymbol out_sym;
    if (!r.String(*strings, sym.st_name, &out_sym.Name)) return Fail(error, "symbol name outside its string table");
    out_sym.Value = sym.st_value;
    out_sym.Defined = sym.st_shndx != SHN_UNDEF;
    out_sym.Weak = ELF64_ST_BIND(sym.st_info) == STB_WEAK;
    out_sym.Local = ELF64_ST_BIND(sym.st_info) == STB_LOCAL;
    symbols.push_back(std::move(out_sym));
  }
  *out = std::move(symbols);
  return true;
}

bool ReadNeeded(const Reader& r, const std::vector<Elf64_Shdr>& sections, const Elf64_Shdr& s,
                std::vector<std::string>* out, std::string* error) {
  if (s.sh_entsize != sizeof(Elf64_Dyn) || s.sh_size % sizeof(Elf64_Dyn) != 0) {
    return Fail(error, "dynamic section with a bad entry size");
  }
  const Elf64_Shdr* strings = nullptr;
  if (!LinkedStrings(sections, s, &strings, error)) return false;
  for (uint64_t off = 0; off < s.sh_size; off += sizeof(Elf64_Dyn)) {
    Elf64_Dyn dyn;
    r.Read(s.sh_offset + off, &dyn);
    // DT_NULL ends the list, and entries after it are padding.
    if (dyn.d_tag == DT_NULL) break;
    if (dyn.d_tag != DT_NEEDED) continue;
    std::string name;
    if (!r.String(*strings, dyn.d_un.d_val, &name)) return Fail(error, "needed library name outside its string table");
    out->push_back(std::move(name));
  }
  return true;
}

}  // namespace

bool ParseElfImage(const std::vector<uint8_t>& bytes, ElfImage* image, std::string* error) {
  Reader r(bytes);
  Elf64_Ehdr eh;
  std::vector<Elf64_Shdr> sections;
  if (!ReadHeader(r, &eh, error) || !ReadSections(r, eh, &sections, error)) return false;
  // Filled separately and moved out at the end, so that a failure halfway leaves no partial image
  // behind.
  ElfImage result;
  result.Entry = eh.e_entry;
  for (const Elf64_Shdr& s : sections) {
    ElfSection out;
    out.Type = s.sh_type;
    out.Flags = s.sh_flags;
    out.Size = s.sh_size;
    // Applies to the null section as well, so the name table must hold at least one terminated
    // string.
    if (!r.String(sections[eh.e_shstrndx], s.sh_name, &out.Name)) return Fail(error, "section name out of range");
    result.Sections.push_back(out);
    bool ok = true;
    if (s.sh_type == SHT_DYNSYM) ok = ReadSymbols(r, sections, s, &result.DynamicSymbols, error);
    if (s.sh_type == SHT_SYMTAB) ok = ReadSymbols(r, sections, s, &result.StaticSymbols, error);
    if (s.sh_type == SHT_DYNAMIC) ok = ReadNeeded(r, sections, s, &result.Needed, error);
    if (!ok) return false;
  }
  *image = std::move(result);
  return true;
}

bool ReadElfImage(const std::string& path, ElfImage* image, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, "cannot open " + path);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail(error, "cannot read " + path);
  // The parser knows only bytes, so the path is put in front of its message here.
  if (!ParseElfImage(bytes, image, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace boundary
