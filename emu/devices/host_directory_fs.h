// HostDirectoryFs: a read-only Simple File System whose volume is a host
// directory. Names are matched without regard to ASCII case, as on FAT;
// every path component is checked: '..' never climbs above the volume,
// symbolic links are neither followed nor listed, and a component with a
// '/' or a control character is refused, so no open reaches outside the
// directory. Writes are refused with EFI_WRITE_PROTECTED.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "emu/console/protocol_binding.h"
#include "uefi/protocol/simple_file_system.h"

namespace emu {

class HostDirectoryFs {
 public:
  static constexpr size_t kMaxOpenFiles = 256;
  static constexpr size_t kMaxPathChars = 1024;
  static constexpr size_t kMaxNameBytes = 255;
  static constexpr size_t kMaxDirectoryEntries = 4096;

  HostDirectoryFs(std::string root, UINT64 volumeSize, std::u16string label);
  // Every file the driver left open is closed.
  ~HostDirectoryFs();
  HostDirectoryFs(const HostDirectoryFs&) = delete;
  HostDirectoryFs& operator=(const HostDirectoryFs&) = delete;

  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* Protocol() { return &Fs_.Proto; }
  // While Refuse() is true (the drive below is locked) the volume does not
  // open and no file reads (EFI_DEVICE_ERROR).
  void SetAccessGate(std::function<bool()> refuse) { Refuse_ = std::move(refuse); }
  const std::string& Root() const { return Root_; }
  size_t OpenFiles() const { return Files_.size(); }

  /// @retval EFI_SUCCESS            *Root is the volume's root directory
  /// @retval EFI_NO_MEDIA           the host directory is missing
  /// @retval EFI_OUT_OF_RESOURCES   too many files open
  /// @retval EFI_INVALID_PARAMETER  Root is NULL or This is foreign
  static EFI_STATUS EFIAPI OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* This, EFI_FILE_PROTOCOL** Root);

 private:
  struct File;
  static std::unordered_map<const EFI_FILE_PROTOCOL*, File*>& Registry();
  static File* FromProtocol(EFI_FILE_PROTOCOL* p);
  EFI_STATUS NewFile(const std::vector<std::string>& components, bool directory, EFI_FILE_PROTOCOL** out);
  void CloseFile(File* file);
  EFI_STATUS Resolve(const File& from, const CHAR16* name, std::vector<std::string>* components, bool* directory);
  std::string HostPath(const std::vector<std::string>& components) const;
  EFI_STATUS ReadDirectory(File& dir, UINTN* size, VOID* buffer);
  EFI_STATUS ReadFileData(File& file, UINTN* size, VOID* buffer);

  /// @retval EFI_SUCCESS            *NewHandle is the opened file or directory
  /// @retval EFI_NOT_FOUND          no such file (or a symbolic link, or through a file)
  /// @retval EFI_INVALID_PARAMETER  a bad name, a '..' above the volume, or a bad mode
  /// @retval EFI_WRITE_PROTECTED    a write or create mode
  /// @retval EFI_OUT_OF_RESOURCES   too many files open
  static EFI_STATUS EFIAPI FileOpen(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle, CHAR16* FileName,
                                    UINT64 OpenMode, UINT64 Attributes);
  /// @retval EFI_SUCCESS            the handle is closed
  static EFI_STATUS EFIAPI FileClose(EFI_FILE_PROTOCOL* This);
  /// @retval EFI_WARN_DELETE_FAILURE  the handle is closed, the file stays
  static EFI_STATUS EFIAPI FileDelete(EFI_FILE_PROTOCOL* This);
  /// Files: bytes from the position; directories: the next EFI_FILE_INFO (size 0 at the end).
  /// @retval EFI_BUFFER_TOO_SMALL   the next directory entry needs *BufferSize bytes
  /// @retval EFI_DEVICE_ERROR       the position is past the end of the file, or the host failed
  static EFI_STATUS EFIAPI FileRead(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer);
  /// @retval EFI_WRITE_PROTECTED    always for files; EFI_UNSUPPORTED for directories
  static EFI_STATUS EFIAPI FileWrite(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer);
  /// @retval EFI_UNSUPPORTED        a directory
  static EFI_STATUS EFIAPI FileGetPosition(EFI_FILE_PROTOCOL* This, UINT64* Position);
  /// Files: any position (all ones: the end); directories: only 0, which restarts the listing.
  /// @retval EFI_UNSUPPORTED        a non-zero position on a directory
  static EFI_STATUS EFIAPI FileSetPosition(EFI_FILE_PROTOCOL* This, UINT64 Position);
  /// EFI_FILE_INFO, EFI_FILE_SYSTEM_INFO and the volume label.
  /// @retval EFI_BUFFER_TOO_SMALL   *BufferSize now holds the size needed
  /// @retval EFI_UNSUPPORTED        another information type
  static EFI_STATUS EFIAPI FileGetInfo(EFI_FILE_PROTOCOL* This, EFI_GUID* InformationType, UINTN* BufferSize,
                                       VOID* Buffer);
  /// @retval EFI_WRITE_PROTECTED    always
  static EFI_STATUS EFIAPI FileSetInfo(EFI_FILE_PROTOCOL* This, EFI_GUID* InformationType, UINTN BufferSize,
                                       VOID* Buffer);
  /// @retval EFI_ACCESS_DENIED      the file was opened read-only (every file is)
  static EFI_STATUS EFIAPI FileFlush(EFI_FILE_PROTOCOL* This);
  static EFI_STATUS EFIAPI FileOpenEx(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle, CHAR16* FileName,
                                      UINT64 OpenMode, UINT64 Attributes, EFI_FILE_IO_TOKEN* Token);
  static EFI_STATUS EFIAPI FileTokenOp(EFI_FILE_PROTOCOL* This, EFI_FILE_IO_TOKEN* Token);

  ProtocolBinding<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL, HostDirectoryFs> Fs_{this};
  std::string Root_;
  std::function<bool()> Refuse_;
  UINT64 VolumeSize_;
  std::u16string Label_;
  std::vector<std::unique_ptr<File>> Files_;
};

}  // namespace emu
