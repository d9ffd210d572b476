// A Simple File System for the GUI runtime's tests: files held in memory
// under their paths (compared without letter case, '\' separated, no
// directories), installed on a new handle of the test platform. Reads,
// positions and the file information record work as a FAT volume's do;
// writes are refused.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "uefi/boot_services.h"
#include "uefi/protocol/simple_file_system.h"

namespace memfstest {

// Serves byte vectors through the UEFI file calls, so that code under test opens and reads them as
// it would files on a volume. A caller opens the volume for a root handle, opens files by path
// from that root, and closes every handle, the root too. Each handle has its own position and a
// pointer back to this object, while the stored files and the open count are shared. Handles point
// into the stored vectors, so they must be closed before their file is removed or this object is
// destroyed.
class MemoryFileSystem {
 public:
  explicit MemoryFileSystem(EFI_BOOT_SERVICES* Bs) : Bs_(Bs) {
    // OpenVolume is static and receives just the protocol pointer, so Self is its way back to this
    // object.
    Protocol_.Self = this;
    Protocol_.Sfs.Revision = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION;
    Protocol_.Sfs.OpenVolume = OpenVolume;
    // Handle_ is still null here, which makes the boot service create a new handle and store it
    // there.
    Bs_->InstallProtocolInterface(&Handle_, GuidPtr(gEfiSimpleFileSystemProtocolGuid), EFI_NATIVE_INTERFACE,
                                  &Protocol_.Sfs);
  }
  ~MemoryFileSystem() {
    Bs_->UninstallProtocolInterface(Handle_, GuidPtr(gEfiSimpleFileSystemProtocolGuid), &Protocol_.Sfs);
  }
  // The installed interface is the address of Protocol_.Sfs and Self points here, so the object
  // must stay where it was built.
  MemoryFileSystem(const MemoryFileSystem&) = delete;
  MemoryFileSystem& operator=(const MemoryFileSystem&) = delete;

  EFI_HANDLE Handle() const { return Handle_; }
  // Adding a path again replaces its bytes, also when the two spellings differ in case or slashes.
  void Add(const std::string& Path, std::vector<uint8_t> Data) { Files_[Key(Path)] = std::move(Data); }
  void Remove(const std::string& Path) { Files_.erase(Key(Path)); }
  // Files opened and not yet closed (the root included).
  int OpenCount() const { return Open_; }

 private:
  // Sfs has to stay the first member, because OpenVolume casts the protocol pointer to this
  // struct.
  struct SfsProtocol {
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL Sfs;
    MemoryFileSystem* Self;
  };
  // File has to stay the first member, because Of casts the protocol pointer back to the whole
  // record.
  struct OpenFile {
    EFI_FILE_PROTOCOL File;
    MemoryFileSystem* Fs;
    const std::vector<uint8_t>* Data;  // null: the root
    uint64_t Position;
    std::u16string Name;
  };

