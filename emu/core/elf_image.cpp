// Checking and loading ELF driver images: see elf_image.h.
#include "emu/core/elf_image.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace emu {

namespace {

// Checks the bytes of an ELF shared object and has the host's dynamic loader map them.
// InspectElfImage runs the header check first, since the segment and section checks index tables
// whose bounds it has proved, and hands out its findings only when all three succeed. LoadElfImage
// does not run these checks itself: it writes the bytes to a memory file and opens that by its
// descriptor path. The handle and descriptor then live in an ElfLibrary until UnloadElfImage takes
// them back. InBounds subtracts instead of adding, so a huge offset plus length cannot wrap
// around.
bool InBounds(uint64_t offset, uint64_t length, size_t size) { return offset <= size && length <= size - offset; }

EFI_STATUS Fail(std::string* error, EFI_STATUS status, const char* why) {
  if (error) *error = why;
  return status;
}

EFI_STATUS CheckHeader(const uint8_t* bytes, size_t size, Elf64_Ehdr* eh, std::string* error) {
  if (size < sizeof(Elf64_Ehdr)) return Fail(error, EFI_LOAD_ERROR, "truncated ELF header");
  // Copied out instead of read in place, as the bytes need not be aligned for the struct.
  memcpy(eh, bytes, sizeof *eh);
  if (eh->e_ident[EI_CLASS] != ELFCLASS64) return Fail(error, EFI_UNSUPPORTED, "not a 64-bit ELF");
  if (eh->e_ident[EI_DATA] != ELFDATA2LSB) return Fail(error, EFI_UNSUPPORTED, "not little-endian");
  if (eh->e_machine != EM_X86_64) return Fail(error, EFI_UNSUPPORTED, "not an x86-64 ELF");
  if (eh->e_type != ET_DYN) return Fail(error, EFI_UNSUPPORTED, "not a shared object");
  if (eh->e_ehsize < sizeof(Elf64_Ehdr)) return Fail(error, EFI_LOAD_ERROR, "bad ELF header size");
  // CheckSegments steps by sizeof(Elf64_Phdr), so a table with another entry size would be
  // misread.
  if (eh->e_phnum == 0 || eh->e_phentsize != sizeof(Elf64_Phdr))
    return Fail(error, EFI_LOAD_ERROR, "bad program header table");
  // The cast keeps the product in 64 bits. Three 56-byte headers at offset 64 need a file of at
  // least 232 bytes.
  if (!InBounds(eh->e_phoff, (uint64_t)eh->e_phnum * sizeof(Elf64_Phdr), size))
    return Fail(error, EFI_LOAD_ERROR, "program headers beyond the file");
  // Section headers are optional; without them FindHiiSection reports success and no .hii section.
  if (eh->e_shnum != 0) {
    if (eh->e_shentsize != sizeof(Elf64_Shdr)) return Fail(error, EFI_LOAD_ERROR, "bad section header size");
    if (!InBounds(eh->e_shoff, (uint64_t)eh->e_shnum * sizeof(Elf64_Shdr), size))
      return Fail(error, EFI_LOAD_ERROR, "section headers beyond the file");
    if (eh->e_shstrndx >= eh->e_shnum) return Fail(error, EFI_LOAD_ERROR, "bad section name table index");
  }
  if (eh->e_entry == 0) return Fail(error, EFI_LOAD_ERROR, "no entry point");
  return EFI_SUCCESS;
}

EFI_STATUS CheckSegments(const uint8_t* bytes, size_t size, const Elf64_Ehdr& eh, ElfImageInfo* info,
                         std::string* error) {
  bool entryFound = false;
  bool anyLoad = false;
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    memcpy(&ph, bytes + eh.e_phoff + (uint64_t)i * sizeof ph, sizeof ph);
    if (ph.p_type != PT_LOAD) continue;
    // A segment may be larger in memory than in the file, the rest being zero-filled, but not the
    // other way round.
    if (!InBounds(ph.p_offset, ph.p_filesz, size) || ph.p_filesz > ph.p_memsz)
      return Fail(error, EFI_LOAD_ERROR, "loadable segment beyond the file");
    if (ph.p_vaddr > UINT64_MAX - ph.p_memsz) return Fail(error, EFI_LOAD_ERROR, "segment address overflow");
    uint64_t end = ph.p_vaddr + ph.p_memsz;
    // The first loadable segment sets both ends, or the initial 0 in LowVaddr would win each
    // comparison. Segments at 0x1000-0x1800 and 0x3000-0x3400 give 0x1000 and 0x3400.
    if (!anyLoad || ph.p_vaddr < info->LowVaddr) info->LowVaddr = ph.p_vaddr;
    if (!anyLoad || end > info->HighVaddr) info->HighVaddr = end;
    anyLoad = true;
    if ((ph.p_flags & PF_X) && eh.e_entry >= ph.p_vaddr && eh.e_entry < end) entryFound = true;
  }
  if (!anyLoad) return Fail(error, EFI_LOAD_ERROR, "no loadable segment");
  if (!entryFound) return Fail(error, EFI_LOAD_ERROR, "entry point outside the code");
  return EFI_SUCCESS;
}

