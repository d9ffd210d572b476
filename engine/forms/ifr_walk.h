// Bounded reading of an IFR opcode stream: the length and scope bit of an
// opcode, field reads that give 0 past the opcode's length, and the check
// that a whole stream is well formed before any walker trusts it.
#pragma once

#include "uefi/hii/ifr.h"
#include "uefi/uefi_base.h"

inline UINT8 IfrOpCode(const UINT8* Op) { return Op[0]; }
inline UINT8 IfrOpLength(const UINT8* Op) { return static_cast<UINT8>(Op[1] & 0x7F); }
inline BOOLEAN IfrOpScope(const UINT8* Op) { return (Op[1] & 0x80) != 0; }

// Fields of an opcode; 0 when the field does not lie inside the opcode.
inline UINT8 IfrU8(const UINT8* Op, UINTN Offset) { return Offset < IfrOpLength(Op) ? Op[Offset] : 0; }
inline UINT16 IfrU16(const UINT8* Op, UINTN Offset) {
  if (Offset + 2 > IfrOpLength(Op)) return 0;
  UINT16 Value;
  __builtin_memcpy(&Value, Op + Offset, sizeof Value);
  return Value;
}
inline UINT32 IfrU32(const UINT8* Op, UINTN Offset) {
  if (Offset + 4 > IfrOpLength(Op)) return 0;
  UINT32 Value;
  __builtin_memcpy(&Value, Op + Offset, sizeof Value);
  return Value;
}
// Copies the GUID at Offset; a zero GUID when it does not fit.
inline EFI_GUID IfrGuid(const UINT8* Op, UINTN Offset) {
  EFI_GUID Guid = {};
  if (Offset + sizeof(EFI_GUID) <= IfrOpLength(Op)) __builtin_memcpy(&Guid, Op + Offset, sizeof Guid);
  return Guid;
}
inline BOOLEAN IfrGuidEqual(const EFI_GUID& A, const EFI_GUID& B) { return __builtin_memcmp(&A, &B, sizeof A) == 0; }

// Most scopes an IFR stream may nest.
constexpr UINTN kIfrMaxScopeDepth = 256;

// True when Length bytes at Ops are a sequence of opcodes each at least 2
// bytes long and inside the stream, no END closes a scope that is not
// open, scopes nest at most kIfrMaxScopeDepth deep and every scope opened
// is closed by the end.
BOOLEAN IfrStreamValid(const UINT8* Ops, UINTN Length);
// Words of an opcode map of Bytes bytes: one bit per byte.
constexpr UINTN IfrOpcodeMapWords(UINTN Bytes) { return Bytes / 64 + 1; }
// As IfrStreamValid, and on the way sets bit Base + offset of Starts (a
// zeroed map of IfrOpcodeMapWords(Base + Length) words) for the offset of
// every opcode it walks: for a valid stream, where each opcode starts.
// Forms, when given (a zeroed map of the same size), receives the bits of
// the FORM and FORM_MAP opcodes alone.
BOOLEAN IfrStreamValidMapped(const UINT8* Ops, UINTN Length, UINT64* Starts, UINTN Base, UINT64* Forms = nullptr);
// Whether bit Offset of a map of Bytes bytes is set (FALSE past its end).
inline BOOLEAN IfrOpcodeMapped(const UINT64* Starts, UINTN Bytes, UINT64 Offset) {
  return Offset < Bytes && ((Starts[Offset / 64] >> (Offset % 64)) & 1) != 0;
}

// The length from Op (an opcode that opens a scope, inside a valid stream
// that ends at End) to and including the END that closes it; the opcode's
// own length when it opens no scope. Bounded by End: an opcode that does
// not fit ends the walk there, and a stray start one byte before End gives 0.
UINTN IfrScopeLength(const UINT8* Op, const UINT8* End);
