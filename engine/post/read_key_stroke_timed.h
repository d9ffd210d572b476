// The key source of the engine's text-mode popups: one key stroke from the
// key-code reader of the console-input handle, waited for at most 50 ms.
#pragma once

#include "uefi/protocol/key_code.h"
#include "uefi/uefi_base.h"

// How long one read waits for a key, in 100 ns units (50 ms).
constexpr UINT64 kKeyStrokeWaitUnits = 500000;

// Reads one key into *Key; keys typed ahead of it are read and dropped.
// At TPL_APPLICATION the wait is a WaitForEvent on the key and a 50 ms
// timer; at a raised TPL, where waiting is not allowed, both events are
// polled with CheckEvent. The TPL is never changed.
// @retval EFI_SUCCESS            *Key holds the stroke.
// @retval EFI_NOT_READY          No key within 50 ms, or a shift key alone.
// @retval EFI_INVALID_PARAMETER  Key is null.
// @retval others                 The key-code reader is missing (its
//                                lookup error), or the wait failed.
EFI_STATUS ReadKeyStrokeTimed(KEY_CODE_DATA* Key);
