// The platform's UEFI variables: see variable_store.h.
#include "emu/runtime/variable_store.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "emu/runtime/atomic_file.h"

namespace emu {

namespace {

// Keeps volatile and non-volatile variables together in one ordered vector and rewrites the whole
// NVRAM file after a non-volatile change. SetVariable builds the new record apart, checks it
// against the limits, puts it in place, calls Persist and undoes the change if that fails;
// DeleteVar rolls back in the same way. Until Open has bound a path, Persist succeeds without
// writing, so the store works in memory alone. Between HoldWrites and ReleaseWrites, changes only
// mark the store dirty, and a single write follows at release.
constexpr UINT32 kAccessBits = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kAuthBits = EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS |
                             EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS |
                             EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS;
constexpr UINT32 kKnownBits = EFI_VARIABLE_NON_VOLATILE | kAccessBits | EFI_VARIABLE_HARDWARE_ERROR_RECORD |
                              kAuthBits | EFI_VARIABLE_APPEND_WRITE;
// An NVRAM file larger than this is not one of ours.
constexpr size_t kMaxNvramFileBytes = 64 * 1024 * 1024;

bool IsNonVolatile(UINT32 attributes) { return (attributes & EFI_VARIABLE_NON_VOLATILE) != 0; }

// The name counts with its NUL at two bytes a character, so "Timeout" takes (7 + 1) * 2 = 16
// bytes.
size_t RecordSizeOf(const StoredVariable& v) { return AuthenticatedRecordSize((v.Name.size() + 1) * 2, v.Data.size()); }

// The checks shared by SetVariable and QueryVariableInfo on the attribute
// bits themselves.
EFI_STATUS CheckAttributeBits(UINT32 attributes) {
  if (attributes & ~kKnownBits) return EFI_INVALID_PARAMETER;
  if ((attributes & EFI_VARIABLE_RUNTIME_ACCESS) && !(attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS))
    return EFI_INVALID_PARAMETER;
  return EFI_SUCCESS;
}

}  // namespace

VariableStore::VariableStore(size_t storeSize, size_t maxVariableSize) {
  // Rounds up to whole blocks: with 4096-byte blocks, 10000 becomes (10000 + 4095) / 4096 = 3
  // blocks, or 12288 bytes.
  size_t image = std::max<size_t>(8192, (storeSize + kNvramBlockSize - 1) / kNvramBlockSize * kNvramBlockSize);
  // The same limit applies when Open reads the file, so the store is not configured larger than
  // what can be loaded again.
  image = std::min<size_t>(image, kMaxNvramFileBytes);
  StoreSize_ = (UINT32)(image - kNvramFvHeaderLength);
  size_t minVar = sizeof(AUTHENTICATED_VARIABLE_HEADER) + 4;
  // A single record may not exceed the capacity, yet the limit never falls below a header plus 4
  // bytes, however small the argument.
  MaxVariableSize_ = std::max(minVar, std::min(maxVariableSize, Capacity()));
}

size_t VariableStore::Capacity() const { return StoreSize_ - sizeof(VARIABLE_STORE_HEADER); }

// The two kinds are summed apart because each is measured against its own space of Capacity()
// bytes.
size_t VariableStore::Used(bool nonVolatile) const {
  size_t used = 0;
  for (const Variable& v : Vars_)
    if (IsNonVolatile(v.V.Attributes) == nonVolatile) used += v.RecordSize;
  return used;
}

// Reads no further than maxChars, and sets *len only when a NUL was found.
bool VariableStore::ScanName(const CHAR16* name, size_t maxChars, size_t* len) const {
  for (size_t i = 0; i < maxChars; ++i) {
    if (name[i] == 0) {
      *len = i;
      return true;
    }
  }
  return false;
}

std::vector<VariableStore::Variable>::const_iterator VariableStore::FindVar(const CHAR16* name, size_t len,
                                                                          const EFI_GUID& guid) const {
  return std::find_if(Vars_.begin(), Vars_.end(), [&](const Variable& v) {
    // The lengths are compared first, so std::equal reads only as many characters of name as the
    // caller vouched for with len.
    return v.V.Guid == guid && v.V.Name.size() == len && std::equal(v.V.Name.begin(), v.V.Name.end(), name);
  });
}

EFI_STATUS VariableStore::Open(const std::string& path, OpenReport* report) {
  OpenReport r;
  std::string error;
  unlink((path + ".tmp").c_str());  // left by a write that did not finish: the file itself is intact
  std::vector<uint8_t> bytes;
  FileReadResult rr = ReadWholeFile(path, kMaxNvramFileBytes, &bytes, &error);
  if (rr == FileReadResult::Error) {
    r.Error = error;
    *report = r;
    return EFI_DEVICE_ERROR;
  }
  NvramImage img;
  if (rr == FileReadResult::Ok && ParseNvramImage(bytes.data(), bytes.size(), &img, &error) == EFI_SUCCESS) {
    r.Outcome = OpenOutcome::Loaded;
  } else if (rr == FileReadResult::NotFound) {
    r.Outcome = OpenOutcome::Created;
  } else {
    r.Outcome = OpenOutcome::Recovered;
    r.Error = path + ": " + error;
    r.KeptAs = UnusedSiblingPath(path, ".corrupt");
    // The damaged file must be out of the way before Persist runs below, which would otherwise
    // replace it and lose its contents.
    if (rename(path.c_str(), r.KeptAs.c_str()) != 0) {
      r.Error += "; cannot move it to " + r.KeptAs + ": " + strerror(errno);
      r.KeptAs.clear();
      *report = r;
      return EFI_DEVICE_ERROR;
    }
  }

  std::vector<Variable> vars;
  for (StoredVariable& v : img.Variables) {
    // Taken before the move on the next line, which may leave the name and data of v empty.
    size_t size = RecordSizeOf(v);
    vars.push_back({std::move(v), size});
  }
  std::swap(Vars_, vars);
  // The size only grows: a loaded store larger than the configured one keeps its size, and a
  // smaller one gets the configured size at the next write.
  StoreSize_ = std::max(StoreSize_, img.StoreSize);
  // Must be set before Persist, which writes nothing while the path is empty.
  Path_ = path;
  r.Variables = Vars_.size();
  if (r.Outcome != OpenOutcome::Loaded && Persist() != EFI_SUCCESS) {
    r.Error += (r.Error.empty() ? "" : "; ") + WriteError_;
    // Unbinds the store again, so later changes stay in memory and do not touch the file.
    Path_.clear();
    *report = r;
    return EFI_DEVICE_ERROR;
  }
  *report = r;
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::Persist() {
  if (Path_.empty()) return EFI_SUCCESS;
  if (Holding_) {
    Dirty_ = true;
    return EFI_SUCCESS;
  }
  // Volatile variables are left out of the image, so they do not survive in the file.
  std::vector<StoredVariable> nv;
  for (const Variable& v : Vars_)
    if (IsNonVolatile(v.V.Attributes)) nv.push_back(v.V);
  std::vector<uint8_t> image;
  if (BuildNvramImage(nv, StoreSize_, &image) != EFI_SUCCESS) {
    WriteError_ = "the non-volatile variables do not fit the store";
    return EFI_DEVICE_ERROR;
  }
  std::string error;
  if (!WriteFileAtomically(Path_, image.data(), image.size(), &error)) {
    WriteError_ = error;
    return EFI_DEVICE_ERROR;
  }
  WriteError_ = error;  // a directory sync warning, or empty
  return EFI_SUCCESS;
}

void VariableStore::HoldWrites() { Holding_ = true; }

EFI_STATUS VariableStore::ReleaseWrites() {
  // Cleared before Persist is called, which would otherwise only mark the store dirty again.
  Holding_ = false;
  if (!Dirty_) return EFI_SUCCESS;
  Dirty_ = false;
  return Persist();
}

EFI_STATUS VariableStore::GetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes,
                                      UINTN* dataSize, void* data) const {
  if (!name || !guid || !dataSize) return EFI_INVALID_PARAMETER;
  size_t len = 0;
  // StoreSize_ / 2 is the number of 16-bit characters the whole store could hold, which bounds the
  // scan for a name without a NUL.
  if (!ScanName(name, StoreSize_ / 2, &len) || len == 0) return EFI_INVALID_PARAMETER;
  auto it = FindVar(name, len, *guid);
  if (it == Vars_.end()) return EFI_NOT_FOUND;
  const std::vector<uint8_t>& d = it->V.Data;
  // Comes before the check of data, so a caller can pass a zero size and a NULL buffer to learn
  // the size of a variable that has data.
  if (*dataSize < d.size()) {
    *dataSize = d.size();
    if (attributes) *attributes = it->V.Attributes;
    return EFI_BUFFER_TOO_SMALL;
  }
  if (!data && !d.empty()) return EFI_INVALID_PARAMETER;
  if (!d.empty()) memcpy(data, d.data(), d.size());
  *dataSize = d.size();
  if (attributes) *attributes = it->V.Attributes;
  return EFI_SUCCESS;
}

EFI_STATUS VariableStore::GetNextVariableName(UINTN* nameSize, CHAR16* name, EFI_GUID* guid) const {
  if (!nameSize || !name || !guid) return EFI_INVALID_PARAMETER;
  size_t len = 0;
  // *nameSize is the size of the caller's buffer in bytes, so the scan for the NUL stays inside
  // it.
  if (!ScanName(name, *nameSize / sizeof(CHAR16), &len)) return EFI_INVALID_PARAMETER;
  size_t next = 0;
  if (len != 0) {
    auto it = FindVar(name, len, *guid);
    if (it == Vars_.end()) return EFI_INVALID_PARAMETER;
    // The position comes from looking the name up again on each call, with no cursor kept between
    // calls. Deleting the variable just returned therefore makes the next call fail with
    // EFI_INVALID_PARAMETER.
    next = (size_t)(it - Vars_.begin()) + 1;
  }
  if (next >= Vars_.size()) return EFI_NOT_FOUND;
  const StoredVariable& v = Vars_[next].V;
  UINTN need = (v.Name.size() + 1) * sizeof(CHAR16);
  // name and guid are left alone here, so the caller can repeat the call from the same place with
  // a larger buffer.
  if (*nameSize < need) {
    *nameSize = need;
    return EFI_BUFFER_TOO_SMALL;
  }
  memcpy(name, v.Name.c_str(), need);
  *guid = v.Guid;
  *nameSize = need;
  return EFI_SUCCESS;
}

// attributes: those the caller gave, which must match; 0 when any will do.
EFI_STATUS VariableStore::DeleteVar(std::vector<Variable>::const_iterator it, UINT32 attributes) {
  if (attributes != 0 && attributes != it->V.Attributes) return EFI_INVALID_PARAMETER;
  // An index rather than the iterator, because erase invalidates the iterator and the position is
  // needed again to undo the deletion.
  size_t index = (size_t)(it - Vars_.begin());
  Variable old = Vars_[index];
  Vars_.erase(Vars_.begin() + index);
  if (!IsNonVolatile(old.V.Attributes)) return EFI_SUCCESS;
  EFI_STATUS s = Persist();
  // Goes back to its old position, so a failed delete does not change the order
  // GetNextVariableName walks.
  if (s != EFI_SUCCESS) Vars_.insert(Vars_.begin() + index, std::move(old));
  return s;
}

EFI_STATUS VariableStore::SetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes, UINTN dataSize,
                                      const void* data) {
  if (!name || !guid) return EFI_INVALID_PARAMETER;
  size_t len = 0;
  if (!ScanName(name, StoreSize_ / 2, &len) || len == 0) return EFI_INVALID_PARAMETER;
  if (dataSize != 0 && !data) return EFI_INVALID_PARAMETER;
  EFI_STATUS s = CheckAttributeBits(attributes);
  if (s != EFI_SUCCESS) return s;
  if (attributes & EFI_VARIABLE_HARDWARE_ERROR_RECORD) return EFI_INVALID_PARAMETER;  // no such store here
  // Tested before kAuthBits, which contains this bit and would turn the result into
  // EFI_UNSUPPORTED.
  if (attributes & EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS) return EFI_SECURITY_VIOLATION;
  if (attributes & kAuthBits) return EFI_UNSUPPORTED;

  auto it = FindVar(name, len, *guid);
  if (it != Vars_.end() && (it->V.Attributes & kAuthBits)) return EFI_SECURITY_VIOLATION;
  bool append = (attributes & EFI_VARIABLE_APPEND_WRITE) != 0;
  // The append bit describes this call and not the variable, so it is neither stored nor compared
  // with the stored attributes.
  UINT32 stored = attributes & ~EFI_VARIABLE_APPEND_WRITE;
  // An append of zero bytes is not a deletion. Without an access bit the variable goes whatever
  // its attributes are, hence the 0 passed on; with one, they must match exactly.
  if ((dataSize == 0 && !append) || (stored & kAccessBits) == 0) {
    if (it == Vars_.end()) return EFI_NOT_FOUND;
    return DeleteVar(it, (stored & kAccessBits) ? stored : 0);
  }
  if (it != Vars_.end() && it->V.Attributes != stored) return EFI_INVALID_PARAMETER;
  // Reached also when the variable does not exist, in which case nothing is created.
  if (append && dataSize == 0) return EFI_SUCCESS;

  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  Variable next;
  // Works on a copy, so the limit checks below can still refuse the change with Vars_ untouched.
  if (it != Vars_.end()) next = *it;
  else next.V = {std::u16string(name, len), *guid, stored, {}};
  if (append) next.V.Data.insert(next.V.Data.end(), bytes, bytes + dataSize);
  else next.V.Data.assign(bytes, bytes + dataSize);
  next.RecordSize = RecordSizeOf(next.V);
  if (next.RecordSize > MaxVariableSize_) return EFI_INVALID_PARAMETER;
  size_t oldSize = it != Vars_.end() ? it->RecordSize : 0;
  // The old record's space is given back first: with 900 bytes used, an old record of 200 and a
  // new one of 250, the total is 950. The subtraction cannot wrap, since the attributes match and
  // the old record is therefore part of the same sum.
  if (Used(IsNonVolatile(stored)) - oldSize + next.RecordSize > Capacity()) return EFI_OUT_OF_RESOURCES;
  // Spares the file a rewrite when the data stays the same.
  if (it != Vars_.end() && it->V.Data == next.V.Data) return EFI_SUCCESS;  // nothing to write

  // Computed before push_back, which may invalidate it. For a new variable this is the end
  // position and is not used.
  size_t index = (size_t)(it - Vars_.begin());
  bool existed = it != Vars_.end();
  Variable old;
  if (existed) {
    old = std::move(Vars_[index]);
    Vars_[index] = std::move(next);
  } else {
    Vars_.push_back(std::move(next));
  }
  if (!IsNonVolatile(stored)) return EFI_SUCCESS;
  s = Persist();
  // While writes are held, Persist reports success, so this undo does not cover a failure that
  // shows up in ReleaseWrites.
  if (s != EFI_SUCCESS) {
    if (existed) Vars_[index] = std::move(old);
    else Vars_.pop_back();
  }
  return s;
}

