// A read-only Simple File System over a host directory: see host_directory_fs.h.
#include "emu/devices/host_directory_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "emu/core/core.h"

namespace emu {

// Serves a host directory to firmware as a read-only volume. OpenVolume hands out a File for the
// root; each further open walks the name through Resolve and ends in NewFile, which registers the
// new protocol. Every later call has to find its File in that registry by pointer, so closed and
// foreign handles are refused without being read. Directories are read from a sorted list of names
// taken at the first read, files with pread at a position kept here. Each File belongs to its
// volume's Files_, and CloseFile releases it.
struct HostDirectoryFs::File {
  EFI_FILE_PROTOCOL Proto{};
  HostDirectoryFs* Fs = nullptr;
  // Spelled as on the host, the way Resolve matched them; empty for the root.
  std::vector<std::string> Components;  // host names below the root
  bool Directory = false;
  // Stays -1 for a directory, which is opened by path when its listing is taken.
  int Fd = -1;
  UINT64 Position = 0;
  std::vector<std::string> Listing;  // a directory's entries, taken at its first read
  // The next name to hand out; it moves on when a record was delivered or its name is skipped.
  size_t NextEntry = 0;
  // Cleared by a seek to 0, so that the next read takes a new listing.
  bool Listed = false;
};

namespace {

// Converts to UTC; the fields not set here, such as the time zone, stay zero. A time of 0 becomes
// 1970-01-01 00:00:00.
EFI_TIME ToEfiTime(time_t t) {
  struct tm tm {};
  gmtime_r(&t, &tm);
  EFI_TIME e{};
  e.Year = (UINT16)(tm.tm_year + 1900);
  e.Month = (UINT8)(tm.tm_mon + 1);
  e.Day = (UINT8)tm.tm_mday;
  e.Hour = (UINT8)tm.tm_hour;
  e.Minute = (UINT8)tm.tm_min;
  // gmtime_r may report second 60 for a leap second, while EFI_TIME ends at 59.
  e.Second = (UINT8)(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  return e;
}

// A name the volume can show: not too long, valid UTF-8, no control
// characters, no separators of either system, no drive colon.
bool UsableName(const std::string& name) {
  // Applied both to the names a caller asks for and to those found on the host, so a listing does
  // not show a name that Resolve would reject.
  if (name.empty() || name.size() > HostDirectoryFs::kMaxNameBytes || name == "." || name == "..") return false;
  // The unsigned type matters: as signed chars, the UTF-8 bytes from 0x80 up would be negative and
  // fail the test for control characters.
  for (unsigned char c : name)
    if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == 0x7F) return false;
  std::u16string wide = Utf8ToUtf16(name);
  // A replacement character counts as a sign of broken UTF-8, so a name that really contains
  // U+FFFD is refused too.
  return std::find(wide.begin(), wide.end(), u'\uFFFD') == wide.end();
}

// Under lstat a symbolic link is neither a regular file nor a directory, so this test is also what
// keeps links out.
bool IsListable(const struct stat& st) { return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode); }

// The EFI_FILE_INFO of a host file under the given name. Links are not
// followed, but for the volume's root itself, which the board names.
bool BuildFileInfo(const std::string& hostPath, const std::u16string& name, std::vector<uint8_t>* out,
                   bool isRoot = false) {
  struct stat st;
  int got = isRoot ? stat(hostPath.c_str(), &st) : lstat(hostPath.c_str(), &st);
  if (got != 0 || !IsListable(st)) return false;
  // Fixed part, name and terminator: a name of 5 characters adds 12 bytes. The zero fill below
  // already supplies the terminator.
  size_t size = SIZE_OF_EFI_FILE_INFO + (name.size() + 1) * sizeof(CHAR16);
  out->assign(size, 0);
  EFI_FILE_INFO info{};
  info.Size = size;
  bool dir = S_ISDIR(st.st_mode);
  info.FileSize = dir ? 0 : (UINT64)st.st_size;
  // Rounds up to 512-byte blocks: 513 bytes give 1024, 512 stay 512 and 0 stays 0.
  info.PhysicalSize = dir ? 0 : ((UINT64)st.st_size + 511) / 512 * 512;
  info.CreateTime = ToEfiTime(st.st_ctime);
  info.LastAccessTime = ToEfiTime(st.st_atime);
  info.ModificationTime = ToEfiTime(st.st_mtime);
  info.Attribute = EFI_FILE_READ_ONLY | (dir ? EFI_FILE_DIRECTORY : EFI_FILE_ARCHIVE);
  memcpy(out->data(), &info, SIZE_OF_EFI_FILE_INFO);
  memcpy(out->data() + SIZE_OF_EFI_FILE_INFO, name.data(), name.size() * sizeof(CHAR16));
  return true;
}

// Hands a record out the GetInfo / directory-read way.
EFI_STATUS CopyOut(const std::vector<uint8_t>& record, UINTN* size, VOID* buffer) {
  // The size is checked before the buffer, so a caller may ask with size 0 and a null buffer and
  // learn the size it needs.
  if (*size < record.size()) {
    *size = record.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  if (!buffer) return EFI_INVALID_PARAMETER;
  memcpy(buffer, record.data(), record.size());
  *size = record.size();
  return EFI_SUCCESS;
}

// The entry of `dir` whose name equals `want`, ignoring ASCII case (an exact
// match wins); empty when none.
std::string MatchEntry(const std::string& dir, const std::string& want) {
  struct stat st;
  std::string exact = dir + "/" + want;
  // Uses lstat, so a link is found here as well; Resolve refuses it afterwards.
  if (lstat(exact.c_str(), &st) == 0) return want;
  DIR* d = opendir(dir.c_str());
  if (!d) return "";
  std::string found;
  size_t seen = 0;
  while (struct dirent* e = readdir(d)) {
    // Counts each entry read, matching or not, which bounds the search in a huge directory; a name
    // behind the limit is reported as missing.
    if (++seen > HostDirectoryFs::kMaxDirectoryEntries) break;
    // When several names differ only in case, the first one readdir returns wins, and that order
    // is up to the host.
    if (strcasecmp(e->d_name, want.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

// Does not look at the root directory; OpenVolume checks it at each call, so it may appear or
// vanish in between.
HostDirectoryFs::HostDirectoryFs(std::string root, UINT64 volumeSize, std::u16string label)
    : Root_(std::move(root)), VolumeSize_(volumeSize), Label_(std::move(label)) {
  Fs_.Proto.Revision = EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_REVISION;
  Fs_.Proto.OpenVolume = OpenVolume;
}

// CloseFile takes the file out of Files_, which ends the loop, and out of the registry, so handles
// a caller still holds are refused later.
HostDirectoryFs::~HostDirectoryFs() {
  while (!Files_.empty()) CloseFile(Files_.back().get());
}

// The files handed out by every volume, so a foreign or closed handle is refused.
std::unordered_map<const EFI_FILE_PROTOCOL*, HostDirectoryFs::File*>& HostDirectoryFs::Registry() {
  static std::unordered_map<const EFI_FILE_PROTOCOL*, File*> r;
  return r;
}

// Looks the pointer up without reading through it; null and closed handles give nullptr.
HostDirectoryFs::File* HostDirectoryFs::FromProtocol(EFI_FILE_PROTOCOL* p) {
  auto it = Registry().find(p);
  return it == Registry().end() ? nullptr : it->second;
}

// Joins without any check, so the components must have come through Resolve, or be empty for the
// root.
std::string HostDirectoryFs::HostPath(const std::vector<std::string>& components) const {
  std::string path = Root_;
  for (const std::string& c : components) path += "/" + c;
  return path;
}

// Opens the host file, or just records the path for a directory, and hands out the protocol inside
// the new File. Callers have already resolved the components.
EFI_STATUS HostDirectoryFs::NewFile(const std::vector<std::string>& components, bool directory,
                                    EFI_FILE_PROTOCOL** out) {
  // Open directories, the root included, count towards the limit.
  if (Files_.size() >= kMaxOpenFiles) return EFI_OUT_OF_RESOURCES;
  auto file = std::make_unique<File>();
  file->Fs = this;
  file->Components = components;
  file->Directory = directory;
  if (!directory) {
    // O_NOFOLLOW covers the time since Resolve looked: if the last component has become a link
    // meanwhile, the open fails. Each failure, missing permission included, is reported as
    // EFI_NOT_FOUND.
    file->Fd = open(HostPath(components).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file->Fd < 0) return EFI_NOT_FOUND;
  }
  EFI_FILE_PROTOCOL& p = file->Proto;
  p.Revision = EFI_FILE_PROTOCOL_REVISION;
  p.Open = FileOpen;
  p.Close = FileClose;
  p.Delete = FileDelete;
  p.Read = FileRead;
  p.Write = FileWrite;
  p.GetPosition = FileGetPosition;
  p.SetPosition = FileSetPosition;
  p.GetInfo = FileGetInfo;
  p.SetInfo = FileSetInfo;
  p.Flush = FileFlush;
  // The revision 2 slots are filled too, so a caller that ignores Revision meets a refusal and not
  // a null pointer.
  p.OpenEx = FileOpenEx;
  p.ReadEx = FileTokenOp;
  p.WriteEx = FileTokenOp;
  p.FlushEx = FileTokenOp;
  // The key is an address inside the heap-allocated File, so it stays valid when the unique_ptr
  // moves into Files_ and when that vector grows.
  Registry()[&p] = file.get();
  *out = &p;
  Files_.push_back(std::move(file));
  return EFI_SUCCESS;
}

// Destroys the File, so neither the pointer nor its protocol may be used after this call. The
// registry entry goes first, while Proto still exists.
void HostDirectoryFs::CloseFile(File* file) {
  Registry().erase(&file->Proto);
  if (file->Fd >= 0) close(file->Fd);
  Files_.erase(std::remove_if(Files_.begin(), Files_.end(),
                              [file](const std::unique_ptr<File>& f) { return f.get() == file; }),
               Files_.end());
}

// Works in two passes: the name is first reduced to a list of components as plain text, then each
// one is matched on the host. The outputs are set on success alone.
EFI_STATUS HostDirectoryFs::Resolve(const File& from, const CHAR16* name, std::vector<std::string>* components,
                                    bool* directory) {
  // The bounded scan keeps a name without a terminator from being followed past kMaxPathChars.
  size_t length = 0;
  while (length <= kMaxPathChars && name[length]) ++length;
  if (length > kMaxPathChars) return EFI_INVALID_PARAMETER;
  std::vector<std::string> path;
  // A leading backslash starts at the root. Otherwise the name is relative to the open directory
  // or, for an open file, to the directory holding it.
  if (name[0] != u'\\') {
    path = from.Components;
    if (!from.Directory && !path.empty()) path.pop_back();
  }
  std::u16string whole(name, name + length);
  size_t start = 0;
  // Empty parts and "." vanish, so "\EFI\\BOOT\." yields EFI and BOOT.
  while (start <= whole.size()) {
    size_t end = whole.find(u'\\', start);
    if (end == std::u16string::npos) end = whole.size();
    std::u16string part = whole.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      // Removing components in the text pass keeps ".." away from the host, so no path climbs
      // above Root_. It also means that "X\..\Y" works when X does not exist.
      if (path.empty()) return EFI_INVALID_PARAMETER;  // above the volume
      path.pop_back();
      continue;
    }
    std::string utf8 = Utf16ToUtf8(part.c_str(), part.size());
    if (!UsableName(utf8)) return EFI_INVALID_PARAMETER;
    path.push_back(utf8);
  }
  // Match every component on the host, refusing links and non-directories on the way.
  std::vector<std::string> host;
  // An empty path is the root, which is a directory.
  bool isDir = true;
  for (size_t i = 0; i < path.size(); ++i) {
    // Something follows a component that is a file, as in "\a.txt\b".
    if (!isDir) return EFI_NOT_FOUND;
    std::string dir = HostPath(host);
    std::string actual = MatchEntry(dir, path[i]);
    struct stat st;
    if (actual.empty() || lstat((dir + "/" + actual).c_str(), &st) != 0 || !IsListable(st)) return EFI_NOT_FOUND;
    // Collects the host's own spelling, so "\efi\boot" finds EFI/BOOT and later calls need no new
    // match.
    host.push_back(actual);
    isDir = S_ISDIR(st.st_mode);
  }
  *components = host;
  *directory = isDir;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostDirectoryFs::OpenVolume(EFI_SIMPLE_FILE_SYSTEM_PROTOCOL* This, EFI_FILE_PROTOCOL** Root) {
  CurrentCore().Tick();
  HostDirectoryFs* self = decltype(Fs_)::From(This);
  if (!self || !Root) return EFI_INVALID_PARAMETER;
  if (self->Refuse_ && self->Refuse_()) return EFI_DEVICE_ERROR;
  struct stat st;
  // Uses stat, so unlike the entries below it the root itself may be a link.
  if (stat(self->Root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return EFI_NO_MEDIA;
  return self->NewFile({}, true, Root);
}

EFI_STATUS EFIAPI HostDirectoryFs::FileOpen(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle, CHAR16* FileName,
                                            UINT64 OpenMode, UINT64 Attributes) {
  CurrentCore().Tick();
  File* from = FromProtocol(This);
  if (!from || !NewHandle || !FileName) return EFI_INVALID_PARAMETER;
  const UINT64 kRead = EFI_FILE_MODE_READ, kReadWrite = kRead | EFI_FILE_MODE_WRITE;
  // Accepts the three mode combinations UEFI defines; a lone write or create bit is a bad
  // parameter, not a write attempt.
  if (OpenMode != kRead && OpenMode != kReadWrite && OpenMode != (kReadWrite | EFI_FILE_MODE_CREATE))
    return EFI_INVALID_PARAMETER;
  // Decided before the name is looked up, so opening a missing file for writing gives
  // EFI_WRITE_PROTECTED and not EFI_NOT_FOUND.
  if (OpenMode != kRead) return EFI_WRITE_PROTECTED;
  std::vector<std::string> components;
  bool directory = false;
  EFI_STATUS status = from->Fs->Resolve(*from, FileName, &components, &directory);
  if (EFI_ERROR(status)) return status;
  return from->Fs->NewFile(components, directory, NewHandle);
}

EFI_STATUS EFIAPI HostDirectoryFs::FileClose(EFI_FILE_PROTOCOL* This) {
  CurrentCore().Tick();
  File* file = FromProtocol(This);
  if (!file) return EFI_INVALID_PARAMETER;
  file->Fs->CloseFile(file);
  return EFI_SUCCESS;
}

// UEFI has Delete close the handle whatever the outcome. The result is a warning, which EFI_ERROR
// does not count as a failure.
EFI_STATUS EFIAPI HostDirectoryFs::FileDelete(EFI_FILE_PROTOCOL* This) {
  CurrentCore().Tick();
  File* file = FromProtocol(This);
  if (!file) return EFI_INVALID_PARAMETER;
  file->Fs->CloseFile(file);
  return EFI_WARN_DELETE_FAILURE;
}

// Delivers one entry per call. Names are fixed at the first read, but each record is built from
// the file's state at the time of its call.
EFI_STATUS HostDirectoryFs::ReadDirectory(File& dir, UINTN* size, VOID* buffer) {
  std::string hostDir = HostPath(dir.Components);
  if (!dir.Listed) {
    dir.Listing.clear();
    dir.NextEntry = 0;
    // Set before opendir is tried: a directory that cannot be opened reads as empty and is not
    // tried again until a seek to 0.
    dir.Listed = true;
    if (DIR* d = opendir(hostDir.c_str())) {
      while (struct dirent* e = readdir(d)) {
        if (dir.Listing.size() >= kMaxDirectoryEntries) break;
        // UsableName also drops "." and "..".
        if (UsableName(e->d_name)) dir.Listing.push_back(e->d_name);
      }
      closedir(d);
    }
    // Makes the order independent of the host, whose readdir promises none.
    std::sort(dir.Listing.begin(), dir.Listing.end());
  }
  std::vector<uint8_t> record;
  while (dir.NextEntry < dir.Listing.size()) {
    const std::string& name = dir.Listing[dir.NextEntry];
    if (BuildFileInfo(hostDir + "/" + name, Utf8ToUtf16(name), &record)) break;
    ++dir.NextEntry;  // gone, or a link or a device: not shown
  }
  if (dir.NextEntry >= dir.Listing.size()) {
    *size = 0;
    return EFI_SUCCESS;
  }
  EFI_STATUS status = CopyOut(record, size, buffer);
  // When the buffer is too small the entry stays current, so a second call with the reported size
  // gets the same one.
  if (status == EFI_SUCCESS) ++dir.NextEntry;
  return status;
}

EFI_STATUS HostDirectoryFs::ReadFileData(File& file, UINTN* size, VOID* buffer) {
  struct stat st;
  // The size is taken anew at each read, as the host file may have changed since the open.
  if (fstat(file.Fd, &st) != 0) return EFI_DEVICE_ERROR;
  UINT64 fileSize = (UINT64)st.st_size;
  // A position behind the end is an error, while one exactly at the end reads 0 bytes with
  // success.
  if (file.Position > fileSize) return EFI_DEVICE_ERROR;
  // With 1000 bytes, position 900 and a 512-byte buffer, 100 bytes are wanted.
  UINT64 want = std::min<UINT64>(*size, fileSize - file.Position);
  if (want && !buffer) return EFI_INVALID_PARAMETER;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  UINT64 got = 0;
  while (got < want) {
    // pread may return less than asked, hence the loop.
    ssize_t n = pread(file.Fd, out + got, (size_t)(want - got), (off_t)(file.Position + got));
    if (n < 0 && errno == EINTR) continue;
    // Leaves Position and *size as they were, even if part of the buffer is already filled.
    if (n < 0) return EFI_DEVICE_ERROR;
    if (n == 0) break;  // shortened meanwhile
    got += (UINT64)n;
  }
  file.Position += got;
  *size = (UINTN)got;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostDirectoryFs::FileRead(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer) {
  CurrentCore().Tick();
  File* file = FromProtocol(This);
  if (!file || !BufferSize) return EFI_INVALID_PARAMETER;
  if (file->Fs->Refuse_ && file->Fs->Refuse_()) return EFI_DEVICE_ERROR;
  return file->Directory ? file->Fs->ReadDirectory(*file, BufferSize, Buffer)
                         : file->Fs->ReadFileData(*file, BufferSize, Buffer);
}

EFI_STATUS EFIAPI HostDirectoryFs::FileWrite(EFI_FILE_PROTOCOL* This, UINTN* BufferSize, VOID* Buffer) {
  CurrentCore().Tick();
  File* file = FromProtocol(This);
  if (!file || !BufferSize) return EFI_INVALID_PARAMETER;
  return file->Directory ? EFI_UNSUPPORTED : EFI_WRITE_PROTECTED;
}

EFI_STATUS EFIAPI HostDirectoryFs::FileGetPosition(EFI_FILE_PROTOCOL* This, UINT64* Position) {
  CurrentCore().Tick();
  File* file = FromProtocol(This);
  if (!file || !Position) return EFI_INVALID_PARAMETER;
  if (file->Directory) return EFI_UNSUPPORTED;
  *Position = file->Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostDirectoryFs::FileSetPosition(EFI_FILE_PROTOCOL* This, UINT64 Position) {
  CurrentCore().Tick();
  File* file = FromProtocol(This);
  if (!file) return EFI_INVALID_PARAMETER;
  if (file->Directory) {
    if (Position != 0) return EFI_UNSUPPORTED;
    // Drops the old listing; ReadDirectory then resets NextEntry and picks up files added since.
    file->Listed = false;
    return EFI_SUCCESS;
  }
  // UEFI uses the all-ones position for the end of the file.
  if (Position == ~0ULL) {
    struct stat st;
    if (fstat(file->Fd, &st) != 0) return EFI_DEVICE_ERROR;
    Position = (UINT64)st.st_size;
  }
  // A position beyond the end is accepted here; it is the next read that fails.
  file->Position = Position;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI HostDirectoryFs::FileGetInfo(EFI_FILE_PROTOCOL* This, EFI_GUID* InformationType,
                                               UINTN* BufferSize, VOID* Buffer) {
  CurrentCore().Tick();
  File* file = FromProtocol(This);
  if (!file || !InformationType || !BufferSize) return EFI_INVALID_PARAMETER;
  HostDirectoryFs* fs = file->Fs;
  std::vector<uint8_t> record;
  if (memcmp(InformationType, &gEfiFileInfoGuid, sizeof(EFI_GUID)) == 0) {
    // The root has no components and so an empty name; the same test tells BuildFileInfo that it
    // may follow a link.
    std::u16string name = file->Components.empty() ? u"" : Utf8ToUtf16(file->Components.back());
    // Fails when the file was removed, or replaced by a link, after it was opened.
    if (!BuildFileInfo(fs->HostPath(file->Components), name, &record, file->Components.empty()))
      return EFI_DEVICE_ERROR;
  } else if (memcmp(InformationType, &gEfiFileSystemInfoGuid, sizeof(EFI_GUID)) == 0) {
    size_t size = SIZE_OF_EFI_FILE_SYSTEM_INFO + (fs->Label_.size() + 1) * sizeof(CHAR16);
    record.assign(size, 0);
    EFI_FILE_SYSTEM_INFO info{};
    info.Size = size;
    info.ReadOnly = TRUE;
    // The size given to the constructor, not measured on the host.
    info.VolumeSize = fs->VolumeSize_;
    info.FreeSpace = 0;
    info.BlockSize = 512;
    memcpy(record.data(), &info, SIZE_OF_EFI_FILE_SYSTEM_INFO);
    memcpy(record.data() + SIZE_OF_EFI_FILE_SYSTEM_INFO, fs->Label_.data(), fs->Label_.size() * sizeof(CHAR16));
  } else if (memcmp(InformationType, &gEfiFileSystemVolumeLabelInfoIdGuid, sizeof(EFI_GUID)) == 0) {
    // This record has no fixed part: it is the label and its terminator.
    record.assign((fs->Label_.size() + 1) * sizeof(CHAR16), 0);
    memcpy(record.data(), fs->Label_.data(), fs->Label_.size() * sizeof(CHAR16));
  } else {
    return EFI_UNSUPPORTED;
  }
  return CopyOut(record, BufferSize, Buffer);
}

EFI_STATUS EFIAPI HostDirectoryFs::FileSetInfo(EFI_FILE_PROTOCOL* This, EFI_GUID* InformationType, UINTN BufferSize,
                                               VOID* Buffer) {
  CurrentCore().Tick();
  return FromProtocol(This) ? EFI_WRITE_PROTECTED : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI HostDirectoryFs::FileFlush(EFI_FILE_PROTOCOL* This) {
  CurrentCore().Tick();
  return FromProtocol(This) ? EFI_ACCESS_DENIED : EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI HostDirectoryFs::FileOpenEx(EFI_FILE_PROTOCOL* This, EFI_FILE_PROTOCOL** NewHandle,
                                              CHAR16* FileName, UINT64 OpenMode, UINT64 Attributes,
                                              EFI_FILE_IO_TOKEN* Token) {
  CurrentCore().Tick();
  return EFI_UNSUPPORTED;  // revision 1: no asynchronous I/O
}

// Serves ReadEx, WriteEx and FlushEx, which share one signature; the token is neither read nor
// signalled.
EFI_STATUS EFIAPI HostDirectoryFs::FileTokenOp(EFI_FILE_PROTOCOL* This, EFI_FILE_IO_TOKEN* Token) {
  CurrentCore().Tick();
  return EFI_UNSUPPORTED;
}

}  // namespace emu
