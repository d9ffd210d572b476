// Images of the boot services: see image_manager.h.
#include "emu/core/image_manager.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "emu/core/device_path_text.h"
#include "emu/core/device_path_util.h"
#include "emu/core/elf_image.h"
#include "emu/core/image_file_reader.h"
#include "uefi/protocol/hii_package_list.h"

namespace emu {

// Keeps the loaded images and takes each one from Load through Start and Exit to Unload. Load gets
// the bytes from a buffer or a file, has Parse recognise a simulated image or an ELF image, and
// then publishes the image's protocols on a new handle. Start pushes a frame on Starts_ and calls
// the entry point; Exit stores its results in the Image and jumps back to that frame. The Image
// owns the storage behind the pointers it publishes, so its protocols have to be uninstalled
// before it is deleted. Started stays set once an image has been started, while Running holds only
// during the entry call.
struct ImageManager::Image {
  EFI_HANDLE Handle = nullptr;
  EFI_LOADED_IMAGE_PROTOCOL Loaded{};
  std::vector<uint8_t> FilePath;  // the file part of the path (Loaded.FilePath)
  std::vector<uint8_t> FullPath;  // the whole path (Loaded Image Device Path)
  std::vector<uint8_t> SimBytes;  // a simulated image's bytes (ImageBase)
  std::string PathText;
  ElfLibrary Library;
  EFI_IMAGE_ENTRY_POINT Entry = nullptr;
  SimulatedEntry Sim;
  VOID* Hii = nullptr;
  bool Platform = false;
  bool Started = false;
  bool Running = false;
  EFI_STATUS ExitStatus = EFI_SUCCESS;
  UINTN ExitDataSize = 0;
  CHAR16* ExitData = nullptr;
};

namespace {

// The package list header: a GUID and the length of the whole list.
constexpr size_t kPackageListHeaderSize = 20;

// The name of a simulated image: kSimulatedImageMagic and a NUL-terminated
// name, or the text marker "VELKSIM:" and a name of letters, digits, '-',
// '_' and '.' ending the file (a line break after it allowed).
bool SimulatedName(const uint8_t* bytes, size_t size, std::string* name, bool* malformed) {
  *malformed = false;
  if (size >= sizeof kSimulatedImageMagic && memcmp(bytes, kSimulatedImageMagic, sizeof kSimulatedImageMagic) == 0) {
    const char* text = reinterpret_cast<const char*>(bytes + sizeof kSimulatedImageMagic);
    size_t room = size - sizeof kSimulatedImageMagic;
    // If no NUL turns up within the remaining bytes, the name is malformed. The result is still
    // true, because the magic has already settled the format and the ELF check should not be
    // tried.
    size_t length = strnlen(text, room);
    *malformed = length == room;
    if (!*malformed) name->assign(text, length);
    return true;
  }
  // The size of the literal counts its NUL, which the file does not contain.
  size_t marker = sizeof kSimulatedImageTextMarker - 1;
  if (size < marker || memcmp(bytes, kSimulatedImageTextMarker, marker) != 0) return false;
  size_t end = size;
  // Strips at most one "\n" and then one "\r", so "name\r\n" gives "name". A second line break
  // stays in and fails the character check below.
  if (end > marker && bytes[end - 1] == '\n') --end;
  if (end > marker && bytes[end - 1] == '\r') --end;
  *malformed = end == marker || end - marker > kMaxSimulatedNameLength;
  for (size_t i = marker; i < end && !*malformed; ++i)
    *malformed = !(isalnum(bytes[i]) || bytes[i] == '-' || bytes[i] == '_' || bytes[i] == '.');
  if (!*malformed) name->assign(reinterpret_cast<const char*>(bytes + marker), end - marker);
  return true;
}

}  // namespace

// Shows load options as UTF-8 if they look like UTF-16 text, else as hex. The bytes 41 00 42 00 00
// 00 give "AB"; the bytes 01 02 03 have an odd size and give "010203".
std::string LoadOptionsText(const VOID* options, UINT32 size) {
  if (!options || size == 0) return "";
  const uint8_t* bytes = static_cast<const uint8_t*>(options);
  bool text = size % 2 == 0;
  size_t chars = size / 2;
  // While length equals chars, no terminator has been seen. If none comes, the whole buffer is the
  // text.
  size_t length = chars;
  for (size_t i = 0; text && i < chars; ++i) {
    char16_t c;
    memcpy(&c, bytes + 2 * i, 2);
    if (c == 0 && length == chars) {
      length = i;
    } else if (length != chars) {
      text = c == 0;  // only NULs after the terminator
    } else if (c < 0x20 || c == 0x7F) {
      text = false;
    }
  }
  // Options that hold nothing but NULs have length 0 and fall through to hex, so they can be told
  // from absent options, which give an empty string.
  if (text && length > 0) {
    std::u16string s(length, u'\0');
    memcpy(&s[0], bytes, length * 2);
    return Utf16ToUtf8(s.c_str());
  }
  std::string hex;
  char buf[4];
  for (UINT32 i = 0; i < size; ++i) {
    snprintf(buf, sizeof buf, "%02x", bytes[i]);
    hex += buf;
  }
  return hex;
}

ImageManager::ImageManager(HandleDatabase& db, MemoryServices& memory, EventManager& events, ScratchArena& scratch,
                           Recorder& rec)
    : Db_(db), Memory_(memory), Events_(events), Scratch_(scratch), Rec_(rec) {}

ImageManager::~ImageManager() { ReleaseAll(); }

// A null handle is refused up front because a new image is already in Images_ before the install
// gives it a handle, and it would match.
ImageManager::Image* ImageManager::Find(EFI_HANDLE handle) const {
  if (!handle) return nullptr;
  for (Image* image : Images_)
    if (image->Handle == handle) return image;
  return nullptr;
}

// Gives the first Load a parent, since Load accepts only a parent that Find knows. The Platform
// flag makes Start, Exit and Unload refuse this image.
EFI_HANDLE ImageManager::CreatePlatformImage() {
  Image* image = new Image;
  image->Platform = true;
  image->Started = true;
  image->Loaded.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  // The value is copied now, so SystemTable has to be set before this call; a later change does
  // not reach the image.
  image->Loaded.SystemTable = SystemTable;
  image->Loaded.ImageCodeType = EfiBootServicesCode;
  image->Loaded.ImageDataType = EfiBootServicesData;
  image->PathText = "platform";
  Images_.push_back(image);
  Db_.Install(&image->Handle, &gEfiLoadedImageProtocolGuid, EFI_NATIVE_INTERFACE, &image->Loaded);
  return image->Handle;
}

// Registering a name again replaces the entry for later loads. Images already loaded keep the
// entry they took in Parse.
void ImageManager::RegisterSimulated(const std::string& name, SimulatedEntry entry) {
  Simulated_[name] = std::move(entry);
}

EFI_STATUS ImageManager::ParseElf(const uint8_t* bytes, size_t size, Image* image) {
  ElfImageInfo info;
  std::string error;
  EFI_STATUS status = InspectElfImage(bytes, size, &info, &error);
  if (status == EFI_SUCCESS && info.HasHii) {
    UINT32 listLength = 0;
    // The list length sits right after the 16-byte GUID. A section too short for the header leaves
    // listLength at 0, which the next check refuses.
    if (info.HiiSize >= kPackageListHeaderSize) memcpy(&listLength, bytes + info.HiiOffset + 16, 4);
    if (listLength < kPackageListHeaderSize || listLength > info.HiiSize) {
      status = EFI_LOAD_ERROR;
      error = "bad package list in .hii";
    }
  }
  uintptr_t base = 0;
  // Loading is skipped if an earlier check failed, so a bad package list is refused before the
  // library is loaded.
  if (status == EFI_SUCCESS) status = LoadElfImage(bytes, size, &image->Library, &base, &error);
  if (EFI_ERROR(status)) {
    fprintf(stderr, "velk-emu: image refused: %s\n", error.c_str());
    Rec_.Event("image_refused", {{"reason", error}, {"status", (uint64_t)status}});
    return status;
  }
  // Addresses in the file are relative to the load base: with base 0x10000, entry 0x1200 becomes
  // 0x11200. The published range runs from the lowest to the highest mapped address.
  image->Entry = reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(base + info.Entry);
  image->Loaded.ImageBase = reinterpret_cast<VOID*>(base + info.LowVaddr);
  image->Loaded.ImageSize = info.HighVaddr - info.LowVaddr;
  if (info.HasHii) {
    // The package list is copied because bytes may be a file buffer that Load frees right after
    // parsing.
    image->Hii = Memory_.AllocateInternalPool(info.HiiSize);
    memcpy(image->Hii, bytes + info.HiiOffset, info.HiiSize);
  }
  return EFI_SUCCESS;
}

EFI_STATUS ImageManager::Parse(const uint8_t* bytes, size_t size, Image* image) {
  std::string simName;
  bool malformed = false;
  if (SimulatedName(bytes, size, &simName, &malformed)) {
    // A malformed name is treated like an unregistered one, so both end in the same refusal.
    auto it = malformed ? Simulated_.end() : Simulated_.find(simName);
    if (it == Simulated_.end()) {
      Rec_.Event("image_refused", {{"reason", "unknown simulated image"}, {"status", (uint64_t)EFI_LOAD_ERROR}});
      return EFI_LOAD_ERROR;
    }
    image->Sim = it->second;
    // The image keeps its own copy since the source buffer may go away after Load. ImageBase
    // points into this vector, so it must not be resized afterwards.
    image->SimBytes.assign(bytes, bytes + size);
    image->Loaded.ImageBase = image->SimBytes.data();
    image->Loaded.ImageSize = size;
    return EFI_SUCCESS;
  }
  if (LooksLikeElf(bytes, size)) return ParseElf(bytes, size, image);
  Rec_.Event("image_refused", {{"reason", "unknown image format"}, {"status", (uint64_t)EFI_LOAD_ERROR}});
  return EFI_LOAD_ERROR;
}

// Loaded Image, Loaded Image Device Path and the package list, installed
// at TPL_NOTIFY so notifications see them together.
void ImageManager::InstallImageProtocols(Image* image) {
  EFI_TPL old = Events_.CurrentTpl();
  // The level is raised only from below TPL_NOTIFY; a caller already at or above it keeps its
  // level, and nothing is restored.
  bool raised = old < TPL_NOTIFY;
  if (raised) Events_.RaiseTpl(TPL_NOTIFY);
  Db_.Install(&image->Handle, &gEfiLoadedImageProtocolGuid, EFI_NATIVE_INTERFACE, &image->Loaded);
  // The protocol is installed even for an image without a path, with a null interface.
  // UnloadAndClose depends on this when it looks for the protocol.
  Db_.Install(&image->Handle, &gEfiLoadedImageDevicePathProtocolGuid, EFI_NATIVE_INTERFACE,
              image->FullPath.empty() ? nullptr : image->FullPath.data());
  if (image->Hii) Db_.Install(&image->Handle, &gEfiHiiPackageListProtocolGuid, EFI_NATIVE_INTERFACE, image->Hii);
  if (raised) Events_.RestoreTpl(old);
}

EFI_STATUS ImageManager::Load(BOOLEAN bootPolicy, EFI_HANDLE parent, EFI_DEVICE_PATH_PROTOCOL* devicePath,
                              VOID* sourceBuffer, UINTN sourceSize, EFI_HANDLE* imageHandle) {
  if (!imageHandle || !Find(parent)) return EFI_INVALID_PARAMETER;
  if (!sourceBuffer && !devicePath) return EFI_NOT_FOUND;
  if (devicePath && DevicePathSize(devicePath) == 0) return EFI_INVALID_PARAMETER;
  if (sourceBuffer && sourceSize == 0) return EFI_LOAD_ERROR;
  ImageFileSource source;
  VOID* file = nullptr;
  UINTN fileSize = 0;
  if (sourceBuffer) {
    // For an image given as a buffer, the path only serves to fill in the device and file path. It
    // may be null or lead to no device without failing the load.
    LocateImageDevice(Db_, devicePath, &source);
  } else {
    EFI_STATUS status = ReadImageFile(Db_, Memory_, Scratch_, devicePath, &file, &fileSize, &source);
    if (EFI_ERROR(status)) return status;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(sourceBuffer ? sourceBuffer : file);
  size_t size = sourceBuffer ? sourceSize : fileSize;
  Image* image = new Image;
  EFI_STATUS status = Parse(bytes, size, image);
  // Freed before the status check so that success and failure both release it. The simulated bytes
  // and the package list were copied in Parse.
  if (file) Memory_.FreePool(file);
  if (EFI_ERROR(status)) {
    // The image is not in Images_ and has no protocols installed yet, so releasing it is enough
    // and UnloadAndClose is not needed.
    ReleaseImage(image);
    return status;
  }
  image->Loaded.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  image->Loaded.ParentHandle = parent;
  image->Loaded.SystemTable = SystemTable;
  image->Loaded.DeviceHandle = source.Device;
  image->FilePath = CopyDevicePath(source.FilePath);
  image->Loaded.FilePath =
      image->FilePath.empty() ? nullptr : reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(image->FilePath.data());
  image->Loaded.ImageCodeType = EfiBootServicesCode;
  image->Loaded.ImageDataType = EfiBootServicesData;
  image->FullPath = CopyDevicePath(devicePath);
  image->PathText = devicePath ? DevicePathToText(devicePath, kMaxDevicePathBytes) : "";
  // Added to the list before the protocols are installed, so a notification triggered by the
  // install can already look the image up by handle.
  Images_.push_back(image);
  InstallImageProtocols(image);
  Rec_.Event("image_loaded", {{"path", image->PathText}, {"handle", HandleText(image->Handle)}});
  *imageHandle = image->Handle;
  return EFI_SUCCESS;
}

// Either passes the exit data block to the caller, who then has to free it, or frees it here if
// the caller left out one of the two pointers. The image gives up the block in both cases, so
// ReleaseImage can't free it again.
void ImageManager::HandOverExitData(Image* image, UINTN* exitDataSize, CHAR16** exitData) {
  if (exitDataSize && exitData && image->ExitData) {
    *exitDataSize = image->ExitDataSize;
    *exitData = image->ExitData;
  } else {
    if (image->ExitData) Memory_.FreePool(image->ExitData);
    if (exitDataSize) *exitDataSize = 0;
    if (exitData) *exitData = nullptr;
  }
  image->ExitData = nullptr;
  image->ExitDataSize = 0;
}

EFI_STATUS ImageManager::Start(EFI_HANDLE imageHandle, UINTN* exitDataSize, CHAR16** exitData) {
  Image* image = Find(imageHandle);
  if (!image || image->Platform || image->Started) return EFI_INVALID_PARAMETER;
  if (BeforeStart) BeforeStart();
  image->Started = true;
  image->Running = true;
  // The frame lives on this call's stack and Starts_ holds just a pointer to it, so it must be
  // popped before Start returns. With nested starts, the innermost is at the back.
  StartFrame frame;
  frame.Running = image;
  frame.ScratchMark = Scratch_.Mark();
  frame.Tpl = Events_.CurrentTpl();
  Starts_.push_back(&frame);
  EFI_STATUS status;
  // setjmp returns 0 the first time and the entry point runs. If the image calls Exit, control
  // comes back here with 1 and takes the other branch.
  if (setjmp(frame.Jump) == 0) {
    status = image->Sim ? image->Sim(imageHandle, SystemTable) : image->Entry(imageHandle, SystemTable);
  } else {
    status = image->ExitStatus;
    // The jump abandons the calls between Exit and here without their normal cleanup, so scratch
    // memory and the task priority level are put back to what the frame recorded.
    Scratch_.ReleaseTo(frame.ScratchMark);
    Events_.ResetAfterJump(frame.Tpl);
  }
  Starts_.pop_back();
  image->Running = false;
  HandOverExitData(image, exitDataSize, exitData);
  Rec_.Event("image_started", {{"path", image->PathText},
                               {"load_options", LoadOptionsText(image->Loaded.LoadOptions, image->Loaded.LoadOptionsSize)},
                               {"status", (uint64_t)status}});
  // An image that ends with an error is unloaded at once. This has to come last, because it
  // deletes the Image that the hand-over and the event still read.
  if (EFI_ERROR(status)) UnloadAndClose(image);
  return status;
}

// Does one of three things: refuses, unloads an image that was not started, or ends the running
// image, in which case it does not return to its caller.
EFI_STATUS ImageManager::Exit(EFI_HANDLE imageHandle, EFI_STATUS exitStatus, UINTN exitDataSize, CHAR16* exitData) {
  Image* image = Find(imageHandle);
  if (!image || image->Platform) return EFI_INVALID_PARAMETER;
  if (!image->Started) {
    UnloadAndClose(image);
    return EFI_SUCCESS;
  }
  // Only the innermost running image may exit. If A has started B and B is still running, an Exit
  // for A is refused, as the jump would skip B's frame.
  if (Starts_.empty() || Starts_.back()->Running != image) return EFI_INVALID_PARAMETER;
  image->ExitStatus = exitStatus;
  if (image->ExitData) Memory_.FreePool(image->ExitData);
  image->ExitData = nullptr;
  image->ExitDataSize = 0;
  if (exitStatus != EFI_SUCCESS && exitData && exitDataSize) {
    // Longer exit data is cut to kMaxExitData. If the allocation fails, the image still exits,
    // just without data.
    UINTN size = std::min(exitDataSize, kMaxExitData);
    VOID* copy = nullptr;
    if (Memory_.AllocatePool(EfiBootServicesData, size, &copy) == EFI_SUCCESS) {
      memcpy(copy, exitData, size);
      image->ExitData = static_cast<CHAR16*>(copy);
      image->ExitDataSize = size;
    }
  }
  // The frame stays on Starts_ here; Start pops it after the jump lands.
  longjmp(Starts_.back()->Jump, 1);
}

EFI_STATUS ImageManager::Unload(EFI_HANDLE imageHandle) {
  Image* image = Find(imageHandle);
  if (!image || image->Platform) return EFI_INVALID_PARAMETER;
  // Start still uses the Image after the entry point returns, so it can't be deleted while
  // running.
  if (image->Running) return EFI_ACCESS_DENIED;
  if (image->Started) {
    // A started image can be unloaded only if it has set an Unload handler in its Loaded Image
    // protocol. An error from the handler leaves the image loaded.
    if (!image->Loaded.Unload) return EFI_UNSUPPORTED;
    EFI_STATUS status = image->Loaded.Unload(imageHandle);
    if (EFI_ERROR(status)) return status;
    // The handler may itself have caused the image to be removed, which would leave the old
    // pointer dangling, so it is looked up again.
    image = Find(imageHandle);
    if (!image) return EFI_SUCCESS;
  }
  UnloadAndClose(image);
  return EFI_SUCCESS;
}

// Takes the image out of the handle database before freeing it, because the installed interfaces
// point into the Image and its buffers. Afterwards the image pointer is no longer valid.
void ImageManager::UnloadAndClose(Image* image) {
  EFI_HANDLE handle = image->Handle;
  Db_.CloseAllByAgent(handle);
  // The protocol is removed only if it still carries this image's own interface, since it may have
  // been uninstalled or replaced in the meantime.
  if (Db_.InterfaceOf(handle, gEfiLoadedImageProtocolGuid) == &image->Loaded)
    Db_.ForceUninstall(handle, gEfiLoadedImageProtocolGuid);
  // Tested by presence rather than by interface pointer, because the interface is null for an
  // image loaded without a path.
  if (Db_.Find(handle, gEfiLoadedImageDevicePathProtocolGuid))
    Db_.ForceUninstall(handle, gEfiLoadedImageDevicePathProtocolGuid);
  if (image->Hii && Db_.InterfaceOf(handle, gEfiHiiPackageListProtocolGuid) == image->Hii)
    Db_.ForceUninstall(handle, gEfiHiiPackageListProtocolGuid);
  Rec_.Event("image_unloaded", {{"path", image->PathText}, {"handle", HandleText(handle)}});
  Images_.erase(std::remove(Images_.begin(), Images_.end(), image), Images_.end());
  ReleaseImage(image);
}

// Also runs for an image whose Parse failed, so the library, package list and exit data may each
// be absent. The caller must already have dropped any other reference to the image.
void ImageManager::ReleaseImage(Image* image) {
  UnloadElfImage(&image->Library);
  if (image->Hii) Memory_.FreePool(image->Hii);
  if (image->ExitData) Memory_.FreePool(image->ExitData);
  delete image;
}

// Drops the innermost starts until depth are left: with three active and depth 1, two go. Clearing
// Running lets Unload accept those images again; Started stays set.
void ImageManager::TruncateStarts(size_t depth) {
  while (Starts_.size() > depth) {
    Starts_.back()->Running->Running = false;
    Starts_.pop_back();
  }
}

// Releases just the libraries and Image objects, without touching the handle database or the pool
// and without recording events. The lists end up empty, so the call from the destructor does
// nothing after an earlier one.
void ImageManager::ReleaseAll() {
  Starts_.clear();
  for (Image* image : Images_) {
    UnloadElfImage(&image->Library);
    delete image;
  }
  Images_.clear();
}

}  // namespace emu