EFI_STATUS VariableStore::QueryVariableInfo(UINT32 attributes, UINT64* maximumStorageSize,
                                            UINT64* remainingStorageSize, UINT64* maximumVariableSize) const {
  if (!maximumStorageSize || !remainingStorageSize || !maximumVariableSize) return EFI_INVALID_PARAMETER;
  EFI_STATUS s = CheckAttributeBits(attributes);
  if (s != EFI_SUCCESS) return s;
  if ((attributes & kAccessBits) == 0) return EFI_INVALID_PARAMETER;
  if (attributes & (EFI_VARIABLE_HARDWARE_ERROR_RECORD | kAuthBits)) return EFI_UNSUPPORTED;
  // Usage is compared with the capacity before subtracting, as an unsigned difference would wrap
  // to a huge value. The maximum reported excludes the record header but still has to cover the
  // name as well as the data.
  size_t used = Used(IsNonVolatile(attributes));
  *maximumStorageSize = Capacity();
  *remainingStorageSize = used < Capacity() ? Capacity() - used : 0;
  *maximumVariableSize = MaxVariableSize_ - sizeof(AUTHENTICATED_VARIABLE_HEADER);
  return EFI_SUCCESS;
}

void VariableStore::DropVolatile() {
  // remove_if keeps the remaining variables in order. No write is needed, because the file holds
  // only non-volatile ones.
  Vars_.erase(std::remove_if(Vars_.begin(), Vars_.end(),
                             [](const Variable& v) { return !IsNonVolatile(v.V.Attributes); }),
              Vars_.end());
}

bool VariableStore::Find(const std::u16string& name, const EFI_GUID& guid, UINT32* attributes,
                         std::vector<uint8_t>* data) const {
  auto it = FindVar(name.c_str(), name.size(), guid);
  if (it == Vars_.end()) return false;
  if (attributes) *attributes = it->V.Attributes;
  if (data) *data = it->V.Data;
  return true;
}

VariableStore VariableStore::MemoryCopy() const {
  VariableStore copy(*this);
  // Without a path, Persist on the copy returns before writing, so changes to it cannot reach the
  // original's file.
  copy.Path_.clear();
  copy.Holding_ = false;
  copy.Dirty_ = false;
  copy.WriteError_.clear();
  return copy;
}

}  // namespace emu
