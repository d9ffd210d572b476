// The IFR byte stream of one form set as the compiler writes it: records
// with their opcode header (7-bit length, scope bit), the END records that
// close scopes, and the open scopes still waiting for theirs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "hosttools/vfrc/vfr_error.h"
#include "uefi/uefi_base.h"

namespace vfrc {

// The bytes after a record's opcode header, little-endian.
class IfrPayload {
 public:
  IfrPayload& U8(uint64_t v) { Bytes.push_back((uint8_t)v); return *this; }
  IfrPayload& U16(uint64_t v) { return U8(v).U8(v >> 8); }
  IfrPayload& U32(uint64_t v) { return U16(v).U16(v >> 16); }
  IfrPayload& U64(uint64_t v) { return U32(v).U32(v >> 32); }
  IfrPayload& Sized(uint64_t v, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) U8(v >> (8 * i));
    return *this;
  }
  IfrPayload& Guid(const EFI_GUID& g);
  IfrPayload& Raw(const std::vector<uint8_t>& b) {
    Bytes.insert(Bytes.end(), b.begin(), b.end());
    return *this;
  }

  std::vector<uint8_t> Bytes;
};

class IfrWriter {
 public:
  static constexpr size_t kMaxScopeDepth = 200;

  // Writes a record; when `scope` is set it opens a scope named `what`
  // (for diagnostics) that End() closes. Returns the record's offset.
  // Throws VfrError when the record does not fit the 7-bit length.
  size_t Op(uint8_t opcode, const IfrPayload& payload, bool scope, const SourcePos& pos, const std::string& what);
  // A record with a given length byte, however wrong, for malformed streams.
  size_t OpWithLength(uint8_t opcode, uint8_t length, const IfrPayload& payload, bool scope, const SourcePos& pos,
                      const std::string& what);
  // Bytes with no header at all.
  void Raw(const std::vector<uint8_t>& bytes) { Bytes_.insert(Bytes_.end(), bytes.begin(), bytes.end()); }
  // Closes the innermost scope with an END record; throws when none is open
  // or the innermost is not `what` (when given).
  void End(const SourcePos& pos, const std::string& what = std::string());

  // Closes the scope the record at `recordAt` opened: with an END when
  // something was written inside it, or else by clearing its scope bit so
  // that the record stands alone. The scope must be the innermost one and
  // named `what`.
  void EndOrUnscope(size_t recordAt, const SourcePos& pos, const std::string& what);

  size_t Depth() const { return Scopes_.size(); }
  // The innermost open scope: its name and where it opened.
  const std::string& InnerName() const { return Scopes_.back().What; }
  const SourcePos& InnerPos() const { return Scopes_.back().Pos; }

  size_t Size() const { return Bytes_.size(); }
  void Patch16(size_t at, uint16_t v) {
    Bytes_[at] = (uint8_t)v;
    Bytes_[at + 1] = (uint8_t)(v >> 8);
  }
  void Patch8(size_t at, uint8_t v) { Bytes_[at] = v; }
  const std::vector<uint8_t>& Bytes() const { return Bytes_; }
  // Moves the bytes from `middle` to the end in front of those from `first`
  // to `middle` (the two runs swap places).
  void SwapTail(size_t first, size_t middle) {
    std::rotate(Bytes_.begin() + first, Bytes_.begin() + middle, Bytes_.end());
  }
  // Drops everything from `size` on (a trial parse that did not fit).
  void Truncate(size_t size) { Bytes_.resize(size); }

 private:
  struct Scope {
    std::string What;
    SourcePos Pos;
  };
  std::vector<uint8_t> Bytes_;
  std::vector<Scope> Scopes_;
};

}  // namespace vfrc
