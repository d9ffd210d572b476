// The platform's UEFI variables: name and vendor GUID to attributes and
// data, with the semantics of the UEFI specification's variable services,
// kept in memory and, for non-volatile variables, in an NVRAM file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "emu/runtime/nvram_image.h"
#include "uefi/uefi_base.h"

namespace emu {

class VariableStore {
 public:
  // storeSize is the NVRAM image size (volume header included), rounded up
  // to whole 4 KiB blocks, at least 8 KiB. maxVariableSize bounds one
  // variable's record (header, name and data). Volatile variables get a
  // space of the same size.
  static constexpr size_t kDefaultStoreSize = 256 * 1024;
  static constexpr size_t kDefaultMaxVariableSize = 32 * 1024;
  explicit VariableStore(size_t storeSize = kDefaultStoreSize, size_t maxVariableSize = kDefaultMaxVariableSize);

  // How Open() found the NVRAM file.
  enum class OpenOutcome { Loaded, Created, Recovered };
  struct OpenReport {
    OpenOutcome Outcome = OpenOutcome::Created;
    std::string Error;   // why the file was refused (Recovered) or could not be used
    std::string KeptAs;  // where the refused file was moved (Recovered)
    size_t Variables = 0;
  };

  // Binds the store to an NVRAM file: loads it when it is a healthy store;
  // creates it when missing; when it is damaged, moves it aside to
  // path.corrupt (or .corrupt.N), starts empty and writes a fresh one.
  // Replaces every variable held so far.
  // @retval EFI_SUCCESS       Bound; *report says how.
  // @retval EFI_DEVICE_ERROR  The file cannot be read, or a damaged file cannot be moved aside or a fresh one
  //                           written; the store stays memory-only and the file is left as it was.
  EFI_STATUS Open(const std::string& path, OpenReport* report);
  const std::string& Path() const { return Path_; }

  // The variable services. Names are NUL-terminated UTF-16.
  // @retval EFI_SUCCESS            Found; *attributes (when not NULL), *dataSize and data written.
  // @retval EFI_NOT_FOUND          No such variable.
  // @retval EFI_BUFFER_TOO_SMALL   *dataSize set to the size needed (and *attributes written).
  // @retval EFI_INVALID_PARAMETER  name, guid or dataSize NULL; empty or unterminated name; data NULL while
  //                                *dataSize is large enough.
  EFI_STATUS GetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32* attributes, UINTN* dataSize,
                         void* data) const;

  // Walks the variables in creation order, starting from an empty name.
  // @retval EFI_SUCCESS            name and guid hold the next variable; *nameSize its name's size.
  // @retval EFI_NOT_FOUND          The given variable was the last one.
  // @retval EFI_BUFFER_TOO_SMALL   *nameSize set to the size needed.
  // @retval EFI_INVALID_PARAMETER  An argument NULL; no NUL within *nameSize bytes of name; name and guid are
  //                                neither empty nor an existing variable.
  EFI_STATUS GetNextVariableName(UINTN* nameSize, CHAR16* name, EFI_GUID* guid) const;

  // Creates, replaces, appends to (EFI_VARIABLE_APPEND_WRITE) or deletes
  // (dataSize 0, or no access attribute) a variable. Non-volatile changes
  // are written to the NVRAM file before this returns.
  // @retval EFI_SUCCESS             Done.
  // @retval EFI_INVALID_PARAMETER   NULL or empty name, NULL guid, data NULL with dataSize > 0, unknown or
  //                                 contradictory attributes (RUNTIME without BOOTSERVICE, hardware error
  //                                 records), attributes differing from the existing variable's, a variable
  //                                 larger than the maximum variable size.
  // @retval EFI_NOT_FOUND           Deleting a variable that does not exist.
  // @retval EFI_OUT_OF_RESOURCES    Not enough space left in the store.
  // @retval EFI_SECURITY_VIOLATION  Time-based authenticated write requested, or the variable is an
  //                                 authenticated one: this platform cannot verify authentication data.
  // @retval EFI_UNSUPPORTED         Authenticated write access of the older or the enhanced kind.
  // @retval EFI_DEVICE_ERROR        The NVRAM file could not be written; nothing changed.
  EFI_STATUS SetVariable(const CHAR16* name, const EFI_GUID* guid, UINT32 attributes, UINTN dataSize,
                         const void* data);

  // @retval EFI_SUCCESS            Sizes for the kind of variable the attributes select.
  // @retval EFI_INVALID_PARAMETER  An output NULL; attributes 0, without an access bit, with unknown bits, or
  //                                RUNTIME without BOOTSERVICE.
  // @retval EFI_UNSUPPORTED        Hardware error records or authenticated variables.
  EFI_STATUS QueryVariableInfo(UINT32 attributes, UINT64* maximumStorageSize, UINT64* remainingStorageSize,
                               UINT64* maximumVariableSize) const;

  // Forgets the volatile variables (a reset).
  void DropVolatile();

  // Defers NVRAM writes until ReleaseWrites(), which writes once when
  // anything changed (for seeding many variables).
  // @retval EFI_SUCCESS       Written, or nothing to write.
  // @retval EFI_DEVICE_ERROR  The write failed; the changes stay in memory only.
  void HoldWrites();
  EFI_STATUS ReleaseWrites();

  // Host-side look-ups.
  bool Find(const std::u16string& name, const EFI_GUID& guid, UINT32* attributes,
            std::vector<uint8_t>* data) const;
  size_t Count() const { return Vars_.size(); }
  // The last NVRAM write error, empty after a good write.
  const std::string& LastWriteError() const { return WriteError_; }
  // A copy of the variables and limits, not bound to any file.
  VariableStore MemoryCopy() const;

  size_t StoreSize() const { return StoreSize_; }
  size_t MaxVariableSize() const { return MaxVariableSize_; }

 private:
  struct Variable {
    StoredVariable V;
    size_t RecordSize = 0;
  };

  std::vector<Variable>::const_iterator FindVar(const CHAR16* name, size_t len, const EFI_GUID& guid) const;
  size_t Capacity() const;
  size_t Used(bool nonVolatile) const;
  EFI_STATUS Persist();
  EFI_STATUS DeleteVar(std::vector<Variable>::const_iterator it, UINT32 attributes);
  bool ScanName(const CHAR16* name, size_t maxChars, size_t* len) const;

  UINT32 StoreSize_;  // VARIABLE_STORE_HEADER.Size of the NV store
  size_t MaxVariableSize_;
  std::vector<Variable> Vars_;
  std::string Path_;
  std::string WriteError_;
  bool Holding_ = false;
  bool Dirty_ = false;
};

}  // namespace emu
