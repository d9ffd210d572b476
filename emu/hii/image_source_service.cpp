// The platform's image service: the protocol's entries, the image sets read
// from their folders at registration, and the lookups by id.
#include "emu/hii/image_source_service.h"

#include <dirent.h>
#include <stddef.h>
#include <sys/stat.h>

#include <cctype>
#include <fstream>
#include <iterator>

#include "emu/core/recorder.h"

namespace emu {
namespace {

// Each protocol call enters through a free function that ticks the core; except for the reserved
// entries, it then finds the service through the pointer stored behind the interface and forwards
// to the matching method. Registration reads a set's files into Sets_ under the lower-case GUID
// text, and the lookups answer from that memory without going back to the disk. A set must
// therefore be registered before its images are fetched. The pointers handed out lead into Sets_,
// so they end with the set's release or the service's destruction.
constexpr INT32 kRangeFirstIndex = -1;
// Both bounds are inclusive: -1 and 29 pass, -2 and 30 are refused.
constexpr INT32 kRangeLastIndex = 29;

std::string Lower(std::string s) {
  // tolower takes unsigned char values or EOF, so a negative char has to be cast first.
  for (char& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "2560.png" -> 2560; false for anything but 1 to 5 digits below 65536 and
// one of the served extensions.
bool ImageIdOfFile(const std::string& name, UINT16* id) {
  // The first dot ends the id, so its position is also the digit count, and "1.2.png" fails
  // because its extension is read as ".2.png".
  size_t dot = name.find('.');
  if (dot == std::string::npos || dot == 0 || dot > 5) return false;
  std::string ext = Lower(name.substr(dot));
  if (ext != ".png" && ext != ".bmp" && ext != ".jpg") return false;
  uint32_t value = 0;
  // Five digits reach at most 99999, so value cannot wrap: "70000" stays 70000 and is refused
  // below instead of turning into 4464.
  for (size_t i = 0; i < dot; i++) {
    if (!std::isdigit((unsigned char)name[i])) return false;
    value = value * 10 + (uint32_t)(name[i] - '0');
  }
  if (value == 0 || value > 0xFFFF) return false;
  *id = (UINT16)value;
  return true;
}

ImageSourceService* Of(IMAGE_SOURCE_PROTOCOL* This) {
  // This must be the interface inside a Wrapper, because the pointer is read from the bytes
  // directly after it.
  return This != nullptr ? *reinterpret_cast<ImageSourceService**>(This + 1) : nullptr;
}

// An "image_set" record of a register or release call.
void RecordSetCall(const char* Call, const EFI_GUID* Set, EFI_STATUS Status) {
  CurrentCore().GetRecorder().Event(
      "image_set", {{"call", Call}, {"set", Set != nullptr ? GuidToString(*Set) : std::string()}, {"status", (uint64_t)Status}});
}

EFI_STATUS EFIAPI Reserved(IMAGE_SOURCE_PROTOCOL*) {
  CurrentCore().Tick();
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI RegisterImageSet(IMAGE_SOURCE_PROTOCOL* This, EFI_GUID* Set) {
  CurrentCore().Tick();
  ImageSourceService* Self = Of(This);
  EFI_STATUS Status = Self != nullptr ? Self->RegisterSet(Set) : EFI_INVALID_PARAMETER;
  RecordSetCall("register", Set, Status);
  return Status;
}

EFI_STATUS EFIAPI ReleaseImageSet(IMAGE_SOURCE_PROTOCOL* This, EFI_GUID* Set) {
  CurrentCore().Tick();
  ImageSourceService* Self = Of(This);
  EFI_STATUS Status = Self != nullptr ? Self->ReleaseSet(Set) : EFI_INVALID_PARAMETER;
  RecordSetCall("release", Set, Status);
  return Status;
}

EFI_STATUS EFIAPI GetImage(IMAGE_SOURCE_PROTOCOL* This, EFI_GUID* Set, UINT16 Id, VOID** Data, UINTN* Size) {
  CurrentCore().Tick();
  ImageSourceService* Self = Of(This);
  return Self != nullptr ? Self->GetImage(Set, Id, Data, Size) : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI GetRangeImage(IMAGE_SOURCE_PROTOCOL* This, EFI_GUID* Set, UINT16 Id, UINT32 Kind, INT32 Index,
                                VOID** Data, UINTN* Size) {
  CurrentCore().Tick();
  ImageSourceService* Self = Of(This);
  return Self != nullptr ? Self->GetRangeImage(Set, Id, Kind, Index, Data, Size) : EFI_INVALID_PARAMETER;
}

}  // namespace

ImageSourceService::ImageSourceService(Core& core, std::string directory) : Core_(core), Dir_(std::move(directory)) {
  // Of() steps over exactly one IMAGE_SOURCE_PROTOCOL, so padding or a new field before Self has
  // to stop the build.
  static_assert(offsetof(Wrapper, Self) == sizeof(IMAGE_SOURCE_PROTOCOL), "Self follows the interface");
  for (IMAGE_SOURCE_RESERVED& entry : Protocol_.Interface.Reserved) entry = Reserved;
  Protocol_.Interface.RegisterImageSet = RegisterImageSet;
  // The qualifier selects the free function; a plain GetImage would name the member here.
  Protocol_.Interface.GetImage = emu::GetImage;
  Protocol_.Interface.ReleaseImageSet = ReleaseImageSet;
  Protocol_.Interface.GetRangeImage = emu::GetRangeImage;
  Protocol_.Self = this;
  // The entries and Self are filled in first, since the interface can be found and called once it
  // is installed.
  Core_.BootServices()->InstallProtocolInterface(&Handle_, GuidPtr(gImageSourceProtocolGuid), EFI_NATIVE_INTERFACE,
                                                 &Protocol_.Interface);
}

ImageSourceService::~ImageSourceService() {
  // The interface lies inside this object, so it is withdrawn before its memory goes away.
  if (Handle_ != nullptr)
    Core_.BootServices()->UninstallProtocolInterface(Handle_, GuidPtr(gImageSourceProtocolGuid),
                                                     &Protocol_.Interface);
}

std::string ImageSourceService::DirectoryBeside(const std::string& firmwareImage) {
  size_t slash = firmwareImage.find_last_of('/');
  return (slash == std::string::npos ? std::string(".") : firmwareImage.substr(0, slash)) + "/images";
}

std::string ImageSourceService::Key(const EFI_GUID& set) { return Lower(GuidToString(set)); }

std::string ImageSourceService::FolderOf(const EFI_GUID& set) const {
  DIR* dir = opendir(Dir_.c_str());
  if (dir == nullptr) return "";
  std::string found;
  std::string want = Key(set);
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // Both names are compared in lower case; if several folders differ just in case, the first one
    // readdir returns wins.
    if (Lower(name) == want && IsDirectory(Dir_ + "/" + name)) {
      found = Dir_ + "/" + name;
      break;
    }
  }
  closedir(dir);
  return found;
}

bool ImageSourceService::ReadSet(const std::string& folder, ImageSet* images) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return false;
  while (dirent* entry = readdir(dir)) {
    UINT16 id = 0;
    std::string path = folder + "/" + entry->d_name;
    struct stat st {};
    // A file that fails a check is left out without failing the set. A file of exactly
    // kMaxImageFile bytes is still accepted.
    if (!ImageIdOfFile(entry->d_name, &id) || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size <= 0 || (uint64_t)st.st_size > kMaxImageFile)
      continue;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An empty result also covers a file that could not be opened. When two files share an id,
    // such as "5.png" and "5.bmp", the one read later replaces the other.
    if (in.bad() || data.empty()) continue;
    (*images)[id] = std::move(data);
  }
  closedir(dir);
  // A folder without usable files still counts as read, so its set registers and lookups in it
  // give EFI_NOT_FOUND.
  return true;
}

EFI_STATUS ImageSourceService::RegisterSet(const EFI_GUID* set) {
  if (set == nullptr) return EFI_INVALID_PARAMETER;
  // Registering again does not reread the folder, which keeps earlier image pointers valid.
  // Registrations are not counted, so one release drops the set.
  if (IsRegistered(*set)) return EFI_SUCCESS;
  std::string folder = FolderOf(*set);
  ImageSet images;
  // The files go into a local set first, so a failure leaves Sets_ unchanged.
  if (folder.empty() || !ReadSet(folder, &images)) return EFI_NOT_FOUND;
  Sets_[Key(*set)] = std::move(images);
  return EFI_SUCCESS;
}

EFI_STATUS ImageSourceService::ReleaseSet(const EFI_GUID* set) {
  if (set == nullptr) return EFI_INVALID_PARAMETER;
  return Sets_.erase(Key(*set)) != 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS ImageSourceService::GetImage(const EFI_GUID* set, UINT16 id, VOID** data, UINTN* size) {
  if (set == nullptr || data == nullptr || size == nullptr) return EFI_INVALID_PARAMETER;
  auto found = Sets_.find(Key(*set));
  if (found == Sets_.end()) return EFI_NOT_READY;
  // The caller receives the stored bytes themselves, not a copy.
  auto image = found->second.find(id);
  if (image == found->second.end()) return EFI_NOT_FOUND;
  *data = image->second.data();
  *size = image->second.size();
  return EFI_SUCCESS;
}

EFI_STATUS ImageSourceService::GetRangeImage(const EFI_GUID* set, UINT16 id, UINT32 kind, INT32 index, VOID** data,
                                             UINTN* size) {
  if (kind != IMAGE_SOURCE_RANGE_KIND || index < kRangeFirstIndex || index > kRangeLastIndex)
    return EFI_INVALID_PARAMETER;
  return GetImage(set, id, data, size);
}

}  // namespace emu
