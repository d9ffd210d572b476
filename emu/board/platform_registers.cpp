// The board's platform registers: see platform_registers.h.
#include "emu/board/platform_registers.h"

#include <cstddef>

namespace emu {

// Serves byte registers through a C-style protocol: the constructor installs the static Write and
// Read and stores this object in Owner, from which each call finds its register map again.
PlatformRegisters::PlatformRegisters() {
  Instance_.Protocol.Write = &Write;
  Instance_.Protocol.Read = &Read;
  Instance_.Owner = this;
  Bytes_[PLATFORM_REGISTER_PACKAGE_INFO] = 0x02;
  Bytes_[PLATFORM_REGISTER_NO_BADGE] = 0x01;
}

bool PlatformRegisters::Get(uint32_t index, uint8_t* value) const {
  auto it = Bytes_.find(index);
  if (it == Bytes_.end()) return false;
  *value = it->second;
  return true;
}

PlatformRegisters* PlatformRegisters::From(PLATFORM_REGISTER_PROTOCOL* This) {
  if (This == nullptr) return nullptr;
  // Steps back from the Protocol member to the Instance around it, so This must be the pointer
  // handed out by Protocol(), not a copy of the interface.
  Instance* i = reinterpret_cast<Instance*>(reinterpret_cast<char*>(This) - offsetof(Instance, Protocol));
  return i->Owner;
}

EFI_STATUS EFIAPI PlatformRegisters::Write(PLATFORM_REGISTER_PROTOCOL* This, UINT32 Index, UINT8 Value) {
  PlatformRegisters* self = From(This);
  if (self == nullptr) return EFI_INVALID_PARAMETER;
  // Without this check operator[] would create the register; only the constructor and Set may add
  // an index.
  if (self->Bytes_.count(Index) == 0) return EFI_UNSUPPORTED;
  self->Bytes_[Index] = Value;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PlatformRegisters::Read(PLATFORM_REGISTER_PROTOCOL* This, UINT32 Index, UINT8* Value) {
  PlatformRegisters* self = From(This);
  if (self == nullptr || Value == nullptr) return EFI_INVALID_PARAMETER;
  return self->Get(Index, Value) ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

}  // namespace emu
