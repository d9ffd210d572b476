// Tests of the ELF reader: it finds what the check needs in a real object
// and refuses damaged files with an error instead of reading past them.
#include "tests/driver_boundary/elf_image.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstddef>
#include <fstream>
#include <functional>
#include <iterator>

namespace boundary {
namespace {

// Checks the ELF reader on built objects, then on damaged copies of one. FileBytes loads an object
// as raw bytes, Header decodes its ELF header so that tests can locate fields, and Poke overwrites
// a single field. The damaged bytes go straight to ParseElfImage, with no temporary files, and
// must give an error.
std::vector<uint8_t> FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

template <typename T>
void Poke(std::vector<uint8_t>* bytes, size_t offset, T value) {
  // On failure this returns from Poke alone; the calling test goes on with the bytes unchanged.
  ASSERT_LE(offset + sizeof(T), bytes->size());
  std::memcpy(bytes->data() + offset, &value, sizeof(T));
}

// Copies without a size check: bytes must hold at least a whole header.
Elf64_Ehdr Header(const std::vector<uint8_t>& bytes) {
  Elf64_Ehdr eh;
  std::memcpy(&eh, bytes.data(), sizeof(eh));
  return eh;
}

TEST(ElfImageTest, ReadsSymbolsLibrariesAndSections) {
  ElfImage image;
  std::string error;
  ASSERT_TRUE(ReadElfImage(VELK_BAD_OBJECT, &image, &error)) << error;
  // Requires the undefined state as well as the name, so a symbol the object defines itself would
  // not count.
  auto undefined = [&](const std::string& name) {
    return std::any_of(image.DynamicSymbols.begin(), image.DynamicSymbols.end(),
                       [&](const ElfSymbol& s) { return s.Name == name && !s.Defined; });
  };
  EXPECT_TRUE(undefined("printf"));
  EXPECT_TRUE(undefined("fclose"));
  const bool exported = std::any_of(image.DynamicSymbols.begin(), image.DynamicSymbols.end(),
                                    [](const ElfSymbol& s) { return s.Name == "BadObjectRun" && s.Defined; });
  EXPECT_TRUE(exported);
  EXPECT_NE(std::find(image.Needed.begin(), image.Needed.end(), "libc.so.6"), image.Needed.end());
  const bool hasText = std::any_of(image.Sections.begin(), image.Sections.end(),
                                   [](const ElfSection& s) { return s.Name == ".text" && s.Size > 0; });
  EXPECT_TRUE(hasText);
}

TEST(ElfImageTest, HiiSectionIsDataOnly) {
  ElfImage image;
  std::string error;
  ASSERT_TRUE(ReadElfImage(VELK_CLEAN_OBJECT, &image, &error)) << error;
  auto hii = std::find_if(image.Sections.begin(), image.Sections.end(),
                          [](const ElfSection& s) { return s.Name == ".hii"; });
  ASSERT_NE(hii, image.Sections.end());
  EXPECT_EQ(hii->Type, uint32_t{SHT_PROGBITS});
  // None of the three flags may be set: the section is neither loaded, writable nor executable.
  EXPECT_EQ(hii->Flags & (SHF_ALLOC | SHF_WRITE | SHF_EXECINSTR), 0u);
  EXPECT_EQ(hii->Size, uint64_t{VELK_SAMPLE_HII_SIZE});
}

TEST(ElfImageTest, EveryTruncationIsRefused) {
  const std::vector<uint8_t> bytes = FileBytes(VELK_CLEAN_OBJECT);
  ASSERT_GT(bytes.size(), sizeof(Elf64_Ehdr));
  // The section table sits at the end of the file: any cut loses part of it.
  const Elf64_Ehdr eh = Header(bytes);
  // The test rests on this layout. If anything followed the section table, a short cut could leave
  // a complete table and a valid parse.
  ASSERT_EQ(eh.e_shoff + uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr), bytes.size());
  // Tries every length below 4096, which covers the ELF header byte by byte, then steps by 61:
  // 4096, 4157, 4218 and so on.
  for (size_t size = 0; size < bytes.size(); size += (size < 4096 ? 1 : 61)) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + size);
    ElfImage image;
    // A marker value that must survive the failed parse.
    image.Entry = 42;
    std::string error;
    EXPECT_FALSE(ParseElfImage(cut, &image, &error)) << size;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(image.Entry, 42u) << "the image is written only on success";
  }
}

