// The EFI_FIRMWARE_VOLUME2_PROTOCOL services over a parsed, read-only
// volume. Every service ticks the platform first.
#include "emu/fv/fv_volume_instance.h"

#include <cstring>
#include <unordered_map>

#include "emu/core/core.h"

namespace emu {
namespace {

std::unordered_map<const EFI_FIRMWARE_VOLUME2_PROTOCOL*, FvVolumeInstance*>& Registry() {
  static std::unordered_map<const EFI_FIRMWARE_VOLUME2_PROTOCOL*, FvVolumeInstance*> r;
  return r;
}

// Hands bytes to the caller as ReadFile and ReadSection do: into a new pool
// block when *buffer is NULL, else as much as fits in *bufferSize.
EFI_STATUS HandOut(const uint8_t* data, size_t size, VOID** buffer, UINTN* bufferSize) {
  if (*buffer == nullptr) {
    VOID* block = nullptr;
    EFI_STATUS st = CurrentCore().BootServices()->AllocatePool(EfiBootServicesData, size ? size : 1, &block);
    if (EFI_ERROR(st)) return EFI_OUT_OF_RESOURCES;
    if (size) memcpy(block, data, size);
    *buffer = block;
    *bufferSize = size;
    return EFI_SUCCESS;
  }
  size_t fits = size <= *bufferSize ? size : (size_t)*bufferSize;
  if (fits) memcpy(*buffer, data, fits);
  *bufferSize = size;
  return fits < size ? EFI_WARN_BUFFER_TOO_SMALL : EFI_SUCCESS;
}

/// Reports the volume's attributes.
/// @retval EFI_SUCCESS            *FvAttributes holds them.
/// @retval EFI_INVALID_PARAMETER  This is not a volume of ours, or FvAttributes is NULL.
EFI_STATUS EFIAPI GetVolumeAttributes(CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This, EFI_FV_ATTRIBUTES* FvAttributes) {
  CurrentCore().Tick();
  FvVolumeInstance* v = FvVolumeInstance::From(This);
  if (!v || !FvAttributes) return EFI_INVALID_PARAMETER;
  *FvAttributes = v->VolumeAttributes();
  return EFI_SUCCESS;
}

/// The volumes are read-only images: no attribute can be changed.
/// @retval EFI_UNSUPPORTED        Always, for a volume of ours.
/// @retval EFI_INVALID_PARAMETER  This is not a volume of ours, or FvAttributes is NULL.
EFI_STATUS EFIAPI SetVolumeAttributes(CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This, EFI_FV_ATTRIBUTES* FvAttributes) {
  CurrentCore().Tick();
  if (!FvVolumeInstance::From(This) || !FvAttributes) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

/// Reads a file's data (without its header). Buffer NULL: only the size,
/// type and attributes are returned. *Buffer NULL: the data goes to a new
/// pool block the caller frees. Otherwise *BufferSize bytes at most are
/// copied; *BufferSize is set to the file's size in every case.
/// @retval EFI_SUCCESS                The file was read (or described).
/// @retval EFI_WARN_BUFFER_TOO_SMALL  The data was cut to the buffer's size.
/// @retval EFI_NOT_FOUND              No file of that name in the volume.
/// @retval EFI_OUT_OF_RESOURCES       The pool block could not be allocated.
/// @retval EFI_INVALID_PARAMETER      This is not ours, or a required pointer is NULL.
EFI_STATUS EFIAPI ReadFile(CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This, CONST EFI_GUID* NameGuid, VOID** Buffer,
                           UINTN* BufferSize, EFI_FV_FILETYPE* FoundType, EFI_FV_FILE_ATTRIBUTES* FileAttributes,
                           UINT32* AuthenticationStatus) {
  CurrentCore().Tick();
  FvVolumeInstance* v = FvVolumeInstance::From(This);
  if (!v || !NameGuid || !BufferSize || !FoundType || !FileAttributes || !AuthenticationStatus)
    return EFI_INVALID_PARAMETER;
  const FvFile* f = v->Image.FindFile(*NameGuid);
  if (!f) return EFI_NOT_FOUND;
  EFI_STATUS st = EFI_SUCCESS;
  if (Buffer) {
    st = HandOut(v->Image.FileData(*f), f->DataSize, Buffer, BufferSize);
    if (EFI_ERROR(st)) return st;
  } else {
    *BufferSize = f->DataSize;
  }
  *FoundType = f->Type;
  *FileAttributes = v->FileAttributes(*f);
  *AuthenticationStatus = 0;
  return st;
}

/// Reads the SectionInstance-th section (from 0) of SectionType in the file,
/// searching inside the encapsulation sections the platform can open; the
/// section's data without its common header (EFI_SECTION_ALL: the whole
/// section). Buffer semantics as ReadFile, except Buffer itself is required.
/// @retval EFI_SUCCESS                The section was read.
/// @retval EFI_WARN_BUFFER_TOO_SMALL  The data was cut to the buffer's size.
/// @retval EFI_NOT_FOUND              No such file, or no such section in it.
/// @retval EFI_OUT_OF_RESOURCES       The pool block could not be allocated.
/// @retval EFI_INVALID_PARAMETER      This is not ours, or a pointer is NULL.
EFI_STATUS EFIAPI ReadSection(CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This, CONST EFI_GUID* NameGuid,
                              EFI_SECTION_TYPE SectionType, UINTN SectionInstance, VOID** Buffer, UINTN* BufferSize,
                              UINT32* AuthenticationStatus) {
  CurrentCore().Tick();
  FvVolumeInstance* v = FvVolumeInstance::From(This);
  if (!v || !NameGuid || !Buffer || !BufferSize || !AuthenticationStatus) return EFI_INVALID_PARAMETER;
  const FvFile* f = v->Image.FindFile(*NameGuid);
  if (!f || !f->Sections) return EFI_NOT_FOUND;
  const SectionRef* s = f->Sections->Find(SectionType, SectionInstance);
  if (!s) return EFI_NOT_FOUND;
  const uint8_t* data = SectionType == EFI_SECTION_ALL ? s->Bytes : s->Body();
  size_t size = SectionType == EFI_SECTION_ALL ? s->Size : s->BodySize();
  EFI_STATUS st = HandOut(data, size, Buffer, BufferSize);
  if (EFI_ERROR(st)) return st;
  *AuthenticationStatus = 0;
  if (*Buffer != nullptr) {
    CurrentCore().GetRecorder().Event(
        "fv_section_read", {{"file", GuidToString(*NameGuid)}, {"type", (unsigned)SectionType}, {"size", (uint64_t)size}});
  }
  return st;
}

/// The volumes are read-only.
/// @retval EFI_WRITE_PROTECTED    Always, for a volume of ours.
/// @retval EFI_INVALID_PARAMETER  This is not a volume of ours.
EFI_STATUS EFIAPI WriteFile(CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This, UINT32 NumberOfFiles,
                            EFI_FV_WRITE_POLICY WritePolicy, EFI_FV_WRITE_FILE_DATA* FileData) {
  CurrentCore().Tick();
  if (!FvVolumeInstance::From(This)) return EFI_INVALID_PARAMETER;
  return EFI_WRITE_PROTECTED;
}

/// Walks the files: Key (KeySize bytes, all zeros to start) says where the
/// walk is; *FileType filters (EFI_FV_FILETYPE_ALL: any) and returns the
/// found file's type. Size is the file's data size.
/// @retval EFI_SUCCESS            The next matching file; Key moved past it.
/// @retval EFI_NOT_FOUND          No further file of that type.
/// @retval EFI_INVALID_PARAMETER  This is not ours, or a pointer is NULL.
EFI_STATUS EFIAPI GetNextFile(CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This, VOID* Key, EFI_FV_FILETYPE* FileType,
                              EFI_GUID* NameGuid, EFI_FV_FILE_ATTRIBUTES* Attributes, UINTN* Size) {
  CurrentCore().Tick();
  FvVolumeInstance* v = FvVolumeInstance::From(This);
  if (!v || !Key || !FileType || !NameGuid || !Attributes || !Size) return EFI_INVALID_PARAMETER;
  uint64_t position = 0;
  memcpy(&position, Key, sizeof position);
  const std::vector<FvFile>& files = v->Image.Files();
  for (uint64_t i = position; i < files.size(); i++) {
    const FvFile& f = files[(size_t)i];
    if (*FileType != EFI_FV_FILETYPE_ALL && f.Type != *FileType) continue;
    uint64_t next = i + 1;
    memcpy(Key, &next, sizeof next);
    *FileType = f.Type;
    *NameGuid = f.Name;
    *Attributes = v->FileAttributes(f);
    *Size = f.DataSize;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

/// No information types are supported.
/// @retval EFI_UNSUPPORTED  Always.
EFI_STATUS EFIAPI GetInfo(CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This, CONST EFI_GUID* InformationType,
                          UINTN* BufferSize, VOID* Buffer) {
  CurrentCore().Tick();
  return EFI_UNSUPPORTED;
}

/// No information types are supported.
/// @retval EFI_UNSUPPORTED  Always.
EFI_STATUS EFIAPI SetInfo(CONST EFI_FIRMWARE_VOLUME2_PROTOCOL* This, CONST EFI_GUID* InformationType,
                          UINTN BufferSize, CONST VOID* Buffer) {
  CurrentCore().Tick();
  return EFI_UNSUPPORTED;
}

}  // namespace

FvVolumeInstance::FvVolumeInstance(FvImage image) : Image(std::move(image)) {
  Protocol.GetVolumeAttributes = GetVolumeAttributes;
  Protocol.SetVolumeAttributes = SetVolumeAttributes;
  Protocol.ReadFile = ReadFile;
  Protocol.ReadSection = ReadSection;
  Protocol.WriteFile = WriteFile;
  Protocol.GetNextFile = GetNextFile;
  Protocol.KeySize = sizeof(uint64_t);
  Protocol.ParentHandle = nullptr;
  Protocol.GetInfo = GetInfo;
  Protocol.SetInfo = SetInfo;
  Registry()[&Protocol] = this;
}

FvVolumeInstance::~FvVolumeInstance() { Registry().erase(&Protocol); }

FvVolumeInstance* FvVolumeInstance::From(const EFI_FIRMWARE_VOLUME2_PROTOCOL* protocol) {
  auto it = Registry().find(protocol);
  return it == Registry().end() ? nullptr : it->second;
}

EFI_FV_ATTRIBUTES FvVolumeInstance::VolumeAttributes() const {
  constexpr EFI_FVB_ATTRIBUTES_2 kCarried = EFI_FVB2_READ_DISABLED_CAP | EFI_FVB2_READ_ENABLED_CAP |
                                            EFI_FVB2_READ_STATUS | EFI_FVB2_LOCK_CAP | EFI_FVB2_LOCK_STATUS |
                                            EFI_FVB2_READ_LOCK_CAP | EFI_FVB2_READ_LOCK_STATUS |
                                            EFI_FVB2_WRITE_LOCK_CAP | EFI_FVB2_WRITE_LOCK_STATUS | EFI_FVB2_ALIGNMENT;
  // The FVB2 bits carried over sit where the FV2 bits of the same meaning do.
  return (EFI_FV_ATTRIBUTES)(Image.Attributes() & kCarried) | EFI_FV2_WRITE_DISABLE_CAP;
}

EFI_FV_FILE_ATTRIBUTES FvVolumeInstance::FileAttributes(const FvFile& f) const {
  EFI_FV_FILE_ATTRIBUTES a = 0;
  while ((1u << a) < f.DataAlignment) a++;
  if (f.Attributes & FFS_ATTRIB_FIXED) a |= EFI_FV_FILE_ATTRIB_FIXED;
  if (Image.Attributes() & EFI_FVB2_MEMORY_MAPPED) a |= EFI_FV_FILE_ATTRIB_MEMORY_MAPPED;
  return a;
}

}  // namespace emu