// A missing .hii section is not an error: HasHii just stays false. The first section of that name
// decides, and later ones are not looked at.
EFI_STATUS FindHiiSection(const uint8_t* bytes, size_t size, const Elf64_Ehdr& eh, ElfImageInfo* info,
                          std::string* error) {
  if (eh.e_shnum == 0) return EFI_SUCCESS;
  Elf64_Shdr names;
  memcpy(&names, bytes + eh.e_shoff + (uint64_t)eh.e_shstrndx * sizeof names, sizeof names);
  // A SHT_NOBITS section has no bytes in the file, so its offset cannot be read as a table.
  if (names.sh_type == SHT_NOBITS || !InBounds(names.sh_offset, names.sh_size, size))
    return Fail(error, EFI_LOAD_ERROR, "section name table beyond the file");
  const char* table = reinterpret_cast<const char*>(bytes + names.sh_offset);
  static const char kHii[] = ".hii";
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sh;
    memcpy(&sh, bytes + eh.e_shoff + (uint64_t)i * sizeof sh, sizeof sh);
    if (sh.sh_name >= names.sh_size) return Fail(error, EFI_LOAD_ERROR, "section name beyond its table");
    size_t room = names.sh_size - sh.sh_name;
    // The size of kHii is 5 with its terminating zero, so ".hii" matches and ".hiix" does not; the
    // room test keeps the comparison inside the table.
    if (room < sizeof kHii || memcmp(table + sh.sh_name, kHii, sizeof kHii) != 0) continue;
    if ((sh.sh_flags & SHF_ALLOC) || sh.sh_type == SHT_NOBITS || !InBounds(sh.sh_offset, sh.sh_size, size))
      return Fail(error, EFI_LOAD_ERROR, "bad .hii section");
    info->HasHii = true;
    info->HiiOffset = sh.sh_offset;
    info->HiiSize = sh.sh_size;
    return EFI_SUCCESS;
  }
  return EFI_SUCCESS;
}

}  // namespace

bool LooksLikeElf(const uint8_t* bytes, size_t size) {
  return bytes && size >= SELFMAG && memcmp(bytes, ELFMAG, SELFMAG) == 0;
}

EFI_STATUS InspectElfImage(const uint8_t* bytes, size_t size, ElfImageInfo* info, std::string* error) {
  if (!LooksLikeElf(bytes, size)) return Fail(error, EFI_LOAD_ERROR, "not an ELF file");
  Elf64_Ehdr eh;
  ElfImageInfo found;
  EFI_STATUS status = CheckHeader(bytes, size, &eh, error);
  if (status == EFI_SUCCESS) status = CheckSegments(bytes, size, eh, &found, error);
  if (status == EFI_SUCCESS) status = FindHiiSection(bytes, size, eh, &found, error);
  if (EFI_ERROR(status)) return status;
  found.Entry = eh.e_entry;
  *info = found;
  return EFI_SUCCESS;
}

// The libraries an image brought in (loaded after it, so later in the link
// map) stay loaded when the image goes: a system library such as a drawing
// library keeps static caches it never frees, and unloading it with every
// reboot of the machine would lose them each time. Images themselves
// ("/proc/self/fd/N") still go, so each boot gets fresh driver globals.
static void PinDependencies(struct link_map* image) {
  for (struct link_map* m = image->l_next; m != nullptr; m = m->l_next) {
    // 14 is the length of the prefix, so an image matches whatever its descriptor number.
    if (m->l_name == nullptr || m->l_name[0] == '\0' || strncmp(m->l_name, "/proc/self/fd/", 14) == 0) continue;
    // RTLD_NOLOAD finds the library only if it is already loaded, and RTLD_NODELETE marks it to
    // stay. The dlclose returns just the reference taken here; the mark remains.
    if (void* pinned = dlopen(m->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(pinned);
  }
}

// Writes library and base only after the last step that can fail; each earlier exit releases what
// it had opened.
EFI_STATUS LoadElfImage(const uint8_t* bytes, size_t size, ElfLibrary* library, uintptr_t* base, std::string* error) {
  int fd = memfd_create("velk-image", MFD_CLOEXEC);
  if (fd < 0) return Fail(error, EFI_OUT_OF_RESOURCES, "memfd_create failed");
  size_t written = 0;
  // A write may take fewer bytes than asked, so the loop goes on from where the last one stopped.
  while (written < size) {
    ssize_t n = write(fd, bytes + written, size - written);
    if (n <= 0) {
      close(fd);
      return Fail(error, EFI_OUT_OF_RESOURCES, "writing the image to memory failed");
    }
    written += (size_t)n;
  }
  char path[64];
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  // RTLD_NOW makes an unresolved function fail here instead of at its first call, and RTLD_LOCAL
  // keeps the image's symbols from resolving those of later images.
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    close(fd);
    const char* why = dlerror();
    return Fail(error, EFI_LOAD_ERROR, why ? why : "the host loader refused the image");
  }
  struct link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) {
    dlclose(handle);
    close(fd);
    return Fail(error, EFI_LOAD_ERROR, "no link map for the image");
  }
  PinDependencies(map);
  library->Handle = handle;
  library->File = fd;
  *base = (uintptr_t)map->l_addr;
  return EFI_SUCCESS;
}

// An object the host loader will not unmap (one with unique symbols is
// marked so) stays loaded under its "/proc/self/fd/N" name; its memory file
// then stays open so no later image gets that name and, with it, the old copy.
void UnloadElfImage(ElfLibrary* library) {
  if (library->Handle) {
    dlclose(library->Handle);
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", library->File);
    // With RTLD_NOLOAD this only asks whether the name is still loaded; a hit takes a reference,
    // which is given back at once.
    if (void* still = dlopen(path, RTLD_NOW | RTLD_NOLOAD)) {
      dlclose(still);
      static bool warned = false;
      if (!warned) {
        fprintf(stderr, "velk-emu: an unloaded image stays mapped (unique symbols? build images with "
                        "-fno-gnu-unique)\n");
        warned = true;
      }
      library->File = -1;  // kept open on purpose
    }
  }
  // An ElfLibrary that is empty or already unloaded fails both tests, so a second call does
  // nothing.
  if (library->File >= 0) close(library->File);
  *library = ElfLibrary{};
}

}  // namespace emu