TEST(ElfImageTest, DamagedFieldsAreRefused) {
  const std::vector<uint8_t> good = FileBytes(VELK_CLEAN_OBJECT);
  const Elf64_Ehdr eh = Header(good);
  // The offset of field `field` of section header `index`.
  auto shField = [&](size_t index, size_t field) { return eh.e_shoff + index * sizeof(Elf64_Shdr) + field; };
  // Index 0 is the null section, so 0 can stand for "not found".
  size_t dynsym = 0;
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, good.data() + eh.e_shoff + i * sizeof(sh), sizeof(sh));
    if (sh.sh_type == SHT_DYNSYM) dynsym = i;
  }
  ASSERT_NE(dynsym, 0u);
  Elf64_Shdr dyn;
  std::memcpy(&dyn, good.data() + eh.e_shoff + dynsym * sizeof(dyn), sizeof(dyn));

  // Damage is a std::function because some of the lambdas capture the header values read above.
  struct Case {
    const char* What;
    std::function<void(std::vector<uint8_t>*)> Damage;
    const char* ErrorPart;
  };
  // Each case reaches a different check. The huge section table offset, 2^64 - 9, would wrap if
  // the table size were added to it. A section offset equal to the file size is itself in range
  // but leaves no room for the contents. The name table index equals the section count, the first
  // value out of range. The symbol name case hits the first symbol after the null one, whose name
  // offset is its first field.
  const std::vector<Case> cases = {
      {"magic", [](auto* b) { (*b)[1] = 'X'; }, "not an ELF file"},
      {"class", [](auto* b) { (*b)[EI_CLASS] = ELFCLASS32; }, "64-bit"},
      {"section table offset",
       [&](auto* b) { Poke<uint64_t>(b, offsetof(Elf64_Ehdr, e_shoff), ~uint64_t{0} - 8); }, "section table"},
      {"section count", [&](auto* b) { Poke<uint16_t>(b, offsetof(Elf64_Ehdr, e_shnum), 0xFFFF); }, ""},
      {"name table index", [&](auto* b) { Poke<uint16_t>(b, offsetof(Elf64_Ehdr, e_shstrndx), eh.e_shnum); },
       "name table"},
      {"section size",
       [&](auto* b) { Poke<uint64_t>(b, shField(dynsym, offsetof(Elf64_Shdr, sh_size)), ~uint64_t{0}); },
       "outside the file"},
      {"section offset",
       [&](auto* b) { Poke<uint64_t>(b, shField(dynsym, offsetof(Elf64_Shdr, sh_offset)), b->size()); },
       "outside the file"},
      {"symbol entry size",
       [&](auto* b) { Poke<uint64_t>(b, shField(dynsym, offsetof(Elf64_Shdr, sh_entsize)), 7); }, "entry size"},
      {"string table link",
       [&](auto* b) { Poke<uint32_t>(b, shField(dynsym, offsetof(Elf64_Shdr, sh_link)), 0xFFFF); },
       "string table"},
      {"symbol name",
       [&](auto* b) { Poke<uint32_t>(b, dyn.sh_offset + sizeof(Elf64_Sym), 0x7FFFFFFF); }, "symbol name"},
  };
  for (const Case& c : cases) {
    // Starts again from the undamaged bytes, so each case carries one fault.
    std::vector<uint8_t> bytes = good;
    c.Damage(&bytes);
    ElfImage image;
    std::string error;
    EXPECT_FALSE(ParseElfImage(bytes, &image, &error)) << c.What;
    // Matching the message shows that the intended check refused the file, not an earlier one.
    EXPECT_NE(error.find(c.ErrorPart), std::string::npos) << c.What << ": " << error;
  }
}

// A file that cannot be opened must be told apart from one that opens but fails to parse.
TEST(ElfImageTest, MissingFileIsAnError) {
  ElfImage image;
  std::string error;
  EXPECT_FALSE(ReadElfImage("/nonexistent/velk/image.so", &image, &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace boundary
