// Writing IFR records and keeping their scopes balanced.
#include "hosttools/vfrc/ifr_writer.h"

#include "uefi/hii/ifr.h"

namespace vfrc {

// Appends IFR records to one byte vector and keeps a stack of open scopes beside it. Op measures
// the payload and hands on to OpWithLength, which writes header and bytes and pushes a scope when
// asked. End and EndOrUnscope pop that stack, so scopes must be closed in the reverse order of
// their opening.
IfrPayload& IfrPayload::Guid(const EFI_GUID& g) {
  U32(g.Data1).U16(g.Data2).U16(g.Data3);
  for (uint8_t b : g.Data4) U8(b);
  return *this;
}

size_t IfrWriter::Op(uint8_t opcode, const IfrPayload& payload, bool scope, const SourcePos& pos,
                     const std::string& what) {
  // The two header bytes count too: 125 payload bytes give 127 and fit, 126 give 128 and throw.
  size_t length = 2 + payload.Bytes.size();
  if (length > 0x7F)
    throw VfrError(pos, what + " record would be " + std::to_string(length) + " bytes; IFR records hold at most 127");
  return OpWithLength(opcode, (uint8_t)length, payload, scope, pos, what);
}

size_t IfrWriter::OpWithLength(uint8_t opcode, uint8_t length, const IfrPayload& payload, bool scope,
                               const SourcePos& pos, const std::string& what) {
  // Checked before the first byte goes out, so this throw leaves stream and stack unchanged.
  if (scope && Scopes_.size() >= kMaxScopeDepth)
    throw VfrError(pos, "scopes nest deeper than " + std::to_string(kMaxScopeDepth));
  size_t at = Bytes_.size();
  Bytes_.push_back(opcode);
  Bytes_.push_back(EfiIfrLengthScopeByte(length, scope));
  Raw(payload.Bytes);
  if (scope) Scopes_.push_back(Scope{what, pos});
  return at;
}

void IfrWriter::End(const SourcePos& pos, const std::string& what) {
  if (Scopes_.empty()) throw VfrError(pos, "nothing is open here to close");
  if (!what.empty() && Scopes_.back().What != what)
    throw VfrError(pos, "end of " + what + " while " + Scopes_.back().What + " opened at line " +
                            std::to_string(Scopes_.back().Pos.Line) + " is still open");
  Scopes_.pop_back();
  Bytes_.push_back(EFI_IFR_END_OP);
  Bytes_.push_back(2);
}

void IfrWriter::EndOrUnscope(size_t recordAt, const SourcePos& pos, const std::string& what) {
  size_t length = Bytes_[recordAt + 1] & 0x7F;
  // A stream that ends right behind the record has nothing inside the scope; a length byte of 0x82
  // then becomes 0x02.
  if (Bytes_.size() == recordAt + length && !Scopes_.empty() && Scopes_.back().What == what) {
    Bytes_[recordAt + 1] = (uint8_t)length;
    Scopes_.pop_back();
    return;
  }
  End(pos, what);
}

}  // namespace vfrc
