// Images of the boot services: LoadImage (from a buffer, a firmware volume
// or a file system; ELF shared objects and simulated images), StartImage
// with Exit() unwinding back to it through a jump per nesting level,
// UnloadImage, and the Loaded Image protocols on every image handle.
#pragma once

#include <csetjmp>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "emu/core/core.h"
#include "emu/core/event_manager.h"
#include "emu/core/handle_database.h"
#include "emu/core/memory_services.h"
#include "emu/core/recorder.h"
#include "emu/core/scratch_arena.h"
#include "uefi/protocol/loaded_image.h"

namespace emu {

// The text form of a simulated image file: this marker, then the name the
// image is registered under, e.g. "VELKSIM:os-loader" (see kSimulatedImageMagic
// for the binary form).
constexpr char kSimulatedImageTextMarker[] = "VELKSIM:";
constexpr size_t kMaxSimulatedNameLength = 64;

class ImageManager {
 public:
  // Exit data beyond this many bytes is cut.
  static constexpr UINTN kMaxExitData = 64 * 1024;

  ImageManager(HandleDatabase& db, MemoryServices& memory, EventManager& events, ScratchArena& scratch,
               Recorder& rec);
  ~ImageManager();
  ImageManager(const ImageManager&) = delete;
  ImageManager& operator=(const ImageManager&) = delete;

  // Wiring set up by the core before the first image.
  EFI_SYSTEM_TABLE* SystemTable = nullptr;
  std::function<void()> BeforeStart;  // refreshes the table CRCs

  // The platform's own image handle (parent and agent of the platform).
  EFI_HANDLE CreatePlatformImage();
  void RegisterSimulated(const std::string& name, SimulatedEntry entry);

  /// @retval EFI_INVALID_PARAMETER  ImageHandle is NULL or ParentImageHandle is not an image.
  /// @retval EFI_NOT_FOUND          Neither SourceBuffer nor DevicePath, or the path names no file.
  /// @retval EFI_UNSUPPORTED        An ELF image for another machine or of another type.
  /// @retval EFI_LOAD_ERROR         The bytes are no image the platform understands.
  EFI_STATUS Load(BOOLEAN bootPolicy, EFI_HANDLE parent, EFI_DEVICE_PATH_PROTOCOL* devicePath, VOID* sourceBuffer,
                  UINTN sourceSize, EFI_HANDLE* imageHandle);
  /// @retval EFI_INVALID_PARAMETER  Not an image handle, or the image was already started.
  /// Otherwise the status of the image's entry point or of its Exit().
  EFI_STATUS Start(EFI_HANDLE imageHandle, UINTN* exitDataSize, CHAR16** exitData);
  /// Returns from StartImage of the running image; unloads an image not yet started.
  /// @retval EFI_INVALID_PARAMETER  Not an image handle, or not the image running now.
  EFI_STATUS Exit(EFI_HANDLE imageHandle, EFI_STATUS exitStatus, UINTN exitDataSize, CHAR16* exitData);
  /// @retval EFI_UNSUPPORTED        A started image without an Unload function.
  /// @retval EFI_ACCESS_DENIED      The image is running.
  EFI_STATUS Unload(EFI_HANDLE imageHandle);

  bool IsImage(EFI_HANDLE handle) const { return Find(handle) != nullptr; }
  // Nesting of StartImage calls now running, and dropping the levels a
  // longjmp above them skipped.
  size_t StartDepth() const { return Starts_.size(); }
  void TruncateStarts(size_t depth);
  // Teardown: every image unmapped, without running any of its code.
  void ReleaseAll();

 private:
  struct Image;
  struct StartFrame {
    Image* Running;
    jmp_buf Jump;
    size_t ScratchMark;
    EFI_TPL Tpl;
  };

  Image* Find(EFI_HANDLE handle) const;
  EFI_STATUS Parse(const uint8_t* bytes, size_t size, Image* image);
  EFI_STATUS ParseElf(const uint8_t* bytes, size_t size, Image* image);
  void InstallImageProtocols(Image* image);
  void UnloadAndClose(Image* image);
  void ReleaseImage(Image* image);
  void HandOverExitData(Image* image, UINTN* exitDataSize, CHAR16** exitData);

  HandleDatabase& Db_;
  MemoryServices& Memory_;
  EventManager& Events_;
  ScratchArena& Scratch_;
  Recorder& Rec_;
  std::vector<Image*> Images_;
  std::vector<StartFrame*> Starts_;
  std::map<std::string, SimulatedEntry> Simulated_;
};

// Text for the record of an image's load options: UTF-8 when the UTF-16
// options look like text, else hex.
std::string LoadOptionsText(const VOID* options, UINT32 size);

}  // namespace emu
