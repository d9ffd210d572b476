// TPM_STATE_PROTOCOL: the platform's TPM driver publishes the state of the
// TPM as a byte record: 24 state bytes, whose meaning is the platform's,
// then a 32-bit flag word at byte 24.
#pragma once

#include "uefi/uefi_base.h"

inline constexpr EFI_GUID gTpmStateProtocolGuid = {
    0xBB6CBEFF, 0xE072, 0x40D2, {0xA6, 0xEB, 0xBA, 0xB7, 0x5B, 0xDE, 0x87, 0xE7}};

constexpr UINTN kTpmStateBytes = 24;

struct TPM_STATE_PROTOCOL {
  UINT8 State[kTpmStateBytes];
  UINT32 Flags;
};

static_assert(sizeof(TPM_STATE_PROTOCOL) == 28, "TPM state record size");