  // Brings equal paths to one spelling for the map: "/Fonts/A.TTF" becomes "fonts\a.ttf", without
  // its leading separator.
  static std::string Key(const std::string& Path) {
    std::string K;
    for (char C : Path) K += C == '/' ? '\\' : static_cast<char>(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
    while (!K.empty() && K[0] == '\\') K.erase(0, 1);
    return K;
  }
  static OpenFile* Of(EFI_FILE_PROTOCOL* File) { return reinterpret_cast<OpenFile*>(File); }

  OpenFile* NewFile(const std::vector<uint8_t>* Data, const std::u16string& Name) {
    // The braces zero the members not assigned below, so Position starts at 0. Close deletes the
    // record.
    auto* F = new OpenFile{};
    F->File.Revision = EFI_FILE_PROTOCOL_REVISION;
    F->File.Open = Open;
    F->File.Close = Close;
    F->File.Delete = Delete;
    F->File.Read = Read;
    F->File.Write = Write;
    F->File.GetPosition = GetPosition;
    F->File.SetPosition = SetPosition;
    F->File.GetInfo = GetInfo;
    F->Fs = this;
    F->Data = Data;
    F->Name = Name;
    Open_++;
    return F;
  }

  static EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* This, EFI_FILE_PROTOCOL** Root) {
    MemoryFileSystem* Fs = reinterpret_cast<SfsProtocol*>(This)->Self;
    *Root = &Fs->NewFile(nullptr, u"")->File;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Open(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle, CHAR16* FileName,
                                UINT64 OpenMode, UINT64) {
    OpenFile* Dir = Of(This);
    // Null Data marks the root, the one handle that can open files; a path is looked up whole,
    // never relative to another file.
    if (Dir->Data != nullptr || FileName == nullptr) return EFI_INVALID_PARAMETER;
    if (OpenMode != EFI_FILE_MODE_READ) return EFI_WRITE_PROTECTED;
    std::string Path;
    std::u16string Name;
    for (const CHAR16* C = FileName; *C != 0; ++C) {
      // Keys are narrow strings, so a unit above 0x7F has no key and counts as a missing file.
      if (*C > 0x7F) return EFI_NOT_FOUND;
      Path += static_cast<char>(*C);
      Name += *C;
    }
    // Map elements do not move when other paths are added, so the handle can keep a pointer to the
    // vector. Name keeps the caller's spelling for GetInfo.
    auto It = Dir->Fs->Files_.find(Key(Path));
    if (It == Dir->Fs->Files_.end()) return EFI_NOT_FOUND;
    *NewHandle = &Dir->Fs->NewFile(&It->second, Name)->File;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Close(EFI_FILE_PROTOCOL* This) {
    // The count drops first, since Fs is read from the record that the next line frees.
    Of(This)->Fs->Open_--;
    delete Of(This);
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Delete(EFI_FILE_PROTOCOL* This) {
    // The handle is closed even though the file stays, as UEFI asks of Delete, so the caller must
    // not use it again.
    Close(This);
    return EFI_WARN_DELETE_FAILURE;
  }
  static EFI_STATUS EFIAPI Read(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer) {
    OpenFile* F = Of(This);
    if (F->Data == nullptr) return EFI_UNSUPPORTED;
    // A position past the end is an error, while one exactly at the end reads 0 bytes with
    // success.
    if (F->Position > F->Data->size()) return EFI_DEVICE_ERROR;
    uint64_t Left = F->Data->size() - F->Position;
    // The read is cut to what is left: with 10 bytes, position 8 and a buffer of 4, it copies 2
    // and reports 2.
    UINTN Count = *BufferSize < Left ? *BufferSize : static_cast<UINTN>(Left);
    if (Count != 0) std::memcpy(Buffer, F->Data->data() + F->Position, Count);
    F->Position += Count;
    *BufferSize = Count;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI Write(EFI_FILE_PROTOCOL*, UINTN*, VOID*) { return EFI_WRITE_PROTECTED; }
  static EFI_STATUS EFIAPI GetPosition(EFI_FILE_PROTOCOL* This, UINT64* Position) {
    *Position = Of(This)->Position;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI SetPosition(EFI_FILE_PROTOCOL* This, UINT64 Position) {
    OpenFile* F = Of(This);
    if (F->Data == nullptr) return EFI_UNSUPPORTED;
    // All ones means the end of the file. Other values are stored unchecked, and Read reports
    // those past the end.
    F->Position = Position == ~0ULL ? F->Data->size() : Position;
    return EFI_SUCCESS;
  }
  static EFI_STATUS EFIAPI GetInfo(EFI_FILE_PROTOCOL* This, EFI_GUID* Type, UINTN* BufferSize, VOID* Buffer) {
    OpenFile* F = Of(This);
    if (std::memcmp(Type, &gEfiFileInfoGuid, sizeof(EFI_GUID)) != 0) return EFI_UNSUPPORTED;
    // The fixed part excludes the name, so the name and its terminator are added: "a.ttf" needs 6
    // units, 12 bytes more.
    UINTN Need = SIZE_OF_EFI_FILE_INFO + (F->Name.size() + 1) * sizeof(CHAR16);
    // A buffer that is too small gets the needed size back, so a caller can ask with size 0,
    // allocate and ask again.
    if (*BufferSize < Need) {
      *BufferSize = Need;
      return EFI_BUFFER_TOO_SMALL;
    }
    auto* Info = static_cast<EFI_FILE_INFO*>(Buffer);
    std::memset(Info, 0, Need);
    Info->Size = Need;
    Info->FileSize = F->Data != nullptr ? F->Data->size() : 0;
    Info->PhysicalSize = Info->FileSize;
    Info->Attribute = F->Data != nullptr ? EFI_FILE_READ_ONLY : EFI_FILE_DIRECTORY;
    std::memcpy(Info->FileName, F->Name.c_str(), (F->Name.size() + 1) * sizeof(CHAR16));
    *BufferSize = Need;
    return EFI_SUCCESS;
  }

  EFI_BOOT_SERVICES* Bs_;
  EFI_HANDLE Handle_ = nullptr;
  SfsProtocol Protocol_{};
  std::map<std::string, std::vector<uint8_t>> Files_;
  int Open_ = 0;
};

}  // namespace memfstest
