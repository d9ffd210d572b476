// The well-formedness check of an IFR stream and the length of a scope.
#include "engine/forms/ifr_walk.h"

BOOLEAN IfrStreamValid(const UINT8* Ops, UINTN Length) { return IfrStreamValidMapped(Ops, Length, nullptr, 0); }

BOOLEAN IfrStreamValidMapped(const UINT8* Ops, UINTN Length, UINT64* Starts, UINTN Base, UINT64* Forms) {
  if (Ops == nullptr) return FALSE;
  UINTN Depth = 0;
  UINTN At = 0;
  while (At < Length) {
    if (Length - At < 2) return FALSE;
    const UINT8* Op = Ops + At;
    UINTN OpLength = IfrOpLength(Op);
    if (OpLength < 2 || OpLength > Length - At) return FALSE;
    UINT64 Bit = static_cast<UINT64>(1) << ((Base + At) % 64);
    if (Starts != nullptr) Starts[(Base + At) / 64] |= Bit;
    if (Forms != nullptr && (IfrOpCode(Op) == EFI_IFR_FORM_OP || IfrOpCode(Op) == EFI_IFR_FORM_MAP_OP)) {
      Forms[(Base + At) / 64] |= Bit;
    }
    if (IfrOpCode(Op) == EFI_IFR_END_OP) {
      if (Depth == 0) return FALSE;
      Depth--;
    }
    if (IfrOpScope(Op)) {
      if (++Depth > kIfrMaxScopeDepth) return FALSE;
    }
    At += OpLength;
  }
  return Depth == 0;
}

UINTN IfrScopeLength(const UINT8* Op, const UINT8* End) {
  // Never reads or reaches past End, even from an opcode that is not where
  // a valid stream would have one (a damaged database's offset).
  if (Op >= End || End - Op < 2) return 0;
  UINTN Available = static_cast<UINTN>(End - Op);
  if (!IfrOpScope(Op)) return IfrOpLength(Op) <= Available ? IfrOpLength(Op) : Available;
  UINTN Depth = 0;
  const UINT8* At = Op;
  while (End - At >= 2 && IfrOpLength(At) >= 2 && IfrOpLength(At) <= static_cast<UINTN>(End - At)) {
    if (IfrOpCode(At) == EFI_IFR_END_OP && Depth > 0) Depth--;
    if (IfrOpScope(At)) Depth++;
    At += IfrOpLength(At);
    if (Depth == 0) break;
  }
  return static_cast<UINTN>(At - Op);
}
